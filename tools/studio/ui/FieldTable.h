#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaviro::studio {

// How a record field is edited in the maker's forms.
enum class ControlKind {
    Number,    // a spin box over [low, high]
    Flag,      // a check box (0 or 1)
    Choice,    // a list: choices[i] stands for the value first + i
    Colour,    // a colour button; the value is 0x00BBGGRR
    Text,      // one line of text (Windows-1252 in the package)
    LongText,  // several lines
    Font,      // a font family
    StyleBits, // bold, italic, underline as check boxes over the style bits
};

// One control of a form: which field of the record it edits and how. The forms are
// these tables; the fields' names are the package's own, so a control writes the
// field through the package's field table and nothing is written down twice.
struct FieldRow {
    std::string_view field;
    const char* label;
    ControlKind kind;
    int32_t low = 0;
    int32_t high = 0;
    std::span<const char* const> choices = {};
    int32_t first = 0;
    const char* suffix = nullptr;
    const char* tip = nullptr;
};

inline constexpr std::array kCaptionPositions = {"Top left",     "Top right",     "Top centre", "Bottom left",
                                                 "Bottom right", "Bottom centre", "Centre"};
inline constexpr std::array kSizingModes = {"As the show's sizing", "Fit, keeping its shape",
                                            "Stretch over the screen", "Actual size, centred",
                                            "Actual size, anywhere"};
inline constexpr std::array kShowSizings = {"Fit, keeping its shape", "Stretch over the screen",
                                            "Actual size, centred", "Actual size, anywhere"};
inline constexpr std::array kDisplayOrders = {"In order", "Random", "Mixed"};
// The background styles 1..8 as the gradient painter draws them.
inline constexpr std::array kBackgroundStyles = {
    "Bands, top to bottom",        "Bands, left to right",           "Rings",        "Rectangles",
    "Mirrored, to the middle row", "Mirrored, to the middle column", "Four-way fan", "Diagonal fold"};
inline constexpr std::array kBackgroundPictureModes = {"Tiled", "Fitted", "Centred"};

// A slide's own settings (several selected slides edit together).
inline constexpr FieldRow kSlideRows[] = {
    {"Caption", "Caption", ControlKind::LongText},
    {"CaptionFontName", "Font", ControlKind::Font},
    {"CaptionFontSize", "Size", ControlKind::Number, 1, 400, {}, 0, " pt"},
    {"CaptionFontStyle", "Style", ControlKind::StyleBits},
    {"CaptionColor", "Text colour", ControlKind::Colour},
    {"CaptionPosition", "Position", ControlKind::Choice, 0, 6, kCaptionPositions},
    {"CaptionMargin", "Margin", ControlKind::Number, 0, 2000, {}, 0, " px"},
    {"CaptionShadow", "Shadow", ControlKind::Flag},
    {"CaptionTransparent", "No box behind the text", ControlKind::Flag},
    {"CaptionBackColor", "Box colour", ControlKind::Colour},
    {"CaptionMultiLine", "Smooth text, line by line", ControlKind::Flag},
    {"ItemSeconds", "Time", ControlKind::Number, 0, 86400, {}, 0, " s", "0: the show's time per slide"},
    {"SizingMode", "Sizing", ControlKind::Choice, -1, 3, kSizingModes, -1},
};

// The show's settings: the author's defaults of the 14 settings (the effects and
// their speed have a page of their own) and the rest of the header.
inline constexpr FieldRow kShowRows[] = {
    {"Seconds", "Time per slide", ControlKind::Number, 0, 86400, {}, 0, " s"},
    {"DisplayOrder", "Order", ControlKind::Choice, 0, 2, kDisplayOrders},
    {"Stretch", "Sizing", ControlKind::Choice, 0, 3, kShowSizings},
    {"Loop", "Start again after the last slide", ControlKind::Flag},
    {"DesktopStart", "Start on the desktop", ControlKind::Flag},
    {"IntroItem", "The first slide opens the show, once", ControlKind::Flag},
    {"ExitMouseMove", "Moving the mouse ends the saver", ControlKind::Flag},
    {"ExitMouseButton", "A mouse button ends it", ControlKind::Flag},
    {"ExitKeyboard", "Any key ends it", ControlKind::Flag},
    {"ExitESC", "Esc ends it", ControlKind::Flag},
};

inline constexpr FieldRow kBackgroundRows[] = {
    {"BackgroundStyle", "Gradient", ControlKind::Choice, 1, 8, kBackgroundStyles, 1},
    {"StartColor", "From", ControlKind::Colour},
    {"EndColor", "To", ControlKind::Colour},
    {"RandomColors", "Random colours", ControlKind::Flag},
    {"RandomStyle", "Random gradient", ControlKind::Flag},
    {"NewBackgroundPerSlide", "A new background for every slide", ControlKind::Flag},
    {"BackgroundPictureMode", "Picture", ControlKind::Choice, 0, 2, kBackgroundPictureModes},
};

inline constexpr FieldRow kMusicRows[] = {
    {"Mute", "Silent by default", ControlKind::Flag},
    {"ShuffleMelody", "Shuffle", ControlKind::Flag},
    {"PlayOneRandom", "Play one melody, chosen at random", ControlKind::Flag},
};

// Which pages of the saver's settings dialog the user sees.
inline constexpr FieldRow kDialogRows[] = {
    {"HideGeneralTab", "Hide the General page", ControlKind::Flag},
    {"HidePositionTab", "Hide the Position page", ControlKind::Flag},
    {"HideEffectsTab", "Hide the Effects page", ControlKind::Flag},
    {"HideSoundTab", "Hide the Sound page", ControlKind::Flag},
    {"HideBehaviorTab", "Hide the Behaviour page", ControlKind::Flag},
};

} // namespace tessaviro::studio
