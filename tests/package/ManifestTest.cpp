// The manifest as values: what WriteManifest writes, ParseManifest reads back.
#ifdef TESSAVIRO_PKG_TOOL

#include "tools/pkg/Manifest.h"

#include "package/support/PackageFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaviro::pkg {
namespace {

// Every member is left at its default value, so the round trip must hold even when nothing is set.
Manifest Defaults() {
    return {};
}

// Values sit at the edges of what each member holds: a negative Seconds, the largest 32-bit
// EffectSpeed, a colour with its top byte set, high and control bytes in texts, an item with no
// file, compressed items, and paddings. The writer must express each of these in a form the parser
// reads back equal.
Manifest EveryKind() {
    Manifest m;
    m.header.Seconds = -3;
    m.header.DisplayOrder = 2;
    m.header.StartColor = 0xFF112233;
    m.header.EndColor = 0;
    m.header.Loop = false;
    m.header.HideBehaviorTab = true;
    m.header.EffectSpeed = 2147483647;
    m.header.BackgroundExt = ".JPEG";
    m.overrides.BackgroundSize = 77;
    m.overrides.SlideCount = -1;
    m.extra.Title = "Caf\xE9 \x80 \"quoted\" back\\slash";
    m.extra.Readme = "line\r\nline\ttab \x01\x1F\x7F\x81\x8D\x8F\x90\x9D end";
    m.extra.Unused = {"a", "", "c", "", "", "", "\xFF"};
    m.extra.Effect = {0, 1, 116, 255};
    m.flashPlayer = "SWFLASH.OCX";
    m.preview = "preview.bmp";
    m.banner = "sub dir/banner \"x\".bmp";
    m.background = "background.JPEG";
    ManifestItem slide;
    slide.file = "slide-0.jpg";
    slide.record.Ext = ".jpg";
    slide.record.Caption = "\xE9t\xE9";
    slide.record.CaptionFontName = "Verdana";
    slide.record.CaptionColor = 0x00ABCDEF;
    slide.record.SizingMode = 3;
    m.slides.push_back(slide);
    ManifestItem empty; // no file: stored as an empty item, Ext as given (none)
    // Start and StoredSize are set on an item that has no file, so the manifest must carry these
    // record values even when there is nothing to load for the item.
    empty.Start = 1234;
    empty.StoredSize = -5;
    m.slides.push_back(empty);
    ManifestItem clip;
    clip.file = "slide-2.mpeg";
    clip.compressed = true;
    clip.record.Ext = ".mpeg";
    clip.Size = 99999;
    m.slides.push_back(clip);
    ManifestMask mask;
    mask.file = "mask-0.gif";
    mask.compressed = true;
    mask.record.MaskType = 7;
    m.masks.push_back(mask);
    ManifestItem melody;
    melody.file = "melody-0";
    melody.record.Ext = "";
    melody.record.Caption = "stored, not shown";
    m.melodies.push_back(melody);
    m.slideTablePadding = 3;
    // A padding of 1 << 30 (1073741824) checks that large paddings survive as numbers, as well as
    // the small ones above.
    m.maskTablePadding = 1 << 30;
    m.melodySectionPadding = 1;
    m.magic = "BREVINAXEL";
    // Level 0 is the low end of the accepted range; BadValuesSayWhere shows that 10 is refused.
    m.compressionLevel = 0;
    return m;
}

// AboutText holds each byte value from 1 to 255 once, in order, and License is 65535 bytes long,
// so both every non-zero byte and a long text must survive.
Manifest Texts255() {
    Manifest m;
    for (int b = 1; b < 256; ++b) {
        m.extra.AboutText.push_back(static_cast<char>(b));
    }
    m.extra.License = std::string(65535, 'L');
    m.header.BackgroundExt = ""; // no background, no extension
    return m;
}

// Each case is written, parsed, compared, then written again. The second write must equal the
// first byte for byte, so the text form is stable and not merely equivalent.
TEST(ManifestText, WrittenManifestsParseToTheSameValues) {
    const std::pair<const char*, Manifest> cases[] = {
        {"defaults", Defaults()},
        {"every kind of item and override", EveryKind()},
        {"every text byte", Texts255()},
    };
    for (const auto& [name, manifest] : cases) {
        SCOPED_TRACE(name);
        const QByteArray json = WriteManifest(manifest);
        Result<Manifest> back = ParseManifest(json);
        // A parse failure stops this case, and the message carries the JSON so the failing text
        // can be seen.
        ASSERT_TRUE(back.ok()) << back.error().Text() << "\n" << json.toStdString();
        EXPECT_TRUE(*back == manifest) << json.toStdString();
        EXPECT_EQ(WriteManifest(*back), json);
    }
}

// Derived fields come from the names alone: "sky.jpeg" gives BackgroundExt ".jpeg", a slide path
// gives its Ext, and each mask's type follows its extension (PNG 1, gif 2, bmp 0). A slide without
// a file keeps an empty Ext, and the nonexistent path parses because no file is opened.
TEST(ManifestText, ParsingAppliesDefaultsWithoutReadingFiles) {
    Result<Manifest> m = ParseManifest(R"({
        "background": "sky.jpeg",
        "slides": [{"file": "does/not/exist.mpeg"}, {"Caption": "empty"}],
        "masks": [{"file": "m.PNG"}, {"file": "m.gif"}, {"file": "m.bmp"}]
    })");
    ASSERT_TRUE(m.ok()) << m.error().Text();
    EXPECT_EQ(m->header.BackgroundExt, ".jpeg");
    // Seconds was not given, so it takes the default of 5.
    EXPECT_EQ(m->header.Seconds, 5);
    EXPECT_EQ(m->slides[0].record.Ext, ".mpeg");
    EXPECT_EQ(m->slides[0].file, "does/not/exist.mpeg");
    EXPECT_EQ(m->slides[1].record.Ext, "");
    // ".PNG" in upper case still gives type 1.
    EXPECT_EQ(m->masks[0].record.MaskType, 1);
    EXPECT_EQ(m->masks[1].record.MaskType, 2);
    EXPECT_EQ(m->masks[2].record.MaskType, 0);

