// extract writes a project, build makes the same package of it: byte for byte, bare
// or after a player, wherever the project folder is moved.
#ifdef TESSAVIRO_PKG_TOOL

#include "package/PackageWriter.h"
#include "package/support/PackageFixtures.h"
#include "tools/pkg/ExtractProject.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace tessaviro {
namespace {

using testing::Item;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::ScratchDir;

// Outcome of one run of the tool: `status` is the exit code, or -1 when the process did not exit
// normally, and `err` is everything it wrote to stderr.
struct ToolRun {
    int status = -1;
    std::string err;
};

class RoundTrip : public ::testing::Test {
protected:
    // Runs the tool binary through the shell with `args` spliced in as given, so callers wrap
    // paths with Quoted. Stdout is discarded and stderr goes to err.txt in the scratch folder,
    // which is read back and then removed before returning.
    ToolRun Tool(const std::string& args) {
        const std::string err = dir_.File("err.txt");
        const std::string command =
            "'" + std::string(TESSAVIRO_PKG_TOOL) + "' " + args + " >/dev/null 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        const auto bytes = ReadFileBytes(err);
        ::unlink(err.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(bytes.begin(), bytes.end())};
    }

    // Wraps a scratch-folder path in single quotes so a shell command takes it as one word.
    std::string Quoted(const std::string& name) { return "'" + dir_.File(name) + "'"; }

    // Extracts `saver` into a folder, moves the folder, and builds it again as `out`
    // with `buildArgs` (--bare or --player). Returns extract's stderr.
    std::string ExtractMoveBuild(const std::string& saver, const std::string& out,
                                 const std::string& buildArgs) {
        // The project folder is named after the package, e.g. "bare.scr" becomes
        // "bare.scr.project".
        const std::string folder = saver + ".project";
        ToolRun extract = Tool("extract " + Quoted(saver) + " " + Quoted(folder));
        EXPECT_EQ(extract.status, 0) << extract.err;
        // Moving the folder after extraction shows that the manifest does not depend on where it
        // was first written. The test removes "moved" after each case, so a later case can rename
        // into it again.
        std::filesystem::create_directory(dir_.File("moved"));
        std::filesystem::rename(dir_.File(folder), dir_.File("moved/" + folder));
        ToolRun build = Tool("build " + Quoted("moved/" + folder + "/manifest.json") + " -o " + Quoted(out) +
                             " " + buildArgs);
        EXPECT_EQ(build.status, 0) << build.err;
        // Only extract's stderr is returned; callers expect it to be empty, meaning nothing was
        // noted as not kept.
        return extract.err;
    }

