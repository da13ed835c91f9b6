/*
 * Hosts the screen saver in a Qt widget. It places the window full screen, in an ordinary window
 * or inside a foreign host window, then opens the package and hands it to a Show. As the Show's
 * screen, it copies slides into DisplayImage bitmaps or starts transitions on their surfaces.
 * Start must run first: it arranges the window and, outside preview, opens the saver, prepares the
 * show at the canvas size and begins it. Canvas and monitor changes that arrive while the
 * transition engine runs are only flagged, and the end of a transition carries them out through
 * ApplyPendingChanges.
 */
#include "slideshow/TSSWindow.h"

#include "platform/PackageError.h"
#include "slideshow/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace tessaviro {

namespace {

// The size of a preview window, also used for the ordinary window that replaces an unusable
// foreign host.
constexpr QSize PreviewSize(152, 112);
// How often, in milliseconds, an embedded window checks its host window: 250 gives four checks a
// second.
constexpr int HostPollMs = 250;

// Only these keys are told apart. Every other key becomes None but still arrives as a keyboard
// message, down or up.
SaverKey KeyOf(int key) {
    switch (key) {
    case Qt::Key_Escape:
        return SaverKey::Escape;
    case Qt::Key_F1:
        return SaverKey::F1;
    case Qt::Key_F2:
        return SaverKey::F2;
    default:
        return SaverKey::None;
    }
}

} // namespace

// The application-wide input hook: every input event of the application passes here
// once (at its window, before it reaches a widget) and is never consumed.
class InputHook : public QObject {
public:
    // From construction until Detach or destruction, the hook sees the events of every object in
    // the application.
    explicit InputHook(TSSWindow& window) : window_(window) { qApp->installEventFilter(this); }
    ~InputHook() override { Detach(); }
    // No input reaches the hook from now on.
    void Detach() { qApp->removeEventFilter(this); }

protected:
    // An application filter sees an event once for each receiver it passes, so the isWindowType
    // checks keep only the copy sent to a window. Returning false always lets the event go on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        InputMessage m;
        switch (event->type()) {
        case QEvent::MouseMove:
            if (!watched->isWindowType()) {
                return false;
            }
            m.Group = InputGroup::MouseMove;
            {
                // Global screen coordinates are one frame for the main, second and black windows
                // alike.
                const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                m.Position = {p.x(), p.y()};
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (!watched->isWindowType()) {
                return false;
            }
            m.Group = InputGroup::Keyboard;
            m.KeyDown = event->type() == QEvent::KeyPress;
            m.Key = KeyOf(static_cast<QKeyEvent*>(event)->key());
            m.AutoRepeat = static_cast<QKeyEvent*>(event)->isAutoRepeat();
            break;
        case QEvent::MouseButtonPress: {
            if (!watched->isWindowType()) {
                return false;
            }
            const auto button = static_cast<QMouseEvent*>(event)->button();
            // Any other button is ignored and produces no message.
            if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) {
                return false;
            }
            m.Group = InputGroup::Button;
            break;
        }
        case QEvent::ApplicationStateChange:
            // Another program took the input: counts like a click. An ordinary window
            // loses the focus all the time, so the tried-out saver ignores this.
            if (window_.options_.Windowed || qApp->applicationState() != Qt::ApplicationInactive ||
                !window_.shownOnce_) {
                return false;
            }
            m.Group = InputGroup::Button;
            break;
        default:
            return false;
        }
        // The hook only forwards; HandleInput drops the message once closing has begun or when
        // there is no show.
        window_.HandleInput(m);
        return false;
    }

private:
    TSSWindow& window_;
};

QtSlideTimer::QtSlideTimer() {
    // A one-shot with 5000 ms until the loop sets its own interval, so each timeout leaves the
    // timer stopped.
    timer_.setSingleShot(true);
    timer_.setInterval(5000);
}

void QtSlideTimer::SwitchOn() {
    // Starting an active QTimer would restart its interval, and this check keeps a running
    // interval as it is.
    if (!timer_.isActive()) {
        timer_.start();
    }
}

