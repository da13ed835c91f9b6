// The saver's window with stand-in services, offscreen: the exit path and its links,
// a host's stop, video and Flash slides against the slide timer, the user's settings
// and the order of the random draws at start.

#include "app/RunModes.h"
#include "flash/MovieEndWatch.h"
#include "flash/MovieFile.h"
#include "flash/SwfWriter.h"
#include "package/fixtures/SaverFixtures.h"
#include "slideshow/TSSWindow.h"
#include "slideshow/support/ShowStandIns.h"
#include "trans/TransitionEngine.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro::testing {
namespace {

using testing_support::RecordingDesktop;
using testing_support::RecordingFlash;
using testing_support::RecordingMedia;

// A Flash view on the test's clock: the movie's own timeline and the end-of-movie watch
// the real view uses, with the player's reports given by the test.
class ClockedFlash final : public FlashView {
public:
    // The watch is built on the fixture's ManualClock, so the movie's running time is measured
    // only by the clock.Advance calls the test makes.
    explicit ClockedFlash(Clock& clock) : watch(clock) {}
    // Any failing step (the read over kMovieSizeLimit, the uncompress or the timeline parse)
    // leaves timeline empty, and the watch begins with nothing to time. The load still returns
    // true, so the saver treats the slide as a loaded movie either way.
    bool LoadMovie(const std::string& file) override {
        std::optional<MovieTimeline> timeline;
        if (auto bytes = ReadWholeFile(file, kMovieSizeLimit)) {
            if (auto movie = UncompressedMovie(*bytes)) {
                if (auto t = ReadMovieTimeline(*movie)) {
                    timeline = *t;
                }
            }
        }
        watch.Begin(timeline);
        watch.Report(PlayerPhase::Running, 0); // its first frame shows at once
        return true;
    }
    void Play() override {}
    void Stop() override {}
    // Playing is the watch's judgement from the timeline and the clock, not a flag the test sets,
    // so the stop-action, halting and looping cases differ only in their movie and in what is
    // reported.
    bool IsPlaying() const override { return watch.IsPlaying(); }
    // Resetting the watch here means each later showing starts from a fresh Begin in LoadMovie.
    void Unload() override { watch.Reset(); }

