// Runs the built tessaviro-pkg the way a person would.
#ifdef TESSAVIRO_PKG_TOOL

#include "package/PackageWriter.h"
#include "package/support/PackageFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tessaviro {
namespace {

using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::ScratchDir;

// The exit status, or -1 when the tool did not exit normally, and the text of stdout and stderr.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

class PkgTool : public ::testing::Test {
protected:
    // `limitKiB` caps the tool's address space, so an allocation sized from a hostile
    // header would fail the run.
    ToolRun Tool(const std::string& args, long limitKiB = 0) {
        // The shell command puts the tool's path in single quotes and sends stdout and stderr to
        // out.txt and err.txt in the scratch directory. args are passed as given, so callers quote
        // their own paths.
        std::string command = "'" + std::string(TESSAVIRO_PKG_TOOL) + "' " + args + " >'" +
                              dir_.File("out.txt") + "' 2>'" + dir_.File("err.txt") + "'";
        if (limitKiB > 0) {
            // ulimit runs in the same shell just before the tool, so the cap applies to that run.
            command = "ulimit -v " + std::to_string(limitKiB) + "; " + command;
        }
        ToolRun run;
        const int raw = std::system(command.c_str());
        // A run ended by a signal gets -1, which no exit code can equal.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadText(dir_.File("out.txt"));
        run.err = ReadText(dir_.File("err.txt"));
        ::unlink(dir_.File("out.txt").c_str());
        ::unlink(dir_.File("err.txt").c_str());
        return run;
    }

    // Runs inspect, expects status 0 and a JSON object on stdout, and returns that object, empty
    // when parsing fails.
    QJsonObject Inspect(const std::string& file) {
        ToolRun run = Tool("inspect '" + file + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        QJsonParseError error{};
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
        EXPECT_TRUE(doc.isObject()) << error.errorString().toStdString() << "\n" << run.out;
        return doc.object();
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        testing::WriteFileBytes(dir_.File(name), bytes);
    }
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(dir_.File(name)) << text;
    }