// Only builds the child widgets and wires the timers; nothing is placed or opened until Start.
TSSWindow::TSSWindow(const LaunchOptions& options, const QString& packagePath, RunMode mode,
                     SaverServices services)
    : QWidget(nullptr), options_(options), packagePath_(packagePath), services_(services), mode_(mode) {
    setWindowTitle(QStringLiteral("Screen Saver"));
    setAttribute(Qt::WA_NativeWindow);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    image32_ = new DisplayImage(this);
    // Above the display image; hidden until a clip plays in it.
    panelDisplay_ = new PanelDisplay(this);
    videoView_ = new VideoView;
    panelDisplay_->AddView(videoView_);
    // The slide timer reaches the show only once FormCreate has made one.
    connect(&timer_.Timer(), &QTimer::timeout, this, [this] {
        if (show_) {
            show_->Tick();
        }
    });
    hostPoll_.setInterval(HostPollMs);
    // hostPoll_ runs only after ArrangeWindow has embedded the window successfully.
    connect(&hostPoll_, &QTimer::timeout, this, &TSSWindow::PollForeignHost);
}

TSSWindow::~TSSWindow() = default;

QString TSSWindow::PackageErrorText() {
    return tessaviro::PackageErrorText();
}

// Checked in order: an XScreenSaver launch always embeds, then the Windowed option, then preview
// (embedded only with a parent). Everything else is full screen.
WindowPlacement TSSWindow::Placement() const {
    if (options_.XScreenSaver()) {
        return WindowPlacement::ForeignHost;
    }
    if (options_.Windowed) {
        return WindowPlacement::Windowed;
    }
    if (mode_ == RunMode::Preview) {
        return options_.PreviewParent ? WindowPlacement::ForeignHost : WindowPlacement::Windowed;
    }
    return WindowPlacement::FullScreen;
}

std::optional<int> TSSWindow::Start() {
    ArrangeWindow();
    return FormCreate();
}

void TSSWindow::ArrangeWindow() {
    switch (Placement()) {
    case WindowPlacement::FullScreen: {
        const MonitorPlan plan = services_.desktop.Monitors();
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        CoverMonitor(*this, plan.Main);
        services_.desktop.SetPointerHidden(true);
        break;
    }
    case WindowPlacement::Windowed: {
        setWindowFlags(Qt::Window);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen, 1024 x 768 is assumed; that is not above 1100 x 850, so the
        // window gets 800 x 600. A 1920 x 1040 available area gives 1024 x 768.
        const QSize avail = screen ? screen->availableGeometry().size() : QSize(1024, 768);
        const QSize size = mode_ == RunMode::Preview                      ? PreviewSize
                           : avail.width() > 1100 && avail.height() > 850 ? QSize(1024, 768)
                                                                          : QSize(800, 600);
        resize(size);
        break;
    }
    case WindowPlacement::ForeignHost: {
        // The host is WindowId, else the saver host window when Root is set. Outside XScreenSaver
        // launches the preview parent replaces either.
        std::optional<uint32_t> host = options_.WindowId;
        if (!host && options_.Root) {
            host = services_.desktop.SaverHostWindow();
        }
        if (!options_.XScreenSaver()) {
            host = options_.PreviewParent;
        }
        const std::optional<QSize> hostSize =
            host ? services_.desktop.ForeignWindowSize(*host) : std::nullopt;
        // With no host, or no size for it, the window stays an ordinary one at the preview size
        // and polling never starts.
        if (!hostSize) {
            std::fprintf(stderr, "tessaviro: cannot use window %s\n",
                         host ? QByteArray::number(*host).constData() : "(none)");
            setWindowFlags(Qt::Window);
            resize(PreviewSize);
            break;
        }
        // An XScreenSaver window fills its host; a preview keeps the preview size.
        const QSize size = options_.XScreenSaver() ? *hostSize : PreviewSize;
        if (services_.desktop.EmbedInto(*this, *host, size)) {
            foreignHost_ = host;
            // Polling, which ends the saver when the host disappears, starts only if embedding
            // succeeded.
            hostPoll_.start();
        }
        break;
    }
    }
    // Whatever the placement, the display image covers the whole client area afterwards.
    image32_->setGeometry(rect());
}

