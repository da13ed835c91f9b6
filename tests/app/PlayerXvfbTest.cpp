/*
 * Runs the built player against a private Xvfb server and checks it from outside. What it draws is
 * checked through average colours of screenshot rectangles. What it does is checked through its
 * exit status, its stderr log and the argument logs of recorder scripts placed first on PATH. Most
 * tests write a package fixture into a temporary directory, start a Player and wait with WaitUntil
 * for a colour or image match. They then end the player with a key, a mouse move, a click, a
 * destroyed host window or SIGTERM, and check the exit code. PlayerXvfbTest and TwoMonitorTest
 * each own an XvfbServer of a fixed size. The temporary directory is kept when
 * TESSAVIRO_KEEP_SHOTS is set.
 */
#include "Xvfb.h"
#include "flash/SwfWriter.h"
#include "media/fixtures/MediaFixtures.h"
#include "package/fixtures/SaverFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace tessaviro::testing {
namespace {

// Colours are 0xRRGGBB values, the form every comparison below passes to Near.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0x000000;

// A stand-in program on PATH that records its arguments, one per line, in dir/<name>.log.
void WriteRecorder(const QTemporaryDir& dir, const QString& name) {
    // mkpath creates bin only if it is not there yet. The Player constructor puts this directory
    // ahead of the inherited PATH, so the script is found before any installed program of the same
    // name.
    QDir().mkpath(dir.filePath("bin"));
    QFile f(dir.filePath("bin/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script appends each argument on its own line, so a call with three arguments adds three
    // lines and repeated calls pile up. A test that needs an empty log removes it before the case.
    // %1 is the log path inside single quotes.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n")
                .arg(dir.filePath(name + ".log"))
                .toUtf8());
    f.close();
    // Closing first puts the script's text on disk; owner execute permission is what lets the
    // player's PATH lookup run it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Returns an empty string when the file does not exist, which the link tests read as "the recorder
// was never called".
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One run of the player against the test's X server, in a private home.
class Player {
public:
    Player(const XvfbServer& x, const QTemporaryDir& dir, const QStringList& args,
           const QString& program = PlayerPath()) {
        // Starting from the server's environment makes the player connect to the test display.
        // HOME and the XDG data, cache and config directories all point into the temporary
        // directory, so settings, the wallpaper bitmap and temporary media files land where the
        // tests look and vanish with it.
        QProcessEnvironment env = x.Environment();
        env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        // The session's runtime directory and desktop name are dropped rather than inherited from
        // whatever runs the tests.
        env.remove("XDG_RUNTIME_DIR");
        env.remove("XDG_CURRENT_DESKTOP");
        process_.setProcessEnvironment(env);
        // Kept in a file: nothing reads the pipe while a test waits on the screen.
        static int players = 0;
        // The static counter numbers log files across every Player in the process. Players started
        // one after another, as in the loops below, get separate files: player-1-stderr.log, then
        // player-2-stderr.log.
        stderrFile_ = dir.filePath(QStringLiteral("player-%1-stderr.log").arg(++players));
        process_.setStandardErrorFile(stderrFile_);
        process_.start(program, args);
        // A failed start is recorded here but the test goes on, and its later waits then fail on
        // their own.
        EXPECT_TRUE(process_.waitForStarted(5000));
    }
    ~Player() {
        // A player still running when the test ends or fails early is killed, with a 3 s bound on
        // the wait, so no process outlives the server.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    // Returns false if the player is still running when the time is up, 10 s by default.
    bool WaitForExit(int ms = 10000) { return process_.waitForFinished(ms); }
    bool Running() const { return process_.state() == QProcess::Running; }
    // A crash or a kill gives -1, so a test expecting 0 or 1 cannot pass on a signal exit.
    int ExitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    // Reads everything written to the stderr file so far, so it also works while the player still
    // runs, as in the video test's failure message.
    QString Stderr() {
        QFile f(stderrFile_);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // The process id, used below to send SIGTERM with kill().
    qint64 Pid() const { return process_.processId(); }

private:
    QProcess process_;
    QString stderrFile_;
};

class PlayerXvfbTest : public ::testing::Test {
protected:
    // xdotool runs against the test server, so the key goes to whichever window has focus there.
    void Key(const QString& key) { x.Run("xdotool", {"key", key}); }
    QImage Shot() { return x.Screenshot(); }
    // Each call takes a fresh screenshot and averages r.
    uint32_t Color(const QRect& r) { return AverageColor(Shot(), r); }
    // Polls every 30 ms, up to 15 s by default, with Near's default tolerance.
    bool WaitForColor(const QRect& r, uint32_t color, int ms = 15000) {
        return WaitUntil([&] { return Near(Color(r), color); }, ms, 30);
    }
    void SaveShot(const QString& name) { Shot().save(dir.filePath(name)); }

    void SetUp() override {
        // TESSAVIRO_KEEP_SHOTS=1 keeps the screenshots and fixtures for a look.
        if (qEnvironmentVariableIsSet("TESSAVIRO_KEEP_SHOTS")) {
            dir.setAutoRemove(false);
            std::printf("files kept in %s\n", qPrintable(dir.path()));
        }
    }

    // 1024 x 768: the fixed rectangles below, such as the centre and the full-screen checks, are
    // measured against this size.
    XvfbServer x{1024, 768};
    QTemporaryDir dir;
    // The middle 400 x 300 of the screen: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234.
    const QRect center{312, 234, 400, 300};
};

TEST_F(PlayerXvfbTest, ThreeSlidesFollowEachOtherThroughATransitionAndAKeyEndsTheSaver) {
    // Every test checks the server first, since none of its steps mean anything without one.
    ASSERT_TRUE(x.Ok());
    // Slide 1 comes through a slow crossfade, so a mixed frame must be seen on the way.
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 64, 48), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::green, 64, 48, "PNG"), ".png"),
                                     StretchedSlide(SolidPicture(Qt::blue, 64, 48), ".bmp")},
                                    {115}, 1);
    c.header.EffectSpeed = 5; // 128 steps at 1024 wide: 51 frames of at least 9 ms
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "three.scr", c)});
    ASSERT_TRUE(x.WaitForWindow("Player Test"));
    ASSERT_TRUE(WaitForColor(center, Red)) << "slide 0 is shown at once";
    // sawMix records whether a crossfade frame was caught on the way from red to green.
    bool sawMix = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const uint32_t now = Color(center);
            // A frame counts as mixed when both the red and the green channel of the centre
            // average exceed 40. A pure red or pure green slide has one of them at 0, while a
            // half-way crossfade such as 0x808000 passes.
            const bool mixed = ((now >> 16) & 0xFF) > 40 && ((now >> 8) & 0xFF) > 40;
            if (mixed && !sawMix) {
                sawMix = true;
                // Only the first mixed frame is saved.
                SaveShot("mid-transition.png");
            }
            // The lambda keeps polling every 20 ms for up to 20 s until the centre is green,
            // noting a mixed frame if one goes by.
            return Near(now, Green);
        },
        20000, 20))
        << "slide 1 follows";
    EXPECT_TRUE(sawMix) << "slide 1 arrived without a transition";
    // Averages the whole screen, not only the centre, so a transition stopped part way would fail
    // here.
    EXPECT_TRUE(Near(AverageColor(Shot(), QRect(0, 0, 1024, 768)), Green)) << "slide 1 covers the screen";
    Key("space");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

