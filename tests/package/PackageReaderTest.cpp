/*
 * Checks how packages are decoded and read: first the record decoders against bytes placed by hand
 * at fixed offsets, then ReadPackage on packages written by WriteFixture or WritePackage. The
 * PackageReading fixture writes content to saver.scr in a scratch directory and keeps the returned
 * layout, so tests can compare offsets and sizes with what was written. Embedded files are checked
 * by extracting each one through ExtractEmbeddedToMemory and comparing it with the content's
 * bytes. Further tests cover read scopes that stop early, edge cases of tables and counts, a
 * package behind a player, and files that hold no package.
 */
#include "package/PackageReader.h"

#include "base/Random.h"
#include "package/Extract.h"
#include "package/support/PackageFixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace tessaviro {
namespace {

using testing::PatternBytes;
using testing::ScratchDir;
using testing::WriteFixture;

// Stores v in little-endian order at b[at] to b[at + 3], least significant byte first; for example
// 0x00445566 becomes 66 55 44 00. The caller must leave four bytes from at.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}

// Hand-made bytes at the documented offsets catch any field decoded from the wrong place.
TEST(PackageRecords, HeaderFieldsComeFromTheirOffsets) {
    // The buffer starts at zero, so unset bytes decode as zero and the re-encode at the end must
    // reproduce those zeros.
    std::vector<uint8_t> b(kHeaderSize, 0);
    const std::vector<std::pair<size_t, int32_t PackageHeader::*>> ints = {
        {0, &PackageHeader::DataSize},          {8, &PackageHeader::SlideCount},
        {12, &PackageHeader::MelodyCount},      {16, &PackageHeader::MaskCount},
        {20, &PackageHeader::Seconds},          {24, &PackageHeader::DisplayOrder},
        {28, &PackageHeader::SlideTableSize},   {32, &PackageHeader::BackgroundStoredSize},
        {36, &PackageHeader::BackgroundSize},   {40, &PackageHeader::MaskTableSize},
        {44, &PackageHeader::PreviewImageSize}, {48, &PackageHeader::MelodySectionSize},
        {56, &PackageHeader::BannerImageSize},  {60, &PackageHeader::FlashPlayerSize},
        {72, &PackageHeader::BackgroundStyle},  {76, &PackageHeader::BackgroundPictureMode},
        {84, &PackageHeader::Stretch},          {104, &PackageHeader::EffectSpeed},
    };
    for (size_t i = 0; i < ints.size(); ++i) {
        // Each integer gets a different value: 0x01000000 + i * 7919, with 0x02000000 taken off on
        // odd i so that those wrap to a negative int32. For example, i = 1 gives 0x01001EEF -
        // 0x02000000 = 0xFF001EEF.
        PutU32(b, ints[i].first, 0x01000000u + uint32_t(i) * 7919u - (i % 2 ? 0x02000000u : 0));
    }
    // The two colours are unsigned; one has its top byte set, so a sign error would show in the
    // comparison.
    PutU32(b, 64, 0xAA112233);
    PutU32(b, 68, 0x00445566);
    const std::vector<std::pair<size_t, bool PackageHeader::*>> flags = {
        {80, &PackageHeader::RandomColors},
        {81, &PackageHeader::RandomStyle},
        {82, &PackageHeader::NewBackgroundPerSlide},
        {88, &PackageHeader::Loop},
        {89, &PackageHeader::Mute},
        {90, &PackageHeader::ShuffleMelody},
        {91, &PackageHeader::DesktopStart},
        {92, &PackageHeader::IntroItem},
        {93, &PackageHeader::PlayOneRandom},
        {94, &PackageHeader::ExitMouseMove},
        {95, &PackageHeader::ExitMouseButton},
        {96, &PackageHeader::ExitKeyboard},
        {97, &PackageHeader::ExitESC},
        {98, &PackageHeader::HideGeneralTab},
        {99, &PackageHeader::HidePositionTab},
        {100, &PackageHeader::HideEffectsTab},
        {101, &PackageHeader::HideSoundTab},
        {102, &PackageHeader::HideBehaviorTab},
    };
    // Each pass copies the buffer and sets only one flag byte, to 0x80. Every flag must then read
    // true at its own offset and false at all the others, which catches a flag read from a
    // neighbour's byte.
    for (const auto& [offset, field] : flags) {
        std::vector<uint8_t> one = b;
        one[offset] = 0x80; // any non-zero byte is true
        PackageHeader h = DecodeHeader(std::span<const uint8_t, kHeaderSize>(one.data(), kHeaderSize));
        for (const auto& [otherOffset, other] : flags) {
            EXPECT_EQ(h.*other, otherOffset == offset)
                << "flag byte " << offset << " read by byte " << otherOffset;
        }
    }
    // The extension text starts directly at byte 108, with no length byte in front of it.
    b[108] = '.';
    b[109] = 'j';
    b[110] = 'p';
    b[111] = 'g';
    PackageHeader h = DecodeHeader(std::span<const uint8_t, kHeaderSize>(b.data(), kHeaderSize));
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(uint32_t(h.*(ints[i].second)),
                  0x01000000u + uint32_t(i) * 7919u - (i % 2 ? 0x02000000u : 0))
            << "offset " << ints[i].first;
    }
    EXPECT_EQ(h.StartColor, 0xAA112233u);
    EXPECT_EQ(h.EndColor, 0x00445566u);
    EXPECT_EQ(h.BackgroundExt, ".jpg");

