#include "package/PackageWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tessaviro {
namespace {

constexpr int64_t kMaxPackage = std::numeric_limits<int32_t>::max();

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Status CheckRecordTexts(const std::string& item, const ItemRecord& r) {
    if (r.Ext.size() > size_t(kExtSize)) {
        return Fail(item, "Ext \"" + r.Ext + "\" is longer than 5 bytes");
    }
    if (r.Caption.size() > size_t(kShortTextSize - 1)) {
        return Fail(item, "Caption is longer than 251 bytes");
    }
    if (r.CaptionFontName.size() > size_t(kShortTextSize - 1)) {
        return Fail(item, "CaptionFontName is longer than 251 bytes");
    }
    return {};
}

// A stored file: its bytes in the package and the Size / StoredSize it gets.
struct Stored {
    std::vector<uint8_t> bytes;
    int32_t size = 0;
    int32_t storedSize = 0;
};

Result<Stored> Store(const std::string& item, const std::vector<uint8_t>& data, bool compressed, int level) {
    if (static_cast<int64_t>(data.size()) > kMaxPackage) {
        return Fail(item, "the file is larger than a package can hold");
    }
    Stored s;
    s.size = static_cast<int32_t>(data.size());
    if (compressed) {
        s.bytes = Deflate(data, level);
        s.storedSize = static_cast<int32_t>(s.bytes.size());
    } else {
        s.bytes = data;
    }
    return s;
}

// Places the records of a table and then their files, returning the table section.
// `origin` is the offset the records' Start counts from.
template <class Source, int32_t RecordSize, class Encode>
Result<std::vector<uint8_t>> BuildTable(const std::vector<Source>& sources, const char* kind, int32_t padding,
                                        int64_t sectionOffset, int64_t origin, int level, Encode encode) {
    std::vector<Stored> stored;
    stored.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        auto s =
            Store(std::string(kind) + " " + std::to_string(i), sources[i].data, sources[i].compressed, level);
        if (!s) {
            return s.error();
        }
        stored.push_back(std::move(s).value());
    }
    const int64_t recordsEnd = int64_t(sources.size()) * RecordSize + std::max(padding, 0);
    std::vector<uint8_t> section(static_cast<size_t>(recordsEnd), 0);
    int64_t fileOffset = sectionOffset + recordsEnd;
    for (size_t i = 0; i < sources.size(); ++i) {
        auto record = sources[i].record;
        if (fileOffset - origin > kMaxPackage) {
            return Fail("the package is larger than 2 GiB");
        }
        record.Start = sources[i].Start.value_or(static_cast<int32_t>(fileOffset - origin));
        record.Size = sources[i].Size.value_or(stored[i].size);
        record.StoredSize = sources[i].StoredSize.value_or(stored[i].storedSize);
        encode(record, std::span<uint8_t, RecordSize>(section.data() + i * RecordSize, RecordSize));
        fileOffset += static_cast<int64_t>(stored[i].bytes.size());
        Append(section, stored[i].bytes);
    }
    return section;
}

