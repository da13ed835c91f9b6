/*
 * Sets the desktop picture by running the desktop's own command-line tools. DetectDesktop reads
 * $XDG_CURRENT_DESKTOP, and WallpaperCommands turns the desktop, path and fill mode into a list of
 * ToolCommand values without running anything. ApplyWallpaper then runs that list one command at a
 * time through Run. For Xfce, ApplyWallpaper first asks xfconf-query for the last-image
 * properties, so each listed monitor and workspace gets its own pair of commands. KDE gets a
 * script sent to the Plasma shell over D-Bus, and unrecognised desktops fall back to feh.
 */
#include "platform/WallpaperTool.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tessaviro {

namespace {

// Bounds both the start and the finish of each tool. One command can hold the calling thread for
// about ten seconds, plus one more after a kill.
constexpr int kToolTimeoutMs = 5000;

bool Run(const ToolCommand& command, QString* output = nullptr) {
    // A tool that is not on PATH fails at once, instead of waiting for the start to time out.
    if (QStandardPaths::findExecutable(command.Program).isEmpty()) {
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(command.Program, command.Arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        return false;
    }
    // Closes the tool's stdin, so a tool that reads input sees end of file rather than waiting
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // Kills the hung tool and waits up to a second for it to end; the command still counts as
        // failed.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    // Success needs both a normal exit and exit code 0, so a tool that crashes fails whatever its
    // code reads.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Plasma has no command for the fill mode, but its shell runs scripts over D-Bus:
// every desktop (one per screen and activity) gets the image plugin, the picture and
// the fill mode. dbus-send waits for the reply (--print-reply), so a missing shell or
// a script error comes back as a failed command.
ToolCommand PlasmaScript(const QString& uri, bool stretched) {
    // Joined, not QString::arg: the picture's address holds "%2F"-like escapes.
    const QString script =
        QStringLiteral("var image = ") + JavaScriptString(uri) +
        QStringLiteral(";\n"
                       "var fillMode = ") +
        QString::number(stretched ? kPlasmaFillStretched : kPlasmaFillCentred) +
        QStringLiteral(";\n"
                       "var all = desktops();\n"
                       "for (var i = 0; i < all.length; i++) {\n"
                       "    var d = all[i];\n"
                       "    d.wallpaperPlugin = \"org.kde.image\";\n"
                       "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                       "    d.writeConfig(\"FillMode\", fillMode);\n"
                       "    d.writeConfig(\"Image\", image);\n"
                       "}\n");
    // The whole script travels as a single dbus-send argument of type string. No shell runs, so
    // only the JavaScript literal needs escaping.
    return {QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("--type=method_call"),
             QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
             QStringLiteral("string:") + script}};
}

ToolCommand Gsettings(const QString& schema, const QString& key, const QString& value) {
    return {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value}};
}

} // namespace

QString JavaScriptString(const QString& text) {
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\') {
            literal += c;
        } else {
            literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        }
    }
    return literal + QLatin1Char('"');
}

DesktopKind DetectDesktop(const QString& xdgCurrentDesktop) {
    // Upper-cased so "kde" matches "KDE"; empty parts from "::" or a trailing colon are dropped.
    const QStringList names = xdgCurrentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // A specific desktop anywhere in the list wins over a GNOME-like name earlier in it:
    // "GNOME:XFCE" gives Xfce, not Gnome.
    for (const QString& n : names) {
        if (n == QLatin1String("X-CINNAMON") || n == QLatin1String("CINNAMON")) {
            return DesktopKind::Cinnamon;
        }
        if (n == QLatin1String("MATE")) {
            return DesktopKind::Mate;
        }
        if (n == QLatin1String("KDE")) {
            return DesktopKind::Kde;
        }
        if (n == QLatin1String("XFCE")) {
            return DesktopKind::Xfce;
        }
    }
    for (const QString& n : names) {
        if (n == QLatin1String("GNOME") || n == QLatin1String("UNITY") || n == QLatin1String("UBUNTU") ||
            n == QLatin1String("BUDGIE")) {
            return DesktopKind::Gnome;
        }
    }
    // This is also the result for an empty or unset variable.
    return DesktopKind::Other;
}

