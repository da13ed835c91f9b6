#pragma once
// What the D-Bus backend tests share: a private bus per test, stand-in services in a
// thread of their own, and waiting for the bus without a fixed sleep.

#include "IdleTestApp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace tessaviro::idle::testing {

// Runs the events of this thread until `done` holds, for at most 10 s (the bus is
// quick; the limit only keeps a broken test from hanging).
inline bool WaitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A bus of its own: a dbus-daemon with no service activation (a call to a name no one
// owns fails at once), ended by its pid.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!dir_.isValid() || !file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>")
                .arg(dir_.path())
                .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(5000)) {
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }

    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate(); // SIGTERM to the daemon's own pid
            if (!daemon_.waitForFinished(5000)) {
                daemon_.kill();
                daemon_.waitForFinished(5000);
            }
        }
    }

    bool Started() const { return !address_.isEmpty(); }

    // A new connection: a client of its own, with its own unique name.
    QDBusConnection Connect() {
        names_.push_back(QStringLiteral("tessaviro-test-%1-%2").arg(daemon_.processId()).arg(names_.size()));
        return QDBusConnection::connectToBus(address_, names_.back());
    }

    // The connection leaves the bus, as a client that quits or crashes does. It closes
    // once no QDBusConnection refers to it: `connection` is the last one.
    static void Leave(QDBusConnection& connection) {
        const QString name = connection.name();
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

// Stand-in services live here: the code under test makes blocking calls from the test's
// thread, which a service in that same thread could not answer.
class ServiceThread {
public:
    ServiceThread() { thread_.start(); }
    // The stand-ins end in their own thread, as QtDBus wants of objects it relays.
    ~ServiceThread() {
        for (auto& object : objects_) {
            object.release()->deleteLater();
        }
        thread_.quit();
        thread_.wait();
    }

    // Takes `object` (registered on its bus already, so that what QtDBus attaches to it
    // moves along) into the thread.
    template <class T>
    T* Run(std::unique_ptr<T> object) {
        object->moveToThread(&thread_);
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }

    // Runs `work` in the thread, as the stand-in itself would (to emit its signals).
    static void Post(QObject* object, std::function<void()> work) {
        QMetaObject::invokeMethod(object, std::move(work), Qt::QueuedConnection);
    }

private:
    QThread thread_;
    std::vector<std::unique_ptr<QObject>> objects_;
};

// A method call from `client`, answered while this thread keeps running its events (the
// object called may live here).
inline QDBusMessage CallFrom(const QDBusConnection& client, const QString& service, const QString& path,
                             const QString& interface, const QString& method,
                             const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusPendingCall pending = client.asyncCall(call, 5000);
    WaitFor([&] { return pending.isFinished(); });
    return pending.reply();
}

// Counts a signal's emissions (the tests link no Qt Test).
class SignalCounter {
public:
    template <class Sender, class Signal>
    SignalCounter(Sender* sender, Signal signal) {
        connection_ = QObject::connect(sender, signal, [this] { ++count_; });
    }
    ~SignalCounter() { QObject::disconnect(connection_); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count() const { return count_; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

inline bool Owns(QDBusConnection connection, const QString& service) {
    return connection.registerService(service);
}

} // namespace tessaviro::idle::testing
