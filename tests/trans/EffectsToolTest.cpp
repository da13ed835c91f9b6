// tessaviro-effects as people and scripts use it: its output formats, its files and
// its errors.

#include "support/TransTestApp.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

// Outcome of one run of the tool. exitCode stays -1 when the run timed out or crashed, so any test
// asserting an exit code then fails.
struct Result {
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;
};

// Starts the binary from the build directory named by TESSAVIRO_BUILD_DIR, or from the current
// directory when it is unset, and waits at most 120 seconds.
Result RunTool(const QStringList& args) {
    transtest::EnsureApplication();
    const char* build = std::getenv("TESSAVIRO_BUILD_DIR");
    QProcess tool;
    tool.start(QString(build != nullptr ? build : ".") + "/tools/effects/tessaviro-effects", args);
    Result r;
    // A timeout or abnormal exit returns the default Result, with empty output and errors.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit) {
        return r;
    }
    r.exitCode = tool.exitCode();
    // SkipEmptyParts drops the empty piece after the final newline, so the line count equals the
    // number of records printed.
    r.lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(tool.readAllStandardError());
    return r;
}

TEST(EffectsTool, ListsEveryEffectByNumberAndName) {
    const Result r = RunTool({"list"});
    ASSERT_EQ(r.exitCode, 0);
    // One line per effect, numbered 1 to 116, with a tab between the number and the name.
    ASSERT_EQ(r.lines.size(), 116);
    EXPECT_EQ(r.lines[0], "1\tSlide From Up Left");
    EXPECT_EQ(r.lines[9], "10\tDoor Open");
    EXPECT_EQ(r.lines[115], "116\tFade To Black");
}

TEST(EffectsTool, TracePrintsOneJsonLinePerPaintAndTheClosingPaintLast) {
    const Result r = RunTool({"trace", "9", "--size", "800x600", "--step", "200"});
    ASSERT_EQ(r.exitCode, 0);
    // The expected count is two paints for each of 200 frames, plus the closing paint.
    ASSERT_EQ(r.lines.size(), 2 * 200 + 1);
    // Frame 1 of effect 9 takes the new picture's two middle columns: 398–400 lands at the left
    // edge and 400–402 at the right edge.
    EXPECT_EQ(r.lines[0], R"({"frame": 1, "op": "new", "src": [398,0,400,600], "dst": [0,0,2,600]})");
    EXPECT_EQ(r.lines[1], R"({"frame": 1, "op": "new", "src": [400,0,402,600], "dst": [798,0,800,600]})");
    EXPECT_EQ(r.lines.last(),
              R"({"frame": "final", "op": "new", "src": [0,0,800,600], "dst": [0,0,800,600]})");
    const Result old = RunTool({"trace", "10", "--size", "800x600", "--step", "200"});
    ASSERT_GT(old.lines.size(), 0);
    // Effect 10 starts by repainting the old picture's left half in place.
    EXPECT_EQ(old.lines[0], R"({"frame": 1, "op": "old", "src": [0,0,400,600], "dst": [0,0,400,600]})");
}

TEST(EffectsTool, SeedMakesARandomEffectRepeatable) {
    // Effect 117 is one past the last effect, so a random effect plays; the same seed must give
    // identical output on both runs.
    const QStringList args = {"trace", "117", "--size", "64x48", "--step", "8", "--seed", "7"};
    const Result first = RunTool(args);
    const Result second = RunTool(args);
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_GT(first.lines.size(), 1);
    EXPECT_EQ(first.lines, second.lines);
}

TEST(EffectsTool, RenderWritesEveryKthFrameAndTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("frames");
    // With 8 steps and --every 4, only frames 4 and 8 are written, each under a four-digit number,
    // plus final.png.
    const Result r = RunTool({"render", "5", "--size", "64x40", "--step", "8", "--out", out, "--every", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{"final.png", "frame-0004.png", "frame-0008.png"}));
    const QImage half(QDir(out).filePath("frame-0004.png"));
    const QImage end(QDir(out).filePath("final.png"));
    ASSERT_EQ(end.size(), QSize(64, 40));
    // Half way the left half shows the new picture's right half; the right half is still old.
    EXPECT_EQ(half.pixel(0, 20), end.pixel(32, 20));
    EXPECT_NE(half.pixel(63, 0), end.pixel(63, 0));
}

TEST(EffectsTool, RejectsBadUseWithAMessage) {
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Apart from --help, every case is malformed and must exit with 2. The cases cover an unknown
    // command, a missing option, a non-numeric effect, bad or oversized sizes, a zero step, and
    // values too large for 32 bits. They also cover render without --out, an unreadable --new, and
    // an extra argument.
    const Case cases[] = {
        {{"--help"}, 0},
        {{"dance"}, 2},
        {{"trace", "5"}, 2},
        {{"trace", "five", "--size", "8x8", "--step", "4"}, 2},
        {{"trace", "5", "--size", "8by8", "--step", "4"}, 2},
        {{"trace", "5", "--size", "16384x16384", "--step", "4"}, 2},
        {{"trace", "5", "--size", "8x8", "--step", "0"}, 2},
        {{"trace", "5", "--size", "8x8", "--step", "4294967300"}, 2}, // 2^32 + 4
        {{"trace", "5", "--size", "4294967304x8", "--step", "4"}, 2},
        {{"trace", "5", "--size", "8x", "--step", "4"}, 2},
        {{"render", "5", "--size", "8x8", "--step", "4"}, 2},
        {{"render", "5", "--size", "8x8", "--step", "4", "--new", "/nonexistent.png", "--out",
          "/nonexistent/x"},
         2},
        {{"list", "extra"}, 2},
    };
    for (const Case& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // The name-prefixed error message is checked only for failing runs, since --help exits 0.
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.errors.contains("tessaviro-effects:")) << c.args.join(' ').toStdString();
        }
    }
}

} // namespace
} // namespace tessaviro
