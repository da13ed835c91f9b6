/*
 * Turns a PackageContent into package bytes in three passes. Prepare checks sizes and compresses
 * each file that is to be stored compressed. Layout then walks the content in package order,
 * working out every offset, table record and header field into a Plan of pieces. Emit writes those
 * pieces to a Sink. BuildPackage sends the plan to a vector in memory, while WritePackage sends it
 * to an OutputFile after the player's bytes and then commits. Because the plan is fixed before any
 * byte is written, both paths get the same sequence of writes.
 */
#include "package/PackageWriter.h"

#include "package/PackageOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <zlib.h>

namespace tessaviro {
namespace {

// Every position and size the format stores is a signed 32-bit number counted from the
// data start, so no byte of a package may lie beyond this.
constexpr int64_t kMaxPackage = std::numeric_limits<int32_t>::max();

// How much input zlib is given at a time: its counters are 32 bits wide.
constexpr size_t kDeflateInput = size_t(1) << 30;

// A null pointer means the caller gave no way to cancel.
bool IsCancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// An Ext may fill all kExtSize bytes, but each text may use at most kShortTextSize - 1 bytes. Only
// slide and melody records pass through here.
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

// One zlib stream fed in pieces; the same bytes as one call over the whole input.
class Deflater {
public:
    // ok_ becomes true only when deflateInit succeeds, so after a failed init every Add and Finish
    // fails without running deflate.
    explicit Deflater(int level) { ok_ = deflateInit(&stream_, level) == Z_OK; }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream_); }

    // Gives zlib at most kDeflateInput bytes per Run because avail_in is a 32-bit uInt; e.g. 3 GiB
    // of input goes in as three 1 GiB pieces. Once a piece fails, ok_ stays false and the rest is
    // skipped.
    bool Add(std::span<const uint8_t> input) {
        while (ok_ && !input.empty()) {
            const size_t n = std::min(input.size(), kDeflateInput);
            ok_ = Run(input.first(n), Z_NO_FLUSH);
            input = input.subspan(n);
        }
        return ok_;
    }

    // The whole stream, or nothing when zlib failed.
    std::vector<uint8_t> Finish() && {
        if (!ok_ || !Run({}, Z_FINISH)) {
            return {};
        }
        out_.resize(stream_.total_out);
        return std::move(out_);
    }

private:
    // Writes always go to out_ at total_out, so the output stays one contiguous buffer, grown
    // whenever zlib has filled it. With Z_NO_FLUSH this returns once all input is taken and zlib
    // still had room, so nothing is held back for lack of space. With Z_FINISH it loops until
    // Z_STREAM_END. Z_BUF_ERROR only means no progress was possible this round.
    bool Run(std::span<const uint8_t> input, int flush) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        for (;;) {
            // Grows by half, at least to 64 KiB; e.g. a full 65536-byte buffer becomes 98304
            // bytes.
            if (out_.size() == stream_.total_out) {
                out_.resize(std::max<size_t>(out_.size() * 3 / 2, size_t(1) << 16));
            }
            stream_.next_out = out_.data() + stream_.total_out;
            // avail_out is 32 bits too, so the free space offered is capped like the input.
            stream_.avail_out =
                static_cast<uInt>(std::min<size_t>(out_.size() - stream_.total_out, kDeflateInput));
            const int result = deflate(&stream_, flush);
            if (result == Z_STREAM_END) {
                return true;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return false;
            }
            if (flush == Z_NO_FLUSH && stream_.avail_in == 0 && stream_.avail_out != 0) {
                return true;
            }
        }
    }

    z_stream stream_{};
    bool ok_ = false;
    std::vector<uint8_t> out_;
};

// A stored file made ready for the layout: its stored size known, its bytes in memory
// (given, or compressed here) or still in its file.
struct Blob {
    PartRef part;
    // MakeBlob sets exactly one of memory and file, and both point into the PackageContent, which
    // must outlive the blob.
    const std::vector<uint8_t>* memory = nullptr;
    const FileRef* file = nullptr;
    bool compressed = false;
    bool reported = true; // given to WriteControl::stored when done
    // Filled only by Compress; when compressed, Stored() counts these bytes instead of size.
    std::vector<uint8_t> deflated;
    int64_t size = 0; // of the content, uncompressed

