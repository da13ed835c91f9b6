// The film's logic without GStreamer: the command line, the length rules, the
// resampling to the output rate, the sound plan from the playlist's rules and the
// offline show's timeline.

#include "Film.h"

#include "AudioPlan.h"
#include "OfflineShow.h"
#include "support/ExportFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace exporttest;

// One command line with every option, one with the fewest, then a list of lines that must each
// come back with an error message.
TEST(FilmOptions, ParsesWhatTheHelpPromisesAndRefusesTheRest) {
    const ParsedOptions full =
        ParseExportOptions({"saver.scr", "-o", "out.webm", "--size", "320x180", "--fps", "25", "--seed", "7",
                            "--duration", "2.5", "--slides", "3"});
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.options.package, "saver.scr");
    EXPECT_EQ(full.options.output, "out.webm");
    EXPECT_EQ(full.options.width, 320);
    EXPECT_EQ(full.options.height, 180);
    EXPECT_EQ(full.options.fps, 25);
    EXPECT_EQ(full.options.seed, 7u);
    EXPECT_EQ(full.options.durationMs, 2500);
    EXPECT_EQ(full.options.slides, 3);
    // The long --output form and an upper-case extension are accepted; the defaults are 1920 wide,
    // 30 fps and seed 1.
    const ParsedOptions defaults = ParseExportOptions({"s.scr", "--output", "OUT.MP4"});
    ASSERT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.options.width, 1920);
    EXPECT_EQ(defaults.options.fps, 30);
    EXPECT_EQ(defaults.options.seed, 1u);
    // Neither limit is set unless it is asked for.
    EXPECT_FALSE(defaults.options.durationMs || defaults.options.slides);
    EXPECT_TRUE(ParseExportOptions({"--help"}).options.help);

    const std::vector<std::vector<std::string>> bad = {
        {"s.scr"},                                         // no output
        {"-o", "x.webm"},                                  // no saver
        {"s.scr", "-o", "x.avi"},                          // unknown container
        {"s.scr", "-o", "x"},                              // no extension
        {"s.scr", "-o", "x.webm", "--size", "321x180"},    // odd width
        {"s.scr", "-o", "x.webm", "--size", "0x0"},        // empty
        {"s.scr", "-o", "x.webm", "--size", "99999x9999"}, // too large
        {"s.scr", "-o", "x.webm", "--size", "320"},        // no height
        {"s.scr", "-o", "x.webm", "--fps", "0"},
        {"s.scr", "-o", "x.webm", "--duration", "-1"},
        {"s.scr", "-o", "x.webm", "--duration", "nan"},
        {"s.scr", "-o", "x.webm", "--slides", "0"},
        {"s.scr", "-o", "x.webm", "--seed", "-3"},
        {"s.scr", "-o", "x.webm", "--frobnicate"},
        {"s.scr", "-o", "x.webm", "--fps"}, // no value
        {"a.scr", "b.scr", "-o", "x.webm"},
    };
    for (const auto& args : bad) {
        // The last argument labels a failing case.
        EXPECT_NE(ParseExportOptions(args).error, "") << args.back();
    }
}

TEST(FilmOptions, ContainerComesFromTheExtension) {
    // Matching ignores case and takes M4V as MP4; a name that is just "webm", with no dot, has no
    // container.
    EXPECT_EQ(ContainerFor("a/b.webm"), Container::WebM);
    EXPECT_EQ(ContainerFor("B.WebM"), Container::WebM);
    EXPECT_EQ(ContainerFor("b.mp4"), Container::Mp4);
    EXPECT_EQ(ContainerFor("b.M4V"), Container::Mp4);
    EXPECT_EQ(ContainerFor("b.mkv"), std::nullopt);
    EXPECT_EQ(ContainerFor("webm"), std::nullopt);
}

