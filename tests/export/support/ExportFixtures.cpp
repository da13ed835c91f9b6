/*
 * Shared helpers for the exporter's tests: they set up the Qt application and GStreamer, draw test
 * pictures, load melody items, run built programs in an environment of their own, and read
 * exported files back. EnsureApplication calls gst_init, so it must run before Discover or
 * DecodeFrames. RunExport finds its program through ToolPath and takes its folders from
 * ToolEnvironment. Discover reports a file's length, streams and size, DecodeFrames returns its
 * pictures, and MeanDifference compares those pictures with the expected ones.
 */
#include "ExportFixtures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <cmath>
#include <cstdlib>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>
#include <memory>

namespace tessaviro::exporttest {

// The application is made only when none exists, so every test's SetUp can call this; gst_init
// runs on each call, and GStreamer accepts repeated calls.
void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // argc and argv are static because the application keeps referring to them for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "export_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives as long as the process
    }
    gst_init(nullptr, nullptr);
}

QImage Pattern(int w, int h, int kind) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // The step is a sixth of the shorter side, but never under 8 pixels: 64 x 36 gives 36 / 6 = 6,
    // raised to 8, while 120 x 60 gives 10.
    const int step = std::max(8, std::min(w, h) / 6);
    switch (kind) {
    case 0:
        image.fill(QColor(30, 60, 130));
        p.setPen(QPen(QColor(220, 230, 255), 3));
        // Lines start half a step in, so none sits on the border: with a step of 8 they fall at 4,
        // 12, 20 and so on.
        for (int x = step / 2; x < w; x += step) {
            p.drawLine(x, 0, x, h);
        }
        for (int y = step / 2; y < h; y += step) {
            p.drawLine(0, y, w, y);
        }
        break;
    case 1:
        image.fill(QColor(236, 140, 50));
        p.setPen(QPen(QColor(90, 20, 10), 4));
        // Rings share the centre, and their radius grows by one step until it reaches the longer
        // side.
        for (int r = step; r < std::max(w, h); r += step) {
            p.drawEllipse(QPoint(w / 2, h / 2), r, r);
        }
        break;
    default:
        // Every kind other than 0 and 1 lands here. Bands one step wide alternate between two
        // greens by band number, and the last band is clipped at the right edge.
        for (int x = 0; x < w; x += step) {
            p.fillRect(x, 0, step, h, (x / step) % 2 ? QColor(40, 160, 70) : QColor(200, 230, 90));
        }
        break;
    }
    return image;
}

PackageItem MelodyFrom(const std::string& path, const char* ext) {
    PackageItem item;
    QFile file(QString::fromStdString(path));
    // An unreadable file leaves the data empty, but the item still carries the extension.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        item.data.assign(bytes.begin(), bytes.end());
    }
    item.record.Ext = ext;
    return item;
}

QProcessEnvironment ToolEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir dir(root);
    // The XDG rules ask for a runtime folder that only its owner can use, hence the owner-only
    // permissions set below.
    for (const char* name : {"config", "data", "runtime"}) {
        dir.mkpath(name);
    }
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    return env;
}

QString ToolPath(const QString& folder, const QString& name) {
    // Without TESSAVIRO_BUILD_DIR the path is relative to the working folder, for example
    // ./tools/export/tessaviro-export.
    const char* build = std::getenv("TESSAVIRO_BUILD_DIR");
    return QString(build != nullptr ? build : ".") + "/tools/" + folder + "/" + name;
}

ToolRun RunExport(const QStringList& args, const QProcessEnvironment& env) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(ToolPath("export", "tessaviro-export"), args);
    ToolRun r;
    // A program that fails to start, runs past 180 s or crashes is killed. The result then keeps
    // exitCode -1 and empty output, which callers can tell from a normal exit.
    if (!tool.waitForFinished(180000) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished();
        return r;
    }
    r.exitCode = tool.exitCode();
    r.out = QString::fromUtf8(tool.readAllStandardOutput());
    r.err = QString::fromUtf8(tool.readAllStandardError());
    return r;
}

Discovered Discover(const std::string& path) {
    Discovered d;
    GError* error = nullptr;
    // The deleter releases the discoverer on every return. Each file gets at most 30 s of
    // discovery.
    std::unique_ptr<GstDiscoverer, decltype(&g_object_unref)> discoverer(
        gst_discoverer_new(30 * GST_SECOND, &error), g_object_unref);
    if (!discoverer) {
        ADD_FAILURE() << "no discoverer: " << (error ? error->message : "?");
        if (error) {
            g_error_free(error);
        }
        return d;
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer.get(), uri, &error);
    g_free(uri);
    // The error is only freed; whether discovery worked is read from the result code in info.
    if (error) {
        g_error_free(error);
    }
    if (!info) {
        return d;
    }
    d.ok = gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    // The duration comes in nanoseconds and is divided by GST_SECOND to give seconds.
    d.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    d.videoStreams = static_cast<int>(g_list_length(videos));
    d.audioStreams = static_cast<int>(g_list_length(audios));
    // Only the first stream of each list is described; an empty list gives an empty string.
    auto capsText = [](GList* streams) {
        std::string text;
        if (streams) {
            GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data));
            gchar* s = gst_caps_to_string(caps);
            text = s;
            g_free(s);
            gst_caps_unref(caps);
        }
        return text;
    };
    d.videoCaps = capsText(videos);
    d.audioCaps = capsText(audios);
    if (videos) {
        auto* v = GST_DISCOVERER_VIDEO_INFO(videos->data);
        d.width = static_cast<int>(gst_discoverer_video_info_get_width(v));
        d.height = static_cast<int>(gst_discoverer_video_info_get_height(v));
    }
    gst_discoverer_stream_info_list_free(videos);
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
    return d;
}

std::vector<QImage> DecodeFrames(const std::string& path) {
    std::vector<QImage> frames;
    GError* error = nullptr;
    // A fixed description; the file goes in through the property.
    GstElement* pipeline = gst_parse_launch("filesrc name=src ! decodebin ! videoconvert ! "
                                            "video/x-raw,format=BGRx ! appsink name=sink sync=false",
                                            &error);
    if (!pipeline) {
        ADD_FAILURE() << (error ? error->message : "no pipeline");
        if (error) {
            g_error_free(error);
        }
        return frames;
    }
    // gst_bin_get_by_name returns a reference, which is dropped once the location is set. The
    // sink's reference is kept until the pipeline is torn down.
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", path.c_str(), nullptr);
    gst_object_unref(src);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // try_pull_sample returns null at the end of the stream, or after 20 s without a sample, and
    // either one ends the loop.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int w = 0;
        int h = 0;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The caps ask for BGRx, whose bytes match RGB32's words on little-endian machines.
            // copy() is needed because the image only borrows the mapped memory, which is unmapped
            // on the next line.
            frames.push_back(QImage(map.data, w, h, w * 4, QImage::Format_RGB32).copy());
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Different sizes or a null picture return 255, the largest possible mean, so the comparison
    // fails instead of reading past a row.
    if (x.size() != y.size() || x.isNull()) {
        return 255;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // For example, two 2 x 1 pictures that differ by 30 in red on one pixel give 30 / (3 * 2 * 1)
    // = 5.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace tessaviro::exporttest
