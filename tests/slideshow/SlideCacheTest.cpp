// The decoded-slide cache over a whole run: the next slide prepared while the current
// one shows, and the budget that releases slides shown long ago. Neither may change
// what the screen shows or the order of the random draws.

#include "base/Clock.h"
#include "base/Random.h"
#include "draw/support/RasterHash.h"
#include "package/PackageWriter.h"
#include "slideshow/Sequencer.h"
#include "slideshow/SlideComposer.h"
#include "slideshow/SlideLoop.h"
#include "support/SlideshowFixtures.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tessaviro {
namespace {

using namespace slideshowtest;

// A picture that differs from every other one: a pattern drawn from seed.
QImage Picture(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y,
                           qRgb((x * seed) & 0xFF, (y * 3 + seed * 40) & 0xFF, ((x ^ y) + seed) & 0xFF));
        }
    }
    return image;
}

// Slides larger and smaller than the screen, in every sizing mode, stored plain and
// compressed, one seen through a mask; a background drawn anew for every slide in
// random colours and style, so every showing draws from the random source.
PackageContent Show() {
    PackageContent content;
    content.header.NewBackgroundPerSlide = true;
    content.header.RandomColors = true;
    content.header.RandomStyle = true;
    content.header.Stretch = 3;
    const struct {
        int w, h;
        int32_t mode;
        const char* format;
        bool compressed;
    } slides[] = {
        {420, 260, 0, "jpg", false}, {90, 60, 3, "png", true},   {301, 211, 2, "jpg", false},
        {64, 48, -1, "bmp", false},  {500, 150, 1, "jpg", true}, {160, 120, 3, "jpg", false},
    };
    int seed = 1;
    for (const auto& s : slides) {
        PackageItem item;
        item.record.Ext = std::string(".") + s.format;
        item.record.SizingMode = s.mode;
        item.data = Encoded(Picture(s.w, s.h, seed++), s.format, 90);
        item.compressed = s.compressed;
        content.slides.push_back(std::move(item));
    }
    PackageMask mask;
    mask.record.MaskType = 1;
    mask.data = Encoded(Picture(20, 20, 9), "png", 90);
    content.masks.push_back(mask);
    content.slides[1].record.MaskIndex = 0;
    return content;
}

class SlideCacheTest : public testing::Test {
protected:
    static void SetUpTestSuite() { slideshowtest::EnsureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setenv("XDG_RUNTIME_DIR", dir_.path().toUtf8().constData(), 1);
        path_ = dir_.filePath("saver.bin").toStdString();
        Status written = WritePackage(Show(), path_);
        ASSERT_TRUE(written.ok()) << written.error().Text();
    }

    Package Read() {
        auto read = ReadPackage(path_);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().Text());
        return read.ok() ? std::move(read.value()) : Package{};
    }

    QTemporaryDir dir_;
    std::string path_;
};

class ManualTimer final : public SlideTimer {
public:
    void SetInterval(int32_t) override {}
    void SwitchOn() override { on = true; }
    void SwitchOff() override { on = false; }
    bool IsOn() const override { return on; }
    bool on = false;
};

// The show's part of the loop: composes through the composer, draws the effect, and
// prepares the next slide when asked to (or
// not, for the run to compare with).
class ComposingHost final : public SlideLoopHost {
public:
    ComposingHost(SlideComposer& composer, ShowState& state, RandomSource& random, ManualClock& clock,
                  SlideLoop*& loop, bool prepare)
        : composer_(composer), state_(state), random_(random), clock_(clock), loop_(loop), prepare_(prepare) {
    }

