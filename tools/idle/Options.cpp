/*
 * Reads the idle watcher's settings from the command line and from an INI configuration file, and
 * merges them. Both sources send each key and value through SetValue, so a long option and the
 * file key of the same name are checked by the same rules. ParseIdleCommandLine and ReadIdleConfig
 * each fill an IdleSettings whose optional members stay empty where nothing was given.
 * ResolveIdleOptions then takes each value from the command line first, the file second and a
 * default-built IdleOptions last, while WriteIdleConfig stores the set members back under the same
 * keys.
 */
#include "Options.h"

#include "platform/XdgDirs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <array>

namespace tessaviro::idle {

namespace {

// BackendName and ParseBackend both search this table, so a name added here is read and written
// alike; SetValue's error message spells the four names out itself.
constexpr std::array<std::pair<BackendChoice, const char*>, 4> kBackendNames{{
    {BackendChoice::Auto, "auto"},
    {BackendChoice::Gnome, "gnome"},
    {BackendChoice::Wayland, "wayland"},
    {BackendChoice::X11, "x11"},
}};

// The keys of the configuration file, which are the long options' names too.
constexpr const char* kSaverKey = "saver";
constexpr const char* kAfterKey = "after";
constexpr const char* kLockAfterKey = "lock-after";
constexpr const char* kPlayerKey = "player";
constexpr const char* kBackendKey = "backend";

// Whole seconds as plain decimal digits, from `least` up to kLongestWait.
std::optional<std::chrono::seconds> ParseSeconds(const QString& text, qint64 least) {
    // The length check comes before conversion: ten digits at most (9999999999) always fit in a
    // qint64, so an eleven-digit "12345678901" is refused here rather than overflowing. Empty text
    // is refused too.
    if (text.isEmpty() || text.size() > 10) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so a sign, a space or "1.5" is refused.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    // Digits only and at most ten of them, so the conversion cannot fail; only the range is left
    // to check.
    const qint64 value = text.toLongLong();
    if (value < least || value > kLongestWait.count()) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

QString SecondsProblem(const QString& key, const QString& text, qint64 least) {
    return QStringLiteral("%1 takes whole seconds from %2 to %3, not \"%4\"")
        .arg(key)
        .arg(least)
        .arg(kLongestWait.count())
        .arg(text);
}

// Sets one value of `settings` from its key; an empty string on success.
QString SetValue(IdleSettings& settings, const QString& key, const QString& value) {
    // saver and player share one rule here, a non-empty value; ReadIdleConfig adds that a file
    // value must be an absolute path.
    if (key == QLatin1String(kSaverKey) || key == QLatin1String(kPlayerKey)) {
        if (value.isEmpty()) {
            return key + QStringLiteral(" takes a file");
        }
        (key == QLatin1String(kSaverKey) ? settings.Saver : settings.Player) = value;
    } else if (key == QLatin1String(kAfterKey) || key == QLatin1String(kLockAfterKey)) {
        const bool lock = key == QLatin1String(kLockAfterKey);
        // lock-after may be 0, which the usage text gives as never locking; after needs at least 1
        // second.
        const qint64 least = lock ? 0 : 1;
        const std::optional<std::chrono::seconds> seconds = ParseSeconds(value, least);
        if (!seconds) {
            return SecondsProblem(key, value, least);
        }
        (lock ? settings.LockAfter : settings.After) = *seconds;
    } else if (key == QLatin1String(kBackendKey)) {
        // Names must match exactly: "GNOME" or "Auto" is refused.
        const std::optional<BackendChoice> backend = ParseBackend(value);
        if (!backend) {
            return QStringLiteral("backend is one of auto, gnome, wayland, x11, not \"%1\"").arg(value);
        }
        settings.Backend = *backend;
    } else {
        // From the command line TakesValue has already filtered the names, so only a configuration
        // file key reaches this branch.
        return QStringLiteral("unknown key %1").arg(key);
    }
    // An empty string means success.
    return {};
}

// The options that take a value. --help, --version and --verbose are handled before this is asked.
bool TakesValue(const QString& option) {
    for (const char* key : {kSaverKey, kAfterKey, kLockAfterKey, kPlayerKey, kBackendKey}) {
        if (option == QLatin1String(key)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString BackendName(BackendChoice backend) {
    for (const auto& [choice, name] : kBackendNames) {
        if (choice == backend) {
            return QString::fromLatin1(name);
        }
    }
    // A choice missing from the table gives an empty name.
    return {};
}

std::optional<BackendChoice> ParseBackend(const QString& name) {
    for (const auto& [choice, text] : kBackendNames) {
        if (name == QLatin1String(text)) {
            return choice;
        }
    }
    return std::nullopt;
}

// Arguments are read in order, and a repeated option overwrites the earlier one. The first error
// stops parsing with Error set and the settings read so far kept.
IdleCommandLine ParseIdleCommandLine(const QStringList& arguments) {
    IdleCommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.Help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            line.Version = true;
            continue;
        }
        if (argument == QLatin1String("--verbose")) {
            line.Verbose = true;
            continue;
        }
        // The tool has no positional arguments: anything not starting with a dash is an error.
        if (!argument.startsWith(u'-')) {
            line.Error = QStringLiteral("unexpected argument \"%1\"").arg(argument);
            return line;
        }
        const qsizetype equals = argument.indexOf(u'=');
        // Example: "--after=30" has '=' at index 7, so the name is mid(2, 5), "after", and the
        // value is "30". "--after 30" has no '=', so the name is the rest after "--" and the value
        // is the next argument.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        // A single-dash argument such as "-x" is reported whole. The name cut from it is ignored,
        // because the "--" check fails first.
        if (!argument.startsWith(QLatin1String("--")) || !TakesValue(name)) {
            line.Error =
                QStringLiteral("unknown option %1").arg(equals < 0 ? argument : argument.left(equals));
            return line;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as it stands, even one that starts with dashes.
            value = arguments[++i];
        } else {
            line.Error = QStringLiteral("--%1 takes a value").arg(name);
            return line;
        }
        if (QString problem = SetValue(line.Settings, name, value); !problem.isEmpty()) {
            // Each message from SetValue starts with the key, so this gives e.g. "--after takes
            // whole seconds from 1 to ...".
            line.Error = QStringLiteral("--") + problem;
            return line;
        }
    }
    return line;
}

QString IdleConfigPath() {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls back to ~/.config.
    if (QDir::isAbsolutePath(configHome)) {
        return configHome + QStringLiteral("/tessaviro-idle.conf");
    }
    const Result<std::string> home = HomePath();
    if (!home) {
        // Without a home directory there is no path, and an empty string is returned.
        return {};
    }
    return QString::fromStdString(*home) + QStringLiteral("/.config/tessaviro-idle.conf");
}

IdleConfig ReadIdleConfig(const QString& path) {
    IdleConfig config;
    const QFileInfo file(path);
    // A missing file is not an error: the settings stay empty, so defaults apply.
    if (!file.exists()) {
        return config;
    }
    if (!file.isFile() || !file.isReadable()) {
        config.Error = QStringLiteral("%1: cannot be read").arg(path);
        return config;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        config.Error = QStringLiteral("%1: not a key=value (INI) file").arg(path);
        return config;
    }
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // QSettings splits an unquoted value at its commas.
        if (value.typeId() == QMetaType::QStringList) {
            config.Error =
                QStringLiteral("%1: %2: a value holding a comma goes in double quotes").arg(path, key);
            return config;
        }
        QString problem = SetValue(config.Settings, key, value.toString());
        if (problem.isEmpty() && (key == QLatin1String(kSaverKey) || key == QLatin1String(kPlayerKey)) &&
            !QDir::isAbsolutePath(value.toString())) {
            // Relative to what? The service's working directory is nothing the user chose.
            problem = QStringLiteral("%1 takes an absolute path, not \"%2\"").arg(key, value.toString());
        }
        // On a bad value the settings read so far are dropped, so a file that fails does not apply
        // in part.
        if (!problem.isEmpty()) {
            config.Error = path + QStringLiteral(": ") + problem;
            config.Settings = {};
            return config;
        }
    }
    return config;
}

QString WriteIdleConfig(const QString& path, const IdleSettings& values) {
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("cannot create the directory of %1").arg(path);
    }
    // QSettings loads the existing file, so keys not set in `values` keep what the file held.
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        return QStringLiteral("%1 is not a key=value (INI) file; it is left as it is").arg(path);
    }
    if (values.Saver) {
        settings.setValue(kSaverKey, *values.Saver);
    }
    if (values.After) {
        settings.setValue(kAfterKey, static_cast<qlonglong>(values.After->count()));
    }
    if (values.LockAfter) {
        settings.setValue(kLockAfterKey, static_cast<qlonglong>(values.LockAfter->count()));
    }
    if (values.Player) {
        settings.setValue(kPlayerKey, *values.Player);
    }
    if (values.Backend) {
        settings.setValue(kBackendKey, BackendName(*values.Backend));
    }
    // setValue reports nothing, so the status is checked only after sync has written the file.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return QStringLiteral("cannot write %1").arg(path);
    }
    return {};
}

