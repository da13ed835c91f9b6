#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessaviro::testing {

// A private X server for one test: Xvfb on a free display number, stopped (by its
// process id) when the object goes away.
class XvfbServer {
public:
    // width x height at 24 bits. Fails the calling test when no server comes up.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ok() const { return ok_; }
    QString Display() const { return QStringLiteral(":%1").arg(number_); }
    // An environment for programs that talk to this server.
    QProcessEnvironment Environment() const;

    // Runs a helper program (xdotool, xrandr) against this server; its stdout.
    QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) const;

    // The whole screen as the server shows it.
    QImage Screenshot() const;

    // Waits until a window whose name matches appears; its id.
    std::optional<uint32_t> WaitForWindow(const QString& name, int timeoutMs = 10000) const;

private:
    QProcess server_;
    int number_ = 0;
    bool ok_ = false;
};

// The player executable built with the tests.
QString PlayerPath();
QString PkgToolPath();

// Waits until pred() is true or the time is up; true when it became true.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs, int stepMs = 20);

// The average colour of a rectangle of an image, as 0xRRGGBB.
uint32_t AverageColor(const QImage& image, const QRect& rect);

// True when every channel of two 0xRRGGBB colours differs by at most tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance = 8);

} // namespace tessaviro::testing
