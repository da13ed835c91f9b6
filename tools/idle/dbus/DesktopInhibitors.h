#pragma once

#include "Inhibitors.h"

#include <QDBusConnection>
#include <array>
#include <cstdint>
#include <vector>

namespace tessaviro::idle {

// Where the desktop owns org.freedesktop.ScreenSaver, the inhibitions applications take
// through it end up in a service of the desktop that can be asked with one call taking
// a flag, and that signals when its inhibitors change.
struct DesktopInhibition {
    const char* Name;
    const char* Service;
    const char* Path;
    const char* Interface;
    const char* Method;
    uint32_t Flag;
    std::array<const char*, 2> ChangeSignals; // nullptr where there is only one
};

// GNOME: gnome-shell's org.freedesktop.ScreenSaver.Inhibit becomes a gnome-session
// inhibitor with the idle flag (8).
// KDE: kscreenlocker's Inhibit becomes a PowerDevil inhibition of the policy
// ChangeScreenSettings (4), which also blocks dimming and the automatic lock; PowerDevil
// takes logind's "idle" block inhibitors into that policy too. (Its
// org.freedesktop.PowerManagement.Inhibit.HasInhibit tells of sleep inhibitors, which
// need not keep the saver away.)
inline constexpr DesktopInhibition kDesktopInhibitions[] = {
    {"gnome-session",
     "org.gnome.SessionManager",
     "/org/gnome/SessionManager",
     "org.gnome.SessionManager",
     "IsInhibited",
     8,
     {"InhibitorAdded", "InhibitorRemoved"}},
    {"kde-powerdevil",
     "org.kde.Solid.PowerManagement.PolicyAgent",
     "/org/kde/Solid/PowerManagement/PolicyAgent",
     "org.kde.Solid.PowerManagement.PolicyAgent",
     "HasInhibition",
     4,
     {"InhibitionsChanged", nullptr}},
};

// One desktop's inhibitions, asked at each Inhibited().
class DesktopInhibitors final : public Inhibitors {
    Q_OBJECT

public:
    DesktopInhibitors(const DesktopInhibition& desktop, const QDBusConnection& bus);

    QString Name() const override { return QString::fromLatin1(desktop_.Name); }
    // False when the desktop does not answer: a desktop that hangs does not keep the
    // saver away for ever.
    bool Inhibited() override;

    // The desktops whose service is on `bus`.
    static std::vector<const DesktopInhibition*> Present(const QDBusConnection& bus);

private slots:
    void OnChanged() { emit Changed(); }

private:
    const DesktopInhibition& desktop_;
    QDBusConnection bus_;
};

} // namespace tessaviro::idle