    ScratchDir dir_;
};

// Rich content at a chosen zlib level, so the extractor has to find that level again for the
// streams to rebuild byte for byte.
PackageContent Leveled(int level) {
    PackageContent c = testing::RichContent();
    c.compressionLevel = level;
    return c;
}

// Padding after the slide table, the mask table and the melody section, which the manifest must
// carry for the rebuild to match.
PackageContent Padded() {
    PackageContent c = testing::RichContent();
    c.slideTablePadding = 7;
    c.maskTablePadding = 1;
    c.melodySectionPadding = 1000;
    return c;
}

// No background, no texts, nothing but one slide.
PackageContent Bare() {
    PackageContent c;
    c.slides.push_back(Item(".jpg", PatternBytes(500, 1)));
    return c;
}

// Texts with every nonzero byte value and Windows-1252 punctuation, so the manifest's text
// encoding must round-trip each byte exactly.
PackageContent Windows1252Texts() {
    PackageContent c = testing::RichContent();
    std::string every;
    for (int b = 1; b < 256; ++b) {
        every.push_back(static_cast<char>(b));
    }
    c.extra.Title = every;
    // Empty strings mixed with the quote, the backslash and the newline, which JSON must escape in
    // manifest.json.
    c.extra.Unused = {"\x80", "", "\x81\x8D\x8F\x90\x9D", "", "\"", "\\", "\n"};
    c.slides[0].record.Caption = "\xE9t\xE9 \x93quoted\x94";
    c.slides[0].record.CaptionFontName = "Fran\xE7ois";
    c.slides[2].record.Ext = ".j\xE9g"; // a file name in UTF-8
    c.header.BackgroundExt = ".\xC6";
    return c;
}

// Items without a file, a compressed empty file, and record values that take no bytes.
PackageContent EmptyItems() {
    PackageContent c;
    c.slides.push_back(Item(".jpg", {}));
    c.slides.push_back(Item(".bmp", {}, true));
    c.slides.push_back(Item(".gif", PatternBytes(300, 2), true));
    c.slides.push_back(Item("", {}));
    // A Start and a negative StoredSize on an item with neither an extension nor bytes: record
    // values the manifest must carry as they are.
    c.slides.back().Start = 123456;
    c.slides.back().StoredSize = -5;
    c.melodies.push_back(Item(".mid", {}));
    c.melodies.push_back(Item(".mid", PatternBytes(40, 3)));
    c.melodies.back().StoredSize = -1;
    // Header overrides, including a negative mask count, that differ from what the content itself
    // would give.
    c.overrides.BackgroundSize = 77;
    c.overrides.MaskCount = -2;
    return c;
}

// Eleven slides, the second one's extension running into the eleventh's number.
PackageContent CollidingNames() {
    PackageContent c;
    for (int i = 0; i < 11; ++i) {
        c.slides.push_back(Item(".jpg", PatternBytes(50, uint32_t(i))));
    }
    // "slide-1" plus "0.jpg" would spell "slide-10.jpg", the eleventh slide's name.
    // TheReportNamesEveryFileOnce shows it becomes "slide-1_20.jpg".
    c.slides[1].record.Ext = "0.jpg";
    // No extension gives the bare name "slide-2", and ".JPG" keeps its case.
    c.slides[2].record.Ext = "";
    c.slides[3].record.Ext = ".JPG";
    c.melodies.push_back(Item("", PatternBytes(10, 99)));
    return c;
}

// A stream that ends before the record's Size: the file is what it makes.
PackageContent ShortStream() {
    PackageContent c;
    c.slides.push_back(Item(".bmp", PatternBytes(5000, 6), true));
    // The record claims 9000 bytes, but the stream inflates to only 5000.
    c.slides[0].Size = 9000;
    return c;
}

// Sets flags and odd values on the header and on the records: negative seconds, an all-ones
// colour, a caption on a melody and an unusual mask type. Each must pass through the manifest
// unchanged.
PackageContent EveryHeaderValue() {
    PackageContent c = testing::RichContent();
    c.header.Seconds = -1;
    c.header.BackgroundPictureMode = 3;
    c.header.RandomStyle = c.header.NewBackgroundPerSlide = c.header.Mute = c.header.ShuffleMelody = true;
    c.header.DesktopStart = c.header.IntroItem = c.header.HideGeneralTab = c.header.HidePositionTab = true;
    c.header.Loop = c.header.ExitMouseMove = c.header.ExitMouseButton = c.header.ExitKeyboard = false;
    c.header.StartColor = 0xFFFFFFFF;
    c.slides[0].record.CaptionTransparent = 0;
    c.slides[0].record.ItemSeconds = -1;
    c.melodies[0].record.Caption = "stored for a melody too";
    c.masks[0].record.MaskType = 200;
    return c;
}

// One row of kPackages: `name` labels the failures through SCOPED_TRACE, and `make` builds a fresh
// content.
struct Case {
    const char* name;
    std::function<PackageContent()> make;
};

const Case kPackages[] = {
    {"every kind of item", testing::RichContent}, {"zlib level 0", [] { return Leveled(0); }},
    {"zlib level 1", [] { return Leveled(1); }},  {"zlib level 5", [] { return Leveled(5); }},
    {"zlib level 6", [] { return Leveled(6); }},  {"padding", Padded},
    {"no background and no texts", Bare},         {"nothing at all", [] { return PackageContent(); }},
    {"Windows-1252 texts", Windows1252Texts},     {"empty items", EmptyItems},
    {"colliding names", CollidingNames},          {"stream shorter than Size", ShortStream},
    {"every header value", EveryHeaderValue},
};

TEST_F(RoundTrip, ExtractedProjectsBuildTheSamePackage) {
    testing::WriteFileBytes(dir_.File("player"), PatternBytes(3000, 77));
    for (const Case& k : kPackages) {
        SCOPED_TRACE(k.name);
        const PackageContent content = k.make();
        // Each case gives two packages: bare.scr from the fixture writer, and "saver" from
        // WritePackage behind the player. Each must come back identical from its own build mode.
        testing::WriteFixture(content, dir_.File("bare.scr"));
        ASSERT_TRUE(WritePackage(content, dir_.File("saver"), dir_.File("player")).ok());

        EXPECT_EQ(ExtractMoveBuild("bare.scr", "rebuilt.scr", "--bare"), "");
        EXPECT_EQ(ReadFileBytes(dir_.File("rebuilt.scr")), ReadFileBytes(dir_.File("bare.scr")));
        EXPECT_EQ(ExtractMoveBuild("saver", "rebuilt", "--player " + Quoted("player")), "");
        EXPECT_EQ(ReadFileBytes(dir_.File("rebuilt")), ReadFileBytes(dir_.File("saver")));
        // Clears "moved" so the next case's rename has an empty destination; renaming onto a
        // non-empty directory fails.
        std::filesystem::remove_all(dir_.File("moved"));
    }
}

TEST_F(RoundTrip, TheReportNamesEveryFileOnce) {
    testing::WriteFixture(CollidingNames(), dir_.File("names.scr"));
    Result<pkg::ExtractReport> report = pkg::ExtractProject(dir_.File("names.scr"), dir_.File("out"));
    ASSERT_TRUE(report.ok()) << report.error().Text();
    EXPECT_TRUE(report->notes.empty());
    // The adjacent literals "slide-1_2" "0.jpg" join into "slide-1_20.jpg", so the list has 13
    // names: the items in package order, then manifest.json last.
    EXPECT_EQ(report->files,
              (std::vector<std::string>{"slide-0.jpg",
                                        "slide-1_2"
                                        "0.jpg",
                                        "slide-2", "slide-3.JPG", "slide-4.jpg", "slide-5.jpg", "slide-6.jpg",
                                        "slide-7.jpg", "slide-8.jpg", "slide-9.jpg", "slide-10.jpg",
                                        "melody-0", "manifest.json"}));
    // Sorting a copy makes the comparison with the folder listing independent of the report's
    // order.
    auto tree = report->files;
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(testing::ListTree(dir_.File("out")), tree);
    // The manifest keeps the file's disambiguated name apart from the record's Ext, so the rebuild
    // still stores "0.jpg".
    EXPECT_EQ(report->manifest.slides[1].file, "slide-1_20.jpg");
    EXPECT_EQ(report->manifest.slides[1].record.Ext, "0.jpg");
}

// Changes one byte and records its offset, so the test can later demand that exactly these offsets
// differ.
void Patch(std::vector<uint8_t>& bytes, size_t at, uint8_t value, std::vector<size_t>& patched) {
    bytes[at] = value;
    patched.push_back(at);
}

// Bytes no manifest field holds: each is noted on its own line, and the rebuild
// differs from the original in those bytes and nowhere else.
TEST_F(RoundTrip, BytesAManifestCannotSayAreNotedAndOnlyThoseDiffer) {
    const PackageContent content = testing::RichContent();
    const PackageLayout layout = testing::WriteFixture(content, dir_.File("pristine.scr"));
    std::vector<uint8_t> bytes = layout.bytes;
    std::vector<size_t> patched;
    // Offsets 83 and 88 are taken from the header's start, as the trailing comments name them.
    const auto header = size_t(layout.header);
    Patch(bytes, header + 83, 0x5A, patched); // Reserved83
    Patch(bytes, header + 88, 2, patched);    // Loop, stored as 2
    // The second slide record starts one kItemRecordSize after the start of the slide table.
    const auto slide1 = size_t(layout.slideTable) + kItemRecordSize;
    Patch(bytes, slide1 + 18, 0x11, patched);       // Reserved17
    Patch(bytes, slide1 + 296 + 200, 'x', patched); // after the Caption's text
    const auto mask0 = size_t(layout.maskTable);
    Patch(bytes, mask0 + 15, 0x22, patched); // Reserved13
    testing::WriteFileBytes(dir_.File("odd.scr"), bytes);

    ToolRun extract = Tool("extract " + Quoted("odd.scr") + " " + Quoted("odd"));
    EXPECT_EQ(extract.status, 0) << extract.err;
    // Each patch must give its own note naming the section, the item index and the field.
    for (const char* note : {
             "not kept: header: the reserved bytes Reserved83 are not zero",
             "not kept: header: Loop is stored as the byte 2; a manifest keeps it as true (1)",
             "not kept: slide 1: the reserved bytes Reserved17 are not zero",
             "not kept: slide 1: Caption holds bytes beyond its text",
             "not kept: mask 0: the reserved bytes Reserved13 are not zero",
         }) {
        EXPECT_NE(extract.err.find(note), std::string::npos) << note << "\n" << extract.err;
    }
    // Five patches and five lines of stderr: nothing else may be noted.
    EXPECT_EQ(std::count(extract.err.begin(), extract.err.end(), '\n'), 5) << extract.err;
    ASSERT_EQ(
        Tool("build " + Quoted("odd/manifest.json") + " -o " + Quoted("rebuilt.scr") + " --bare").status, 0);
    const auto rebuilt = ReadFileBytes(dir_.File("rebuilt.scr"));
    // The patches changed bytes in place, so the rebuild must keep the length. The loop then
    // collects every offset where it disagrees.
    ASSERT_EQ(rebuilt.size(), bytes.size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (rebuilt[i] != bytes[i]) {
            differ.push_back(i);
        }
    }
    std::sort(patched.begin(), patched.end());
    // The rebuild writes back what a manifest can say (zero reserved bytes, Loop as 1, nothing
    // after the Caption's text). So it differs only at the patched offsets and equals the pristine
    // package.
    EXPECT_EQ(differ, patched);
    EXPECT_EQ(rebuilt, layout.bytes);
}

// Bytes between the texts and the header belong to nothing: the rebuild leaves them
// out and is the package without them.
TEST_F(RoundTrip, BytesBetweenSectionsAreLeftOut) {
    const PackageLayout layout = testing::WriteFixture(testing::RichContent(), dir_.File("pristine.scr"));
    std::vector<uint8_t> bytes = layout.bytes;
    // Nine 0xEE bytes are inserted just before the header, so the header now starts 9 bytes later.
    bytes.insert(bytes.begin() + layout.header, 9, 0xEE);
    // The shifted header's first four bytes get the new file length, least significant byte first.
    // For example, a length of 0x00012345 is stored as 45 23 01 00.
    const uint32_t dataSize = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(layout.header) + 9 + size_t(i)] = uint8_t(dataSize >> (8 * i));
    }
    testing::WriteFileBytes(dir_.File("gap.scr"), bytes);
    ToolRun extract = Tool("extract " + Quoted("gap.scr") + " " + Quoted("gap"));
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_NE(extract.err.find("not kept: texts: the 9 bytes between the texts and the header"),
              std::string::npos)
        << extract.err;
    ASSERT_EQ(
        Tool("build " + Quoted("gap/manifest.json") + " -o " + Quoted("rebuilt.scr") + " --bare").status, 0);
    // The extractor drops the gap, so the rebuild equals the package without the nine bytes.
    EXPECT_EQ(ReadFileBytes(dir_.File("rebuilt.scr")), layout.bytes);
}

