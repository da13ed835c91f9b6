// The streaming writer against the package in memory: the same bytes from files read in
// chunks, and never a partial or oversized output.
#include "package/PackageOutput.h"
#include "package/PackageWriter.h"
#include "package/support/PackageFixtures.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace tessaviro {
namespace {

using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Compressible and not: a file larger than a chunk reads in several.
std::vector<uint8_t> LargeBytes(uint32_t seed) {
    // Two chunks plus 12345 bytes, so reading takes three chunks. Every third byte is set to i >>
    // 12, which stays the same for runs of 4096 offsets, mixing repeated and patterned data.
    std::vector<uint8_t> out = PatternBytes(size_t(kChunkBytes) * 2 + 12345, seed);
    for (size_t i = 0; i < out.size(); i += 3) {
        out[i] = uint8_t(i >> 12);
    }
    return out;
}

// The content with every other stored file moved out of memory into a file of `dir`,
// so that files, bytes in memory and both side by side are all written.
PackageContent MovedToFiles(PackageContent c, const ScratchDir& dir) {
    // `n` counts every call to `move`, empty sections included, and only calls made while `n` is
    // even move anything. The first call moves and writes source1, the second is skipped, and so
    // on.
    int n = 0;
    // A section without bytes stays without a file: a file, even an empty one, is content.
    const auto move = [&](std::vector<uint8_t>& data, std::optional<FileRef>& file, bool item = false) {
        if (n++ % 2 == 1 || (!item && data.empty())) {
            return;
        }
        const std::string path = dir.File("source" + std::to_string(n));
        WriteFileBytes(path, data);
        file = FileRef{path, int64_t(data.size())};
        // Three bytes replace the data. If the writer read these instead of the file, the output
        // would differ from `expected`.
        data = PatternBytes(3, 99); // never read: the file stands for it
    };
    move(c.flashPlayer, c.flashPlayerFile);
    move(c.preview, c.previewFile);
    move(c.banner, c.bannerFile);
    move(c.background, c.backgroundFile);
    for (auto& item : c.slides) {
        move(item.data, item.file, true);
    }
    for (auto& mask : c.masks) {
        move(mask.data, mask.file, true);
    }
    for (auto& item : c.melodies) {
        move(item.data, item.file, true);
    }
    return c;
}

// `make` builds the content, and `player` puts a player file in front of the package.
struct ContentCase {
    const char* name;
    PackageContent (*make)();
    bool player;
};

PackageContent Rich() {
    return testing::RichContent();
}

// Each stored file here spans three chunks, plain and compressed, at zlib level 6.
PackageContent LargeFiles() {
    PackageContent c;
    c.slides.push_back(testing::Item(".jpg", LargeBytes(1)));
    c.slides.push_back(testing::Item(".bmp", LargeBytes(2), true));
    c.melodies.push_back(testing::Item(".mp3", LargeBytes(3)));
    c.background = LargeBytes(4);
    c.compressionLevel = 6;
    return c;
}

// Overridden counts and sizes, an odd Start and StoredSize, zero Size and another magic. The
// streaming writer must reproduce even values that contradict the content.
PackageContent PaddedAndOverridden() {
    PackageContent c = testing::RichContent();
    c.slideTablePadding = 40;
    c.maskTablePadding = 3;
    c.melodySectionPadding = 100;
    c.overrides.DataSize = 12;
    c.overrides.SlideCount = 9;
    c.overrides.BackgroundStoredSize = 1;
    c.slides[0].Start = -5;
    c.masks[1].StoredSize = 7;
    c.melodies[1].Size = 0;
    c.magic = "0123456789";
    return c;
}

PackageContent EmptyFiles() {
    PackageContent c;
    c.slides.push_back(testing::Item(".jpg", {}));
    c.slides.push_back(testing::Item(".png", {}, true));
    c.masks.push_back({MaskRecord{}, {}, true, {}, {}, {}});
    c.melodies.push_back(testing::Item(".mid", {}));
    return c;
}

const ContentCase kContents[] = {
    {"something in every section", Rich, false},
    {"something in every section, behind a player", Rich, true},
    {"files of several chunks, plain and compressed", LargeFiles, true},
    {"padding, overrides and another magic", PaddedAndOverridden, false},
    {"empty files, plain and compressed", EmptyFiles, false},
};

TEST(StreamedWrite, GivesTheBytesOfThePackageInMemory) {
    for (const ContentCase& c : kContents) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const PackageContent inMemory = c.make();
        // `fromFiles` writes its source files into `dir`, which this case's ScratchDir owns.
        const PackageContent fromFiles = MovedToFiles(inMemory, dir);
        Result<PackageLayout> expected = BuildPackage(inMemory);
        ASSERT_TRUE(expected) << expected.error().Text();

        std::vector<uint8_t> player;
        if (c.player) {
            // 70000 bytes, more than one chunk of player to copy ahead of the package.
            player = PatternBytes(70000, 5);
            WriteFileBytes(dir.File("player"), player);
        }
        std::map<std::string, int> reported;
        WriteControl control;
        // Counts `stored` calls by part name, so a part reported twice or never shows up in the
        // checks below.
        control.stored = [&](const PartRef& part) { ++reported[PartName(part)]; };
        const std::string out = dir.File("out.scr");
        // An empty player path writes the package alone.
        Status written = WritePackage(fromFiles, out, c.player ? dir.File("player") : std::string(), control);
        ASSERT_TRUE(written) << written.error().Text();

        // The output must be the player's bytes followed by exactly the in-memory package.
        std::vector<uint8_t> whole = player;
        whole.insert(whole.end(), expected->bytes.begin(), expected->bytes.end());
        EXPECT_EQ(ReadFileBytes(out), whole);
        // The output is executable exactly when a player precedes the package.
        EXPECT_EQ(::access(out.c_str(), X_OK) == 0, c.player);

        // Every stored file is reported once when done.
        const size_t files = inMemory.slides.size() + inMemory.masks.size() + inMemory.melodies.size() +
                             !inMemory.flashPlayer.empty() + !inMemory.preview.empty() +
                             !inMemory.banner.empty() + !inMemory.background.empty();
        EXPECT_EQ(reported.size(), files);
        EXPECT_TRUE(
            std::all_of(reported.begin(), reported.end(), [](const auto& r) { return r.second == 1; }));

        // The package in memory of the same files.
        Result<PackageLayout> read = BuildPackage(fromFiles);
        ASSERT_TRUE(read) << read.error().Text();
        EXPECT_EQ(read->bytes, expected->bytes);
        EXPECT_EQ(read->melodySection, expected->melodySection);
    }
}

