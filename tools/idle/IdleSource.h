#pragma once

#include <QObject>
#include <QString>
#include <chrono>

namespace tessaviro::idle {

// Tells when the session has been idle for the time asked, and when the user is back.
// One per backend (GNOME's idle monitor, the Wayland idle protocols, the X server's
// idle time); each can be tried alone.
class IdleSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~IdleSource() override = default;

    // The backend's name, as --backend takes it and messages say it.
    virtual QString Name() const = 0;
    // Starts watching for `idleAfter` without input. False when this session does not
    // offer the backend; Problem() then says what was missing.
    virtual bool Start(std::chrono::milliseconds idleAfter) = 0;
    virtual QString Problem() const = 0;

signals:
    // No input for `idleAfter`. Said once per idle period.
    void BecameIdle();
    // Input after BecameIdle.
    void BecameActive();
    // The session's display or compositor went away: nothing more will come.
    void Lost(const QString& why);
};

} // namespace tessaviro::idle
