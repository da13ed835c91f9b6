#include "OfflineShow.h"

#include "platform/Desktop.h"

#include <QEventLoop>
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
// change it, so the frames before the paint's moment show it as it is. Once the film
// has ended, the transition is asked to end too.
class OfflineShow::PaintFeed final : public PaintObserver {
public:
    explicit PaintFeed(OfflineShow& show) : show_(show) {}
    void OnPaint(int32_t, PaintSource, const Rect&, const Rect&) override {
        if (!show_.Flush(show_.FilmMsNow())) {
            show_.engine_.Stop();
        }
    }

private:
    OfflineShow& show_;
};

OfflineShow::OfflineShow(Saver saver, int32_t width, int32_t height, uint32_t seed, ClipDecoder* clips,
                         MelodyCopies melodies)
    : width_(width), height_(height), clock_(seed), clockStart_(seed), engine_(clock_),
      media_(std::move(melodies), clips), timer_(std::make_unique<Timer>(filmMs_)) {
    saver.Settings.DesktopStart = false;
    show_ = std::make_unique<Show>(std::move(saver), static_cast<ShowScreen&>(*this), *timer_,
                                   ShowServices{desktop_, media_, flash_, clock_, engine_});
    // The playlist opens only the melody it has chosen; anything else the show opens
    // is a video slide's clip.
    media_.MelodyOf = [this](const std::string& file) -> std::optional<int32_t> {
        const int32_t melody = show_->State().MelodyIndex;
        if (file == show_->Melodies().MelodyFileName(melody)) {
            return melody;
        }
        return std::nullopt;
    };
}

OfflineShow::~OfflineShow() {
    // Its files go: the melody, a clip, the show's own.
    show_->End(true);
}

int64_t OfflineShow::FilmMsNow() const {
    return static_cast<uint32_t>(clock_.TickCount() - clockStart_);
}

Status OfflineShow::Prepare() {
    if (Status prepared = show_->Prepare(width_, height_); !prepared) {
        return prepared;
    }
    prepared_ = true;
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
    // What sounds until then is settled first: the melodies that ended meanwhile, and
    // the ones the playlist started after them.
    media_.AdvanceTo(end);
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

void OfflineShow::ShowDesktop(const Raster32& picture) {
    Flush(FilmMsNow());
    screen_.CopyFrom(picture, picture.Bounds(), picture.Bounds());
}

void OfflineShow::ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) {
    slides_.push_back({show_->State().CurrentIndex, cue.AtOnce ? 0 : cue.Effect});
    if (cue.AtOnce) {
        Flush(FilmMsNow());
        screen_.CopyFrom(slide, slide.Bounds(), slide.Bounds());
        return;
    }
    // The transition runs to its end here, frame by frame on the film's clock; the
    // show hears of its end as the saver's window tells it, after the last frame.
    RasterSurface surface(screen_);
    PaintFeed feed(*this);
    engine_.SetPaintObserver(&feed);
    QEventLoop events;
    bool ended = false;
    engine_.Start(surface, slide, cue.Effect, cue.FrameTime, cue.StepSize, [&] {
        ended = true;
        events.quit();
    });
    if (!ended && engine_.Running()) {
        events.exec();
    }
    engine_.SetPaintObserver(nullptr);
    filmMs_ = std::max(filmMs_, FilmMsNow());
    if (ended) {
        finished();
    }
}

void OfflineShow::ShowUnderlay(const Raster32& background) {
    // The bare background under the clip, shown from now on.
    Flush(FilmMsNow());
    screen_ = background.Copy();
    underlay_ = screen_;
}

void OfflineShow::ShowClipPanel(const Rect& panel) {
    slides_.push_back({show_->State().CurrentIndex, -1});
    clipPanel_ = panel;
}

void OfflineShow::HidePanel() {
    if (!clipPanel_) {
        return;
    }
    // The panel goes and the background shows again.
    clipPanel_.reset();
    screen_ = underlay_;
}