// The share of pixels of two equally sized images that differ by more than a few
// levels in some channel.
double DifferingShare(const QImage& a, const QImage& b) {
    // Images of different sizes count as wholly different, so a screenshot of the wrong size never
    // gets under the threshold used below.
    if (a.size() != b.size()) {
        return 1.0;
    }
    int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Alpha is masked off both pixels before the 4-level comparison.
            if (!Near(a.pixel(x, y) & 0xFFFFFF, b.pixel(x, y) & 0xFFFFFF, 4)) {
                ++differing;
            }
        }
    }
    // Divided by the pixel count. At 1024 x 768 the tests' threshold of 0.001 allows at most 786
    // differing pixels.
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

TEST_F(PlayerXvfbTest, TheScreenShowsTheSlidesAsThePackageToolComposesThem) {
    ASSERT_TRUE(x.Ok());
    // A fitted picture with a caption over a gradient, then a centred one.
    QImage split(300, 199, QImage::Format_RGB32);
    // The left 150 columns are blue and the right 150 yellow, 199 rows high.
    split.fill(QColor(250, 200, 40));
    for (int y = 0; y < 199; ++y) {
        for (int x0 = 0; x0 < 150; ++x0) {
            split.setPixel(x0, y, qRgb(30, 90, 200));
        }
    }
    PackageItem first = StretchedSlide(PictureBytes(split, "PNG"), ".png");
    first.record.SizingMode = 0;
    first.record.Caption = "Hello from slide 0";
    first.record.CaptionPosition = 4;
    first.record.CaptionMargin = 10;
    first.record.CaptionTransparent = 0;
    first.record.CaptionBackColor = 0x00402000;
    first.record.CaptionFontSize = 18;
    PackageItem second = StretchedSlide(SolidPicture(Qt::magenta, 200, 100), ".bmp");
    second.record.SizingMode = 2;
    PackageContent c = BasicContent({first, second}, {116}, 1);
    c.header.StartColor = 0x00800000;
    c.header.EndColor = 0x00000080;
    c.header.BackgroundStyle = 3;
    const QString package = WriteFixture(dir, "compose.scr", c);
    // The package tool renders each slide to a 1024 x 768 PNG, the test screen's size, so
    // screenshots can be compared with it pixel for pixel.
    for (int i : {0, 1}) {
        QProcess render;
        render.start(PkgToolPath(), {"render-slide", package, QString::number(i), "--size", "1024x768", "-o",
                                     dir.filePath(QString("slide-%1.png").arg(i))});
        ASSERT_TRUE(render.waitForFinished(20000));
        ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    }
    // Both references are converted to RGB32 before the RGB comparison.
    const QImage expected0 = QImage(dir.filePath("slide-0.png")).convertToFormat(QImage::Format_RGB32);
    const QImage expected1 = QImage(dir.filePath("slide-1.png")).convertToFormat(QImage::Format_RGB32);

    Player p(x, dir, {"/s", "--package", package});
    QImage shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // shot keeps the last screenshot so the failure message can print its share.
            shot = Shot();
            return DifferingShare(shot, expected0) < 0.001;
        },
        8000, 50))
        << "slide 0: " << DifferingShare(shot, expected0);
    shot.save(dir.filePath("screen-0.png"));
    // Slide 1 comes through "Fade To Black", then stays for its second.
    ASSERT_TRUE(WaitUntil(
        [&] {
            shot = Shot();
            return DifferingShare(shot, expected1) < 0.001;
        },
        8000, 50))
        << "slide 1: " << DifferingShare(shot, expected1);
    shot.save(dir.filePath("screen-1.png"));
    // Escape ends the saver once slide 1 is confirmed.
    Key("Escape");
    ASSERT_TRUE(p.WaitForExit());
}