    // Encoding into a buffer filled with 0xEE must give back the original bytes, so the encoder
    // writes every byte of the header, including the ones no field above names.
    std::vector<uint8_t> again(kHeaderSize, 0xEE);
    EncodeHeader(h, std::span<uint8_t, kHeaderSize>(again.data(), kHeaderSize));
    EXPECT_EQ(again, b);
}

TEST(PackageRecords, ItemRecordFieldsComeFromTheirOffsets) {
    std::vector<uint8_t> b(kItemRecordSize, 0);
    const std::vector<std::pair<size_t, int32_t ItemRecord::*>> ints = {
        {0, &ItemRecord::Start},
        {4, &ItemRecord::Size},
        {8, &ItemRecord::StoredSize},
        {20, &ItemRecord::CaptionPosition},
        {28, &ItemRecord::CaptionMargin},
        {288, &ItemRecord::CaptionFontStyle},
        {292, &ItemRecord::CaptionFontSize},
        {548, &ItemRecord::CaptionTransparent},
        {552, &ItemRecord::CaptionMultiLine},
        {556, &ItemRecord::CaptionShadow},
        {560, &ItemRecord::ItemSeconds},
        {564, &ItemRecord::SizingMode},
        {568, &ItemRecord::MaskIndex},
    };
    for (size_t i = 0; i < ints.size(); ++i) {
        // Each integer gets -1000 - i: negative, so sign and byte order both show, and distinct,
        // so two swapped fields cannot pass.
        PutU32(b, ints[i].first, uint32_t(-1000 - int32_t(i)));
    }
    PutU32(b, 24, 0x00ABCDEF);
    PutU32(b, 32, 0x00FEDCBA);
    const std::string ext = ".mpeg"; // five characters: no zero byte
    // Ext fills its five bytes (12 to 16), so decoding must not depend on a terminating zero.
    std::copy(ext.begin(), ext.end(), b.begin() + 12);
    // Byte 36 is the length of the font name, whose seven characters follow from byte 37.
    b[36] = 7;
    std::string font = "Tahoma!";
    std::copy(font.begin(), font.end(), b.begin() + 37);
    // The caption's length byte at 296 is 3, with its text from 297.
    b[296] = 3;
    b[297] = 'H';
    b[298] = 'e';
    b[299] = 'y';
    b[300] = 'X'; // beyond the caption's length: not part of it
    ItemRecord r = DecodeItemRecord(std::span<const uint8_t, kItemRecordSize>(b.data(), kItemRecordSize));
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(r.*(ints[i].second), -1000 - int32_t(i)) << "offset " << ints[i].first;
    }
    EXPECT_EQ(r.CaptionColor, 0x00ABCDEFu);
    EXPECT_EQ(r.CaptionBackColor, 0x00FEDCBAu);
    EXPECT_EQ(r.Ext, ".mpeg");
    EXPECT_EQ(r.CaptionFontName, "Tahoma!");
    EXPECT_EQ(r.Caption, "Hey");

    // Decoding the same bytes as a mask record shows that it shares Start, Size and StoredSize at
    // 0, 4 and 8, and takes MaskType from byte 12, which here is the '.' of the extension.
    MaskRecord m = DecodeMaskRecord(std::span<const uint8_t, kMaskRecordSize>(b.data(), kMaskRecordSize));
    EXPECT_EQ(m.Start, -1000);
    EXPECT_EQ(m.Size, -1001);
    EXPECT_EQ(m.StoredSize, -1002);
    EXPECT_EQ(m.MaskType, '.');
}

