// The compositor's own idle notification: ext-idle-notify-v1 where it is offered
// (KWin, sway 1.8+, Hyprland), else KDE's older org_kde_kwin_idle (Debian 12's sway
// 1.7). The compositor keeps the time and holds the notification back while a
// client inhibits idling, so this source only listens: between the compositor's
// events the watcher sleeps on the connection's socket, with no timer of its own.
//
// libwayland-client is used directly rather than through Qt's platform plugin: the
// watcher has no GUI application object, only an event loop.
#include "Backends.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>
#include <wayland-client.h>

namespace tessaviro::idle {
namespace {

// Debug lines wait for QT_LOGGING_RULES="tessaviro.idle.wayland=true"; losing the
// compositor is a warning, shown by default.
Q_LOGGING_CATEGORY(lcWaylandIdle, "tessaviro.idle.wayland", QtWarningMsg)

class WaylandIdleSource final : public IdleSource {
public:
    ~WaylandIdleSource() override { Disconnect(); }

    QString Name() const override { return QStringLiteral("wayland"); }
    bool Start(std::chrono::milliseconds idleAfter) override;
    QString Problem() const override { return problem_; }

private:
    enum class Change { Idle, Active };

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static void Idled(void* data);
    static void Resumed(void* data);

    bool Fail(const QString& why);
    void ReadEvents();
    void LoseCompositor(const QString& why);
    void Disconnect();

    static constexpr wl_registry_listener RegistryListener{&Global, &GlobalRemove};
    static constexpr ext_idle_notification_v1_listener NotificationListener{
        [](void* data, ext_idle_notification_v1*) { Idled(data); },
        [](void* data, ext_idle_notification_v1*) { Resumed(data); }};
    static constexpr org_kde_kwin_idle_timeout_listener KdeTimeoutListener{
        [](void* data, org_kde_kwin_idle_timeout*) { Idled(data); },
        [](void* data, org_kde_kwin_idle_timeout*) { Resumed(data); }};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    std::unique_ptr<QSocketNotifier> socket_;
    // What the compositor said during one read, told once the connection is quiet
    // again: a slot may well delete this source.
    std::vector<Change> changes_;
    bool idle_ = false;
    QString problem_;
};

bool WaylandIdleSource::Start(std::chrono::milliseconds idleAfter) {
    Disconnect();
    problem_.clear();
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        return Fail(QStringLiteral("WAYLAND_DISPLAY is not set: no Wayland session"));
    }
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        return Fail(QStringLiteral("cannot connect to the Wayland compositor at %1: %2")
                        .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno))));
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &RegistryListener, this);
    if (wl_display_roundtrip(display_) < 0) {
        return Fail(QStringLiteral("the Wayland compositor at %1 did not answer: %2")
                        .arg(QString::fromLocal8Bit(name),
                             QString::fromLocal8Bit(std::strerror(wl_display_get_error(display_)))));
    }
    if (!notifier_ && !kdeIdle_) {
        return Fail(QStringLiteral("the Wayland compositor offers no idle notification "
                                   "(neither ext_idle_notifier_v1 nor org_kde_kwin_idle)"));
    }
    if (!seat_) {
        return Fail(QStringLiteral("the Wayland compositor offers no seat (wl_seat) to watch"));
    }
    const auto timeout = static_cast<uint32_t>(std::clamp<std::chrono::milliseconds::rep>(
        idleAfter.count(), 1, std::numeric_limits<uint32_t>::max()));
    if (notifier_) {
        notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, timeout, seat_);
        ext_idle_notification_v1_add_listener(notification_, &NotificationListener, this);
    } else {
        kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, timeout);
        org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &KdeTimeoutListener, this);
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        return Fail(QStringLiteral("the Wayland compositor at %1 closed the connection")
                        .arg(QString::fromLocal8Bit(name)));
    }
    qCDebug(lcWaylandIdle, "watching for %u ms without input through %s", timeout,
            notifier_ ? "ext_idle_notifier_v1" : "org_kde_kwin_idle");
    socket_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(socket_.get(), &QSocketNotifier::activated, this, &WaylandIdleSource::ReadEvents);
    return true;
}

void WaylandIdleSource::Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                               uint32_t) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    // Version 1 of each is all this source uses. The first seat is the session's.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->notifier_) {
        self->notifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kdeIdle_) {
        self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void WaylandIdleSource::Idled(void* data) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (!self->idle_) {
        self->idle_ = true;
        self->changes_.push_back(Change::Idle);
    }
}

void WaylandIdleSource::Resumed(void* data) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (self->idle_) {
        self->idle_ = false;
        self->changes_.push_back(Change::Active);
    }
}

void WaylandIdleSource::ReadEvents() {
    // Nothing else reads this connection (no other thread, no other queue), so once
    // the queue is empty a read can always be prepared.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            return LoseCompositor(QString::fromLocal8Bit(std::strerror(wl_display_get_error(display_))));
        }
    }
    if (wl_display_read_events(display_) < 0) {
        return LoseCompositor(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (wl_display_dispatch_pending(display_) < 0) {
        return LoseCompositor(QString::fromLocal8Bit(std::strerror(wl_display_get_error(display_))));
    }
    wl_display_flush(display_);
    const std::vector<Change> changes = std::exchange(changes_, {});
    for (const Change change : changes) {
        // The last statement that may touch this object: a slot may delete it.
        if (change == Change::Idle) {
            emit BecameIdle();
        } else {
            emit BecameActive();
        }
    }
}

void WaylandIdleSource::LoseCompositor(const QString& why) {
    // The compositor is gone (or broke the connection): no more idle periods come
    // from it. The socket is left alone until the source goes.
    socket_.reset();
    changes_.clear();
    problem_ = QStringLiteral("lost the Wayland compositor: %1").arg(why);
    qCWarning(lcWaylandIdle, "%s", qPrintable(problem_));
    emit Lost(problem_);
}

bool WaylandIdleSource::Fail(const QString& why) {
    Disconnect();
    problem_ = why;
    return false;
}

void WaylandIdleSource::Disconnect() {
    socket_.reset();
    changes_.clear();
    idle_ = false;
    if (notification_) {
        ext_idle_notification_v1_destroy(notification_);
        notification_ = nullptr;
    }
    if (kdeTimeout_) {
        org_kde_kwin_idle_timeout_release(kdeTimeout_);
        kdeTimeout_ = nullptr;
    }
    if (notifier_) {
        ext_idle_notifier_v1_destroy(notifier_);
        notifier_ = nullptr;
    }
    if (kdeIdle_) {
        org_kde_kwin_idle_destroy(kdeIdle_);
        kdeIdle_ = nullptr;
    }
    if (seat_) {
        wl_seat_destroy(seat_);
        seat_ = nullptr;
    }
    if (registry_) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
    if (display_) {
        wl_display_disconnect(display_);
        display_ = nullptr;
    }
}

} // namespace

std::unique_ptr<IdleSource> MakeWaylandIdleSource() {
    return std::make_unique<WaylandIdleSource>();
}

} // namespace tessaviro::idle
