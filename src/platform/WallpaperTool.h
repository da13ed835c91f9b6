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

// Applies imagePath as the wallpaper through the desktop's own tool. Every command
// gets a few seconds; a tool that hangs is killed. True when every command ran and
// exited with status 0.
bool ApplyWallpaper(const QString& imagePath, bool stretched);

} // namespace tessaviro