    ScratchDir dir_;
};

TEST_F(PkgTool, BuildInspectExtractRoundTrip) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a.jpg", PatternBytes(3000, 1)},   {"b.mpeg", PatternBytes(70000, 2)},
        {"m.png", PatternBytes(90, 3)},     {"n.gif", PatternBytes(91, 4)},
        {"t.mid", PatternBytes(500, 5)},    {"u.mp3", PatternBytes(9000, 6)},
        {"bg.jpeg", PatternBytes(4000, 7)}, {"p.bmp", PatternBytes(600, 8)},
        {"k.bmp", PatternBytes(700, 9)},    {"f.ocx", PatternBytes(800, 10)},
    };
    for (const auto& [name, bytes] : files) {
        Write(name, bytes);
    }
    // Colours are given both as a hex string and as a plain number; the Title holds non-ASCII
    // characters; and two of each kind of item are compressed.
    WriteText("saver.json", R"({
        "header": {"Seconds": 12, "DisplayOrder": 1, "StartColor": "0x00112233", "EndColor": 4259648,
                   "BackgroundStyle": 6, "RandomColors": true, "Loop": false, "PlayOneRandom": true,
                   "ExitESC": false, "HideSoundTab": true, "EffectSpeed": 10, "Stretch": 3},
        "texts": {"Title": "Caf\u00e9 \u20ac", "WebLink": "https://example.org", "Unused": ["u0", "u1"],
                  "Readme": "line\r\nline", "Effect": [1, 50, 116]},
        "flashPlayer": "f.ocx", "preview": "p.bmp", "banner": {"file": "k.bmp"}, "background": "bg.jpeg",
        "slides": [{"file": "a.jpg", "Caption": "First", "CaptionPosition": 5, "ItemSeconds": 3, "MaskIndex": 1},
                   {"file": "b.mpeg", "compressed": true, "SizingMode": 2}],
        "masks": [{"file": "m.png"}, {"file": "n.gif", "compressed": true}],
        "melodies": [{"file": "t.mid"}, {"file": "u.mp3", "compressed": true}]
    })");
    ToolRun build =
        Tool("build '" + dir_.File("saver.json") + "' -o '" + dir_.File("saver.scr") + "' --bare");
    ASSERT_EQ(build.status, 0) << build.err;

    QJsonObject doc = Inspect(dir_.File("saver.scr"));
    const QJsonObject header = doc["header"].toObject();
    // 39 keys: every named header field and none of the reserved ones.
    EXPECT_EQ(header.size(), 39) << "every named header field, no reserved ones";
    EXPECT_EQ(header["Seconds"].toInt(), 12);
    EXPECT_EQ(header["StartColor"].toInteger(), 0x00112233);
    EXPECT_EQ(header["EndColor"].toInteger(), 4259648);
    EXPECT_EQ(header["RandomColors"].toBool(), true);
    EXPECT_EQ(header["Loop"].toBool(), false);
    EXPECT_EQ(header["PlayOneRandom"].toBool(), true);
    EXPECT_EQ(header["MelodyCount"].toInt(), 2) << "shown as stored, without the one-melody reduction";
    EXPECT_EQ(header["BackgroundExt"].toString(), ".jpeg");
    EXPECT_FALSE(header.contains("Reserved4"));
    const QJsonObject texts = doc["texts"].toObject();
    EXPECT_EQ(texts["Title"].toString(), QString::fromUtf8("Caf\u00e9 \u20ac"));
    EXPECT_EQ(texts["Readme"].toString(), "line\r\nline");
    // Two Unused texts were given, yet seven come back, with the given ones at the front.
    EXPECT_EQ(texts["Unused"].toArray().size(), 7);
    EXPECT_EQ(texts["Unused"].toArray()[1].toString(), "u1");
    EXPECT_EQ(texts["Effect"].toArray(), (QJsonArray{1, 50, 116}));
    const QJsonArray slides = doc["slides"].toArray();
    ASSERT_EQ(slides.size(), 2);
    // A slide shows 18 fields, including its caption settings and mask index.
    EXPECT_EQ(slides[0].toObject().size(), 18);
    EXPECT_EQ(slides[0]["Caption"].toString(), "First");
    EXPECT_EQ(slides[0]["Ext"].toString(), ".jpg");
    EXPECT_EQ(slides[0]["MaskIndex"].toInt(), 1);
    EXPECT_EQ(slides[1]["Ext"].toString(), ".mpeg");
    EXPECT_GT(slides[1]["StoredSize"].toInt(), 0);
    const QJsonArray masks = doc["masks"].toArray();
    ASSERT_EQ(masks.size(), 2);
    EXPECT_EQ(masks[0]["MaskType"].toInt(), 1);
    EXPECT_EQ(masks[1]["MaskType"].toInt(), 2);
    const QJsonArray melodies = doc["melodies"].toArray();
    ASSERT_EQ(melodies.size(), 2);
    // Melodies show only these four fields, without caption settings.
    EXPECT_EQ(melodies[0].toObject().keys(), (QStringList{"Ext", "Size", "Start", "StoredSize"}));

    ToolRun extract = Tool("extract '" + dir_.File("saver.scr") + "' '" + dir_.File("out") + "'");
    ASSERT_EQ(extract.status, 0) << extract.err;
    // Extracted files are named by kind and index with the stored extension; the flash player
    // always comes out as SWFLASH.OCX.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"slide-0.jpg", "a.jpg"}, {"slide-1.mpeg", "b.mpeg"},     {"mask-0.png", "m.png"},
        {"mask-1.gif", "n.gif"},  {"melody-0.mid", "t.mid"},      {"melody-1.mp3", "u.mp3"},
        {"preview.bmp", "p.bmp"}, {"background.jpeg", "bg.jpeg"}, {"banner.bmp", "k.bmp"},
        {"SWFLASH.OCX", "f.ocx"},
    };
    for (const auto& [out, in] : expected) {
        EXPECT_EQ(ReadFileBytes(dir_.File("out/" + out)), ReadFileBytes(dir_.File(in))) << out;
    }
    // The files and the manifest that builds them again.
    EXPECT_EQ(testing::ListTree(dir_.File("out")).size(), expected.size() + 1);
    EXPECT_EQ(access(dir_.File("out/manifest.json").c_str(), F_OK), 0);

    ToolRun verify = Tool("verify '" + dir_.File("saver.scr") + "'");
    EXPECT_EQ(verify.status, 0) << verify.err;
    // verify counts the items of each kind and the embedded files: 2 + 2 + 2 items plus the four
    // single files make 10.
    EXPECT_NE(verify.out.find("ok: 2 slides, 2 masks, 2 melodies; 10 embedded files"), std::string::npos)
        << verify.out;
}

