#include "slideshow/Show.h"

#include "flash/MovieHeader.h"
#include "platform/XdgDirs.h"
#include "slideshow/Background.h"
#include "slideshow/Log.h"
#include "slideshow/PanelPlacement.h"
#include "slideshow/Sequencer.h"
#include "slideshow/SlidePlacement.h"
#include "slideshow/Wallpaper.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace tessaviro {

namespace {

// How often a Flash slide is asked whether its movie still plays.
constexpr int FlashWatchMs = 100;
// The display time of a Flash slide whose own time is negative: a day.
constexpr int32_t FlashDaySeconds = 86400;
// The own time of a Flash slide whose end is not watched.
constexpr int32_t FlashUnwatched = -2;
// How long before a movie's slide the Flash view is woken: it rests between movies, and
// waking takes it a few hundred ms on a slow machine.
constexpr int32_t FlashWakeLeadMs = 2000;

void RemoveFile(const std::string& file) {
    if (!file.empty()) {
        QFile::remove(QString::fromStdString(file));
    }
}

} // namespace

Show::Show(Saver saver, ShowScreen& screen, SlideTimer& timer, ShowServices services)
    : saver_(std::move(saver)), screen_(screen), timer_(timer), services_(services),
      loop_(state_, timer_, *this, random_), playlist_(saver_.Data, state_, services_.media, random_, *this),
      exitLink_(saver_.Texts.ExitLink) {
    state_.RunMode = RunMode::MainSaver;
    flashTimer_.setInterval(FlashWatchMs);
    QObject::connect(&flashTimer_, &QTimer::timeout, [this] { FlashTimerTimer(); });
    flashWake_.setSingleShot(true);
    QObject::connect(&flashWake_, &QTimer::timeout, [this] {
        if (!closing_) {
            services_.flash.ExpectMovie();
        }
    });
}

Show::~Show() = default;

Status Show::Prepare(int32_t width, int32_t height, double pixelRatio) {
    random_.SeedFromClock(services_.clock);
    Result<std::string> temp = TempDir();
    if (!temp) {
        return temp.error();
    }
    tempDir_ = *temp;
    composer_ = std::make_unique<SlideComposer>(saver_.Data, width, height, random_);
    composer_->Stretch = saver_.Settings.Stretch;
    composer_->PixelRatio = pixelRatio;
    composer_->DesktopPicture = [this] { return services_.desktop.CaptureScreen(); };
    if (Status background = PrepareBackground(saver_.Data, composer_->Background, width, height, random_);
        !background) {
        return background;
    }
    screen_.SetBackdropColor(PixelFromColorRef(composer_->Background.LookFor(saver_.Data.header).StartColor));
    playlist_.ChooseOneRandom(saver_.Settings.PlayOneRandom);
    return {};
}

void Show::Begin() {
    const SaverSettings& settings = saver_.Settings;
    const Package& package = saver_.Data;
    playlist_.Settings = {settings.Loop, settings.Mute, settings.ShuffleMelody};
    playlist_.Start();
    loop_.Settings.Sequence = {package.header.SlideCount, settings.DisplayOrder, package.header.IntroItem};
    loop_.Settings.Seconds = settings.Seconds;
    loop_.Settings.ItemSeconds.clear();
    for (const ItemRecord& item : package.slides) {
        loop_.Settings.ItemSeconds.push_back(item.ItemSeconds);
    }
    loop_.Settings.FirstItemIsFlash = !package.slides.empty() && IsFlashFile(package.slides.front().Ext);
    holdsMovie_ = std::any_of(package.slides.begin(), package.slides.end(),
                              [](const ItemRecord& item) { return IsFlashFile(item.Ext); });
    loop_.EffectSet = settings.Effect;
    // The first slide comes at once, over the desktop picture when the user asked so.
    state_.PaintDirect = true;
    state_.DesktopStart = settings.DesktopStart;
    loop_.StartFirstSlide();
    state_.DesktopStart = false; // it applies to the first slide of a run only
    // The Flash view takes seconds to start: it starts now, behind the first slides,
    // and only for a package that holds a movie.
    if (holdsMovie_) {
        QTimer::singleShot(0, &flashTimer_, [this] {
            if (!closing_) {
                services_.flash.WarmUp();
            }
        });
    }
}

