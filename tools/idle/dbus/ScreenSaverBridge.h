#pragma once

#include "Inhibitors.h"
#include "dbus/InhibitorTable.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <chrono>
#include <memory>
#include <optional>

namespace tessaviro::idle {

// org.freedesktop.ScreenSaver for sessions whose desktop does not offer it (wlroots
// compositors, bare X11): browsers and media players inhibit the saver through it. It
// exists only while we own the name; where the desktop owns it, its own inhibitions are
// asked instead (DesktopInhibitors).
class ScreenSaverBridge final : public Inhibitors, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    static constexpr const char* Service = "org.freedesktop.ScreenSaver";

    // Takes the name on `bus` and serves it at /org/freedesktop/ScreenSaver and
    // /ScreenSaver; nullptr when someone else owns it or there is no bus.
    static std::unique_ptr<ScreenSaverBridge> Take(const QDBusConnection& bus);
    ~ScreenSaverBridge() override;

    QString Name() const override { return QStringLiteral("screensaver-bridge"); }
    bool Inhibited() override { return !table_.Empty(); }
    void SetSaverActive(bool active) override;

    // The interface on the bus; only callers on the bus use these.
public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason);
    Q_SCRIPTABLE void UnInhibit(uint cookie);
    Q_SCRIPTABLE bool GetActive() const { return activeSince_.has_value(); }
    // Seconds the saver has shown, 0 while it does not.
    Q_SCRIPTABLE uint GetActiveTime() const;
    Q_SCRIPTABLE void SimulateUserActivity() { emit UserActivity(); }

signals:
    Q_SCRIPTABLE void ActiveChanged(bool active);

private:
    explicit ScreenSaverBridge(const QDBusConnection& bus);
    void CallerLeft(const QString& caller);
    void Release(const QString& caller, std::size_t released);

    QDBusConnection bus_;
    InhibitorTable table_;
    // The callers that hold a cookie: what they hold goes when they leave the bus.
    QDBusServiceWatcher callers_;
    std::optional<std::chrono::steady_clock::time_point> activeSince_;
    bool owned_ = false;
};

} // namespace tessaviro::idle
