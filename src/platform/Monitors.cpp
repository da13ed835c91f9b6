#include "platform/Monitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessaviro {

MonitorPlan PlanMonitors(const QRect& primary, const std::vector<QRect>& all) {
    MonitorPlan plan;
    plan.Main = primary;
    bool primarySkipped = false;
    for (const QRect& r : all) {
        if (!primarySkipped && r == primary) {
            primarySkipped = true;
            continue;
        }
        if (!plan.Second) {
            plan.Second = r;
        } else {
            plan.Black.push_back(r);
        }
    }
    return plan;
}

MonitorPlan CurrentMonitorPlan() {
    std::vector<QRect> all;
    for (const QScreen* s : QGuiApplication::screens()) {
        all.push_back(s->geometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return PlanMonitors(primary ? primary->geometry() : QRect(0, 0, 640, 480), all);
}

} // namespace tessaviro
