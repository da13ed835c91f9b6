#pragma once

#include <QRect>
#include <optional>
#include <vector>

class QWidget;

namespace tessaviro {

// Which monitor gets which window: the primary one the main window, the first other
// one the second window that shows every other picture slide, any further ones a
// plain black window so nothing of the desktop shows there.
struct MonitorPlan {
    QRect Main;
    std::optional<QRect> Second;
    std::vector<QRect> Black;
};

// primary: the primary monitor's geometry; all: every monitor in the system's order
// (the primary included). A monitor that contains another one is a virtual span of
// them and is left out; the first remaining one stands in for a primary left out.
MonitorPlan PlanMonitors(const QRect& primary, const std::vector<QRect>& all);

// The plan for the monitors Qt knows.
MonitorPlan CurrentMonitorPlan();

// Puts a top-level window over one monitor of the plan, now or when it is shown.
// Where the program places its own windows (X11), the window takes the monitor's
// geometry. Where the compositor places them (Wayland), the window asks to be full
// screen on that monitor's output; the compositor gives it the output's size.
void CoverMonitor(QWidget& window, const QRect& monitor);

} // namespace tessaviro
