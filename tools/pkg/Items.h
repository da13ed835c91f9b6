#pragma once

#include "package/Extract.h"

#include <string>
#include <vector>

namespace tessaviro::pkg {

// One embedded file as extract and verify see it: where it is and the name it gets
// in the output directory (empty with `nameError` set when its extension is unusable).
struct NamedItem {
    EmbeddedFile file;
    std::string name;
    std::string nameError;
};

// Every embedded file of the package that has a size: slides, masks, melodies, the
// background, preview, banner and Flash player. A negative size is listed too, so
// that the damage is reported rather than skipped.
std::vector<NamedItem> ListItems(const Package& package);

} // namespace tessaviro::pkg