    int64_t Stored() const { return compressed ? static_cast<int64_t>(deflated.size()) : size; }
    // For a file this gives e.g. "slide 3 (path)", so errors show both the part and the file.
    std::string Name() const { return file ? PartName(part) + " (" + file->path + ")" : PartName(part); }
};

// A FileRef wins over data. The size then comes from the FileRef's recorded size, not from the
// file as it is now.
Blob MakeBlob(PartRef part, const std::vector<uint8_t>& data, const std::optional<FileRef>& file,
              bool compressed) {
    Blob b;
    b.part = part;
    b.compressed = compressed;
    if (file) {
        b.file = &*file;
        b.size = file->size;
    } else {
        b.memory = &data;
        b.size = static_cast<int64_t>(data.size());
    }
    return b;
}

// Binds the part into the write's chunk callback. The lambda keeps a reference to control, so the
// ChunkControl must not outlive it. Without a chunk callback, progress stays empty.
ChunkControl Chunks(const WriteControl& control, const PartRef& part) {
    ChunkControl out;
    out.cancel = control.cancel;
    if (control.chunk) {
        out.progress = [&control, part](int64_t done) { control.chunk(part, done); };
    }
    return out;
}

// Compresses the blob's content (read in chunks when it is a file's), keeping only
// what is stored.
Status Compress(Blob& b, int level, const ChunkControl& control) {
    // Add's result is not needed here: a failure leaves ok_ false, so Finish returns an empty
    // vector and the empty check below reports it. A finished zlib stream is never empty, since it
    // always carries a header.
    Deflater deflater(level);
    if (b.memory != nullptr) {
        deflater.Add(*b.memory);
    } else if (Status s = ReadFileChunks(*b.file, control,
                                         [&](std::span<const uint8_t> chunk) -> Status {
                                             deflater.Add(chunk);
                                             return {};
                                         });
               !s) {
        // A read failure comes back with the part's name attached.
        return std::move(s).About(PartName(b.part));
    }
    b.deflated = std::move(deflater).Finish();
    if (b.deflated.empty()) {
        return Fail(b.Name(), "cannot compress it");
    }
    return {};
}

// Every stored file of the content, in the order the package holds them.
struct Blobs {
    Blob flashPlayer, preview, banner, background;
    std::vector<Blob> slides, masks, melodies;

    // Visits the blobs in package order: the three leading sections, slide files, mask files,
    // background, melody files. As a result, compression and its reports happen in that order.
    template <class F>
    void ForEach(F f) {
        for (Blob* b : {&flashPlayer, &preview, &banner}) {
            f(*b);
        }
        std::for_each(slides.begin(), slides.end(), f);
        std::for_each(masks.begin(), masks.end(), f);
        f(background);
        std::for_each(melodies.begin(), melodies.end(), f);
    }
};

// Index i is the item's position in the content, so the first slide is reported and named as
// "slide 0".
template <class Source>
std::vector<Blob> ItemBlobs(const std::vector<Source>& sources, PackagePart part) {
    std::vector<Blob> out;
    out.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        out.push_back(MakeBlob({part, i}, sources[i].data, sources[i].file, sources[i].compressed));
    }
    return out;
}

Blob SectionBlob(PackagePart part, const std::vector<uint8_t>& data, const std::optional<FileRef>& file,
                 bool compressed) {
    Blob b = MakeBlob({part, 0}, data, file, compressed);
    // A section with neither a file nor bytes is not reported, and Place adds no piece for it
    // while its stored size is zero.
    b.reported = file.has_value() || !data.empty();
    return b;
}

// Runs before anything is compressed or written. It rejects texts that cannot fit their fixed
// fields or the two-byte length prefix of the texts block; 65535 is the largest length two bytes
// hold.
Status CheckContent(const PackageContent& c) {
    for (size_t i = 0; i < c.slides.size(); ++i) {
        if (Status s = CheckRecordTexts(PartName({PackagePart::Slide, i}), c.slides[i].record); !s) {
            return s;
        }
    }
    for (size_t i = 0; i < c.melodies.size(); ++i) {
        if (Status s = CheckRecordTexts(PartName({PackagePart::Melody, i}), c.melodies[i].record); !s) {
            return s;
        }
    }
    if (c.header.BackgroundExt.size() > size_t(kExtSize)) {
        return Fail("header", "BackgroundExt is longer than 5 bytes");
    }
    // The magic fills the trailer after the header, so its length must match kMagicSize exactly.
    if (c.magic.size() != size_t(kMagicSize)) {
        return Fail("the magic must be exactly 10 bytes");
    }
    for (const std::string& s : c.extra.Strings()) {
        if (s.size() > 65535) {
            return Fail("texts", "a text is longer than 65535 bytes");
        }
    }
    return {};
}

