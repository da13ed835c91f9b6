#include "slideshow/TSSWindow.h"

#include "flash/MovieHeader.h"
#include "package/Cp1252.h"
#include "platform/PackageError.h"
#include "platform/XdgDirs.h"
#include "slideshow/Background.h"
#include "slideshow/Log.h"
#include "slideshow/PanelPlacement.h"
#include "slideshow/Sequencer.h"
#include "slideshow/SlidePlacement.h"
#include "slideshow/Wallpaper.h"
#include "trans/TransitionEngine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace tessaviro {

namespace {

constexpr int32_t SlideFrameTime = 9;
constexpr QSize PreviewSize(152, 112);
constexpr int HostPollMs = 250;
// How often a Flash slide is asked whether its movie still plays.
constexpr int FlashWatchMs = 100;
// The display time of a Flash slide whose own time is negative: a day.
constexpr int32_t FlashDaySeconds = 86400;
// ItemSeconds of a Flash slide whose end is not watched.
constexpr int32_t FlashUnwatched = -2;

QString FromPackageText(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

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
    explicit InputHook(TSSWindow& window) : window_(window) { qApp->installEventFilter(this); }
    ~InputHook() override { Detach(); }
    // No input reaches the hook from now on.
    void Detach() { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        InputMessage m;
        switch (event->type()) {
        case QEvent::MouseMove:
            if (!watched->isWindowType()) {
                return false;
            }
            m.Group = InputGroup::MouseMove;
            {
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
        window_.HandleInput(m);
        return false;
    }

private:
    TSSWindow& window_;
};

QtSlideTimer::QtSlideTimer() {
    timer_.setSingleShot(true);
    timer_.setInterval(5000);
}

void QtSlideTimer::SwitchOn() {
    if (!timer_.isActive()) {
        timer_.start();
    }
}

TSSWindow::TSSWindow(const LaunchOptions& options, const QString& packagePath, RunMode mode,
                     SaverServices services)
    : QWidget(nullptr), options_(options), packagePath_(packagePath), services_(services) {
    state_.RunMode = mode;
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
    connect(&timer_.Timer(), &QTimer::timeout, this, [this] { loop_.TimerTimer(); });
    flashTimer_.setInterval(FlashWatchMs);
    connect(&flashTimer_, &QTimer::timeout, this, &TSSWindow::FlashTimerTimer);
    hostPoll_.setInterval(HostPollMs);
    connect(&hostPoll_, &QTimer::timeout, this, &TSSWindow::PollForeignHost);
}

TSSWindow::~TSSWindow() = default;

QString TSSWindow::PackageErrorText() {
    return tessaviro::PackageErrorText();
}

WindowPlacement TSSWindow::Placement() const {
    if (options_.XScreenSaver()) {
        return WindowPlacement::ForeignHost;
    }
    if (options_.Windowed) {
        return WindowPlacement::Windowed;
    }
    if (state_.RunMode == RunMode::Preview) {
        return options_.PreviewParent ? WindowPlacement::ForeignHost : WindowPlacement::Windowed;
    }
    return WindowPlacement::FullScreen;
}

std::optional<int> TSSWindow::Start() {
    hostAlive_ = true;
    ArrangeWindow();
    return FormCreate();
}

void TSSWindow::ArrangeWindow() {
    switch (Placement()) {
    case WindowPlacement::FullScreen: {
        const MonitorPlan plan = services_.desktop.Monitors();
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(plan.Main);
        services_.desktop.SetPointerHidden(true);
        break;
    }
    case WindowPlacement::Windowed: {
        setWindowFlags(Qt::Window);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize avail = screen ? screen->availableGeometry().size() : QSize(1024, 768);
        const QSize size = state_.RunMode == RunMode::Preview             ? PreviewSize
                           : avail.width() > 1100 && avail.height() > 850 ? QSize(1024, 768)
                                                                          : QSize(800, 600);
        resize(size);
        break;
    }
    case WindowPlacement::ForeignHost: {
        std::optional<uint32_t> host = options_.WindowId;
        if (!host && options_.Root) {
            host = services_.desktop.SaverHostWindow();
        }
        if (!options_.XScreenSaver()) {
            host = options_.PreviewParent;
        }
        const std::optional<QSize> hostSize =
            host ? services_.desktop.ForeignWindowSize(*host) : std::nullopt;
        if (!hostSize) {
            std::fprintf(stderr, "tessaviro: cannot use window %s\n",
                         host ? QByteArray::number(*host).constData() : "(none)");
            setWindowFlags(Qt::Window);
            resize(PreviewSize);
            break;
        }
        const QSize size = options_.XScreenSaver() ? *hostSize : PreviewSize;
        if (services_.desktop.EmbedInto(*this, *host, size)) {
            foreignHost_ = host;
            hostPoll_.start();
        }
        break;
    }
    }
    image32_->setGeometry(rect());
}

std::optional<int> TSSWindow::FormCreate() {
    // The canvas has the window's client size, which in the screen saver is the screen.
    ResizeCanvas(width(), height());
    state_.PaintDirect = true;
    if (state_.RunMode == RunMode::Preview) {
        LoadPreviewImage();
        return std::nullopt;
    }
    services_.random.SeedFromClock(services_.clock);
    if (!ReadData()) {
        return exitCode_;
    }
    if (!options_.XScreenSaver()) {
        hook_ = std::make_unique<InputHook>(*this);
    }
    CreateMonitorWindows();
    playlist_.Settings = {settings_.Loop, settings_.Mute, settings_.ShuffleMelody};
    playlist_.Start();
    loop_.Settings.Sequence = {package_.header.SlideCount, settings_.DisplayOrder, package_.header.IntroItem};
    loop_.Settings.Seconds = settings_.Seconds;
    loop_.Settings.ItemSeconds.clear();
    for (const ItemRecord& item : package_.slides) {
        loop_.Settings.ItemSeconds.push_back(item.ItemSeconds);
    }
    loop_.Settings.FirstItemIsFlash = !package_.slides.empty() && IsFlashFile(package_.slides.front().Ext);
    loop_.EffectSet = settings_.Effect;
    loop_.StartFirstSlide(settings_.DesktopStart);
    settings_.DesktopStart = false; // it applies to the first slide of a run only
    // The Flash view takes seconds to start: it starts now, behind the first slides,
    // and only for a package that holds a movie.
    if (std::any_of(package_.slides.begin(), package_.slides.end(),
                    [](const ItemRecord& item) { return IsFlashFile(item.Ext); })) {
        QPointer<TSSWindow> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->closing_) {
                self->services_.flash.WarmUp();
            }
        });
    }
    return std::nullopt;
}

