#pragma once

#include "IdleSource.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <cstdint>
#include <optional>

namespace tessaviro::idle {

// GNOME's idle time, from org.gnome.Mutter.IdleMonitor on the session bus (GNOME on
// Wayland offers no Wayland idle protocol). An idle watch tells when the idle time
// reaches the time asked; a user-active watch, added then, when input comes. Mutter
// counts raw idle time: the session's inhibitions come from org.gnome.SessionManager
// (DesktopInhibitors).
class GnomeIdleSource final : public IdleSource {
    Q_OBJECT

public:
    static constexpr const char* Service = "org.gnome.Mutter.IdleMonitor";

    explicit GnomeIdleSource(const QDBusConnection& bus);
    // Removes the watches; Mutter also drops them when we leave the bus.
    ~GnomeIdleSource() override;

    QString Name() const override { return QStringLiteral("gnome"); }
    bool Start(std::chrono::milliseconds idleAfter) override;
    QString Problem() const override { return problem_; }

private slots:
    void OnWatchFired(uint id);

private:
    bool AddIdleWatch();
    bool AddUserActiveWatch();
    bool InputSinceIdle();
    // Mutter was replaced (gnome-shell restarted on X11): its watches went with it.
    void OnOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    std::optional<uint32_t> Call(const char* method, const QVariantList& arguments);
    void RemoveWatch(std::optional<uint32_t>& id);

    QDBusConnection bus_;
    QDBusServiceWatcher owner_;
    std::chrono::milliseconds idleAfter_{0};
    std::optional<uint32_t> idleWatch_;
    std::optional<uint32_t> activeWatch_;
    bool idle_ = false;
    QString problem_;
};

} // namespace tessaviro::idle
