/*
 * Keeps one watcher per session. SessionName turns the display variables into a part of a file
 * name. SessionLock opens DIRECTORY/tessaviro-idle-NAME.lock, takes a non-blocking exclusive flock
 * on it and, once the lock is held, writes its own pid there. A failed open or lock leaves fd_ at
 * -1 and Problem set. When another watcher holds the lock, the message names that holder's pid if
 * the file holds one.
 */
#include "SessionLock.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessaviro::idle {

namespace {

// Each character outside ASCII letters, digits, '.' and '-' becomes '_', one for one: "x11-:0"
// gives "x11-_0", and no '/' is left to lead the name into another directory.
QString Sanitised(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'-';
        if (!plain) {
            c = u'_';
        }
    }
    return out;
}

// ":0", ":0.1", "unix:0" -> ":0"; "host:10.0" -> "host:10".
QString X11DisplayWithoutScreen(const QString& display) {
    // The last colon: only what follows it is display.screen, so a host part that holds colons
    // stays whole.
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0) {
        return display;
    }
    QString host = display.left(colon);
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(u'.'); dot >= 0) {
        number.truncate(dot);
    }
    // "unix" names the local display just as an empty host does, so both share one lock file.
    if (host == QLatin1String("unix")) {
        host.clear();
    }
    return host + u':' + number;
}

QString ErrorText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString SessionName(const QString& waylandDisplay, const QString& x11Display) {
    if (!waylandDisplay.isEmpty()) {
        return Sanitised(QStringLiteral("wayland-") + waylandDisplay);
    }
    if (!x11Display.isEmpty()) {
        return Sanitised(QStringLiteral("x11-") + X11DisplayWithoutScreen(x11Display));
    }
    return {};
}

SessionLock::SessionLock(const QString& directory, const QString& sessionName) {
    const QString path =
        directory + QStringLiteral("/tessaviro-idle-") + sessionName + QStringLiteral(".lock");
    const QByteArray file = path.toLocal8Bit();
    // Close-on-exec: the player must not carry the lock, or a player left behind would
    // keep the next watcher out.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = QStringLiteral("cannot open the lock file %1: %2").arg(path, ErrorText());
        return;
    }
    // Non-blocking: a second watcher fails at once with EWOULDBLOCK instead of waiting for the
    // first to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            char text[32] = {};
            // At most 31 bytes, so the buffer keeps its closing zero. Anything that is not a whole
            // number after trimming, such as an empty file, gives a message without a pid.
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            QByteArray holder = QByteArray(text, n > 0 ? static_cast<int>(n) : 0).trimmed();
            bool number = false;
            holder.toLongLong(&number);
            if (!number) {
                holder.clear();
            }
            problem_ =
                QStringLiteral("another tessaviro-idle%1 already runs in this session (lock file %2)")
                    .arg(holder.isEmpty() ? QString()
                                          : QStringLiteral(" (pid %1)").arg(QString::fromLatin1(holder)),
                         path);
        } else {
            problem_ = QStringLiteral("cannot lock %1: %2").arg(path, ErrorText());
        }
        ::close(fd);
        return;
    }
    // Truncated first, so a shorter pid does not keep the tail of a longer one: 789 and a newline
    // written over 123456 and a newline would leave "789", a newline, then "56", which no longer
    // reads as a number.
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) < 0) {
        // The lock holds all the same; only the next one's message lacks the pid.
    }
    fd_ = fd;
}

// Closing the descriptor drops the flock; the file stays for the next watcher, which truncates it.
SessionLock::~SessionLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace tessaviro::idle