// The stored files of the content with their stored sizes known: what is compressed is
// compressed now, one file at a time.
Result<Blobs> Prepare(const PackageContent& c, const WriteControl& control) {
    Blobs b;
    b.flashPlayer = SectionBlob(PackagePart::FlashPlayer, c.flashPlayer, c.flashPlayerFile, false);
    b.preview = SectionBlob(PackagePart::Preview, c.preview, c.previewFile, false);
    b.banner = SectionBlob(PackagePart::Banner, c.banner, c.bannerFile, false);
    b.slides = ItemBlobs(c.slides, PackagePart::Slide);
    b.masks = ItemBlobs(c.masks, PackagePart::Mask);
    b.background = SectionBlob(PackagePart::Background, c.background, c.backgroundFile, false);
    // The background is always stored compressed, an empty one as nothing at all.
    b.background.compressed = b.background.size > 0;
    b.melodies = ItemBlobs(c.melodies, PackagePart::Melody);

    // status starts as success. After the first failure the remaining visits return at once, so
    // the first error is the one returned.
    Status status;
    b.ForEach([&](Blob& blob) {
        if (!status) {
            return;
        }
        // The uncompressed size is checked, so a file over kMaxPackage fails even if it would
        // compress below it.
        if (blob.size > kMaxPackage) {
            status = Fail(blob.Name(), "the file is larger than a package can hold");
        } else if (blob.compressed) {
            // Cancel is looked at here before each file is compressed.
            if (IsCancelled(control.cancel)) {
                status = Fail("cancelled");
            } else if (status = Compress(blob, c.compressionLevel, Chunks(control, blob.part));
                       status && control.stored && blob.reported) {
                control.stored(blob.part);
            }
        }
    });
    if (!status) {
        return status;
    }
    return b;
}

// One piece of the package in the order written: bytes the layout made, a run of
// zero bytes, or a stored file.
struct Piece {
    // Emit tells the kind by a non-null blob first, then by zeros above 0, and otherwise writes
    // bytes.
    std::vector<uint8_t> bytes;
    int64_t zeros = 0;
    const Blob* blob = nullptr;
};

struct Plan {
    std::vector<Piece> pieces;
    PackageLayout layout; // the offsets; no bytes
};

// The layout walk: where everything goes and what the tables and the header say, before
// a byte is written. Both the package in memory and the streamed one are written from it.
class Layout {
public:
    // Holds a reference to the content. A Layout serves one Lay, which moves its plan out.
    explicit Layout(const PackageContent& c) : c_(c) {}

