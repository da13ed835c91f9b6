#pragma once

#include "base/Clock.h"
#include "draw/Raster32.h"
#include "slideshow/DisplayImage.h"
#include "trans/TransitionEngine.h"

#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace tessaviro::studio {

// The frame time and step size a show gives an effect of this speed (0..10, as a
// package's header holds it; out-of-range values as the settings clamp them) on a
// canvas this many pixels wide.
struct EffectPace {
    int32_t FrameTime = 0;
    int32_t StepSize = 1;
};
EffectPace PaceOf(int32_t speed, int32_t canvasWidth);

// A small picture that plays one effect between two of the author's own slides in the
// real engine, so an effect can be judged before it is chosen. It plays once; while
// the pointer rests on it (or while SetLooping holds it), it plays again after a short
// pause. It owns its engine.
class EffectPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize DefaultSize{320, 180};

    explicit EffectPreview(QWidget* parent = nullptr, Clock& clock = SystemClock());
    ~EffectPreview() override;

    // The slide the effect starts from and the one it reveals, each scaled to fit the
    // picture as the saver fits a slide on its screen (centred, its shape kept, black
    // around). The picture shows from at once.
    void SetPictures(const QImage& from, const QImage& to);
    // Plays effect (1..116; 0 or anything else a random one, as the show draws it) at
    // speed, from the first picture to the second, stopping what played.
    void Play(int32_t effect, int32_t speed);
    // Stops playing: the picture shows the first slide again.
    void Stop();
    // Replays for as long as looping is on (the pointer rests on the effect's entry in
    // a list), as the pointer over the picture does.
    void SetLooping(bool looping);

    // An effect is chosen: it plays, or waits to play again.
    bool Playing() const { return effect_ != 0; }
    // The picture as it is shown now, and the engine, for the window and the tests.
    DisplayImage& Picture() { return *image_; }
    TransitionEngine& Engine() { return engine_; }
    QSize sizeHint() const override { return DefaultSize; }

signals:
    // One play of the effect has ended.
    void Played();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Start();
    void Finished();
    bool Loops() const { return looping_ || hovered_; }
    // The two pictures at the raster's size.
    void Fit();

    TransitionEngine engine_;
    DisplayImage* image_ = nullptr;
    QImage from_;
    QImage to_;
    Raster32 fromRaster_;
    Raster32 toRaster_;
    QTimer replay_;
    int32_t effect_ = 0;
    int32_t speed_ = 5;
    bool looping_ = false;
    bool hovered_ = false;
};

} // namespace tessaviro::studio
