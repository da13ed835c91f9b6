#pragma once

#include "base/Rect.h"
#include "platform/Monitors.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace tessaviro {

// What the saver asks of the desktop it runs on. The saver's window reaches the
// desktop only through this, so that tests can stand in for it.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The pointer's position on the whole desktop.
    virtual Point PointerPosition() const = 0;
    // Shows or hides the pointer over the whole application.
    virtual void SetPointerHidden(bool hidden) = 0;
    // Opens a package's link with the desktop's handler; only web and mail addresses
    // are ever opened. False when the link was refused or the desktop failed.
    virtual bool OpenLink(const QString& link) = 0;
    // Starts making the picture at imagePath the desktop's wallpaper, stretched or
    // centred, and returns at once; changes run one at a time, in order. onFailure
    // runs on the main thread when the desktop did not take it.
    virtual void SetWallpaper(const QString& imagePath, bool stretched,
                              std::function<void(const QString& imagePath)> onFailure) = 0;
    // Waits until every wallpaper change asked for has finished.
    virtual void WaitForWallpaper() = 0;
    // What the screen shows now, at its own size; a null image where the desktop
    // cannot be read (anything but X11).
    virtual QImage CaptureScreen() = 0;
    // The locker's password check: true when the saver may close.
    virtual bool CheckPassword() = 0;

    // Which monitor gets which of the saver's windows.
    virtual MonitorPlan Monitors() const = 0;
    // The window XScreenSaver gives a saver started with -root: its
    // $XSCREENSAVER_WINDOW, else the root window.
    virtual std::optional<uint32_t> SaverHostWindow() const = 0;
    // The size of a window someone else owns; nothing once it is gone.
    virtual std::optional<QSize> ForeignWindowSize(uint32_t windowId) const = 0;
    // Makes widget a child of the foreign window at (0, 0) with size; false when the
    // window cannot be used.
    virtual bool EmbedInto(QWidget& widget, uint32_t hostWindowId, QSize size) = 0;
};

} // namespace tessaviro
