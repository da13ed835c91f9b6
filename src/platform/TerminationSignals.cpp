/*
 * Turns SIGTERM and SIGINT into a call on the main thread. The handler writes one byte into a
 * process-wide socket pair, and a QSocketNotifier on the read end wakes the event loop. Its slot
 * reads the byte and calls terminate. The socket pair is made before the handlers are installed,
 * because they write to signalPipe[1].
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaviro {

namespace {

int signalPipe[2] = {-1, -1};

// The handler only calls write(), which POSIX allows inside a signal handler. The byte's value is
// never examined.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool WatchTerminationSignals(QObject& context, std::function<void()> terminate) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return false;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context,
                     [terminate = std::move(terminate), notifier] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
                         // The notifier is turned off after the first signal, so terminate runs
                         // once; later bytes stay unread in the socket.
                         notifier->setEnabled(false);
                         terminate();
                     });
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

} // namespace tessaviro
