// Video slides, measured:
//   PaintFrame/<source>      one frame painted into a 1920 x 1080 panel (a 1080p frame
//                            as it is; 720p and 320 x 240 frames scaled, smoothly);
//   PlayClip720p/<codec>     the CPU the whole process takes while a 720p clip plays in
//                            real time into a 1920 x 1080 panel (percent of one core);
//   FirstFrame720p/<codec>   from the slide change (the player's Open) to the clip's
//                            first frame in the panel.
//
//   media_bench [--benchmark_filter=...]
// Runs on the platform the environment gives Qt (offscreen without a display; under
// Xvfb with DISPLAY set, where the paint also reaches the X server). The clips are
// written once into $TMPDIR (or /tmp).

#include "media/GstMediaPlayer.h"
#include "media/fixtures/MediaFixtures.h"
#include "slideshow/PanelDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace tessaviro {
namespace {

using testing::MakeMediaFile;
using testing::MediaKind;

QString TempRoot() {
    const QByteArray tmp = qgetenv("TMPDIR");
    return tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp);
}

// A picture with detail, as a video frame would carry.
QImage Frame(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(20, 60, 160));
    g.setColorAt(1, QColor(230, 180, 40));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.fillRect(QRect(i * w / 40, (i * 37) % h, w / 50, h / 6),
                   QColor((i * 53) % 256, (i * 97) % 256, 128));
    }
    return image;
}

// The panel as the saver has it: a 1920 x 1080 child of a shown window.
struct Screen {
    QWidget window;
    PanelDisplay* panel = nullptr;
    VideoView* view = nullptr;
    Screen() {
        window.resize(1920, 1080);
        panel = new PanelDisplay(&window);
        view = new VideoView;
        panel->AddView(view);
        panel->Place({0, 0, 1920, 1080});
        panel->show();
        window.show();
        QApplication::processEvents();
    }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PaintFrame(benchmark::State& state, int w, int h) {
    Screen screen;
    const QImage frames[2] = {Frame(w, h), Frame(w, h).mirrored(true, false)};
    int i = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        screen.view->ShowFrame(frames[i++ & 1]);
        screen.view->repaint();
    }
    // Qt scales smoothly on several threads: the whole process's CPU, per frame.
    state.counters["process_cpu_ms"] =
        1000.0 * (CpuSeconds() - cpu0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// The scaling alone, smooth (as the panel paints) and plain.
void ScaleOnly(benchmark::State& state, bool smooth) {
    const QImage frame = Frame(1280, 720);
    QImage target(1920, 1080, QImage::Format_RGB32);
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        QPainter p(&target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(target.rect(), frame);
    }
    state.counters["process_cpu_ms"] =
        1000.0 * (CpuSeconds() - cpu0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

const std::string& Clip720p(MediaKind kind) {
    static std::string paths[2];
    std::string& path = paths[kind == MediaKind::Avi ? 0 : 1];
    if (path.empty()) {
        path = (TempRoot() + (kind == MediaKind::Avi ? "/tessaviro-bench-720p-mjpeg.avi"
                                                     : "/tessaviro-bench-720p-mpeg4.avi"))
                   .toStdString();
        if (!QFile::exists(QString::fromStdString(path))) {
            const std::string why = MakeMediaFile(path, {kind, 6.0, 1280, 720, 25, -1, true});
            if (!why.empty()) {
                std::fprintf(stderr, "cannot make the clip: %s\n", why.c_str());
                QFile::remove(QString::fromStdString(path));
            }
        }
    }
    return path;
}

// Plays the clip for its whole length in real time, the event loop running as in the
// saver.
void PlayClip(benchmark::State& state, MediaKind kind) {
    Screen screen;
    GstMediaPlayer player({"fakesink sync=true", true, 5000});
    player.SetVideoSink(screen.view);
    const std::string& clip = Clip720p(kind);
    for (auto _ : state) {
        if (!player.Open(clip)) {
            state.SkipWithError("the clip does not open");
            return;
        }
        bool ended = false;
        const int64_t framesBefore = player.FramesShown();
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        player.Play([&](PlaybackEnd) { ended = true; });
        while (!ended && wall.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(500);
        }
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["cpu%"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
        state.counters["frames shown"] = static_cast<double>(player.FramesShown() - framesBefore);
        player.Close();
    }
}

void FirstFrame(benchmark::State& state, MediaKind kind) {
    Screen screen;
    GstMediaPlayer player({"fakesink sync=true", true, 5000});
    player.SetVideoSink(screen.view);
    const std::string& clip = Clip720p(kind);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!player.Open(clip)) {
            state.SkipWithError("the clip does not open");
            return;
        }
        player.Play([](PlaybackEnd) {});
        const int64_t before = player.FramesShown();
        while (player.FramesShown() == before) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        screen.view->repaint(); // on screen, not only handed over
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        player.Close();
    }
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    using namespace tessaviro;
    using testing::MediaKind;
    benchmark::RegisterBenchmark("PaintFrame/1080p", PaintFrame, 1920, 1080)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PaintFrame/720p_scaled", PaintFrame, 1280, 720)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PaintFrame/320x240_scaled", PaintFrame, 320, 240)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScaleOnly/720p_to_1080p_smooth", ScaleOnly, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScaleOnly/720p_to_1080p_plain", ScaleOnly, false)
        ->Unit(benchmark::kMicrosecond);
    for (const auto& [name, kind] :
         {std::pair{"mjpeg_avi", MediaKind::Avi}, std::pair{"mpeg4_avi", MediaKind::Mpeg4Avi}}) {
        benchmark::RegisterBenchmark((std::string("PlayClip720p/") + name).c_str(), PlayClip, kind)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((std::string("FirstFrame720p/") + name).c_str(), FirstFrame, kind)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
