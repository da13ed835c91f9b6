#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {

// The fixed-layout records of a package. Every record is decoded and encoded field
// by field from little-endian bytes, by the rows of PackageFields.h that say where
// each member is stored and how; nothing here depends on how the compiler lays out a
// struct. Texts are kept as the raw bytes of the stored 8-bit character set
// (Windows-1252); see Cp1252.h for the conversion to UTF-8.

inline constexpr int32_t kHeaderSize = 164;
inline constexpr int32_t kMagicSize = 10;
inline constexpr int32_t kTrailerSize = kHeaderSize + kMagicSize; // 174
inline constexpr int32_t kItemRecordSize = 572;
inline constexpr int32_t kMaskRecordSize = 16;
inline constexpr int32_t kExtraDataStrings = 16;
inline constexpr std::string_view kMagic = "Brevinaxel";
inline constexpr int32_t kExtSize = 5;
inline constexpr int32_t kShortTextSize = 252; // one length byte + up to 251 characters

struct PackageHeader {
    int32_t DataSize = 0;
    uint32_t Reserved4 = 0;
    int32_t SlideCount = 0;
    int32_t MelodyCount = 0;
    int32_t MaskCount = 0;
    int32_t Seconds = 5;
    int32_t DisplayOrder = 0;
    int32_t SlideTableSize = 0;
    int32_t BackgroundStoredSize = 0;
    int32_t BackgroundSize = 0;
    int32_t MaskTableSize = 0;
    int32_t PreviewImageSize = 0;
    int32_t MelodySectionSize = 0;
    uint32_t Reserved52 = 0;
    int32_t BannerImageSize = 0;
    int32_t FlashPlayerSize = 0;
    uint32_t StartColor = 0;
    uint32_t EndColor = 0;
    int32_t BackgroundStyle = 1;
    int32_t BackgroundPictureMode = 0;
    bool RandomColors = false;
    bool RandomStyle = false;
    bool NewBackgroundPerSlide = false;
    uint8_t Reserved83 = 0;
    int32_t Stretch = 0;
    bool Loop = true;
    bool Mute = false;
    bool ShuffleMelody = false;
    bool DesktopStart = false;
    bool IntroItem = false;
    bool PlayOneRandom = false;
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;
    bool HideGeneralTab = false;
    bool HidePositionTab = false;
    bool HideEffectsTab = false;
    bool HideSoundTab = false;
    bool HideBehaviorTab = false;
    uint8_t Reserved103 = 0;
    int32_t EffectSpeed = 5;
    std::string BackgroundExt; // up to 5 bytes, read up to the first zero byte
    std::array<uint8_t, 51> Reserved113{};

    bool operator==(const PackageHeader&) const = default;
};

struct ItemRecord {
    int32_t Start = 0;
    int32_t Size = 0;
    int32_t StoredSize = 0;
    std::string Ext; // up to 5 bytes, read up to the first zero byte
    std::array<uint8_t, 3> Reserved17{};
    int32_t CaptionPosition = 0;
    uint32_t CaptionColor = 0x00FFFFFF;
    int32_t CaptionMargin = 0;
    uint32_t CaptionBackColor = 0;
    std::string CaptionFontName; // up to 251 bytes; empty = "Verdana"
    int32_t CaptionFontStyle = 0;
    int32_t CaptionFontSize = 12;
    std::string Caption; // up to 251 bytes; empty = no caption
    int32_t CaptionTransparent = 1;
    int32_t CaptionMultiLine = 0;
    int32_t CaptionShadow = 0;
    int32_t ItemSeconds = 0;
    int32_t SizingMode = -1;
    int32_t MaskIndex = -1;

    bool IsCompressed() const { return StoredSize > 0; }
    bool operator==(const ItemRecord&) const = default;
};

struct MaskRecord {
    int32_t Start = 0;
    int32_t Size = 0;
    int32_t StoredSize = 0;
    uint8_t MaskType = 0; // 0 bitmap, 1 PNG, other GIF
    std::array<uint8_t, 3> Reserved13{};

    bool IsCompressed() const { return StoredSize > 0; }
    bool operator==(const MaskRecord&) const = default;
};

struct ExtraData {
    std::string Title;
    std::string AboutText;
    std::string WebLink;
    std::array<std::string, 7> Unused;
    std::string F1link;
    std::string Exitlink;
    std::string Bannerlink;
    std::string License;
    std::string Readme;
    std::vector<uint8_t> Effect; // one effect number (1-116) per byte

    // The 16 strings in stored order, as raw bytes.
    std::array<std::string, kExtraDataStrings> Strings() const;
    static ExtraData FromStrings(const std::array<std::string, kExtraDataStrings>& strings);
};

// Decoding takes exactly the record's size in bytes; encoding produces exactly that.
PackageHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);
void EncodeHeader(const PackageHeader& header, std::span<uint8_t, kHeaderSize> bytes);
ItemRecord DecodeItemRecord(std::span<const uint8_t, kItemRecordSize> bytes);
void EncodeItemRecord(const ItemRecord& record, std::span<uint8_t, kItemRecordSize> bytes);
MaskRecord DecodeMaskRecord(std::span<const uint8_t, kMaskRecordSize> bytes);
void EncodeMaskRecord(const MaskRecord& record, std::span<uint8_t, kMaskRecordSize> bytes);

// Absolute file positions of the sections the header describes, in 64 bits so that
// hostile sizes cannot overflow. Sections follow the data start back to back.
struct SectionLayout {
    int64_t fileLength = 0;
    int64_t dataStart = 0;   // file length - DataSize
    int64_t headerStart = 0; // file length - 174: the end of the package data
    int64_t flashPlayer = 0;
    int64_t preview = 0;
    int64_t banner = 0;
    int64_t slideTable = 0;
    int64_t maskTable = 0;
    int64_t background = 0;
    int64_t melodySection = 0;
    int64_t extraData = 0;
};

SectionLayout ComputeLayout(const PackageHeader& header, int64_t fileLength);

// The file name of a mask picture by its type: ".bmp", ".png" or ".gif".
std::string_view MaskExtension(uint8_t maskType);

} // namespace tessaviro