TEST(FilmLength, OneShowingByDefaultAndTheShorterLimitOtherwise) {
    ExportOptions o;
    // With no limits a film is one showing: the package's 5 slides, capped at a day of 86,400,000
    // ms.
    FilmLimits l = FilmLimits::From(o, 5);
    EXPECT_EQ(l.Slides, 5);
    EXPECT_EQ(l.DurationMs, 86400000); // never more than a day
    o.durationMs = 4000;
    l = FilmLimits::From(o, 5);
    // A duration given alone drops the slide limit.
    EXPECT_EQ(l.Slides, std::nullopt);
    EXPECT_EQ(l.DurationMs, 4000);
    o.slides = 2;
    l = FilmLimits::From(o, 5);
    EXPECT_EQ(l.Slides, 2);
    EXPECT_EQ(l.DurationMs, 4000);
    // As these numbers have it, Fraction is the larger of the two shares, capped at 1. With 1 of 2
    // slides the share is 0.5, against 1000 of 4000 ms, 0.25; 3000 ms makes 0.75; 9 slides and
    // 9000 ms exceed both limits and give 1.0.
    EXPECT_DOUBLE_EQ(l.Fraction(1, 1000), 0.5);
    EXPECT_DOUBLE_EQ(l.Fraction(1, 3000), 0.75);
    EXPECT_DOUBLE_EQ(l.Fraction(9, 9000), 1.0);
}

TEST(FilmResampling, AnOutputFrameShowsTheFilmAtItsOwnMoment) {
    struct Row {
        int32_t fps;
        int64_t ms;
        int64_t frames;
    };
    // Frame n is at n * 1000 / fps ms: the frames before a change at ms are those
    // strictly before it.
    const Row rows[] = {{30, 0, 0},     {30, 1, 1},   {30, 33, 1},  {30, 34, 2}, {30, 1000, 30},
                        {30, 9, 1},     {30, 18, 1},  {30, 36, 2},  {25, 40, 1}, {25, 41, 2},
                        {60, 1001, 61}, {1, 1000, 1}, {1, 1001, 2}, {30, -5, 0}};
    // At 30 fps frame 1 is at 33.3 ms, so 33 ms has one frame before it and 34 ms two. At 25 fps
    // frame 1 falls exactly on 40 ms and is counted only from 41. A negative time has none.
    for (const Row& r : rows) {
        EXPECT_EQ(FrameResampler(r.fps).FramesBefore(r.ms), r.frames) << r.fps << " fps at " << r.ms << " ms";
    }
    // Frame times in nanoseconds truncate: 1,000,000,000 / 30 gives 33,333,333.
    EXPECT_EQ(FrameResampler(30).FrameTimeNs(30), 1000000000);
    EXPECT_EQ(FrameResampler(30).FrameTimeNs(1), 33333333);
    // Samples follow the same rule at 48 kHz: 9 ms is 9 × 48 = 432 samples.
    EXPECT_EQ(SamplesBefore(1000, 48000), 48000);
    EXPECT_EQ(SamplesBefore(9, 48000), 432);
    // An open end (a clip's sound until the clip ends) lies after every real time.
    EXPECT_GT(SamplesBefore(INT64_MAX, 48000), SamplesBefore(int64_t{86400000} * 365, 48000));
    // Even at INT64_MAX the count must stay positive and must not wrap.
    EXPECT_GT(FrameResampler(120).FramesBefore(INT64_MAX), 0);
}

