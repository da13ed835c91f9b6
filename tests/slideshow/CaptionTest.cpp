/*
 * Tests caption layout and drawing for a slide item. CaptionOrigin and CaptionBox place the text
 * block and its padded box. CaptionFont and CaptionText turn the record's font fields and bytes
 * into a Qt font and string. LayOutCaption and DrawCaption lay out and paint into a Raster32.
 * Captioned builds a record with white text on a navy box at position 4, margin 10, which the
 * drawing tests vary one field at a time; SetUpTestSuite makes sure an application exists before
 * any font is made.
 */
#include "slideshow/Caption.h"

#include "draw/Raster32.h"
#include "support/SlideshowFixtures.h"

#include <QApplication>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

class CaptionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { slideshowtest::EnsureApplication(); }

    static ItemRecord Captioned(std::string text) {
        ItemRecord item;
        item.Caption = std::move(text);
        item.CaptionFontSize = 14;
        item.CaptionColor = 0x00FFFFFF;
        item.CaptionBackColor = 0x00800000; // navy
        item.CaptionTransparent = 0;
        item.CaptionPosition = 4;
        item.CaptionMargin = 10;
        return item;
    }
};

// With the offset of 15, position 1 puts x at 1024-15-200 = 809. Position 2 centres it at
// (1024-200)/2 = 412, position 3 puts y at 768-15-30 = 723, and 6 centres both ways at (412, 369).
// An unknown position such as -1 lands on the centre too.
TEST(CaptionOrigin, PositionsAndMargin) {
    struct Case {
        int32_t position;
        Point expected;
    };
    // 1024 x 768 screen, a 200 x 30 block, margin 10 (so m = 15).
    const Case cases[] = {
        {0, {15, 15}},   {1, {809, 15}},  {2, {412, 15}},  {3, {15, 723}},
        {4, {809, 723}}, {5, {412, 723}}, {6, {412, 369}}, {-1, {412, 369}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptionOrigin(c.position, 10, 1024, 768, 200, 30), c.expected) << c.position;
    }
    const Rect B{809, 723, 1009, 753};
    // The box grows the block by 5 on every side: left 809 becomes 804, right 1009 becomes 1014.
    EXPECT_EQ(CaptionBox(B), (Rect{804, 718, 1014, 758}));
}

// A default record's family is Verdana, and points become pixels at 96 per inch, 12 × 96 / 72 =
// 16. Style bits are 1 underline, 2 bold, 4 italic and 8 strikeout, combined as 15 shows.
TEST_F(CaptionTest, FontFromTheRecord) {
    ItemRecord item;
    item.CaptionFontSize = 12;
    EXPECT_EQ(CaptionFont(item, true).family(), "Verdana");
    EXPECT_EQ(CaptionFont(item, true).pixelSize(), 16); // 12 pt at 96 per inch
    struct Case {
        int32_t bits;
        bool underline, bold, italic, strike;
    };
    const Case cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                          {2, false, true, false, false},  {4, false, false, true, false},
                          {8, false, false, false, true},  {15, true, true, true, true}};
    for (const Case& c : cases) {
        item.CaptionFontStyle = c.bits;
        const QFont font = CaptionFont(item, false);
        EXPECT_EQ(font.underline(), c.underline) << c.bits;
        EXPECT_EQ(font.bold(), c.bold) << c.bits;
        EXPECT_EQ(font.italic(), c.italic) << c.bits;
        EXPECT_EQ(font.strikeOut(), c.strike) << c.bits;
    }
    item.CaptionFontName = "Liberation Serif";
    EXPECT_EQ(QFontInfo(CaptionFont(item, true)).family(), "Liberation Serif");
    // A missing face falls back to an installed one instead of failing.
    item.CaptionFontName = "";
    EXPECT_FALSE(QFontInfo(CaptionFont(item, true)).family().isEmpty());
}

TEST_F(CaptionTest, ZeroAndNegativeSizesAreTakenAsTheFontMapperTakesThem) {
    // 0 is the default size (12 points), a negative size its absolute value; neither
    // may shrink the caption to a pixel.
    struct Case {
        int32_t size;
        int32_t sameAs;
    };
    // Each size is compared with the positive size it should act like, through the layout's
    // height, its line height and the font's pixel size; -1 acting as 1 shows a negative takes its
    // absolute value rather than the default.
    const Case cases[] = {{0, 12}, {-12, 12}, {12, 12}, {-1, 1}};
    for (const Case& c : cases) {
        ItemRecord item = Captioned("Tall enough");
        ItemRecord expected = item;
        item.CaptionFontSize = c.size;
        expected.CaptionFontSize = c.sameAs;
        const CaptionLayout layout = LayOutCaption(item, 1024, 768);
        EXPECT_EQ(layout.Text.Height(), LayOutCaption(expected, 1024, 768).Text.Height()) << c.size;
        EXPECT_EQ(layout.LineHeight, LayOutCaption(expected, 1024, 768).LineHeight) << c.size;
        EXPECT_EQ(CaptionFont(item, true).pixelSize(), CaptionFont(expected, true).pixelSize()) << c.size;
    }
    ItemRecord twelve = Captioned("Tall enough");
    twelve.CaptionFontSize = 12;
    EXPECT_GT(LayOutCaption(twelve, 1024, 768).Text.Height(), 10) << "12 points is 16 pixels";
}

// A lone "\r" as well as "\r\n" becomes "\n", and the byte 0xE9 comes out as the UTF-8 pair C3 A9.
TEST_F(CaptionTest, LineBreaksAndCharacterSet) {
    ItemRecord item;
    item.Caption = "Caf\xE9\r\nline two\rthree";
    EXPECT_EQ(CaptionText(item), QString::fromUtf8("Caf\xC3\xA9\nline two\nthree"));
}