bool TSSWindow::ReadData() {
    // A package fault is said with the package's path; a settings fault names its own
    // file and value.
    auto failWith = [this](const QString& reason) {
        services_.desktop.SetPointerHidden(false);
        ReportPackageError(reason);
        exitCode_ = 1;
        return false;
    };
    auto fail = [this, &failWith](const Failure& error) {
        return failWith(packagePath_ + QStringLiteral(": ") + QString::fromStdString(error.Text()));
    };
    // The melodies are reduced below, once the user's PlayOneRandom is known.
    auto read = ReadPackage(packagePath_.toStdString(), {ReadScope::Tables});
    if (!read) {
        return fail(read.error());
    }
    package_ = std::move(read.value());
    const QString title = FromPackageText(package_.extra.Title);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    // The author's defaults, replaced by what the user stored.
    Result<SaverSettings> settings = services_.store.Read(
        package_.extra.Title, SaverSettings::FromPackage(package_.header, package_.extra));
    if (!settings) {
        return failWith(QString::fromStdString(settings.error().Text()));
    }
    settings_ = *settings;
    // The random colours and style are drawn before the melody, in this order, so that
    // one seed gives one run.
    Result<std::string> temp = TempDir();
    if (!temp) {
        return fail(temp.error());
    }
    tempDir_ = *temp;
    composer_ = std::make_unique<SlideComposer>(package_, CanvasWidth(), CanvasHeight(), services_.random);
    composer_->Stretch = settings_.Stretch;
    composer_->DesktopPicture = [this] { return services_.desktop.CaptureScreen(); };
    const Status background =
        PrepareBackground(package_, composer_->Background, CanvasWidth(), CanvasHeight(), services_.random);
    if (!background) {
        return fail(background.error());
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(PixelFromColorRef(package_.header.StartColor)));
    setPalette(p);
    ApplyPlayOneRandom(settings_.PlayOneRandom, package_.header, package_.melodies, services_.random);
    state_.MelodyIndex = 0;
    return true;
}

