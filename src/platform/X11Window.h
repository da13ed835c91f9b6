#pragma once

#include <QSize>
#include <cstdint>
#include <optional>

class QWidget;

namespace tessaviro {

// X11 facts a saver needs about windows it does not own. All return nothing when
// the program does not run on X11 or the window does not exist (any more).

// The size of the window with this id, asked from the X server.
std::optional<QSize> ForeignWindowSize(uint32_t windowId);

// The root window of the default screen.
std::optional<uint32_t> RootWindowId();

// The window XScreenSaver hands its savers in $XSCREENSAVER_WINDOW.
std::optional<uint32_t> XScreenSaverWindowFromEnvironment();

// Makes widget a child of the foreign window and places it at (0, 0) with size. The
// widget then lives inside the host's window tree; returns false when the host
// window cannot be used.
bool EmbedIntoForeignWindow(QWidget& widget, uint32_t hostWindowId, QSize size);

} // namespace tessaviro
