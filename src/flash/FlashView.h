#pragma once

#include <string>
#include <utility>

class QWidget;

namespace tessaviro {

// The view Flash slides play in. Main thread only.
class FlashView {
public:
    virtual ~FlashView() = default;
    // Gets ready for movies ahead of the first one (the package holds a Flash slide), so
    // that one starts quickly. A saver without Flash slides never calls this. Between
    // movies the view may rest, costing as little as it can.
    virtual void WarmUp() {}
    // A movie comes soon (during the slide before it): the view wakes from its rest,
    // so that the movie starts at once, and stays awake for it.
    virtual void ExpectMovie() {}
    // Loads the movie file; false when it cannot be shown.
    virtual bool LoadMovie(const std::string& file) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // False once the movie's timeline has stopped.
    virtual bool IsPlaying() const = 0;
    // Lets go of the movie.
    virtual void Unload() = 0;
    // Shows the view over the whole of `panel`, following its size; nullptr hides it.
    virtual void ShowIn(QWidget* panel) { (void)panel; }
};

// Stands in where no Flash view is built: it loads nothing, so Flash slides are skipped.
// With a reason, the first movie it refuses says why on stderr, once.
class NoFlashView final : public FlashView {
public:
    NoFlashView() = default;
    explicit NoFlashView(std::string reason) : reason_(std::move(reason)) {}
    bool LoadMovie(const std::string&) override;
    void Play() override {}
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    void Unload() override {}

private:
    std::string reason_;
    bool told_ = false;
};

// The one stderr line that says why Flash slides are skipped.
void TellFlashSlidesSkipped(const std::string& reason);

} // namespace tessaviro
