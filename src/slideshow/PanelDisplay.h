#pragma once

#include "base/Rect.h"
#include "media/MediaPlayer.h"

#include <QImage>
#include <QWidget>

namespace tessaviro {

// The panel a video clip or Flash movie plays in: a borderless black child of the
// main window, above the display image, hidden when no medium is shown. It takes no
// input (the saver's input hook sees everything at the window). Its views fill it:
// put one in with AddView and it follows the panel's size.
class PanelDisplay : public QWidget {
    Q_OBJECT

public:
    explicit PanelDisplay(QWidget* parent);

    // Places the panel; r in the parent's coordinates.
    void Place(const Rect& r);
    // Makes view a child that always covers the whole panel.
    void AddView(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Shows a clip's frames, each scaled over the whole view (the player draws into the
// panel's client area); black before the first frame.
class VideoView : public QWidget, public VideoSink {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);

    void ShowFrame(const QImage& frame) override;
    // Back to black, for the next clip.
    void Clear();
    const QImage& Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
};

} // namespace tessaviro