    // Walks the package in storage order, reading each offset from at_ before the pieces that
    // follow are added. The header is encoded last because its sizes and counts come from the
    // walk; each one is replaced by its override when given.
    Result<Plan> Lay(const Blobs& b) {
        PackageLayout& out = plan_.layout;
        for (const Blob* section : {&b.flashPlayer, &b.preview, &b.banner}) {
            if (Status s = Place(*section); !s) {
                return s;
            }
        }
        out.slideTable = at_;
        auto slides = Table<PackageItem, kItemRecordSize>(c_.slides, b.slides, c_.slideTablePadding, 0,
                                                          EncodeItemRecord);
        if (!slides) {
            return slides.status();
        }
        out.maskTable = at_;
        auto masks =
            Table<PackageMask, kMaskRecordSize>(c_.masks, b.masks, c_.maskTablePadding, 0, EncodeMaskRecord);
        if (!masks) {
            return masks.status();
        }
        out.background = at_;
        if (Status s = Place(b.background); !s) {
            return s;
        }
        // Melody records count Start from the melody section's own start, so origin is that
        // offset. E.g. with the section at 5000 and its first file at 5200, the record stores
        // Start 200. Slides and masks count from 0, the data start.
        out.melodySection = at_;
        auto melodies = Table<PackageItem, kItemRecordSize>(c_.melodies, b.melodies, c_.melodySectionPadding,
                                                            out.melodySection, EncodeItemRecord);
        if (!melodies) {
            return melodies.status();
        }

        out.extraData = at_;
        std::vector<uint8_t> texts;
        // Each text is a two-byte little-endian length followed by its bytes; e.g. a 300-byte text
        // starts 2C 01.
        for (const std::string& s : c_.extra.Strings()) {
            texts.push_back(uint8_t(s.size()));
            texts.push_back(uint8_t(s.size() >> 8));
            texts.insert(texts.end(), s.begin(), s.end());
        }
        const auto textsSize = static_cast<int64_t>(texts.size());
        // The trailer is included so the header and magic also stay under the limit. The texts end
        // where the header begins.
        if (at_ + textsSize + kTrailerSize > kMaxPackage) {
            return Fail("texts", "the package would pass 2 GiB - 1 bytes");
        }
        Add({std::move(texts)});
        out.header = at_;
        // total counts every byte from the data start through the magic; DataSize stores it unless
        // overridden.
        const int64_t total = out.header + kTrailerSize;

        PackageHeader h = c_.header;
        const LayoutOverrides& o = c_.overrides;
        // The casts stay in range because every size and offset reaching here passed a check
        // against kMaxPackage, either in Prepare or during the walk.
        h.DataSize = o.DataSize.value_or(static_cast<int32_t>(total));
        h.SlideCount = o.SlideCount.value_or(static_cast<int32_t>(c_.slides.size()));
        h.MelodyCount = o.MelodyCount.value_or(static_cast<int32_t>(c_.melodies.size()));
        h.MaskCount = o.MaskCount.value_or(static_cast<int32_t>(c_.masks.size()));
        h.FlashPlayerSize = o.FlashPlayerSize.value_or(static_cast<int32_t>(b.flashPlayer.Stored()));
        h.PreviewImageSize = o.PreviewImageSize.value_or(static_cast<int32_t>(b.preview.Stored()));
        h.BannerImageSize = o.BannerImageSize.value_or(static_cast<int32_t>(b.banner.Stored()));
        h.SlideTableSize = o.SlideTableSize.value_or(static_cast<int32_t>(*slides));
        h.MaskTableSize = o.MaskTableSize.value_or(static_cast<int32_t>(*masks));
        h.BackgroundStoredSize = o.BackgroundStoredSize.value_or(static_cast<int32_t>(b.background.Stored()));
        h.BackgroundSize = o.BackgroundSize.value_or(static_cast<int32_t>(b.background.size));
        h.MelodySectionSize = o.MelodySectionSize.value_or(static_cast<int32_t>(*melodies));

        // The header is encoded into the first kHeaderSize bytes and the magic is copied right
        // after it.
        std::vector<uint8_t> trailer(kTrailerSize);
        EncodeHeader(h, std::span<uint8_t, kHeaderSize>(trailer.data(), kHeaderSize));
        std::copy(c_.magic.begin(), c_.magic.end(), trailer.begin() + kHeaderSize);
        Add({std::move(trailer)});
        return std::move(plan_);
    }

private:
    // at_ always equals the byte count of all pieces added so far; that is why offsets are taken
    // from it.
    void Add(Piece piece) {
        at_ +=
            static_cast<int64_t>(piece.bytes.size()) + piece.zeros + (piece.blob ? piece.blob->Stored() : 0);
        plan_.pieces.push_back(std::move(piece));
    }

    // Written as size > kMaxPackage - at_ so the sum cannot overflow. E.g. with at_ at
    // 2,000,000,000, any size above 147,483,647 fails.
    Status Fits(const std::string& what, int64_t size) const {
        if (size > kMaxPackage - at_) {
            return Fail(what, "the package would pass 2 GiB - 1 bytes");
        }
        return {};
    }

    // A file of no bytes still has its piece: one to check (it must still be empty) and
    // to report.
    Status Place(const Blob& b) {
        if (b.Stored() == 0 && !b.reported) {
            return {};
        }
        if (Status s = Fits(b.Name(), b.Stored()); !s) {
            return s;
        }
        Add({{}, 0, &b});
        return {};
    }

