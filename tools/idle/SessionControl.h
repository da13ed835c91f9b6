#pragma once

#include <QObject>
#include <QString>

namespace tessaviro::idle {

// The session's lock, which stays the desktop's: the watcher only asks for it (after
// --lock-after) and hears when the locker has taken the screen. logind's session
// where there is one.
class SessionControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SessionControl() override = default;

    // False when there is no session manager to ask (Problem says why).
    virtual bool Available() const = 0;
    virtual QString Problem() const = 0;
    // Asks the session to lock; false when the request could not be made.
    virtual bool Lock() = 0;

signals:
    // The session is locked: the saver must give the screen to the locker.
    void Locked();
};

} // namespace tessaviro::idle
