// A Flash slide end to end: the real player under Xvfb with Ruffle in the web engine.
// The movie's colour fills its panel on the bare background, and the slide ends when
// the movie stops, long before its display time. (The engine's first start takes
// seconds: the waits are generous, and nothing here times the player.)

#include "Xvfb.h"
#include "flash/SwfWriter.h"
#include "package/fixtures/SaverFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tessaviro::testing {
namespace {

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0x000000;

// Green, then a red movie of 550 x 400 at 30 frames a second whose timeline stops in
// frame 61 (2 s), centred at its size, with a display time of 30 s that its end cuts
// short; then blue.
PackageContent GreenMovieBlue() {
    PackageItem movie = StretchedSlide(WriteSwf(SolidMovie(0xFF0000, 90, 61)), ".swf", 30);
    movie.record.SizingMode = 2;
    return BasicContent({StretchedSlide(SolidPicture(Qt::green, 64, 48), ".bmp"), movie,
                         StretchedSlide(SolidPicture(Qt::blue, 64, 48), ".bmp")},
                        {}, 1);
}

class FlashWebXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok());
        if (qEnvironmentVariableIsSet("TESSAVIRO_KEEP_SHOTS")) {
            dir.setAutoRemove(false);
            std::printf("files kept in %s\n", qPrintable(dir.path()));
        }
    }

    // Starts the player full screen on the package; `change` edits its environment.
    void Start(const PackageContent& c, const std::function<void(QProcessEnvironment&)>& change = {}) {
        QProcessEnvironment env = x.Environment();
        env.insert("HOME", dir.path());
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.remove("XDG_RUNTIME_DIR");
        if (change) {
            change(env);
        }
        player.setProcessEnvironment(env);
        player.start(PlayerPath(), {"/s", "--package", WriteFixture(dir, "movie.scr", c)});
        ASSERT_TRUE(player.waitForStarted(5000));
        ASSERT_TRUE(x.WaitForWindow("Player Test"));
    }

    void TearDown() override {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(5000);
        }
    }

    XvfbServer x{1024, 768};
    QTemporaryDir dir;
    QProcess player;
};

TEST_F(FlashWebXvfbTest, TheMovieFillsItsPanelAndItsSlideEndsWhenTheMovieStops) {
    Start(GreenMovieBlue());

    // The panel: 551 x 401, centred on the 1024 x 768 screen.
    const QRect panel(1024 / 2 - 551 / 2, 768 / 2 - 401 / 2, 551, 401);
    const QRect inside = panel.adjusted(20, 20, -20, -20);
    auto color = [&](const QRect& r) { return AverageColor(x.Screenshot(), r); };
    ASSERT_TRUE(WaitUntil([&] { return Near(color(QRect(312, 234, 400, 300)), Green); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return Near(color(inside), Red, 24); }, 90000, 50))
        << "the movie never showed; player says: " << player.readAllStandardError().toStdString();
    const QImage shot = x.Screenshot();
    shot.save(dir.filePath("movie.png"));
    EXPECT_TRUE(Near(AverageColor(shot, panel.adjusted(2, 2, -2, -2)), Red, 24))
        << "the movie fills its panel";
    for (const QRect& around : {QRect(0, 0, 1024, panel.top() - 2), QRect(0, panel.bottom() + 3, 1024, 100),
                                QRect(0, 0, panel.left() - 2, 768), QRect(panel.right() + 3, 0, 100, 768)}) {
        EXPECT_TRUE(Near(AverageColor(shot, around), Black)) << "the bare background around it";
    }

    // The movie stops 2 s after its first frame: the next slide follows then, not after
    // the slide's 30 s.
    ASSERT_TRUE(WaitUntil([&] { return Near(color(QRect(312, 234, 400, 300)), Blue); }, 20000))
        << "the slide did not end with its movie";
    x.Screenshot().save(dir.filePath("after.png"));

    x.Run("xdotool", {"key", "space"});
    ASSERT_TRUE(player.waitForFinished(15000));
    EXPECT_EQ(player.exitCode(), 0);
}

TEST_F(FlashWebXvfbTest, RunAsRootWithTheSandboxOnTheMovieIsSkippedWithOneLineAndTheShowGoesOn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root cannot start the engine with its sandbox";
    }
    Start(GreenMovieBlue(), [](QProcessEnvironment& env) { env.remove("QTWEBENGINE_DISABLE_SANDBOX"); });
    const QRect center(312, 234, 400, 300);
    ASSERT_TRUE(WaitUntil([&] { return Near(AverageColor(x.Screenshot(), center), Green); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return Near(AverageColor(x.Screenshot(), center), Blue); }, 20000))
        << "the show stopped at the movie";
    x.Run("xdotool", {"key", "space"});
    ASSERT_TRUE(player.waitForFinished(15000));
    EXPECT_EQ(player.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_EQ(err.count("Flash slides are skipped"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("root")) << err.toStdString();
}

} // namespace
} // namespace tessaviro::testing
