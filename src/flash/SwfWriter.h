#pragma once

#include "flash/MovieFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// Writes small Flash movies: the fixtures of the tests and benchmarks and the demo's
// movie. A movie is a stage of one colour and a list of frames; a frame may cover the
// stage with a rectangle of a new colour, carry a script and a label.

struct SwfFrame {
    std::optional<uint32_t> Color; // 0xRRGGBB; covers the stage from this frame on
    std::vector<uint8_t> Actions;  // the frame's script (SwfAction...), without the end byte
    std::string Label;
};

struct SwfMovie {
    int32_t Width = 550; // pixels
    int32_t Height = 400;
    double FrameRate = 30;
    uint8_t Version = 8;
    uint32_t Background = 0x000000; // 0xRRGGBB
    std::vector<SwfFrame> Frames;   // at least one frame is written
    MovieCompression Compression = MovieCompression::None;
};

std::vector<uint8_t> WriteSwf(const SwfMovie& movie);

// A movie of `frames` frames of one colour; with stopFrame (1-based), that frame's
// script holds the timeline there.
SwfMovie SolidMovie(uint32_t color, int32_t frames, std::optional<int32_t> stopFrame = std::nullopt,
                    double frameRate = 30);

// Frame scripts, one action each; concatenate them for longer scripts.
std::vector<uint8_t> SwfActionStop();
std::vector<uint8_t> SwfActionPlay();
std::vector<uint8_t> SwfActionGotoFrame(uint16_t frame); // 0-based
std::vector<uint8_t> SwfActionGotoLabel(const std::string& label);
// getURL(url, target): opens an address, or with a "FSCommand:" url sends a command
// to the host.
std::vector<uint8_t> SwfActionGetUrl(const std::string& url, const std::string& target);
// loadVariables(url, target): asks an address for variables (a request, no window).
std::vector<uint8_t> SwfActionLoadVariables(const std::string& url, const std::string& target);

} // namespace tessaviro