// Streams zlib does not make again from their files: noted, and the rebuild holds the
// same files (a new extraction of it gives them back) in new streams.
TEST_F(RoundTrip, StreamsNoLevelMakesAreNoted) {
    PackageContent c;
    c.slides.push_back(Item(".bmp", PatternBytes(5000, 7), true));
    c.slides[0].Size = 3000; // the stream holds more than the record's file
    // A second, ordinary compressed slide shows that only the cut stream is noted.
    c.slides.push_back(Item(".gif", PatternBytes(800, 8), true));
    testing::WriteFixture(c, dir_.File("cut.scr"));
    Result<pkg::ExtractReport> report = pkg::ExtractProject(dir_.File("cut.scr"), dir_.File("cut"));
    ASSERT_TRUE(report.ok()) << report.error().Text();
    EXPECT_EQ(report->notes,
              (std::vector<std::string>{"slide 0: no zlib level makes its stored stream from its "
                                        "file, so the rebuild compresses it at level 9"}));
    // The level for the whole project falls back to 9 when a stream matches no level.
    EXPECT_EQ(report->manifest.compressionLevel, 9);
    ASSERT_EQ(
        Tool("build " + Quoted("cut/manifest.json") + " -o " + Quoted("rebuilt.scr") + " --bare").status, 0);
    // The rebuilt streams differ from the originals, so equality is checked on the files that a
    // second extraction gives.
    ASSERT_EQ(Tool("extract " + Quoted("rebuilt.scr") + " " + Quoted("again")).status, 0);
    for (const char* name : {"slide-0.bmp", "slide-1.gif"}) {
        EXPECT_EQ(ReadFileBytes(dir_.File(std::string("again/") + name)),
                  ReadFileBytes(dir_.File(std::string("cut/") + name)))
            << name;
    }
}