void TSSWindow::PaintBackground() {
    // A new canvas size: a composer of that size, with the background repainted.
    auto composer =
        std::make_unique<SlideComposer>(package_, CanvasWidth(), CanvasHeight(), services_.random);
    if (composer_) {
        composer->Background.BackgroundPicture = std::move(composer_->Background.BackgroundPicture);
        composer->Stretch = composer_->Stretch;
        composer->DesktopPicture = std::move(composer_->DesktopPicture);
    }
    composer->Background.Paint(package_.header, CanvasWidth(), CanvasHeight());
    composer_ = std::move(composer);
}

void TSSWindow::CreateMonitorWindows() {
    if (Placement() != WindowPlacement::FullScreen) {
        state_.SecondMonitor = false;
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
    monitorsChanged_ = false;
    ApplyMonitorPlan(services_.desktop.Monitors());
}

void TSSWindow::ApplyMonitorPlan(const MonitorPlan& plan) {
    const bool newSecond = plan.Second && !secondWindow_;
    setGeometry(plan.Main);
    state_.SecondMonitor = plan.Second.has_value();
    if (!plan.Second) {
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
        secondWindow_->setGeometry(*plan.Second);
        secondImage_->setGeometry(0, 0, plan.Second->width(), plan.Second->height());
        secondImage_->SetRasterSize(plan.Second->width(), plan.Second->height());
        if (newSecond) {
            // A monitor that joins shows the main monitor's slide until its own comes.
            const Raster32& shown = image32_->Shown();
            secondImage_->Bitmap().CopyFrom(shown, shown.Bounds(), shown.Bounds());
        }
        secondImage_->show();
        secondWindow_->show();
        secondImage_->RepaintFromBitmap();
    }
    blackWindows_.clear();
    for (const QRect& r : plan.Black) {
        auto w = std::make_unique<QWidget>(nullptr,
                                           Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::black);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        w->setGeometry(r);
        w->setMouseTracking(true);
        w->show();
        blackWindows_.push_back(std::move(w));
    }
}

void TSSWindow::LoadPreviewImage() {
    Raster32& raster = image32_->Bitmap();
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
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TSSWindow::FormShow() {
    state_.CursorAtShow = services_.desktop.PointerPosition();
    if (Placement() == WindowPlacement::FullScreen) {
        raise();
        activateWindow();
    }
    image32_->RepaintFromBitmap();
}

void TSSWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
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
    if (state_.RunMode == RunMode::MainSaver) {
        ResizeCanvas(width(), height());
    }
}

void TSSWindow::ResizeCanvas(int32_t width, int32_t height) {
    if (services_.engine.Running()) {
        // The engine paints on the surface at its old size; follow when it is done.
        pendingCanvasSize_ = QSize(width, height);
        return;
    }
    pendingCanvasSize_.reset();
    if (width == CanvasWidth() && height == CanvasHeight()) {
        return;
    }
    image32_->SetRasterSize(width, height);
    if (!package_.sourceName.empty()) {
        PaintBackground();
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
    if (options_.XScreenSaver() && *size != this->size()) {
        setGeometry(0, 0, size->width(), size->height());
        if (windowHandle()) {
            windowHandle()->setGeometry(0, 0, size->width(), size->height());
        }
    }
}

void TSSWindow::LoadImage(int32_t index, bool desktopStart) {
    if (!composer_) {
        return;
    }
    try {
        ComposedSlide s = composer_->LoadImage(index, desktopStart, state_);
        const Raster32& slide = s.Slide;
        if (s.DesktopCaptured) {
            image32_->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
            image32_->Changed();
        }
        DisplayImage* target = image32_;
        switch (s.Kind) {
        case SlideKind::Skipped:
            return;
        case SlideKind::Flash:
        case SlideKind::Video:
            // Both screens show the bare background under the movie or clip.
            for (DisplayImage* image : {secondImage_, image32_}) {
                if (image != nullptr && (image == image32_ || state_.SecondMonitor)) {
                    image->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
                    image->Changed();
                }
            }
            if (s.Kind == SlideKind::Flash) {
                ShowFlash(index, s.MediaFile);
            } else {
                ShowVideo(index, s.MediaFile);
            }
            return;
        case SlideKind::Desktop:
            break;
        case SlideKind::Picture:
            if (!s.ToMainMonitor && secondImage_) {
                target = secondImage_;
            }
            target->BeginUpdate();
            target->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
            target->EndUpdate();
            break;
        }
        if (s.PaintDirect) {
            services_.engine.PlainCopy(image32_->Surface(), slide);
            if (state_.SecondMonitor && secondImage_) {
                services_.engine.PlainCopy(secondImage_->Surface(), slide);
                secondImage_->Bitmap().CopyFrom(slide, slide.Bounds(), slide.Bounds());
            }
            return;
        }
        QPointer<TSSWindow> self(this);
        services_.engine.Start(target->Surface(), slide, RandomEffect(loop_.EffectSet, services_.random),
                               SlideFrameTime, TransitionStepSize(width(), settings_.EffectSpeed), [self] {
                                   if (self) {
                                       self->RestartTimer();
                                   }
                               });
    } catch (...) {
        // One slide that cannot be shown is skipped; the slideshow goes on.
    }
}

void TSSWindow::ShowFlash(int32_t index, const std::string& movie) {
    FlashView& flash = services_.flash;
    flash.Stop();
    // The movie's size comes from its header. It is read before the view gets the movie,
    // so that a movie too short to hold it is never loaded (and never heard).
    const Result<MovieHeader> header = ReadMovieHeader(movie);
    if (!header) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped:" << header.error().Text().c_str();
        return;
    }
    // The movie stays where it was extracted; the next one of that name replaces it.
    if (!flash.LoadMovie(movie)) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped: the Flash view did not take" << movie.c_str();
        return;
    }
    const Rect natural{0, 0, MovieWidth(*header), MovieHeight(*header)};
    qCDebug(lcSlideshow) << "slide" << index << "is a Flash movie of" << natural.Right << "x"
                         << natural.Bottom;
    const int32_t mode =
        EffectiveSizingMode(package_.slides[static_cast<size_t>(index)].SizingMode, settings_.Stretch);
    panelDisplay_->Place(PlaceDisplayPanel(mode, natural, CanvasWidth(), CanvasHeight(), services_.random));
    // The movie is drawn over the whole panel, scaled by the view (the whole movie shown).
    flash.ShowIn(panelDisplay_);
    panelDisplay_->show();
    panelDisplay_->raise();
    state_.FlashShowing = true;
    int32_t& seconds = package_.slides[static_cast<size_t>(index)].ItemSeconds;
    if (seconds != FlashUnwatched) {
        flashTimer_.start();
    }
    if (seconds < 0) {
        // From now on the slide lasts a day and its movie's end is watched, also in
        // the slide loop's copy of the times.
        seconds = FlashDaySeconds;
        loop_.Settings.ItemSeconds[static_cast<size_t>(index)] = FlashDaySeconds;
    }
    state_.CaptionItem = -1;
    state_.ShownItem = index;
    settings_.DesktopStart = false;
    flash.Play();
}

