#include "flash/MovieHeader.h"

#include "flash/MovieFile.h"

#include <algorithm>

namespace tessaviro {

namespace {

constexpr size_t kHeaderAt = 8;
// Enough compressed bytes for 17 uncompressed ones, with room for a stored block's
// framing or an LZMA header.
constexpr size_t kCompressedStart = 4096;

// The `count` bits from bit `first` on, most significant first, as an unsigned number.
uint32_t Bits(const MovieHeader& header, int first, int count) {
    uint32_t value = 0;
    for (int bit = first; bit < first + count; ++bit) {
        const int byte = bit / 8;
        value = value << 1 | ((header[static_cast<size_t>(byte)] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

int BitsPerField(const MovieHeader& header) {
    return header[0] >> 3;
}

} // namespace

Result<MovieHeader> ReadMovieHeader(const std::string& path) {
    Result<std::vector<uint8_t>> start = ReadFileStart(path, kCompressedStart);
    if (!start) {
        return start.error();
    }
    // A signature other than the three a movie has is read as it is, uncompressed.
    const Result<MovieCompression> kind = MovieCompressionOf(*start);
    if (kind && *kind != MovieCompression::None) {
        start = UncompressedMovie(*start, sizeof(MovieHeader));
        if (!start) {
            return Failure{path, start.error().message};
        }
    }
    if (start->size() < kHeaderAt + sizeof(MovieHeader)) {
        return Fail(path, "the movie is too short to hold its frame size");
    }
    MovieHeader header{};
    std::copy_n(start->begin() + kHeaderAt, header.size(), header.begin());
    return header;
}

int32_t MovieWidth(const MovieHeader& header) {
    const int n = BitsPerField(header);
    return static_cast<int32_t>(Bits(header, n + 4, n + 1) / 20);
}

int32_t MovieHeight(const MovieHeader& header) {
    const int n = BitsPerField(header);
    return static_cast<int32_t>(Bits(header, 3 * n + 4, n + 1) / 20);
}

} // namespace tessaviro
