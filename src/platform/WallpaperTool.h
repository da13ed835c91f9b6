#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tessaviro {

// One program run, without a shell.
struct ToolCommand {
    QString Program;
    QStringList Arguments;
    friend bool operator==(const ToolCommand&, const ToolCommand&) = default;
};

enum class DesktopKind { Gnome, Cinnamon, Mate, Kde, Xfce, Other };

// The desktop named by $XDG_CURRENT_DESKTOP (a colon-separated list).
DesktopKind DetectDesktop(const QString& xdgCurrentDesktop);

// The commands that make imagePath the desktop picture on this desktop, stretched or
// centred. Xfce's commands depend on its monitors: xfceImageProperties lists its
// ".../last-image" properties (empty: the desktop's usual first monitor).
std::vector<ToolCommand> WallpaperCommands(DesktopKind desktop, const QString& imagePath, bool stretched,
                                           const QStringList& xfceImageProperties = {});

// Plasma's FillMode values for the image wallpaper (its Image item's fill modes):
// "Scaled" stretches the picture over the screen, "Centered" keeps its size.
inline constexpr int kPlasmaFillStretched = 0;
inline constexpr int kPlasmaFillCentred = 6;

// `text` as a double-quoted JavaScript string literal. Only printable ASCII other than
// the quote and the backslash stays as it is; every other UTF-16 unit becomes a
// four-digit backslash-u escape, so the literal cannot end early, span lines or
// depend on the locale's encoding.
QString JavaScriptString(const QString& text);

// Applies imagePath as the wallpaper through the desktop's own tool, blocking the
// calling thread meanwhile (a window keeps its thread free with WallpaperApplier).
// Every command gets a few seconds; a tool that hangs is killed. True when every
// command ran and exited with status 0.
bool ApplyWallpaper(const QString& imagePath, bool stretched);

} // namespace tessaviro
