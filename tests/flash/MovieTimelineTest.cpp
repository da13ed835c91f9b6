// Reading a movie's main timeline from its tags: where a stop holds it, or that it loops.

#include "flash/MovieTimeline.h"

#include "flash/MovieFile.h"
#include "flash/SwfWriter.h"

#include <gtest/gtest.h>

namespace tessaviro::testing {
namespace {

// Joins action sequences end to end, in the order given, so that several actions can share one
// frame's script.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A movie of `count` frames at 10 frames a second, with scripts in some frames.
SwfMovie Scripted(int32_t count, std::vector<std::pair<int32_t, std::vector<uint8_t>>> scripts,
                  MovieCompression compression = MovieCompression::None) {
    // The last argument is the frame rate, so each frame after the first adds 100 ms to StopMs.
    SwfMovie m = SolidMovie(0x00FF00, count, std::nullopt, 10);
    for (auto& [frame, actions] : scripts) {
        // Script frames are numbered from 1 here, so a frame must lie in 1..count; its actions
        // replace whatever SolidMovie put in that frame.
        m.Frames[static_cast<size_t>(frame - 1)].Actions = actions;
    }
    m.Compression = compression;
    return m;
}

Result<MovieTimeline> Read(const SwfMovie& movie) {
    // Compressed movies go through UncompressedMovie first, so the timeline reader always sees
    // uncompressed bytes; a decompression error is passed back unchanged.
    const Result<std::vector<uint8_t>> bytes = UncompressedMovie(WriteSwf(movie));
    if (!bytes) {
        return bytes.error();
    }
    return ReadMovieTimeline(*bytes);
}

// DefineFunction "f" with no parameters and a body of `body`.
std::vector<uint8_t> DefineFunction(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> a{0x9B, 6, 0, 'f', 0, 0, 0};
    // The body's size is written as one byte followed by a zero byte, so a body must stay under
    // 256 bytes.
    a.push_back(static_cast<uint8_t>(body.size()));
    a.push_back(0);
    a.insert(a.end(), body.begin(), body.end());
    return a;
}

std::vector<uint8_t> SetTarget(const std::string& target) {
    // The target follows a code byte, a length byte and a zero byte, and ends in the zero the
    // vector already holds; an empty target gives a length of 1, which is what sends a later stop
    // back to the main timeline in the last case.
    std::vector<uint8_t> a(3 + target.size() + 1, 0);
    a[0] = 0x8B;
    a[1] = static_cast<uint8_t>(target.size() + 1);
    std::copy(target.begin(), target.end(), a.begin() + 3);
    return a;
}

TEST(MovieTimeline, WhereTheMainTimelineStops) {
    struct Case {
        const char* name;
        SwfMovie movie;
        std::optional<int32_t> framesUntilStop;
        std::optional<int64_t> stopMs;
    };
    // Frame 3 jumps to the label, which the next line puts on Frames[6], frame 7; frame 8 then
    // stops.
    SwfMovie labelled = Scripted(10, {{3, SwfActionGotoLabel("end")}, {8, SwfActionStop()}});
    labelled.Frames[6].Label = "end";
    // Each count is the frames shown, with a jumping frame replaced by its target: the label case
    // shows 1, 2, 7, 8, giving 4 frames and (4 − 1) × 100 = 300 ms. GotoFrame takes a 0-based
    // index, so GotoFrame(5) shows 1, 6, 7, 8, 9, skipping the stop in frame 4, for 5 frames and
    // 400 ms.
    const Case cases[] = {
        {"no script: loops", Scripted(20, {}), std::nullopt, std::nullopt},
        {"stop in frame 1", Scripted(20, {{1, SwfActionStop()}}), 1, 0},
        {"stop in frame 41 of 90", Scripted(90, {{41, SwfActionStop()}}), 41, 4000},
        {"stop in the last frame", Scripted(5, {{5, SwfActionStop()}}), 5, 400},
        {"zlib", Scripted(30, {{12, SwfActionStop()}}, MovieCompression::Zlib), 12, 1100},
        {"LZMA", Scripted(30, {{12, SwfActionStop()}}, MovieCompression::Lzma), 12, 1100},
        {"go to and stop", Scripted(10, {{2, Concat({SwfActionGotoFrame(6), SwfActionStop()})}}), 2, 100},
        {"go to frame 1 before the stop", Scripted(10, {{4, SwfActionGotoFrame(0)}, {8, SwfActionStop()}}),
         std::nullopt, std::nullopt},
        {"go past a stop",
         Scripted(10, {{2, SwfActionGotoFrame(5)}, {4, SwfActionStop()}, {9, SwfActionStop()}}), 5, 400},
        {"go to a label", labelled, 4, 300},
        {"go to a missing label", Scripted(10, {{2, SwfActionGotoLabel("nowhere")}, {5, SwfActionStop()}}),
         std::nullopt, std::nullopt},
        {"stop inside a function body", Scripted(10, {{1, DefineFunction(SwfActionStop())}}), std::nullopt,
         std::nullopt},
        {"stop after a function", Scripted(10, {{3, Concat({DefineFunction({0x06}), SwfActionStop()})}}), 3,
         200},
        {"stop aimed at another clip",
         Scripted(10, {{2, Concat({SetTarget("clip"), SwfActionStop(), SetTarget("")})}}), std::nullopt,
         std::nullopt},
        {"stop after the target is back",
         Scripted(10, {{2, Concat({SetTarget("clip"), SetTarget(""), SwfActionStop()})}}), 2, 100},
    };
    // Every case comes from Scripted, so the rate is always 10 and the frame count is the movie's
    // own length, whether it stops or loops.
    for (const Case& c : cases) {
        const Result<MovieTimeline> t = Read(c.movie);
        ASSERT_TRUE(t) << c.name << ": " << t.error().Text();
        EXPECT_EQ(t->FrameCount, static_cast<int32_t>(c.movie.Frames.size())) << c.name;
        EXPECT_DOUBLE_EQ(t->FrameRate, 10) << c.name;
        EXPECT_EQ(t->FramesUntilStop, c.framesUntilStop) << c.name;
        EXPECT_EQ(t->StopMs(), c.stopMs) << c.name;
    }
}

TEST(MovieTimeline, ActionScript3MoviesCountAsLooping) {
    // FileAttributes with the ActionScript 3 flag, before a frame with a stop action
    // that such a player never runs.
    std::vector<uint8_t> movie = WriteSwf(Scripted(5, {{2, SwfActionStop()}}));
    const std::vector<uint8_t> attributes{0x44, 0x11, 0x08, 0, 0, 0}; // tag 69, 4 bytes
    // After the 8-byte start, the rectangle (9 bytes for 550 x 400), rate and count.
    movie.insert(movie.begin() + 8 + 9 + 4, attributes.begin(), attributes.end());
    // Scripted compresses nothing by default, so these bytes are read directly.
    const Result<MovieTimeline> t = ReadMovieTimeline(movie);
    ASSERT_TRUE(t) << t.error().Text();
    EXPECT_TRUE(t->ActionScript3);
    EXPECT_EQ(t->FrameCount, 5);
    // The stop in frame 2 is ignored: with the flag set, no stop time is reported.
    EXPECT_FALSE(t->StopMs());
}

TEST(MovieTimeline, DamagedTagsAreReadAsFarAsTheyGo) {
    const std::vector<uint8_t> whole = WriteSwf(Scripted(8, {{6, SwfActionStop()}}));
    // Cut anywhere: never a crash, and a header that is there is enough.
    for (size_t size = 0; size < whole.size(); ++size) {
        // This covers every prefix of the file, from empty to one byte short; 21 bytes (start,
        // rectangle, rate and count) are the fewest that read.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const Result<MovieTimeline> t = ReadMovieTimeline(cut);
        EXPECT_EQ(t.ok(), size >= 8 + 9 + 4) << size;
    }
    // A tag that claims more than the file holds, and a bad frame rate.
    std::vector<uint8_t> liar = whole;
    liar.insert(liar.begin() + 8 + 9 + 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    // The two bytes after the rectangle hold the rate, so a rate of 0 results, and with it no stop
    // time even though frame 6 stops.
    liar[8 + 9] = 0;
    liar[8 + 9 + 1] = 0;
    const Result<MovieTimeline> t = ReadMovieTimeline(liar);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FrameRate, 0);
    EXPECT_FALSE(t->StopMs());
}

} // namespace
} // namespace tessaviro::testing
