#pragma once

// The film's plain arithmetic: the command line's values, the output's container, the
// length rules and the resampling of the show's changes to the output frame rate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {

// The containers the exporter writes, chosen by the output's extension.
enum class Container { Mp4, WebM };

// ".mp4" / ".m4v" give MP4, ".webm" WebM (letter case ignored); anything else none.
std::optional<Container> ContainerFor(std::string_view outputPath);

struct ExportOptions {
    std::string package;
    std::string output;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t fps = 30;
    uint32_t seed = 1;
    // Film length limits; none of them: one showing of the package's slides.
    std::optional<int64_t> durationMs;
    std::optional<int32_t> slides;
    bool help = false;
};

// Parses the arguments after the program's name. An error message on bad usage.
struct ParsedOptions {
    ExportOptions options;
    std::string error;
};
ParsedOptions ParseExportOptions(const std::vector<std::string>& args);

// When the film ends: after at most Slides slides (each with its full display time)
// and at most DurationMs of film, whichever comes first.
struct FilmLimits {
    std::optional<int64_t> DurationMs;
    std::optional<int32_t> Slides;

    // The options' limits; with neither given, one showing of slideCount slides.
    static FilmLimits From(const ExportOptions& options, int32_t slideCount);
    // How far the film has come, 0..1, from the slides shown and the film time.
    double Fraction(int32_t slidesShown, int64_t filmMs) const;
};

// Output frame n shows the film as it is at n * 1000 / fps ms. The show reports when
// its picture changes; every output frame before that moment shows the old picture.
class FrameResampler {
public:
    explicit FrameResampler(int32_t fps) : fps_(fps) {}
    int32_t Fps() const { return fps_; }
    // The number of output frames that show the film before filmMs: ceil(filmMs * fps / 1000).
    int64_t FramesBefore(int64_t filmMs) const;
    // The presentation time of frame n in nanoseconds.
    int64_t FrameTimeNs(int64_t n) const;

private:
    int32_t fps_;
};

// The number of audio samples (per channel) before filmMs at rate samples a second.
int64_t SamplesBefore(int64_t filmMs, int32_t rate);

} // namespace tessaviro
