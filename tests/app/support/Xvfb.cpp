/*
 * Gives each test its own Xvfb X server and helpers to drive and inspect it. The constructor
 * searches for a free display number, starts Xvfb on it and waits for its socket. Environment, Run
 * and WaitForWindow point helper programs at that display, and Screenshot reads the root window
 * over XCB. The destructor stops the server, first gently and then by force. The free functions
 * cover the program paths under TESSAVIRO_BUILD_DIR, polling with a timeout, and comparing average
 * colours in screenshots.
 */
#include "Xvfb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace tessaviro::testing {

XvfbServer::XvfbServer(int width, int height) {
    // A display number no other server (nor another test running in parallel) uses.
    for (int n = 140 + static_cast<int>(QCoreApplication::applicationPid() % 200); n < 999; ++n) {
        // A lock file or socket for a number means another server may hold it, so that number is
        // skipped.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            continue;
        }
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-br")});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        // If Xvfb cannot be launched at all, other display numbers would not help, so the loop
        // ends with ok_ false.
        if (!server_.waitForStarted(5000)) {
            break;
        }
        number_ = n;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        // A server that lost the race for this number exits at once; ours stays.
        if (WaitUntil([&] { return QFile::exists(socket) || server_.state() != QProcess::Running; }, 10000) &&
            !server_.waitForFinished(300) && server_.state() == QProcess::Running) {
            ok_ = true;
            return;
        }
        // The process is stopped before the next number is tried, so at most one server per object
        // is ever running.
        server_.kill();
        server_.waitForFinished(2000);
    }
    // Reached when start failed or every number was tried; ok_ stays false, so Ok() reports the
    // failure to the caller.
    ADD_FAILURE() << "no Xvfb server could be started";
}

XvfbServer::~XvfbServer() {
    // Terminate gives Xvfb up to 3 s to exit; only then is it killed.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }
}

QProcessEnvironment XvfbServer::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display());
    // The child inherits the system environment, with DISPLAY and the Qt platform forced so that
    // it talks to this server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    return env;
}

QString XvfbServer::Run(const QString& program, const QStringList& args, int* exitCode) const {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(program, args);
    // The wait lasts at most 10 s; the returned text is whatever the program had written to stdout
    // by then.
    p.waitForFinished(10000);
    if (exitCode) {
        *exitCode = p.exitCode();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QImage XvfbServer::Screenshot() const {
    const QByteArray display = Display().toLocal8Bit();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) {
            xcb_disconnect(c);
        }
        return {};
    }
    // The first screen's root window covers the whole display.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // XCB replies are malloc'd and belong to the caller, so std::free releases this one on every
    // return path.
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    QImage image;
    // Only a 24-bit depth is read, with 4 bytes per pixel. A 1920x1080 screen needs at least
    // 1920*1080*4 = 8,294,400 bytes; a shorter reply leaves the image null.
    if (reply && reply->depth == 24) {
        const int w = screen->width_in_pixels;
        const int h = screen->height_in_pixels;
        const uint8_t* data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        if (length >= w * h * 4) {
            // copy() is needed because data points into the reply, which is freed when this
            // function returns.
            image = QImage(data, w, h, w * 4, QImage::Format_RGB32).copy();
        }
    }
    xcb_disconnect(c);
    return image;
}

std::optional<uint32_t> XvfbServer::WaitForWindow(const QString& name, int timeoutMs) const {
    std::optional<uint32_t> found;
    // xdotool is polled every 100 ms until it prints a matching visible window or the timeout
    // passes.
    WaitUntil(
        [&] {
            const QString out =
                Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), name});
            const QStringList ids = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!ids.isEmpty()) {
                // When several windows match, the first id listed is taken.
                found = ids.front().toUInt();
            }
            return found.has_value();
        },
        timeoutMs, 100);
    return found;
}

QString PlayerPath() {
    // The path is built from the environment variable as given; if it is unset, the result starts
    // at "/src".
    return QString::fromLocal8Bit(qgetenv("TESSAVIRO_BUILD_DIR")) + QStringLiteral("/src/app/tessaviro");
}

QString PkgToolPath() {
    return QString::fromLocal8Bit(qgetenv("TESSAVIRO_BUILD_DIR")) +
           QStringLiteral("/tools/pkg/tessaviro-pkg");
}

// pred is checked before the clock, so it runs at least once even with a zero timeout. The final
// call can come up to stepMs after the deadline.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs, int stepMs) {
    QElapsedTimer t;
    t.start();
    while (true) {
        if (pred()) {
            return true;
        }
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
}

uint32_t AverageColor(const QImage& image, const QRect& rect) {
    // The rectangle is clipped to the image. An empty overlap leaves n at 0 and returns 0, the
    // same value as black.
    const QRect r = rect.intersected(image.rect());
    uint64_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sr += static_cast<uint64_t>(qRed(p));
            sg += static_cast<uint64_t>(qGreen(p));
            sb += static_cast<uint64_t>(qBlue(p));
            ++n;
        }
    }
    if (n == 0) {
        return 0;
    }
    // Each channel mean is truncated: red values 10 and 11 average to 21 / 2 = 10.
    return static_cast<uint32_t>((sr / n) << 16 | (sg / n) << 8 | (sb / n));
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    // Only the blue, green and red bytes are compared; the top byte is ignored. With the default
    // tolerance 8, 0x102030 and 0x182030 are near, since red differs by exactly 8.
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) {
            return false;
        }
    }
    return true;
}

} // namespace tessaviro::testing