// An item that cannot be read: exit 1, and no manifest, not even an earlier one.
TEST_F(RoundTrip, DamagedPackagesGiveNoManifest) {
    testing::WriteFixture(testing::RichContent(), dir_.File("good.scr"));
    PackageContent bad = testing::RichContent();
    // A stored size of 3 leaves melody 1 unreadable, so extraction fails on that item.
    bad.melodies[1].StoredSize = 3;
    testing::WriteFixture(bad, dir_.File("bad.scr"));
    PackageContent wrongCase = testing::RichContent();
    // A different magic, so no package is found at all.
    wrongCase.magic = "BREVINAXEL";
    testing::WriteFixture(wrongCase, dir_.File("case.scr"));

    // A good extraction first leaves a manifest in "out", which the failing runs into the same
    // folder must remove.
    ASSERT_EQ(Tool("extract " + Quoted("good.scr") + " " + Quoted("out")).status, 0);
    ASSERT_EQ(access(dir_.File("out/manifest.json").c_str(), F_OK), 0);
    for (const char* saver : {"bad.scr", "case.scr"}) {
        SCOPED_TRACE(saver);
        ToolRun run = Tool("extract " + Quoted(saver) + " " + Quoted("out"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(saver == std::string("bad.scr") ? "melody 1: " : "no package found"),
                  std::string::npos)
            << run.err;
    }
    // After the failed runs, no manifest from the earlier good run is left.
    EXPECT_EQ(access(dir_.File("out/manifest.json").c_str(), F_OK), -1);
    // The library call itself succeeds and reports the damage in `failures`, with no manifest
    // written or listed among the files.
    Result<pkg::ExtractReport> report = pkg::ExtractProject(dir_.File("bad.scr"), dir_.File("lib"));
    ASSERT_TRUE(report.ok());
    EXPECT_FALSE(report->ManifestWritten());
    ASSERT_EQ(report->failures.size(), 1u);
    EXPECT_EQ(report->failures[0].item, "melody 1");
    EXPECT_EQ(std::count(report->files.begin(), report->files.end(), "manifest.json"), 0);
}

} // namespace
} // namespace tessaviro

#endif