// What a failed write must leave: the earlier output as it was and nothing beside it.
void ExpectNothingWritten(const ScratchDir& dir, const std::string& out, std::vector<std::string> sources) {
    // The old three-byte output must remain, and the folder must hold only the sources and
    // out.scr, so no partial or temporary file is left.
    EXPECT_EQ(ReadFileBytes(out), std::vector<uint8_t>({'o', 'l', 'd'}));
    sources.push_back("out.scr");
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(testing::ListTree(dir.Path()), sources);
}

TEST(StreamedWrite, AFileOfAnotherSizeThanItsLayoutFailsTheWrite) {
    struct Case {
        const char* name;
        int64_t change; // bytes the file gained after its size was taken
        bool compressed;
    };
    const Case cases[] = {
        {"grown, plain", 1, false},
        {"grown, compressed", 1, true},
        {"shrunk, plain", -1, false},
        {"shrunk, compressed", -1, true},
        {"emptied, plain", -int64_t(kChunkBytes) - 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string out = dir.File("out.scr");
        WriteFileBytes(out, {'o', 'l', 'd'});
        // The layout is given kChunkBytes + 10 bytes while the file on disk has `change` more or
        // fewer. Plain and compressed reads both have to catch the difference.
        const int64_t size = kChunkBytes + 10;
        WriteFileBytes(dir.File("photo.jpg"), PatternBytes(size_t(size + c.change), 7));

        PackageContent content;
        content.slides.push_back(testing::Item(".jpg", PatternBytes(50, 1)));
        // Slide 0 stays in memory, so the failure has to name slide 1.
        content.slides.push_back(testing::Item(".jpg", {}, c.compressed));
        content.slides.back().file = FileRef{dir.File("photo.jpg"), size};
        Status written = WritePackage(content, out, {});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().item, "slide 1");
        EXPECT_NE(written.error().message.find(dir.File("photo.jpg") + " changed"), std::string::npos)
            << written.error().Text();
        ExpectNothingWritten(dir, out, {"photo.jpg"});
        // Building in memory from the changed file fails too.
        EXPECT_FALSE(BuildPackage(content));
    }
}