std::optional<int> TSSWindow::FormCreate() {
    // The canvas has the window's client size, which in the screen saver is the screen.
    ResizeCanvas();
    // Preview shows only the package's preview picture: no saver is opened, and there is no show
    // and no input hook.
    if (mode_ == RunMode::Preview) {
        LoadPreviewImage();
        return std::nullopt;
    }
    // A package fault is said with the package's path; a settings fault names its own
    // file and value.
    auto fail = [this](const Failure& error) {
        // The full screen placement hid the pointer, so it returns before the error is reported.
        services_.desktop.SetPointerHidden(false);
        ReportPackageError(QString::fromStdString(error.Text()));
        // The code is returned to Start's caller and kept for closeEvent, which passes it to
        // QCoreApplication::exit.
        exitCode_ = 1;
        return exitCode_;
    };
    Result<Saver> saver = OpenSaver(packagePath_.toStdString(), services_.store, ReadScope::Tables,
                                    [this](const SaverTexts& texts) {
                                        QApplication::setApplicationName(texts.Title);
                                        QApplication::setApplicationDisplayName(texts.Title);
                                        setWindowTitle(texts.Title);
                                    });
    if (!saver) {
        return fail(saver.error());
    }
    show_ = std::make_unique<Show>(std::move(*saver), static_cast<ShowScreen&>(*this), timer_, services_);
    if (const Status prepared = show_->Prepare(CanvasWidth(), CanvasHeight(), image32_->PixelRatio());
        !prepared) {
        // A show that fails to prepare is dropped first, so timer ticks and input that follow find
        // no show.
        show_.reset();
        return fail(Fail(packagePath_.toStdString() + ": " + prepared.error().Text()));
    }
    if (!options_.XScreenSaver()) {
        // XScreenSaver launches get no input hook, so input never reaches the show through it.
        hook_ = std::make_unique<InputHook>(*this);
    }
    // Runs before Begin, so ApplyMonitorPlan has already told the show through SetSecondMonitor
    // whether a second monitor exists.
    CreateMonitorWindows();
    show_->Begin();
    return std::nullopt;
}

void TSSWindow::CreateMonitorWindows() {
    if (Placement() != WindowPlacement::FullScreen) {
        return;
    }
    ApplyMonitorPlan(services_.desktop.Monitors());
    // Monitors that come or go while the saver runs get their windows too.
    auto replan = [this] { QTimer::singleShot(0, this, &TSSWindow::MonitorsChanged); };
    connect(qApp, &QGuiApplication::screenAdded, this, replan);
    connect(qApp, &QGuiApplication::screenRemoved, this, replan);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, replan);
}

void TSSWindow::MonitorsChanged() {
    if (closing_) {
        return;
    }
    if (services_.engine.Running()) {
        // The engine may be painting on the second window: follow when it is done.
        monitorsChanged_ = true;
        return;
    }
    // Cleared before applying, so ApplyPendingChanges does not run the plan a second time.
    monitorsChanged_ = false;
    ApplyMonitorPlan(services_.desktop.Monitors());
}

void TSSWindow::ApplyMonitorPlan(const MonitorPlan& plan) {
    // Worked out before the second window is created: only a monitor that was not there before
    // gets the main slide copied onto it.
    const bool newSecond = plan.Second && !secondWindow_;
    CoverMonitor(*this, plan.Main);
    if (show_) {
        show_->SetSecondMonitor(plan.Second.has_value());
    }
    if (!plan.Second) {
        // The image is a child of the second window, so resetting the window deletes it and the
        // pointer is cleared first.
        secondImage_ = nullptr;
        secondWindow_.reset();
    } else {
        if (!secondWindow_) {
            secondWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                                                   Qt::WindowStaysOnTopHint);
            secondWindow_->setWindowTitle(windowTitle());
            secondWindow_->setMouseTracking(true);
            secondImage_ = new DisplayImage(secondWindow_.get());
        }
        CoverMonitor(*secondWindow_, *plan.Second);
        secondImage_->setGeometry(0, 0, plan.Second->width(), plan.Second->height());
        const qreal ratio = secondWindow_->devicePixelRatioF();
        const QSize pixels = DevicePixelSize(plan.Second->size(), ratio);
        secondImage_->SetPixelRatio(ratio);
        // The raster is sized in device pixels, while the geometry above is in logical pixels.
        secondImage_->SetRasterSize(pixels.width(), pixels.height());
        if (newSecond) {
            // A monitor that joins shows the main monitor's slide until its own comes.
            const Raster32& shown = image32_->Shown();
            secondImage_->Bitmap().CopyFrom(shown, shown.Bounds(), shown.Bounds());
        }
        secondImage_->show();
        secondWindow_->show();
        secondImage_->RepaintFromBitmap();
    }
    // Black windows are rebuilt on every plan, so monitors that left lose theirs and new ones gain
    // one.
    blackWindows_.clear();
    for (const QRect& r : plan.Black) {
        auto w = std::make_unique<QWidget>(nullptr,
                                           Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::black);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        CoverMonitor(*w, r);
        w->setMouseTracking(true);
        w->show();
        blackWindows_.push_back(std::move(w));
    }
}

