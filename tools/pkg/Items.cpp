#include "Items.h"

#include "package/Cp1252.h"

#include <QString>
#include <set>

namespace tessaviro::pkg {
namespace {

struct Draft {
    NamedItem item;
    std::string base;
    std::string ext; // UTF-8
};

void Add(std::vector<Draft>& drafts, EmbeddedFile file, ItemKind kind, size_t index, const std::string& base,
         std::string_view ext) {
    Draft d{{std::move(file), {}, {}, kind, index}, base, {}};
    if (IsSafeExtension(ext)) {
        d.ext = Cp1252ToUtf8(ext);
    } else {
        d.item.nameError = ItemFileName(base, ext).error().message;
    }
    drafts.push_back(std::move(d));
}

std::string Folded(const std::string& name) {
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

// Gives every named draft its file name: first those whose extension starts with a dot
// (or is empty), which cannot run into another's number, then the others, numbered
// apart ("slide-1_2" + "0.jpg") when their plain name is taken.
std::vector<NamedItem> Named(std::vector<Draft> drafts) {
    std::set<std::string> taken = {Folded("manifest.json")};
    for (const bool plain : {true, false}) {
        for (Draft& d : drafts) {
            const bool dotted = d.ext.empty() || d.ext[0] == '.';
            if (!d.item.nameError.empty() || dotted != plain) {
                continue;
            }
            std::string name = d.base + d.ext;
            for (int n = 2; taken.contains(Folded(name)); ++n) {
                name = d.base + "_" + std::to_string(n) + d.ext;
            }
            taken.insert(Folded(name));
            d.item.name = std::move(name);
        }
    }
    std::vector<NamedItem> items;
    items.reserve(drafts.size());
    for (Draft& d : drafts) {
        items.push_back(std::move(d.item));
    }
    return items;
}

// A compressed item whose file is empty still has a stream; a plain one has nothing.
bool Listed(int32_t size, int32_t storedSize, bool withEmptyStreams) {
    return size != 0 || (withEmptyStreams && storedSize > 0);
}

} // namespace

std::vector<NamedItem> ListItems(const Package& p, bool withEmptyStreams) {
    std::vector<Draft> drafts;
    for (size_t i = 0; i < p.slides.size(); ++i) {
        if (Listed(p.slides[i].Size, p.slides[i].StoredSize, withEmptyStreams)) {
            Add(drafts, SlideFile(p, i), ItemKind::Slide, i, "slide-" + std::to_string(i), p.slides[i].Ext);
        }
    }
    for (size_t i = 0; i < p.masks.size(); ++i) {
        if (Listed(p.masks[i].Size, p.masks[i].StoredSize, withEmptyStreams)) {
            Add(drafts, MaskFile(p, i), ItemKind::Mask, i, "mask-" + std::to_string(i),
                MaskExtension(p.masks[i].MaskType));
        }
    }
    for (size_t i = 0; i < p.melodies.size(); ++i) {
        if (Listed(p.melodies[i].Size, p.melodies[i].StoredSize, withEmptyStreams)) {
            Add(drafts, MelodyFile(p, i), ItemKind::Melody, i, "melody-" + std::to_string(i),
                p.melodies[i].Ext);
        }
    }
    const PackageHeader& h = p.header;
    if (h.BackgroundStoredSize != 0 && h.BackgroundSize != 0) {
        Add(drafts, BackgroundFile(p), ItemKind::Background, 0, "background", h.BackgroundExt);
    }
    if (h.PreviewImageSize != 0) {
        Add(drafts, PreviewFile(p), ItemKind::Preview, 0, "preview", ".bmp");
    }
    if (h.BannerImageSize != 0) {
        Add(drafts, BannerFile(p), ItemKind::Banner, 0, "banner", ".bmp");
    }
    if (h.FlashPlayerSize != 0) {
        // The name the old Windows player gave this file when it installed it. Here it is
        // only ever written out on request: nothing from a package is loaded or run.
        Add(drafts, FlashPlayerFile(p), ItemKind::FlashPlayer, 0, "SWFLASH", ".OCX");
    }
    return Named(std::move(drafts));
}

} // namespace tessaviro::pkg
