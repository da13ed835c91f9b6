#include "ui/LivePreview.h"

#include "slideshow/Saver.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaviro::studio {

HoldableSlideTimer::HoldableSlideTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        on_ = false;
        remaining_.reset();
        if (OnTick) {
            OnTick();
        }
    });
}

void HoldableSlideTimer::SetInterval(int32_t ms) {
    interval_ = ms;
    if (!on_) {
        return;
    }
    remaining_.reset();
    if (!held_) {
        timer_.start(std::max(interval_, 0));
    }
}

void HoldableSlideTimer::SwitchOn() {
    if (on_) {
        return;
    }
    on_ = true;
    remaining_.reset();
    if (!held_) {
        timer_.start(std::max(interval_, 0));
    }
}

void HoldableSlideTimer::SwitchOff() {
    on_ = false;
    remaining_.reset();
    timer_.stop();
}

void HoldableSlideTimer::SetHeld(bool held) {
    if (held == held_) {
        return;
    }
    held_ = held;
    if (held) {
        if (timer_.isActive()) {
            remaining_ = std::max(timer_.remainingTime(), 0);
            timer_.stop();
        }
        return;
    }
    if (on_) {
        timer_.start(remaining_.value_or(std::max(interval_, 0)));
        remaining_.reset();
    }
}

// The maker's media player as the show sees it: everything passes through, and the
// end report of what plays is kept, so that "next" can end a clip as if it had ended
// by itself (the show then moves on exactly as after a clip's natural end).
class LivePreview::PreviewMedia final : public MediaPlayer {
public:
    explicit PreviewMedia(MediaPlayer& player) : player_(player) {}

    bool Open(const std::string& file) override {
        onEnd_ = nullptr;
        return player_.Open(file);
    }
    void Close() override {
        onEnd_ = nullptr;
        player_.Close();
    }
    void Play(std::function<void(PlaybackEnd)> onEnd) override {
        onEnd_ = onEnd;
        player_.Play([this, onEnd = std::move(onEnd)](PlaybackEnd end) {
            onEnd_ = nullptr;
            onEnd(end);
        });
    }
    std::string FileName() const override { return player_.FileName(); }
    std::optional<VideoSize> NaturalSize() const override { return player_.NaturalSize(); }
    void SetVideoSink(VideoSink* sink) override { player_.SetVideoSink(sink); }
    void SetPaused(bool paused) override { player_.SetPaused(paused); }

    // Stops what plays and reports its end as finished; false when nothing played.
    bool EndNow() {
        if (!onEnd_) {
            return false;
        }
        auto onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        player_.Close();
        onEnd(PlaybackEnd::Finished);
        return true;
    }

private:
    MediaPlayer& player_;
    std::function<void(PlaybackEnd)> onEnd_;
};

LivePreview::LivePreview(PreviewServices services, QWidget* parent)
    : QWidget(parent), services_(services), media_(std::make_unique<PreviewMedia>(services.media)),
      engine_(services.clock) {
    desktop_.SetMonitor(QRect(QPoint(0, 0), canvasSize_));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMinimumSize(160, 90);
    image_ = new DisplayImage(this);
    // Above the picture, in its coordinates; hidden until a clip or movie plays.
    panel_ = new PanelDisplay(image_);
    panel_->hide();
    video_ = new VideoView;
    panel_->AddView(video_);
    timer_.OnTick = [this] { Tick(); };
    const QSize canvas = CanvasPixels();
    image_->SetRasterSize(canvas.width(), canvas.height());
    image_->Bitmap().Fill(0xFF000000u);
    image_->RepaintFromBitmap();
    Layout();
}

LivePreview::~LivePreview() {
    EndShow();
}

Status LivePreview::Play(const QString& packageFile, int32_t fromSlide) {
    EndShow();
    Result<Saver> saver = OpenSaver(packageFile.toStdString(), store_, ReadScope::Tables);
    if (!saver) {
        return saver.error();
    }
    ApplyCanvasSize();
    const QSize canvas = CanvasPixels();
    show_ =
        std::make_unique<Show>(std::move(*saver), static_cast<ShowScreen&>(*this), timer_,
                               ShowServices{desktop_, *media_, services_.flash, services_.clock, engine_});
    if (const Status prepared = show_->Prepare(canvas.width(), canvas.height(), devicePixelRatioF());
        !prepared) {
        show_.reset();
        return Fail(packageFile.toStdString() + ": " + prepared.error().Text());
    }
    show_->Loop().Settings.FirstSlide = fromSlide;
    timer_.SetHeld(false);
    show_->Shown();
    RunShow([this] { show_->Begin(); });
    return {};
}

void LivePreview::Stop() {
    if (show_) {
        EndShow();
        emit Stopped();
    }
}

void LivePreview::EndShow() {
    nextPending_ = false;
    if (!show_) {
        return;
    }
    // The transition's completion would reach the show that goes now: it is dropped.
    engine_.Abandon();
    show_->End(true);
    show_.reset();
    timer_.SwitchOff();
    timer_.SetHeld(false);
    HidePanel();
    panelOnCanvas_.reset();
    image_->Bitmap().Fill(0xFF000000u);
    image_->RepaintFromBitmap();
    if (canvasPending_) {
        ApplyCanvasSize();
    }
}

void LivePreview::SetPaused(bool paused) {
    if (show_) {
        timer_.SetHeld(paused);
        // The melody, or the clip, holds with the slide.
        media_->SetPaused(paused);
    }
}

