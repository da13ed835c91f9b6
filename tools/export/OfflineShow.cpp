#include "OfflineShow.h"

#include "slideshow/Background.h"
#include "slideshow/PanelPlacement.h"
#include "slideshow/Sequencer.h"
#include "slideshow/SlidePlacement.h"

#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <algorithm>

namespace tessaviro {

// The slide timer on the film's clock: it fires Interval ms after it was switched on,
// and a new interval while it runs starts it anew, as the saver's timer does.
class OfflineShow::Timer final : public SlideTimer {
public:
    explicit Timer(const int64_t& now) : now_(now) {}
    void SetInterval(int32_t ms) override {
        interval_ = ms;
        if (on_) {
            armedAt_ = now_;
        }
    }
    void SwitchOn() override {
        if (!on_) {
            on_ = true;
            armedAt_ = now_;
        }
    }
    void SwitchOff() override { on_ = false; }
    bool IsOn() const override { return on_; }
    // A timer of 0 ms still lets a moment pass, or a show without display times
    // would never move on in film time.
    int64_t FiresAt() const { return armedAt_ + std::max(interval_, 1); }

private:
    const int64_t& now_;
    int32_t interval_ = 5000;
    bool on_ = false;
    int64_t armedAt_ = 0;
};

// Hands the film every state of the screen during a transition: a paint is about to
// change it, so the frames before the paint's moment show it as it is.
class OfflineShow::PaintFeed final : public PaintObserver {
public:
    explicit PaintFeed(OfflineShow& show) : show_(show) {}
    void OnPaint(int32_t, PaintSource, const Rect&, const Rect&) override { show_.Flush(show_.FilmMsNow()); }

private:
    OfflineShow& show_;
};

OfflineShow::OfflineShow(Package& package, SaverSettings settings, int32_t width, int32_t height,
                         uint32_t seed, ClipDecoder* clips)
    : package_(package), settings_(std::move(settings)), width_(width), height_(height), clips_(clips),
      clock_(seed), clockStart_(seed) {
    state_.RunMode = RunMode::MainSaver;
    timer_ = std::make_unique<Timer>(filmMs_);
    loop_ =
        std::make_unique<SlideLoop>(state_, *timer_, static_cast<SlideLoopHost&>(*this), random_, engine_);
}

OfflineShow::~OfflineShow() = default;

int64_t OfflineShow::FilmMsNow() const {
    return static_cast<uint32_t>(clock_.TickCount() - clockStart_);
}

Status OfflineShow::Prepare() {
    // The saver seeds its source from the clock at start; the film's clock starts at
    // the seed.
    random_.SeedFromClock(clock_);
    composer_ = std::make_unique<SlideComposer>(package_, width_, height_, random_);
    composer_->Stretch = settings_.Stretch;
    if (Status background = PrepareBackground(package_, composer_->Background, width_, height_, random_);
        !background) {
        return background;
    }
    ApplyPlayOneRandom(settings_.PlayOneRandom, package_.header, package_.melodies, random_);
    state_.MelodyIndex = 0;
    return {};
}

void OfflineShow::NoteOnce(int32_t index, const std::string& text) {
    if (noted_.insert(index).second && Note) {
        Note(text);
    }
}

bool OfflineShow::Flush(int64_t filmMs) {
    if (done_) {
        return false;
    }
    const int64_t end = std::min(filmMs, *limits_.DurationMs);
    // Several paints of one moment, or a change at the very start, add no film.
    if (end > flushed_) {
        flushed_ = end;
        if (!sink_->ShowUntil(screen_, end)) {
            done_ = true;
        }
    }
    if (end >= *limits_.DurationMs) {
        done_ = true;
    }
    filmMs_ = std::max(filmMs_, end);
    return !done_;
}

void OfflineShow::AdvanceTo(int64_t filmMs) {
    const int64_t now = FilmMsNow();
    if (filmMs > now) {
        clock_.Advance(static_cast<int32_t>(std::min<int64_t>(filmMs - now, INT32_MAX)));
    }
    filmMs_ = std::max(filmMs_, FilmMsNow());
}

void OfflineShow::PlayTransition(const Raster32& slide, int32_t effect) {
    RasterSurface surface(screen_);
    PaintFeed feed(*this);
    engine_.SetPaintObserver(&feed);
    QEventLoop events;
    bool finished = false;
    engine_.Start(surface, slide, effect, FilmFrameTime, TransitionStepSize(width_, settings_.EffectSpeed),
                  [&] {
                      finished = true;
                      events.quit();
                  });
    if (effect != 0 && !finished) {
        events.exec();
    }
    engine_.SetPaintObserver(nullptr);
    filmMs_ = std::max(filmMs_, FilmMsNow());
}

void OfflineShow::LoadImage(int32_t index, bool) {
    skipped_ = false;
    if (done_ || !composer_) {
        return;
    }
    try {
        ComposedSlide s = composer_->LoadImage(index, false, state_);
        switch (s.Kind) {
        case SlideKind::Skipped:
            skipped_ = true;
            NoteOnce(index,
                     "slide " + std::to_string(index + 1) + " left out: " +
                         (s.Outcome.ok() ? std::string("it cannot be shown") : s.Outcome.error().Text()));
            return;
        case SlideKind::Flash:
            skipped_ = true;
            QFile::remove(QString::fromStdString(s.MediaFile));
            NoteOnce(index,
                     "slide " + std::to_string(index + 1) +
                         " left out: a Flash movie plays on the wall clock and cannot be rendered offline");
            return;
        case SlideKind::Video:
            if (!clips_ || !clips_->Open(s.MediaFile)) {
                skipped_ = true;
                QFile::remove(QString::fromStdString(s.MediaFile));
                NoteOnce(index,
                         "slide " + std::to_string(index + 1) + " left out: its clip cannot be played");
                return;
            }
            // The bare background under the clip, shown from now on.
            Flush(FilmMsNow());
            screen_ = std::move(s.Slide);
            clip_ = {index, s.MediaFile};
            timer_->SwitchOff();
            state_.VideoPlaying = true;
            state_.CaptionItem = -1;
            state_.ShownItem = index;
            ++slidesShown_;
            return;
        case SlideKind::Desktop:
        case SlideKind::Picture:
            break;
        }
        ++slidesShown_;
        if (s.PaintDirect) {
            Flush(FilmMsNow());
            screen_.CopyFrom(s.Slide, s.Slide.Bounds(), s.Slide.Bounds());
            return;
        }
        PlayTransition(s.Slide, RandomEffect(loop_->EffectSet, random_));
    } catch (...) {
        // One slide that cannot be shown is left out; the film goes on.
        skipped_ = true;
    }
}

void OfflineShow::PlayClip() {
    const auto [index, file] = *clip_;
    clip_.reset();
    const VideoSize natural = clips_->NaturalSize().value_or(VideoSize{});
    const int32_t mode =
        EffectiveSizingMode(package_.slides[static_cast<size_t>(index)].SizingMode, settings_.Stretch);
    const Rect panel =
        PlaceDisplayPanel(mode, {0, 0, natural.Width, natural.Height}, width_, height_, random_);
    const int64_t start = FilmMsNow();
    sink_->ClipStarts(start, file);
    const Raster32 background = screen_;
    const QRect target(panel.Left, panel.Top, panel.Right - panel.Left, panel.Bottom - panel.Top);
    while (!done_) {
        std::optional<ClipDecoder::Frame> frame = clips_->Next();
        if (!frame) {
            break;
        }
        const int64_t at = start + std::max<int64_t>(frame->StartMs, 0);
        AdvanceTo(at);
        if (!Flush(at)) {
            break;
        }
        // The clip's picture is drawn scaled over the whole panel, as the saver's view does.
        screen_.Image() = background.Image().copy();
        QPainter painter(&screen_.Image());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame->Image);
    }
    const int64_t end = start + std::max<int64_t>(clips_->EndMs(), 0);
    if (!done_) {
        AdvanceTo(end);
        Flush(end);
    }
    clips_->Close();
    sink_->ClipEnds(FilmMsNow());
    // The panel goes and the background shows again; the next slide follows at once.
    screen_ = background;
    QFile::remove(QString::fromStdString(file));
    state_.VideoPlaying = false;
    timer_->SetInterval(1);
    timer_->SwitchOn();
}

