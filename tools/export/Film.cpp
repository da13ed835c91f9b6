/*
 * Turns the command line into ExportOptions, picks the container from the output's extension, and
 * does the film's time arithmetic. ParseExportOptions checks each value as it reads it, stops at
 * the first problem, and checks after the loop that a saver file and a usable output were given.
 * FilmLimits::From fills in the default slide limit and the one-day cap that Fraction then
 * measures progress against. FrameResampler and SamplesBefore map film milliseconds to output
 * frames and audio samples. Every time is capped before it is multiplied, so the products stay far
 * from overflowing.
 */
#include "Film.h"

#include "base/ParseNumber.h"

#include <algorithm>
#include <cmath>

namespace tessaviro {

namespace {

// Only ASCII A to Z are folded to lower case; any other byte must match exactly. For example,
// "Film.MP4" ends with ".mp4".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // A shorter text cannot end with the suffix, and this check keeps the iterator below from
    // stepping before text's start.
    if (text.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          const auto lower = [](char c) {
                              return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                          };
                          return lower(a) == lower(b);
                      });
}

// The largest film: a day, which keeps every time in milliseconds and every frame and
// sample count far from overflowing.
constexpr double MaxSeconds = 86400.0;

} // namespace

std::optional<Container> ContainerFor(std::string_view outputPath) {
    if (EndsWithNoCase(outputPath, ".mp4") || EndsWithNoCase(outputPath, ".m4v")) {
        return Container::Mp4;
    }
    if (EndsWithNoCase(outputPath, ".webm")) {
        return Container::WebM;
    }
    return std::nullopt;
}

ParsedOptions ParseExportOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    ExportOptions& o = parsed.options;
    // Records the message and returns a copy of parsed, so every error return stops parsing at the
    // first problem.
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help ends parsing at once: anything after it is not looked at, and the package and
        // output checks below are skipped.
        if (a == "-h" || a == "--help") {
            o.help = true;
            return parsed;
        }
        // Only these options take a value. Every other argument is either an unknown option or the
        // saver's file.
        const bool takesValue = a == "-o" || a == "--output" || a == "--size" || a == "--fps" ||
                                a == "--seed" || a == "--duration" || a == "--slides";
        if (!takesValue) {
            // A lone "-" is one character long, so it is taken as a file name, not as an option.
            if (a.size() > 1 && a[0] == '-') {
                return fail("unknown option '" + a + "'");
            }
            if (!o.package.empty()) {
                return fail("one saver at a time: '" + a + "' is one too many");
            }
            o.package = a;
            continue;
        }
        if (i + 1 >= args.size()) {
            return fail(a + " wants a value");
        }
        // The value is consumed here, so the loop skips it. A value that itself starts with '-' is
        // taken as the value.
        const std::string& v = args[++i];
        if (a == "-o" || a == "--output") {
            o.output = v;
        } else if (a == "--size") {
            // Encoders take even sizes only (4:2:0 chroma); the engine holds four rasters.
            const auto size = ParseSize(v, {16, 16}, {7680, 4320});
            // "1919x1080" parses but is refused for its odd width.
            if (!size || size->Width % 2 != 0 || size->Height % 2 != 0) {
                return fail("--size wants WxH, even numbers from 16x16 to 7680x4320");
            }
            o.width = size->Width;
            o.height = size->Height;
        } else if (a == "--fps") {
            const auto fps = ParseNumber<int32_t>(v, 1, 120);
            if (!fps) {
                return fail("--fps wants a number from 1 to 120");
            }
            o.fps = *fps;
        } else if (a == "--seed") {
            const auto seed = ParseNumber<uint32_t>(v);
            if (!seed) {
                return fail("--seed wants a number from 0 to 4294967295");
            }
            o.seed = *seed;
        } else if (a == "--duration") {
            const auto seconds = ParseNumber<double>(v, 0.0, MaxSeconds);
            // The range allows 0, so zero is refused here.
            if (!seconds || !(*seconds > 0)) {
                return fail("--duration wants seconds, more than 0 and at most 86400");
            }
            // Rounded to whole milliseconds. 1.5 s gives 1500, while 0.0004 s would round to 0 and
            // is raised to 1 ms.
            o.durationMs = std::max<int64_t>(1, std::llround(*seconds * 1000.0));
        } else if (a == "--slides") {
            const auto n = ParseNumber<int32_t>(v, 1, 100000);
            if (!n) {
                return fail("--slides wants a number from 1 to 100000");
            }
            o.slides = *n;
        }
    }
    // These checks come after the loop, so the arguments may come in any order.
    if (o.package.empty()) {
        return fail("which saver? give its file");
    }
    if (o.output.empty()) {
        return fail("where to? give -o OUT.webm or -o OUT.mp4");
    }
    if (!ContainerFor(o.output)) {
        return fail("cannot tell the container from '" + o.output + "': use .webm or .mp4");
    }
    return parsed;
}

FilmLimits FilmLimits::From(const ExportOptions& options, int32_t slideCount) {
    FilmLimits limits{options.durationMs, options.slides};
    // With no limit given, one showing of the package's slides. An empty package still counts as
    // one slide.
    if (!limits.DurationMs && !limits.Slides) {
        limits.Slides = std::max(slideCount, 1);
    }
    // Whatever the options say, the film never runs past a day.
    const int64_t day = static_cast<int64_t>(MaxSeconds) * 1000;
    // No duration limit means a day. Options built by hand with a longer duration are cut to a day
    // too.
    limits.DurationMs = std::min(limits.DurationMs.value_or(day), day);
    return limits;
}

// The larger of the two progress ratios. With Slides 10 and 3 shown, that is 0.3; with DurationMs
// 60000 and filmMs 30000, it is 0.5; the result is 0.5. The clamp keeps it at 1 once either limit
// is passed.
double FilmLimits::Fraction(int32_t slidesShown, int64_t filmMs) const {
    double f = 0;
    if (Slides && *Slides > 0) {
        f = std::max(f, static_cast<double>(slidesShown) / *Slides);
    }
    if (DurationMs && *DurationMs > 0) {
        f = std::max(f, static_cast<double>(filmMs) / static_cast<double>(*DurationMs));
    }
    return std::clamp(f, 0.0, 1.0);
}

namespace {
// Times past this (an open end, say) count as this: the products below stay far from
// overflowing.
constexpr int64_t FarFuture = int64_t{1} << 40; // ms, some 35 years
} // namespace

int64_t FrameResampler::FramesBefore(int64_t filmMs) const {
    if (filmMs <= 0) {
        return 0;
    }
    // The +999 rounds up. At 30 fps, filmMs 100 gives 3999 / 1000 = 3 frames (at 0, 33 and 67 ms).
    // filmMs 101 gives 4, since frame 3 at 100 ms now comes before it.
    return (std::min(filmMs, FarFuture) * fps_ + 999) / 1000;
}

int64_t FrameResampler::FrameTimeNs(int64_t n) const {
    // Truncated. At 30 fps, frame 1 is at 33333333 ns and frame 3 is at exactly 100000000 ns.
    return n * 1000000000LL / fps_;
}

int64_t SamplesBefore(int64_t filmMs, int32_t rate) {
    if (filmMs <= 0) {
        return 0;
    }
    // Rounded down. At 48000 samples a second, 1 ms gives 48 samples and 10 ms gives 480.
    return std::min(filmMs, FarFuture) * rate / 1000;
}

} // namespace tessaviro
