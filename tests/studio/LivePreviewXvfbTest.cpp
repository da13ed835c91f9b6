#include "flash/SwfWriter.h"
#include "package/fixtures/SaverFixtures.h"
#include "slideshow/support/ShowStandIns.h"
#include "support/XvfbApplication.h"
#include "ui/EffectPreview.h"
#include "ui/LivePreview.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace tessaviro::studio {
namespace {

using testing::AverageColor;
using testing::Near;

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0x000000;

// Screenshots of the widgets are kept here for a person to look at.
QString ScreenshotDir() {
    const QString dir =
        QDir(qEnvironmentVariable("TESSAVIRO_BUILD_DIR")).filePath("tests/studio/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Three slides of one colour each, stretched over the canvas, with no time between them
// (every tick comes at once: what was shown is told by the signal, not by the clock).
PackageContent ThreeColours(int32_t seconds) {
    std::vector<PackageItem> slides;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        slides.push_back(testing::StretchedPicture(picture));
    }
    PackageContent content = testing::BasicContent(std::move(slides), {}, seconds);
    content.header.DesktopStart = false;
    return content;
}

uint32_t CentreColour(QWidget& widget) {
    const QImage shot = widget.grab().toImage();
    return AverageColor(shot, QRect(shot.width() / 2 - 4, shot.height() / 2 - 4, 8, 8));
}

class LivePreviewXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(testing::XvfbApplication(), nullptr);
        ASSERT_TRUE(dir.isValid());
        MakePreview({media, flash, SystemClock()});
    }
    // A preview on screen with these services, recording what it shows.
    void MakePreview(PreviewServices services) {
        preview.reset();
        preview = std::make_unique<LivePreview>(services);
        preview->resize(640, 360);
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        QObject::connect(preview.get(), &LivePreview::SlideShown, [this](int32_t index) {
            shown.push_back(index);
            colours.push_back(CentreColour(*preview));
        });
    }
    void TearDown() override { preview.reset(); }

    QString Package(int32_t seconds = 0) {
        return testing::WriteFixture(dir, QStringLiteral("colours-%1.scr").arg(seconds),
                                     ThreeColours(seconds));
    }
    bool WaitForShown(size_t count) {
        return QTest::qWaitFor([&] { return shown.size() >= count; }, 20000);
    }

    QTemporaryDir dir;
    NoMediaPlayer media;
    // A player that plays clips until the test ends them.
    testing_support::RecordingMedia clips;
    NoFlashView flash;
    // A Flash view that plays movies until the test stops them.
    testing_support::RecordingFlash movies;
    std::unique_ptr<LivePreview> preview;
    std::vector<int32_t> shown;
    std::vector<uint32_t> colours;
};

TEST_F(LivePreviewXvfbTest, PlaysTheSlidesInOrderFromTheChosenOne) {
    struct Case {
        int32_t fromSlide;
        std::vector<int32_t> indices;
        std::vector<uint32_t> colours;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 0}, {Red, Green, Blue, Red}},
        {2, {2, 0, 1, 2}, {Blue, Red, Green, Blue}},
        {1, {1, 2, 0, 1}, {Green, Blue, Red, Green}},
    };
    const QString package = Package();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from slide " << c.fromSlide);
        shown.clear();
        colours.clear();
        ASSERT_TRUE(preview->Play(package, c.fromSlide).ok());
        ASSERT_TRUE(WaitForShown(c.indices.size()));
        preview->Stop();
        shown.resize(c.indices.size());
        colours.resize(c.colours.size());
        EXPECT_EQ(shown, c.indices);
        for (size_t i = 0; i < c.colours.size(); ++i) {
            EXPECT_TRUE(Near(colours[i], c.colours[i])) << "slide " << i << ": " << std::hex << colours[i];
        }
    }
}

TEST_F(LivePreviewXvfbTest, PauseHoldsTheSlideAndNextMovesOnAlsoWhilePaused) {
    ASSERT_TRUE(preview->Play(Package(), 0).ok());
    // Paused before the event loop runs: the first tick (due at once) is held.
    preview->SetPaused(true);
    ASSERT_EQ(shown, std::vector<int32_t>{0});
    QTest::qWait(300);
    EXPECT_EQ(shown, std::vector<int32_t>{0}) << "a paused preview keeps its slide";
    EXPECT_TRUE(Near(CentreColour(*preview), Red));

    preview->Next();
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(Near(CentreColour(*preview), Green));
    QTest::qWait(300);
    EXPECT_EQ(shown.size(), 2u) << "still paused after the next slide";

    preview->SetPaused(false);
    ASSERT_TRUE(WaitForShown(3));
    EXPECT_EQ(shown[2], 2);
}

