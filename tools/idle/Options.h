#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace tessaviro::idle {

// Where the idle signal comes from; Auto tries GNOME's idle monitor, the Wayland idle
// protocols and the X server's idle time, in that order.
enum class BackendChoice { Auto, Gnome, Wayland, X11 };

// The backend's name as --backend and the configuration file take it.
QString BackendName(BackendChoice backend);
std::optional<BackendChoice> ParseBackend(const QString& name);

// What the command line or the configuration file says; what neither says takes the
// defaults of IdleOptions. The command line wins over the file, value by value.
struct IdleSettings {
    std::optional<QString> Saver;
    std::optional<std::chrono::seconds> After;
    // Zero: never ask for the lock.
    std::optional<std::chrono::seconds> LockAfter;
    std::optional<QString> Player;
    std::optional<BackendChoice> Backend;
};

// The values the watcher runs with.
struct IdleOptions {
    QString Saver;
    std::chrono::seconds After{600};
    std::chrono::seconds LockAfter{0};
    // Empty: the default player (DefaultPlayer).
    QString Player;
    BackendChoice Backend = BackendChoice::Auto;
    bool Verbose = false;
};

// The longest idle or lock time: its milliseconds must fit a timer's int.
constexpr std::chrono::seconds kLongestWait{2147483};

struct IdleCommandLine {
    IdleSettings Settings;
    bool Verbose = false;
    bool Help = false;
    bool Version = false;
    // Non-empty when the command line cannot be used.
    QString Error;
};

// The arguments without the program's name. Options take their value as the next
// argument or after '='.
IdleCommandLine ParseIdleCommandLine(const QStringList& arguments);

// The configuration file, an INI file (QSettings' format) of key=value lines:
//   saver=/home/me/.local/share/tessaviro/savers/Garden.scr
//   after=600          seconds without input before the saver starts
//   lock-after=300     seconds of saver before the session is locked (0: never)
//   player=/usr/bin/tessaviro
//   backend=auto       auto, gnome, wayland or x11
// Keys may stand under [General] or before any section; lines starting with ';' or '#'
// are comments; a value holding a comma goes in double quotes.
struct IdleConfig {
    IdleSettings Settings;
    // Non-empty when the file exists but cannot be used (the key concerned named).
    QString Error;
};

// $XDG_CONFIG_HOME/tessaviro-idle.conf, or ~/.config/tessaviro-idle.conf; empty when
// there is no home to find it in.
QString IdleConfigPath();

// A file that does not exist gives no settings and no error.
IdleConfig ReadIdleConfig(const QString& path);

// Sets the values `settings` holds in the file and keeps its other keys; creates the
// file (and its directory) when missing. QSettings writes the whole file anew, so
// comments in it are lost. Returns an empty string on success, else what failed.
QString WriteIdleConfig(const QString& path, const IdleSettings& settings);

// The command line over the configuration file over the defaults.
IdleOptions ResolveIdleOptions(const IdleCommandLine& commandLine, const IdleSettings& config);

// The player when none is named: `tessaviro` in this program's own directory; a program
// of the build tree takes the build tree's player; else the installed one.
// `programFile` is the running program (RunningProgramFile()).
QString DefaultPlayer(const QString& programFile);

// The --help text.
QString IdleUsageText();

} // namespace tessaviro::idle