    // Public so the test can report PlayerPhase::Halted straight to the watch, as a real player
    // would.
    MovieEndWatch watch;
};

// Gives the settings the test sets, over the package's defaults.
class FixedStore final : public SettingsStore {
public:
    // The name is ignored. The package's defaults are copied and then edited by change, so an
    // unset change returns the defaults as they are.
    Result<SaverSettings> Read(const std::string&, const SaverSettings& defaults) override {
        SaverSettings s = defaults;
        if (change) {
            change(s);
        }
        return s;
    }
    // Writes are dropped and succeed, so nothing a test does is kept between windows.
    Status Write(const std::string&, const SaverSettings&) override { return {}; }
    // Set by a test before Start. It stays for the rest of that test, across every window the test
    // starts.
    std::function<void(SaverSettings&)> change;
};

class SaverWindowTest : public ::testing::Test {
protected:
    // One QApplication serves the whole process and is never deleted. argc and argv are static
    // because QApplication needs them valid for its whole lifetime.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "saver_window_test";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
        }
    }

    // Each test gets its own runtime directory; the melody test looks there for the saver's sound
    // file after close.
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        setenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8().constData(), 1);
    }

    // A saver in a window, started; nullptr when it ended at start.
    std::unique_ptr<TSSWindow> Start(const PackageContent& content) {
        // Every call writes the package under the same name in dir_, and the window always runs in
        // a window, as RunMode::MainSaver.
        options_.Windowed = true;
        const QString path = WriteFixture(dir_, "window.scr", content);
        auto window =
            std::make_unique<TSSWindow>(options_, path, RunMode::MainSaver,
                                        SaverServices{{desktop, media, *flashView, clock, engine_}, store});
        // A true result means the saver already ended during start, so no window is shown and
        // callers ASSERT on the pointer.
        if (window->Start()) {
            return nullptr;
        }
        window->show();
        // Lets the events from show run before the test sends keys or reads geometry.
        QCoreApplication::processEvents();
        return window;
    }

    // Only a press is sent, never a release. sendEvent delivers it at once, so its effect can be
    // checked on the next line.
    static void Press(TSSWindow& window, int key) {
        QWindow* handle = window.windowHandle();
        ASSERT_NE(handle, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
    }

    static PackageItem Clip(const char* ext) {
        PackageItem item = StretchedSlide({'R', 'I', 'F', 'F', 0, 0, 0, 0}, ext);
        return item;
    }

    // A Flash slide: a red movie of 550 x 400 at 30 frames a second.
    static PackageItem Movie(int32_t itemSeconds, int32_t frames = 10,
                             std::optional<int32_t> stopFrame = {}) {
        // stopFrame, when given, puts a stop action in that frame; without it the movie loops
        // through its frames.
        PackageItem item = StretchedSlide(WriteSwf(SolidMovie(0xFF0000, frames, stopFrame)), ".swf");
        // ItemSeconds is the author's time for this slide: 0, positive or negative, as the Flash
        // tests vary it.
        item.record.ItemSeconds = itemSeconds;
        return item;
    }

    static inline QApplication* app_ = nullptr;
    QTemporaryDir runtime_;
    QTemporaryDir dir_;
    LaunchOptions options_;
    RecordingDesktop desktop;
    RecordingMedia media;
    RecordingFlash flash;
    FlashView* flashView = &flash;
    FixedStore store;
    // The show and the engine seed their random sources from the clock: a fixed start
    // gives a fixed run.
    ManualClock clock{11};
    // Declared after clock, so clock is already built when the engine is given it.
    TransitionEngine engine_{clock};
};

// A file that cannot be opened reads as an empty string, so a size check on a deleted melody sees
// 0.
std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A tick of the timer, at once.
void Tick(QTimer& timer) {
    // Calls the timer's timeout by name, so its slot runs now instead of after the interval. The
    // ASSERT fails if the call cannot be made.
    ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout"));
}

const std::vector<uint8_t>& RedPicture() {
    // Built once and shared: an 8 x 8 red picture.
    static const std::vector<uint8_t> bytes = SolidPicture(Qt::red, 8, 8);
    return bytes;
}

// F1 opens its own link when there is one and otherwise falls back to the exit link. Escape opens
// only the exit link, and nothing when it is empty.
TEST_F(SaverWindowTest, TheUserEndingTheSaverOpensTheExitLinkOrTheF1Link) {
    struct Case {
        const char* name;
        int key;
        std::string exitlink;
        std::string f1link;
        std::vector<QString> opened;
    };
    const Case cases[] = {
        {"escape, exit link", Qt::Key_Escape, "https://example.com/bye", "", {"https://example.com/bye"}},
        {"escape, no link", Qt::Key_Escape, "", "", {}},
        {"F1 with its link",
         Qt::Key_F1,
         "https://example.com/bye",
         "http://example.com/help",
         {"http://example.com/help"}},
        {"F1 without one", Qt::Key_F1, "https://example.com/bye", "", {"https://example.com/bye"}},
    };
    for (const Case& c : cases) {
        // The recording desktop is shared by all cases, so its record of opened links is cleared
        // for each window.
        desktop.opened.clear();
        PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp")});
        content.extra.Exitlink = c.exitlink;
        content.extra.F1link = c.f1link;
        auto window = Start(content);
        ASSERT_TRUE(window) << c.name;
        Press(*window, c.key);
        EXPECT_FALSE(window->isVisible()) << c.name;
        EXPECT_EQ(desktop.opened, c.opened) << c.name;
        // The pointer is shown again whatever key ended the saver.
        EXPECT_FALSE(desktop.pointerHidden) << c.name;
    }
}