    void LoadImage(int32_t index, bool desktopStart) override {
        const ComposedSlide s = composer_.LoadImage(index, desktopStart);
        shown.emplace_back(index, s.Kind == SlideKind::Picture ? testing_support::RasterHash(s.Slide) : 0);
        if (s.Kind != SlideKind::Picture) {
            return;
        }
        const bool atOnce = state_.PaintDirect;
        state_.PaintDirect = false;
        if (!atOnce) {
            shown.back().first += 100 * RandomEffect(loop_->EffectSet, random_);
            running = true;
        }
    }
    void FinishScreenSaver(bool) override {}
    bool TransitionRunning() const override { return running; }
    bool StopRequested() const override { return false; }
    void CloseAndStopFlash() override {}
    bool running = false;
    void PrepareSlide(int32_t index) override {
        if (prepare_) {
            composer_.PrepareSlide(index);
        }
    }

    std::vector<std::pair<int32_t, uint64_t>> shown; // index (+ 100 x effect) and the slide

private:
    SlideComposer& composer_;
    ShowState& state_;
    RandomSource& random_;
    ManualClock& clock_;
    SlideLoop*& loop_;
    bool prepare_;
};

TEST_F(SlideCacheTest, PreparingTheNextSlideChangesNeitherTheOrderNorTheScreen) {
    for (int32_t order : {0, 1, 2}) {
        std::vector<std::pair<int32_t, uint64_t>> runs[2];
        int32_t prepared = 0;
        for (bool prepare : {false, true}) {
            Package package = Read();
            RandomSource random;
            random.Seed(1234);
            ManualClock clock(5000);
            SlideComposer composer(package, SW, SH, random);
            composer.Background.Paint(package.header, SW, SH);
            ShowState state;
            ManualTimer timer;
            SlideLoop* loopPtr = nullptr;
            ComposingHost host(composer, state, random, clock, loopPtr, prepare);
            SlideLoop loop(state, timer, host, random);
            loopPtr = &loop;
            loop.Settings.Sequence = {static_cast<int32_t>(package.slides.size()), order, false};
            loop.Settings.ItemSeconds.assign(package.slides.size(), 0);
            loop.EffectSet = EffectSet{5, 115, 40};
            state.PaintDirect = true;
            loop.StartFirstSlide();
            for (int tick = 0; tick < 20; ++tick) {
                clock.Advance(3000 + 17 * tick);
                loop.TimerTimer();
                if (host.running) {
                    host.running = false; // the transition has ended
                    loop.RestartTimer();
                }
            }
            runs[prepare] = host.shown;
            prepared = composer.Prepared;
        }
        EXPECT_EQ(runs[true], runs[false]) << "order " << order;
        // Every slide after the first came from a decode prepared ahead, until the
        // cache held them all.
        EXPECT_GE(prepared, 5) << "order " << order;
    }
}

