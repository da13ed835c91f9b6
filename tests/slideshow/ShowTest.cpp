// The show without a window: it drives a recording screen through pictures, a clip and
// a movie on a manual clock; the first slide over the desktop when it is a clip or a
// movie; a first movie or clip that cannot play; the melodies around a clip that
// fails; and two shows in one process, each on its own engine.

#include "slideshow/Show.h"

#include "base/Clock.h"
#include "draw/DrawSurface.h"
#include "flash/SwfWriter.h"
#include "package/PackageWriter.h"
#include "package/fixtures/SaverFixtures.h"
#include "slideshow/support/ShowStandIns.h"
#include "support/SlideshowFixtures.h"
#include "trans/TransitionEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

using testing_support::EngineScreen;
using testing_support::ManualSlideTimer;
using testing_support::RecordingDesktop;
using testing_support::RecordingFlash;
using testing_support::RecordingMedia;
using testing_support::RecordingScreen;

constexpr int32_t W = 160;
constexpr int32_t H = 120;

// A picture slide of one colour, stretched over the screen: the colour tells it apart.
PackageItem Picture(QRgb colour) {
    return testing::StretchedSlide(testing::SolidPicture(QColor(colour), 8, 8), ".bmp");
}

PackageItem Clip() {
    PackageItem item;
    item.record.Ext = ".avi";
    item.data = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    return item;
}

PackageItem Movie(int32_t itemSeconds = 0) {
    PackageItem item;
    item.record.Ext = ".swf";
    item.record.ItemSeconds = itemSeconds;
    item.data = WriteSwf(SolidMovie(0xFF0000, 10));
    return item;
}

PackageItem Melody(int i) {
    PackageItem item;
    item.record.Ext = ".mid";
    const std::string text = "melody " + std::to_string(i);
    item.data.assign(text.begin(), text.end());
    return item;
}

PackageContent Content(std::vector<PackageItem> slides, std::vector<uint8_t> effects = {5}) {
    return testing::BasicContent(std::move(slides), std::move(effects), 5);
}

std::string Colour(QRgb rgb) {
    return std::to_string(rgb & 0xFFFFFFu);
}

// One show with stand-ins for everything around it, on a manual clock.
struct Rig {
    explicit Rig(const QTemporaryDir& dir, std::string name = "show.scr")
        : path(dir.filePath(QString::fromStdString(name)).toStdString()) {}

    // Opens the saver written from content and starts it; false when it cannot start.
    bool Start(const PackageContent& content, const std::function<void(SaverSettings&)>& change = {}) {
        if (!WritePackage(content, path).ok()) {
            return false;
        }
        NoSettingsStore store;
        Result<Saver> saver = OpenSaver(path, store);
        if (!saver) {
            return false;
        }
        if (change) {
            change(saver->Settings);
        }
        show = std::make_unique<Show>(std::move(*saver), screen, timer,
                                      ShowServices{desktop, media, flash, clock, engine});
        if (!show->Prepare(W, H).ok()) {
            return false;
        }
        show->Begin();
        return true;
    }
    void Tick() { show->Tick(); }

    std::string path;
    RecordingDesktop desktop;
    RecordingMedia media;
    RecordingFlash flash;
    ManualClock clock{11};
    TransitionEngine engine{clock};
    RecordingScreen screen;
    ManualSlideTimer timer;
    std::unique_ptr<Show> show;
};

class ShowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { slideshowtest::EnsureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        setenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8().constData(), 1);
    }

    QTemporaryDir runtime_;
    QTemporaryDir dir_;
};

