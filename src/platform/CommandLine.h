#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tessaviro {

// The letter that picks the run mode from the screen-saver host's first argument:
// upper-cased, its first character dropped, the next single character kept. "/s",
// "-S" and "/s:123" give "S"; "/c:4567" gives "C"; a lone "s" or no argument gives "".
QString ModeLetter(const QStringList& hostArguments);

// How the process was asked to run.
struct LaunchOptions {
    // Play the package carried by this file instead of the executable's own.
    QString PackagePath;
    // The main saver in an ordinary window whose size stands in for the screen.
    bool Windowed = false;
    // XScreenSaver: draw into $XSCREENSAVER_WINDOW or the root window (-root), or into
    // the window with this id (-window-id).
    bool Root = false;
    std::optional<uint32_t> WindowId;
    bool Help = false;
    bool Version = false;
    // The host's arguments left after our own options are taken out.
    QStringList HostArguments;
    QString Letter;
    // The preview's host window: the second host argument when it is a decimal number.
    std::optional<uint32_t> PreviewParent;
    // Non-empty when the command line cannot be used.
    QString Error;

    // Drawing into a window XScreenSaver owns: it handles input and ends us.
    bool XScreenSaver() const { return Root || WindowId.has_value(); }
};

// Takes our own options out of the arguments (program name excluded) and applies the
// mode-letter rule to what is left.
LaunchOptions ParseCommandLine(const QStringList& arguments);

// A window id as X programs print them: decimal, or hexadecimal with 0x.
std::optional<uint32_t> ParseWindowId(const QString& text);

// The --help text.
QString UsageText(const QString& programName);

} // namespace tessaviro