// The share of a rectangle's pixels that differ strongly from their right-hand
// neighbour: 1 for a one-pixel checkerboard of black and white.
double AlternatingShare(const QImage& image, const QRect& r) {
    // Each pixel is compared with its right-hand neighbour, so r must end at least one column
    // before the image's right edge. For (959, 719, 64, 48) the last column is 1022, and its
    // neighbour 1023 is the screen's last.
    int64_t alternating = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const uint32_t a = image.pixel(x, y) & 0xFFFFFF, b = image.pixel(x + 1, y) & 0xFFFFFF;
            // With a tolerance of 200 levels, black next to white always counts. A grey that comes
            // from averaging neighbours stays within 200 of the pixel beside it and does not
            // count.
            alternating += !Near(a, b, 200);
        }
    }
    return static_cast<double>(alternating) / (static_cast<double>(r.width()) * r.height());
}

// With QT_SCALE_FACTOR=2 the saver's window is 512 x 384 logical pixels, and the
// slide is composed at the screen's own 1024 x 768 and shown one to one: a one-pixel
// checkerboard stretched over the screen reaches it whole. (Composed at the logical
// size and doubled on the way, it would come out grey.)
TEST_F(PlayerXvfbTest, OnADoubledScreenTheSlideIsComposedAtTheScreensOwnPixels) {
    ASSERT_TRUE(x.Ok());
    QImage checker(1024, 768, QImage::Format_RGB32);
    for (int y = 0; y < checker.height(); ++y) {
        for (int x0 = 0; x0 < checker.width(); ++x0) {
            // White where x + y is odd, so every pixel differs from its horizontal neighbour.
            checker.setPixel(x0, y, (x0 + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
        }
    }
    const PackageContent c = BasicContent({StretchedSlide(PictureBytes(checker, "PNG"), ".png")});
    // Set only around the Player's construction, which starts the process, and removed right
    // after, so later players in this process do not get it.
    qputenv("QT_SCALE_FACTOR", "2");
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "checker.scr", c)});
    qunsetenv("QT_SCALE_FACTOR");
    // Three 64 x 48 samples at the top left, the bottom right and the centre, and each must
    // alternate in more than 99% of its pixels.
    const QRect corners[] = {{0, 0, 64, 48}, {959, 719, 64, 48}, {480, 360, 64, 48}};
    QImage shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shot = Shot();
            return std::all_of(std::begin(corners), std::end(corners),
                               [&](const QRect& r) { return AlternatingShare(shot, r) > 0.99; });
        },
        10000, 50))
        << "top left " << AlternatingShare(shot, corners[0]) << ", bottom right "
        << AlternatingShare(shot, corners[1]) << ", centre " << AlternatingShare(shot, corners[2]);
    shot.save(dir.filePath("doubled.png"));
    Key("Escape");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(PlayerXvfbTest, AKeyInTheMiddleOfATransitionEndsTheSaverAndLeavesTheFrame) {
    ASSERT_TRUE(x.Ok());
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 64, 48), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::blue, 64, 48), ".bmp")},
                                    {5}, 1);
    c.header.EffectSpeed = 1; // 1024 frames: about ten seconds
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "slow.scr", c)});
    // Slide 0 must be on screen before the slow transition starts.
    ASSERT_TRUE(WaitForColor(center, Red));
    // "Slide From Left": the new slide enters from the left edge.
    ASSERT_TRUE(WaitUntil([&] { return Near(Color(QRect(0, 300, 20, 20)), Blue); }, 8000, 20));
    // Any key ends the saver mid-transition. The 5 s limit is far shorter than the ten-second
    // transition, so the player cannot pass by finishing it first.
    Key("x");
    ASSERT_TRUE(p.WaitForExit(5000));
    EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(PlayerXvfbTest, ExitAndF1LinksGoToTheDesktopOpenerOnlyWhenTheyAreWebAddresses) {
    ASSERT_TRUE(x.Ok());
    WriteRecorder(dir, "xdg-open");
    struct Case {
        const char* key;
        std::string f1link;
        std::string exitlink;
        // The exact log text expected: one line per argument, so a single address followed by a
        // newline.
        QString opened; // empty: nothing
    };
    // Pressing a opens the exit link. F1 opens the F1 link when there is one and otherwise still
    // leads to the exit link. A mail link is handed over, while a file link and a bare program
    // path are not.
    const Case cases[] = {
        {"a", "", "https://example.com/bye", "https://example.com/bye\n"},
        {"F1", "http://example.com/help", "https://example.com/bye", "http://example.com/help\n"},
        {"F1", "", "mailto:author@example.com", "mailto:author@example.com\n"},
        {"a", "", "file:///etc/passwd", ""},
        {"a", "", "/usr/bin/xterm", ""},
    };
    for (const auto& k : cases) {
        // The recorder appends, so each case starts from no log.
        QFile::remove(dir.filePath("xdg-open.log"));
        PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp")});
        c.extra.F1link = k.f1link;
        c.extra.Exitlink = k.exitlink;
        Player p(x, dir, {"/s", "--package", WriteFixture(dir, "links.scr", c)});
        ASSERT_TRUE(WaitForColor(center, Red));
        Key(k.key);
        ASSERT_TRUE(p.WaitForExit());
        EXPECT_EQ(p.ExitCode(), 0);
        if (k.opened.isEmpty()) {
            // When no call is expected there is nothing to wait for. A short pause gives a late
            // call the chance to show before the empty log is checked.
            QThread::msleep(300);
            EXPECT_EQ(ReadText(dir.filePath("xdg-open.log")), "") << k.exitlink;
        } else {
            // When a call is expected, the log must match exactly within 5 s, one argument per
            // line.
            EXPECT_TRUE(WaitUntil([&] { return ReadText(dir.filePath("xdg-open.log")) == k.opened; }, 5000))
                << k.exitlink << " got " << ReadText(dir.filePath("xdg-open.log")).toStdString();
        }
    }
}