void OfflineShow::SlideSkipped(int32_t index, SlideKind kind, const Status& why) {
    // A slide left out takes no film time: the next one follows at once.
    skipped_ = true;
    const std::string slide = "slide " + std::to_string(index + 1) + " left out: ";
    switch (kind) {
    case SlideKind::Flash:
        NoteOnce(index, slide + "a Flash movie plays on the wall clock and cannot be rendered offline");
        return;
    case SlideKind::Video:
        NoteOnce(index, slide + "its clip cannot be played");
        return;
    case SlideKind::Skipped:
    case SlideKind::Picture:
    case SlideKind::Desktop:
        NoteOnce(index, slide + (why.ok() ? std::string("it cannot be shown") : why.error().Text()));
        return;
    }
}

void OfflineShow::PlayClip() {
    ClipDecoder* clip = media_.PlayingClip();
    const Rect panel = *clipPanel_;
    const int64_t start = FilmMsNow();
    sink_->ClipStarts(start, media_.FileName());
    const QRect target(panel.Left, panel.Top, panel.Width(), panel.Height());
    while (!done_ && clip != nullptr) {
        std::optional<ClipDecoder::Frame> frame = clip->Next();
        if (!frame) {
            break;
        }
        const int64_t at = start + std::max<int64_t>(frame->StartMs, 0);
        AdvanceTo(at);
        if (!Flush(at)) {
            break;
        }
        // The clip's picture is drawn scaled over the whole panel, as the saver's view does.
        screen_.Image() = underlay_.Image().copy();
        QPainter painter(&screen_.Image());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame->Image);
    }
    const int64_t end = start + std::max<int64_t>(clip != nullptr ? clip->EndMs() : 0, 0);
    if (!done_) {
        AdvanceTo(end);
        Flush(end);
    }
    sink_->ClipEnds(FilmMsNow());
    if (done_) {
        return; // the show ends with the clip on screen
    }
    // The player reports the clip's natural end: the show hides the panel, moves the
    // melodies on and calls for the next slide at once.
    media_.ClipFinished();
    if (clipPanel_) {
        HidePanel(); // a clip that never played: nothing reports its end
    }
}

Status OfflineShow::Run(const FilmLimits& limits, FilmSink& sink) {
    if (!prepared_) {
        return Fail("the show was not prepared");
    }
    limits_ = limits;
    if (!limits_.DurationMs) {
        limits_.DurationMs = INT64_MAX;
    }
    const Package& package = show_->PackageData();
    if (package.header.SlideCount <= 0 || package.slides.empty()) {
        return Fail("the saver holds no slides");
    }
    sink_ = &sink;
    screen_ = Raster32(width_, height_);
    screen_.Fill(backdrop_);
    show_->Begin();
    SlideLoop& loop = show_->Loop();
    Status ran;
    int32_t skipsInARow = 0;
    while (!done_) {
        if (clipPanel_) {
            PlayClip();
            skipsInARow = 0;
            continue;
        }
        int64_t next = 0;
        if (skipped_) {
            // A whole round of slides left out ends the show.
            if (++skipsInARow > std::max(package.header.SlideCount, 1)) {
                if (SlidesShown() == 0) {
                    ran = Fail("nothing to show: every slide was left out");
                    break;
                }
                next = filmMs_ + loop.IntervalAfterShownItem();
                Flush(next);
                break;
            }
            next = filmMs_;
        } else {
            skipsInARow = 0;
            // A loop that stopped (a single slide) would keep its picture for good:
            // the film keeps it for one more display time.
            next = timer_->IsOn() ? timer_->FiresAt() : filmMs_ + std::max(loop.IntervalAfterShownItem(), 1);
        }
        if (limits_.Slides && SlidesShown() >= *limits_.Slides && !skipped_) {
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
        skipped_ = false;
        show_->Tick();
    }
    // A picture being decoded ahead is let finish: stopped half-way, the decoder of
    // some formats says so on stderr, under the export's own last lines.
    if (SlideComposer* composer = show_->Composer()) {
        composer->FinishPreparing();
    }
    show_->End(true);
    sink_ = nullptr;
    return ran;
}

} // namespace tessaviro
