#pragma once

#include "package/Extract.h"

#include <string>
#include <vector>

namespace tessaviro::pkg {

enum class ItemKind { Slide, Mask, Melody, Background, Preview, Banner, FlashPlayer };

// One embedded file as extract and verify see it: where it is, which record it comes
// from (`index` into its table) and the name it gets in the output directory (empty
// with `nameError` set when its extension is unusable).
struct NamedItem {
    EmbeddedFile file;
    std::string name;
    std::string nameError;
    ItemKind kind = ItemKind::Slide;
    size_t index = 0;
};

// Every embedded file of the package that has a size: slides, masks, melodies, the
// background, preview, banner and Flash player. A negative size is listed too, so
// that the damage is reported rather than skipped. With `withEmptyStreams`, also the
// compressed items whose file is empty (Size 0, a stored stream): a project must keep
// them.
//
// Names are the kind and index with the record's extension ("slide-3.jpg"), in UTF-8,
// and no two are the same, not even ignoring case: an extension that does not start
// with a dot could otherwise run into another item's number ("slide-1" + "0.jpg").
std::vector<NamedItem> ListItems(const Package& package, bool withEmptyStreams = false);

} // namespace tessaviro::pkg