TEST_F(PlayerXvfbTest, F2WritesTheWallpaperBitmapAndHandsItToTheDesktopTool) {
    ASSERT_TRUE(x.Ok());
    WriteRecorder(dir, "feh");
    PackageContent c =
        BasicContent({StretchedSlide(SolidPicture(QColor(10, 200, 30), 40, 30, "PNG"), ".png")});
    // With Stretch set, the wallpaper written below still keeps the picture's own size.
    c.header.Stretch = 1;
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "wall.scr", c)});
    // QColor(10, 200, 30) as 0xRRGGBB: 10 = 0x0A, 200 = 0xC8, 30 = 0x1E.
    ASSERT_TRUE(WaitForColor(center, 0x0AC81E));
    // Held for more than a second: the keyboard repeats it, and X11 sends a release
    // before every repeated press. Those are not the key being let go.
    x.Run("xdotool", {"keydown", "F2"});
    // The bitmap is expected under XDG_DATA_HOME, which the Player points at dir/data.
    const QString bitmap = dir.filePath("data/Tessaviro/Screen Saver Wallpaper.bmp");
    // The log exists as soon as feh has been called once.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(dir.filePath("feh.log")); }, 8000));
    QThread::msleep(1500);
    EXPECT_TRUE(p.Running()) << "F2 held down does not end the saver";
    SaveShot("wallpaper-notice.png");
    x.Run("xdotool", {"keyup", "F2"});
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
    // One call's arguments, one per line: --bg-scale, --no-fehbg and the bitmap path.
    const QString oneCall = "--bg-scale\n--no-fehbg\n" + bitmap + "\n";
    const QString log = ReadText(dir.filePath("feh.log"));
    EXPECT_TRUE(log.startsWith(oneCall)) << log.toStdString();
    // A log length that is a whole multiple of one call holds only complete calls. A call cut off
    // by the exit would leave fewer lines.
    EXPECT_EQ(log.size() % oneCall.size(), 0) << "whole calls only: the last one finished before the end";
    // How often the repeats wrote it depends on the server's repeat rate and how fast
    // we are (a sanitizer build may see one); the offscreen window test holds the rule.
    std::printf("F2 held 1.5 s: the wallpaper was handed to the desktop %d times\n",
                static_cast<int>(log.size() / oneCall.size()));
    // The bitmap keeps the slide picture's own 40 x 30 size and colour, not the screen's.
    const QImage written(bitmap, "BMP");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(40, 30));
    EXPECT_EQ(written.pixel(5, 5) & 0xFFFFFF, 0x0AC81Eu);
}