TEST_F(LivePreviewXvfbTest, NextDuringATransitionFinishesItAndMovesOn) {
    PackageContent content = ThreeColours(60);
    content.extra.Effect = {1};
    content.header.EffectSpeed = 1;
    const QString package = testing::WriteFixture(dir, "slow.scr", content);
    ASSERT_TRUE(preview->Play(package, 0).ok());
    preview->Next();
    ASSERT_TRUE(preview->Engine().Running()) << "the slide comes through its effect";
    preview->Next();
    ASSERT_TRUE(WaitForShown(3));
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2}));
    // The third slide's own transition, cut short, shows it whole.
    preview->Engine().Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->Engine().Running(); }, 20000));
    EXPECT_TRUE(Near(CentreColour(*preview), Blue));
}

// A clip plays in the panel over the picture, scaled with it; "next" ends it as its
// own end would, and the show goes on with the slide after it.
TEST_F(LivePreviewXvfbTest, AClipPlaysInThePanelAndNextEndsIt) {
    MakePreview({clips, flash, SystemClock()});
    ASSERT_FALSE(HasFatalFailure());
    PackageContent content = ThreeColours(60);
    content.slides[1] = testing::StretchedSlide({'R', 'I', 'F', 'F', 0, 0, 0, 0}, ".avi");
    ASSERT_TRUE(preview->Play(testing::WriteFixture(dir, "clip.scr", content), 0).ok());

    preview->Next();
    ASSERT_EQ(shown, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(clips.played.size(), 1u);
    EXPECT_TRUE(clips.Playing());
    EXPECT_EQ(clips.sink, &preview->Video());
    EXPECT_TRUE(preview->Panel().isVisible());
    // The clip is stretched over the canvas: the panel covers the picture, at its scale.
    EXPECT_EQ(preview->Panel().geometry().size(), preview->PictureRect().size());

    preview->Next();
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(clips.Playing());
    EXPECT_FALSE(preview->Panel().isVisible());
    EXPECT_TRUE(Near(CentreColour(*preview), Blue));
}

// A movie plays in the panel through the maker's Flash view; when it stops, the show
// moves on at once, as the saver does, though the slide's time is far from up.
TEST_F(LivePreviewXvfbTest, AMoviePlaysInThePanelAndItsEndMovesOn) {
    MakePreview({media, movies, SystemClock()});
    ASSERT_FALSE(HasFatalFailure());
    PackageContent content = ThreeColours(60);
    content.slides[1] = testing::StretchedSlide(WriteSwf(SolidMovie(0xFFFF00, 10)), ".swf");
    ASSERT_TRUE(preview->Play(testing::WriteFixture(dir, "movie.scr", content), 0).ok());

    preview->Next();
    ASSERT_EQ(shown, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(movies.loaded.size(), 1u);
    EXPECT_TRUE(movies.playing);
    EXPECT_EQ(movies.panel, &preview->Panel());
    EXPECT_TRUE(preview->Panel().isVisible());

    movies.playing = false;
    EXPECT_TRUE(WaitForShown(3));
    EXPECT_EQ(shown.back(), 2);
    EXPECT_FALSE(preview->Panel().isVisible());
    EXPECT_EQ(movies.panel, nullptr);
}

TEST_F(LivePreviewXvfbTest, ACanvasOfAnotherShapeIsLetterboxed) {
    preview->resize(640, 480);
    preview->SetCanvasSize(HdCanvas);
    ASSERT_TRUE(preview->Play(Package(60), 1).ok());
    EXPECT_EQ(preview->Slideshow()->Composer()->Width(), 1280);
    EXPECT_EQ(preview->Slideshow()->Composer()->Height(), 720);
    EXPECT_EQ(preview->PictureRect(), QRect(0, 60, 640, 360));
    const QImage shot = preview->grab().toImage();
    EXPECT_TRUE(Near(AverageColor(shot, QRect(0, 0, 640, 56)), Black)) << "the bar above";
    EXPECT_TRUE(Near(AverageColor(shot, QRect(0, 64, 640, 352)), Green)) << "the whole canvas, shown";
    EXPECT_TRUE(Near(AverageColor(shot, QRect(0, 424, 640, 56)), Black)) << "the bar below";
    shot.save(QDir(ScreenshotDir()).filePath("live-preview-letterboxed.png"));
    // The real screen shows what the widget draws.
    QTest::qWait(100);
    const QImage screen = preview->screen()->grabWindow(preview->winId()).toImage();
    screen.save(QDir(ScreenshotDir()).filePath("live-preview-screen.png"));
    EXPECT_TRUE(Near(AverageColor(screen, QRect(0, 64 * screen.height() / 480, screen.width(), 40)), Green));
}

TEST_F(LivePreviewXvfbTest, InputNeverEndsThePreview) {
    ASSERT_TRUE(preview->Play(Package(60), 0).ok());
    int stops = 0;
    QObject::connect(preview.get(), &LivePreview::Stopped, [&] { ++stops; });
    QTest::mouseMove(preview.get(), QPoint(10, 10));
    QTest::mouseMove(preview.get(), QPoint(300, 200));
    QTest::mouseClick(preview.get(), Qt::LeftButton, {}, QPoint(300, 200));
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    QTest::keyClick(preview.get(), Qt::Key_Space);
    QTest::keyClick(preview.get(), Qt::Key_F2);
    QTest::qWait(200);
    EXPECT_TRUE(preview->Playing());
    EXPECT_EQ(stops, 0);
    preview->Next();
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
    preview->Stop();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(preview->Playing());
}

TEST_F(LivePreviewXvfbTest, AnUnreadablePackageFailsAndLeavesThePreviewStopped) {
    ASSERT_TRUE(preview->Play(Package(), 0).ok());
    QFile broken(dir.filePath("broken.scr"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a saver at all");
    broken.close();
    const Status played = preview->Play(broken.fileName(), 0);
    ASSERT_FALSE(played.ok());
    EXPECT_NE(played.error().Text().find("broken.scr"), std::string::npos) << played.error().Text();
    EXPECT_FALSE(preview->Playing());
    EXPECT_TRUE(Near(CentreColour(*preview), Black));
}

// The held timer keeps what was left of its interval and never ticks while held.
TEST(HoldableSlideTimerXvfbTest, HoldingKeepsItOnWithoutTicking) {
    ASSERT_NE(testing::XvfbApplication(), nullptr);
    HoldableSlideTimer timer;
    int ticks = 0;
    timer.OnTick = [&] { ++ticks; };
    timer.SetInterval(0);
    timer.SetHeld(true);
    timer.SwitchOn();
    EXPECT_TRUE(timer.IsOn()) << "held, it still counts as on for the slide loop";
    QTest::qWait(100);
    EXPECT_EQ(ticks, 0);
    timer.SetHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 10000));
    EXPECT_FALSE(timer.IsOn()) << "a one-shot";

    timer.SwitchOn();
    timer.SwitchOff();
    timer.SetHeld(true);
    timer.SetHeld(false);
    QTest::qWait(100);
    EXPECT_EQ(ticks, 1) << "switched off before it was held: nothing to resume";

    // A new interval restarts a running timer, as the saver's does: a movie that ends
    // during its day-long time moves on at once.
    timer.SetInterval(24 * 3600 * 1000);
    timer.SwitchOn();
    timer.SetInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 2; }, 10000));
    // Held, the new interval is what runs once it is let go.
    timer.SetInterval(24 * 3600 * 1000);
    timer.SwitchOn();
    timer.SetHeld(true);
    timer.SetInterval(1);
    QTest::qWait(100);
    EXPECT_EQ(ticks, 2);
    timer.SetHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 3; }, 10000));
}

