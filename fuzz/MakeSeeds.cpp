// Writes a few small packages into DIR as the fuzzer's seed corpus: plain and
// compressed items of every kind, texts, padding, a player in front.
#include "package/PackageWriter.h"

#include <cstdio>
#include <string>

using namespace tessaviro;

namespace {

// Fills n bytes with a fixed pattern, each byte being seed + 7i + i/8 wrapped to a byte, so the
// same arguments always give the same bytes; for seed 4, byte 9 is 4 + 63 + 1 = 68.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 3));
    }
    return out;
}

// Only the extension, caption, data and compression flag are set; every other record field keeps
// its default.
PackageItem Item(const char* ext, size_t n, uint8_t seed, bool compressed) {
    PackageItem item;
    item.record.Ext = ext;
    item.record.Caption = "caption";
    item.data = Bytes(n, seed);
    item.compressed = compressed;
    return item;
}

bool Save(const std::string& dir, const char* name, const PackageContent& c, size_t playerBytes = 0) {
    auto built = BuildPackage(c);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().Text().c_str());
        return false;
    }
    // The player bytes use seed 99 and go before the package; with playerBytes 0 the file is the
    // package alone.
    std::vector<uint8_t> out = Bytes(playerBytes, 99);
    out.insert(out.end(), built->bytes.begin(), built->bytes.end());
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose runs before ok is tested, so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: package_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    PackageContent empty;
    PackageContent rich;
    rich.extra.Title = "Seed";
    rich.extra.Effect = {1, 2, 3, 116};
    rich.header.BackgroundExt = ".jpeg";
    rich.header.PlayOneRandom = true;
    rich.flashPlayer = Bytes(40, 1);
    rich.preview = Bytes(50, 2);
    rich.banner = Bytes(60, 3);
    rich.background = Bytes(300, 4);
    rich.slides = {Item(".jpg", 200, 5, false), Item(".mpeg", 400, 6, true)};
    rich.masks = {{MaskRecord{0, 0, 0, 1, {}}, Bytes(30, 7), true, {}, {}, {}}};
    rich.melodies = {Item(".mid", 100, 8, false), Item(".mp3", 120, 9, true)};
    PackageContent padded = rich;
    padded.slideTablePadding = 64;
    padded.melodySectionPadding = 16;
    padded.melodies[0].Start = 0;
    PackageContent short_stream = rich;
    // Declares 1000 bytes for a slide whose data holds 400.
    short_stream.slides[1].Size = 1000;
    // The && chain stops at the first file that fails, and main then returns 1.
    const bool ok = Save(dir, "empty.scr", empty) && Save(dir, "rich.scr", rich) &&
                    Save(dir, "padded.scr", padded, 100) && Save(dir, "short-stream.scr", short_stream);
    return ok ? 0 : 1;
}