    // Loading is where a missing file shows, named by its entry.
    const ManifestFileLoader none = [](const QString& path) -> Result<std::vector<uint8_t>> {
        return Fail("cannot read " + path.toStdString());
    };
    Result<PackageContent> content = LoadManifest(*m, none);
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.error().Text(), "background: cannot read sky.jpeg");
}

// Each message starts with the path to the bad value (key, array index, nested key). 2147483648 is
// one past the largest int32, an empty file string counts as no path, a text with a character
// outside Windows-1252 is refused, and a top-level array fails before any key is looked at.
TEST(ManifestText, BadValuesSayWhere) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"slides": [{"file": 5}]})", "slides[0].file: a file path is expected"},
        {R"({"melodies": [{}, {"file": ""}]})", "melodies[1].file: a file path is expected"},
        {R"({"banner": {"file": "b.bmp", "x": 1}})", "banner: unknown key \"x\""},
        {R"({"header": {"SlideCount": 2147483648}})", "header.SlideCount: 2147483648 is out of range"},
        {R"({"texts": {"Title": "\u4e2d"}})",
         "texts.Title: holds a character that Windows-1252 cannot store"},
        {R"({"padding": {"slideTable": -1}})", "padding.slideTable: -1 is out of range"},
        {R"({"compressionLevel": 10})", "compressionLevel: 10 is out of range"},
        {"[1]", "not a JSON object"},
    };
    for (const auto& [json, message] : cases) {
        Result<Manifest> m = ParseManifest(json);
        ASSERT_FALSE(m.ok()) << json;
        EXPECT_EQ(m.error().Text(), message);
    }
}

// The files of a streamed build are checked when loaded, as the reading loader checks
// them, and read only by the writer: the same package, and a file changed in between
// fails the write.
TEST(ManifestFiles, ReferencesBuildThePackageTheReadFilesBuild) {
    testing::ScratchDir dir;
    testing::WriteFileBytes(dir.File("a.jpg"), testing::PatternBytes(3000, 1));
    testing::WriteFileBytes(dir.File("b.mid"), testing::PatternBytes(900, 2));
    testing::WriteFileBytes(dir.File("sky.jpeg"), testing::PatternBytes(400, 3));
    // b.mid backs two entries, a compressed slide and a melody, so one file may be referred to
    // more than once.
    Result<Manifest> m = ParseManifest(R"({"background": "sky.jpeg",
        "slides": [{"file": "a.jpg"}, {"file": "b.mid", "compressed": true}], "melodies": [{"file": "b.mid"}]})");
    ASSERT_TRUE(m) << m.error().Text();
    const QString base = QString::fromStdString(dir.Path());
    // LoadManifest reads the file bytes into the content; LoadManifestStreamed only records
    // references, as the next assertion shows with slide 0 holding a file reference and no data.
    Result<PackageContent> read = LoadManifest(*m, FilesBeside(base));
    Result<PackageContent> referred = LoadManifestStreamed(*m, FileRefsBeside(base));
    ASSERT_TRUE(read && referred);
    ASSERT_TRUE(referred->slides[0].file && referred->slides[0].data.empty());
    // The package built from the read bytes is the expected output, and WritePackage must produce
    // exactly those bytes from the references.
    Result<PackageLayout> expected = BuildPackage(*read);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(WritePackage(*referred, dir.File("out.scr")));
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.scr")), expected->bytes);

    // Growing b.mid by one byte after the streamed load makes the next write fail with "b.mid
    // changed", so the writer checks each file against what was recorded when it was loaded.
    testing::WriteFileBytes(dir.File("b.mid"), testing::PatternBytes(901, 2));
    Status changed = WritePackage(*referred, dir.File("again.scr"));
    ASSERT_FALSE(changed);
    EXPECT_NE(changed.error().Text().find("b.mid changed"), std::string::npos) << changed.error().Text();

    // Both loaders refuse the same files, naming the entry.
    ::mkdir(dir.File("folder").c_str(), 0700);
    // A missing file, a directory and a device each fail in both loaders with the same message,
    // and that message begins with the entry "slides[0].file: ".
    for (const char* file : {"missing.jpg", "folder", "/dev/zero"}) {
        Manifest one;
        one.slides.push_back({file, false, {}, {}, {}, {}});
        Result<PackageContent> a = LoadManifest(one, FilesBeside(base));
        Result<PackageContent> b = LoadManifestStreamed(one, FileRefsBeside(base));
        ASSERT_FALSE(a) << file;
        ASSERT_FALSE(b) << file;
        EXPECT_EQ(a.error().Text(), b.error().Text());
        EXPECT_EQ(b.error().Text().rfind("slides[0].file: ", 0), 0u) << b.error().Text();
    }
}

} // namespace
} // namespace tessaviro::pkg

#endif
