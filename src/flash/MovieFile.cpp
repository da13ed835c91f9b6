#include "flash/MovieFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <lzma.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

namespace tessaviro {

namespace {

constexpr size_t kPrefix = 8;               // signature, version, uncompressed length
constexpr size_t kLzmaPropertiesAt = 12;    // after the compressed length of a ZWS file
constexpr size_t kLzmaDataAt = 17;          // after the five LZMA property bytes
constexpr size_t kChunk = size_t{64} << 10; // output grows by this much at a time
// The LZMA decoder's memory, mostly its dictionary, whose size the movie names: a
// damaged or hostile one may ask for gigabytes. Movies' dictionaries are far smaller.
constexpr uint64_t kLzmaMemoryLimit = uint64_t{128} << 20;

uint32_t LittleEndian32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The output size to aim for: what the file says, within the limit. The stream's own
// end decides in the end; this only spares reallocations.
size_t ExpectedRest(std::span<const uint8_t> file, size_t limit) {
    const uint32_t total = LittleEndian32(file, 4);
    return std::min<size_t>(total > kPrefix ? total - kPrefix : 0, limit);
}

Result<std::vector<uint8_t>> Inflate(std::span<const uint8_t> data, size_t limit, size_t expected) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return Fail("the zlib decoder could not start");
    }
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
    std::vector<uint8_t> out;
    out.reserve(std::min(expected, kChunk * 16));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT32_MAX));
    int rc = Z_OK;
    while (out.size() < limit && rc == Z_OK) {
        const size_t used = out.size();
        out.resize(std::min(limit, used + kChunk));
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(out.size() - used);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            break; // the data ends early: keep what came out
        }
    }
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR && out.empty()) {
        return Fail("the compressed movie data is damaged");
    }
    return out;
}

Result<std::vector<uint8_t>> DecodeLzma(std::span<const uint8_t> file, size_t limit, size_t expected) {
    if (file.size() < kLzmaDataAt) {
        return Fail("the file ends inside its LZMA header");
    }
    // liblzma reads the old ".lzma" layout: the five property bytes, the uncompressed
    // size (all ones: unknown, so the end marker or the data's end stops it), the data.
    std::vector<uint8_t> input(file.begin() + kLzmaPropertiesAt, file.begin() + kLzmaDataAt);
    input.insert(input.end(), 8, 0xFF);
    input.insert(input.end(), file.begin() + kLzmaDataAt, file.end());
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&z, kLzmaMemoryLimit) != LZMA_OK) {
        return Fail("the LZMA decoder could not start");
    }
    std::unique_ptr<lzma_stream, decltype(&lzma_end)> guard(&z, &lzma_end);
    std::vector<uint8_t> out;
    out.reserve(std::min(expected, kChunk * 16));
    z.next_in = input.data();
    z.avail_in = input.size();
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK && out.size() < limit) {
        const size_t used = out.size();
        out.resize(std::min(limit, used + kChunk));
        z.next_out = out.data() + used;
        z.avail_out = out.size() - used;
        // LZMA_FINISH: the input is all there, so a missing end marker ends the data.
        rc = lzma_code(&z, LZMA_FINISH);
        out.resize(out.size() - z.avail_out);
    }
    if (rc == LZMA_MEMLIMIT_ERROR) {
        return Fail("the LZMA movie data asks for more than " + std::to_string(kLzmaMemoryLimit >> 20) +
                    " MiB to decompress");
    }
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && out.empty()) {
        return Fail("the LZMA movie data is damaged");
    }
    return out;
}

} // namespace

Result<MovieCompression> MovieCompressionOf(std::span<const uint8_t> file) {
    if (file.size() < 3 || file[1] != 'W' || file[2] != 'S') {
        return Fail("not a Flash movie (no FWS, CWS or ZWS signature)");
    }
    switch (file[0]) {
    case 'F':
        return MovieCompression::None;
    case 'C':
        return MovieCompression::Zlib;
    case 'Z':
        return MovieCompression::Lzma;
    default:
        return Fail("not a Flash movie (no FWS, CWS or ZWS signature)");
    }
}

Result<std::vector<uint8_t>> UncompressedMovie(std::span<const uint8_t> file, size_t limit) {
    const Result<MovieCompression> kind = MovieCompressionOf(file);
    if (!kind) {
        return kind.error();
    }
    if (file.size() < kPrefix) {
        return Fail("the file ends inside its first 8 bytes");
    }
    const size_t expected = ExpectedRest(file, limit);
    Result<std::vector<uint8_t>> rest = std::vector<uint8_t>();
    switch (*kind) {
    case MovieCompression::None:
        rest = std::vector<uint8_t>(file.begin() + kPrefix,
                                    file.begin() + kPrefix + std::min(limit, file.size() - kPrefix));
        break;
    case MovieCompression::Zlib:
        rest = Inflate(file.subspan(kPrefix), limit, expected);
        break;
    case MovieCompression::Lzma:
        rest = DecodeLzma(file, limit, expected);
        break;
    }
    if (!rest) {
        return rest.error();
    }
    std::vector<uint8_t> movie(file.begin(), file.begin() + kPrefix);
    movie.insert(movie.end(), rest->begin(), rest->end());
    return movie;
}

namespace {

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

Result<std::vector<uint8_t>> ReadUpTo(const File& f, const std::string& path, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(std::fread(bytes.data(), 1, count, f.get()));
    if (std::ferror(f.get())) {
        return Fail(path, "cannot be read");
    }
    return bytes;
}

} // namespace

Result<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t count) {
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        return Fail(path, std::strerror(errno));
    }
    return ReadUpTo(f, path, count);
}

Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t limit) {
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    struct stat st {};
    if (!f || ::fstat(::fileno(f.get()), &st) != 0) {
        return Fail(path, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(path, "is not a file");
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        return Fail(path, "is larger than " + std::to_string(limit >> 20) + " MiB");
    }
    return ReadUpTo(f, path, static_cast<size_t>(st.st_size));
}

} // namespace tessaviro
