#include "platform/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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

void CoverMonitor(QWidget& window, const QRect& monitor) {
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry() == monitor) {
            screen = s;
            break;
        }
    }
    const bool moves = screen != nullptr && screen != window.screen();
    if (moves) {
        window.setScreen(screen);
    }
    window.setGeometry(monitor);
    // Made now, on its screen: its device pixel ratio is that screen's from the start,
    // before anything is composed for it.
    window.winId();
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        return;
    }
    if (moves && window.isVisible() && window.isFullScreen()) {
        // A window full screen on one output stays there when its screen changes:
        // asking again names the new output.
        window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    }
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
}

} // namespace tessaviro