TEST_F(PkgTool, InspectShowsAPackageMadeElsewhere) {
    // The package is made by WriteFixture rather than by the tool, with a title in single-byte
    // text, all seven Unused texts, and reserved bytes set.
    PackageContent c = testing::RichContent();
    c.extra.Title = "\x80uro \x93quoted\x94";
    c.extra.Unused = {"1", "2", "3", "4", "5", "6", "7"};
    c.header.Reserved4 = 0xFFFFFFFF;
    c.header.HideBehaviorTab = true;
    c.melodies[0].record.Caption = "not shown for melodies";
    testing::WriteFixture(c, dir_.File("made.scr"));
    QJsonObject doc = Inspect(dir_.File("made.scr"));
    // Inspect shows the stored single-byte title as the Unicode text given in the expected value.
    EXPECT_EQ(doc["texts"].toObject()["Title"].toString(), QString::fromUtf8("\u20acuro \u201cquoted\u201d"));
    EXPECT_EQ(doc["texts"].toObject()["Unused"].toArray()[6].toString(), "7");
    EXPECT_EQ(doc["header"].toObject()["HideBehaviorTab"].toBool(), true);
    EXPECT_EQ(doc["header"].toObject()["SlideCount"].toInt(), 3);
    // A caption stored on a melody is not shown.
    EXPECT_FALSE(doc["melodies"].toArray()[0].toObject().contains("Caption"));
}

// Status 2 is expected for wrong arguments and usage errors, status 1 for unreadable files, bad
// manifests and damaged packages, and each run's stderr must hold the given message.
TEST_F(PkgTool, ExitStatusesAndMessages) {
    Write("junk", PatternBytes(1000, 1));
    WriteText("bad.json", "{\"slides\": [{\"file\": \"missing.jpg\"}]}");
    WriteText("typo.json", "{\"header\": {\"Secnds\": 5}}");
    WriteText("huge.json", "{\"header\": {\"Seconds\": 1e20}}");
    // A device would be read without end, a directory not at all.
    WriteText("device.json", "{\"slides\": [{\"file\": \"/dev/zero\", \"Ext\": \".jpg\"}]}");
    WriteText("folder.json", "{\"background\": \".\"}");
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"", 2, "usage"},
        {"frobnicate", 2, "unknown command"},
        {"inspect", 2, "usage: tessaviro-pkg inspect FILE"},
        {"extract one", 2, "usage: tessaviro-pkg extract"},
        {"inspect '" + dir_.File("nothing") + "'", 1, "cannot open"},
        {"inspect '" + dir_.File("junk") + "'", 1, "no package found"},
        {"verify '" + dir_.File("junk") + "'", 1, "no package found"},
        {"build '" + dir_.File("bad.json") + "' -o '" + dir_.File("x") + "' --bare", 1, "missing.jpg"},
        {"build '" + dir_.File("typo.json") + "' -o '" + dir_.File("x") + "' --bare", 1,
         "unknown field \"Secnds\""},
        {"build '" + dir_.File("huge.json") + "' -o '" + dir_.File("x") + "' --bare", 1,
         "header.Seconds: 1e+20 is out of range"},
        {"build '" + dir_.File("device.json") + "' -o '" + dir_.File("x") + "' --bare", 1,
         "slides[0].file: /dev/zero is not a regular file"},
        {"build '" + dir_.File("folder.json") + "' -o '" + dir_.File("x") + "' --bare", 1,
         "background: cannot read"},
        {"build '" + dir_.File("typo.json") + "' -o x --bare --player y", 2, "exclude"},
        {"build '" + dir_.File("typo.json") + "'", 2, "-o OUT"},
        // Numbers are whole and in range: 2^32 + 48 must not wrap to 48.
        {"render-slide x 0 --size 64x4294967344 -o y", 2, "--size takes WIDTHxHEIGHT"},
        {"render-slide x 0 --size 64x -o y", 2, "--size takes WIDTHxHEIGHT"},
        {"render-slide x 0 --size 0x0 -o y", 2, "--size takes WIDTHxHEIGHT"},
        {"render-slide x 4294967296 --size 64x48 -o y", 2, "the slide INDEX"},
        {"render-slide x 1st --size 64x48 -o y", 2, "the slide INDEX"},
        {"render-background x --size 64x48 --seed -1 -o y", 2, "--seed takes a non-negative number"},
        {"thumbnail x -o y --size 4294967424", 2, "1 to 4096"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        ToolRun run = Tool(k.args);
        EXPECT_EQ(run.status, k.status) << run.err;
        EXPECT_NE(run.err.find(k.err), std::string::npos) << run.err;
    }
    ToolRun help = Tool("--help");
    // --help succeeds and prints to stdout, both alone and after a command.
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("inspect FILE"), std::string::npos);
    EXPECT_EQ(Tool("extract --help").status, 0);
    // None of the failed builds above left the output file x.
    EXPECT_EQ(access(dir_.File("x").c_str(), F_OK), -1) << "a failed build writes nothing";
}