void TSSWindow::LoadPreviewImage() {
    Raster32& raster = image32_->Bitmap();
    // Opaque black, which shows when the package has no usable preview picture.
    raster.Fill(0xFF000000u);
    // The package's preview picture, stretched over the small window; none leaves it black.
    if (const Result<Graphic> preview = tessaviro::LoadPreviewImage(packagePath_.toStdString())) {
        const Raster32 picture = preview->ToRaster();
        raster.CopyFrom(picture, picture.Bounds(), raster.Bounds());
    }
    image32_->Changed();
}

void TSSWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs on the first show event only.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TSSWindow::FormShow() {
    if (show_) {
        show_->Shown();
    }
    if (Placement() == WindowPlacement::FullScreen) {
        raise();
        activateWindow();
    }
    image32_->RepaintFromBitmap();
}

void TSSWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only hides that the program itself causes reach FormHide; hides reported by the window
    // system do not.
    if (!event->spontaneous()) {
        FormHide();
    }
}

void TSSWindow::FormHide() {
    if (hook_) {
        // Hiding can happen from inside the hook (an input that ends the saver): it
        // stops listening now and goes away once that input has been handled.
        hook_->Detach();
        hook_.release()->deleteLater();
    }
}

void TSSWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    image32_->setGeometry(rect());
    // Only the main saver resizes its canvas here; other modes keep the one FormCreate made.
    if (mode_ == RunMode::MainSaver) {
        ResizeCanvas();
    }
}

bool TSSWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ScreenChangeInternal && mode_ == RunMode::MainSaver) {
        // Another screen may have another scale: the canvas follows its pixels.
        QTimer::singleShot(0, this, [this] {
            if (!closing_) {
                ResizeCanvas();
            }
        });
    }
    return handled;
}

void TSSWindow::ResizeCanvas() {
    if (services_.engine.Running()) {
        // The engine paints on the surface at its old size; follow when it is done.
        canvasPending_ = true;
        return;
    }
    canvasPending_ = false;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = DevicePixelSize(size(), ratio);
    // Unchanged pixels and ratio leave the raster and the show untouched, so repeated resize
    // events cost nothing.
    if (pixels.width() == CanvasWidth() && pixels.height() == CanvasHeight() &&
        ratio == image32_->PixelRatio()) {
        return;
    }
    image32_->SetPixelRatio(ratio);
    image32_->SetRasterSize(pixels.width(), pixels.height());
    if (show_) {
        // The show hears of the new size after the raster already has it.
        show_->Resize(pixels.width(), pixels.height(), ratio);
    }
}

void TSSWindow::PollForeignHost() {
    if (!foreignHost_) {
        return;
    }
    const std::optional<QSize> size = services_.desktop.ForeignWindowSize(*foreignHost_);
    if (!size) {
        // The host window is gone (the preview dialog closed): so are we.
        hostPoll_.stop();
        Terminate();
        return;
    }
    // Only XScreenSaver windows follow their host's size; a preview keeps the preview size.
    if (options_.XScreenSaver() && *size != this->size()) {
        setGeometry(0, 0, size->width(), size->height());
        if (windowHandle()) {
            windowHandle()->setGeometry(0, 0, size->width(), size->height());
        }
    }
}

void TSSWindow::ApplyPendingChanges() {
    // Runs at the end of a transition; each deferred change goes ahead only if the engine has
    // stopped by then.
    if (canvasPending_ && !services_.engine.Running()) {
        ResizeCanvas();
    }
    if (monitorsChanged_ && !services_.engine.Running()) {
        MonitorsChanged();
    }
}

void TSSWindow::ShowDesktop(const Raster32& picture) {
    // The desktop picture is copied at its own bounds, not scaled to the canvas.
    image32_->Bitmap().CopyFrom(picture, picture.Bounds(), picture.Bounds());
    image32_->Changed();
}

void TSSWindow::ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) {
    // The second monitor's image takes the slide, unless the cue names the main monitor or no
    // second window exists.
    DisplayImage* target = cue.ToMainMonitor || !secondImage_ ? image32_ : secondImage_;
    target->BeginUpdate();
    target->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
    target->EndUpdate();
    TransitionEngine& engine = services_.engine;
    // Without a transition, the main surface gets the slide at once, and so does the second
    // monitor when the state has one. finished is not called on this path.
    if (cue.AtOnce) {
        engine.PlainCopy(image32_->Surface(), slide);
        if (secondImage_ && show_ && show_->State().SecondMonitor) {
            engine.PlainCopy(secondImage_->Surface(), slide);
            secondImage_->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
        }
        return;
    }
    // The window may be destroyed before the engine completes, and the QPointer then turns the
    // completion into nothing.
    QPointer<TSSWindow> self(this);
    engine.Start(target->Surface(), slide, cue.Effect, cue.FrameTime, cue.StepSize,
                 [self, finished = std::move(finished)] {
                     if (self) {
                         self->ApplyPendingChanges();
                         finished();
                     }
                 });
}