void TSSWindow::ShowVideo(int32_t index, const std::string& clip) {
    MediaPlayer& media = services_.media;
    // The melody that plays stops here; the clip's end moves the playlist on.
    media.SetVideoSink(nullptr);
    media.Close();
    if (!media.Open(clip)) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped: the media player did not open" << clip.c_str();
        QFile::remove(QString::fromStdString(clip));
        return;
    }
    const VideoSize natural = media.NaturalSize().value_or(VideoSize{});
    const int32_t mode =
        EffectiveSizingMode(package_.slides[static_cast<size_t>(index)].SizingMode, settings_.Stretch);
    panelDisplay_->Place(PlaceDisplayPanel(mode, {0, 0, natural.Width, natural.Height}, CanvasWidth(),
                                           CanvasHeight(), services_.random));
    // The frames are scaled over the whole panel.
    videoView_->Clear();
    media.SetVideoSink(videoView_);
    media.Play(playlist_.Reporter());
    panelDisplay_->show();
    panelDisplay_->raise();
    timer_.SwitchOff();
    state_.VideoPlaying = true;
    state_.CaptionItem = -1;
    state_.ShownItem = index;
    settings_.DesktopStart = false;
}

void TSSWindow::EndVideo() {
    if (!state_.VideoPlaying || closing_) {
        return;
    }
    // (A Windows desktop hides its task bar around this close, so that the closing
    // video window cannot bring it up; an X11 desktop needs nothing of the kind.)
    const std::string file = services_.media.FileName();
    services_.media.Close();
    services_.media.SetVideoSink(nullptr);
    panelDisplay_->hide();
    videoView_->Clear();
    if (!file.empty()) {
        QFile::remove(QString::fromStdString(file));
    }
    timer_.SetInterval(1);
    timer_.SwitchOn();
    state_.VideoPlaying = false;
}

