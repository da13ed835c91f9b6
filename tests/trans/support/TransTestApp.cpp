/*
 * Helpers for the transition tests that make sure a Qt application object exists, run an effect
 * through a fresh TransitionEngine on a blank screen and slide, and slice the recorded paints by
 * frame. The application object made here is held in App and is released either by EndApplication
 * or by a gtest environment after the last test, so a later EnsureApplication creates a new one.
 * TraceEffect and PlayedFrames build their own engine, screen and surface on every call, so the
 * only state that calls share is the application object.
 */
#include "TransTestApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace tessaviro {
// gtest finds this printer by argument-dependent lookup, which is why it sits in the namespace of
// Rect and not in transtest.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
} // namespace tessaviro

namespace tessaviro::transtest {

namespace {

// Stays null when the application object came from elsewhere, because EnsureApplication returns
// early on any existing instance and does not look at App.
std::unique_ptr<QGuiApplication> App;

// Ends the application object after the last test, while the process is still whole.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { App.reset(); }
};

// Registration runs during static initialisation, before any test, and gtest takes ownership of
// the environment object.
[[maybe_unused]] const auto* const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they need
    // static storage and not locals.
    static int argc = 1;
    static char name[] = "trans_tests";
    static char* argv[] = {name, nullptr};
    // A GUI application, so that families and tools may draw text and shapes; no
    // display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set only when unset, so a platform chosen in the environment still wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App = std::make_unique<QGuiApplication>(argc, argv);
}

bool EndApplication() {
    if (!App) {
        return false;
    }
    App.reset();
    return true;
}

Raster32 Filled(int32_t w, int32_t h, uint32_t value) {
    Raster32 r(w, h);
    r.Fill(value);
    return r;
}

Raster32 Patterned(int32_t w, int32_t h, uint32_t salt) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            r.SetPixel(x, y,
                       0xFF000000u |
                           ((static_cast<uint32_t>(x) * 7919u + static_cast<uint32_t>(y) * 104729u + salt) &
                            0xFFFFFFu));
        }
    }
    return r;
}

std::vector<PaintRecord> TraceEffect(int32_t effect, int32_t w, int32_t h, int32_t step) {
    EnsureApplication();
    Raster32 screen(w, h);
    const Raster32 slide(w, h);
    RasterSurface surface(screen);
    TransitionEngine engine;
    std::vector<PaintRecord> trace;
    for (const PaintRecord& p : RecordTransition(engine, surface, slide, effect, 0, step)) {
        // A paint is kept only when both rectangles are non-empty, which is why a frame whose
        // single strip is empty has no entries at all.
        if (!p.Src.IsEmpty() && !p.Dst.IsEmpty()) {
            trace.push_back(p);
        }
    }
    return trace;
}

int32_t PlayedFrames(int32_t effect, int32_t w, int32_t h, int32_t step) {
    EnsureApplication();
    Raster32 screen(w, h);
    const Raster32 slide(w, h);
    RasterSurface surface(screen);
    TransitionEngine engine;
    return PlayTransition(engine, surface, slide, effect, 0, step);
}

std::vector<PaintRecord> FramePaints(const std::vector<PaintRecord>& trace, int32_t frame) {
    std::vector<PaintRecord> paints;
    for (const PaintRecord& p : trace) {
        if (p.Frame == frame) {
            paints.push_back(p);
        }
    }
    return paints;
}

// Returns 0 for an empty trace and for one that holds only the closing paint of frame 0.
int32_t FrameCount(const std::vector<PaintRecord>& trace) {
    int32_t last = 0;
    for (const PaintRecord& p : trace) {
        last = std::max(last, p.Frame);
    }
    return last;
}

} // namespace tessaviro::transtest