std::vector<ToolCommand> WallpaperCommands(DesktopKind desktop, const QString& imagePath, bool stretched,
                                           const QStringList& xfceImageProperties) {
    const QString uri = QUrl::fromLocalFile(imagePath).toString(QUrl::FullyEncoded);
    // This picture-options value is shared by GNOME, Cinnamon and MATE.
    const QString gnomeOption = stretched ? QStringLiteral("stretched") : QStringLiteral("centered");
    switch (desktop) {
    case DesktopKind::Gnome: {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // Also sets picture-uri-dark, the key GNOME reads in its dark style, so the picture shows
        // in either style.
        return {Gsettings(schema, QStringLiteral("picture-uri"), uri),
                Gsettings(schema, QStringLiteral("picture-uri-dark"), uri),
                Gsettings(schema, QStringLiteral("picture-options"), gnomeOption)};
    }
    case DesktopKind::Cinnamon: {
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        return {Gsettings(schema, QStringLiteral("picture-uri"), uri),
                Gsettings(schema, QStringLiteral("picture-options"), gnomeOption)};
    }
    case DesktopKind::Mate: {
        const QString schema = QStringLiteral("org.mate.background");
        return {Gsettings(schema, QStringLiteral("picture-filename"), imagePath),
                Gsettings(schema, QStringLiteral("picture-options"), gnomeOption)};
    }
    case DesktopKind::Kde:
        return {PlasmaScript(uri, stretched)};
    case DesktopKind::Xfce: {
        QStringList properties = xfceImageProperties;
        // With no listed property, the command targets monitor0 of workspace0 on screen0.
        if (properties.isEmpty()) {
            properties << QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image");
        }
        // image-style: 1 centred, 3 stretched.
        const QString style = stretched ? QStringLiteral("3") : QStringLiteral("1");
        std::vector<ToolCommand> commands;
        for (const QString& p : properties) {
            QString styleProperty = p;
            // Each style property is its last-image path with the last segment swapped, e.g.
            // .../workspace0/last-image becomes .../workspace0/image-style.
            styleProperty.replace(QLatin1String("/last-image"), QLatin1String("/image-style"));
            // --create makes the property if xfconf lacks it, and -t gives the type that creating
            // it requires.
            commands.push_back({QStringLiteral("xfconf-query"),
                                {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                                 p, QStringLiteral("--create"), QStringLiteral("-t"),
                                 QStringLiteral("string"), QStringLiteral("-s"), imagePath}});
            commands.push_back({QStringLiteral("xfconf-query"),
                                {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                                 styleProperty, QStringLiteral("--create"), QStringLiteral("-t"),
                                 QStringLiteral("int"), QStringLiteral("-s"), style}});
        }
        return commands;
    }
    case DesktopKind::Other:
        break;
    }
    // Other desktops fall back to feh. --no-fehbg keeps it from writing its restore script.
    return {{QStringLiteral("feh"),
             {stretched ? QStringLiteral("--bg-scale") : QStringLiteral("--bg-center"),
              QStringLiteral("--no-fehbg"), imagePath}}};
}

bool ApplyWallpaper(const QString& imagePath, bool stretched) {
    // The desktop is detected on every call, from this process's environment.
    const DesktopKind desktop = DetectDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    QStringList xfceProperties;
    if (desktop == DesktopKind::Xfce) {
        QString listing;
        // A failed listing leaves xfceProperties empty, so WallpaperCommands uses its default
        // property instead of the whole call failing.
        if (Run({QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}},
                &listing)) {
            for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // Lines are trimmed before the test and before being kept, since the listing may
                // pad them. Only last-image properties name a picture per monitor and workspace.
                if (line.trimmed().endsWith(QLatin1String("/last-image"))) {
                    xfceProperties << line.trimmed();
                }
            }
        }
    }
    bool ok = true;
    for (const ToolCommand& c : WallpaperCommands(desktop, imagePath, stretched, xfceProperties)) {
        // Run comes first in the expression, so every command runs even after one has failed; ok
        // then tells whether all of them succeeded.
        ok = Run(c) && ok;
    }
    return ok;
}

} // namespace tessaviro
