// One seed, one show: the film shows the slides the saver shows, through the same
// effects, and plays the same melodies, because both run the saver's own Show.

#include "OfflineShow.h"
#include "package/fixtures/SaverFixtures.h"
#include "settings/SettingsStore.h"
#include "slideshow/support/ShowStandIns.h"
#include "support/ExportFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace exporttest;
using namespace testing_support;
using namespace testing;

constexpr int32_t W = 64;
constexpr int32_t H = 36;
// Long enough that no melody ends while the slides are compared: the saver's run
// below has no clock for them to end by.
constexpr const char* MelodyMs = "600000";

// Hands out a clip of two pictures of 16 x 9, the size the saver's stand-in player gives.
class TwoPictureClip final : public ClipDecoder {
public:
    bool Open(const std::string&) override {
        next_ = 0;
        return true;
    }
    std::optional<VideoSize> NaturalSize() const override { return VideoSize{16, 9}; }
    std::optional<Frame> Next() override {
        if (next_ >= 2) {
            return std::nullopt;
        }
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(next_ == 0 ? 0xFF0000 : 0x00FF00);
        return Frame{image, 100 * next_++};
    }
    int64_t EndMs() const override { return 200; }
    void Close() override {}

private:
    int64_t next_ = 0;
};

class SameSeed : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
        const QString runtime = dir_.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.toUtf8().constData(), 1);
    }

    // Everything that draws from the show's random source: pictures placed at random,
    // a new random background for each slide, the mixed order, several effects, a clip
    // placed at random, and shuffled melodies.
    Saver RandomSaver() {
        std::vector<PackageItem> slides;
        for (int kind = 0; kind < 5; ++kind) {
            PackageItem picture = StretchedPicture(Pattern(24 + 4 * kind, 14 + 2 * kind, kind % 3));
            picture.record.SizingMode = kind % 2 == 0 ? 3 : 1; // random placement, or stretched
            slides.push_back(picture);
        }
        PackageItem clip;
        clip.data = {'R', 'I', 'F', 'F'};
        clip.record.Ext = ".AVI";
        clip.record.SizingMode = 3;
        slides.insert(slides.begin() + 2, clip);
        PackageContent c = BasicContent(std::move(slides), {3, 9, 40, 77, 115}, 1);
        c.header.DisplayOrder = 2;
        c.header.NewBackgroundPerSlide = true;
        c.header.RandomColors = true;
        c.header.RandomStyle = true;
        c.header.Mute = false;
        c.header.ShuffleMelody = true;
        c.header.Loop = true;
        for (const char* ext : {".WAV", ".MID", ".MP3"}) {
            PackageItem melody;
            melody.data.assign(MelodyMs, MelodyMs + std::strlen(MelodyMs));
            melody.record.Ext = ext;
            c.melodies.push_back(melody);
        }
        const std::string path = dir_.filePath("random.scr").toStdString();
        EXPECT_TRUE(WriteSaver(c, path));
        NoSettingsStore store;
        Result<Saver> saver = OpenSaver(path, store);
        EXPECT_TRUE(saver.ok());
        return saver ? *saver : Saver{};
    }

    struct Run {
        std::vector<ScreenEntry> Slides;
        // The melodies in the order they played, by their files' extensions.
        std::vector<std::string> Melodies;
    };

    // The saver's way: its Show on a screen that shows pictures through the engine, on
    // a manual clock that starts at the seed.
    static Run AsTheSaver(const Saver& saver, uint32_t seed, size_t slides) {
        ManualClock clock(seed);
        TransitionEngine engine(clock);
        RecordingDesktop desktop;
        RecordingMedia media;
        media.size = VideoSize{16, 9};
        NoFlashView flash;
        ManualSlideTimer timer;
        EngineScreen screen(W, H, engine);
        Show show(saver, screen, timer, ShowServices{desktop, media, flash, clock, engine});
        screen.Slideshow = &show;
        EXPECT_TRUE(show.Prepare(W, H).ok());
        show.Begin();
        RunSlides(show, screen, timer, media, slides);
        show.End(true);
        Run run{screen.Shown, {}};
        for (const std::string& file : media.opened) {
            if (QFileInfo(QString::fromStdString(file)).baseName() == "SSSND") {
                run.Melodies.push_back(
                    QFileInfo(QString::fromStdString(file)).suffix().toUpper().toStdString());
            }
        }
        return run;
    }

    Run AsTheFilm(const Saver& saver, uint32_t seed, int32_t slides) {
        TwoPictureClip clip;
        OfflineShow film(saver, W, H, seed, &clip, {dir_.path().toStdString(), [](const std::string&) {
                                                        return std::optional<int64_t>(600000);
                                                    }});
        EXPECT_TRUE(film.Prepare().ok());
        struct Nowhere final : FilmSink {
            bool ShowUntil(const Raster32&, int64_t) override { return true; }
        } sink;
        ExportOptions o;
        o.slides = slides;
        EXPECT_TRUE(film.Run(FilmLimits::From(o, slides), sink).ok());
        Run run;
        for (const FilmSlide& slide : film.Slides()) {
            run.Slides.push_back({slide.Index, slide.Effect});
        }
        for (const AudioSegment& sound : film.Sound().Segments()) {
            if (sound.Melody >= 0) {
                run.Melodies.push_back(saver.Data.melodies[static_cast<size_t>(sound.Melody)].Ext.substr(1));
            }
        }
        return run;
    }

    QTemporaryDir dir_;
};

TEST_F(SameSeed, TheFilmShowsTheSaversSlidesEffectsAndMelodies) {
    const Saver saver = RandomSaver();
    constexpr int32_t Slides = 16;
    std::vector<std::vector<ScreenEntry>> seen;
    for (const uint32_t seed : {1u, 77u, 40000u}) {
        SCOPED_TRACE(seed);
        const Run saverRun = AsTheSaver(saver, seed, Slides);
        const Run film = AsTheFilm(saver, seed, Slides);
        ASSERT_EQ(saverRun.Slides.size(), static_cast<size_t>(Slides));
        EXPECT_EQ(film.Slides, saverRun.Slides);
        // The first melody, and the next one after each clip, in the same order.
        ASSERT_GE(saverRun.Melodies.size(), 2u);
        EXPECT_EQ(film.Melodies, saverRun.Melodies);
        seen.push_back(saverRun.Slides);
    }
    // The seed matters: the runs are not one fixed order.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

} // namespace
} // namespace tessaviro