// With every byte 'z' and both length bytes at 255, each text is cut at its field's room: the font
// name runs from 37 to 288 and the caption from 297 to 548, 251 bytes each. A bad length therefore
// cannot read into the next field.
TEST(PackageRecords, OverlongLengthByteStaysInsideItsField) {
    std::vector<uint8_t> b(kItemRecordSize, 'z');
    b[36] = 255;
    b[296] = 255;
    ItemRecord r = DecodeItemRecord(std::span<const uint8_t, kItemRecordSize>(b.data(), kItemRecordSize));
    EXPECT_EQ(r.CaptionFontName.size(), 251u);
    EXPECT_EQ(r.Caption.size(), 251u);
}

// Read writes the content with WriteFixture to path_, keeps the layout in layout_ and reads the
// file back, by default with the Tables scope.
class PackageReading : public ::testing::Test {
protected:
    Result<Package> Read(const PackageContent& content, ReadOptions options = {ReadScope::Tables}) {
        layout_ = WriteFixture(content, path_);
        return ReadPackage(path_, options);
    }

    ScratchDir dir_;
    // path_ is built from dir_, so dir_ must stay declared before it for members to be initialised
    // in that order.
    std::string path_ = dir_.File("saver.scr");
    PackageLayout layout_;
};

TEST_F(PackageReading, RoundTripKeepsEveryRecordTextAndFile) {
    PackageContent c = testing::RichContent();
    c.slides[0].record.CaptionFontName = "Verdana";
    c.slides[0].record.ItemSeconds = -2;
    c.slides[0].record.SizingMode = 3;
    c.slides[0].record.CaptionColor = 0x00010203;
    // Values such as Seconds 7, three slides, two melodies and two masks come from RichContent;
    // the four slide-0 fields set above must come back as set.
    auto p = Read(c);
    ASSERT_TRUE(p.ok()) << p.error().Text();
    EXPECT_EQ(p->header.Seconds, 7);
    EXPECT_EQ(p->header.DisplayOrder, 2);
    EXPECT_EQ(p->header.BackgroundExt, ".jpeg");
    EXPECT_EQ(p->header.EffectSpeed, 9);
    EXPECT_EQ(p->header.SlideCount, 3);
    EXPECT_EQ(p->header.MelodyCount, 2);
    EXPECT_EQ(p->header.MaskCount, 2);
    // DataSize must equal the byte count of the whole package as laid out by the writer.
    EXPECT_EQ(p->header.DataSize, int32_t(layout_.bytes.size()));
    EXPECT_EQ(p->extra.Title, c.extra.Title);
    EXPECT_EQ(p->extra.WebLink, c.extra.WebLink);
    EXPECT_EQ(p->extra.Unused, c.extra.Unused);
    EXPECT_EQ(p->extra.Readme, c.extra.Readme);
    EXPECT_EQ(p->extra.Effect, c.extra.Effect);
    ASSERT_EQ(p->slides.size(), 3u);
    EXPECT_EQ(p->slides[0].CaptionFontName, "Verdana");
    EXPECT_EQ(p->slides[0].ItemSeconds, -2);
    EXPECT_EQ(p->slides[0].SizingMode, 3);
    EXPECT_EQ(p->slides[0].CaptionColor, 0x00010203u);
    EXPECT_EQ(p->slides[1].Ext, ".mpeg");
    EXPECT_EQ(p->slides[1].Caption, "A caption");
    EXPECT_EQ(p->slides[1].MaskIndex, 1);
    EXPECT_GT(p->slides[1].StoredSize, 0);
    EXPECT_EQ(p->masks[1].MaskType, 1);

    // Extracts one embedded file and compares its bytes; the loops below cover every slide, mask
    // and melody, then the four single files.
    auto expect = [&](const EmbeddedFile& f, const std::vector<uint8_t>& data) {
        auto got = ExtractEmbeddedToMemory(*p, f);
        ASSERT_TRUE(got.ok()) << got.error().Text();
        EXPECT_EQ(*got, data) << f.item;
    };
    for (size_t i = 0; i < c.slides.size(); ++i) {
        expect(SlideFile(*p, i), c.slides[i].data);
    }
    for (size_t i = 0; i < c.masks.size(); ++i) {
        expect(MaskFile(*p, i), c.masks[i].data);
    }
    for (size_t i = 0; i < c.melodies.size(); ++i) {
        expect(MelodyFile(*p, i), c.melodies[i].data);
    }
    expect(BackgroundFile(*p), c.background);
    expect(PreviewFile(*p), c.preview);
    expect(BannerFile(*p), c.banner);
    expect(FlashPlayerFile(*p), c.flashPlayer);
}