    // The records of a table, then their files; gives the section's size. `origin` is
    // the offset the records' Start counts from.
    template <class Source, int32_t RecordSize, class Encode>
    Result<int64_t> Table(const std::vector<Source>& sources, const std::vector<Blob>& blobs, int32_t padding,
                          int64_t origin, Encode encode) {
        // A section is its records, then the padding zeros, then each item's stored file in order.
        // E.g. with RecordSize 100, 2 records, padding 8 and the section at 1000, file 0 starts at
        // 1208. File 1 starts after file 0's stored bytes.
        const int64_t sectionStart = at_;
        // Negative padding counts as none. ItemBlobs made blobs the same length as sources, so
        // blobs[i] matches sources[i].
        const int64_t recordsSize = int64_t(sources.size()) * RecordSize + std::max(padding, 0);
        if (Status s = Fits(sources.empty() ? "a table" : PartName(blobs[0].part), recordsSize); !s) {
            return s;
        }
        std::vector<uint8_t> records(static_cast<size_t>(int64_t(sources.size()) * RecordSize));
        int64_t fileOffset = at_ + recordsSize;
        for (size_t i = 0; i < sources.size(); ++i) {
            const int64_t stored = blobs[i].Stored();
            // Each file is checked before its offset is stored, in the same overflow-safe form
            // Fits uses.
            if (stored > kMaxPackage - fileOffset) {
                return Fail(blobs[i].Name(), "the package would pass 2 GiB - 1 bytes");
            }
            auto record = sources[i].record;
            // Each field takes the item's override when set. Otherwise Size is the uncompressed
            // length, and StoredSize is the compressed length or 0 for a file stored as is.
            record.Start = sources[i].Start.value_or(static_cast<int32_t>(fileOffset - origin));
            record.Size = sources[i].Size.value_or(static_cast<int32_t>(blobs[i].size));
            record.StoredSize = sources[i].StoredSize.value_or(
                blobs[i].compressed ? static_cast<int32_t>(blobs[i].deflated.size()) : 0);
            encode(record, std::span<uint8_t, RecordSize>(records.data() + i * RecordSize, RecordSize));
            fileOffset += stored;
        }
        Add({std::move(records)});
        if (padding > 0) {
            Add({{}, padding});
        }
        for (const Blob& b : blobs) {
            Add({{}, 0, &b});
        }
        // The section size includes the padding and the files, not just the records.
        return at_ - sectionStart;
    }

    const PackageContent& c_;
    Plan plan_;
    int64_t at_ = 0;
};

Result<Plan> PlanPackage(const PackageContent& c, const Blobs& blobs) {
    return Layout(c).Lay(blobs);
}

// Where the plan's pieces go: the package in memory, or the output file.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Status Write(std::span<const uint8_t> bytes) = 0;
    virtual Status WriteZeros(int64_t count) = 0;
    virtual Status Copy(const FileRef& file, const ChunkControl& control) = 0;
};

class MemorySink final : public Sink {
public:
    explicit MemorySink(std::vector<uint8_t>& out) : out_(out) {}
    Status Write(std::span<const uint8_t> bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return {};
    }
    Status WriteZeros(int64_t count) override {
        out_.resize(out_.size() + static_cast<size_t>(count), 0);
        return {};
    }
    Status Copy(const FileRef& file, const ChunkControl& control) override {
        // Appends each chunk to the vector as it is read.
        return ReadFileChunks(file, control, [this](std::span<const uint8_t> chunk) { return Write(chunk); });
    }

private:
    std::vector<uint8_t>& out_;
};

class FileSink final : public Sink {
public:
    explicit FileSink(OutputFile& out) : out_(out) {}
    Status Write(std::span<const uint8_t> bytes) override { return out_.Write(bytes); }
    Status WriteZeros(int64_t count) override { return out_.WriteZeros(count); }
    Status Copy(const FileRef& file, const ChunkControl& control) override {
        return out_.Copy(file, control);
    }

private:
    OutputFile& out_;
};

