#pragma once

#include <QString>

namespace tessaviro::idle {

// The session a watcher serves, as a file name's part: the Wayland display when there
// is one, else the X display without its screen number (":0.1" and "unix:0" are ":0").
// Empty when neither is set. Characters a file name should not hold become '_'.
QString SessionName(const QString& waylandDisplay, const QString& x11Display);

// One watcher per session: an exclusive lock (flock) on
// DIRECTORY/tessaviro-idle-SESSION.lock, held while this object lives and released by
// the kernel however the process ends. The file holds the holder's process id, for
// the message of the one that finds it taken.
class SessionLock {
public:
    SessionLock(const QString& directory, const QString& sessionName);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held: another watcher has it, or the file cannot be used.
    QString Problem() const { return problem_; }

private:
    int fd_ = -1;
    QString problem_;
};

} // namespace tessaviro::idle