TEST_F(SaverWindowTest, AHostStoppingTheSaverOpensNoLink) {
    PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp")});
    content.extra.Exitlink = "https://example.com/bye";
    auto window = Start(content);
    ASSERT_TRUE(window);
    // Unlike a key, this stop skips the exit link even though one is set.
    window->Terminate(); // what SIGTERM and a vanished host window do
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(SaverWindowTest, AKeyHeldDownEndsTheSaverOnlyWhenReleased) {
    PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp")});
    auto window = Start(content);
    ASSERT_TRUE(window);
    QWindow* handle = window->windowHandle();
    // The last argument is the auto-repeat flag; only a release without it counts as the user
    // letting go.
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_F2, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) { // what X11 sends while the key is held
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    EXPECT_TRUE(window->isVisible()) << "a repeated release is not a release";
    // 4 = the first press and the three repeated presses, each an F2 press.
    EXPECT_EQ(desktop.wallpapers.size(), 4u) << "every press writes the wallpaper";
    send(QEvent::KeyRelease, false);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SaverWindowTest, TheUsersSettingsReplaceThePackageDefaults) {
    PackageContent content =
        BasicContent({StretchedSlide(RedPicture(), ".bmp"), StretchedSlide(RedPicture(), ".bmp")}, {5, 6}, 3);
    store.change = [](SaverSettings& s) {
        s.Seconds = 7;
        s.Effect.Clear();
        s.ExitKeyboard = false;
        s.ExitESC = false;
        s.Stretch = 3;
    };
    auto window = Start(content);
    ASSERT_TRUE(window);
    // 7 s from the user's settings, in milliseconds: 7 x 1000.
    EXPECT_EQ(window->SlideTimer().Interval(), 7000);
    EXPECT_TRUE(window->Slideshow()->Settings().Effect.Empty());
    EXPECT_EQ(window->Slideshow()->PackageData().header.Seconds, 3) << "the package keeps its defaults";
    Press(*window, Qt::Key_Escape);
    // With ExitESC and ExitKeyboard both off, Escape no longer ends the saver.
    EXPECT_TRUE(window->isVisible()) << "the user turned the keys off";
}

TEST_F(SaverWindowTest, RandomColoursAreDrawnBeforeTheMelodyTheUserAskedToPickAtRandom) {
    PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp")});
    content.header.RandomColors = true;
    content.header.RandomStyle = true;
    content.header.PlayOneRandom = false; // the user's setting decides
    content.header.Mute = false;
    for (int i = 0; i < 6; ++i) {
        PackageItem melody;
        melody.record.Ext = ".mid";
        // Melody i is 10 + i bytes long, so the size of the played file tells which melody was
        // drawn; melody 2 is 12 bytes.
        melody.data.assign(static_cast<size_t>(10 + i), 'M'); // told apart by their sizes
        content.melodies.push_back(melody);
    }
    store.change = [](SaverSettings& s) { s.PlayOneRandom = true; };
    auto window = Start(content);
    ASSERT_TRUE(window);

    // The same seed, drawn in the saver's order: start and end colours, style, melody.
    RandomSource expected;
    // A second source seeded from the same clock repeats the saver's draws, provided the saver
    // draws in exactly this order.
    expected.SeedFromClock(clock);
    for (int i = 0; i < 6; ++i) {
        // Six draws of 0 to 255 for the start and end colours.
        expected.Below(256);
    }
    // One draw below 8 for the style.
    expected.Below(8);
    // One draw below 6 for the melody. It only lines up if the colours and style are drawn first.
    const int32_t melody = expected.Below(6);
    ASSERT_EQ(media.played.size(), 1u);
    EXPECT_EQ(ReadAll(media.played[0]).size(), static_cast<size_t>(10 + melody));
    // The show keeps only the drawn melody, while the package's header still counts all six.
    EXPECT_EQ(window->Slideshow()->Melodies().MelodyCount(), 1);
    EXPECT_EQ(window->Slideshow()->PackageData().header.MelodyCount, 6) << "the package keeps its melodies";
    Press(*window, Qt::Key_Escape);
}

TEST_F(SaverWindowTest, AVideoSlideStopsTheSlideTimerUntilTheClipEndsHoweverItEnds) {
    // A clip that fails hands back to the slide timer exactly as one that finishes.
    for (const PlaybackEnd how : {PlaybackEnd::Finished, PlaybackEnd::Failed}) {
        PackageContent content = BasicContent(
            {StretchedSlide(RedPicture(), ".bmp"), Clip(".avi"), StretchedSlide(RedPicture(), ".bmp")});
        auto window = Start(content);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->SlideTimer().IsOn());
        // The first tick shows the clip.
        Tick(window->SlideTimer().Timer());
        ASSERT_EQ(media.opened.size(), 1u);
        EXPECT_TRUE(media.Playing());
        EXPECT_TRUE(window->Slideshow()->State().VideoPlaying);
        EXPECT_FALSE(window->SlideTimer().IsOn()) << "the clip's end calls for the next slide";
        EXPECT_EQ(window->Slideshow()->State().CaptionItem, -1) << "F2 has no picture during a clip";
        const QString clip = QString::fromStdString(media.opened.front());
        EXPECT_TRUE(QFile::exists(clip));

        media.End(how);
        EXPECT_FALSE(window->Slideshow()->State().VideoPlaying);
        EXPECT_TRUE(window->SlideTimer().IsOn());
        // An interval of 1 ms makes the next slide come on the following tick.
        EXPECT_EQ(window->SlideTimer().Interval(), 1) << "the next slide follows at once";
        EXPECT_FALSE(QFile::exists(clip)) << "the clip's file goes with it";
        media.opened.clear();
        Press(*window, Qt::Key_Escape);
    }
}