// Writes the pieces in plan order and checks cancel before each one. A compressed blob writes its
// deflated bytes; a plain one writes its memory or a chunked copy of its file. Plain files are
// reported once written, while compressed ones were already reported by Prepare.
Status Emit(const Plan& plan, Sink& sink, const WriteControl& control) {
    for (const Piece& piece : plan.pieces) {
        if (IsCancelled(control.cancel)) {
            return Fail("cancelled");
        }
        Status s;
        const Blob* b = piece.blob;
        if (b == nullptr) {
            s = piece.zeros > 0 ? sink.WriteZeros(piece.zeros) : sink.Write(piece.bytes);
        } else if (b->compressed) {
            s = sink.Write(b->deflated);
        } else if (b->memory != nullptr) {
            s = sink.Write(*b->memory);
        } else {
            // About attaches the part's name to a failed copy.
            s = sink.Copy(*b->file, Chunks(control, b->part)).About(PartName(b->part));
        }
        if (!s) {
            return s;
        }
        if (b != nullptr && !b->compressed && b->reported && control.stored) {
            control.stored(b->part);
        }
    }
    return {};
}

} // namespace

// Used in errors, reports and Blob::Name; items carry their index, e.g. {Mask, 2} gives "mask 2".
std::string PartName(const PartRef& ref) {
    switch (ref.part) {
    case PackagePart::FlashPlayer:
        return "flash player";
    case PackagePart::Preview:
        return "preview";
    case PackagePart::Banner:
        return "banner";
    case PackagePart::Background:
        return "background";
    case PackagePart::Slide:
        return "slide " + std::to_string(ref.index);
    case PackagePart::Mask:
        return "mask " + std::to_string(ref.index);
    case PackagePart::Melody:
        return "melody " + std::to_string(ref.index);
    }
    return {};
}

// An empty result means zlib failed.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level) {
    Deflater deflater(level);
    deflater.Add(data);
    return std::move(deflater).Finish();
}

// Prepare and Emit get an empty WriteControl here, so nothing is reported and nothing can cancel.
Result<PackageLayout> BuildPackage(const PackageContent& c) {
    if (Status s = CheckContent(c); !s) {
        return s;
    }
    Result<Blobs> blobs = Prepare(c, {});
    if (!blobs) {
        return blobs.status();
    }
    Result<Plan> plan = PlanPackage(c, *blobs);
    if (!plan) {
        return plan.status();
    }
    PackageLayout out = std::move(plan->layout);
    // Reserves the full size the plan computed, header offset plus trailer, so appending never
    // reallocates.
    out.bytes.reserve(static_cast<size_t>(out.header + kTrailerSize));
    MemorySink sink(out.bytes);
    if (Status s = Emit(*plan, sink, {}); !s) {
        return s;
    }
    return out;
}

// Content, the player's size, compression and the layout are all settled before the output file is
// created, so these failures leave nothing behind.
Status WritePackage(const PackageContent& content, const std::string& outPath, const std::string& playerPath,
                    const WriteControl& control) {
    if (Status s = CheckContent(content); !s) {
        return s;
    }
    std::optional<FileRef> player;
    if (!playerPath.empty()) {
        struct stat st {};
        if (::stat(playerPath.c_str(), &st) != 0) {
            return Fail("cannot open the player " + playerPath + ": " + std::strerror(errno));
        }
        player = FileRef{playerPath, static_cast<int64_t>(st.st_size)};
    }
    Result<Blobs> blobs = Prepare(content, control);
    if (!blobs) {
        return blobs.status();
    }
    Result<Plan> plan = PlanPackage(content, *blobs);
    if (!plan) {
        return plan.status();
    }
    // Mode 0777 only when a player leads the output; otherwise 0666.
    Result<OutputFile> out = OutputFile::Create(outPath, player ? 0777 : 0666);
    if (!out) {
        return out.status();
    }
    if (player) {
        // The player gets cancel but no chunk callback, since it has no PartRef to report.
        if (Status s = out->Copy(*player, {control.cancel, {}}); !s) {
            return std::move(s).About("the player");
        }
    }
    FileSink sink(*out);
    if (Status s = Emit(*plan, sink, control); !s) {
        return s;
    }
    // Only this step puts the finished file in place; every earlier return skips it.
    return out->Commit();
}

} // namespace tessaviro