TEST_F(CaptionTest, BoxSurroundsTheTextBlockAtItsPosition) {
    for (int32_t multiLine : {0, 1}) {
        ItemRecord item = Captioned("Hello\r\nsecond line");
        item.CaptionMultiLine = multiLine;
        Raster32 slide(1024, 768);
        slide.Fill(0xFF000000u);
        const CaptionLayout layout = LayOutCaption(item, 1024, 768);
        const Rect& B = layout.Text;
        // At position 4 the block's right and bottom edges sit the same 15 pixels in from the
        // screen's edges as in CaptionOrigin, whether or not multi-line is set.
        EXPECT_EQ(B.Right, 1024 - 15);
        EXPECT_EQ(B.Bottom, 768 - 15);
        EXPECT_GT(B.Height(), layout.LineHeight); // two lines
        DrawCaption(slide, item);
        const Rect box = CaptionBox(B);
        // The record's 0x00800000 appears as pixel 0xFF000080: its low and third bytes trade
        // places and alpha becomes opaque.
        const uint32_t navy = 0xFF000080u;
        // Box corners are navy and the pixels just beyond them keep the black fill, so the box is
        // exactly CaptionBox of the block.
        EXPECT_EQ(slide.Pixel(box.Left, box.Top), navy);
        EXPECT_EQ(slide.Pixel(box.Right - 1, box.Bottom - 1), navy);
        EXPECT_EQ(slide.Pixel(box.Left - 1, box.Top), 0xFF000000u);
        EXPECT_EQ(slide.Pixel(box.Right, box.Bottom - 1), 0xFF000000u);
        EXPECT_EQ(slide.Pixel(box.Left, box.Bottom), 0xFF000000u);
        int32_t white = 0;
        for (int32_t y = B.Top; y < B.Bottom; ++y) {
            for (int32_t x = B.Left; x < B.Right; ++x) {
                white += slide.Pixel(x, y) == 0xFFFFFFFFu;
            }
        }
        EXPECT_GT(white, 20) << "the text is drawn in its colour";
    }
}

// On a doubled screen the slide has twice the pixels each way; the caption keeps its
// size, place and margins in logical pixels: everything about it doubles, and the
// text is drawn at the slide's resolution, not magnified from the small one.
TEST_F(CaptionTest, OnAScaledScreenTheCaptionKeepsItsLogicalSize) {
    const uint32_t navy = 0xFF000080u;
    // The rectangle of the box's colour.
    auto boxOf = [&](const Raster32& slide) {
        // The search starts from an inverted rectangle, left at the width and right at 0, so a
        // slide with no navy pixel yields an empty rectangle, which the ASSERT below catches.
        Rect found{slide.Width(), slide.Height(), 0, 0};
        for (int32_t y = 0; y < slide.Height(); ++y) {
            for (int32_t x = 0; x < slide.Width(); ++x) {
                if (slide.Pixel(x, y) == navy) {
                    found = {std::min(found.Left, x), std::min(found.Top, y), std::max(found.Right, x + 1),
                             std::max(found.Bottom, y + 1)};
                }
            }
        }
        return found;
    };
    for (int32_t position : {0, 4, 6}) {
        ItemRecord item = Captioned("Hello");
        item.CaptionPosition = position;
        Raster32 one(400, 300), two(800, 600);
        one.Fill(0xFF000000u);
        two.Fill(0xFF000000u);
        DrawCaption(one, item);
        DrawCaption(two, item, 2.0);
        const Rect small = boxOf(one);
        ASSERT_FALSE(small.IsEmpty()) << position;
        // The doubled slide's box must equal the small box scaled by 2 as CoveringRect gives it.
        EXPECT_EQ(boxOf(two), CoveringRect(small, 2.0)) << position;
        // Magnifying the small caption would leave every 2 x 2 block one colour; the
        // glyphs drawn at full resolution have edges inside blocks.
        int32_t splitBlocks = 0;
        // Each 2 x 2 block of the doubled slide that covers one pixel of the small box is checked
        // for any pixel differing from its top-left one.
        for (int32_t y = small.Top * 2; y < small.Bottom * 2; y += 2) {
            for (int32_t x = small.Left * 2; x < small.Right * 2; x += 2) {
                const uint32_t p = two.Pixel(x, y);
                splitBlocks +=
                    two.Pixel(x + 1, y) != p || two.Pixel(x, y + 1) != p || two.Pixel(x + 1, y + 1) != p;
            }
        }
        EXPECT_GT(splitBlocks, 10) << position;
    }
}

TEST_F(CaptionTest, TransparentCaptionPaintsNoBoxAndShadowIsBlack) {
    ItemRecord item = Captioned("Shadow");
    item.CaptionTransparent = 1;
    item.CaptionShadow = 1;
    item.CaptionPosition = 0;
    Raster32 slide(400, 300);
    slide.Fill(0xFF808080u);
    DrawCaption(slide, item);
    const Rect box = CaptionBox(LayOutCaption(item, 400, 300).Text);
    // With CaptionTransparent set, the box's corner keeps the grey fill; the black pixels counted
    // inside it can only come from the shadow, since the text is white.
    EXPECT_EQ(slide.Pixel(box.Left, box.Top), 0xFF808080u);
    int32_t black = 0;
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
        for (int32_t x = box.Left; x < box.Right; ++x) {
            black += slide.Pixel(x, y) == 0xFF000000u;
        }
    }
    EXPECT_GT(black, 5);
}

} // namespace
} // namespace tessaviro