void LivePreview::Next() {
    if (!show_) {
        return;
    }
    if (engine_.Running()) {
        // The transition shows its whole slide now; its end moves on.
        nextPending_ = true;
        engine_.Stop();
        return;
    }
    // A clip ends as if it had played to its end (the melodies go on as after one);
    // a movie ends with the tick, as when its time is up.
    if (show_->State().VideoPlaying) {
        media_->EndNow();
    }
    Tick();
}

void LivePreview::Tick() {
    if (show_) {
        RunShow([this] { show_->Tick(); });
    }
}

void LivePreview::RunShow(const std::function<void()>& step) {
    shownThisStep_ = false;
    step();
    if (show_ && shownThisStep_) {
        shownThisStep_ = false;
        emit SlideShown(show_->State().ShownItem);
    }
}

void LivePreview::SetCanvasSize(QSize size) {
    canvasSize_ = size;
    ApplyCanvasSize();
}

QSize LivePreview::CanvasPixels() const {
    if (canvasSize_.isValid() && !canvasSize_.isEmpty()) {
        return canvasSize_;
    }
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return FullHdCanvas;
    }
    return DevicePixelSize(s->size(), s->devicePixelRatio());
}

void LivePreview::ApplyCanvasSize() {
    if (engine_.Running()) {
        // The engine paints on the canvas at its old size; follow when it is done.
        canvasPending_ = true;
        return;
    }
    canvasPending_ = false;
    const QSize canvas = CanvasPixels();
    Raster32& bitmap = image_->Bitmap();
    if (canvas.width() != bitmap.Width() || canvas.height() != bitmap.Height()) {
        // What is on screen stays, stretched, until the next slide comes at the new size.
        const Raster32 old = bitmap.Copy();
        image_->SetRasterSize(canvas.width(), canvas.height());
        image_->Bitmap().CopyFrom(old, old.Bounds(), image_->Bitmap().Bounds());
        desktop_.SetMonitor(QRect(QPoint(0, 0), canvas));
        if (show_) {
            show_->Resize(canvas.width(), canvas.height(), devicePixelRatioF());
        }
    }
    Layout();
    image_->RepaintFromBitmap();
}

QRect LivePreview::PictureRect() const {
    const Raster32& bitmap = image_->Bitmap();
    const double w = std::max(bitmap.Width(), 1);
    const double h = std::max(bitmap.Height(), 1);
    const double scale = std::min(width() / w, height() / h);
    const int shownW = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int shownH = std::max(1, static_cast<int>(std::lround(h * scale)));
    return {(width() - shownW) / 2, (height() - shownH) / 2, shownW, shownH};
}

void LivePreview::Layout() {
    const QRect shown = PictureRect();
    image_->setGeometry(shown);
    // Canvas pixels per logical pixel of the picture: the canvas shown whole.
    const Raster32& bitmap = image_->Bitmap();
    image_->SetPixelRatio(std::max(static_cast<double>(bitmap.Width()) / shown.width(),
                                   static_cast<double>(bitmap.Height()) / shown.height()));
    if (panelOnCanvas_) {
        panel_->Place(CoveringRect(*panelOnCanvas_, 1.0 / image_->PixelRatio()));
    }
}

void LivePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void LivePreview::ShowDesktop(const Raster32& picture) {
    image_->Bitmap().CopyFrom(picture, picture.Bounds(), picture.Bounds());
    image_->Changed();
}

void LivePreview::ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) {
    shownThisStep_ = true;
    image_->BeginUpdate();
    image_->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
    image_->EndUpdate();
    if (cue.AtOnce) {
        engine_.PlainCopy(image_->Surface(), slide);
        return;
    }
    QPointer<LivePreview> self(this);
    engine_.Start(image_->Surface(), slide, cue.Effect, cue.FrameTime, cue.StepSize,
                  [self, finished = std::move(finished)] {
                      if (!self || !self->show_) {
                          return;
                      }
                      if (self->canvasPending_) {
                          self->ApplyCanvasSize();
                      }
                      finished();
                      if (self && self->nextPending_) {
                          self->nextPending_ = false;
                          // After the completion has re-armed the timer, as a tick would come.
                          QTimer::singleShot(0, self, [self] {
                              if (self) {
                                  self->Next();
                              }
                          });
                      }
                  });
}

void LivePreview::ShowUnderlay(const Raster32& background) {
    image_->Bitmap().CopyFrom(background, background.Bounds(), background.Bounds());
    image_->Changed();
}

// The show places panels on the canvas; the panel stands in the picture's logical pixels.
void LivePreview::ShowMoviePanel(const Rect& panel) {
    shownThisStep_ = true;
    panelOnCanvas_ = panel;
    panel_->Place(CoveringRect(panel, 1.0 / image_->PixelRatio()));
    services_.flash.ShowIn(panel_);
    panel_->show();
    panel_->raise();
}

void LivePreview::ShowClipPanel(const Rect& panel) {
    shownThisStep_ = true;
    panelOnCanvas_ = panel;
    panel_->Place(CoveringRect(panel, 1.0 / image_->PixelRatio()));
    video_->Clear();
    media_->SetVideoSink(video_);
    panel_->show();
    panel_->raise();
}

void LivePreview::HidePanel() {
    panel_->hide();
    video_->Clear();
    panelOnCanvas_.reset();
}

void LivePreview::Repaint() {
    image_->RepaintFromBitmap();
}

void LivePreview::ShowNotice(const QString& text) {
    // Where the saver writes it on its screen, at the size it has there.
    image_->ShowNotice(text, devicePixelRatioF());
}

void LivePreview::CloseShow() {
    // The show asks from inside its own call: it goes once that call is over.
    QTimer::singleShot(0, this, &LivePreview::Stop);
}

} // namespace tessaviro::studio
