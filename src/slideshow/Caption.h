#pragma once

#include "base/Rect.h"
#include "draw/Raster32.h"
#include "package/PackageFormat.h"

#include <QFont>
#include <QString>
#include <cstdint>

namespace tessaviro {

// Caption font style bits as stored.
enum CaptionStyleBits : int32_t {
    CaptionUnderline = 1,
    CaptionBold = 2,
    CaptionItalic = 4,
    CaptionStrikeOut = 8,
};

// The font of an item's caption: its name, or "Verdana" when empty (fontconfig picks
// a metric-compatible installed face when the name is missing), its size in points
// at the 96 pixels per inch the package was made for (0 is the default 12 points, a
// negative size counts as its absolute value), and its style bits.
QFont CaptionFont(const ItemRecord& item, bool smooth);

// The caption text as Unicode, with the stored line breaks (CR LF, CR or LF) as '\n'.
QString CaptionText(const ItemRecord& item);

// Where a text block of w x h stands on a Wscr x Hscr screen: 0 top left, 1 top right,
// 2 top centre, 3 bottom left, 4 bottom right, 5 bottom centre, anything else the
// centre; margin is the item's margin (5 is added).
Point CaptionOrigin(int32_t position, int32_t margin, int32_t Wscr, int32_t Hscr, int32_t w, int32_t h);

// The box behind a text block: 5 pixels around it.
constexpr Rect CaptionBox(const Rect& text) {
    return {text.Left - 5, text.Top - 5, text.Right + 5, text.Bottom + 5};
}

struct CaptionLayout {
    Rect Text;          // the text block B, moved to its position
    int32_t LineHeight; // the height of the text "A"
};

CaptionLayout LayOutCaption(const ItemRecord& item, int32_t Wscr, int32_t Hscr);

// Draws the item's caption into the slide, whose size is the screen's. scale: slide
// pixels per logical pixel of the screen; the caption keeps its size, place and
// margins in logical pixels and is drawn at the slide's resolution.
void DrawCaption(Raster32& slide, const ItemRecord& item, double scale = 1.0);

} // namespace tessaviro