TEST_F(PackageReading, PackageBehindAPlayerReadsTheSame) {
    PackageContent c = testing::RichContent();
    const std::string player = dir_.File("player");
    testing::WriteFileBytes(player, PatternBytes(12345, 99));
    // The 12345-byte player is written in front of the package, so ReadPackage must find the
    // package after it, and extraction must count from that offset.
    ASSERT_TRUE(WritePackage(c, path_, player).ok());
    auto p = ReadPackage(path_);
    ASSERT_TRUE(p.ok()) << p.error().Text();
    EXPECT_EQ(p->layout.dataStart, 12345);
    auto slide = ExtractEmbeddedToMemory(*p, SlideFile(*p, 1));
    ASSERT_TRUE(slide.ok());
    EXPECT_EQ(*slide, c.slides[1].data);
}

TEST_F(PackageReading, ScopesStopEarly) {
    PackageContent c = testing::RichContent();
    // Header and Texts reads succeed only because they stop before the tables; the Tables read of
    // the same file fails.
    c.overrides.SlideCount = 1000000; // would fail if the tables were read
    auto header = Read(c, {ReadScope::Header});
    ASSERT_TRUE(header.ok());
    // The Header scope leaves the texts unread, so Title stays empty.
    EXPECT_EQ(header->extra.Title, "");
    auto texts = ReadPackage(path_, {ReadScope::Texts});
    ASSERT_TRUE(texts.ok());
    EXPECT_EQ(texts->extra.Title, c.extra.Title);
    EXPECT_TRUE(texts->slides.empty());
    EXPECT_FALSE(ReadPackage(path_, {ReadScope::Tables}).ok());
}

struct EdgeCase {
    const char* name;
    void (*prepare)(PackageContent&);
    void (*check)(const Package&);
};

