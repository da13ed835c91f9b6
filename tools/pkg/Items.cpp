#include "Items.h"

namespace tessaviro::pkg {
namespace {

void Add(std::vector<NamedItem>& items, EmbeddedFile file, const std::string& base, std::string_view ext) {
    NamedItem item{std::move(file), {}, {}};
    auto name = ItemFileName(base, ext);
    if (name) {
        item.name = *name;
    } else {
        item.nameError = name.error().message;
    }
    items.push_back(std::move(item));
}

} // namespace

std::vector<NamedItem> ListItems(const Package& p) {
    std::vector<NamedItem> items;
    for (size_t i = 0; i < p.slides.size(); ++i) {
        if (p.slides[i].Size != 0) {
            Add(items, SlideFile(p, i), "slide-" + std::to_string(i), p.slides[i].Ext);
        }
    }
    for (size_t i = 0; i < p.masks.size(); ++i) {
        if (p.masks[i].Size != 0) {
            Add(items, MaskFile(p, i), "mask-" + std::to_string(i), MaskExtension(p.masks[i].MaskType));
        }
    }
    for (size_t i = 0; i < p.melodies.size(); ++i) {
        if (p.melodies[i].Size != 0) {
            Add(items, MelodyFile(p, i), "melody-" + std::to_string(i), p.melodies[i].Ext);
        }
    }
    const PackageHeader& h = p.header;
    if (h.BackgroundStoredSize != 0 && h.BackgroundSize != 0) {
        Add(items, BackgroundFile(p), "background", h.BackgroundExt);
    }
    if (h.PreviewImageSize != 0) {
        Add(items, PreviewFile(p), "preview", ".bmp");
    }
    if (h.BannerImageSize != 0) {
        Add(items, BannerFile(p), "banner", ".bmp");
    }
    if (h.FlashPlayerSize != 0) {
        // The name the old Windows player gave this file when it installed it. Here it is
        // only ever written out on request: nothing from a package is loaded or run.
        Add(items, FlashPlayerFile(p), "SWFLASH", ".OCX");
    }
    return items;
}

} // namespace tessaviro::pkg
