/*
 * Sets up the panel that hosts media views and the view that paints video frames. PanelDisplay
 * keeps every child widget sized to its own rectangle on each resize. VideoView keeps only the
 * latest frame and paints it scaled over itself.
 */
#include "slideshow/PanelDisplay.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace tessaviro {

// The panel starts hidden and disabled, with a black auto-filled background, so nothing shows
// until a caller places and shows it.
PanelDisplay::PanelDisplay(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    hide();
}

void PanelDisplay::Place(const Rect& r) {
    setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

void PanelDisplay::AddView(QWidget* view) {
    view->setParent(this);
    // The view takes the panel's current size at once; later size changes reach it through
    // resizeEvent.
    view->setGeometry(rect());
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every QWidget child is set to the panel's full rect, not only views added through AddView.
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<QWidget*>(child)) {
            view->setGeometry(rect());
        }
    }
}

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel itself, with the frame or with black, so Qt need not clear the
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void VideoView::ShowFrame(const QImage& frame) {
    frame_ = frame;
    // A frame waits for the next paint; frames that come faster than the screen
    // repaints are merged, the newest wins.
    update();
}

void VideoView::Clear() {
    frame_ = QImage();
    update();
}

void VideoView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // Source mode copies the frame's pixels, alpha included, instead of blending them over what
    // was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (frame_.size() != size()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(rect(), frame_);
}

} // namespace tessaviro