TEST_F(SaverWindowTest, AClipThatCannotBeOpenedIsSkippedAndTheTimerGoesOn) {
    media.accept = false;
    PackageContent content = BasicContent(
        {StretchedSlide(RedPicture(), ".bmp"), Clip(".mpg"), StretchedSlide(RedPicture(), ".bmp")});
    auto window = Start(content);
    ASSERT_TRUE(window);
    Tick(window->SlideTimer().Timer());
    ASSERT_EQ(media.opened.size(), 1u);
    EXPECT_FALSE(window->Slideshow()->State().VideoPlaying);
    // A refused clip leaves the timer running, so the show moves past it.
    EXPECT_TRUE(window->SlideTimer().IsOn());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(media.opened.front())));
    Press(*window, Qt::Key_Escape);
}

TEST_F(SaverWindowTest, AFlashSlideIsWatchedAndEndsWhenItsMovieStops) {
    struct Case {
        int32_t itemSeconds;
        bool watched;
        int32_t interval; // the slide timer's, while the movie plays
    };
    // 0 s becomes 1000 ms, 4 s becomes 4000 ms, and -1 and -2 become a day (86400 x 1000 ms). Only
    // -2 shows its first time without the end-of-movie watch.
    const Case cases[] = {{0, true, 1000}, {4, true, 4000}, {-1, true, 86400000}, {-2, false, 86400000}};
    for (const Case& c : cases) {
        PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp"), Movie(c.itemSeconds)});
        auto window = Start(content);
        ASSERT_TRUE(window);
        Tick(window->SlideTimer().Timer());
        ASSERT_EQ(flash.loaded.size(), 1u) << c.itemSeconds;
        EXPECT_TRUE(flash.playing);
        EXPECT_TRUE(window->Slideshow()->State().FlashShowing);
        EXPECT_EQ(window->Slideshow()->FlashTimer().isActive(), c.watched) << c.itemSeconds;
        EXPECT_EQ(window->SlideTimer().Interval(), c.interval) << c.itemSeconds;

        flash.playing = false; // the movie's timeline stops
        // For the unwatched case the timeout is still invoked by hand, and only the watched cases
        // are checked to cut the slide timer to 1 ms.
        Tick(window->Slideshow()->FlashTimer());
        if (c.watched) {
            EXPECT_EQ(window->SlideTimer().Interval(), 1) << c.itemSeconds;
        }
        // The next tick ends the Flash slide: the view stopped, hidden and empty, the
        // watch off, and the next slide shown.
        Tick(window->SlideTimer().Timer());
        EXPECT_FALSE(window->Slideshow()->State().FlashShowing);
        EXPECT_FALSE(window->Slideshow()->FlashTimer().isActive());
        EXPECT_GE(flash.unloads, 1);
        EXPECT_FALSE(flash.playing);
        EXPECT_EQ(flash.panel, nullptr);
        EXPECT_FALSE(window->Panel().isVisible());
        // With two slides, the tick after slide 1 wraps back to slide 0.
        EXPECT_EQ(window->Slideshow()->State().ShownItem, 0);
        flash.loaded.clear();
        flash.unloads = 0;
        Press(*window, Qt::Key_Escape);
    }
}

