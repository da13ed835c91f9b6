// The movie's size from its header: the bit rule, and the header of compressed movies
// read from their decompressed data.

#include "flash/MovieHeader.h"

#include "flash/MovieFile.h"
#include "flash/SwfWriter.h"
#include "flash/support/MovieFiles.h"

#include <gtest/gtest.h>

namespace tessaviro::testing {
namespace {

// The 8 bytes of an uncompressed movie's start, then `header`.
std::vector<uint8_t> MovieStart(const std::vector<uint8_t>& header) {
    std::vector<uint8_t> bytes(8 + header.size(), 0);
    const uint8_t start[] = {'F', 'W', 'S', 8};
    std::copy(std::begin(start), std::end(start), bytes.begin());
    std::copy(header.begin(), header.end(), bytes.begin() + 8);
    return bytes;
}

// A frame rectangle as the header stores it: 5 bits n, then four fields of n bits.
std::vector<uint8_t> RectangleBits(int n, std::initializer_list<int32_t> fields) {
    std::vector<uint8_t> bytes(17, 0);
    int at = 0;
    auto put = [&](uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++at) {
            bytes[static_cast<size_t>(at / 8)] |= static_cast<uint8_t>(((value >> i) & 1u) << (7 - at % 8));
        }
    };
    put(static_cast<uint32_t>(n), 5);
    for (const int32_t f : fields) {
        put(static_cast<uint32_t>(f), n);
    }
    return bytes;
}

SwfMovie Movie550x400(MovieCompression compression) {
    SwfMovie m = SolidMovie(0x3366CC, 3);
    m.Compression = compression;
    return m;
}

TEST(MovieHeader, SizeFromTheFrameRectangle) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t width, height;
    };
    std::vector<uint8_t> wide = WriteSwf([] {
        SwfMovie m = SolidMovie(0xFFFFFF, 1);
        m.Width = 2000;
        m.Height = 1000;
        return m;
    }());
    const Case cases[] = {
        {"n = 15, (0, 11000, 0, 8000)", MovieStart(RectangleBits(15, {0, 11000, 0, 8000})), 550, 400},
        {"n = 0: nothing to read", MovieStart(std::vector<uint8_t>(17, 0)), 0, 0},
        // The rule reads the minimum's last bit as the top bit of the size.
        {"a minimum of 1 twip", MovieStart(RectangleBits(15, {1, 11000, 1, 8000})), 2188, 2038},
        {"written by our writer", WriteSwf(Movie550x400(MovieCompression::None)), 550, 400},
        {"zlib (CWS)", WriteSwf(Movie550x400(MovieCompression::Zlib)), 550, 400},
        {"LZMA (ZWS)", WriteSwf(Movie550x400(MovieCompression::Lzma)), 550, 400},
        {"2000 x 1000, n = 17", wide, 2000, 1000},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const Result<MovieHeader> header = ReadMovieHeader(dir.Write("movie.swf", c.file));
        ASSERT_TRUE(header) << c.name << ": " << header.error().Text();
        EXPECT_EQ(MovieWidth(*header), c.width) << c.name;
        EXPECT_EQ(MovieHeight(*header), c.height) << c.name;
    }
}

TEST(MovieHeader, FailsWhenTheFileEndsBeforeItsSeventeenBytes) {
    ScratchDir dir;
    std::vector<uint8_t> short24 = MovieStart(std::vector<uint8_t>(16, 0xFF));
    EXPECT_FALSE(ReadMovieHeader(dir.Write("24.swf", short24)));
    short24.push_back(0);
    EXPECT_TRUE(ReadMovieHeader(dir.Write("25.swf", short24))) << "25 bytes are enough";
    EXPECT_FALSE(ReadMovieHeader(dir.Write("empty.swf", {})));
    EXPECT_FALSE(ReadMovieHeader(dir.Write("missing.swf", {}) + ".gone"));

    // A compressed movie whose data ends (or is no stream) before 17 bytes come out.
    std::vector<uint8_t> cws = WriteSwf(Movie550x400(MovieCompression::Zlib));
    cws.resize(12);
    EXPECT_FALSE(ReadMovieHeader(dir.Write("cut.swf", cws)));
    std::vector<uint8_t> zws = WriteSwf(Movie550x400(MovieCompression::Lzma));
    std::fill(zws.begin() + 12, zws.end(), 0xEE);
    EXPECT_FALSE(ReadMovieHeader(dir.Write("garbage.swf", zws)));
}

TEST(UncompressedMovie, TheSameMovieWhateverItsCompressionAndNeverAboveTheLimit) {
    const std::vector<uint8_t> plain = WriteSwf(Movie550x400(MovieCompression::None));
    for (const MovieCompression c : {MovieCompression::Zlib, MovieCompression::Lzma}) {
        const std::vector<uint8_t> packed = WriteSwf(Movie550x400(c));
        const Result<std::vector<uint8_t>> movie = UncompressedMovie(packed);
        ASSERT_TRUE(movie) << movie.error().Text();
        EXPECT_TRUE(std::equal(movie->begin() + 3, movie->end(), plain.begin() + 3, plain.end()));
        const Result<std::vector<uint8_t>> start = UncompressedMovie(packed, 20);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->size(), 28u);
    }
    // A hostile length field changes nothing: the data's end decides.
    std::vector<uint8_t> liar = WriteSwf(Movie550x400(MovieCompression::Zlib));
    liar[4] = liar[5] = liar[6] = liar[7] = 0xFF;
    const Result<std::vector<uint8_t>> movie = UncompressedMovie(liar);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->size(), plain.size());
    EXPECT_FALSE(UncompressedMovie(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}));

    // An LZMA movie whose properties ask for a 4 GiB dictionary is refused, not allocated.
    std::vector<uint8_t> greedy = WriteSwf(Movie550x400(MovieCompression::Lzma));
    greedy[13] = greedy[14] = greedy[15] = greedy[16] = 0xFF;
    const Result<std::vector<uint8_t>> refused = UncompressedMovie(greedy);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("MiB"), std::string::npos) << refused.error().message;
}

} // namespace
} // namespace tessaviro::testing
