/*
 * Turns the process's arguments into LaunchOptions. ParseCommandLine walks them once: it takes our
 * own options, through TakeValue or by exact match, and keeps every other word, in order, as a
 * host argument. The first error stops the walk. Afterwards it checks the one forbidden
 * combination, derives the mode letter from the host arguments through ModeLetter and, for the
 * preview mode, reads the parent window from the second host argument. ParseWindowId also checks
 * the value of -window-id, and UsageText is the --help text.
 */
#include "platform/CommandLine.h"

namespace tessaviro {

QString ModeLetter(const QStringList& hostArguments) {
    if (hostArguments.isEmpty()) {
        return {};
    }
    // mid returns an empty string when the argument has only one character, so no length check is
    // needed.
    return hostArguments.front().toUpper().mid(1, 1);
}

std::optional<uint32_t> ParseWindowId(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    qulonglong value = 0;
    // The "0x" is cut off before the base-16 parse, so "0x1A" gives 26; anything else is read as
    // decimal.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = t.mid(2).toULongLong(&ok, 16);
    } else {
        value = t.toULongLong(&ok, 10);
    }
    // X window ids are 32 bits wide, and 0 is no window, so both "0" and "4294967296" give
    // nothing.
    if (!ok || value == 0 || value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

namespace {

// "--package FILE" and "--package=FILE" alike.
bool TakeValue(const QStringList& args, qsizetype& i, const QString& name, QString& value, QString& error) {
    // Returns true whenever arg is this option, even when its value is missing; a missing value
    // sets error instead. The caller must therefore check error as well as the result. False means
    // arg is some other word. "--package=" returns an empty value with no error.
    const QString& arg = args[i];
    if (arg.startsWith(name + QLatin1Char('='))) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    if (arg != name) {
        return false;
    }
    // The option is the last argument: error is set and true is returned, so the caller stops at
    // it.
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(name);
        return true;
    }
    // Moving i onto the value means the caller's loop steps past it and never reads it as an
    // argument.
    value = args[++i];
    return true;
}

} // namespace

LaunchOptions ParseCommandLine(const QStringList& arguments) {
    LaunchOptions o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString value;
        if (TakeValue(arguments, i, QStringLiteral("--package"), value, o.Error)) {
            o.PackagePath = value;
        } else if (TakeValue(arguments, i, QStringLiteral("-window-id"), value, o.Error) ||
                   TakeValue(arguments, i, QStringLiteral("--window-id"), value, o.Error)) {
            // A missing value has already set Error, so only a value that is present gets parsed.
            if (o.Error.isEmpty()) {
                o.WindowId = ParseWindowId(value);
                if (!o.WindowId) {
                    o.Error = QStringLiteral("not a window id: %1").arg(value);
                }
            }
        } else if (arg == QLatin1String("--windowed")) {
            o.Windowed = true;
        } else if (arg == QLatin1String("-root") || arg == QLatin1String("--root")) {
            o.Root = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.Help = true;
        } else if (arg == QLatin1String("--version")) {
            o.Version = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // Only unknown words starting with "--" are refused; single-dash words such as "/s" or
            // "-S" fall through to the host arguments.
            o.Error = QStringLiteral("unknown option %1").arg(arg);
        } else {
            // The order is kept because ModeLetter reads the first host argument and the preview
            // reads the second.
            o.HostArguments.push_back(arg);
        }
        // The first error is the one reported; no later argument is looked at.
        if (!o.Error.isEmpty()) {
            break;
        }
    }
    // TakeValue accepts "--package=" with an empty value and no error, so it is caught here.
    // contains matches whole arguments only, and a later non-empty --package clears the case.
    if (o.PackagePath.isEmpty() && arguments.contains(QStringLiteral("--package="))) {
        o.Error = QStringLiteral("--package needs a value");
    }
    // An earlier error is kept in preference to this one.
    if (o.Error.isEmpty() && o.Windowed && o.XScreenSaver()) {
        o.Error = QStringLiteral("--windowed cannot be combined with -root or -window-id");
    }
    o.Letter = ModeLetter(o.HostArguments);
    // For "/p 12345", Letter is "P" and PreviewParent is 12345. "/p:12345" alone, a hex id or a
    // zero leaves PreviewParent empty.
    if (o.Letter == QLatin1String("P") && o.HostArguments.size() >= 2) {
        bool ok = false;
        const qulonglong id = o.HostArguments[1].toULongLong(&ok, 10);
        if (ok && id > 0 && id <= 0xFFFFFFFFull) {
            o.PreviewParent = static_cast<uint32_t>(id);
        }
    }
    return o;
}

QString UsageText(const QString& programName) {
    return QStringLiteral(
               "Usage: %1 [options] [/s | /p [WINDOW] | /c | /a]\n"
               "\n"
               "Plays the screen saver package appended to this program (or to FILE).\n"
               "\n"
               "Run modes (the screen-saver host's first argument):\n"
               "  /s              the screen saver, full screen\n"
               "  /p WINDOW       a still preview inside the X11 window WINDOW (decimal id)\n"
               "  /c, no argument the settings dialog\n"
               "  /a              password setting (ends at once: the screen locker owns locking)\n"
               "\n"
               "Options:\n"
               "  --package FILE  play the package carried by FILE (another player or an old .scr)\n"
               "  --windowed      the screen saver in an ordinary window, to try it out\n"
               "  -root           for XScreenSaver: draw into $XSCREENSAVER_WINDOW, else the root window\n"
               "  -window-id ID   for XScreenSaver: draw into the window ID (decimal or 0x hex)\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "\n"
               "The settings (/c) are kept in $XDG_CONFIG_HOME/Tessaviro/<title>.conf\n"
               "(usually ~/.config/Tessaviro/).\n"
               "\n"
               "Flash slides need the Flash part (the package tessaviro-flash): a module looked\n"
               "for in $TESSAVIRO_FLASH_MODULE, else where it is installed. It plays them in\n"
               "Ruffle, looked for in $TESSAVIRO_RUFFLE_DIR, then in the installed copy, then in\n"
               "the build tree's.\n"
               "\n"
               "Exit status: 0 when the saver ended normally, 1 when the package or its stored\n"
               "settings cannot be used or the settings could not be saved, 2 on a bad\n"
               "command line.\n")
        .arg(programName);
}

} // namespace tessaviro