// Example: --after 30 on the command line with after=600 in the file gives 30; with neither, the
// default of IdleOptions stays. Saver and Player fall back to an empty string.
IdleOptions ResolveIdleOptions(const IdleCommandLine& commandLine, const IdleSettings& config) {
    const IdleSettings& line = commandLine.Settings;
    IdleOptions options;
    options.Saver = line.Saver.value_or(config.Saver.value_or(QString()));
    options.After = line.After.value_or(config.After.value_or(options.After));
    options.LockAfter = line.LockAfter.value_or(config.LockAfter.value_or(options.LockAfter));
    options.Player = line.Player.value_or(config.Player.value_or(QString()));
    options.Backend = line.Backend.value_or(config.Backend.value_or(options.Backend));
    options.Verbose = commandLine.Verbose;
    return options;
}

QString DefaultPlayer(const QString& programFile) {
    // An empty program path goes straight to the installed player.
    if (!programFile.isEmpty()) {
        const QFileInfo program(programFile);
        const QFileInfo beside(program.absolutePath() + QStringLiteral("/tessaviro"));
        // A runnable "tessaviro" in this program's own folder comes first.
        if (beside.isFile() && beside.isExecutable()) {
            return beside.absoluteFilePath();
        }
        // Only the build tree's own program takes the build tree's player: an installed
        // one never runs a program that happens to lie where it was built.
        const QString builtHere = QFileInfo(QStringLiteral(TESSAVIRO_IDLE_BUILD_DIR)).canonicalFilePath();
        // canonicalFilePath is empty when the build directory no longer exists, so an installed
        // copy on another machine never matches.
        if (!builtHere.isEmpty() && program.canonicalPath() == builtHere) {
            return QStringLiteral(TESSAVIRO_BUILD_PLAYER);
        }
    }
    return QStringLiteral(TESSAVIRO_INSTALLED_PLAYER);
}