TEST_F(PlayerXvfbTest, AVideoSlidePlaysInItsPanelBetweenTwoPicturesAndTheShowGoesOnAtItsEnd) {
    ASSERT_TRUE(x.Ok());
    // A video's colours come back a few levels off (YUV and JPEG on the way).
    constexpr uint32_t Grey = 0x404040, Yellow = 0xE0C020;
    constexpr int VideoTolerance = 20;
    // Two seconds of yellow at 320 x 180 with a tone, centred over a grey background.
    const std::string clipFile = dir.filePath("clip.avi").toStdString();
    // An empty result means the clip was made; anything else is the error text, which the failing
    // assertion prints.
    ASSERT_EQ(MakeMediaFile(clipFile, {MediaKind::Avi, 2.0, 320, 180, 25, Yellow, true}), "");
    QFile f(QString::fromStdString(clipFile));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The clip's bytes go into the package as they are, as a slide with the .avi extension.
    PackageItem clip = StretchedSlide(std::vector<uint8_t>(bytes.begin(), bytes.end()), ".avi");
    clip.record.SizingMode = 2;
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp"), clip,
                                     StretchedSlide(SolidPicture(Qt::blue, 8, 8), ".bmp")});
    c.header.StartColor = 0x00404040;
    c.header.EndColor = 0x00404040;
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "video.scr", c)});
    ASSERT_TRUE(WaitForColor(center, Red)) << "the picture before";

    // The panel: 321 x 181, centred; the frames fill it, the background shows around it.
    const QRect panel(1024 / 2 - 321 / 2, 768 / 2 - 181 / 2, 321, 181);
    // Before failing, a screenshot and the player's stderr are kept, so a clip that never shows
    // can be looked at.
    if (!WaitUntil([&] { return Near(Color(panel), Yellow, VideoTolerance); }, 8000, 30)) {
        SaveShot("no-clip.png");
        FAIL() << "the clip does not play in its panel: " << std::hex << Color(panel) << "\n"
               << p.Stderr().toStdString();
    }
    // Timing starts when yellow is first seen in the panel.
    QElapsedTimer playing;
    playing.start();
    QThread::msleep(300);
    SaveShot("clip.png");
    const QImage shot = Shot();
    EXPECT_TRUE(Near(AverageColor(shot, panel), Yellow, VideoTolerance))
        << std::hex << AverageColor(shot, panel);
    // The four corner pixels must be yellow too, so the frames reach the panel's edges and not
    // only its middle.
    for (const QPoint corner : {panel.topLeft(), panel.topRight(), panel.bottomLeft(), panel.bottomRight()}) {
        EXPECT_TRUE(Near(shot.pixel(corner) & 0xFFFFFF, Yellow, VideoTolerance))
            << corner.x() << "," << corner.y();
    }
    // A strip from 12 columns left of the panel to the column just before it (right minus width is
    // left - 1), from 12 rows above it down to its bottom.
    EXPECT_TRUE(Near(AverageColor(shot, panel.adjusted(-12, -12, -panel.width(), 0)), Grey))
        << "left of the panel";
    // Rows 0 to top - 2, which leaves one row of margin above the panel.
    EXPECT_TRUE(Near(AverageColor(shot, QRect(0, 0, 1024, panel.top() - 1)), Grey)) << "above the panel";

    // The whole screen turning blue marks the end of the clip slide.
    ASSERT_TRUE(WaitForColor(QRect(0, 0, 1024, 768), Blue, 10000)) << "the picture after, at the clip's end";
    // The elapsed time plus 300 ms. The clip is 2 s long, so over 1 s on screen shows it was not
    // cut off early.
    const qint64 shownMs = playing.elapsed() + 300;
    std::printf("the clip was on screen for about %lld ms\n", static_cast<long long>(shownMs));
    EXPECT_GT(shownMs, 1000) << "the clip was cut short";
    Key("Escape");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
    // After the exit, the clip's temporary file under the cache directory must be gone.
    EXPECT_FALSE(QFile::exists(dir.filePath("cache/tessaviro/tmp/SSIMG.avi"))) << "the clip's file is gone";
}

// The player without its Flash part (as a default install is): pictures and clips play,
// a movie is skipped with one line that says which package to add, and the show goes on.
TEST_F(PlayerXvfbTest, WithoutTheFlashPartAMovieIsSkippedWithOneLineNamingThePackage) {
    ASSERT_TRUE(x.Ok());
    constexpr uint32_t Yellow = 0xE0C020;
    const std::string clipFile = dir.filePath("clip.avi").toStdString();
    ASSERT_EQ(MakeMediaFile(clipFile, {MediaKind::Avi, 1.0, 320, 240, 25, Yellow, false}), "");
    QFile f(QString::fromStdString(clipFile));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    PackageItem clip = StretchedSlide(std::vector<uint8_t>(bytes.begin(), bytes.end()), ".avi");
    const PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp"),
                                           StretchedSlide(WriteSwf(SolidMovie(0x00FF00, 30, 30)), ".swf", 5),
                                           clip, StretchedSlide(SolidPicture(Qt::blue, 8, 8), ".bmp")},
                                          {}, 1);
    // Points the Flash module at a file that does not exist, so the player runs as without its
    // Flash part. It is set only around the start.
    qputenv("TESSAVIRO_FLASH_MODULE", dir.filePath("no-flash-part.so").toLocal8Bit());
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "movie.scr", c)});
    qunsetenv("TESSAVIRO_FLASH_MODULE");
    ASSERT_TRUE(WaitForColor(center, Red)) << "the picture before";
    // The movie slide, with a display time of 5, must not hold the show: the clip follows within 8
    // s, with tolerance 20 for its video colours.
    ASSERT_TRUE(WaitUntil([&] { return Near(Color(center), Yellow, 20); }, 8000, 30))
        << "the clip after the skipped movie; player says: " << p.Stderr().toStdString();
    ASSERT_TRUE(WaitForColor(center, Blue)) << "the picture after";
    Key("Escape");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
    const QString err = p.Stderr();
    // Exactly one line, for the one movie in the package.
    EXPECT_EQ(err.count("Flash slides are skipped"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("install the package tessaviro-flash")) << err.toStdString();
}