// A package written to disk and read back, as the playlist extracts from it.
class ExportPackage : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
        runtime_ = dir_.filePath("runtime");
        QDir().mkpath(runtime_);
        // The runtime directory gets owner-only rights before it is named in XDG_RUNTIME_DIR, as
        // the XDG base directory rules require. It lies inside the temporary directory, so it goes
        // when that does.
        QFile::setPermissions(runtime_,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime_.toUtf8().constData(), 1);
    }
    Package Read(const PackageContent& content) {
        const std::string path = dir_.filePath("t.scr").toStdString();
        EXPECT_TRUE(WriteSaver(content, path));
        Result<Package> read = ReadPackage(path, {ReadScope::Tables});
        EXPECT_TRUE(read.ok());
        // A failed read has already failed the test; an empty Package lets the test carry on.
        return read ? *read : Package{};
    }
    // Melodies whose content is their length in ms, as text.
    static PackageContent WithMelodies(std::vector<int> lengths) {
        PackageContent c = SlideShow({StretchedPicture(Pattern(32, 18, 0))}, {}, 1);
        // Mute is switched off, so the melodies count.
        c.header.Mute = false;
        for (int ms : lengths) {
            PackageItem m;
            const std::string text = std::to_string(ms);
            m.data.assign(text.begin(), text.end());
            m.record.Ext = ".WAV";
            c.melodies.push_back(m);
        }
        return c;
    }
    // The length callback handed to the planner: it reads back the number WithMelodies wrote, and
    // gives nothing for a file it cannot open, text that is not a number, or a negative length.
    static std::optional<int64_t> LengthInFile(const std::string& file) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        bool ok = false;
        const int64_t ms = f.readAll().toLongLong(&ok);
        return ok && ms >= 0 ? std::optional<int64_t>(ms) : std::nullopt;
    }
    QTemporaryDir dir_;
    QString runtime_;
};

using AudioPlanTest = ExportPackage;

TEST_F(AudioPlanTest, MelodiesFollowThePlaylistAndAClipCutsIn) {
    const Package package = Read(WithMelodies({1500, 2500}));
    RandomSource random;
    // With this first flag set the playlist goes round again (the Loop of the comment below); the
    // two melodies last 1500 and 2500 ms.
    AudioPlanner plan(package, {true, false, false}, random, dir_.path().toStdString(), LengthInFile);
    plan.Start();
    // By 3000 ms, melody 0 has run from 0 to 1500 and melody 1 has started at 1500.
    plan.AdvanceTo(3000);
    ASSERT_EQ(plan.Segments().size(), 2u);
    EXPECT_EQ(plan.Segments()[0].Melody, 0);
    EXPECT_EQ(plan.Segments()[0].StartMs, 0);
    EXPECT_EQ(plan.Segments()[0].EndMs, 1500);
    EXPECT_EQ(plan.Segments()[1].Melody, 1);
    EXPECT_EQ(plan.Segments()[1].StartMs, 1500);
    // A clip starts: the melody stops there, the clip sounds, and its end starts the
    // next melody (Loop: the first again).
    plan.ClipStarts(3200, "/clip.avi");
    plan.ClipEnds(3700);
    plan.AdvanceTo(3700);
    const std::vector<AudioSegment>& s = plan.Segments();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].EndMs, 3200);
    // The clip's segment carries its file and Melody −1 in place of a melody index.
    EXPECT_EQ(s[2], (AudioSegment{"/clip.avi", 3200, 3700, -1}));
    EXPECT_EQ(s[3].Melody, 0);
    EXPECT_EQ(s[3].StartMs, 3700);
    // The first melody again, for its own 1500 ms: 3700 + 1500 = 5200.
    EXPECT_EQ(s[3].EndMs, 5200);
    // The melodies were kept for the sound track, whatever the playlist deleted.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(s[0].File)));
    EXPECT_EQ(s[0].File, s[3].File);
}

TEST_F(AudioPlanTest, WithoutLoopTheMelodiesEndAndMuteHasNone) {
    const Package package = Read(WithMelodies({1000, 1000}));
    RandomSource random;
    // Without the first flag, each melody plays once and nothing follows, however far the plan
    // advances.
    AudioPlanner once(package, {false, false, false}, random, dir_.path().toStdString(), LengthInFile);
    once.Start();
    once.AdvanceTo(60000);
    EXPECT_EQ(once.Segments().size(), 2u);

    // With the second flag set, no melody is planned at all.
    AudioPlanner mute(package, {true, true, false}, random, dir_.path().toStdString(), LengthInFile);
    mute.Start();
    mute.AdvanceTo(60000);
    EXPECT_TRUE(mute.Segments().empty());
    // A clip's own sound still plays.
    mute.ClipStarts(60100, "/clip.avi");
    mute.ClipEnds(60600);
    mute.AdvanceTo(90000);
    ASSERT_EQ(mute.Segments().size(), 1u);
    EXPECT_EQ(mute.Segments()[0], (AudioSegment{"/clip.avi", 60100, 60600, -1}));
}

