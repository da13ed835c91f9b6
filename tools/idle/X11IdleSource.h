#pragma once

#include "IdleSource.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace tessaviro::idle {

// The X server's idle time, from the SYNC extension's IDLETIME counter: one alarm at the
// idle time while the user is there, then one for the counter falling back (input), and
// so on. The server sends an event when an alarm triggers; between events nothing of
// this process wakes up. Losing the display ends the program (exit 1): without it there
// is no idle signal and no screen to show a saver on.
class X11IdleSource final : public IdleSource {
    Q_OBJECT

public:
    // `display` as DISPLAY names it; empty: $DISPLAY.
    explicit X11IdleSource(QByteArray display = {}, QObject* parent = nullptr);
    ~X11IdleSource() override;

    QString Name() const override;
    bool Start(std::chrono::milliseconds idleAfter) override;
    QString Problem() const override;

private:
    bool Fail(const QString& problem);
    // Arms the alarm for the next change: idle while the user is there, back otherwise.
    void Arm();
    void ReadEvents();

    QByteArray display_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    uint32_t counter_ = 0;
    uint32_t alarm_ = 0;
    uint8_t alarmNotify_ = 0;
    int64_t idleAfter_ = 0;
    bool idle_ = false;
    QString problem_;
};

// The version an XScreenSaver daemon on `display` announces on the root window
// (_SCREENSAVER_VERSION): that daemon already hosts savers there. Nothing when none
// runs or the display cannot be opened.
std::optional<QString> XScreenSaverDaemonOn(const QByteArray& display);

} // namespace tessaviro::idle