void TSSWindow::FlashTimerTimer() {
    if (state_.FlashShowing && !services_.flash.IsPlaying()) {
        timer_.SetInterval(1);
        timer_.SwitchOn();
        image32_->RepaintFromBitmap();
        if (state_.SecondMonitor && secondImage_) {
            secondImage_->RepaintFromBitmap();
        }
    }
}

void TSSWindow::CloseAndStopFlash() {
    services_.flash.Stop();
    services_.flash.ShowIn(nullptr);
    panelDisplay_->hide();
    services_.flash.Unload();
    state_.FlashShowing = false;
    flashTimer_.stop();
    image32_->RepaintFromBitmap();
    if (secondImage_) {
        secondImage_->RepaintFromBitmap();
    }
}

void TSSWindow::PrepareSlide(int32_t index) {
    if (composer_) {
        composer_->PrepareSlide(index);
    }
}

void TSSWindow::RestartTimer() {
    if (pendingCanvasSize_ && !services_.engine.Running()) {
        ResizeCanvas(pendingCanvasSize_->width(), pendingCanvasSize_->height());
    }
    if (monitorsChanged_ && !services_.engine.Running()) {
        MonitorsChanged();
    }
    if (closing_) {
        return;
    }
    loop_.RestartTimer();
}

void TSSWindow::HandleInput(const InputMessage& message) {
    if (closing_) {
        return;
    }
    const ExitSettings exits{settings_.ExitMouseMove, settings_.ExitMouseButton, settings_.ExitKeyboard,
                             settings_.ExitESC};
    const ExitDecision d = DeactivateScrSaver(message, exits, state_.Suspended, state_.CursorAtShow,
                                              !package_.extra.F1link.empty());
    if (d.Ignored) {
        return;
    }
    if (d.ShowCursor) {
        services_.desktop.SetPointerHidden(false);
    }
    if (d.UseF1Link) {
        package_.extra.Exitlink = package_.extra.F1link;
    }
    if (d.SetWallpaper) {
        SetCurrentImageAsWallpaper();
    }
    FinishScreenSaver(d.Finish);
}