QString IdleUsageText() {
    // The installed player path fills %1 and the config file description fills %2, both in the one
    // arg() call below.
    return QStringLiteral(
               "usage: tessaviro-idle [--saver FILE] [--after SECONDS] [--lock-after SECONDS]\n"
               "                      [--player EXE] [--backend auto|gnome|wayland|x11] [--verbose]\n"
               "\n"
               "Starts a screen saver when the session is idle, on GNOME, KDE and wlroots Wayland\n"
               "sessions as on X11. After SECONDS without input it runs PLAYER --package FILE /s\n"
               "on the session's own platform (Wayland when WAYLAND_DISPLAY is set, else X11);\n"
               "the saver ends by its own rules, and the next idle period starts it again.\n"
               "Applications that inhibit the screen saver hold it back.\n"
               "\n"
               "Options:\n"
               "  --saver FILE          the saver (a Tessaviro saver or package file)\n"
               "  --after SECONDS       idle time before the saver starts (default 600)\n"
               "  --lock-after SECONDS  once the saver has shown this long, ask the session to\n"
               "                        lock (through logind); the saver ends when it locks\n"
               "                        (default 0: never)\n"
               "  --player EXE          the player (default: tessaviro beside this program, else\n"
               "                        %1)\n"
               "  --backend NAME        where the idle signal comes from: gnome (GNOME's idle\n"
               "                        monitor), wayland (the compositor's idle protocol), x11\n"
               "                        (the X server's idle time), or auto (default): the first\n"
               "                        of these three that works\n"
               "  --verbose             say on stderr what happens\n"
               "  --help                print this help\n"
               "  --version             print the version\n"
               "\n"
               "Values not given come from the configuration file\n"
               "%2:\n"
               "key=value lines: saver=FILE, after=SECONDS, lock-after=SECONDS, player=EXE,\n"
               "backend=NAME (paths absolute); then from the defaults.\n"
               "\n"
               "Exit status: 0 after SIGTERM or SIGINT (the saver is ended first), 1 when no idle\n"
               "signal can be had or another saver host (an XScreenSaver daemon, a second\n"
               "tessaviro-idle) already runs in the session, 2 for bad usage.\n")
        .arg(QStringLiteral(TESSAVIRO_INSTALLED_PLAYER),
             QStringLiteral(
                 "$XDG_CONFIG_HOME/tessaviro-idle.conf (~/.config/tessaviro-idle.conf without it)"));
}

} // namespace tessaviro::idle