TEST(StreamedWrite, APackagePastTwoGibibytesIsRefusedBeforeAnythingIsRead) {
    // The files are never there: sizes alone decide, before a byte is read or written.
    constexpr int64_t kMax = 0x7fffffff;
    struct Case {
        const char* name;
        std::vector<int64_t> slides;
        int32_t padding;
        const char* refused; // the file the error names
    };
    // Each case is refused for a different reason: one size alone, a sum of sizes, table padding,
    // or the header after the files. The error names the item at fault.
    const Case cases[] = {
        {"one file too large for its size field", {kMax + 1}, 0, "slide 0 ("},
        {"the second file passes the end", {kMax - 2000, 1000}, 0, "slide 1 ("},
        {"the table's padding pushes a file past it", {kMax - 1200}, 1000, "slide 0 ("},
        {"the header no longer fits", {kMax - 700}, 0, "texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string out = dir.File("out.scr");
        WriteFileBytes(out, {'o', 'l', 'd'});
        PackageContent content;
        for (size_t i = 0; i < c.slides.size(); ++i) {
            content.slides.push_back(testing::Item(".jpg", {}));
            content.slides.back().file = FileRef{dir.File("missing" + std::to_string(i)), c.slides[i]};
        }
        content.slideTablePadding = c.padding;
        Status written = WritePackage(content, out, {});
        ASSERT_FALSE(written);
        // rfind at position 0 checks that the error's item starts with `refused`, e.g. "slide 0
        // (".
        EXPECT_EQ(written.error().item.rfind(c.refused, 0), 0u) << written.error().Text();
        // The missing files were never opened or created, so only out.scr remains.
        ExpectNothingWritten(dir, out, {});
    }
}

TEST(StreamedWrite, ACancelBetweenChunksOfAFileLeavesNoOutput) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        ScratchDir dir;
        const std::string out = dir.File("out.scr");
        WriteFileBytes(out, {'o', 'l', 'd'});
        WriteFileBytes(dir.File("clip.mpeg"), LargeBytes(9));
        WriteFileBytes(dir.File("player"), PatternBytes(100, 3));
        PackageContent content;
        content.slides.push_back(testing::Item(".mpeg", {}, compressed));
        // LargeBytes is deterministic, so calling it again gives the size of the file just
        // written.
        content.slides.back().file = FileRef{dir.File("clip.mpeg"), int64_t(LargeBytes(9).size())};

        std::atomic<bool> cancel = false;
        std::vector<int64_t> chunks;
        WriteControl control;
        control.cancel = &cancel;
        // Sets `cancel` in the first chunk callback, so the write must stop before the clip's
        // second chunk.
        control.chunk = [&](const PartRef&, int64_t done) {
            chunks.push_back(done);
            cancel = true;
        };
        Status written = WritePackage(content, out, dir.File("player"), control);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find("cancelled"), std::string::npos) << written.error().Text();
        // Exactly one chunk was reported, showing that the cancel took effect inside the file and
        // not after it.
        EXPECT_EQ(chunks, std::vector<int64_t>({kChunkBytes})); // stopped inside the file
        ExpectNothingWritten(dir, out, {"clip.mpeg", "player"});
    }
}

} // namespace
} // namespace tessaviro
