/*
 * Tables that pair each record field's JSON name with a pointer to that member, one table per
 * record type (header, item, mask), in stored order. Each row sets exactly one of the five member
 * pointers, and aggregate initialisation fills them in declaration order. A number goes in the
 * first pointer, a colour in the second, a flag in the third, text in the fourth and a byte in the
 * fifth; the others stay nullptr. A reader can therefore tell a field's type by which pointer is
 * non-null.
 */
#pragma once

#include "package/PackageFormat.h"

#include <cstdint>
#include <string>

namespace tessaviro::pkg {

// The named fields of each record, in stored order, under the names the JSON of
// inspect and of the build manifest use. Reserved bytes are not listed.
template <class Record>
struct Field {
    // The key under which the field appears in inspect's JSON and in the build manifest; changing
    // it changes both formats.
    const char* name;
    // Exactly one of these is non-null per row. The one that is set tells the reader whether the
    // member is an int32_t, a uint32_t colour, a bool, a string or a single byte.
    int32_t Record::*number = nullptr;
    uint32_t Record::*colour = nullptr;
    bool Record::*flag = nullptr;
    std::string Record::*text = nullptr;
    uint8_t Record::*byte = nullptr;
};

using H = PackageHeader;
// Colour rows pass one nullptr to reach the second pointer, and flag rows pass two. BackgroundExt
// passes three, so it lands in the fourth pointer and is a std::string member.
inline constexpr Field<H> kHeaderFields[] = {
    {"DataSize", &H::DataSize},
    {"SlideCount", &H::SlideCount},
    {"MelodyCount", &H::MelodyCount},
    {"MaskCount", &H::MaskCount},
    {"Seconds", &H::Seconds},
    {"DisplayOrder", &H::DisplayOrder},
    {"SlideTableSize", &H::SlideTableSize},
    {"BackgroundStoredSize", &H::BackgroundStoredSize},
    {"BackgroundSize", &H::BackgroundSize},
    {"MaskTableSize", &H::MaskTableSize},
    {"PreviewImageSize", &H::PreviewImageSize},
    {"MelodySectionSize", &H::MelodySectionSize},
    {"BannerImageSize", &H::BannerImageSize},
    {"FlashPlayerSize", &H::FlashPlayerSize},
    {"StartColor", nullptr, &H::StartColor},
    {"EndColor", nullptr, &H::EndColor},
    {"BackgroundStyle", &H::BackgroundStyle},
    {"BackgroundPictureMode", &H::BackgroundPictureMode},
    {"RandomColors", nullptr, nullptr, &H::RandomColors},
    {"RandomStyle", nullptr, nullptr, &H::RandomStyle},
    {"NewBackgroundPerSlide", nullptr, nullptr, &H::NewBackgroundPerSlide},
    {"Stretch", &H::Stretch},
    {"Loop", nullptr, nullptr, &H::Loop},
    {"Mute", nullptr, nullptr, &H::Mute},
    {"ShuffleMelody", nullptr, nullptr, &H::ShuffleMelody},
    {"DesktopStart", nullptr, nullptr, &H::DesktopStart},
    {"IntroItem", nullptr, nullptr, &H::IntroItem},
    {"PlayOneRandom", nullptr, nullptr, &H::PlayOneRandom},
    {"ExitMouseMove", nullptr, nullptr, &H::ExitMouseMove},
    {"ExitMouseButton", nullptr, nullptr, &H::ExitMouseButton},
    {"ExitKeyboard", nullptr, nullptr, &H::ExitKeyboard},
    {"ExitESC", nullptr, nullptr, &H::ExitESC},
    {"HideGeneralTab", nullptr, nullptr, &H::HideGeneralTab},
    {"HidePositionTab", nullptr, nullptr, &H::HidePositionTab},
    {"HideEffectsTab", nullptr, nullptr, &H::HideEffectsTab},
    {"HideSoundTab", nullptr, nullptr, &H::HideSoundTab},
    {"HideBehaviorTab", nullptr, nullptr, &H::HideBehaviorTab},
    {"EffectSpeed", &H::EffectSpeed},
    {"BackgroundExt", nullptr, nullptr, nullptr, &H::BackgroundExt},
};

using I = ItemRecord;
// CaptionTransparent, CaptionMultiLine and CaptionShadow sit in the first pointer, so they are
// int32_t members read as numbers, not bools.
inline constexpr Field<I> kItemFields[] = {
    {"Start", &I::Start},
    {"Size", &I::Size},
    {"StoredSize", &I::StoredSize},
    {"Ext", nullptr, nullptr, nullptr, &I::Ext},
    {"CaptionPosition", &I::CaptionPosition},
    {"CaptionColor", nullptr, &I::CaptionColor},
    {"CaptionMargin", &I::CaptionMargin},
    {"CaptionBackColor", nullptr, &I::CaptionBackColor},
    {"CaptionFontName", nullptr, nullptr, nullptr, &I::CaptionFontName},
    {"CaptionFontStyle", &I::CaptionFontStyle},
    {"CaptionFontSize", &I::CaptionFontSize},
    {"Caption", nullptr, nullptr, nullptr, &I::Caption},
    {"CaptionTransparent", &I::CaptionTransparent},
    {"CaptionMultiLine", &I::CaptionMultiLine},
    {"CaptionShadow", &I::CaptionShadow},
    {"ItemSeconds", &I::ItemSeconds},
    {"SizingMode", &I::SizingMode},
    {"MaskIndex", &I::MaskIndex},
};

// Melody records use only these four.
inline constexpr size_t kMelodyFieldCount = 4;

using M = MaskRecord;
// MaskType takes the fifth pointer, so it is a uint8_t member, unlike the int32_t storage fields
// before it.
inline constexpr Field<M> kMaskFields[] = {
    {"Start", &M::Start},
    {"Size", &M::Size},
    {"StoredSize", &M::StoredSize},
    {"MaskType", nullptr, nullptr, nullptr, nullptr, &M::MaskType},
};

} // namespace tessaviro::pkg