TEST_F(AudioPlanTest, ShuffleRepeatsWithTheSeedAndSilentFilesDoNotLoopForever) {
    const Package package = Read(WithMelodies({100, 200, 300, 400, 500}));
    // The melody order for a given seed; 1500 ms is exactly 100 + 200 + 300 + 400 + 500, one
    // round.
    auto order = [&](uint64_t seed) {
        RandomSource random;
        random.Seed(seed);
        AudioPlanner plan(package, {true, false, true}, random, dir_.path().toStdString(), LengthInFile);
        plan.Start();
        plan.AdvanceTo(1500);
        std::vector<int32_t> melodies;
        for (const AudioSegment& s : plan.Segments()) {
            melodies.push_back(s.Melody);
        }
        return melodies;
    };
    const std::vector<int32_t> first = order(3);
    EXPECT_EQ(first, order(3));
    ASSERT_GE(first.size(), 5u);
    // The first five segments, sorted, must hold each melody once.
    std::vector<int32_t> round(first.begin(), first.begin() + 5);
    std::sort(round.begin(), round.end());
    EXPECT_EQ(round, (std::vector<int32_t>{0, 1, 2, 3, 4})); // each once per round

    // Melodies of no length (or that cannot be played) end the playlist after a round.
    const Package empty = Read(WithMelodies({0, 0}));
    RandomSource random;
    AudioPlanner plan(empty, {true, false, false}, random, dir_.path().toStdString(), LengthInFile);
    plan.Start();
    plan.AdvanceTo(10000);
    // Zero-length melodies would otherwise keep adding segments within the 10000 ms.
    EXPECT_LE(plan.Segments().size(), 2u);
}

// Records what the film shows: the colour at the centre and until when.
class RecordingSink final : public FilmSink {
public:
    struct Shot {
        QRgb centre;
        int64_t untilMs;
    };
    // Film time must not go back. Each shot keeps the centre colour without its alpha byte, and
    // the time it lasts until.
    bool ShowUntil(const Raster32& screen, int64_t filmMs) override {
        EXPECT_GE(filmMs, last_) << "film time runs backwards";
        last_ = filmMs;
        shots.push_back({screen.Image().pixel(screen.Width() / 2, screen.Height() / 2) & 0xFFFFFF, filmMs});
        return true;
    }
    std::vector<Shot> shots;

private:
    int64_t last_ = 0;
};

using OfflineShowTest = ExportPackage;

