#include "platform/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tessaviro {

MonitorPlan PlanMonitors(const QRect& primaryIn, const std::vector<QRect>& allIn) {
    // A monitor that spans others (a virtual one around them) is not a screen of its
    // own: a window over it would cover the real ones.
    std::vector<QRect> all;
    for (const QRect& r : allIn) {
        bool spans = false;
        for (const QRect& o : allIn) {
            spans = spans || (o != r && r.contains(o));
        }
        if (!spans) {
            all.push_back(r);
        }
    }
    QRect primary = primaryIn;
    if (std::find(all.begin(), all.end(), primary) == all.end() && !all.empty()) {
        primary = all.front();
    }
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
