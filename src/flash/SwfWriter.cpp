/*
 * Builds small Flash movies in memory. WriteSwf writes the tags frame by frame: the first time a
 * colour appears it defines a stage-sized rectangle of that colour, and each coloured frame places
 * that rectangle at depth 1. Labels, action bytes and one ShowFrame follow for each frame. The
 * stage rectangle, frame rate and frame count go ahead of the tags, and everything after the
 * eight-byte header is left plain or compressed with zlib or LZMA. BitWriter packs the bit fields
 * of rectangles and shape records, and the SwfAction helpers build the byte strings that frames
 * carry as Actions.
 */
#include "flash/SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <lzma.h>
#include <map>
#include <stdexcept>
#include <zlib.h>

namespace tessaviro {

namespace {

// Stage sizes are in twips, twenty to a pixel: a Width of 800 becomes 16000.
constexpr int32_t kTwips = 20;

// Writes bit fields most significant bit first. Bytes pads a partial last byte with zeros and
// leaves the writer as it was, so it can be called more than once.
class BitWriter {
public:
    // Only the low `bits` bits of value are written, highest first, and higher bits are dropped:
    // Unsigned(5, 3) writes 1, 0, 1.
    void Unsigned(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            Bit((value >> i) & 1u);
        }
    }
    // Two's complement makes the low n bits of the cast value the signed field; callers size n
    // with SignedBits so the value fits.
    void Signed(int32_t value, int bits) { Unsigned(static_cast<uint32_t>(value), bits); }
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> out = bytes_;
        if (used_ > 0) {
            out.push_back(current_);
        }
        return out;
    }

private:
    // The bit lands at position 7 - used_, and the byte is flushed after its eighth bit.
    void Bit(uint32_t bit) {
        current_ = static_cast<uint8_t>(current_ | bit << (7 - used_));
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// Bits a signed field needs to hold every value.
int SignedBits(std::initializer_list<int32_t> values) {
    // Grows until every value lies in [-2^(bits-1), 2^(bits-1)). For example, 16000 needs 15 bits,
    // since 2^14 = 16384 is the first bound above it, and 0 needs 1.
    int bits = 1;
    for (const int32_t v : values) {
        while (v < -(int64_t(1) << (bits - 1)) || v >= (int64_t(1) << (bits - 1))) {
            ++bits;
        }
    }
    return bits;
}

// Little-endian, as are all of the SWF's multi-byte integers.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A 5-bit width and then four fields of that width. For an 800 by 600 stage, 16000 needs 15 bits:
// 5 + 60 = 65 bits, padded to 9 bytes.
std::vector<uint8_t> Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    BitWriter b;
    const int n = SignedBits({xMin, xMax, yMin, yMax});
    b.Unsigned(static_cast<uint32_t>(n), 5);
    for (const int32_t v : {xMin, xMax, yMin, yMax}) {
        b.Signed(v, n);
    }
    return b.Bytes();
}

void PutRgb(std::vector<uint8_t>& out, uint32_t rgb) {
    out.push_back(static_cast<uint8_t>(rgb >> 16));
    out.push_back(static_cast<uint8_t>(rgb >> 8));
    out.push_back(static_cast<uint8_t>(rgb));
}

// The code sits above six length bits. A body under 63 bytes keeps its length there, while 63 or
// more sets all six bits and adds a 32-bit length. An empty ShowFrame (code 1) gives the bytes 40
// 00.
void Tag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
    if (body.size() < 0x3F) {
        Put16(out, static_cast<uint32_t>(code << 6 | body.size()));
    } else {
        Put16(out, static_cast<uint32_t>(code << 6 | 0x3F));
        Put32(out, static_cast<uint32_t>(body.size()));
    }
    Append(out, body);
}

