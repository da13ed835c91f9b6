#include "package/PackageFormat.h"

#include <algorithm>
#include <cstring>

namespace tessaviro {
namespace {

// A cursor over a fixed-size record; every access is at an explicit offset so the
// code reads like the record's table.
class RecordIn {
public:
    explicit RecordIn(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t U32(size_t at) const {
        return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
               uint32_t(bytes_[at + 3]) << 24;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint8_t U8(size_t at) const { return bytes_[at]; }
    bool Flag(size_t at) const { return bytes_[at] != 0; }

    // A zero-padded field, taken up to its first zero byte or whole.
    std::string Padded(size_t at, size_t width) const {
        auto field = bytes_.subspan(at, width);
        auto end = std::find(field.begin(), field.end(), uint8_t{0});
        return std::string(field.begin(), end);
    }

    // One length byte, then the text. A length beyond the field's room is clamped to
    // the field so a damaged record never reads into its neighbour.
    std::string LengthPrefixed(size_t at, size_t width) const {
        size_t n = std::min<size_t>(bytes_[at], width - 1);
        auto text = bytes_.subspan(at + 1, n);
        return std::string(text.begin(), text.end());
    }

    template <size_t N>
    std::array<uint8_t, N> Raw(size_t at) const {
        std::array<uint8_t, N> out{};
        std::copy_n(bytes_.begin() + at, N, out.begin());
        return out;
    }

private:
    std::span<const uint8_t> bytes_;
};

class RecordOut {
public:
    explicit RecordOut(std::span<uint8_t> bytes) : bytes_(bytes) {
        std::fill(bytes_.begin(), bytes_.end(), 0);
    }

    void U32(size_t at, uint32_t v) {
        bytes_[at] = uint8_t(v);
        bytes_[at + 1] = uint8_t(v >> 8);
        bytes_[at + 2] = uint8_t(v >> 16);
        bytes_[at + 3] = uint8_t(v >> 24);
    }
    void I32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
    void U8(size_t at, uint8_t v) { bytes_[at] = v; }
    void Flag(size_t at, bool v) { bytes_[at] = v ? 1 : 0; }

    void Padded(size_t at, size_t width, const std::string& text) {
        std::copy_n(text.begin(), std::min(width, text.size()), bytes_.begin() + at);
    }
    void LengthPrefixed(size_t at, size_t width, const std::string& text) {
        size_t n = std::min(width - 1, text.size());
        bytes_[at] = uint8_t(n);
        std::copy_n(text.begin(), n, bytes_.begin() + at + 1);
    }
    template <size_t N>
    void Raw(size_t at, const std::array<uint8_t, N>& raw) {
        std::copy(raw.begin(), raw.end(), bytes_.begin() + at);
    }

private:
    std::span<uint8_t> bytes_;
};

} // namespace

PackageHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    RecordIn in(bytes);
    PackageHeader h;
    h.DataSize = in.I32(0);
    h.Reserved4 = in.U32(4);
    h.SlideCount = in.I32(8);
    h.MelodyCount = in.I32(12);
    h.MaskCount = in.I32(16);
    h.Seconds = in.I32(20);
    h.DisplayOrder = in.I32(24);
    h.SlideTableSize = in.I32(28);
    h.BackgroundStoredSize = in.I32(32);
    h.BackgroundSize = in.I32(36);
    h.MaskTableSize = in.I32(40);
    h.PreviewImageSize = in.I32(44);
    h.MelodySectionSize = in.I32(48);
    h.Reserved52 = in.U32(52);
    h.BannerImageSize = in.I32(56);
    h.FlashPlayerSize = in.I32(60);
    h.StartColor = in.U32(64);
    h.EndColor = in.U32(68);
    h.BackgroundStyle = in.I32(72);
    h.BackgroundPictureMode = in.I32(76);
    h.RandomColors = in.Flag(80);
    h.RandomStyle = in.Flag(81);
    h.NewBackgroundPerSlide = in.Flag(82);
    h.Reserved83 = in.U8(83);
    h.Stretch = in.I32(84);
    h.Loop = in.Flag(88);
    h.Mute = in.Flag(89);
    h.ShuffleMelody = in.Flag(90);
    h.DesktopStart = in.Flag(91);
    h.IntroItem = in.Flag(92);
    h.PlayOneRandom = in.Flag(93);
    h.ExitMouseMove = in.Flag(94);
    h.ExitMouseButton = in.Flag(95);
    h.ExitKeyboard = in.Flag(96);
    h.ExitESC = in.Flag(97);
    h.HideGeneralTab = in.Flag(98);
    h.HidePositionTab = in.Flag(99);
    h.HideEffectsTab = in.Flag(100);
    h.HideSoundTab = in.Flag(101);
    h.HideBehaviorTab = in.Flag(102);
    h.Reserved103 = in.U8(103);
    h.EffectSpeed = in.I32(104);
    h.BackgroundExt = in.Padded(108, kExtSize);
    h.Reserved113 = in.Raw<51>(113);
    return h;
}

void EncodeHeader(const PackageHeader& h, std::span<uint8_t, kHeaderSize> bytes) {
    RecordOut out(bytes);
    out.I32(0, h.DataSize);
    out.U32(4, h.Reserved4);
    out.I32(8, h.SlideCount);
    out.I32(12, h.MelodyCount);
    out.I32(16, h.MaskCount);
    out.I32(20, h.Seconds);
    out.I32(24, h.DisplayOrder);
    out.I32(28, h.SlideTableSize);
    out.I32(32, h.BackgroundStoredSize);
    out.I32(36, h.BackgroundSize);
    out.I32(40, h.MaskTableSize);
    out.I32(44, h.PreviewImageSize);
    out.I32(48, h.MelodySectionSize);
    out.U32(52, h.Reserved52);
    out.I32(56, h.BannerImageSize);
    out.I32(60, h.FlashPlayerSize);
    out.U32(64, h.StartColor);
    out.U32(68, h.EndColor);
    out.I32(72, h.BackgroundStyle);
    out.I32(76, h.BackgroundPictureMode);
    out.Flag(80, h.RandomColors);
    out.Flag(81, h.RandomStyle);
    out.Flag(82, h.NewBackgroundPerSlide);
    out.U8(83, h.Reserved83);
    out.I32(84, h.Stretch);
    out.Flag(88, h.Loop);
    out.Flag(89, h.Mute);
    out.Flag(90, h.ShuffleMelody);
    out.Flag(91, h.DesktopStart);
    out.Flag(92, h.IntroItem);
    out.Flag(93, h.PlayOneRandom);
    out.Flag(94, h.ExitMouseMove);
    out.Flag(95, h.ExitMouseButton);
    out.Flag(96, h.ExitKeyboard);
    out.Flag(97, h.ExitESC);
    out.Flag(98, h.HideGeneralTab);
    out.Flag(99, h.HidePositionTab);
    out.Flag(100, h.HideEffectsTab);
    out.Flag(101, h.HideSoundTab);
    out.Flag(102, h.HideBehaviorTab);
    out.U8(103, h.Reserved103);
    out.I32(104, h.EffectSpeed);
    out.Padded(108, kExtSize, h.BackgroundExt);
    out.Raw(113, h.Reserved113);
}

ItemRecord DecodeItemRecord(std::span<const uint8_t, kItemRecordSize> bytes) {
    RecordIn in(bytes);
    ItemRecord r;
    r.Start = in.I32(0);
    r.Size = in.I32(4);
    r.StoredSize = in.I32(8);
    r.Ext = in.Padded(12, kExtSize);
    r.Reserved17 = in.Raw<3>(17);
    r.CaptionPosition = in.I32(20);
    r.CaptionColor = in.U32(24);
    r.CaptionMargin = in.I32(28);
    r.CaptionBackColor = in.U32(32);
    r.CaptionFontName = in.LengthPrefixed(36, kShortTextSize);
    r.CaptionFontStyle = in.I32(288);
    r.CaptionFontSize = in.I32(292);
    r.Caption = in.LengthPrefixed(296, kShortTextSize);
    r.CaptionTransparent = in.I32(548);
    r.CaptionMultiLine = in.I32(552);
    r.CaptionShadow = in.I32(556);
    r.ItemSeconds = in.I32(560);
    r.SizingMode = in.I32(564);
    r.MaskIndex = in.I32(568);
    return r;
}

void EncodeItemRecord(const ItemRecord& r, std::span<uint8_t, kItemRecordSize> bytes) {
    RecordOut out(bytes);
    out.I32(0, r.Start);
    out.I32(4, r.Size);
    out.I32(8, r.StoredSize);
    out.Padded(12, kExtSize, r.Ext);
    out.Raw(17, r.Reserved17);
    out.I32(20, r.CaptionPosition);
    out.U32(24, r.CaptionColor);
    out.I32(28, r.CaptionMargin);
    out.U32(32, r.CaptionBackColor);
    out.LengthPrefixed(36, kShortTextSize, r.CaptionFontName);
    out.I32(288, r.CaptionFontStyle);
    out.I32(292, r.CaptionFontSize);
    out.LengthPrefixed(296, kShortTextSize, r.Caption);
    out.I32(548, r.CaptionTransparent);
    out.I32(552, r.CaptionMultiLine);
    out.I32(556, r.CaptionShadow);
    out.I32(560, r.ItemSeconds);
    out.I32(564, r.SizingMode);
    out.I32(568, r.MaskIndex);
}

MaskRecord DecodeMaskRecord(std::span<const uint8_t, kMaskRecordSize> bytes) {
    RecordIn in(bytes);
    MaskRecord r;
    r.Start = in.I32(0);
    r.Size = in.I32(4);
    r.StoredSize = in.I32(8);
    r.MaskType = in.U8(12);
    r.Reserved13 = in.Raw<3>(13);
    return r;
}

void EncodeMaskRecord(const MaskRecord& r, std::span<uint8_t, kMaskRecordSize> bytes) {
    RecordOut out(bytes);
    out.I32(0, r.Start);
    out.I32(4, r.Size);
    out.I32(8, r.StoredSize);
    out.U8(12, r.MaskType);
    out.Raw(13, r.Reserved13);
}

std::array<std::string, kExtraDataStrings> ExtraData::Strings() const {
    return {Title,      AboutText, WebLink,   Unused[0],
            Unused[1],  Unused[2], Unused[3], Unused[4],
            Unused[5],  Unused[6], F1link,    Exitlink,
            Bannerlink, License,   Readme,    std::string(Effect.begin(), Effect.end())};
}

ExtraData ExtraData::FromStrings(const std::array<std::string, kExtraDataStrings>& s) {
    ExtraData e;
    e.Title = s[0];
    e.AboutText = s[1];
    e.WebLink = s[2];
    for (size_t i = 0; i < e.Unused.size(); ++i) {
        e.Unused[i] = s[3 + i];
    }
    e.F1link = s[10];
    e.Exitlink = s[11];
    e.Bannerlink = s[12];
    e.License = s[13];
    e.Readme = s[14];
    e.Effect.assign(s[15].begin(), s[15].end());
    return e;
}

SectionLayout ComputeLayout(const PackageHeader& h, int64_t fileLength) {
    SectionLayout l;
    l.fileLength = fileLength;
    l.dataStart = fileLength - int64_t{h.DataSize};
    l.headerStart = fileLength - kTrailerSize;
    l.flashPlayer = l.dataStart;
    l.preview = l.flashPlayer + h.FlashPlayerSize;
    l.banner = l.preview + h.PreviewImageSize;
    l.slideTable = l.banner + h.BannerImageSize;
    l.maskTable = l.slideTable + h.SlideTableSize;
    l.background = l.maskTable + h.MaskTableSize;
    l.melodySection = l.background + h.BackgroundStoredSize;
    l.extraData = l.melodySection + h.MelodySectionSize;
    return l;
}

std::string_view MaskExtension(uint8_t maskType) {
    switch (maskType) {
    case 0:
        return ".bmp";
    case 1:
        return ".png";
    default:
        return ".gif";
    }
}

} // namespace tessaviro