class EffectPreviewXvfbTest : public ::testing::TestWithParam<int32_t> {};

// Each effect, played in the real engine on a clock that never waits, goes from the
// first picture to the second through frames of its own.
TEST_P(EffectPreviewXvfbTest, PlayingAnEffectTurnsTheFirstPictureIntoTheSecond) {
    ASSERT_NE(testing::XvfbApplication(), nullptr);
    ManualClock clock;
    EffectPreview preview(nullptr, clock);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QImage from(400, 300, QImage::Format_RGB32);
    from.fill(Qt::red);
    QImage to(1920, 1080, QImage::Format_RGB32);
    to.fill(Qt::blue);
    preview.SetPictures(from, to);
    const QRect middle(150, 80, 20, 20);
    EXPECT_TRUE(Near(AverageColor(preview.grab().toImage(), middle), Red));

    struct Frames : PaintObserver {
        void OnPaint(int32_t frame, PaintSource, const Rect&, const Rect&) override { frames += frame > 0; }
        int frames = 0;
    } frames;
    preview.Engine().SetPaintObserver(&frames);
    int played = 0;
    QObject::connect(&preview, &EffectPreview::Played, [&] { ++played; });
    preview.Play(GetParam(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return played == 1; }, 20000));
    preview.Engine().SetPaintObserver(nullptr);
    EXPECT_GT(frames.frames, 1) << "a transition, not a copy";
    const QImage shot = preview.grab().toImage();
    EXPECT_TRUE(Near(AverageColor(shot, middle), Blue));
    // The first picture, 4:3, was fitted on black; the second fills the 16:9 picture.
    EXPECT_TRUE(Near(AverageColor(shot, QRect(0, 0, 20, 180)), Blue));
    shot.save(QDir(ScreenshotDir()).filePath(QStringLiteral("effect-preview-%1.png").arg(GetParam())));
    preview.Stop();
    EXPECT_TRUE(Near(AverageColor(preview.grab().toImage(), QRect(0, 0, 20, 180)), Black));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectPreviewXvfbTest, ::testing::Values(1, 17, 60, 116));

} // namespace
} // namespace tessaviro::studio
