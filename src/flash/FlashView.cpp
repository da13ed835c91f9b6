#include "flash/FlashView.h"

#include <cstdio>

namespace tessaviro {

void TellFlashSlidesSkipped(const std::string& reason) {
    std::fprintf(stderr, "tessaviro: Flash slides are skipped: %s\n", reason.c_str());
}

bool NoFlashView::LoadMovie(const std::string&) {
    if (!reason_.empty() && !told_) {
        told_ = true;
        TellFlashSlidesSkipped(reason_);
    }
    return false;
}

} // namespace tessaviro
