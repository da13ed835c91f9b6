#include "ui/EffectPreview.h"

#include "settings/SaverSettings.h"
#include "slideshow/Sequencer.h"
#include "slideshow/SlidePlacement.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>

namespace tessaviro::studio {

namespace {

// The pause before the effect plays again, so that its end can be seen.
constexpr int ReplayPauseMs = 800;

// A picture fitted on a black raster of width x height, as a slide fits on the saver's
// screen.
Raster32 FittedOnBlack(const QImage& picture, int32_t width, int32_t height) {
    Raster32 raster(width, height);
    raster.Fill(0xFF000000u);
    if (picture.isNull() || raster.IsEmpty()) {
        return raster;
    }
    const Rect r = PlacementBase(SizingFit, width, height, picture.width(), picture.height());
    QPainter painter(&raster.Image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), picture);
    painter.end();
    // Whatever alpha the picture had, the screen shows it opaque.
    for (int32_t y = 0; y < raster.Height(); ++y) {
        uint32_t* row = raster.Row(y);
        for (int32_t x = 0; x < raster.Width(); ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    return raster;
}

} // namespace

EffectPace PaceOf(int32_t speed, int32_t canvasWidth) {
    // The speed as the show reads it: through the settings' clamp.
    SaverSettings settings;
    settings.EffectSpeed = speed;
    return {SlideFrameTime, TransitionStepSize(std::max(canvasWidth, 1), settings.Sanitized().EffectSpeed)};
}

EffectPreview::EffectPreview(QWidget* parent, Clock& clock) : QWidget(parent), engine_(clock) {
    setAttribute(Qt::WA_Hover);
    image_ = new DisplayImage(this);
    replay_.setSingleShot(true);
    replay_.setInterval(ReplayPauseMs);
    connect(&replay_, &QTimer::timeout, this, [this] {
        if (Playing() && Loops() && !engine_.Running()) {
            Start();
        }
    });
    resize(DefaultSize);
}

EffectPreview::~EffectPreview() {
    engine_.Abandon();
}

void EffectPreview::SetPictures(const QImage& from, const QImage& to) {
    from_ = from;
    to_ = to;
    const int32_t effect = effect_;
    Stop();
    Fit();
    if (effect != 0) {
        Play(effect, speed_);
    }
}

void EffectPreview::Play(int32_t effect, int32_t speed) {
    Stop();
    effect_ = effect == 0 ? -1 : effect; // 0 would be no effect at all: a random one stands in
    speed_ = speed;
    Start();
}

void EffectPreview::Stop() {
    replay_.stop();
    effect_ = 0;
    // Nothing of a stopped play may land on the picture once the first slide is back.
    engine_.Abandon();
    if (!fromRaster_.IsEmpty()) {
        image_->Bitmap().CopyFrom(fromRaster_, fromRaster_.Bounds(), fromRaster_.Bounds());
        image_->RepaintFromBitmap();
    }
}

void EffectPreview::SetLooping(bool looping) {
    looping_ = looping;
    if (Loops() && Playing() && !engine_.Running() && !replay_.isActive()) {
        replay_.start();
    }
}

void EffectPreview::Start() {
    if (fromRaster_.IsEmpty() || toRaster_.IsEmpty()) {
        return;
    }
    Raster32& bitmap = image_->Bitmap();
    bitmap.CopyFrom(fromRaster_, fromRaster_.Bounds(), fromRaster_.Bounds());
    image_->RepaintFromBitmap();
    // The display image's raster holds the slide being revealed, as in the show.
    bitmap.CopyFrom(toRaster_, toRaster_.Bounds(), toRaster_.Bounds());
    const EffectPace pace = PaceOf(speed_, toRaster_.Width());
    QPointer<EffectPreview> self(this);
    engine_.Start(image_->Surface(), toRaster_, effect_, pace.FrameTime, pace.StepSize, [self] {
        if (self) {
            self->Finished();
        }
    });
}

void EffectPreview::Finished() {
    emit Played();
    if (Playing() && Loops()) {
        replay_.start();
    }
}

void EffectPreview::Fit() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = DevicePixelSize(size(), ratio);
    image_->setGeometry(rect());
    image_->SetPixelRatio(ratio);
    image_->SetRasterSize(pixels.width(), pixels.height());
    fromRaster_ = FittedOnBlack(from_, image_->Bitmap().Width(), image_->Bitmap().Height());
    toRaster_ = FittedOnBlack(to_, image_->Bitmap().Width(), image_->Bitmap().Height());
    image_->Bitmap().CopyFrom(fromRaster_, fromRaster_.Bounds(), fromRaster_.Bounds());
    image_->RepaintFromBitmap();
}

void EffectPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A play at the old size ends; the next one starts at the new size.
    const int32_t effect = effect_;
    Stop();
    Fit();
    if (effect != 0 && Loops()) {
        effect_ = effect;
        replay_.start();
    }
}

void EffectPreview::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    SetLooping(looping_);
}

void EffectPreview::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
}

} // namespace tessaviro::studio
