#pragma once

#include "draw/Graphic.h"
#include "draw/Raster32.h"
#include "package/PackageReader.h"
#include "platform/CommandLine.h"
#include "platform/Monitors.h"
#include "slideshow/DisplayImage.h"
#include "slideshow/ExitPolicy.h"
#include "slideshow/ShowState.h"
#include "slideshow/Shutdown.h"
#include "slideshow/SlideLoop.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

class InputHook;

// Where and how the main window appears.
enum class WindowPlacement {
    FullScreen,  // the screen saver proper: borderless, on top, pointer hidden
    Windowed,    // an ordinary window to try a saver out
    ForeignHost, // inside a window someone else owns (XScreenSaver, the preview area)
    Dialog,      // the configuration box
};

// The one-shot slide timer.
class QtSlideTimer final : public SlideTimer {
public:
    QtSlideTimer();
    void SetInterval(int32_t ms) override { timer_.setInterval(ms); }
    void SwitchOn() override;
    void SwitchOff() override { timer_.stop(); }
    bool IsOn() const override { return timer_.isActive(); }
    QTimer& Timer() { return timer_; }

private:
    QTimer timer_;
};

// The main window: it starts the run mode, drives the slideshow and ends the saver.
class TSSWindow : public QWidget, private SlideLoopHost, private FinishHost {
    Q_OBJECT

public:
    // packagePath: the file that carries the package (the executable itself by default).
    TSSWindow(const LaunchOptions& options, const QString& packagePath);
    ~TSSWindow() override;

    // Raises the mode handler and runs FormCreate. Returns the exit code when the
    // process is to end at once, or nothing when the event loop should run.
    std::optional<int> Start();

    ShowState& State() { return state_; }
    DisplayImage& Image32() { return *image32_; }
    // Closes the saver as the user would (the exit path); used on SIGTERM.
    void Terminate();

    // The one fixed message of an unreadable package.
    static QString PackageErrorText();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class InputHook;

    // Host dispatch and mode handlers.
    WindowPlacement Placement() const;
    void ArrangeWindow();
    void ScreenSaverPreviewActive() { state_.RunMode = RunMode::Preview; }
    void ScreenSaverMainSaverActive() { state_.RunMode = RunMode::MainSaver; }

    // Start-up.
    std::optional<int> FormCreate();
    void FormShow();
    void FormHide();
    bool ReadData();
    void PaintBackground();
    void CreateMonitorWindows();
    void ApplyMonitorPlan(const MonitorPlan& plan);
    void MonitorsChanged();
    void LoadPreviewImage();

    // The slideshow.
    void LoadImage(int32_t index, bool desktopStart) override;
    void CloseAndStopFlash() override;
    void RestartTimer();
    int32_t CanvasWidth() const { return image32_->Bitmap().Width(); }
    int32_t CanvasHeight() const { return image32_->Bitmap().Height(); }
    void ResizeCanvas(int32_t width, int32_t height);
    void PollForeignHost();

    // Ending.
    void HandleInput(const InputMessage& message);
    void FinishScreenSaver(bool request) override;
    void Suspend() override;
    void Resume() override;
    bool HostExists() const override { return hostAlive_; }
    bool CheckPassword() override;
    void StopMediaPlayer() override {}
    void CloseMainWindow() override;
    void SetCurrentImageAsWallpaper();
    void FormClose();

    LaunchOptions options_;
    QString packagePath_;
    ShowState state_;
    DisplayImage* image32_ = nullptr;
    QtSlideTimer timer_;
    SlideLoop loop_{state_, timer_, *this};
    std::unique_ptr<InputHook> hook_;
    bool hostAlive_ = false;
    bool closing_ = false;
    bool shownOnce_ = false;
    int exitCode_ = 0;

    Package package_;
    // Background, decoded-slide cache and composition of picture slides.
    struct Pictures;
    std::unique_ptr<Pictures> pictures_;
    std::string tempDir_;

    // The second monitor's window and the black windows of any further monitors.
    std::unique_ptr<QWidget> secondWindow_;
    DisplayImage* secondImage_ = nullptr;
    std::vector<std::unique_ptr<QWidget>> blackWindows_;

    // XScreenSaver or the preview: the foreign window we live in.
    std::optional<uint32_t> foreignHost_;
    QTimer hostPoll_;
    std::optional<QSize> pendingCanvasSize_;
    bool monitorsChanged_ = false;
};

} // namespace tessaviro
