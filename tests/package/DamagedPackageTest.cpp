/*
 * Feeds damaged packages to the reader and the extractor and checks that each failure comes with a
 * message and that nothing is written outside one private directory. Each test builds a package
 * from fixture content, damages it by cutting bytes or by overriding counts and sizes, and writes
 * it as saver.scr in its own scratch directory. Every package that still reads goes through
 * ExtractEverything, which extracts each embedded file both to disk and to memory and requires
 * both ways to agree. ExpectNothingOutside then checks both scratch directories, once all cases of
 * a test have run.
 */
#include "package/Extract.h"
#include "package/PackageReader.h"
#include "package/support/PackageFixtures.h"

#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaviro {
namespace {

using testing::ListTree;
using testing::PatternBytes;
using testing::ScratchDir;

// Tries every embedded file of a package the way the player does: into fixed names
// in one directory (the player's private one; here `dir`). Returns how many failed;
// every failure must be a clean one with a message.
int ExtractEverything(const Package& p, const std::string& dir) {
    // Pairs each embedded file with the extension its name gets: slides and melodies carry their
    // own Ext, masks take one from their mask type, the background takes the header's, and preview
    // and banner always get ".BMP".
    std::vector<std::pair<EmbeddedFile, std::string>> files;
    for (size_t i = 0; i < p.slides.size(); ++i) {
        files.emplace_back(SlideFile(p, i), p.slides[i].Ext);
    }
    for (size_t i = 0; i < p.masks.size(); ++i) {
        files.emplace_back(MaskFile(p, i), std::string(MaskExtension(p.masks[i].MaskType)));
    }
    for (size_t i = 0; i < p.melodies.size(); ++i) {
        files.emplace_back(MelodyFile(p, i), p.melodies[i].Ext);
    }
    files.emplace_back(BackgroundFile(p), p.header.BackgroundExt);
    files.emplace_back(PreviewFile(p), ".BMP");
    files.emplace_back(BannerFile(p), ".BMP");
    int failed = 0;
    for (const auto& [file, ext] : files) {
        // The name is "SS" plus the first three characters of the item name, inside dir; an
        // extension that ItemFileName refuses counts as a failure, and nothing is extracted for
        // it.
        auto name = ItemFileName(dir + "/SS" + file.item.substr(0, 3), ext);
        if (!name) {
            ++failed;
            continue;
        }
        Status s = ExtractEmbedded(p, file, *name);
        if (!s) {
            EXPECT_FALSE(s.error().message.empty());
            ++failed;
        }
        // Extraction to memory must succeed exactly when extraction to disk did, so both paths
        // reach the same verdict on every item.
        auto memory = ExtractEmbeddedToMemory(p, file);
        EXPECT_EQ(memory.ok(), s.ok()) << file.item;
    }
    return failed;
}

class DamagedPackages : public ::testing::Test {
protected:
    // Each test gets a fresh directory; mkdir returns nonzero if it already exists, and the test
    // then stops here.
    void SetUp() override { ASSERT_EQ(::mkdir(private_.c_str(), 0700), 0); }

    int ExtractEverything(const Package& p) { return tessaviro::ExtractEverything(p, private_); }

    // Nothing but files directly in the private directory may appear beside it, and
    // nothing at all beside the package.
    void ExpectNothingOutside() {
        for (const std::string& name : ListTree(root_.Path())) {
            // rfind with position 0 tests for the prefix "private". The slash search starts at
            // sizeof("private"), which is 8 because it counts the terminator, so it skips the
            // slash right after the prefix: "private/SSIMG.jpg" passes and "private/a/b" fails.
            EXPECT_EQ(name.rfind("private", 0), 0u) << name;
            EXPECT_EQ(name.find('/', sizeof("private")), std::string::npos) << name;
            EXPECT_EQ(name.find(".part-"), std::string::npos) << "partial file " << name;
        }
        // The work directory must still hold only the package itself, so extraction never wrote
        // beside it.
        EXPECT_EQ(ListTree(work_.Path()), std::vector<std::string>{"saver.scr"});
    }

