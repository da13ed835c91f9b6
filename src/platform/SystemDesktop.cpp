/*
 * Puts the Desktop interface onto the running system by forwarding to the free functions of Host,
 * Links, Monitors and X11Window, and to one WallpaperApplier. A wallpaper failure comes back as
 * the applier's Failed signal, and that signal goes to whichever callback the last SetWallpaper
 * call stored.
 */
#include "platform/SystemDesktop.h"

#include "platform/Host.h"
#include "platform/Links.h"
#include "platform/X11Window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tessaviro {

SystemDesktop::SystemDesktop() {
    // wallpaper_ is the connection's context object, so the connection ends with the member. The
    // lambda reads onWallpaperFailure_ when the signal fires, not when it is connected.
    QObject::connect(&wallpaper_, &WallpaperApplier::Failed, &wallpaper_, [this](const QString& path) {
        if (onWallpaperFailure_) {
            onWallpaperFailure_(path);
        }
    });
}

Point SystemDesktop::PointerPosition() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void SystemDesktop::SetPointerHidden(bool hidden) {
    tessaviro::SetPointerHidden(hidden);
}

bool SystemDesktop::OpenLink(const QString& link) {
    return tessaviro::OpenLink(link);
}

void SystemDesktop::SetWallpaper(const QString& imagePath, bool stretched,
                                 std::function<void(const QString&)> onFailure) {
    // Each call replaces the stored callback, so a failure of an earlier request is reported
    // through the latest one.
    onWallpaperFailure_ = std::move(onFailure);
    wallpaper_.Apply(imagePath, stretched);
}

void SystemDesktop::WaitForWallpaper() {
    wallpaper_.WaitForIdle();
}

QImage SystemDesktop::CaptureScreen() {
    // Only X11 lets us read what the screen shows; other platforms (offscreen,
    // Wayland) give no desktop or a made-up one.
    if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return {};
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole primary screen, not one window.
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

bool SystemDesktop::CheckPassword() {
    return tessaviro::CheckPassword();
}

MonitorPlan SystemDesktop::Monitors() const {
    return CurrentMonitorPlan();
}

std::optional<uint32_t> SystemDesktop::SaverHostWindow() const {
    // XScreenSaver's own window, when it set one, comes first; the root window is the fallback.
    if (const std::optional<uint32_t> window = XScreenSaverWindowFromEnvironment()) {
        return window;
    }
    return RootWindowId();
}

std::optional<QSize> SystemDesktop::ForeignWindowSize(uint32_t windowId) const {
    return tessaviro::ForeignWindowSize(windowId);
}

bool SystemDesktop::EmbedInto(QWidget& widget, uint32_t hostWindowId, QSize size) {
    return EmbedIntoForeignWindow(widget, hostWindowId, size);
}

} // namespace tessaviro