// DefineShape: a rectangle of the stage's size in one solid colour.
std::vector<uint8_t> StageRectangle(uint16_t id, int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t> body;
    Put16(body, id);
    Append(body, Rect(0, w, 0, h));
    body.push_back(1);    // one fill style
    body.push_back(0x00); // solid
    PutRgb(body, rgb);
    body.push_back(0); // no line styles
    BitWriter b;
    // One fill style needs a single index bit; with no line styles, none is needed for them.
    b.Unsigned(1, 4); // fill style index bits
    b.Unsigned(0, 4); // line style index bits
    // A style change: move to (0, 0) and take fill style 1.
    b.Unsigned(0, 1); // not an edge
    b.Unsigned(0, 1); // no new styles
    b.Unsigned(0, 1); // no line style
    b.Unsigned(1, 1); // fill style 1
    b.Unsigned(0, 1); // no fill style 0
    // The move uses 1-bit coordinates, both 0, and the fill index that follows is one bit wide, as
    // declared above.
    b.Unsigned(1, 1); // move
    b.Unsigned(1, 5);
    b.Signed(0, 1);
    b.Signed(0, 1);
    b.Unsigned(1, 1);
    // Four straight edges round the stage.
    const std::pair<int32_t, int32_t> edges[] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
    // Each edge is horizontal or vertical, so only one delta is stored. Its width is stored as n -
    // 2 in four bits, hence the minimum of 2. The four edges end back at the origin.
    for (const auto& [dx, dy] : edges) {
        const int32_t d = dx != 0 ? dx : dy;
        const int n = std::max(2, SignedBits({d}));
        b.Unsigned(1, 1); // edge
        b.Unsigned(1, 1); // straight
        b.Unsigned(static_cast<uint32_t>(n - 2), 4);
        b.Unsigned(0, 1); // not a general line
        // 0 marks a horizontal edge and 1 a vertical one.
        b.Unsigned(dx != 0 ? 0 : 1, 1);
        b.Signed(d, n);
    }
    // The end record is a non-edge with all five flags clear.
    b.Unsigned(0, 6); // end of the shape
    Append(body, b.Bytes());
    return body;
}

// PlaceObject2: the character at depth 1, replacing what was there.
std::vector<uint8_t> Place(uint16_t id, bool replace) {
    std::vector<uint8_t> body;
    // 0x02 says a character id follows, and 0x01 replaces whatever sits at depth 1. The first
    // placement of a movie leaves it clear.
    body.push_back(static_cast<uint8_t>(0x02 | (replace ? 0x01 : 0x00)));
    Put16(body, 1);
    Put16(body, id);
    return body;
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data) {
    // compressBound gives the worst-case size; the buffer is then cut to the size compress2
    // reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

// The LZMA layout of a ZWS file: compressed size (4 bytes), the five property bytes,
// the raw data.
std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& data) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&z, &options) != LZMA_OK) {
        throw std::runtime_error("the LZMA encoder could not start");
    }
    // Output room of one and a half times the input plus 1024 bytes. A stream that does not finish
    // in this single call is treated as a failure.
    std::vector<uint8_t> alone(data.size() + data.size() / 2 + 1024);
    z.next_in = data.data();
    z.avail_in = data.size();
    z.next_out = alone.data();
    z.avail_out = alone.size();
    const lzma_ret rc = lzma_code(&z, LZMA_FINISH);
    alone.resize(alone.size() - z.avail_out);
    lzma_end(&z);
    if (rc != LZMA_STREAM_END || alone.size() < 13) {
        throw std::runtime_error("LZMA compression failed");
    }
    // The ".lzma" header is the properties (5 bytes) and the size (8 bytes).
    std::vector<uint8_t> out;
    // The stated size excludes the 13-byte .lzma header. Its 8-byte uncompressed size is dropped,
    // since the SWF header already gives the length.
    Put32(out, static_cast<uint32_t>(alone.size() - 13));
    out.insert(out.end(), alone.begin(), alone.begin() + 5);
    out.insert(out.end(), alone.begin() + 13, alone.end());
    return out;
}

// An action with a code of 0x80 or above carries a 16-bit length and then its data.
std::vector<uint8_t> ActionWithData(uint8_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out{code};
    Put16(out, static_cast<uint32_t>(data.size()));
    Append(out, data);
    return out;
}

// Each text ends with a NUL byte.
std::vector<uint8_t> Strings(std::initializer_list<std::string> texts) {
    std::vector<uint8_t> out;
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

} // namespace