// The output keeps the player's 4096 bytes unchanged in front of the package, is executable by its
// owner, and inspect still finds the package.
TEST_F(PkgTool, BuildAppendsToThePlayer) {
    Write("player", PatternBytes(4096, 42));
    WriteText("m.json", R"({"texts": {"Title": "On a player"}})");
    ToolRun run = Tool("build '" + dir_.File("m.json") + "' -o '" + dir_.File("saver") + "' --player '" +
                       dir_.File("player") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    auto bytes = ReadFileBytes(dir_.File("saver"));
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4096), PatternBytes(4096, 42));
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File("saver").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(Inspect(dir_.File("saver"))["texts"].toObject()["Title"].toString(), "On a player");
}

// Damaged items: each is reported on its own line, leaves no file, and the others
// are still written; nothing lands outside DIR. A hostile count costs no memory.
TEST_F(PkgTool, DamagedPackagesGiveClearErrors) {
    // Three kinds of damage: an extension holding path parts, a Start past the end of the file,
    // and a stream too short for its melody.
    PackageContent c = testing::RichContent();
    c.slides[0].record.Ext = "/../x";
    c.slides[1].Start = 1 << 30;
    c.melodies[1].StoredSize = 3; // a stream too short to hold the file
    testing::WriteFixture(c, dir_.File("bad.scr"));
    ToolRun run = Tool("extract '" + dir_.File("bad.scr") + "' '" + dir_.File("out") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("slide 0: the extension"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("slide 1: stored data runs past the end of the file"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("melody 1: "), std::string::npos) << run.err;
    // The three damaged items are skipped and the eight remaining files are written.
    const auto written = testing::ListTree(dir_.File("out"));
    EXPECT_EQ(written,
              (std::vector<std::string>{"SWFLASH.OCX", "background.jpeg", "banner.bmp", "mask-0.bmp",
                                        "mask-1.png", "melody-0.mid", "preview.bmp", "slide-2.swf"}));
    // The whole scratch tree holds nothing beyond the package and out, so the extension "/../x"
    // wrote nothing outside DIR.
    EXPECT_EQ(testing::ListTree(dir_.Path()),
              (std::vector<std::string>{"bad.scr", "out", "out/SWFLASH.OCX", "out/background.jpeg",
                                        "out/banner.bmp", "out/mask-0.bmp", "out/mask-1.png",
                                        "out/melody-0.mid", "out/preview.bmp", "out/slide-2.swf"}));
    ToolRun verify = Tool("verify '" + dir_.File("bad.scr") + "'");
    EXPECT_EQ(verify.status, 1);
    // verify reports the damage on stdout and fails.
    EXPECT_NE(verify.out.find("damaged"), std::string::npos);

    PackageContent huge = testing::RichContent();
    // 2147483647 melody records of 572 bytes would be about 1.2 TB. verify must refuse the count
    // by comparing it with the package size, and the 400 MiB cap makes an allocation of that size
    // fail the run.
    huge.overrides.MelodyCount = 0x7FFFFFFF;
    testing::WriteFixture(huge, dir_.File("huge.scr"));
#if defined(__SANITIZE_ADDRESS__)
    const long limit = 0; // the sanitizer reserves far more address space than any limit allows
#else
    const long limit = 400 * 1024;
#endif
    ToolRun counted = Tool("verify '" + dir_.File("huge.scr") + "'", limit);
    EXPECT_EQ(counted.status, 1);
    EXPECT_NE(
        counted.err.find("melody table: 2147483647 records of 572 bytes do not fit in the package data"),
        std::string::npos)
        << counted.err;
}

} // namespace
} // namespace tessaviro

#endif