TEST_F(ShowTest, DrivesItsScreenThroughAPictureAClipAMovieAndAPicture) {
    Rig rig(dir_);
    ASSERT_TRUE(rig.Start(Content({Picture(qRgb(200, 0, 0)), Clip(), Movie(), Picture(qRgb(0, 200, 0))})));
    EXPECT_EQ(rig.screen.log, std::vector<std::string>{"picture " + Colour(qRgb(200, 0, 0)) + " at once"});
    EXPECT_TRUE(rig.timer.On);
    EXPECT_EQ(rig.timer.Interval, 5000);

    rig.screen.log.clear();
    rig.Tick(); // the clip
    EXPECT_EQ(rig.screen.log, (std::vector<std::string>{"underlay", "clip"}));
    EXPECT_TRUE(rig.media.Playing());
    EXPECT_TRUE(rig.show->State().VideoPlaying);
    EXPECT_FALSE(rig.timer.On) << "the clip's end calls for the next slide";
    EXPECT_FALSE(rig.screen.lastPanel.IsEmpty());
    rig.media.End(PlaybackEnd::Finished);
    EXPECT_EQ(rig.screen.log.back(), "hide");
    EXPECT_TRUE(rig.timer.On);
    EXPECT_EQ(rig.timer.Interval, 1) << "the next slide follows at once";

    rig.screen.log.clear();
    rig.Tick(); // the movie
    EXPECT_EQ(rig.screen.log, (std::vector<std::string>{"underlay", "movie"}));
    ASSERT_EQ(rig.flash.loaded.size(), 1u);
    EXPECT_TRUE(rig.flash.playing);
    EXPECT_TRUE(rig.show->FlashTimer().isActive()) << "its end is watched";
    rig.flash.playing = false; // the movie stops
    ASSERT_TRUE(QMetaObject::invokeMethod(&rig.show->FlashTimer(), "timeout"));
    EXPECT_EQ(rig.timer.Interval, 1);

    rig.screen.log.clear();
    rig.Tick(); // the movie goes, the last picture comes through the package's effect
    EXPECT_EQ(rig.screen.log, (std::vector<std::string>{"hide", "repaint",
                                                        "picture " + Colour(qRgb(0, 200, 0)) + " effect 5"}));
    EXPECT_EQ(rig.show->State().CaptionItem, 3);
    EXPECT_EQ(rig.flash.unloads, 1);
    EXPECT_EQ(rig.show->PackageData().slides[2].ItemSeconds, 0) << "the package is never written";
}

// The Flash view rests between movies: it is woken during the slide before a movie,
// before that slide ends but not for the whole of it, at once when a clip comes before
// the movie (a clip ends when it ends), and not during other slides.
TEST_F(ShowTest, TheFlashViewIsWokenDuringTheSlideBeforeAMovieOnly) {
    Rig rig(dir_);
    ASSERT_TRUE(
        rig.Start(Content({Picture(qRgb(200, 0, 0)), Movie(), Picture(qRgb(0, 200, 0)), Clip(), Movie()})));
    QTimer& wake = rig.show->FlashWake();
    auto fire = [&] { ASSERT_TRUE(QMetaObject::invokeMethod(&wake, "timeout")); };

    ASSERT_TRUE(wake.isActive()) << "the first picture comes before a movie";
    EXPECT_GT(wake.interval(), 0) << "not for the whole slide";
    EXPECT_LT(wake.interval(), rig.timer.Interval) << "before the slide ends";
    fire();
    EXPECT_EQ(rig.flash.expects, 1);

    rig.Tick(); // the movie; a picture follows
    EXPECT_FALSE(wake.isActive());
    rig.flash.playing = false;
    rig.Tick(); // the picture; a clip follows
    rig.screen.EndTransition();
    EXPECT_FALSE(wake.isActive());
    rig.Tick(); // the clip; a movie follows
    ASSERT_TRUE(wake.isActive());
    EXPECT_EQ(wake.interval(), 0);
    fire();
    EXPECT_EQ(rig.flash.expects, 2);
}