void WriteString16(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(uint8_t(text.size()));
    out.push_back(uint8_t(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        return {};
    }
    out.resize(bound);
    return out;
}

Result<PackageLayout> BuildPackage(const PackageContent& c) {
    for (size_t i = 0; i < c.slides.size(); ++i) {
        if (Status s = CheckRecordTexts("slide " + std::to_string(i), c.slides[i].record); !s) {
            return s;
        }
    }
    for (size_t i = 0; i < c.melodies.size(); ++i) {
        if (Status s = CheckRecordTexts("melody " + std::to_string(i), c.melodies[i].record); !s) {
            return s;
        }
    }
    if (c.header.BackgroundExt.size() > size_t(kExtSize)) {
        return Fail("header", "BackgroundExt is longer than 5 bytes");
    }
    if (c.magic.size() != size_t(kMagicSize)) {
        return Fail("the magic must be exactly 10 bytes");
    }
    const auto strings = c.extra.Strings();
    for (const std::string& s : strings) {
        if (s.size() > 65535) {
            return Fail("texts", "a text is longer than 65535 bytes");
        }
    }

    PackageLayout out;
    std::vector<uint8_t>& p = out.bytes;
    PackageHeader h = c.header;
    Append(p, c.flashPlayer);
    Append(p, c.preview);
    Append(p, c.banner);

    out.slideTable = static_cast<int64_t>(p.size());
    auto slides = BuildTable<PackageItem, kItemRecordSize>(
        c.slides, "slide", c.slideTablePadding, out.slideTable, 0, c.compressionLevel, EncodeItemRecord);
    if (!slides) {
        return slides.error();
    }
    Append(p, *slides);

    out.maskTable = static_cast<int64_t>(p.size());
    auto masks = BuildTable<PackageMask, kMaskRecordSize>(c.masks, "mask", c.maskTablePadding, out.maskTable,
                                                          0, c.compressionLevel, EncodeMaskRecord);
    if (!masks) {
        return masks.error();
    }
    Append(p, *masks);

    out.background = static_cast<int64_t>(p.size());
    std::vector<uint8_t> background;
    if (!c.background.empty()) {
        background = Deflate(c.background, c.compressionLevel);
    }
    Append(p, background);

    out.melodySection = static_cast<int64_t>(p.size());
    auto melodies = BuildTable<PackageItem, kItemRecordSize>(c.melodies, "melody", c.melodySectionPadding,
                                                             out.melodySection, out.melodySection,
                                                             c.compressionLevel, EncodeItemRecord);
    if (!melodies) {
        return melodies.error();
    }
    Append(p, *melodies);

    out.extraData = static_cast<int64_t>(p.size());
    for (const std::string& s : strings) {
        WriteString16(p, s);
    }
    out.header = static_cast<int64_t>(p.size());
    const int64_t total = out.header + kTrailerSize;
    if (total > kMaxPackage) {
        return Fail("the package is larger than 2 GiB");
    }

    const LayoutOverrides& o = c.overrides;
    h.DataSize = o.DataSize.value_or(static_cast<int32_t>(total));
    h.SlideCount = o.SlideCount.value_or(static_cast<int32_t>(c.slides.size()));
    h.MelodyCount = o.MelodyCount.value_or(static_cast<int32_t>(c.melodies.size()));
    h.MaskCount = o.MaskCount.value_or(static_cast<int32_t>(c.masks.size()));
    h.FlashPlayerSize = o.FlashPlayerSize.value_or(static_cast<int32_t>(c.flashPlayer.size()));
    h.PreviewImageSize = o.PreviewImageSize.value_or(static_cast<int32_t>(c.preview.size()));
    h.BannerImageSize = o.BannerImageSize.value_or(static_cast<int32_t>(c.banner.size()));
    h.SlideTableSize = o.SlideTableSize.value_or(static_cast<int32_t>(slides->size()));
    h.MaskTableSize = o.MaskTableSize.value_or(static_cast<int32_t>(masks->size()));
    h.BackgroundStoredSize = o.BackgroundStoredSize.value_or(static_cast<int32_t>(background.size()));
    h.BackgroundSize = o.BackgroundSize.value_or(static_cast<int32_t>(c.background.size()));
    h.MelodySectionSize = o.MelodySectionSize.value_or(static_cast<int32_t>(melodies->size()));

    std::array<uint8_t, kHeaderSize> header{};
    EncodeHeader(h, header);
    p.insert(p.end(), header.begin(), header.end());
    p.insert(p.end(), c.magic.begin(), c.magic.end());
    return out;
}

Status WritePackage(const PackageContent& content, const std::string& outPath,
                    const std::string& playerPath) {
    auto built = BuildPackage(content);
    if (!built) {
        return built.status();
    }
    std::vector<uint8_t> player;
    if (!playerPath.empty()) {
        int fd = ::open(playerPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return Fail("cannot open the player " + playerPath + ": " + std::strerror(errno));
        }
        uint8_t buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                ::close(fd);
                return Fail("cannot read the player " + playerPath + ": " + std::strerror(errno));
            }
            if (n == 0) {
                break;
            }
            player.insert(player.end(), buffer, buffer + n);
        }
        ::close(fd);
    }

    const std::string temp = outPath + ".part-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    playerPath.empty() ? 0666 : 0777);
    if (fd < 0) {
        return Fail("cannot create " + outPath + ": " + std::strerror(errno));
    }
    bool ok = true;
    for (const std::vector<uint8_t>* part : {&player, &built->bytes}) {
        size_t done = 0;
        while (ok && done < part->size()) {
            ssize_t n = ::write(fd, part->data() + done, part->size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    const int writeErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), outPath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return Fail("cannot write " + outPath + ": " + std::strerror(ok ? errno : writeErrno));
    }
    return {};
}

} // namespace tessaviro
