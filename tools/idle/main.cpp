// tessaviro-idle: starts the saver when the session is idle. The wiring of the pieces:
// the options, the one watcher per session, the first idle source that works, the
// inhibitors and the session's lock, the player's process, and the signals that end it.
#include "Backends.h"
#include "Options.h"
#include "SaverProcess.h"
#include "SessionLock.h"
#include "Watcher.h"
#include "X11IdleSource.h"
#include "platform/ProgramFile.h"
#include "platform/TerminationSignals.h"
#include "platform/XdgDirs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro::idle {
namespace {

constexpr int kExitNoIdleSignal = 1;
constexpr int kExitUsage = 2;

void Say(const QString& line) {
    std::fprintf(stderr, "tessaviro-idle: %s\n", line.toLocal8Bit().constData());
}

// The program to run, or empty when `player` names none that can be run.
QString ProgramPath(const QString& player) {
    const QString path =
        player.contains(u'/') ? QFileInfo(player).absoluteFilePath() : QStandardPaths::findExecutable(player);
    const QFileInfo file(path);
    return !path.isEmpty() && file.isFile() && file.isExecutable() ? path : QString();
}

struct Backend {
    const char* name;
    BackendChoice choice;
    std::unique_ptr<IdleSource> (*make)();
};

// In the order auto tries them: the desktop's own monitor first, the X server last, as
// an X display is also there (Xwayland) on a Wayland session and would see only X input.
constexpr Backend kBackends[] = {
    {"gnome", BackendChoice::Gnome, &MakeGnomeIdleSource},
    {"wayland", BackendChoice::Wayland, &MakeWaylandIdleSource},
    {"x11", BackendChoice::X11, &MakeX11IdleSource},
};

// The first backend that starts; `tried` says why each one before it did not.
std::unique_ptr<IdleSource> StartIdleSource(BackendChoice choice, std::chrono::milliseconds after,
                                            QStringList& tried) {
    for (const Backend& backend : kBackends) {
        if (choice != BackendChoice::Auto && choice != backend.choice) {
            continue;
        }
        std::unique_ptr<IdleSource> source = backend.make();
        if (!source) {
            tried << QStringLiteral("%1: not built into this program").arg(QLatin1String(backend.name));
            continue;
        }
        if (!source->Start(after)) {
            const QString problem = source->Problem();
            tried << QStringLiteral("%1: %2").arg(
                QLatin1String(backend.name), problem.isEmpty() ? QStringLiteral("not offered") : problem);
            continue;
        }
        return source;
    }
    return nullptr;
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// Without a session bus address, libdbus would start a bus of its own through
// dbus-launch (X11's autolaunch), and that bus would outlive the watcher: the session's
// own bus, where it has one in the usual place, or none.
void NoBusAutolaunch() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return;
    }
    const QByteArray socket = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    struct stat st {};
    if (socket.startsWith('/') && ::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
}

int Run(int argc, char** argv) {
    NoBusAutolaunch(); // before the runtime directory may be replaced by a private one
    SetUpRuntimeDir();
    const IdleCommandLine line = ParseIdleCommandLine(Arguments(argc, argv));
    if (!line.Error.isEmpty()) {
        Say(line.Error);
        std::fputs("Try 'tessaviro-idle --help'.\n", stderr);
        return kExitUsage;
    }
    if (line.Help) {
        std::fputs(IdleUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (line.Version) {
        std::printf("tessaviro-idle %s\n", TESSAVIRO_VERSION);
        return 0;
    }
    const QString configPath = IdleConfigPath();
    const IdleConfig config = configPath.isEmpty() ? IdleConfig{} : ReadIdleConfig(configPath);
    if (!config.Error.isEmpty()) {
        Say(config.Error);
        return kExitUsage;
    }
    const IdleOptions options = ResolveIdleOptions(line, config.Settings);
    if (options.Saver.isEmpty()) {
        Say(QStringLiteral("no saver: give --saver FILE, or saver=FILE in %1").arg(configPath));
        return kExitUsage;
    }
    const QFileInfo saver(options.Saver);
    if (!saver.isFile() || !saver.isReadable()) {
        Say(QStringLiteral("cannot read the saver %1").arg(options.Saver));
        return kExitUsage;
    }
    const QString wanted = options.Player.isEmpty()
                               ? DefaultPlayer(QString::fromStdString(RunningProgramFile()))
                               : options.Player;
    const QString player = ProgramPath(wanted);
    if (player.isEmpty()) {
        Say(QStringLiteral("the player %1 is not a program that can be run").arg(wanted));
        return kExitUsage;
    }

    QCoreApplication app(argc, argv);
    const auto note = [verbose = options.Verbose](const QString& text) {
        if (verbose) {
            Say(text);
        }
    };
    const WatchNotes watchNotes = [verbose = options.Verbose](NoteKind kind, const QString& text) {
        if (verbose || kind == NoteKind::Problem) {
            Say(text);
        }
    };

    const QString waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11Display = qEnvironmentVariable("DISPLAY");
    const QString session = SessionName(waylandDisplay, x11Display);
    if (session.isEmpty()) {
        Say(QStringLiteral("no display to show a saver on: neither WAYLAND_DISPLAY nor DISPLAY is set"));
        return kExitNoIdleSignal;
    }
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty()) {
        Say(QStringLiteral("no private runtime directory (XDG_RUNTIME_DIR) to hold this session's lock"));
        return kExitNoIdleSignal;
    }
    const SessionLock lock(runtimeDir, session);
    if (!lock.Held()) {
        Say(lock.Problem());
        return kExitNoIdleSignal;
    }
    // On a Wayland session the X display is the compositor's Xwayland, started on
    // demand by some: it is asked only when the X11 backend is the one in use.
    const auto otherHost = [&x11Display]() -> bool {
        if (const std::optional<QString> version = XScreenSaverDaemonOn(x11Display.toLocal8Bit())) {
            Say(QStringLiteral("an XScreenSaver daemon%1 already runs on the display %2")
                    .arg(version->isEmpty() ? QString() : QStringLiteral(" (%1)").arg(*version), x11Display));
            return true;
        }
        return false;
    };
    if (waylandDisplay.isEmpty() && otherHost()) {
        return kExitNoIdleSignal;
    }

    const std::chrono::milliseconds after = options.After;
    QStringList tried;
    const std::unique_ptr<IdleSource> idle = StartIdleSource(options.Backend, after, tried);
    if (!idle) {
        Say(QStringLiteral("no idle signal in this session (%1)").arg(tried.join(QStringLiteral("; "))));
        return kExitNoIdleSignal;
    }
    if (!waylandDisplay.isEmpty() && idle->Name() == QLatin1String("x11") && otherHost()) {
        return kExitNoIdleSignal;
    }
    for (const QString& failed : tried) {
        note(QStringLiteral("not used: %1").arg(failed));
    }
    note(QStringLiteral("idle signal from %1, after %2 s").arg(idle->Name()).arg(options.After.count()));

    const std::vector<std::unique_ptr<Inhibitors>> inhibitors = MakeInhibitors();
    std::vector<Inhibitors*> inhibitorList;
    QStringList inhibitorNames;
    for (const std::unique_ptr<Inhibitors>& source : inhibitors) {
        inhibitorList.push_back(source.get());
        inhibitorNames << source->Name();
    }
    note(inhibitorNames.isEmpty() ? QStringLiteral("no inhibitors to obey")
                                  : QStringLiteral("inhibitors obeyed: %1").arg(inhibitorNames.join(u", ")));
    const std::unique_ptr<SessionControl> sessionControl = MakeSessionControl();
    SessionControl* lockControl =
        sessionControl && sessionControl->Available() ? sessionControl.get() : nullptr;
    if (lockControl == nullptr && (options.Verbose || options.LockAfter.count() > 0)) {
        // Asked for a lock it cannot have, the user hears it even without --verbose.
        Say(QStringLiteral("locking is off: %1")
                .arg(sessionControl ? sessionControl->Problem()
                                    : QStringLiteral("no session manager (logind) to ask")));
    }

    SaverProcess process(player, saver.absoluteFilePath());
    QtTimerSource timers;
    Watcher watcher(*idle, inhibitorList, lockControl, process, timers, {after, options.LockAfter},
                    watchNotes);
    // The session's display gone, the watcher's work is over: the player goes first.
    int status = 0;
    QObject::connect(&watcher, &Watcher::Finished, &app, [&status] { QCoreApplication::exit(status); });
    QObject::connect(idle.get(), &IdleSource::Lost, &app, [&status, &watcher](const QString& why) {
        Say(why);
        status = kExitNoIdleSignal;
        watcher.Shutdown();
    });
    if (!WatchTerminationSignals(app, [&watcher] { watcher.Shutdown(); })) {
        Say(QStringLiteral("cannot watch for SIGTERM"));
        return kExitNoIdleSignal;
    }
    note(QStringLiteral("the saver %1 runs with %2").arg(saver.absoluteFilePath(), player));
    return QCoreApplication::exec();
}

} // namespace
} // namespace tessaviro::idle

int main(int argc, char** argv) {
    return tessaviro::idle::Run(argc, argv);
}