TEST_F(OfflineShowTest, SlidesHoldTheirTimeAndTransitionsTakeNineMillisecondsAFrame) {
    auto solid = [](QRgb c) {
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(c);
        return image;
    };
    // The middle slide holds for 2 s of its own; the others take the package's 1 s.
    PackageContent c = SlideShow({StretchedPicture(solid(0xFF0000)), StretchedPicture(solid(0x00FF00), 2),
                                  StretchedPicture(solid(0x0000FF))},
                                 {115}, 1); // a crossfade
    Package package = Read(c);
    struct Case {
        std::optional<int64_t> duration;
        std::optional<int32_t> slides;
    };
    const auto run = [&](Case limits, RecordingSink& sink) {
        // Each run starts from its own copy of the package read once above.
        Package p = package;
        OfflineShow show(p, SaverSettings::FromPackage(p.header, p.extra), 320, 180, 1, nullptr);
        EXPECT_TRUE(show.Prepare().ok());
        ExportOptions o;
        o.durationMs = limits.duration;
        o.slides = limits.slides;
        // Limits built for the 3 slides: one showing unless the case says otherwise.
        EXPECT_TRUE(show.Run(FilmLimits::From(o, 3), sink).ok());
        return show.EndMs();
    };
    RecordingSink sink;
    const int64_t end = run({}, sink);
    // Red from the start until the first transition at 1 s; every change during a
    // transition falls on its 9 ms grid.
    ASSERT_FALSE(sink.shots.empty());
    EXPECT_EQ(sink.shots.front().centre, 0xFF0000u);
    EXPECT_EQ(sink.shots.front().untilMs, 1000);
    int64_t firstGreen = -1; // when the whole screen turned green
    // from is the current shot's start, the previous shot's end. Until the screen is green, every
    // shot after 1000 ms must end on 1000 + 9k.
    int64_t from = 0;
    for (const auto& shot : sink.shots) {
        if (firstGreen < 0 && shot.centre == 0x00FF00u) {
            firstGreen = from;
        }
        if (firstGreen < 0 && from >= 1000) {
            EXPECT_EQ((shot.untilMs - 1000) % 9, 0) << shot.untilMs;
        }
        from = shot.untilMs;
    }
    ASSERT_GT(firstGreen, 1000);
    const int64_t fade = firstGreen - 1000; // the crossfade's length, up to its last frame
    EXPECT_GT(fade, 9);
    // Green holds its own 2 s from its complete picture, blue the package's 1 s: one
    // showing of the three slides.
    EXPECT_EQ(sink.shots.back().centre, 0x0000FFu);
    // Both transitions are the same crossfade, each lasting fade or up to one 9 ms frame more.
    // With a fade of 270 ms, the end falls between 4540 and 4558.
    EXPECT_GE(end, 1000 + 2 * fade + 2000 + 1000);
    EXPECT_LE(end, 1000 + 2 * (fade + 9) + 2000 + 1000);

    RecordingSink capped;
    // The 1500 ms cap cuts the film inside the first transition, and the last shot ends exactly
    // there.
    EXPECT_EQ(run({1500, std::nullopt}, capped), 1500);
    EXPECT_EQ(capped.shots.back().untilMs, 1500);
    RecordingSink oneSlide;
    EXPECT_EQ(run({std::nullopt, 1}, oneSlide), 1000);
    RecordingSink both;
    EXPECT_EQ(run({60000, 1}, both), 1000); // the shorter wins
    // The same seed, the same film.
    RecordingSink again;
    run({}, again);
    // The seed is the same on each run, so the shot count and every shot's end repeat.
    ASSERT_EQ(again.shots.size(), sink.shots.size());
    for (size_t i = 0; i < sink.shots.size(); ++i) {
        EXPECT_EQ(again.shots[i].untilMs, sink.shots[i].untilMs);
    }
}

// Hands out a clip of solid pictures, one every 100 ms.
class SolidClip final : public ClipDecoder {
public:
    // Open rewinds to the first colour and records the file asked for. Next gives frame n at 100 n
    // ms until the colours run out, and EndMs is 100 ms per colour.
    explicit SolidClip(std::vector<QRgb> colours) : colours_(std::move(colours)) {}
    bool Open(const std::string& file) override {
        opened.push_back(file);
        next_ = 0;
        return true;
    }
    std::optional<VideoSize> NaturalSize() const override { return VideoSize{16, 9}; }
    std::optional<Frame> Next() override {
        if (next_ >= colours_.size()) {
            return std::nullopt;
        }
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(colours_[next_]);
        return Frame{image, static_cast<int64_t>(100 * next_++)};
    }
    int64_t EndMs() const override { return static_cast<int64_t>(100 * colours_.size()); }
    void Close() override {}
    std::vector<std::string> opened;

private:
    std::vector<QRgb> colours_;
    size_t next_ = 0;
};

