#pragma once

#include <QObject>
#include <QString>

namespace tessaviro::idle {

// One source of idle inhibitions the watcher obeys: applications that inhibit over
// D-Bus (through our own org.freedesktop.ScreenSaver where no one else owns it, or the
// desktop's), logind's idle inhibitors. (The Wayland idle-inhibit protocol needs no
// source: the compositor holds its idle notification back itself.)
class Inhibitors : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Inhibitors() override = default;

    virtual QString Name() const = 0;
    // True while someone holds an idle inhibitor here. May ask over the bus.
    virtual bool Inhibited() = 0;
    // The watcher tells whether the saver shows (org.freedesktop.ScreenSaver's GetActive).
    virtual void SetSaverActive(bool active) { (void)active; }

signals:
    // An inhibitor came or went, where the source can tell; the watcher also asks
    // again now and then while the session is idle.
    void Changed();
    // An application asked to count as user activity (SimulateUserActivity): the idle
    // time starts again, and a saver showing ends.
    void UserActivity();
};

} // namespace tessaviro::idle
