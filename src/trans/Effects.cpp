/*
 * Maps each effect number 1..EffectCount to its user-visible name and to the family routine that
 * plays it. Names sit in a flat array indexed by effect - 1. Dispatch uses a table of contiguous
 * number ranges, where each range has a routine and a base that is subtracted from the effect to
 * give that routine's sub-index. A compile-time check proves the ranges tile 1..EffectCount in
 * order, with no gap or overlap, so FamilyFor finds exactly one row for every valid effect.
 */
#include "trans/Effects.h"

#include "trans/families/Families.h"

namespace tessaviro {
namespace {

// The effect list, in order: entry N-1 is effect N. Texts exactly as users see them
// (89 and 90 really share one name).
constexpr std::array<std::string_view, EffectCount> EffectNames = {
    "Slide From Up Left",                 // 1
    "Slide From Up Right",                // 2
    "Slide From Bottom Right",            // 3
    "Slide From Bottom Left",             // 4
    "Slide From Left",                    // 5
    "Slide From Right",                   // 6
    "Slide From Bottom",                  // 7
    "Slide From Up",                      // 8
    "Door Close",                         // 9
    "Door Open",                          // 10
    "Close From Corners",                 // 11
    "Iris Close",                         // 12
    "Sliding Jaws Vertical",              // 13
    "Falling Columns",                    // 14
    "Sliding Jaws Horizontal",            // 15
    "Sliding Columns",                    // 16
    "Vertical Two Part Slide",            // 17
    "Horizontal Two Part Slide",          // 18
    "Sliding Columns From Sides",         // 19
    "Sliding Columns From Up & Bottom",   // 20
    "Blinds Slide Right",                 // 21
    "Blinds Slide Left",                  // 22
    "Unfold From Left",                   // 23
    "Unfold From Right",                  // 24
    "Unfold From Up",                     // 25
    "Unfold From Bottom",                 // 26
    "Unfold From Up Left",                // 27
    "Unfold From Up Right",               // 28
    "Unfold From Bottom Right",           // 29
    "Unfold From Bottom Left",            // 30
    "Unfold From Both Sides",             // 31
    "Unfold From Middle To Sides",        // 32
    "Unfold From All Corners",            // 33
    "Unfolding Iris",                     // 34
    "Unfolding Vertical Jaws",            // 35
    "Unfolding Falling Columns",          // 36
    "Unfolding Horizontal Jaws",          // 37
    "Unfolding Horizontal Columns",       // 38
    "Vertical Two Part Unfold",           // 39
    "Horizontal Two Part Unfold",         // 40
    "Unfolding Columns Horizontally",     // 41
    "Unfolding Columns Vertically",       // 42
    "Vertical Lines From Sides",          // 43
    "Horizontal Lines From Up & Bottom",  // 44
    "Vertical Lines From Left & Back",    // 45
    "Horizontal Lines From Up & Back",    // 46
    "Horizontal Lines From Left",         // 47
    "Horizontal Lines From Right",        // 48
    "Horizontal Lines From Left & Back",  // 49
    "Horizontal Lines From Right & Back", // 50
    "Horizontal Lines From Both Sides",   // 51
    "Vertical Lines From Up",             // 52
    "Vertical Lines From Bottom",         // 53
    "Vertical Lines From Up & Back",      // 54
    "Vertical Lines From Bottom & Back",  // 55
    "Vertical Lines From Up & Bottom",    // 56
    "Cross Lines From Bottom Left",       // 57
    "Cross Lines From Up Left",           // 58
    "Cross Lines From Bottom Right",      // 59
    "Cross Lines From Up Right",          // 60
    "Sweep From Left",                    // 61
    "Sweep From Up",                      // 62
    "Download From Left",                 // 63
    "Download From Up",                   // 64
    "Line Drop From Right",               // 65
    "Line Drop From Left",                // 66
    "Line Drop From Bottom",              // 67
    "Line Drop From Up",                  // 68
    "Box Out",                            // 69
    "Box In",                             // 70
    "Ellipse Out",                        // 71
    "Ellipse In",                         // 72
    "Ellipse From Left",                  // 73
    "Ellipse From Right",                 // 74
    "Ellipse From Up",                    // 75
    "Ellipse From Bottom",                // 76
    "Diagonal Unfold From Up Left",       // 77
    "Diagonal Unfold From Up Right",      // 78
    "Diagonal Unfold From Bottom Right",  // 79
    "Diagonal Unfold From Bottom Left",   // 80
    "Propeller Clockwise",                // 81
    "Propeller Counter-Clockwise",        // 82
    "Clock",                              // 83
    "Clock Counter-Clockwise",            // 84
    "Chaos Star",                         // 85
    "Window Washer",                      // 86
    "Triangles",                          // 87
    "Quarter Clock To Bottom Right",      // 88
    "Quarter Clock To Up Left",           // 89
    "Quarter Clock To Up Left",           // 90
    "Quarter Clock To Bottom Left",       // 91
    "Diamond In",                         // 92
    "Diamond Out",                        // 93
    "Diagonal Unfold From Corners 1",     // 94
    "Diagonal Unfold From Corners 2",     // 95
    "Random Horizontal Lines",            // 96
    "Random Vertical Lines",              // 97
    "Random Rectangles",                  // 98
    "Random Ellipses",                    // 99
    "Random Large Ellipses",              // 100
    "Sweep From Inside Out",              // 101
    "Sweep From Outside In",              // 102
    "Zoom In",                            // 103
    "Zoom From Up Left",                  // 104
    "Zoom From Up Right",                 // 105
    "Zoom From Bottom Left",              // 106
    "Zoom From Bottom Right",             // 107
    "Zoom From Left",                     // 108
    "Zoom From Up",                       // 109
    "Zoom From Right",                    // 110
    "Zoom From Bottom",                   // 111
    "Zoom Door Close Horizontal",         // 112
    "Zoom Door Close Vertical",           // 113
    "Quattro Zoom In",                    // 114
    "Crossfade",                          // 115
    "Fade To Black",                      // 116
};

// Which family plays which effects, one row per family.
// clang-format off
constexpr FamilyRow FamilyTable[] = {
    {1, 22, DoSlide, 0},
    {23, 64, DoUnfold, 22},
    {65, 68, DoLineDrop, 64},
    {69, 69, DoBoxOut, 69},
    {70, 70, DoBoxIn, 70},
    {71, 76, DoEllipse, 70},
    {77, 95, DoDiagonal, 76},
    {96, 100, DoRandomShapes, 95},
    {101, 102, DoInsideOut, 100},
    {103, 114, DoZoom, 102},
    {115, 116, DoFade, 114},
};
// clang-format on

constexpr bool TableCoversEveryEffectOnce() {
    // Walks the rows in order, expecting each to begin right where the previous one ended.
    int32_t next = 1;
    for (const FamilyRow& row : FamilyTable) {
        // A row that starts anywhere other than next (a gap, an overlap or rows out of order), or
        // that ends before it starts, fails the check. SubIndexBase and Routine are not checked
        // here.
        if (row.First != next || row.Last < row.First) {
            return false;
        }
        next = row.Last + 1;
    }
    // After the last row, next is one past the final effect covered; it must equal EffectCount +
    // 1. For example, the row ending at 116 leaves next at 117.
    return next == EffectCount + 1;
}
// Any edit to FamilyTable that breaks the tiling stops the build instead of leaving effects
// without a routine.
static_assert(TableCoversEveryEffectOnce());

} // namespace

std::string_view EffectName(int32_t effect) {
    // Zero, negative numbers and anything past EffectCount return an empty view, not an error.
    if (effect < 1 || effect > EffectCount) {
        return {};
    }
    // Effect 1 is entry 0. Effects 89 and 90 therefore return the same text.
    return EffectNames[static_cast<size_t>(effect - 1)];
}

// A linear scan of the table; the first row whose range holds the effect wins. Because the rows do
// not overlap, it is the only match.
FamilyCall FamilyFor(int32_t effect) {
    for (const FamilyRow& row : FamilyTable) {
        if (effect >= row.First && effect <= row.Last) {
            // The sub-index is effect - SubIndexBase. Effect 30 falls in row 23..64 with base 22,
            // so DoUnfold gets 8. Effect 71 with base 70 gives DoEllipse 1. Effect 69 with base 69
            // gives DoBoxOut 0.
            return {row.Routine, effect - row.SubIndexBase};
        }
    }
    // Reached only for numbers outside 1..EffectCount. The result has a null routine and sub-index
    // 0.
    return {};
}

} // namespace tessaviro