    ScratchDir root_;
    std::string private_ = root_.File("private");
    ScratchDir work_;
    std::string path_ = work_.File("saver.scr");
};

// Cutting the file at, or removing, any section gives a clean error or clean
// per-item failures; nothing is written outside the private directory.
TEST_F(DamagedPackages, CutAtEverySectionBoundary) {
    PackageContent c = testing::RichContent();
    auto built = BuildPackage(c);
    ASSERT_TRUE(built.ok());
    // The package follows 1000 pattern bytes, so every section offset that BuildPackage reports is
    // shifted by base.
    std::vector<uint8_t> whole = PatternBytes(1000, 77); // a player in front
    whole.insert(whole.end(), built->bytes.begin(), built->bytes.end());
    const int64_t base = 1000;
    // Offsets in file order, from the start of the file through the end of the player bytes, each
    // section start, the header's start and end, to the file's size.
    const int64_t boundaries[] = {
        0,
        base,
        base + int64_t(c.flashPlayer.size()),
        base + int64_t(c.flashPlayer.size() + c.preview.size()),
        base + built->slideTable,
        base + built->maskTable,
        base + built->background,
        base + built->melodySection,
        base + built->extraData,
        base + built->header,
        base + built->header + kHeaderSize,
        int64_t(whole.size()),
    };
    int readable = 0;
    for (size_t i = 0; i < std::size(boundaries); ++i) {
        const int64_t at = boundaries[i];
        SCOPED_TRACE("boundary " + std::to_string(i) + " at " + std::to_string(at));
        // At offset 0 the first variant is empty and the second is the whole file; at the last
        // offset it is the other way round.
        const std::vector<std::vector<uint8_t>> variants = {
            {whole.begin(), whole.begin() + at}, // the end cut off
            {whole.begin() + at, whole.end()},   // the start cut off
        };
        for (const auto& bytes : variants) {
            testing::WriteFileBytes(path_, bytes);
            auto p = ReadPackage(path_);
            // An unreadable variant must still explain itself. A readable one is extracted, and
            // per-item failures are allowed there as long as each is clean.
            if (!p) {
                EXPECT_FALSE(p.error().Text().empty());
                continue;
            }
            ++readable;
            ExtractEverything(*p);
        }
        // Only when the next boundary lies strictly after this one: the last boundary has no next,
        // and equal offsets would remove nothing.
        if (i + 1 < std::size(boundaries) && boundaries[i + 1] > at) {
            // One section taken out; the trailer stays.
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + at);
            bytes.insert(bytes.end(), whole.begin() + boundaries[i + 1], whole.end());
            testing::WriteFileBytes(path_, bytes);
            auto p = ReadPackage(path_);
            if (p) {
                ++readable;
                ExtractEverything(*p);
            } else {
                EXPECT_FALSE(p.error().Text().empty());
            }
        }
    }
    EXPECT_GT(readable, 0) << "some cuts leave a readable package (the player's bytes, say)";
    ExpectNothingOutside();
}

struct Absurd {
    const char* name;
    void (*damage)(PackageContent&);
    // The text must appear somewhere in the read error, so a short word such as "texts" matches a
    // longer message.
    const char* readError; // nullptr: reading succeeds and the items fail one by one
};

TEST_F(DamagedPackages, AbsurdCountsAndSizes) {
    const Absurd cases[] = {
        {"huge slide count", [](PackageContent& c) { c.overrides.SlideCount = INT_MAX; },
         "slide table: 2147483647 records of 572 bytes do not fit"},
        {"huge mask count", [](PackageContent& c) { c.overrides.MaskCount = 1000000000; }, "mask table"},
        {"huge melody count", [](PackageContent& c) { c.overrides.MelodyCount = INT_MAX; }, "melody table"},
        {"negative table size", [](PackageContent& c) { c.overrides.SlideTableSize = INT_MIN; }, "texts"},
        {"huge section size", [](PackageContent& c) { c.overrides.MelodySectionSize = INT_MAX; }, "texts"},
        {"DataSize beyond the file", [](PackageContent& c) { c.overrides.DataSize = INT_MAX; }, "DataSize"},
        {"DataSize below the trailer", [](PackageContent& c) { c.overrides.DataSize = 173; }, "DataSize"},
        {"negative DataSize", [](PackageContent& c) { c.overrides.DataSize = -1; }, "DataSize"},
        {"texts longer than the package", [](PackageContent& c) { c.overrides.FlashPlayerSize = 0; },
         "texts"},
        {"huge background", [](PackageContent& c) { c.overrides.BackgroundSize = INT_MAX; }, nullptr},
        {"huge preview", [](PackageContent& c) { c.overrides.PreviewImageSize = INT_MAX; }, "texts"},
        {"item sizes at the limits",
         [](PackageContent& c) {
             c.slides[0].Size = INT_MAX;
             c.slides[1].Size = INT_MAX;
             c.slides[2].Start = INT_MIN;
             c.masks[0].StoredSize = INT_MAX;
             c.melodies[0].Start = INT_MAX;
             c.melodies[1].Size = INT_MIN;
         },
         nullptr},
        {"an Ext with a path in it",
         [](PackageContent& c) {
             // Extensions with a slash must be refused by ItemFileName, so these items fail
             // instead of being written outside the directory.
             c.slides[0].record.Ext = "/../x";
             c.header.BackgroundExt = "/tmp";
         },
         nullptr},
    };
    for (const Absurd& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from fresh content with one damage applied, written over the same
        // package path.
        PackageContent c = testing::RichContent();
        k.damage(c);
        testing::WriteFixture(c, path_);
        auto p = ReadPackage(path_);
        if (k.readError) {
            ASSERT_FALSE(p.ok());
            EXPECT_NE(p.error().Text().find(k.readError), std::string::npos) << p.error().Text();
            continue;
        }
        ASSERT_TRUE(p.ok()) << p.error().Text();
        // A case that reads must still have at least one item that fails to extract.
        EXPECT_GT(ExtractEverything(*p), 0);
    }
    ExpectNothingOutside();
}

} // namespace
} // namespace tessaviro