TEST_F(SaverWindowTest, AMovieShowsInThePanelPlacedByItsSizingModeAndItsHeadersSize) {
    // Mode 1 fills the window; mode 2 centres the movie at its header's size.
    for (const int32_t mode : {1, 2}) {
        PackageItem movie = Movie(0); // 550 x 400
        movie.record.SizingMode = mode;
        auto window = Start(BasicContent({StretchedSlide(RedPicture(), ".bmp"), movie}));
        ASSERT_TRUE(window);
        Tick(window->SlideTimer().Timer());
        ASSERT_TRUE(window->Slideshow()->State().FlashShowing);
        const int W = window->Image32().Bitmap().Width();
        const int H = window->Image32().Bitmap().Height();
        EXPECT_EQ(flash.panel, &window->Panel()) << "the view fills the panel";
        EXPECT_TRUE(window->Panel().isVisible());
        EXPECT_FALSE(window->Panel().isEnabled()) << "it takes no input";
        EXPECT_EQ(window->Panel().geometry(),
                  mode == 1 ? QRect(0, 0, W, H) : QRect(W / 2 - 551 / 2, H / 2 - 401 / 2, 551, 401))
            << mode;
        Press(*window, Qt::Key_Escape);
        EXPECT_EQ(flash.panel, nullptr) << "the saver's end takes the view out of the panel";
    }
}

TEST_F(SaverWindowTest, ANegativeTimeBecomesADayAndLaterShowingsWatchTheMoviesEnd) {
    struct Case {
        int32_t itemSeconds;
        bool watchedFirst;
    };
    // -1 and -7 are watched from their first showing and -2 is not. Every second showing is
    // watched. All three play for a day.
    for (const Case& c : {Case{-1, true}, Case{-2, false}, Case{-7, true}}) {
        PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp"), Movie(c.itemSeconds)});
        auto window = Start(content);
        ASSERT_TRUE(window);
        for (int showing = 1; showing <= 2; ++showing) {
            Tick(window->SlideTimer().Timer()); // the movie
            ASSERT_TRUE(window->Slideshow()->State().FlashShowing) << c.itemSeconds;
            EXPECT_EQ(window->Slideshow()->FlashTimer().isActive(), showing == 1 ? c.watchedFirst : true)
                << c.itemSeconds << " showing " << showing;
            EXPECT_EQ(window->SlideTimer().Interval(), 86400000) << c.itemSeconds << " showing " << showing;
            // The running loop's copy of the time becomes 86400 s, while the package's slide keeps
            // the negative value.
            EXPECT_EQ(window->Slideshow()->Loop().Settings.ItemSeconds[1], 86400) << c.itemSeconds;
            EXPECT_EQ(window->Slideshow()->PackageData().slides[1].ItemSeconds, c.itemSeconds)
                << "the package keeps the author's time";
            Tick(window->SlideTimer().Timer()); // the picture
            EXPECT_FALSE(window->Slideshow()->State().FlashShowing);
        }
        Press(*window, Qt::Key_Escape);
    }
}

