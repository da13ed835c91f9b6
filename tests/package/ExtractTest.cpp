/*
 * Checks extraction of single embedded items. It covers the chunked streaming of plain data,
 * compressed data cut off or left short at the recorded size, ExtractFile copying the rest of its
 * source, per-item failures with their messages, the extension rules for file names, and the
 * Windows-1252 text conversion. The Extraction fixture writes content as saver.scr in a scratch
 * directory and reads back only its tables; each test then streams or extracts one item by index.
 */
#include "package/Extract.h"

#include "package/Cp1252.h"
#include "package/PackageReader.h"
#include "package/support/PackageFixtures.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFixture;

class Extraction : public ::testing::Test {
protected:
    // When reading fails, the error is recorded and an empty Package is returned, so the test goes
    // on and fails on its own checks.
    Package Load(const PackageContent& content) {
        WriteFixture(content, source_);
        auto p = ReadPackage(source_, {ReadScope::Tables});
        EXPECT_TRUE(p.ok()) << p.error().Text();
        return p.ok() ? *p : Package{};
    }

    ScratchDir dir_;
    std::string source_ = dir_.File("saver.scr");
};

TEST_F(Extraction, PlainCopyGoesInChunksOf512KiB) {
    PackageContent c;
    c.slides.push_back(testing::Item(".avi", PatternBytes(1300000, 5)));
    Package p = Load(c);
    auto source = SourceFile::Open(source_);
    ASSERT_TRUE(source.ok());
    std::vector<size_t> chunks;
    std::vector<uint8_t> got;
    // StreamEmbedded hands the item's bytes to the callback piece by piece, bounded by the data
    // start and header start of the layout; an empty Status from the callback lets it go on.
    Status s = StreamEmbedded(*source, SlideFile(p, 0), p.layout.dataStart, p.layout.headerStart,
                              [&](std::span<const uint8_t> part) -> Status {
                                  chunks.push_back(part.size());
                                  got.insert(got.end(), part.begin(), part.end());
                                  return {};
                              });
    ASSERT_TRUE(s.ok()) << s.error().Text();
    // 1300000 = 2 × 524288 + 251424: two full 512 KiB chunks, then the rest.
    EXPECT_EQ(chunks, (std::vector<size_t>{524288, 524288, 251424}));
    EXPECT_EQ(got, c.slides[0].data);

    const std::string dest = dir_.File("clip.avi");
    ASSERT_TRUE(ExtractEmbedded(p, SlideFile(p, 0), dest).ok());
    EXPECT_EQ(ReadFileBytes(dest), c.slides[0].data);
}

TEST_F(Extraction, StreamShorterThanSizeWritesWhatItMade) {
    PackageContent c;
    c.slides.push_back(testing::Item(".bmp", PatternBytes(5000, 6), true));
    // The stream inflates to 5000 bytes; with Size 9000 only those 5000 are written, and with Size
    // 3000 the output stops at 3000.
    c.slides[0].Size = 9000;
    c.slides.push_back(testing::Item(".bmp", PatternBytes(5000, 7), true));
    c.slides[1].Size = 3000; // a longer stream is cut at Size
    Package p = Load(c);
    const std::string dest = dir_.File("SSIMG.bmp");
    ASSERT_TRUE(ExtractEmbedded(p, SlideFile(p, 0), dest).ok());
    EXPECT_EQ(ReadFileBytes(dest), c.slides[0].data);
    ASSERT_TRUE(ExtractEmbedded(p, SlideFile(p, 1), dest).ok());
    EXPECT_EQ(ReadFileBytes(dest),
              std::vector<uint8_t>(c.slides[1].data.begin(), c.slides[1].data.begin() + 3000));
}

TEST_F(Extraction, PlainSizeZeroMeansTheRestOfTheSource) {
    const auto bytes = PatternBytes(2000, 8);
    testing::WriteFileBytes(source_, bytes);
    const std::string dest = dir_.File("whole");
    // A whole copy from the start equals the source; the same call from offset 100 fails below,
    // because the size is then larger than what is left.
    ASSERT_TRUE(ExtractFile(source_, dest, false, 0, 0, 0).ok());
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    // From anywhere else the rest of the file is shorter than the file: a failure,
    // reported, and no partial file.
    Status s = ExtractFile(source_, dest, false, 0, 0, 100);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().message.find("past the end of the file"), std::string::npos);
    // The file that the first copy created is gone too: a failed extraction leaves nothing under
    // its destination name.
    EXPECT_EQ(access(dest.c_str(), F_OK), -1);
}

struct BadItem {
    const char* name;
    void (*damage)(PackageItem&);
    const char* message;
};

