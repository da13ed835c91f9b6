#pragma once

#include "Inhibitors.h"
#include "SessionControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaviro::idle {

// logind (org.freedesktop.login1 on the system bus): its idle inhibitors, and the lock
// of this process's session. Neither exists without a system bus or without logind;
// everything else works without them.

inline constexpr const char* kLogindService = "org.freedesktop.login1";

// One row of Manager.ListInhibitors.
struct LogindInhibitor {
    QString What; // colon-separated: "idle", "sleep:idle", "handle-lid-switch"...
    QString Who;
    QString Why;
    QString Mode; // "block" or "delay"
    uint32_t Uid = 0;
    uint32_t Pid = 0;
};

// The rows of a ListInhibitors reply; nothing when the reply is not one (an error, or
// not a(ssssuu)).
std::optional<std::vector<LogindInhibitor>> ReadLogindInhibitors(const QDBusMessage& reply);
// True when one of them blocks idle. A delay inhibitor only postpones, and idle has
// nothing to postpone.
bool HoldsIdleBlock(const std::vector<LogindInhibitor>& inhibitors);

// Why logind cannot be used on `systemBus`; empty when it can.
QString LogindMissing(const QDBusConnection& systemBus);

class LogindInhibitors final : public Inhibitors {
    Q_OBJECT

public:
    explicit LogindInhibitors(const QDBusConnection& systemBus);

    QString Name() const override { return QStringLiteral("logind"); }
    bool Inhibited() override;

private slots:
    // logind says BlockInhibited changed when a block inhibitor comes or goes.
    void OnManagerChanged(const QString& interface, const QVariantMap& changed,
                          const QStringList& invalidated);

private:
    QDBusConnection bus_;
};

class LogindSession final : public SessionControl {
    Q_OBJECT

public:
    // The session `sessionId` ($XDG_SESSION_ID) when logind knows it, else the session
    // of process `pid`.
    LogindSession(const QDBusConnection& systemBus, const QString& sessionId, uint32_t pid);

    bool Available() const override { return problem_.isEmpty(); }
    QString Problem() const override { return problem_; }
    bool Lock() override;

    QString SessionPath() const { return path_; }

private slots:
    void OnLock();
    void OnUnlock() { locked_ = false; }
    void OnSessionChanged(const QString& interface, const QVariantMap& changed,
                          const QStringList& invalidated);

private:
    QString FindSession(const QString& sessionId, uint32_t pid);

    QDBusConnection bus_;
    QString path_;
    QString problem_;
    // Said once per lock, whether logind's Lock signal or the locker's LockedHint comes first.
    bool locked_ = false;
};

} // namespace tessaviro::idle