class ClipRecordingSink final : public FilmSink {
public:
    bool ShowUntil(const Raster32& screen, int64_t filmMs) override {
        shots.push_back({screen.Image().pixel(screen.Width() / 2, screen.Height() / 2) & 0xFFFFFF, filmMs});
        return true;
    }
    void ClipStarts(int64_t filmMs, const std::string&) override { clips.push_back({filmMs, -1}); }
    // Fills in the end of the latest clip, so a ClipStarts must come first.
    void ClipEnds(int64_t filmMs) override { clips.back().second = filmMs; }
    std::vector<RecordingSink::Shot> shots;
    std::vector<std::pair<int64_t, int64_t>> clips;
};

TEST_F(OfflineShowTest, AVideoSlidePlaysItsClipsPicturesThenTheShowGoesOn) {
    QImage white(32, 18, QImage::Format_RGB32);
    white.fill(0xFFFFFF);
    PackageItem clip;
    clip.data = {'R', 'I', 'F', 'F'};
    clip.record.Ext = ".AVI";
    clip.record.SizingMode = 1; // the panel over the whole screen
    Package package = Read(SlideShow({StretchedPicture(white), clip, StretchedPicture(white)}, {}, 1));
    // Three frames at 0, 100 and 200 ms, ending at 300 ms.
    SolidClip decoder({0xFF0000, 0x00FF00, 0x0000FF});
    OfflineShow show(package, SaverSettings::FromPackage(package.header, package.extra), 64, 36, 1, &decoder);
    ASSERT_TRUE(show.Prepare().ok());
    ClipRecordingSink sink;
    ExportOptions o;
    ASSERT_TRUE(show.Run(FilmLimits::From(o, 3), sink).ok());
    ASSERT_EQ(decoder.opened.size(), 1u);
    // The clip starts after the first slide's second and lasts its 300 ms.
    ASSERT_EQ(sink.clips.size(), 1u);
    // The clip runs from 1000 to 1300 ms of film time: the first slide's second, then the clip's
    // 300 ms.
    EXPECT_EQ(sink.clips[0], (std::pair<int64_t, int64_t>{1000, 1300}));
    std::vector<std::pair<QRgb, int64_t>> seen;
    for (const auto& shot : sink.shots) {
        seen.push_back({shot.centre, shot.untilMs});
    }
    const std::vector<std::pair<QRgb, int64_t>> expected = {
        {0xFFFFFF, 1000},
        {0xFF0000, 1100},
        {0x00FF00, 1200},
        {0x0000FF, 1300},
        // The clip's end calls for the next slide at once (1 ms); it holds its second.
        {0x000000, 1301},
        {0xFFFFFF, 2301}};
    EXPECT_EQ(seen, expected);
    // The clip slide counts among the slides shown.
    EXPECT_EQ(show.SlidesShown(), 3);
    // The extracted clip does not stay behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(decoder.opened[0])));
}

TEST_F(OfflineShowTest, FlashSlidesAreLeftOutWithANoteAndTakeNoTime) {
    PackageItem movie;
    movie.data = {'F', 'W', 'S', 6, 0, 0, 0, 0};
    movie.record.Ext = ".SWF";
    QImage white(32, 18, QImage::Format_RGB32);
    white.fill(0xFFFFFF);
    Package package =
        Read(SlideShow({StretchedPicture(white), movie, StretchedPicture(Pattern(32, 18, 1))}, {}, 1));
    OfflineShow show(package, SaverSettings::FromPackage(package.header, package.extra), 64, 36, 1, nullptr);
    std::vector<std::string> notes;
    show.Note = [&](const std::string& text) { notes.push_back(text); };
    ASSERT_TRUE(show.Prepare().ok());
    RecordingSink sink;
    ExportOptions o;
    // The limits are built for two slides: one showing once the Flash slide is left out.
    ASSERT_TRUE(show.Run(FilmLimits::From(o, 2), sink).ok());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("slide 2"), std::string::npos);
    EXPECT_NE(notes[0].find("Flash"), std::string::npos);
    EXPECT_EQ(show.SlidesShown(), 2);
    EXPECT_EQ(show.EndMs(), 2000); // two slides of a second, no transitions
}

} // namespace
} // namespace tessaviro