void Show::Tick() {
    loop_.TimerTimer();
}

void Show::Shown() {
    state_.CursorAtShow = services_.desktop.PointerPosition();
}

void Show::Resize(int32_t width, int32_t height, double pixelRatio) {
    if (!composer_ || (width == composer_->Width() && height == composer_->Height() &&
                       pixelRatio == composer_->PixelRatio)) {
        return;
    }
    // The background keeps its look and picture; only its size changes.
    auto composer = std::make_unique<SlideComposer>(saver_.Data, width, height, random_);
    composer->Background.BackgroundPicture = std::move(composer_->Background.BackgroundPicture);
    composer->Background.Look = composer_->Background.Look;
    composer->Stretch = composer_->Stretch;
    composer->PixelRatio = pixelRatio;
    composer->DesktopPicture = std::move(composer_->DesktopPicture);
    composer->Background.Paint(saver_.Data.header, width, height);
    composer_ = std::move(composer);
}

void Show::SetSecondMonitor(bool present) {
    state_.SecondMonitor = present;
}

int32_t Show::SizingModeOf(int32_t index) const {
    return EffectiveSizingMode(saver_.Data.slides[static_cast<size_t>(index)].SizingMode,
                               saver_.Settings.Stretch);
}

void Show::LoadImage(int32_t index, bool desktopStart) {
    if (!composer_) {
        return;
    }
    try {
        state_.FlashShowing = false;
        const ComposedSlide s = composer_->LoadImage(index, desktopStart);
        if (s.DesktopCaptured) {
            screen_.ShowDesktop(s.Slide);
        }
        switch (s.Kind) {
        case SlideKind::Skipped:
            screen_.SlideSkipped(index, s.Kind, s.Outcome);
            return;
        case SlideKind::Flash:
            ShowFlash(index, s);
            return;
        case SlideKind::Video:
            ShowVideo(index, s);
            return;
        case SlideKind::Desktop:
        case SlideKind::Picture:
            ShowPicture(index, s);
            return;
        }
    } catch (...) {
        // One slide that cannot be shown is skipped; the slideshow goes on.
    }
}

void Show::ShowPicture(int32_t index, const ComposedSlide& s) {
    PictureCue cue;
    if (s.Kind == SlideKind::Picture) {
        state_.CaptionItem = index;
        state_.ShownItem = index;
        state_.MainMonitorTurn = state_.SecondMonitor ? !state_.MainMonitorTurn : true;
        cue.ToMainMonitor = state_.MainMonitorTurn;
    }
    cue.AtOnce = state_.PaintDirect;
    state_.PaintDirect = false;
    if (!cue.AtOnce) {
        cue.Effect = RandomEffect(loop_.EffectSet, random_);
        cue.FrameTime = SlideFrameTime;
        cue.StepSize = TransitionStepSize(composer_->Width(), saver_.Settings.EffectSpeed);
    }
    screen_.ShowPicture(s.Slide, cue, [this] { TransitionEnded(); });
}