TEST_F(PlayerXvfbTest, APackageWithoutSlidesKeepsABlackScreenAndStillEndsOnInput) {
    ASSERT_TRUE(x.Ok());
    PackageContent c = BasicContent({});
    c.header.StartColor = 0x00FFFFFF; // a white gradient must not show: no slide was composed
    c.header.EndColor = 0x00FFFFFF;
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "empty.scr", c)});
    ASSERT_TRUE(x.WaitForWindow("Player Test"));
    // Half a second for anything to be drawn before the screen is checked black.
    QThread::msleep(500);
    EXPECT_TRUE(Near(AverageColor(Shot(), QRect(0, 0, 1024, 768)), Black));
    // Two moves to different points, so the pointer moves whatever its starting place; the wait
    // below then expects the saver to end.
    x.Run("xdotool", {"mousemove", "600", "500"});
    x.Run("xdotool", {"mousemove", "10", "10"});
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(PlayerXvfbTest, ADamagedPackageGivesTheMessageAndAFailureStatus) {
    ASSERT_TRUE(x.Ok());
    QFile f(dir.filePath("damaged.scr"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content the player cannot read as a package.
    f.write(QByteArray(400, 'x') + "brevinaxel");
    f.close();
    Player p(x, dir, {"/s", "--package", f.fileName()});
    // The error box has its own title, not the package's name that the saver's window uses.
    ASSERT_TRUE(x.WaitForWindow("Screen Saver"));
    SaveShot("damaged.png");
    // Return dismisses the message, after which the player exits with status 1.
    Key("Return");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 1);
    const QString err = p.Stderr();
    // Matched with its \r\n line ends, as the player writes them to stderr.
    EXPECT_TRUE(
        err.contains("The screen saver can not run because of one of the following reasons:\r\n\r\n"
                     "* The file is corrupted\r\n* Your computer is out of resources\r\n* Windows error"))
        << err.toStdString();
}

// A window the test owns, as a preview area or XScreenSaver would own it.
class HostWindow {
public:
    // Creates and maps a top-level window with a solid background; the player is handed its id to
    // draw into.
    HostWindow(const XvfbServer& x, QRect geometry, uint32_t color) {
        const QByteArray display = x.Display().toLocal8Bit();
        c_ = xcb_connect(display.constData(), nullptr);
        // The server's first screen, whose root becomes the window's parent.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        // The one value goes with the one mask bit, XCB_CW_BACK_PIXEL, so the server fills the
        // window with color.
        const uint32_t values[] = {color};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, static_cast<int16_t>(geometry.x()),
                          static_cast<int16_t>(geometry.y()), static_cast<uint16_t>(geometry.width()),
                          static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c_, id_);
        // Requests are only buffered until the flush, and the player must find the window mapped.
        xcb_flush(c_);
    }
    // Closing the connection also lets the server free this client's window if Destroy was not
    // called.
    ~HostWindow() { xcb_disconnect(c_); }
    uint32_t Id() const { return id_; }
    void Resize(int w, int h) {
        const uint32_t values[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
        // The values follow the mask bits' order, width before height.
        xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(c_);
    }
    // The size of our first child window (the saver inside), if any.
    QSize ChildSize() const {
        // xcb replies are malloc'd, so unique_ptr with free releases them on every return path.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, id_), nullptr), &std::free);
        if (!tree || xcb_query_tree_children_length(tree.get()) == 0) {
            return {};
        }
        // The first entry of the tree reply, which lists children from the bottom of the stacking
        // order.
        const xcb_window_t child = xcb_query_tree_children(tree.get())[0];
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, child), nullptr), &std::free);
        return g ? QSize(g->width, g->height) : QSize();
    }
    void Destroy() {
        // Destroying the window tells the player its host has gone; the test then waits for it to
        // exit with 0.
        xcb_destroy_window(c_, id_);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t id_ = 0;
};