// A clip or a movie as the first slide, with the run starting over the desktop: it
// shows itself over the desktop picture, once, and the next tick moves on.
TEST_F(ShowTest, AClipOrAMovieAsTheFirstSlideOverTheDesktopShowsOnce) {
    struct Case {
        const char* name;
        PackageItem first;
    };
    for (const Case& c : {Case{"clip", Clip()}, Case{"movie", Movie(7)}}) {
        Rig rig(dir_);
        ASSERT_TRUE(rig.Start(Content({c.first, Picture(qRgb(0, 0, 200))}), [](SaverSettings& s) {
            s.DesktopStart = true;
        })) << c.name;
        EXPECT_EQ(rig.screen.log.front(), "desktop") << c.name;
        EXPECT_EQ(rig.show->State().CurrentIndex, 1) << c.name << ": the next tick shows the next slide";
        if (std::string(c.name) == "clip") {
            EXPECT_FALSE(rig.timer.On) << "the clip's end calls for the next slide";
            rig.media.End(PlaybackEnd::Finished);
        } else {
            EXPECT_EQ(rig.timer.Interval, 7000) << "the movie keeps its own time";
        }
        rig.Tick();
        EXPECT_EQ(rig.media.opened.size() + rig.flash.loaded.size(), 1u) << c.name << ": played once";
        EXPECT_EQ(rig.screen.log.back(), "picture " + Colour(qRgb(0, 0, 200)) + " effect 5") << c.name;
    }
}

// A first movie or clip that cannot play leaves the screen as it was: the next picture
// is the first one shown, and it comes at once.
TEST_F(ShowTest, AFirstMovieOrClipThatCannotPlayLeavesTheFirstPictureToComeAtOnce) {
    struct Case {
        const char* name;
        PackageItem first;
        bool movieRefused;
        bool clipRefused;
    };
    for (const Case& c :
         {Case{"movie refused", Movie(), true, false}, Case{"clip refused", Clip(), false, true}}) {
        Rig rig(dir_);
        rig.flash.accept = !c.movieRefused;
        rig.media.accept = !c.clipRefused;
        ASSERT_TRUE(rig.Start(Content({c.first, Picture(qRgb(0, 0, 200))}))) << c.name;
        EXPECT_EQ(rig.screen.log, std::vector<std::string>{"skipped 0"}) << c.name;
        rig.Tick();
        EXPECT_EQ(rig.screen.log.back(), "picture " + Colour(qRgb(0, 0, 200)) + " at once") << c.name;
    }
}

// A clip stops the melody that plays; when the clip cannot be opened, or fails while it
// plays, the next melody follows.
TEST_F(ShowTest, TheMelodiesGoOnAfterAClipThatFails) {
    struct Case {
        const char* name;
        bool opens;
    };
    for (const Case& c : {Case{"cannot be opened", false}, Case{"fails while playing", true}}) {
        Rig rig(dir_);
        if (!c.opens) {
            rig.media.refusedSuffix = ".avi";
        }
        PackageContent content = Content({Picture(qRgb(200, 0, 0)), Clip()});
        content.header.Mute = false;
        content.melodies = {Melody(0), Melody(1)};
        ASSERT_TRUE(rig.Start(content)) << c.name;
        ASSERT_EQ(rig.media.played.size(), 1u) << c.name;
        rig.Tick();
        if (c.opens) {
            ASSERT_TRUE(rig.show->State().VideoPlaying) << c.name;
            rig.media.End(PlaybackEnd::Failed);
        }
        EXPECT_FALSE(rig.show->State().VideoPlaying) << c.name;
        EXPECT_TRUE(rig.media.Playing()) << c.name << ": a melody plays again";
        EXPECT_EQ(rig.show->State().MelodyIndex, 1) << c.name;
        EXPECT_TRUE(rig.timer.On) << c.name;
    }
}