void TSSWindow::FinishScreenSaver(bool request) {
    tessaviro::FinishScreenSaver(request, *this, services_.engine);
}

void TSSWindow::Suspend() {
    state_.Suspended = true;
    timer_.SwitchOff();
}

void TSSWindow::Resume() {
    timer_.SwitchOn();
    state_.Suspended = false;
}

bool TSSWindow::CheckPassword() {
    return services_.desktop.CheckPassword();
}

void TSSWindow::StopMediaPlayer() {
    const std::string file = services_.media.FileName();
    services_.media.Close();
    if (!file.empty()) {
        QFile::remove(QString::fromStdString(file));
    }
}

void TSSWindow::CloseMainWindow() {
    close();
}

void TSSWindow::Terminate() {
    if (closing_) {
        return;
    }
    stoppedByHost_ = true;
    if (services_.engine.Running()) {
        services_.engine.StopLeavingFrame();
    }
    close();
}

void TSSWindow::SetCurrentImageAsWallpaper() {
    if (state_.CaptionItem < 0 || package_.sourceName.empty()) {
        return;
    }
    {
        QPainter painter(&image32_->Bitmap().Image());
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(QApplication::font());
        const QFontMetrics metrics(painter.font());
        painter.drawText(QPoint(100, 200 + metrics.ascent()),
                         QStringLiteral("Setting this picture as wallpaper"));
    }
    image32_->RepaintFromBitmap();
    auto dir = WindowsDir();
    auto written = dir ? WriteWallpaperBitmap(package_, state_.CaptionItem, tempDir_, *dir)
                       : Result<std::string>(dir.error());
    if (!written) {
        std::fprintf(stderr, "tessaviro: the wallpaper was not set: %s\n", written.error().Text().c_str());
        return;
    }
    services_.desktop.SetWallpaper(
        QString::fromStdString(*written), settings_.Stretch == 1, [](const QString& path) {
            std::fprintf(stderr, "tessaviro: the desktop did not take the wallpaper %s\n",
                         path.toLocal8Bit().constData());
        });
}

void TSSWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        FormClose();
    }
    event->accept();
    QCoreApplication::exit(exitCode_);
}

void TSSWindow::FormClose() {
    closing_ = true;
    services_.engine.Stop();
    timer_.SwitchOff();
    flashTimer_.stop();
    hide();
    FormHide();
    services_.desktop.SetPointerHidden(false);
    if (!tempDir_.empty()) {
        QFile::remove(QString::fromStdString(tempDir_ + "SSDATA.DAT"));
    }
    hostAlive_ = false;
    hostPoll_.stop();
    if (state_.RunMode == RunMode::MainSaver) {
        StopMediaPlayer();
        playlist_.DeleteCurrentMelodyFile();
        services_.flash.Stop();
        services_.flash.ShowIn(nullptr);
        services_.flash.Unload();
        // The exit link is for a person who ended the saver. A host stops its savers
        // on its own (XScreenSaver on every cycle), maybe behind a locked screen.
        if (!package_.extra.Exitlink.empty() && !stoppedByHost_) {
            const QString link = FromPackageText(package_.extra.Exitlink);
            if (!services_.desktop.OpenLink(link)) {
                std::fprintf(stderr, "tessaviro: not opening the exit link %s\n",
                             link.toLocal8Bit().constData());
            }
        }
    }
    try {
        composer_.reset();
        package_.slides.clear();
        if (services_.engine.Running()) {
            // A transition stopped by a signal may still hand over its last paint for
            // the second window: that window stays (hidden) until the process ends.
            if (secondWindow_) {
                secondWindow_->hide();
            }
        } else {
            secondImage_ = nullptr;
            secondWindow_.reset();
        }
        blackWindows_.clear();
    } catch (...) {
        // The process ends right after this.
    }
}

} // namespace tessaviro