TEST_F(PlayerXvfbTest, PreviewDrawsInsideItsHostWindowAndEndsWithIt) {
    ASSERT_TRUE(x.Ok());
    // A grey 300 x 200 host at (100, 100).
    HostWindow host(x, QRect(100, 100, 300, 200), 0x808080);
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp")});
    c.preview = SolidPicture(Qt::blue, 30, 20);
    // /p with the host's id in decimal starts the preview inside it.
    Player p(x, dir, {"/p", QString::number(host.Id()), "--package", WriteFixture(dir, "preview.scr", c)});
    // The preview covers 152 x 112 at the host's top left; the rest of the host stays.
    ASSERT_TRUE(WaitUntil([&] { return !Near(Color(QRect(110, 110, 130, 90)), 0x808080); }, 8000));
    QThread::msleep(300);
    SaveShot("preview.png");
    const QImage shot = Shot();
    // Inside the 152 x 112 preview, which covers x 100..251 and y 100..211.
    const uint32_t inside = AverageColor(shot, QRect(105, 105, 140, 100));
    EXPECT_TRUE(Near(inside, Blue)) << std::hex << inside;
    // Starts at x 260, right of the preview's last column, 251.
    EXPECT_TRUE(Near(AverageColor(shot, QRect(260, 110, 130, 180)), 0x808080)) << "outside the preview";
    // Starts at y 220, below the preview's last row, 211.
    EXPECT_TRUE(Near(AverageColor(shot, QRect(110, 220, 130, 70)), 0x808080)) << "below the preview";
    // Outside the host the root stays black.
    EXPECT_TRUE(Near(AverageColor(shot, QRect(20, 20, 60, 60)), Black)) << "nothing outside the host";
    host.Destroy();
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(PlayerXvfbTest, DesktopStartRevealsTheFirstSlideOverAPictureOfTheDesktop) {
    ASSERT_TRUE(x.Ok());
    // A grey window from x 600 to 899 that the desktop picture should still show on the right
    // while slide 0 slides in.
    HostWindow desktop(x, QRect(600, 100, 300, 500), 0x808080); // something on the desktop
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::blue, 8, 8), ".bmp")},
                                    {5}, 5);
    c.header.DesktopStart = true;
    c.header.EffectSpeed = 2; // "Slide From Left" in 768 frames: the desktop stays on the right a while
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "desktop.scr", c)});
    ASSERT_TRUE(x.WaitForWindow("Player Test"));
    // Slide 0 comes in from the left over the desktop picture, which still shows the
    // grey window on the right (our window covers the real one).
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Both at once: red entering on the left while grey remains on the right shows slide 0
            // moving in over a picture of the desktop rather than over black.
            const QImage s = Shot();
            return Near(AverageColor(s, QRect(0, 300, 30, 30)), Red) &&
                   Near(AverageColor(s, QRect(700, 300, 100, 100)), 0x808080);
        },
        15000, 30));
    SaveShot("desktop-start.png");
    // By the end of the transition the red slide covers the grey too, within 30 s.
    EXPECT_TRUE(WaitForColor(QRect(700, 300, 100, 100), Red, 30000)) << "slide 0 covers the desktop picture";
    Key("Escape");
    ASSERT_TRUE(p.WaitForExit());
}

TEST_F(PlayerXvfbTest, XScreenSaverWindowGetsTheSlidesAndSigtermEndsCleanly) {
    ASSERT_TRUE(x.Ok());
    WriteRecorder(dir, "xdg-open");
    HostWindow host(x, QRect(200, 150, 400, 300), 0x808080);
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp")});
    c.extra.Exitlink = "https://example.com/bye";
    // -window-id takes the id as 0x followed by hex digits.
    Player p(
        x, dir,
        {"-window-id", QString("0x%1").arg(host.Id(), 0, 16), "--package", WriteFixture(dir, "xs.scr", c)});
    ASSERT_TRUE(WaitForColor(QRect(210, 160, 380, 280), Red));
    // Outside the 400 x 300 host at (200, 150) the root stays black.
    EXPECT_TRUE(Near(Color(QRect(20, 20, 100, 100)), Black)) << "only inside the host window";
    // The saver's child window matches the host's size.
    EXPECT_EQ(host.ChildSize(), QSize(400, 300));
    // Growing the host must resize the saver's child to 600 x 400 within 5 s.
    host.Resize(600, 400);
    EXPECT_TRUE(WaitUntil([&] { return host.ChildSize() == QSize(600, 400); }, 5000))
        << "the saver follows the host's size";
    // Input belongs to XScreenSaver: a key does not end us, SIGTERM does.
    Key("a");
    QThread::msleep(300);
    EXPECT_TRUE(p.Running());
    ::kill(static_cast<pid_t>(p.Pid()), SIGTERM);
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
    QThread::msleep(300);
    // The exit link set above must stay unopened when the saver is stopped this way; the pause
    // gives a late call time to show.
    EXPECT_EQ(ReadText(dir.filePath("xdg-open.log")), "") << "a host stopping the saver opens no link";
}

TEST_F(PlayerXvfbTest, APackageAppendedToThePlayerPlaysItself) {
    ASSERT_TRUE(x.Ok());
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::green, 8, 8), ".bmp")});
    // Passing the player's path makes WriteFixture append the package to a copy of the player,
    // which then runs with /S and no --package.
    const QString saver = WriteFixture(dir, "green.scr", c, PlayerPath());
    Player p(x, dir, {"/S"}, saver);
    ASSERT_TRUE(WaitForColor(center, Green));
    // A mouse click ends the saver like a key.
    x.Run("xdotool", {"click", "1"});
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

