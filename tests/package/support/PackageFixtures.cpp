/*
 * Helpers for package tests: a temporary directory that deletes itself, repeatable filler bytes,
 * whole-file reads and writes, a sorted listing of a directory tree, and ready-made package
 * content. RichContent builds its slides and melodies through Item and fills every blob with
 * PatternBytes under its own seed, so the blobs differ. WriteFixture passes such content to
 * BuildPackage, writes the resulting bytes with WriteFileBytes, and returns the layout the builder
 * reported.
 */
#include "package/support/PackageFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <stdlib.h>

namespace tessaviro::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // mkdtemp replaces the trailing six X characters in place, so the pattern must end with them
    // and be held in a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "tessaviro-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    // pattern now holds the name of the directory that was created.
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> out(count);
    // The seed is mixed into the starting state, so seed 0 starts at x = 1. All arithmetic wraps
    // modulo 2^32 because x is uint32_t.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // Each byte is the top 8 bits of the state after one linear congruential step, so the same
        // count and seed always give the same bytes.
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream. A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc drops any previous content, so a shorter write leaves no old bytes at the end.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListTree(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    // recursive_directory_iterator gives no fixed order, so sorting makes listings comparable.
    // Directories appear in the listing alongside files.
    std::sort(names.begin(), names.end());
    return names;
}

PackageItem Item(const std::string& ext, std::vector<uint8_t> data, bool compressed) {
    PackageItem item;
    item.record.Ext = ext;
    item.data = std::move(data);
    item.compressed = compressed;
    return item;
}

PackageContent RichContent() {
    PackageContent c;
    c.header.Seconds = 7;
    c.header.DisplayOrder = 2;
    c.header.StartColor = 0x00112233;
    c.header.EndColor = 0x00445566;
    c.header.BackgroundStyle = 4;
    c.header.BackgroundExt = ".jpeg";
    c.header.PlayOneRandom = false;
    c.header.EffectSpeed = 9;
    c.extra.Title = "Rich \xE9t\xE9";
    c.extra.WebLink = "https://example.org/";
    c.extra.Unused[3] = "fourth unused";
    c.extra.Readme = std::string(300, 'r');
    c.extra.Effect = {1, 2, 116};
    c.flashPlayer = PatternBytes(100, 1);
    c.preview = PatternBytes(200, 2);
    c.banner = PatternBytes(300, 3);
    c.background = PatternBytes(5000, 4);
    c.slides.push_back(Item(".jpg", PatternBytes(1000, 10)));
    c.slides.push_back(Item(".mpeg", PatternBytes(3000, 11), true));
    // back() is the .mpeg slide just pushed, so only that slide gets a caption and a mask index.
    c.slides.back().record.Caption = "A caption";
    c.slides.back().record.MaskIndex = 1;
    c.slides.push_back(Item(".swf", PatternBytes(10, 12)));
    c.masks.push_back({MaskRecord{0, 0, 0, 0, {}}, PatternBytes(64, 20), false, {}, {}, {}});
    c.masks.push_back({MaskRecord{0, 0, 0, 1, {}}, PatternBytes(640, 21), true, {}, {}, {}});
    c.melodies.push_back(Item(".mid", PatternBytes(777, 30)));
    c.melodies.push_back(Item(".mp3", PatternBytes(4321, 31), true));
    return c;
}

PackageLayout WriteFixture(const PackageContent& content, const std::string& path) {
    auto built = BuildPackage(content);
    if (!built) {
        // ADD_FAILURE marks the test failed but lets it go on. The caller gets an empty layout,
        // and no file is written.
        ADD_FAILURE() << built.error().Text();
        return {};
    }
    WriteFileBytes(path, built->bytes);
    return *built;
}

} // namespace tessaviro::testing