std::vector<uint8_t> WriteSwf(const SwfMovie& movie) {
    const int32_t w = movie.Width * kTwips;
    const int32_t h = movie.Height * kTwips;
    std::vector<uint8_t> tags;
    std::vector<uint8_t> background;
    PutRgb(background, movie.Background);
    Tag(tags, 9, background); // SetBackgroundColor

    std::map<uint32_t, uint16_t> shapes; // colour -> character id
    bool placed = false;
    const std::vector<SwfFrame> oneFrame(1);
    // A movie with no frames is written with one empty frame, and the header's frame count agrees
    // with it.
    const std::vector<SwfFrame>& frames = movie.Frames.empty() ? oneFrame : movie.Frames;
    for (const SwfFrame& frame : frames) {
        if (frame.Color) {
            // A new colour gets the id shapes.size() + 1, so ids run 1, 2, 3 in order of first
            // appearance; a repeated colour reuses its shape.
            auto [shape, added] = shapes.emplace(*frame.Color, static_cast<uint16_t>(shapes.size() + 1));
            if (added) {
                Tag(tags, 2, StageRectangle(shape->second, w, h, *frame.Color)); // DefineShape
            }
            Tag(tags, 26, Place(shape->second, placed)); // PlaceObject2
            placed = true;
        }
        if (!frame.Label.empty()) {
            Tag(tags, 43, Strings({frame.Label})); // FrameLabel
        }
        if (!frame.Actions.empty()) {
            std::vector<uint8_t> script = frame.Actions;
            // A DoAction body ends with a zero byte.
            script.push_back(0);
            Tag(tags, 12, script); // DoAction
        }
        Tag(tags, 1, {}); // ShowFrame
    }
    Tag(tags, 0, {}); // End

    std::vector<uint8_t> body = Rect(0, w, 0, h);
    // 8.8 fixed point: 24 fps gives 6144 = 0x1800, written as 00 18.
    Put16(body, static_cast<uint32_t>(std::lround(movie.FrameRate * 256)));
    Put16(body, static_cast<uint32_t>(frames.size()));
    Append(body, tags);

    // The signature letter is chosen by the enum's integer value: F plain, C zlib, Z LZMA.
    static constexpr char kSignature[] = {'F', 'C', 'Z'};
    std::vector<uint8_t> out{static_cast<uint8_t>(kSignature[static_cast<int>(movie.Compression)]), 'W', 'S',
                             movie.Version};
    // The length counts the 8-byte header plus the uncompressed body, whatever the compression.
    Put32(out, static_cast<uint32_t>(8 + body.size()));
    switch (movie.Compression) {
    case MovieCompression::None:
        Append(out, body);
        break;
    case MovieCompression::Zlib:
        Append(out, ZlibCompress(body));
        break;
    case MovieCompression::Lzma:
        Append(out, LzmaCompress(body));
        break;
    }
    return out;
}

SwfMovie SolidMovie(uint32_t color, int32_t frames, std::optional<int32_t> stopFrame, double frameRate) {
    SwfMovie movie;
    movie.FrameRate = frameRate;
    movie.Background = color;
    // At least one frame. Only the first frame places the colour, and it stays on stage for the
    // rest.
    movie.Frames.resize(static_cast<size_t>(std::max(frames, 1)));
    movie.Frames.front().Color = color;
    // stopFrame counts from 1 and is checked against the frames asked for: with 10 frames and
    // stopFrame 10, frame index 9 gets the Stop, and a stopFrame outside 1..frames is ignored.
    if (stopFrame && *stopFrame >= 1 && *stopFrame <= frames) {
        movie.Frames[static_cast<size_t>(*stopFrame - 1)].Actions = SwfActionStop();
    }
    return movie;
}

std::vector<uint8_t> SwfActionStop() {
    return {0x07};
}

std::vector<uint8_t> SwfActionPlay() {
    return {0x06};
}

// The frame number goes in the data as a 16-bit little-endian value.
std::vector<uint8_t> SwfActionGotoFrame(uint16_t frame) {
    std::vector<uint8_t> data;
    Put16(data, frame);
    return ActionWithData(0x81, data);
}

std::vector<uint8_t> SwfActionGotoLabel(const std::string& label) {
    return ActionWithData(0x8C, Strings({label}));
}

std::vector<uint8_t> SwfActionGetUrl(const std::string& url, const std::string& target) {
    return ActionWithData(0x83, Strings({url, target}));
}

std::vector<uint8_t> SwfActionLoadVariables(const std::string& url, const std::string& target) {
    // Push the url and the target, then GetURL2 with "load variables" and GET.
    std::vector<uint8_t> push{0x00}; // string
    // Each pushed value is a type byte 0 (string), its text and a NUL, so the url is pushed first
    // and the target sits above it.
    push.insert(push.end(), url.begin(), url.end());
    push.push_back(0);
    push.push_back(0x00);
    push.insert(push.end(), target.begin(), target.end());
    push.push_back(0);
    std::vector<uint8_t> out = ActionWithData(0x96, push);
    Append(out, ActionWithData(0x9A, {0x03})); // load variables into a clip, send none
    return out;
}

} // namespace tessaviro