Status OfflineShow::Run(const FilmLimits& limits, FilmSink& sink) {
    if (!composer_) {
        return Fail("the show was not prepared");
    }
    limits_ = limits;
    if (!limits_.DurationMs) {
        limits_.DurationMs = INT64_MAX;
    }
    sink_ = &sink;
    screen_ = Raster32(width_, height_);
    screen_.Fill(PixelFromColorRef(package_.header.StartColor));
    if (package_.header.SlideCount <= 0 || package_.slides.empty()) {
        return Fail("the saver holds no slides");
    }
    loop_->Settings.Sequence = {package_.header.SlideCount, settings_.DisplayOrder,
                                package_.header.IntroItem};
    loop_->Settings.Seconds = settings_.Seconds;
    loop_->Settings.ItemSeconds.clear();
    for (const ItemRecord& item : package_.slides) {
        loop_->Settings.ItemSeconds.push_back(item.ItemSeconds);
    }
    loop_->Settings.FirstItemIsFlash = IsFlashFile(package_.slides.front().Ext);
    loop_->EffectSet = settings_.Effect;
    // There is no desktop to start over: the first slide is shown at once.
    loop_->StartFirstSlide(false);
    int32_t skipsInARow = 0;
    while (!done_) {
        if (clip_) {
            PlayClip();
            skipsInARow = 0;
            continue;
        }
        int64_t next = 0;
        if (skipped_) {
            // A slide left out takes no film time: the next one follows at once. A
            // whole round of them ends the show.
            if (++skipsInARow > std::max(package_.header.SlideCount, 1)) {
                if (slidesShown_ == 0) {
                    return Fail("nothing to show: every slide was left out");
                }
                next = filmMs_ + loop_->IntervalAfterShownItem();
                Flush(next);
                break;
            }
            next = filmMs_;
        } else {
            skipsInARow = 0;
            // A loop that stopped (a single slide) would keep its picture for good:
            // the film keeps it for one more display time.
            next =
                timer_->IsOn() ? timer_->FiresAt() : filmMs_ + std::max(loop_->IntervalAfterShownItem(), 1);
        }
        if (limits_.Slides && slidesShown_ >= *limits_.Slides && !skipped_) {
            Flush(next);
            break;
        }
        if (!timer_->IsOn() && !skipped_) {
            // Nothing more would happen on screen: the picture stays, for one more
            // display time or as long as the film was asked to last.
            Flush(limits_.Slides ? next : *limits_.DurationMs);
            break;
        }
        if (!Flush(next)) {
            break;
        }
        AdvanceTo(next);
        loop_->TimerTimer();
    }
    sink_ = nullptr;
    return {};
}

} // namespace tessaviro