TEST_F(SaverWindowTest, AStoppedMovieEndsItsSlideAtTheNextWatchTickALoopingOneRunsToItsTime) {
    ClockedFlash clocked(clock);
    // Must come before Start, which takes the view through flashView.
    flashView = &clocked;
    struct Case {
        const char* name;
        PackageItem movie;
        // Unset means the player never reports a halt, so only the timeline ends the movie.
        std::optional<int32_t> halts; // ms at which the player reports it halted
        int32_t endsBy;               // ms by which the slide timer is at 1 ms
    };
    const Case cases[] = {
        // Stops in frame 121 at 30 frames a second: 4 s after its first frame.
        {"stop action at 4 s", Movie(10, 150, 121), std::nullopt, 5000},
        {"the player halts at 4 s", Movie(10, 150), 4000, 4100},
        {"looping", Movie(10, 150), std::nullopt, 10000},
    };
    for (const Case& c : cases) {
        PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp"), c.movie});
        auto window = Start(content);
        ASSERT_TRUE(window) << c.name;
        Tick(window->SlideTimer().Timer());
        ASSERT_TRUE(window->Slideshow()->State().FlashShowing) << c.name;
        ASSERT_EQ(window->SlideTimer().Interval(), 10000) << c.name;
        int32_t ended = 10000; // the slide timer's own time
        // The clock moves 100 ms before each watch tick, up to 9900 ms. A movie that never stops
        // leaves ended at 10000.
        for (int32_t t = 100; t < 10000; t += 100) {
            clock.Advance(100);
            if (c.halts && t >= *c.halts) {
                clocked.watch.Report(PlayerPhase::Halted);
            }
            Tick(window->Slideshow()->FlashTimer());
            if (window->SlideTimer().Interval() == 1) {
                ended = t;
                break;
            }
        }
        EXPECT_LE(ended, c.endsBy) << c.name;
        // A stopping movie may not end before 4 s. A looping one must run the slide's full 10 s.
        EXPECT_GE(ended, c.endsBy == 10000 ? 10000 : 4000) << c.name;
        Tick(window->SlideTimer().Timer());
        EXPECT_FALSE(window->Slideshow()->State().FlashShowing) << c.name;
        Press(*window, Qt::Key_Escape);
    }
}

TEST_F(SaverWindowTest, AMovieTooShortForItsHeaderIsSkippedAndF2WritesNoWallpaperOverAMovie) {
    PackageContent content = BasicContent(
        {StretchedSlide(RedPicture(), ".bmp"), Clip(".swf"), Movie(0), StretchedSlide(RedPicture(), ".bmp")});
    auto window = Start(content);
    ASSERT_TRUE(window);
    // The Clip(".swf") item is 8 bytes, fewer than a movie header, so nothing is loaded and the
    // timer runs on to the next slide.
    Tick(window->SlideTimer().Timer()); // 8 bytes: fewer than a movie's header needs
    EXPECT_TRUE(flash.loaded.empty());
    EXPECT_FALSE(window->Slideshow()->State().FlashShowing);
    EXPECT_TRUE(window->SlideTimer().IsOn());

    Tick(window->SlideTimer().Timer());
    ASSERT_TRUE(window->Slideshow()->State().FlashShowing);
    EXPECT_EQ(window->Slideshow()->State().CaptionItem, -1);
    // F2 is a single raw press; during a movie there is no caption picture (CaptionItem -1) to
    // write as wallpaper.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &press);
    EXPECT_TRUE(desktop.wallpapers.empty()) << "no picture to make the wallpaper during a movie";
    Press(*window, Qt::Key_Escape);
}