// Each damaged item fails on its own with a clear message, leaves no file (not even
// the one an earlier extraction left under that name) and nothing beside it.
TEST_F(Extraction, DamagedItemsFailCleanly) {
    const BadItem cases[] = {
        {"start past the end", [](PackageItem& i) { i.Start = 1 << 30; }, "past the end of the file"},
        {"negative start", [](PackageItem& i) { i.Start = -100000; }, "outside the package data"},
        {"size past the end", [](PackageItem& i) { i.Size = 1 << 30; }, "past the end of the file"},
        {"negative size", [](PackageItem& i) { i.Size = -5; }, "negative size"},
        {"compressed size above 1 GiB",
         [](PackageItem& i) {
             i.compressed = true;
             i.Size = (1 << 30) + 1;
         },
         "above the limit"},
        {"compressed size beyond the stream",
         [](PackageItem& i) {
             i.compressed = true;
             i.Size = 100000000;
         },
         "can inflate to"},
        {"garbage stream",
         [](PackageItem& i) {
             i.StoredSize = 2000; // the plain bytes are no zlib stream
         },
         "damaged"},
        {"truncated stream",
         [](PackageItem& i) {
             i.compressed = true;
             // 100000 pattern bytes, of which only the first 1000 are stored.
             i.data = PatternBytes(100000, 3);
             i.StoredSize = 1000;
         },
         "truncated"},
        {"stored data runs into the header",
         [](PackageItem& i) {
             i.compressed = true;
             i.StoredSize = 1 << 20;
         },
         "past the end of the file"},
    };
    for (const BadItem& k : cases) {
        SCOPED_TRACE(k.name);
        PackageContent c;
        c.slides.push_back(testing::Item(".jpg", PatternBytes(2000, 1)));
        k.damage(c.slides[0]);
        Package p = Load(c);
        ScratchDir out;
        const std::string dest = out.File("slide.jpg");
        // A file already sits under the destination name; the failure must remove it as well, so
        // the directory ends empty.
        testing::WriteFileBytes(dest, {1, 2, 3});
        Status s = ExtractEmbedded(p, SlideFile(p, 0), dest);
        ASSERT_FALSE(s.ok());
        // The error names the item, and extraction to memory must report exactly the same text.
        EXPECT_EQ(s.error().item, "slide 0");
        EXPECT_NE(s.error().message.find(k.message), std::string::npos) << s.error().Text();
        EXPECT_TRUE(testing::ListTree(out.Path()).empty());
        auto memory = ExtractEmbeddedToMemory(p, SlideFile(p, 0));
        ASSERT_FALSE(memory.ok());
        EXPECT_EQ(memory.error().Text(), s.error().Text());
    }
}

TEST(ExtensionNames, OnlyExtensionsThatKeepTheDirectoryAreUsed) {
    // Empty extensions and ones with spaces are accepted; slashes, backslashes, "..", control
    // characters and DEL are refused.
    const std::pair<const char*, bool> cases[] = {
        {".jpg", true},  {".mpeg", true}, {"", true},      {".J P", true}, {"/x", false},  {"\\x", false},
        {"/../", false}, {"..", false},   {".a..", false}, {".\n", false}, {".\t", false}, {".\x7f", false},
    };
    for (const auto& [ext, ok] : cases) {
        EXPECT_EQ(IsSafeExtension(ext), ok) << ext;
        // ItemFileName agrees with IsSafeExtension on every case, and joins the base and the
        // extension unchanged.
        EXPECT_EQ(ItemFileName("SSIMG", ext).ok(), ok) << ext;
    }
    EXPECT_EQ(*ItemFileName("SSIMG", ".gif"), "SSIMG.gif");
}

TEST(Texts, Windows1252RoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string utf8 = Cp1252ToUtf8(all);
    // Bytes 0x80 to 0x9F map to characters outside Latin-1, as the euro sign and Ÿ show; 0xE9 maps
    // to é.
    EXPECT_EQ(Cp1252ToUtf8("\x80 \xE9 \x9F"), "\u20AC \u00E9 \u0178");
    auto back = Utf8ToCp1252(utf8);
    ASSERT_TRUE(back.has_value());
    // All 256 byte values come back unchanged, so each has its own UTF-8 form.
    EXPECT_EQ(*back, all);
    // A character that the code page lacks and a cut UTF-8 sequence both give no value rather than
    // a replacement.
    EXPECT_FALSE(Utf8ToCp1252("\u4E2D").has_value()) << "not in the code page";
    EXPECT_FALSE(Utf8ToCp1252("\xC3").has_value()) << "cut UTF-8";
}

} // namespace
} // namespace tessaviro