TEST_F(PackageReading, EdgeCases) {
    const EdgeCase cases[] = {
        {"five-character extensions are read whole",
         [](PackageContent& c) {
             c.slides = {testing::Item(".mpeg", PatternBytes(10, 1))};
             c.header.BackgroundExt = ".tiff";
         },
         [](const Package& p) {
             EXPECT_EQ(p.slides[0].Ext, ".mpeg");
             EXPECT_EQ(p.header.BackgroundExt, ".tiff");
         }},
        {"a slide table larger than its records: the mask table starts at the section's end",
         [](PackageContent& c) {
             c.slides.resize(3);
             // The mask table is located at slideTable + SlideTableSize, so the reader must take
             // the size from the header and not from count × record size.
             c.slideTablePadding = 1000;
         },
         [](const Package& p) {
             EXPECT_EQ(p.slides.size(), 3u);
             EXPECT_GT(p.header.SlideTableSize, 3 * kItemRecordSize + 1000);
             EXPECT_EQ(p.layout.maskTable, p.layout.slideTable + p.header.SlideTableSize);
             ASSERT_EQ(p.masks.size(), 2u);
             EXPECT_EQ(p.masks[1].MaskType, 1);
         }},
        {"a melody Start of 0 points at the melody section, not the data start",
         [](PackageContent& c) {
             c.melodies.resize(1);
             c.melodies[0].Start = 0;
         },
         [](const Package& p) {
             // Melody Starts count from the melody section, so Start 0 gives the section's first
             // byte.
             EXPECT_EQ(MelodyFile(p, 0).position, p.layout.melodySection);
             auto bytes = ExtractEmbeddedToMemory(p, MelodyFile(p, 0));
             ASSERT_TRUE(bytes.ok());
             // The first bytes there are the melody's own record: Start 0, Size 777.
             EXPECT_EQ((*bytes)[4] | (*bytes)[5] << 8, 777);
         }},
        {"counts below 0 give empty tables",
         [](PackageContent& c) {
             // Negative counts, even INT32_MIN, give empty tables rather than an error.
             c.overrides.SlideCount = -1;
             c.overrides.MaskCount = -5;
             c.overrides.MelodyCount = INT32_MIN;
         },
         [](const Package& p) {
             EXPECT_TRUE(p.slides.empty());
             EXPECT_TRUE(p.masks.empty());
             EXPECT_TRUE(p.melodies.empty());
         }},
        {"zero-length texts", [](PackageContent& c) { c.extra = {}; },
         [](const Package& p) {
             EXPECT_EQ(p.extra.Title, "");
             EXPECT_TRUE(p.extra.Effect.empty());
         }},
    };
    // Each case starts from a fresh RichContent, applies prepare, writes and reads with the Tables
    // scope, then runs check.
    for (const EdgeCase& e : cases) {
        SCOPED_TRACE(e.name);
        PackageContent c = testing::RichContent();
        e.prepare(c);
        auto p = Read(c);
        ASSERT_TRUE(p.ok()) << p.error().Text();
        e.check(*p);
    }
}

TEST_F(PackageReading, MelodiesComeAsStoredEvenWithPlayOneRandom) {
    PackageContent c = testing::RichContent();
    // PlayOneRandom does not change reading: all five melodies come back in stored order, with
    // MelodyCount 5.
    c.header.PlayOneRandom = true;
    c.melodies.clear();
    for (int i = 0; i < 5; ++i) {
        c.melodies.push_back(testing::Item(".mid", PatternBytes(100 + i, i)));
        c.melodies.back().record.Caption = "melody " + std::to_string(i);
    }
    WriteFixture(c, path_);
    auto stored = ReadPackage(path_);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->header.MelodyCount, 5) << "reading draws nothing and reduces nothing";
    ASSERT_EQ(stored->melodies.size(), 5u);
    EXPECT_EQ(stored->melodies[0].Caption, "melody 0");
}

TEST_F(PackageReading, RejectsFilesWithoutAnExactPackage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto withMagic = [&](const std::string& magic) {
        PackageContent c = testing::RichContent();
        c.magic = magic;
        return BuildPackage(c)->bytes;
    };
    // A package whose magic is changed, in either case, must not be found, so the magic is matched
    // exactly.
    auto lower = withMagic("brevinaxel");
    auto upper = withMagic("BREVINAXEL");
    // 173 zero bytes are still too short; bytes with no package, and packages with a changed
    // magic, are reported as not found.
    const Case cases[] = {
        {"empty", {}, "too short"},
        {"173 bytes", std::vector<uint8_t>(173, 0), "too short"},
        {"no package", PatternBytes(5000, 3), "no package found"},
        {"magic in lower case", lower, "no package found"},
        {"magic in upper case", upper, "no package found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing::WriteFileBytes(path_, k.bytes);
        auto p = ReadPackage(path_);
        ASSERT_FALSE(p.ok());
        EXPECT_NE(p.error().Text().find(k.message), std::string::npos) << p.error().Text();
    }
    // A missing path and a directory fail as well.
    EXPECT_FALSE(ReadPackage(dir_.File("missing")).ok());
    EXPECT_FALSE(ReadPackage(dir_.Path()).ok()) << "a directory is no package";
}

} // namespace
} // namespace tessaviro
