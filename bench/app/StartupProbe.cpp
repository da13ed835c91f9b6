// The helper of start-up.sh: times a program from its exec to the moment a colour shows
// in the middle of the X screen, and stands in for the player where the script needs a
// floor. Not a test; asserts nothing.
//
//   tessaviro-startup-probe photo FILE WIDTH HEIGHT
//       writes a photo-like JPEG (smooth shapes and grain, quality 90) whose middle
//       third is flat red, the colour the run command watches for
//   tessaviro-startup-probe scale WIDTH HEIGHT SCREEN_W SCREEN_H
//       prints the scale (of 8) the player decodes such a JPEG at for a picture that
//       fits the screen (sizing mode 0)
//   tessaviro-startup-probe window
//       an empty full-screen widget window, its background red; stays until ended
//   tessaviro-startup-probe run -- PROGRAM [ARG...]
//       starts the program, polls the screen's middle pixel until it is red and prints
//       the milliseconds from the exec to then; ends the program (SIGTERM) and waits
#include "draw/decode/Decode.h"
#include "platform/Monitors.h"
#include "slideshow/SlidePlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int WritePhoto(const char* file, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool middleRow = y >= h / 3 && y < 2 * h / 3;
        for (int x = 0; x < w; ++x) {
            if (middleRow && x >= w / 3 && x < 2 * w / 3) {
                row[x] = qRgb(230, 20, 20);
                continue;
            }
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const int r = static_cast<int>(60 + 50 * std::sin(x / 310.0) * std::cos(y / 170.0)) + grain;
            const int g = static_cast<int>(128 + 90 * std::sin((x + y) / 240.0)) + grain;
            const int b = static_cast<int>(255.0 * y / h) - grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QImageWriter writer(QString::fromLocal8Bit(file), "jpg");
    writer.setQuality(90);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", file, qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}

int PrintScale(int w, int h, int sw, int sh) {
    const tessaviro::Rect drawn = tessaviro::PlacementBase(0, sw, sh, w, h);
    std::printf("%d\n", tessaviro::JpegScaleFor(w, h, drawn.Width(), drawn.Height()));
    return 0;
}

int EmptyWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Start-up floor"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(230, 20, 20));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // Covers the screen as the saver's window does, which a screen without a window
    // manager needs (a full-screen request alone leaves the window at its default size).
    tessaviro::CoverMonitor(window, QGuiApplication::primaryScreen()->geometry());
    window.show();
    return QApplication::exec();
}

bool IsRed(xcb_connection_t* c, xcb_window_t root, int16_t x, int16_t y) {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr),
        &std::free);
    if (!image || xcb_get_image_data_length(image.get()) < 4) {
        return false;
    }
    const uint8_t* p = xcb_get_image_data(image.get()); // blue, green, red at depth 24
    return p[2] > 180 && p[1] < 70 && p[0] < 70;
}

int Run(char** command) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto x = static_cast<int16_t>(screen->width_in_pixels / 2);
    const auto y = static_cast<int16_t>(screen->height_in_pixels / 2);
    if (IsRed(c, screen->root, x, y)) {
        std::fprintf(stderr, "the screen is red before the program starts\n");
        return 1;
    }
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", command[0]);
        return 1;
    }
    int status = 0;
    bool seen = false;
    // A poll costs the X server a 1 x 1 copy; every 2 ms keeps the error small next to
    // the start-up and the polling's own cost out of the way of the program's.
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (IsRed(c, screen->root, x, y)) {
            seen = true;
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (pid != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    xcb_disconnect(c);
    if (!seen) {
        std::fprintf(stderr, "no red picture in the middle of the screen within 30 s\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "photo" && argc == 5) {
        QCoreApplication app(argc, argv); // for the image format plugins
        return WritePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (what == "scale" && argc == 6) {
        return PrintScale(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (what == "window") {
        return EmptyWindow(argc, argv);
    }
    if (what == "run" && argc > 3 && std::strcmp(argv[2], "--") == 0) {
        return Run(argv + 3);
    }
    std::fprintf(
        stderr, "usage: %s photo FILE W H | scale W H SCREEN_W SCREEN_H | window | run -- PROGRAM [ARG...]\n",
        argv[0]);
    return 2;
}
