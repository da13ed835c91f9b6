#pragma once

#include <string>

namespace tessaviro {

// The view Flash slides play in. Main thread only.
class FlashView {
public:
    virtual ~FlashView() = default;
    // Loads the movie file; false when it cannot be shown.
    virtual bool LoadMovie(const std::string& file) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // False once the movie's timeline has stopped.
    virtual bool IsPlaying() const = 0;
    // Lets go of the movie.
    virtual void Unload() = 0;
};

// Stands in where no Flash view is built: it loads nothing, so Flash slides are skipped.
class NoFlashView final : public FlashView {
public:
    bool LoadMovie(const std::string&) override { return false; }
    void Play() override {}
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    void Unload() override {}
};

} // namespace tessaviro
