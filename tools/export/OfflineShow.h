#pragma once

// The main saver's show, rendered offline: the package's background, its slides
// composed and chosen as the saver does, held for their display times, the
// transitions frame by frame through the engine on a virtual clock (9 ms of film time
// a frame), and the video slides' clips. Plain logic over the slideshow core: needs a
// QGuiApplication (fonts) and a ClipDecoder for video slides, no window.

#include "Film.h"
#include "base/Clock.h"
#include "base/Random.h"
#include "base/Result.h"
#include "config/SaverSettings.h"
#include "draw/Raster32.h"
#include "media/MediaPlayer.h"
#include "package/PackageReader.h"
#include "slideshow/ShowState.h"
#include "slideshow/SlideComposer.h"
#include "slideshow/SlideLoop.h"
#include "trans/TransitionEngine.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tessaviro {

// Where the film's pictures go.
class FilmSink {
public:
    virtual ~FilmSink() = default;
    // The film shows screen from where the last call ended up to filmMs (exclusive).
    // Calls come in film order. False stops the show (cancelled, or the output failed).
    virtual bool ShowUntil(const Raster32& screen, int64_t filmMs) = 0;
    // A video slide's clip plays from filmMs until ClipEnds (for its sound).
    virtual void ClipStarts(int64_t filmMs, const std::string& clip) { (void)filmMs, (void)clip; }
    virtual void ClipEnds(int64_t filmMs) { (void)filmMs; }
};

// A video slide's clip, decoded picture by picture.
class ClipDecoder {
public:
    struct Frame {
        QImage Image;        // any format QPainter draws
        int64_t StartMs = 0; // from the clip's start
    };
    virtual ~ClipDecoder() = default;
    // False when the clip cannot be played; the slide is then skipped.
    virtual bool Open(const std::string& file) = 0;
    virtual std::optional<VideoSize> NaturalSize() const = 0;
    // The next picture; nothing at the clip's end.
    virtual std::optional<Frame> Next() = 0;
    // Where the clip ends, from its start; valid once Next has given nothing.
    virtual int64_t EndMs() const = 0;
    virtual void Close() = 0;
};

// The saver's frame time of a slideshow transition, in ms.
inline constexpr int32_t FilmFrameTime = 9;

class OfflineShow final : private SlideLoopHost {
public:
    // package: read with its tables and without the melody reduction (done here, with
    // the user's PlayOneRandom, as the saver does). The run repeats exactly for a seed.
    OfflineShow(Package& package, SaverSettings settings, int32_t width, int32_t height, uint32_t seed,
                ClipDecoder* clips);
    ~OfflineShow() override;

    // The background (its random colours and style first, then the melody choice, as
    // the saver draws them). Fails on a background picture that cannot be read.
    Status Prepare();
    // Renders the show into sink until limits say the film ends. Fails when there is
    // nothing to show at all.
    Status Run(const FilmLimits& limits, FilmSink& sink);

    int32_t SlidesShown() const { return slidesShown_; }
    int64_t FilmMs() const { return filmMs_; }
    // The film's end, once Run has returned.
    int64_t EndMs() const { return filmMs_; }
    // The stderr notes of slides left out (each slide once).
    std::function<void(const std::string&)> Note;

private:
    class Timer;
    class PaintFeed;

    void LoadImage(int32_t index, bool desktopStart) override;
    void FinishScreenSaver(bool) override {}
    void CloseAndStopFlash() override {}

    int64_t FilmMsNow() const;
    void AdvanceTo(int64_t filmMs);
    bool Flush(int64_t filmMs);
    void PlayTransition(const Raster32& slide, int32_t effect);
    void PlayClip();
    void NoteOnce(int32_t index, const std::string& text);

    Package& package_;
    SaverSettings settings_;
    int32_t width_;
    int32_t height_;
    ClipDecoder* clips_;
    ManualClock clock_;
    uint32_t clockStart_;
    RandomSource random_;
    // The film's transitions, on the film's clock.
    TransitionEngine engine_{clock_};
    ShowState state_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<SlideLoop> loop_;
    std::unique_ptr<SlideComposer> composer_;
    Raster32 screen_;
    FilmSink* sink_ = nullptr;
    FilmLimits limits_;
    int64_t filmMs_ = 0;
    int64_t flushed_ = 0; // the film handed to the sink so far
    int32_t slidesShown_ = 0;
    bool skipped_ = false;
    bool done_ = false;
    // The video slide whose clip plays next: its index and file.
    std::optional<std::pair<int32_t, std::string>> clip_;
    std::set<int32_t> noted_;
};

} // namespace tessaviro
