// The paint to the screen as the transition engine's paints reach it: a rectangle
// copied onto the display image's window surface and repainted at once, through Qt's
// X11 backing store (with MIT-SHM when the server offers it; QT_XCB_NO_MITSHM=1 turns
// that off). The rows show what one paint costs by its size: a frame that changes a
// strip must cost a strip, not a screen. Run under an X server of the size to measure
// (frame-pacing.sh does); reported as microseconds per paint.

#include "slideshow/DisplayImage.h"
#include "support/TestPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <benchmark/benchmark.h>
#include <string>

namespace tessaviro {
namespace {

DisplayImage* Window = nullptr;

// paint: copy from a slide into the rectangle and show it (PaintFromNew, PaintFromWork);
// canvas: show a rectangle composed in place (the fades' and zooms' paints).
void Paint(benchmark::State& state, Rect rect, bool canvas) {
    DrawSurface& surface = Window->Surface();
    const Raster32 slides[] = {BenchPicture(surface.Width(), surface.Height(), 1),
                               BenchPicture(surface.Width(), surface.Height(), 2)};
    int k = 0;
    for (auto _ : state) {
        if (canvas) {
            surface.ShowCanvas(rect);
        } else {
            surface.CopyFrom(slides[k++ & 1], rect, rect);
        }
    }
    state.counters["pixels"] = static_cast<double>(rect.Width()) * rect.Height();
}

void RegisterAll(int32_t w, int32_t h) {
    struct Row {
        const char* name;
        Rect rect;
    };
    const Row rows[] = {
        {"full", {0, 0, w, h}},
        {"half", {0, 0, w / 2, h}},
        {"strip_8px", {0, h / 2, w, h / 2 + 8}},
        {"column_8px", {w / 2, 0, w / 2 + 8, h}},
        {"box_200", {w / 2 - 100, h / 2 - 100, w / 2 + 100, h / 2 + 100}},
    };
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const Row& row : rows) {
        benchmark::RegisterBenchmark(("paint/" + size + "/" + row.name).c_str(), Paint, row.rect, false)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("canvas/" + size + "/full").c_str(), Paint, rows[0].rect, true)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    tessaviro::DisplayImage window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(screen);
    window.SetRasterSize(screen.width(), screen.height());
    window.show();
    // Let the window be mapped and exposed before anything is timed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    tessaviro::Window = &window;
    benchmark::Initialize(&argc, argv);
    tessaviro::RegisterAll(screen.width(), screen.height());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