void Show::ShowFlash(int32_t index, const ComposedSlide& s) {
    const std::string& movie = s.MediaFile;
    if (!screen_.PlaysMovies()) {
        RemoveFile(movie);
        screen_.SlideSkipped(index, s.Kind, Fail(SlideName(index), "this screen plays no Flash movies"));
        return;
    }
    FlashView& flash = services_.flash;
    flash.Stop();
    // The movie's size comes from its header. It is read before the view gets the movie,
    // so that a movie too short to hold it is never loaded (and never heard).
    const Result<MovieHeader> header = ReadMovieHeader(movie);
    if (!header) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped:" << header.error().Text().c_str();
        screen_.SlideSkipped(index, s.Kind, header.status());
        return;
    }
    // The movie stays where it was extracted; the next one of that name replaces it.
    if (!flash.LoadMovie(movie)) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped: the Flash view did not take" << movie.c_str();
        screen_.SlideSkipped(index, s.Kind, Fail(SlideName(index), "the Flash view did not take it"));
        return;
    }
    const Rect natural{0, 0, MovieWidth(*header), MovieHeight(*header)};
    qCDebug(lcSlideshow) << "slide" << index << "is a Flash movie of" << natural.Right << "x"
                         << natural.Bottom;
    // Both screens show the bare background under the movie, which is drawn over the
    // whole panel, scaled by the view (the whole movie shown).
    screen_.ShowUnderlay(s.Slide);
    screen_.ShowMoviePanel(
        PlaceDisplayPanel(SizingModeOf(index), natural, composer_->Width(), composer_->Height(), random_));
    state_.FlashShowing = true;
    int32_t& seconds = loop_.Settings.ItemSeconds[static_cast<size_t>(index)];
    if (seconds != FlashUnwatched) {
        flashTimer_.start();
    }
    if (seconds < 0) {
        // From now on the slide lasts a day and its movie's end is watched.
        seconds = FlashDaySeconds;
    }
    state_.CaptionItem = -1;
    state_.ShownItem = index;
    state_.DesktopStart = false;
    state_.PaintDirect = false;
    flash.Play();
}

void Show::ShowVideo(int32_t index, const ComposedSlide& s) {
    const std::string& clip = s.MediaFile;
    MediaPlayer& media = services_.media;
    // The melody that plays stops here; the clip's end moves the playlist on.
    media.SetVideoSink(nullptr);
    media.Close();
    if (!media.Open(clip)) {
        qCInfo(lcSlideshow) << "slide" << index << "skipped: the media player did not open" << clip.c_str();
        RemoveFile(clip);
        screen_.SlideSkipped(index, s.Kind, Fail(SlideName(index), "its clip cannot be played"));
        // No end report will come for a clip that never played: the melodies go on.
        playlist_.NextMelody();
        return;
    }
    const VideoSize natural = media.NaturalSize().value_or(VideoSize{});
    screen_.ShowUnderlay(s.Slide);
    // The frames are scaled over the whole panel.
    screen_.ShowClipPanel(PlaceDisplayPanel(SizingModeOf(index), {0, 0, natural.Width, natural.Height},
                                            composer_->Width(), composer_->Height(), random_));
    timer_.SwitchOff();
    state_.VideoPlaying = true;
    state_.CaptionItem = -1;
    state_.ShownItem = index;
    state_.DesktopStart = false;
    state_.PaintDirect = false;
    media.Play(playlist_.Reporter());
}

void Show::EndVideo() {
    if (!state_.VideoPlaying || closing_) {
        return;
    }
    const std::string file = services_.media.FileName();
    services_.media.Close();
    services_.media.SetVideoSink(nullptr);
    screen_.HidePanel();
    RemoveFile(file);
    timer_.SetInterval(1);
    timer_.SwitchOn();
    state_.VideoPlaying = false;
}

void Show::FlashTimerTimer() {
    if (state_.FlashShowing && !services_.flash.IsPlaying()) {
        timer_.SetInterval(1);
        timer_.SwitchOn();
        screen_.Repaint();
    }
}

void Show::CloseAndStopFlash() {
    FlashView& flash = services_.flash;
    flash.Stop();
    flash.ShowIn(nullptr);
    screen_.HidePanel();
    flash.Unload();
    state_.FlashShowing = false;
    flashTimer_.stop();
    screen_.Repaint();
}

void Show::PrepareSlide(int32_t index) {
    if (composer_) {
        composer_->PrepareSlide(index);
    }
    ExpectNext(index);
}

// The Flash view rests while no movie shows; it is woken a little before the slide
// change to a movie, so that the movie starts at once, and sleeps through the rest.
void Show::ExpectNext(int32_t index) {
    if (!holdsMovie_ || closing_) {
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= saver_.Data.slides.size() ||
        !IsFlashFile(saver_.Data.slides[static_cast<size_t>(index)].Ext)) {
        flashWake_.stop();
        return;
    }
    // A movie or a clip ends when it ends: the view wakes now.
    const int32_t wait = state_.FlashShowing || state_.VideoPlaying
                             ? 0
                             : std::max(0, loop_.IntervalAfterShownItem() - FlashWakeLeadMs);
    flashWake_.start(wait);
}

