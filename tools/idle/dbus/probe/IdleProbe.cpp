// tessaviro-idle-dbus-probe: the D-Bus backends alone on the session's buses, for the
// desktop checks (tests/idle/check-*.sh). Says what it finds and each idle signal, one
// line each: "inhibitors: NAME[ inhibited]...", "session: available|PROBLEM",
// "started gnome", "idle", "active". Exits after --until's event, 1 when the idle
// monitor cannot be had. With --inhibit it is an application instead: it holds an
// inhibitor of org.freedesktop.ScreenSaver ("inhibited COOKIE") until it is ended.
#include "dbus/DbusBackends.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <cstdio>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessaviro::idle;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints what the D-Bus idle backends see."));
    parser.addHelpOption();
    const QCommandLineOption after(QStringLiteral("after-ms"), QStringLiteral("Idle time to watch for."),
                                   QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption until(QStringLiteral("until"),
                                   QStringLiteral("Exit after this event (idle or active)."),
                                   QStringLiteral("EVENT"));
    const QCommandLineOption inhibit(QStringLiteral("inhibit"),
                                     QStringLiteral("Hold a screen-saver inhibitor until ended."));
    parser.addOptions({after, until, inhibit});
    parser.process(app);
    bool ok = false;
    const qlonglong afterMs = parser.value(after).toLongLong(&ok);
    if (!ok || afterMs <= 0) {
        std::fprintf(stderr, "tessaviro-idle-dbus-probe: --after-ms takes a positive number\n");
        return 2;
    }
    const QString last = parser.value(until);
    if (parser.isSet(inhibit)) {
        QDBusInterface screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        const QDBusReply<uint> cookie =
            screenSaver.call(QStringLiteral("Inhibit"), QStringLiteral("idle check"), QStringLiteral("a film"));
        if (!cookie.isValid()) {
            std::fprintf(stderr, "tessaviro-idle-dbus-probe: %s\n", qPrintable(cookie.error().message()));
            return 1;
        }
        Say(QStringLiteral("inhibited %1").arg(cookie.value()));
        return app.exec(); // leaving the bus releases it
    }

    const auto inhibitors = MakeInhibitors();
    QStringList names;
    for (const auto& source : inhibitors) {
        names << source->Name() + (source->Inhibited() ? QStringLiteral(" inhibited") : QString());
    }
    Say(QStringLiteral("inhibitors: ") + names.join(QStringLiteral(", ")));
    const auto session = MakeSessionControl();
    Say(QStringLiteral("session: ") +
        (session->Available() ? QStringLiteral("available") : session->Problem()));

    const auto source = MakeGnomeIdleSource();
    QObject::connect(source.get(), &IdleSource::BecameIdle, [&] {
        Say(QStringLiteral("idle"));
        if (last == QLatin1String("idle")) {
            app.quit();
        }
    });
    QObject::connect(source.get(), &IdleSource::BecameActive, [&] {
        Say(QStringLiteral("active"));
        if (last == QLatin1String("active")) {
            app.quit();
        }
    });
    if (!source->Start(std::chrono::milliseconds(afterMs))) {
        std::fprintf(stderr, "tessaviro-idle-dbus-probe: %s\n", qPrintable(source->Problem()));
        return 1;
    }
    Say(QStringLiteral("started ") + source->Name());
    return app.exec();
}
