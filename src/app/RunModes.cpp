/*
 * Checks the options in a fixed order, so the saver wins over any letter: --windowed with letter P
 * still runs MainSaver, and an unknown letter gives ConfigBox.
 */
#include "app/RunModes.h"

namespace tessaviro {

std::optional<RunMode> ChooseRunMode(const LaunchOptions& options) {
    if (options.XScreenSaver() || options.Windowed || options.Letter == QLatin1String("S")) {
        return RunMode::MainSaver;
    }
    if (options.Letter == QLatin1String("P")) {
        return RunMode::Preview;
    }
    if (options.Letter == QLatin1String("A")) {
        return std::nullopt;
    }
    return RunMode::ConfigBox;
}

} // namespace tessaviro
