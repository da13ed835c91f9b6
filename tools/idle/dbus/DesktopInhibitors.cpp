/*
 * Asks one desktop service, described by a DesktopInhibition entry, whether idle is inhibited, and
 * passes its change signals on as Changed. Present picks the entries of kDesktopInhibitions whose
 * service is on the bus. For each entry picked, the constructor subscribes to each of its non-null
 * change signals. Inhibited makes one blocking call, with the entry's flag, at each ask.
 */
#include "dbus/DesktopInhibitors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tessaviro::idle {

namespace {

// The watcher asks while deciding whether to start the saver; a desktop that takes
// longer than this is not answering.
constexpr int kCallTimeoutMs = 2000;

} // namespace

DesktopInhibitors::DesktopInhibitors(const DesktopInhibition& desktop, const QDBusConnection& bus)
    : desktop_(desktop), bus_(bus) {
    for (const char* signal : desktop_.ChangeSignals) {
        // Entries with a single change signal leave the second slot nullptr, and that slot is
        // skipped.
        if (signal != nullptr) {
            bus_.connect(QString::fromLatin1(desktop_.Service), QString::fromLatin1(desktop_.Path),
                         QString::fromLatin1(desktop_.Interface), QString::fromLatin1(signal), this,
                         SLOT(OnChanged()));
        }
    }
}

bool DesktopInhibitors::Inhibited() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(desktop_.Service), QString::fromLatin1(desktop_.Path),
        QString::fromLatin1(desktop_.Interface), QString::fromLatin1(desktop_.Method));
    call << desktop_.Flag;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // An error, a timeout or a reply other than one boolean counts as not inhibited. Checking the
    // signature first also makes sure constFirst has an argument to read.
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("b") &&
           reply.arguments().constFirst().toBool();
}

std::vector<const DesktopInhibition*> DesktopInhibitors::Present(const QDBusConnection& bus) {
    std::vector<const DesktopInhibition*> present;
    if (!bus.isConnected()) {
        return present;
    }
    for (const DesktopInhibition& desktop : kDesktopInhibitions) {
        // The entries are asked in table order, so the result keeps that order: gnome-session
        // before kde-powerdevil when both are there.
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(desktop.Service)).value()) {
            present.push_back(&desktop);
        }
    }
    return present;
}

} // namespace tessaviro::idle