TEST_F(SaverWindowTest, OnlyAPackageWithAMovieWarmsTheFlashViewUp) {
    for (const bool withMovie : {false, true}) {
        flash.warmUps = 0;
        std::vector<PackageItem> slides{StretchedSlide(RedPicture(), ".bmp"),
                                        StretchedSlide(RedPicture(), ".bmp")};
        if (withMovie) {
            slides.push_back(Movie(0));
        }
        auto window = Start(BasicContent(slides));
        ASSERT_TRUE(window);
        // A second pass over the event queue gives any queued warm-up its turn before warmUps is
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(flash.warmUps, withMovie ? 1 : 0);
        Press(*window, Qt::Key_Escape);
    }
}

// A melody item whose bytes say which it is.
PackageItem Melody(int i) {
    PackageItem melody;
    melody.record.Ext = ".mid";
    const std::string text = "melody " + std::to_string(i);
    // The bytes are text such as "melody 0", so ReadAll shows which melody was played.
    melody.data.assign(text.begin(), text.end());
    return melody;
}

TEST_F(SaverWindowTest, MelodiesPlayInTheMainSaverUnlessMutedAndNeverInThePreview) {
    struct Case {
        const char* name;
        RunMode mode;
        bool mute;
        bool plays;
    };
    const Case cases[] = {
        {"main saver", RunMode::MainSaver, false, true},
        {"muted", RunMode::MainSaver, true, false},
        {"preview", RunMode::Preview, false, false},
    };
    for (const Case& c : cases) {
        media.played.clear();
        PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp")});
        content.header.Mute = c.mute;
        content.melodies = {Melody(0), Melody(1)};
        options_.Windowed = true;
        const QString path = WriteFixture(dir_, "melodies.scr", content);
        // Built directly so the run mode can vary; Start uses RunMode::MainSaver only.
        TSSWindow window(options_, path, c.mode,
                         SaverServices{{desktop, media, flash, clock, engine_}, store});
        // false means the saver did not end at start.
        ASSERT_FALSE(window.Start()) << c.name;
        window.show();
        ASSERT_EQ(media.played.size(), c.plays ? 1u : 0u) << c.name;
        if (c.plays) {
            EXPECT_EQ(ReadAll(media.played[0]), "melody 0");
            // Ending one melody starts the next in order.
            media.End(PlaybackEnd::Finished);
            ASSERT_EQ(media.played.size(), 2u);
            EXPECT_EQ(ReadAll(media.played[1]), "melody 1");
        }
        window.close();
        // Closing the window empties the player's file name and removes the saver's sound file
        // from the runtime directory.
        EXPECT_TRUE(media.FileName().empty()) << c.name << ": the close stops the player";
        EXPECT_FALSE(QFile::exists(runtime_.filePath("tessaviro/SSSND.mid"))) << c.name;
    }
}