void Show::TransitionEnded() {
    if (closing_) {
        return;
    }
    loop_.RestartTimer();
}

void Show::HandleInput(const InputMessage& message) {
    if (closing_) {
        return;
    }
    const SaverSettings& s = saver_.Settings;
    const ExitSettings exits{s.ExitMouseMove, s.ExitMouseButton, s.ExitKeyboard, s.ExitESC};
    const ExitDecision d = DeactivateScrSaver(message, exits, state_.Suspended, state_.CursorAtShow,
                                              !saver_.Data.extra.F1link.empty());
    if (d.Ignored) {
        return;
    }
    if (d.ShowCursor) {
        services_.desktop.SetPointerHidden(false);
    }
    if (d.UseF1Link) {
        exitLink_ = saver_.Texts.F1Link;
    }
    if (d.SetWallpaper) {
        SetCurrentImageAsWallpaper();
    }
    FinishScreenSaver(d.Finish);
}

void Show::FinishScreenSaver(bool request) {
    tessaviro::FinishScreenSaver(request, *this);
}

void Show::Suspend() {
    state_.Suspended = true;
    timer_.SwitchOff();
}

void Show::Resume() {
    timer_.SwitchOn();
    state_.Suspended = false;
}

bool Show::CheckPassword() {
    return services_.desktop.CheckPassword();
}

void Show::StopTransition() {
    // The worker ends after its current frame and leaves that frame on screen.
    stopRequested_ = true;
    services_.engine.StopLeavingFrame();
}

void Show::StopMediaPlayer() {
    const std::string file = services_.media.FileName();
    services_.media.Close();
    RemoveFile(file);
}

void Show::CloseMainWindow() {
    screen_.CloseShow();
}

void Show::SetCurrentImageAsWallpaper() {
    if (state_.CaptionItem < 0 || saver_.Data.sourceName.empty()) {
        return;
    }
    screen_.ShowNotice(QStringLiteral("Setting this picture as wallpaper"));
    auto dir = WindowsDir();
    auto written = dir ? WriteWallpaperBitmap(saver_.Data, state_.CaptionItem, tempDir_, *dir)
                       : Result<std::string>(dir.error());
    if (!written) {
        std::fprintf(stderr, "tessaviro: the wallpaper was not set: %s\n", written.error().Text().c_str());
        return;
    }
    services_.desktop.SetWallpaper(
        QString::fromStdString(*written), saver_.Settings.Stretch == 1, [](const QString& path) {
            std::fprintf(stderr, "tessaviro: the desktop did not take the wallpaper %s\n",
                         path.toLocal8Bit().constData());
        });
}

void Show::End(bool stoppedByHost) {
    if (closing_) {
        return;
    }
    closing_ = true;
    services_.engine.Stop();
    timer_.SwitchOff();
    flashTimer_.stop();
    flashWake_.stop();
    if (!tempDir_.empty()) {
        QFile::remove(QString::fromStdString(tempDir_ + "SSDATA.DAT"));
    }
    try {
        StopMediaPlayer();
        playlist_.DeleteCurrentMelodyFile();
        services_.flash.Stop();
        services_.flash.ShowIn(nullptr);
        services_.flash.Unload();
        // The exit link is for a person who ended the saver. A host stops its savers
        // on its own (XScreenSaver on every cycle), maybe behind a locked screen.
        if (!exitLink_.isEmpty() && !stoppedByHost && !services_.desktop.OpenLink(exitLink_)) {
            std::fprintf(stderr, "tessaviro: not opening the exit link %s\n",
                         exitLink_.toLocal8Bit().constData());
        }
        composer_.reset();
    } catch (...) {
        // The process ends right after this.
    }
}

} // namespace tessaviro