void TSSWindow::ShowUnderlay(const Raster32& background) {
    // Both screens show the bare background under the movie or clip.
    const bool second = show_ && show_->State().SecondMonitor;
    for (DisplayImage* image : {secondImage_, image32_}) {
        if (image != nullptr && (image == image32_ || second)) {
            image->Bitmap().CopyFrom(background, background.Bounds(), background.Bounds());
            image->Changed();
        }
    }
}

// The show places panels on the canvas; the panel widget stands in logical pixels.
void TSSWindow::ShowMoviePanel(const Rect& panel) {
    // Canvas pixels are scaled by the reciprocal of the pixel ratio; at ratio 2 the panel's
    // coordinates are halved.
    panelDisplay_->Place(CoveringRect(panel, 1.0 / image32_->PixelRatio()));
    services_.flash.ShowIn(panelDisplay_);
    panelDisplay_->show();
    panelDisplay_->raise();
}

void TSSWindow::ShowClipPanel(const Rect& panel) {
    panelDisplay_->Place(CoveringRect(panel, 1.0 / image32_->PixelRatio()));
    videoView_->Clear();
    // The clip's video is sent to the view inside the panel, which was cleared of any earlier
    // picture.
    services_.media.SetVideoSink(videoView_);
    panelDisplay_->show();
    panelDisplay_->raise();
}

void TSSWindow::HidePanel() {
    // (A Windows desktop hides its task bar around this, so that the closing video
    // window cannot bring it up; an X11 desktop needs nothing of the kind.)
    panelDisplay_->hide();
    videoView_->Clear();
}

void TSSWindow::Repaint() {
    image32_->RepaintFromBitmap();
    // The second image is repainted only while the state counts a second monitor.
    if (secondImage_ && show_ && show_->State().SecondMonitor) {
        secondImage_->RepaintFromBitmap();
    }
}

void TSSWindow::ShowNotice(const QString& text) {
    // At the place and size it has on an unscaled screen.
    image32_->ShowNotice(text, image32_->PixelRatio());
}

void TSSWindow::SetBackdropColor(uint32_t pixel) {
    QPalette p = palette();
    // QColor::fromRgb with a single QRgb ignores the alpha bits of pixel.
    p.setColor(QPalette::Window, QColor::fromRgb(pixel));
    setPalette(p);
}

void TSSWindow::CloseShow() {
    // close leads to closeEvent, which runs FormClose and exits the event loop.
    close();
}

void TSSWindow::HandleInput(const InputMessage& message) {
    if (!closing_ && show_) {
        show_->HandleInput(message);
    }
}

void TSSWindow::Terminate() {
    if (closing_) {
        return;
    }
    // The flag reaches show_->End in FormClose, so the show knows the host ended it.
    stoppedByHost_ = true;
    if (services_.engine.Running()) {
        services_.engine.StopLeavingFrame();
    }
    close();
}

void TSSWindow::closeEvent(QCloseEvent* event) {
    // FormClose runs once, but every close event is accepted and exits the event loop with
    // exitCode_.
    if (!closing_) {
        FormClose();
    }
    event->accept();
    QCoreApplication::exit(exitCode_);
}

void TSSWindow::FormClose() {
    // Set first, so input, monitor changes and deferred resizes that arrive during teardown are
    // ignored.
    closing_ = true;
    services_.engine.Stop();
    // The engine and the slide timer stop before the window hides, so no tick or transition starts
    // afterwards.
    timer_.SwitchOff();
    hide();
    FormHide();
    services_.desktop.SetPointerHidden(false);
    hostPoll_.stop();
    if (show_) {
        show_->End(stoppedByHost_);
    }
    try {
        if (services_.engine.Running()) {
            // A transition stopped by a signal may still hand over its last paint for
            // the second window: that window stays (hidden) until the process ends.
            if (secondWindow_) {
                secondWindow_->hide();
            }
        } else {
            // As in ApplyMonitorPlan, the child image pointer is cleared before its window is
            // deleted.
            secondImage_ = nullptr;
            secondWindow_.reset();
        }
        blackWindows_.clear();
    } catch (...) {
        // The process ends right after this.
    }
}

} // namespace tessaviro