// Every way the host asks for the settings opens the dialog, whose closing keeps the
// settings; without a package the dialog gives the one message and status 1.
TEST_F(PlayerXvfbTest, TheSettingsModeOpensTheDialogAndClosesCleanly) {
    ASSERT_TRUE(x.Ok());
    // An empty package is enough, since the dialog needs no slides.
    const QString saver = WriteFixture(dir, "settings.scr", BasicContent({}));
    const QString file = dir.filePath("config/Tessaviro/Player Test.conf");
    // Three argument forms, each expected to open the dialog: none at all, /c with a number after
    // a colon, and a bare s.
    for (const QStringList& args : {QStringList{}, QStringList{"/c:4567"}, QStringList{"s"}}) {
        // The settings file is removed first, so finding it afterwards shows this run wrote it.
        QFile::remove(file);
        Player p(x, dir, args + QStringList{"--package", saver});
        const auto window = x.WaitForWindow("Player Test");
        ASSERT_TRUE(window) << args.join(' ').toStdString();
        QThread::msleep(200);
        // The dialog gets focus so that Return reaches it; the 200 ms pause lets it finish showing
        // first.
        x.Run("xdotool", {"windowfocus", QString::number(*window)});
        Key("Return");
        ASSERT_TRUE(p.WaitForExit()) << args.join(' ').toStdString();
        EXPECT_EQ(p.ExitCode(), 0);
        EXPECT_TRUE(QFile::exists(file)) << args.join(' ').toStdString();
    }
    // /c with no package: the message box appears and the status is 1.
    Player p(x, dir, {"/c"});
    ASSERT_TRUE(x.WaitForWindow("Screen Saver"));
    QThread::msleep(200);
    Key("Return");
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 1);
    EXPECT_TRUE(p.Stderr().contains("The screen saver can not run"));
}

// These modes need no X server; each must exit within 10 s with its status.
TEST(PlayerCommandLine, ModesThatEndAtOnce) {
    struct Case {
        QStringList args;
        int status;
    };
    // 0 for /a, help and version; 2 for an unknown option or a window id that is not a number.
    const Case cases[] = {
        {{"/a"}, 0}, {{"--help"}, 0}, {{"--version"}, 0}, {{"--nonsense"}, 2}, {{"-window-id", "xyz"}, 2},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(PlayerPath(), c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
    }
}

class TwoMonitorTest : public ::testing::Test {
protected:
    // 1824 = 1024 + 800, room for a 1024 x 768 monitor and an 800 x 600 one side by side.
    XvfbServer x{1824, 768};
    QTemporaryDir dir;
};

TEST_F(TwoMonitorTest, TheSecondMonitorShowsEveryOtherPictureSlide) {
    ASSERT_TRUE(x.Ok());
    PackageContent c = BasicContent({StretchedSlide(SolidPicture(Qt::red, 8, 8), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::green, 8, 8), ".bmp"),
                                     StretchedSlide(SolidPicture(Qt::blue, 8, 8), ".bmp")},
                                    {}, 4);
    Player p(x, dir, {"/s", "--package", WriteFixture(dir, "two.scr", c)});
    // The X server forgets RandR monitors when a program starts up and asks for its
    // outputs, so the monitors come once the saver runs: it follows monitor changes.
    ASSERT_TRUE(x.WaitForWindow("Player Test"));
    // Monitor geometry as width/millimetres x height/millimetres + x + y; none attaches no output.
    x.Run("xrandr", {"--setmonitor", "LEFT", "1024/260x768/195+0+0", "none"});
    x.Run("xrandr", {"--setmonitor", "RIGHT", "800/200x600/150+1024+0", "none"});
    // Samples well inside each monitor; the right one starts at 1224, 200 pixels into the second
    // monitor.
    const QRect left(300, 200, 400, 300), right(1224, 150, 400, 300);
    // Waits up to 12 s for both averages to match at the same moment.
    auto both = [&](uint32_t l, uint32_t r) {
        return WaitUntil(
            [&] {
                const QImage s = x.Screenshot();
                return Near(AverageColor(s, left), l) && Near(AverageColor(s, right), r);
            },
            12000, 30);
    };
    // The three expectations run in order: red on both, then green on the right only, then blue on
    // the left while the right keeps green.
    EXPECT_TRUE(both(Red, Red)) << "the first slide goes to both monitors";
    x.Screenshot().save(dir.filePath("two-0.png"));
    EXPECT_TRUE(both(Red, Green)) << "the second slide goes to the second monitor";
    x.Screenshot().save(dir.filePath("two-1.png"));
    EXPECT_TRUE(both(Blue, Green)) << "the third slide goes back to the main monitor";
    // Rows 620 to 759 under the second monitor, which is only 600 high, stay black.
    EXPECT_TRUE(Near(AverageColor(x.Screenshot(), QRect(1030, 620, 700, 140)), Black))
        << "below the smaller second monitor";
    // Escape ends the saver on both monitors at once, with status 0.
    x.Run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
}

} // namespace
} // namespace tessaviro::testing
