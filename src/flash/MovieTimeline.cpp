#include "flash/MovieTimeline.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaviro {

namespace {

// Tag codes of the main timeline that matter here.
enum Tag : uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDoAction = 12,
    kFrameLabel = 43,
    kFileAttributes = 69,
};

// Action codes (one byte; from 0x80 on, a 16-bit length and data follow).
enum Action : uint8_t {
    kActionStop = 0x07,
    kActionSetTarget2 = 0x20,
    kActionGotoFrame = 0x81,
    kActionSetTarget = 0x8B,
    kActionGotoLabel = 0x8C,
    kActionDefineFunction2 = 0x8E,
    kActionJump = 0x99,
    kActionDefineFunction = 0x9B,
    kActionIf = 0x9D,
    kActionGotoFrame2 = 0x9F,
};

constexpr uint8_t kFileAttributesActionScript3 = 0x08;

// Little-endian reads that never run past the end; a read past it sets `bad`.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - at_; }
    size_t At() const { return at_; }
    bool Bad() const { return bad_; }
    uint8_t U8() { return Left() >= 1 ? bytes_[at_++] : Fail<uint8_t>(1); }
    uint16_t U16() {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | uint32_t(U16()) << 16;
    }
    std::string String() {
        std::string s;
        while (Left() > 0) {
            const char c = static_cast<char>(bytes_[at_++]);
            if (c == '\0') {
                return s;
            }
            s.push_back(c);
        }
        bad_ = true;
        return s;
    }
    std::span<const uint8_t> Take(size_t n) {
        if (Left() < n) {
            bad_ = true;
            n = Left();
        }
        const auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    void Skip(size_t n) { Take(n); }

private:
    template <class T>
    T Fail(size_t) {
        bad_ = true;
        at_ = bytes_.size();
        return T{};
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool bad_ = false;
};

// What one frame's scripts do to the main timeline.
struct FrameEffect {
    bool stops = false;
    std::optional<int32_t> gotoFrame; // 0-based
    std::string gotoLabel;
    bool gotoComputed = false; // a go-to whose target the script computes
};

// Reads one action block at the top level of a frame script into `effect`. Function
// bodies are skipped: they run only when called. Actions aimed at another clip
// (tell-target) do not move the main timeline.
void ReadActions(std::span<const uint8_t> block, FrameEffect& effect) {
    Reader r(block);
    bool otherTarget = false;
    while (r.Left() > 0 && !r.Bad()) {
        const uint8_t code = r.U8();
        if (code == 0) {
            break;
        }
        std::span<const uint8_t> data;
        if (code >= 0x80) {
            data = r.Take(r.U16());
        }
        Reader d(data);
        switch (code) {
        case kActionSetTarget:
            otherTarget = !d.String().empty();
            break;
        case kActionSetTarget2:
            otherTarget = true; // a target computed at run time: not the main timeline
            break;
        case kActionStop:
            effect.stops = effect.stops || !otherTarget;
            break;
        case kActionGotoFrame:
            if (!otherTarget) {
                effect.gotoFrame = d.U16();
            }
            break;
        case kActionGotoLabel:
            if (!otherTarget) {
                effect.gotoLabel = d.String();
            }
            break;
        case kActionGotoFrame2:
            if (!otherTarget) {
                const uint8_t flags = d.U8();
                effect.gotoComputed = true;
                effect.stops = effect.stops || (flags & 0x01) == 0; // play flag clear: go to and stop
            }
            break;
        case kActionDefineFunction: {
            d.String(); // name
            const uint16_t params = d.U16();
            for (uint16_t i = 0; i < params && !d.Bad(); ++i) {
                d.String();
            }
            r.Skip(d.U16()); // the body follows the action
            break;
        }
        case kActionDefineFunction2: {
            d.String();
            const uint16_t params = d.U16();
            d.U8();  // register count
            d.U16(); // flags
            for (uint16_t i = 0; i < params && !d.Bad(); ++i) {
                d.U8();
                d.String();
            }
            r.Skip(d.U16());
            break;
        }
        case kActionIf:
        case kActionJump:
            // Branches make the script's path depend on run time: whatever stop or go-to
            // it holds is counted as taken.
            break;
        default:
            break;
        }
    }
}

struct Frames {
    std::vector<FrameEffect> effects;
    std::map<std::string, int32_t> labels;
};

std::optional<int32_t> FramesUntilStop(const Frames& frames) {
    const int32_t count = static_cast<int32_t>(frames.effects.size());
    std::set<int32_t> visited;
    int32_t frame = 0;
    int32_t shown = 1;
    while (visited.insert(frame).second) {
        const FrameEffect& e = frames.effects[static_cast<size_t>(frame)];
        if (e.stops) {
            return shown;
        }
        if (e.gotoComputed) {
            return std::nullopt;
        }
        std::optional<int32_t> target = e.gotoFrame;
        if (!e.gotoLabel.empty()) {
            const auto label = frames.labels.find(e.gotoLabel);
            if (label == frames.labels.end()) {
                return std::nullopt;
            }
            target = label->second;
        }
        if (target) {
            // A go-to shows its target in the same frame time.
            frame = std::min(*target, count - 1);
            continue;
        }
        frame = frame + 1 < count ? frame + 1 : 0;
        ++shown;
    }
    return std::nullopt;
}

} // namespace

std::optional<int64_t> MovieTimeline::StopMs() const {
    if (!FramesUntilStop || ActionScript3) {
        return std::nullopt;
    }
    if (*FramesUntilStop <= 1) {
        return 0;
    }
    if (!(FrameRate > 0)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(std::llround((*FramesUntilStop - 1) * 1000.0 / FrameRate));
}

Result<MovieTimeline> ReadMovieTimeline(std::span<const uint8_t> movie) {
    if (movie.size() < 9) {
        return Fail("the movie is too short to hold its header");
    }
    Reader r(movie.subspan(8));
    // The frame rectangle: 5 bits n, then four fields of n bits, padded to a byte.
    const int n = r.U8() >> 3;
    r.Skip(static_cast<size_t>((5 + 4 * n + 7) / 8 - 1));
    MovieTimeline timeline;
    timeline.FrameRate = r.U16() / 256.0;
    r.U16(); // the header's frame count; the ShowFrame tags decide
    if (r.Bad()) {
        return Fail("the movie is too short to hold its header");
    }
    Frames frames;
    frames.effects.emplace_back();
    while (r.Left() >= 2) {
        const uint16_t codeAndLength = r.U16();
        const uint16_t code = codeAndLength >> 6;
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            length = r.U32();
        }
        const std::span<const uint8_t> body = r.Take(length);
        if (code == kEnd) {
            break;
        }
        switch (code) {
        case kShowFrame:
            frames.effects.emplace_back();
            break;
        case kDoAction:
            ReadActions(body, frames.effects.back());
            break;
        case kFrameLabel: {
            Reader label(body);
            const std::string name = label.String();
            frames.labels.emplace(name, static_cast<int32_t>(frames.effects.size() - 1));
            break;
        }
        case kFileAttributes:
            timeline.ActionScript3 = !body.empty() && (body[0] & kFileAttributesActionScript3) != 0;
            break;
        default:
            break;
        }
    }
    // The entry after the last ShowFrame belongs to no frame.
    if (frames.effects.size() > 1) {
        frames.effects.pop_back();
    }
    timeline.FrameCount = static_cast<int32_t>(frames.effects.size());
    if (!timeline.ActionScript3) {
        timeline.FramesUntilStop = FramesUntilStop(frames);
    }
    return timeline;
}

} // namespace tessaviro