TEST_F(SlideCacheTest, TheBudgetReleasesOldSlidesWithoutChangingTheScreen) {
    Package unlimitedPackage = Read();
    Package boundedPackage = Read();
    RandomSource unlimitedRandom;
    RandomSource boundedRandom;
    SlideComposer unlimited(unlimitedPackage, SW, SH, unlimitedRandom);
    SlideComposer bounded(boundedPackage, SW, SH, boundedRandom);
    unlimited.Background.Paint(unlimitedPackage.header, SW, SH);
    bounded.Background.Paint(boundedPackage.header, SW, SH);
    // Room for about two slides of the screen's size: most showings release one.
    bounded.Cache.Budget = int64_t{SW} * SH * 4 * 2;
    const int32_t order[] = {0, 1, 2, 3, 4, 5, 0, 2, 4, 1, 3, 5, 5, 0, 1, 0};
    for (size_t k = 0; k < std::size(order); ++k) {
        const int32_t index = order[k];
        const int32_t next = order[(k + 1) % std::size(order)];
        unlimitedRandom.Seed(k);
        boundedRandom.Seed(k);
        const ComposedSlide want = unlimited.LoadImage(index, false);
        const ComposedSlide got = bounded.LoadImage(index, false);
        bounded.PrepareSlide(next);
        ASSERT_EQ(got.Kind, SlideKind::Picture) << k;
        EXPECT_TRUE(got.Slide.Image() == want.Slide.Image()) << "showing " << k << " of slide " << index;
        // The slide on screen stays; beyond it and the next one, the budget holds.
        EXPECT_TRUE(bounded.Cache[static_cast<size_t>(index)].Loaded) << k;
        int64_t others = 0;
        for (size_t i = 0; i < bounded.Cache.Size(); ++i) {
            const MemImage& e = bounded.Cache[i];
            if (static_cast<int32_t>(i) != index && static_cast<int32_t>(i) != next) {
                others += e.Bytes();
            }
            if (!e.Loaded) {
                EXPECT_TRUE(e.Picture.IsEmpty()) << "a released slide keeps no pixels";
            }
        }
        EXPECT_LE(others, bounded.Cache.Budget) << k;
    }
    EXPECT_GT(bounded.Cache.Evictions(), 5);
    EXPECT_LE(bounded.Cache.Bytes(), unlimited.Cache.Bytes() / 2);
    EXPECT_GT(bounded.Decodes, unlimited.Decodes);

    // A budget smaller than one slide still keeps the slide on screen and the next.
    bounded.Cache.Budget = unlimited.Cache.Bytes();
    (void)bounded.LoadImage(4, false);
    (void)bounded.LoadImage(2, false);
    bounded.PrepareSlide(4); // held already: nothing to prepare
    bounded.Cache.Budget = 1;
    bounded.Cache.Trim();
    for (size_t i = 0; i < bounded.Cache.Size(); ++i) {
        EXPECT_EQ(bounded.Cache[i].Loaded, i == 2 || i == 4) << i;
    }
}

// A full cache holds no more memory than its budget: pictures the size of the slide
// lie in whole 2 MB pages (a 1620 x 1080 picture's 7 MB of pixels hold 8 MB), and the
// budget counts those pages. A trim with room to spare leaves that room free.
TEST(SlideCacheBudgetTest, CountsThePagesPicturesHold) {
    constexpr int64_t MB = int64_t{1} << 20;
    struct Case {
        int32_t width, height;
        bool mask;
        int64_t budget, room;
        int64_t entryBytes; // what one entry counts
        int kept;           // entries loaded after storing ten (the one on screen stays)
    };
    const Case cases[] = {
        {1620, 1080, false, 64 * MB, 0, 8 * MB, 8},                // by pixels alone, 9 would fit
        {1620, 1080, false, 64 * MB, 8 * MB, 8 * MB, 7},           // room for a picture on its way
        {1920, 1080, true, 64 * MB, 0, 16 * MB, 4},                // a mask counts as much again
        {200, 100, false, 200 * 100 * 4 * 3, 0, 200 * 100 * 4, 3}, // small ones: their pixels
        {1620, 1080, false, 1, 0, 8 * MB, 1},                      // the one on screen stays
    };
    for (const Case& c : cases) {
        TMemImageArray cache;
        cache.Resize(10);
        cache.Budget = c.budget;
        for (int32_t i = 0; i < 10; ++i) {
            cache.MarkShown(i);
            cache.MarkNext(i + 1 < 10 ? i + 1 : -1);
            MemImage entry;
            entry.Loaded = true;
            entry.Picture = Raster32(c.width, c.height);
            if (c.mask) {
                entry.Mask = Raster32(c.width, c.height);
            }
            ASSERT_EQ(entry.Bytes(), c.entryBytes) << c.width << "x" << c.height;
            cache.Store(i, std::move(entry));
        }
        cache.Trim(c.room);
        int kept = 0;
        for (size_t i = 0; i < cache.Size(); ++i) {
            kept += cache[i].Loaded ? 1 : 0;
        }
        EXPECT_EQ(kept, c.kept) << c.width << "x" << c.height << " budget " << c.budget << " room " << c.room;
        EXPECT_EQ(cache.Bytes(), kept * c.entryBytes);
        if (c.kept > 1) {
            EXPECT_LE(cache.Bytes() + c.room, c.budget);
        }
    }
}

} // namespace
} // namespace tessaviro
