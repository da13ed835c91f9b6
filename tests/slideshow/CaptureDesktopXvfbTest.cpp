/*
 * Checks that capturing the screen and drawing it into a slide copies the X root window's pixels
 * and paints the part of the slide beyond the screen black. The suite setup looks for an unused
 * display number and launches Xvfb on it with one 320x200 24-bit screen, no TCP listener and a
 * black root background (-br). It waits for the server's socket, then creates a QApplication on
 * the xcb platform for that display; the suite teardown terminates the server. The test maps a
 * frameless red 100x80 window at the origin, lets it paint, captures the screen, and probes pixels
 * inside the window, at the screen's last pixel and outside the screen.
 */
#include "draw/Raster32.h"
#include "platform/SystemDesktop.h"
#include "slideshow/SlideComposer.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

// Starts a private X server with a black root window and a GUI application on it.
class CaptureDesktopXvfbTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The start is offset by the process id, so test processes running side by side tend to
        // try different numbers; for example, pid 12345 gives 12345 % 200 = 145 and a start at
        // 565. The loop stops at the first server that comes up, or at 999.
        for (int n = 420 + static_cast<int>(getpid() % 200); n < 999 && display_.isEmpty(); ++n) {
            // An existing lock file or socket means another X server already holds that number.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                continue;
            }
            server_ = new QProcess;
            server_->start(QStringLiteral("Xvfb"),
                           {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("320x200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-br")});
            server_->waitForStarted(5000);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // Polls for up to 200 x 25 ms = 5 s, but gives up early if the server exits, for
            // example because another process took the number first.
            for (int wait = 0; wait < 200 && !QFile::exists(socket) && server_->state() == QProcess::Running;
                 ++wait) {
                QThread::msleep(25);
            }
            // A number is accepted only while the server is still running and its socket exists;
            // otherwise the process is killed and freed, and the next number is tried.
            if (QFile::exists(socket) && server_->state() == QProcess::Running) {
                display_ = QStringLiteral(":%1").arg(n);
            } else {
                server_->kill();
                server_->waitForFinished(2000);
                delete server_;
                server_ = nullptr;
            }
        }
        if (display_.isEmpty()) {
            return;
        }
        // A process has only one QApplication. If another suite created it first, DISPLAY and the
        // platform are left as they are, which is why the test checks the platform name.
        if (QCoreApplication::instance() == nullptr) {
            setenv("DISPLAY", display_.toUtf8().constData(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // QApplication keeps references to argc and argv for its whole life, so they must
            // outlive this function.
            static int argc = 1;
            static char name[] = "capture_desktop_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives for the whole test run
        }
    }

    static void TearDownTestSuite() {
        if (server_ != nullptr) {
            server_->terminate();
            server_->waitForFinished(3000);
        }
    }

    static inline QProcess* server_ = nullptr;
    static inline QString display_;
};

TEST_F(CaptureDesktopXvfbTest, CopiesTheRootWindowAndBlackBeyondIt) {
    // A missing server fails the test rather than skipping it.
    ASSERT_FALSE(display_.isEmpty()) << "no Xvfb server could be started";
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "the application runs on another platform";
    }
    // A red window in the top-left corner of the screen.
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 100, 80);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    // About half a second of event processing, so the window is mapped and painted before the
    // capture.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // The green fill shows whether the capture overwrote each probed pixel.
    Raster32 slide(400, 240); // larger than the 320 x 200 screen
    slide.Fill(0xFF00FF00u);
    RasterSurface surface(slide);
    SystemDesktop desktop;
    DrawDesktopPicture(surface, desktop.CaptureScreen());
    EXPECT_EQ(slide.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(slide.Pixel(99, 79), 0xFFFF0000u);
    // (319, 199) is the screen's last pixel and shows the black root. (330, 10) and (10, 210) lie
    // beyond the screen's right and bottom edges, so the draw must have replaced the green there
    // with black.
    EXPECT_EQ(slide.Pixel(319, 199), 0xFF000000u);
    EXPECT_EQ(slide.Pixel(330, 10), 0xFF000000u);
    EXPECT_EQ(slide.Pixel(10, 210), 0xFF000000u);
}

} // namespace
} // namespace tessaviro