TEST_F(SaverWindowTest, AClipPlaysInItsPanelAndTheNextMelodyFollowsIt) {
    // An upper-case extension is still taken as a clip.
    PackageItem clip = Clip(".AVI");
    clip.record.SizingMode = 2; // centred at its natural size
    PackageContent content = BasicContent({StretchedSlide(RedPicture(), ".bmp"), clip});
    content.header.Mute = false;
    content.melodies = {Melody(0), Melody(1), Melody(2)};
    media.size = VideoSize{320, 240};
    auto window = Start(content);
    ASSERT_TRUE(window);
    ASSERT_EQ(media.played.size(), 1u);
    EXPECT_FALSE(window->Panel().isVisible()) << "no medium, no panel";

    Tick(window->SlideTimer().Timer());
    ASSERT_EQ(media.played.size(), 2u);
    // played[1] is the clip, told by its "RIFF" start; the melody in played[0] stops for it.
    EXPECT_EQ(ReadAll(media.played[1]).substr(0, 4), "RIFF");
    EXPECT_EQ(media.sink, &window->Video()) << "the frames go to the panel";
    // Centred, one pixel larger than the clip.
    const int W = window->Image32().Bitmap().Width();
    const int H = window->Image32().Bitmap().Height();
    EXPECT_TRUE(window->Panel().isVisible());
    EXPECT_FALSE(window->Panel().isEnabled()) << "it takes no input";
    // One pixel larger than 320 x 240. In an 800 x 600 window: x = 400 - 160 = 240, y = 300 - 120
    // = 180.
    EXPECT_EQ(window->Panel().geometry(), QRect(W / 2 - 321 / 2, H / 2 - 241 / 2, 321, 241));
    EXPECT_EQ(window->Video().geometry(), QRect(0, 0, 321, 241));

    // A frame is scaled over the whole panel; the bare background shows around it.
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(QColor(250, 200, 0));
    window->Video().ShowFrame(frame);
    const QImage shot = window->grab().toImage();
    const QRect panel = window->Panel().geometry();
    // bottomRight is the panel's last pixel inside, so both corners must show the frame's colour.
    // The pixels just outside them show the black background.
    EXPECT_EQ(shot.pixelColor(panel.topLeft()), QColor(250, 200, 0));
    EXPECT_EQ(shot.pixelColor(panel.bottomRight()), QColor(250, 200, 0));
    EXPECT_EQ(shot.pixelColor(panel.left() - 1, panel.top() - 1), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(panel.right() + 1, panel.bottom() + 1), QColor(0, 0, 0));

    // F2 during the clip writes no wallpaper.
    Press(*window, Qt::Key_F2);
    EXPECT_TRUE(desktop.wallpapers.empty());
    EXPECT_TRUE(window->isVisible());

    // Saved before End, because ending the clip starts melody 1 and the player's file name changes
    // to it.
    const std::string clipFile = media.FileName();
    media.End(PlaybackEnd::Finished);
    EXPECT_FALSE(window->Panel().isVisible());
    EXPECT_EQ(media.sink, nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(clipFile)));
    EXPECT_EQ(window->SlideTimer().Interval(), 1);
    ASSERT_EQ(media.played.size(), 3u);
    // After a clip the melodies go on with the next one, not the one it interrupted.
    EXPECT_EQ(ReadAll(media.played[2]), "melody 1") << "melody 0 is not resumed";

    // The exit path stops the player and deletes the melody's file.
    Press(*window, Qt::Key_Escape);
    // The exit path stops the player and deletes the melody's file.
    EXPECT_TRUE(media.FileName().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(media.played[2])));
}

TEST(ChooseRunMode, OneDecisionForEveryCommandLine) {
    struct Case {
        QStringList args;
        std::optional<RunMode> mode;
    };
    // No arguments, an unknown word or "/c" with its value opens the config box; "/s" in either
    // prefix and case runs the saver. "/a" alone gives no mode. --windowed, -root and -window-id
    // force the main saver whatever switch comes before them.
    const Case cases[] = {
        {{}, RunMode::ConfigBox},
        {{"/s"}, RunMode::MainSaver},
        {{"-S"}, RunMode::MainSaver},
        {{"/p", "1234"}, RunMode::Preview},
        {{"/c:4567"}, RunMode::ConfigBox},
        {{"s"}, RunMode::ConfigBox},
        {{"/a"}, std::nullopt},
        {{"/a", "--windowed"}, RunMode::MainSaver},
        {{"/c", "-root"}, RunMode::MainSaver},
        {{"/p", "-window-id", "0x400001"}, RunMode::MainSaver},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRunMode(ParseCommandLine(c.args)), c.mode) << c.args.join(' ').toStdString();
    }
}

} // namespace
} // namespace tessaviro::testing