TEST_F(ShowTest, TheExitLinkOpensForAPersonAndF1ChoosesItsOwn) {
    struct Case {
        const char* name;
        std::vector<SaverKey> keys;
        bool byHost;
        std::vector<QString> opened;
    };
    const Case cases[] = {
        {"escape", {SaverKey::Escape}, false, {"https://exit.example/"}},
        {"F1", {SaverKey::F1}, false, {"https://help.example/"}},
        {"stopped by its host", {}, true, {}},
    };
    for (const Case& c : cases) {
        Rig rig(dir_);
        PackageContent content = Content({Picture(qRgb(200, 0, 0))});
        content.extra.Exitlink = "https://exit.example/";
        content.extra.F1link = "https://help.example/";
        ASSERT_TRUE(rig.Start(content)) << c.name;
        bool closed = false;
        rig.screen.onClose = [&] { closed = true; };
        for (const SaverKey key : c.keys) {
            InputMessage m;
            m.Group = InputGroup::Keyboard;
            m.KeyDown = true;
            m.Key = key;
            rig.show->HandleInput(m);
        }
        EXPECT_EQ(closed, !c.byHost) << c.name;
        rig.show->End(c.byHost);
        EXPECT_EQ(rig.desktop.opened, c.opened) << c.name;
        EXPECT_EQ(rig.show->PackageData().extra.Exitlink, "https://exit.example/") << c.name;
    }
}

// Two shows in one process, each with its own engine: the user ending one during its
// transition stops that one alone; the other's transition runs to its end.
TEST_F(ShowTest, TwoShowsRunSideBySideWithoutTouchingEachOther) {
    struct Side {
        ManualClock clock{11};
        TransitionEngine engine{clock};
        EngineScreen screen{W, H, engine};
        ManualSlideTimer timer;
        RecordingDesktop desktop;
        RecordingMedia media;
        RecordingFlash flash;
        std::unique_ptr<Show> show;
    };
    Side sides[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir_.filePath(QString("side-%1.scr").arg(i)).toStdString();
        // A fade (effect 5 would do too) in many small steps, so that it is still under way.
        PackageContent content = Content({Picture(qRgb(10, 10, 10)), Picture(qRgb(250, 250, 250))}, {1});
        content.header.EffectSpeed = 1;
        ASSERT_TRUE(WritePackage(content, path).ok());
        NoSettingsStore store;
        Result<Saver> saver = OpenSaver(path, store);
        ASSERT_TRUE(saver.ok());
        Side& s = sides[i];
        s.show = std::make_unique<Show>(std::move(*saver), s.screen, s.timer,
                                        ShowServices{s.desktop, s.media, s.flash, s.clock, s.engine});
        s.screen.Slideshow = s.show.get();
        ASSERT_TRUE(s.show->Prepare(W, H).ok());
        s.show->Begin();
        s.show->Tick(); // the second picture's transition starts
        ASSERT_TRUE(s.engine.Running()) << i;
    }
    InputMessage escape;
    escape.Group = InputGroup::Keyboard;
    escape.KeyDown = true;
    escape.Key = SaverKey::Escape;
    sides[0].show->HandleInput(escape);
    EXPECT_TRUE(sides[0].engine.StopRequested());
    EXPECT_FALSE(sides[1].engine.StopRequested()) << "a stop flag of its own";
    // Both transitions are served until they have ended and the ended show has closed;
    // the deadline only keeps a broken engine from hanging the test.
    const QDeadlineTimer deadline(30000);
    while ((sides[0].engine.Running() || sides[1].engine.Running() ||
            sides[1].screen.TransitionInProgress() || !sides[0].screen.Closed) &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const uint32_t second = 0xFF000000u | qRgb(250, 250, 250);
    EXPECT_TRUE(sides[0].screen.Closed) << "the ended show closes once its transition has stopped";
    EXPECT_FALSE(sides[1].screen.Closed);
    EXPECT_NE(sides[0].screen.Canvas.Pixel(W / 2, H / 2), second)
        << "the ended show keeps the frame it was stopped on";
    EXPECT_EQ(sides[1].screen.Canvas.Pixel(W / 2, H / 2), second)
        << "the other show's transition ran to its end";
    EXPECT_TRUE(sides[1].timer.On) << "and its slide timer counts from there";
}

} // namespace
} // namespace tessaviro
