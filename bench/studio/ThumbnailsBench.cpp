// Thumbnails of a folder of big photos added at once: how long until every one has
// arrived, and the longest the main thread went without running its event loop while
// they did. Run by thumbnails-bench.sh, which also times djpeg on the same files.
//
//   thumbnails_bench generate DIR COUNT   writes COUNT 6000 x 4000 photos (a few
//                                         distinct ones, the rest linked to them)
//   thumbnails_bench load DIR [RATIO]     makes the thumbnails of every file in DIR
#include "core/ThumbnailLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace tessaviro::studio;

constexpr int PhotoW = 6000;
constexpr int PhotoH = 4000;
constexpr int Distinct = 5;

// A photo-like picture: smooth shapes with grain, so it compresses like a camera's.
QImage Photo(uint32_t seed) {
    QImage image(PhotoW, PhotoH, QImage::Format_RGB32);
    uint32_t noise = seed * 2654435761u + 1;
    const double shift = seed * 97.0;
    for (int y = 0; y < PhotoH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < PhotoW; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const int r =
                static_cast<int>(128 + 100 * std::sin((x + shift) / 310.0) * std::cos(y / 170.0)) + grain;
            const int g = static_cast<int>(128 + 90 * std::sin((x + y + shift) / 240.0)) + grain;
            const int b = static_cast<int>(255.0 * y / PhotoH) - grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

int Generate(const QString& dir, int count) {
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(dir).arg(i, 4, 10, QChar('0'));
        if (i < Distinct) {
            QImageWriter writer(path, "jpg");
            writer.setQuality(90);
            if (!writer.write(Photo(static_cast<uint32_t>(i)))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        } else {
            // Every file is decoded on its own, so a link costs the loader as much as a
            // copy and saves the disk.
            const QString original =
                QStringLiteral("%1/photo%2.jpg").arg(dir).arg(i % Distinct, 4, 10, QChar('0'));
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) != 0 &&
                !QFile::copy(original, path)) {
                std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}

int Load(const QString& dir, double ratio) {
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    ThumbnailLoader loader;
    loader.SetBox({{160, 90}, ratio});

    // The probe: a 5 ms timer on the main thread; the largest gap between its ticks is
    // the longest the window would have been frozen.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    int received = 0;
    int unreadable = 0;
    int batches = 0;
    qint64 longestBatch = 0;
    qint64 requesting = 0;
    QObject::connect(&loader, &ThumbnailLoader::ThumbnailsReady, [&](const QList<ReadyThumbnail>& batch) {
        ++batches;
        QElapsedTimer handling;
        handling.start();
        const auto measure =
            qScopeGuard([&] { longestBatch = std::max(longestBatch, handling.nsecsElapsed()); });
        for (const ReadyThumbnail& ready : batch) {
            // What a list in the window does with each: a pixmap for its icon.
            const QPixmap icon = QPixmap::fromImage(ready.Thumb.Image);
            received += icon.isNull() ? 0 : 1;
            unreadable += ready.Thumb.Verdict.Readable ? 0 : 1;
        }
    });
    QObject::connect(&loader, &ThumbnailLoader::AllDelivered, qApp, &QCoreApplication::quit);

    // Timed from the moment the files are added, requests included: they run on the
    // main thread too.
    QTimer::singleShot(0, [&] {
        clock.start();
        probe.start();
        for (const QString& name : names) {
            loader.Request(dir + '/' + name);
        }
        requesting = clock.nsecsElapsed();
    });
    QGuiApplication::exec();
    const double totalMs = clock.nsecsElapsed() / 1e6;
    std::printf("files=%lld received=%d unreadable=%d batches=%d total_ms=%.0f longest_gap_ms=%.1f "
                "requests_ms=%.1f longest_batch_ms=%.1f threads=%d\n",
                static_cast<long long>(names.size()), received, unreadable, batches, totalMs,
                longestGap / 1e6, requesting / 1e6, longestBatch / 1e6, QThread::idealThreadCount());
    return received == names.size() && unreadable == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "generate") {
        return Generate(args[2], args[3].toInt());
    }
    if (args.size() >= 3 && args[1] == "load") {
        return Load(args[2], args.size() >= 4 ? args[3].toDouble() : 1.0);
    }
    std::fprintf(stderr, "usage: thumbnails_bench generate DIR COUNT | load DIR [RATIO]\n");
    return 2;
}
