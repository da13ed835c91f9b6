// A package back to a project: its files, and the manifest that rebuilds it. The
// manifest says what the writer cannot work out for itself (every setting and text,
// each item's stored form, the tables' padding, the zlib level) and overrides a layout
// value only where that reproduces the original without moving a byte. What no
// manifest can say is noted, one line each, and left to differ.
#include "ExtractProject.h"

#include "Items.h"
#include "package/PackageFields.h"
#include "package/PackageOutput.h"
#include "package/PackageReader.h"
#include "package/PackageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro::pkg {
namespace {

constexpr const char* kManifestName = "manifest.json";
constexpr int32_t kMaxPadding = 1 << 30; // what a manifest's padding takes

using Notes = std::vector<std::string>;

Status MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
            return Fail("cannot create the directory " + path + ": " + std::strerror(errno));
        }
    }
    struct stat st {};
    if ((::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) || ::stat(path.c_str(), &st) != 0) {
        return Fail("cannot create the directory " + path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail("cannot create the directory " + path + ": a file of that name is in the way");
    }
    return {};
}

// Writes `bytes` to a new file beside `path` and renames it into place.
Status WriteWhole(const std::string& path, const QByteArray& bytes) {
    Result<OutputFile> out = OutputFile::Create(path, 0666);
    if (!out) {
        return out.status();
    }
    if (Status s = out->Write({reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())});
        !s) {
        return s;
    }
    return out->Commit();
}

Result<std::vector<uint8_t>> ReadBytes(const SourceFile& source, int64_t position, int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (Status s = source.ReadAt(position, bytes); !s) {
        return s;
    }
    return bytes;
}

bool AllZero(const SourceFile& source, int64_t position, int64_t size) {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(size, 65536)));
    for (int64_t done = 0; done < size;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(size - done, int64_t(chunk.size())));
        if (!source.ReadAt(position + done, {chunk.data(), n}).ok() ||
            std::any_of(chunk.begin(), chunk.begin() + n, [](uint8_t b) { return b != 0; })) {
            return false;
        }
        done += int64_t(n);
    }
    return true;
}

// An item written into the folder.
struct Written {
    NamedItem item;
    int64_t length = 0; // of the file written
};

// ---- The zlib level ------------------------------------------------------------

// zlib notes the kind of level in the stream's second byte: 0 for levels 0 and 1, 1
// for 2 to 5, 2 for 6, 3 for 7 to 9. Streams the writer made carry it, so it narrows
// the levels to try before anything is compressed.
int LevelClass(int level) {
    return level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
}

// One compressed item and the question whether a level makes its stored stream.
class StoredStream {
public:
    StoredStream(const Package& package, const SourceFile& source, const Written& written)
        : package_(&package), source_(&source), written_(&written) {}

    const Written& Item() const { return *written_; }
    int64_t StoredSize() const { return written_->item.file.storedSize; }

    // The kind of level the stream's header claims; none when it is no zlib stream.
    std::optional<int> ClaimedClass() {
        const EmbeddedFile& f = written_->item.file;
        if (!header_) {
            auto two = f.storedSize >= 2 ? ReadBytes(*source_, f.position, 2)
                                         : Result<std::vector<uint8_t>>(Fail(""));
            header_ = two ? *two : std::vector<uint8_t>();
        }
        if (header_->size() != 2 || ((*header_)[0] & 0x0F) != 8) {
            return std::nullopt;
        }
        return (*header_)[1] >> 6;
    }

    bool MadeAtLevel(int level) {
        // The cheapest check first: a stream that says another kind of level, or is
        // no zlib stream at all, is made at none of these.
        if (ClaimedClass() != LevelClass(level)) {
            return false;
        }
        const EmbeddedFile& f = written_->item.file;
        const Result<std::vector<uint8_t>> data = f.size == 0
                                                      ? Result<std::vector<uint8_t>>(std::vector<uint8_t>())
                                                      : ExtractEmbeddedToMemory(*package_, f);
        if (!data) {
            return false;
        }
        const std::vector<uint8_t> made = Deflate(*data, level);
        if (int64_t(made.size()) != f.storedSize) {
            return false;
        }
        const auto stored = ReadBytes(*source_, f.position, f.storedSize);
        return stored && *stored == made;
    }

private:
    const Package* package_;
    const SourceFile* source_;
    const Written* written_;
    std::optional<std::vector<uint8_t>> header_;
};

struct LevelChoice {
    int level = 9;
    // The streams that level does not make, with another level that does, if any.
    std::vector<std::pair<const Written*, std::optional<int>>> misses;
};

// The one level that makes every stored stream; when there is none, the level that
// makes the most of them.
LevelChoice ChooseLevel(std::vector<StoredStream> streams) {
    LevelChoice choice;
    if (streams.empty()) {
        return choice;
    }
    std::stable_sort(streams.begin(), streams.end(), [](const StoredStream& a, const StoredStream& b) {
        return a.StoredSize() < b.StoredSize();
    });
    // The levels the streams' headers claim most first; within a kind, the higher
    // level (9, the writer's default, before 8 and 7).
    std::map<int, int> claims;
    for (StoredStream& s : streams) {
        if (const auto kind = s.ClaimedClass()) {
            ++claims[*kind];
        }
    }
    std::vector<int> order;
    for (int level = 9; level >= 0; --level) {
        order.push_back(level);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return claims[LevelClass(a)] > claims[LevelClass(b)]; });
    for (const int level : order) {
        if (std::all_of(streams.begin(), streams.end(),
                        [&](StoredStream& s) { return s.MadeAtLevel(level); })) {
            choice.level = level;
            return choice;
        }
    }
    // No level makes them all: count, for each level, the streams it makes.
    std::vector<std::vector<int>> madeBy(streams.size());
    std::map<int, size_t> counts;
    for (size_t i = 0; i < streams.size(); ++i) {
        for (const int level : order) {
            if (streams[i].MadeAtLevel(level)) {
                madeBy[i].push_back(level);
                ++counts[level];
            }
        }
    }
    size_t best = 0;
    for (const int level : order) {
        if (counts[level] > best) {
            best = counts[level];
            choice.level = level;
        }
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        if (std::find(madeBy[i].begin(), madeBy[i].end(), choice.level) == madeBy[i].end()) {
            choice.misses.emplace_back(
                &streams[i].Item(), madeBy[i].empty() ? std::nullopt : std::optional<int>(madeBy[i].front()));
        }
    }
    return choice;
}

// ---- Records ---------------------------------------------------------------------

bool IsComputed(std::string_view name) {
    static constexpr std::string_view computed[] = {
        "Start",
        "Size",
        "StoredSize",
        "DataSize",
        "SlideCount",
        "MelodyCount",
        "MaskCount",
        "SlideTableSize",
        "BackgroundStoredSize",
        "BackgroundSize",
        "MaskTableSize",
        "PreviewImageSize",
        "MelodySectionSize",
        "BannerImageSize",
        "FlashPlayerSize",
    };
    return std::find(std::begin(computed), std::end(computed), name) != std::end(computed);
}

// The record as a manifest holds it: its layout fields 0 (the writer computes them)
// and its reserved bytes zero (no manifest field keeps them).
template <class Record>
Record AsInManifest(Record record, std::span<const RecordField<Record>> rows, bool clearComputed) {
    for (const RecordField<Record>& row : rows) {
        if (row.IsReserved()) {
            std::visit([&](auto member) { record.*member = {}; }, row.member);
        } else if (clearComputed && IsComputed(row.name)) {
            WriteNumber(record, row, 0);
        }
    }
    return record;
}

// Notes each field whose stored bytes the record's values, written again, do not give
// back: reserved bytes, a flag stored as another byte than 0 or 1, bytes after a text.
template <class Record, size_t Size, class Encode>
void NoteUnsaidBytes(const std::string& item, const Record& decoded, const std::vector<uint8_t>& raw,
                     std::span<const RecordField<Record>> rows, Encode encode, Notes& notes) {
    std::array<uint8_t, Size> again{};
    encode(AsInManifest(decoded, rows, false), again);
    for (const RecordField<Record>& row : rows) {
        const auto begin = size_t(row.offset);
        const auto end = size_t(row.End());
        if (std::equal(raw.begin() + begin, raw.begin() + end, again.begin() + begin)) {
            continue;
        }
        const std::string name(row.name);
        switch (row.type.kind) {
        case FieldKind::Reserved:
            notes.push_back(item + ": the reserved bytes " + name +
                            " are not zero; a manifest cannot keep them (the rebuild stores zeros)");
            break;
        case FieldKind::Flag:
            notes.push_back(item + ": " + name + " is stored as the byte " + std::to_string(raw[begin]) +
                            "; a manifest keeps it as true (1)");
            break;
        default:
            notes.push_back(item + ": " + name + " holds bytes beyond its text that a manifest cannot keep");
            break;
        }
    }
}

// ---- Layout ---------------------------------------------------------------------

// One record of a table as stored, and its file if it has one.
struct Placed {
    int32_t Start = 0, Size = 0, StoredSize = 0;
    const Written* file = nullptr;
};

struct StorageOverrides {
    std::optional<int32_t> Start, Size, StoredSize;
};

struct TableSection {
    std::string kind;   // "slide"
    std::string name;   // "slide table"
    int64_t start = 0;  // file position of the section
    int64_t size = 0;   // as the header says
    int64_t origin = 0; // the file position a record's Start counts from
    int32_t recordSize = 0;
};

// Follows the table as the writer lays it out (records, padding, then each file right
// after the one before) and finds the padding that reproduces it, the overrides that
// reproduce the records' values, and what does not fit that layout.
int32_t PlanTable(const TableSection& t, const std::vector<Placed>& records,
                  std::vector<StorageOverrides>& out, const SourceFile& source, const SectionLayout& layout,
                  Notes& notes) {
    const int64_t recordsEnd = t.start + int64_t(records.size()) * t.recordSize;
    const auto firstFile =
        std::find_if(records.begin(), records.end(), [](const Placed& r) { return r.file; });
    // Without a file the section is records and padding; every empty record's Start
    // points past the padding.
    const int64_t padEnd = firstFile != records.end() ? t.origin + firstFile->Start : t.start + t.size;
    int64_t padding = padEnd - recordsEnd;
    if (padding < 0 || padding > kMaxPadding ||
        !RangeInside(recordsEnd, padding, layout.dataStart, layout.headerStart)) {
        padding = 0; // what lies there shows below as bytes before a file or at the section's end
    } else if (padding > 0 && !AllZero(source, recordsEnd, padding)) {
        notes.push_back(t.name + ": the " + std::to_string(padding) +
                        " bytes after its records are not all zero; a manifest's padding is zeros");
    }
    int64_t cursor = recordsEnd + padding;
    for (size_t i = 0; i < records.size(); ++i) {
        const Placed& r = records[i];
        const std::string item = t.kind + " " + std::to_string(i);
        StorageOverrides o;
        if (r.file) {
            const int64_t at = t.origin + r.Start;
            if (at > cursor) {
                notes.push_back(
                    item + ": the " + std::to_string(at - cursor) +
                    " bytes before its stored file belong to no item; the rebuild leaves them out");
            } else if (at < cursor) {
                notes.push_back(item + ": its stored file does not follow the one before it; the rebuild "
                                       "stores it there");
            }
            const bool compressed = r.StoredSize > 0;
            cursor = at + (compressed ? r.StoredSize : r.Size);
            // A stream that ends before Size gives a shorter file: Size is only a value.
            if (compressed && r.file->length != r.Size) {
                o.Size = r.Size;
            }
            if (!compressed && r.StoredSize != 0) {
                o.StoredSize = r.StoredSize;
            }
        } else {
            // An empty item takes no bytes: its values can be anything without moving any.
            if (int64_t(r.Start) != cursor - t.origin) {
                o.Start = r.Start;
            }
            if (r.Size != 0) {
                o.Size = r.Size;
            }
            if (r.StoredSize != 0) {
                o.StoredSize = r.StoredSize;
            }
        }
        out.push_back(o);
    }
    const int64_t end = t.start + t.size;
    if (cursor < end) {
        notes.push_back(t.name + ": the " + std::to_string(end - cursor) +
                        " bytes at its end belong to no item; the rebuild leaves them out");
    } else if (cursor > end) {
        notes.push_back(t.name + ": the header gives it " + std::to_string(t.size) +
                        " bytes, less than its records and files take; the rebuild gives it what they take");
    }
    return static_cast<int32_t>(padding);
}

template <class Target>
void SetOverrides(Target& target, const StorageOverrides& o) {
    target.Start = o.Start;
    target.Size = o.Size;
    target.StoredSize = o.StoredSize;
}

// The package's bytes (from the data start) against the rebuild's: the first package
// offset where they differ, if any.
std::optional<int64_t> FirstDifference(const SourceFile& source, int64_t dataStart,
                                       const std::vector<uint8_t>& rebuilt) {
    const int64_t length = source.Length() - dataStart;
    const int64_t common = std::min<int64_t>(length, int64_t(rebuilt.size()));
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(common, kCopyChunkSize)));
    for (int64_t done = 0; done < common;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(common - done, int64_t(chunk.size())));
        if (!source.ReadAt(dataStart + done, {chunk.data(), n}).ok()) {
            return done;
        }
        const auto mismatch = std::mismatch(chunk.begin(), chunk.begin() + n, rebuilt.begin() + done);
        if (mismatch.first != chunk.begin() + n) {
            return done + (mismatch.first - chunk.begin());
        }
        done += int64_t(n);
    }
    if (length != int64_t(rebuilt.size())) {
        return common;
    }
    return std::nullopt;
}

class ProjectWriter {
public:
    ProjectWriter(const Package& package, const SourceFile& source, std::string dir)
        : p_(package), source_(source), dir_(std::move(dir)) {}

    ExtractReport Run() {
        ExtractReport report;
        for (const NamedItem& item : ListItems(p_, true)) {
            if (!item.nameError.empty()) {
                report.failures.push_back({item.file.item, item.nameError});
                continue;
            }
            // Written under a temporary name and renamed when complete: a failing item
            // leaves nothing behind.
            if (Status s = ExtractEmbedded(p_, item.file, dir_ + "/" + item.name); !s) {
                report.failures.push_back(s.error());
                continue;
            }
            struct stat st {};
            const int64_t length = ::stat((dir_ + "/" + item.name).c_str(), &st) == 0 ? st.st_size : 0;
            written_.push_back({item, length});
            report.files.push_back(item.name);
        }
        if (!report.failures.empty()) {
            return report;
        }
        Manifest m = Plan(report.notes);
        if (report.notes.empty()) {
            CheckRebuild(m, report.notes);
        }
        if (Status s = WriteWhole(dir_ + "/" + kManifestName, WriteManifest(m)); !s) {
            report.failures.push_back(s.error());
            return report;
        }
        report.files.push_back(kManifestName);
        report.manifest = std::move(m);
        return report;
    }

private:
    const Written* Find(ItemKind kind, size_t index) const {
        for (const Written& w : written_) {
            if (w.item.kind == kind && w.item.index == index) {
                return &w;
            }
        }
        return nullptr;
    }

    QString Path(ItemKind kind) const {
        const Written* w = Find(kind, 0);
        return w ? QString::fromStdString(w->item.name) : QString();
    }

    std::vector<uint8_t> RawRecord(int64_t position, int32_t size) const {
        auto raw = ReadBytes(source_, position, size);
        return raw ? *raw : std::vector<uint8_t>(size_t(size), 0);
    }

    Manifest Plan(Notes& notes) {
        Manifest m;
        const PackageHeader& h = p_.header;
        const SectionLayout& l = p_.layout;
        m.header = AsInManifest(h, HeaderFields(), true);
        NoteUnsaidBytes<PackageHeader, kHeaderSize>("header", h, RawRecord(l.headerStart, kHeaderSize),
                                                    HeaderFields(), EncodeHeader, notes);
        m.extra = p_.extra;
        m.flashPlayer = Path(ItemKind::FlashPlayer);
        m.preview = Path(ItemKind::Preview);
        m.banner = Path(ItemKind::Banner);
        m.background = Path(ItemKind::Background);

        const LevelChoice level = ChooseLevel(Streams());
        m.compressionLevel = level.level;
        for (const auto& [written, other] : level.misses) {
            notes.push_back(written->item.file.item + ": " +
                            (other ? "stored at zlib level " + std::to_string(*other) + ", the others at " +
                                         std::to_string(level.level) + "; a manifest has one level for all"
                                   : std::string("no zlib level makes its stored stream from its file")) +
                            ", so the rebuild compresses it at level " + std::to_string(level.level));
        }

        m.slideTablePadding = Table(
            m.slides, p_.slides, ItemKind::Slide,
            {"slide", "slide table", l.slideTable, h.SlideTableSize, l.dataStart, kItemRecordSize}, notes);
        m.maskTablePadding =
            Table(m.masks, p_.masks, ItemKind::Mask,
                  {"mask", "mask table", l.maskTable, h.MaskTableSize, l.dataStart, kMaskRecordSize}, notes);
        m.melodySectionPadding = Table(m.melodies, p_.melodies, ItemKind::Melody,
                                       {"melody", "melody section", l.melodySection, h.MelodySectionSize,
                                        l.melodySection, kItemRecordSize},
                                       notes);
        // A negative count reads as an empty table: the value is kept as it is.
        const std::pair<int32_t, std::optional<int32_t> LayoutOverrides::*> counts[] = {
            {h.SlideCount, &LayoutOverrides::SlideCount},
            {h.MaskCount, &LayoutOverrides::MaskCount},
            {h.MelodyCount, &LayoutOverrides::MelodyCount},
        };
        for (const auto& [count, field] : counts) {
            if (count < 0) {
                m.overrides.*field = count;
            }
        }
        PlanBackground(m, notes);
        PlanTexts(notes);
        return m;
    }

    std::vector<StoredStream> Streams() const {
        std::vector<StoredStream> streams;
        for (const Written& w : written_) {
            if (w.item.file.compressed) {
                streams.emplace_back(p_, source_, w);
            }
        }
        return streams;
    }

    template <class Target, class Record>
    int32_t Table(std::vector<Target>& targets, const std::vector<Record>& records, ItemKind kind,
                  const TableSection& section, Notes& notes) {
        std::vector<Placed> placed;
        for (size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            placed.push_back({r.Start, r.Size, r.StoredSize, Find(kind, i)});
            const std::string item = section.kind + " " + std::to_string(i);
            const int64_t at = section.start + int64_t(i) * section.recordSize;
            if constexpr (std::is_same_v<Record, ItemRecord>) {
                NoteUnsaidBytes<ItemRecord, kItemRecordSize>(item, r, RawRecord(at, kItemRecordSize),
                                                             ItemFields(), EncodeItemRecord, notes);
            } else {
                NoteUnsaidBytes<MaskRecord, kMaskRecordSize>(item, r, RawRecord(at, kMaskRecordSize),
                                                             MaskFields(), EncodeMaskRecord, notes);
            }
        }
        std::vector<StorageOverrides> overrides;
        const int32_t padding = PlanTable(section, placed, overrides, source_, p_.layout, notes);
        for (size_t i = 0; i < records.size(); ++i) {
            Target t;
            if constexpr (std::is_same_v<Record, ItemRecord>) {
                t.record = AsInManifest(records[i], ItemFields(), true);
            } else {
                t.record = AsInManifest(records[i], MaskFields(), true);
            }
            if (placed[i].file) {
                t.file = QString::fromStdString(placed[i].file->item.name);
                t.compressed = placed[i].file->item.file.compressed;
            }
            SetOverrides(t, overrides[i]);
            targets.push_back(std::move(t));
        }
        return padding;
    }

    void PlanBackground(Manifest& m, Notes& notes) const {
        const PackageHeader& h = p_.header;
        if (const Written* w = Find(ItemKind::Background, 0)) {
            if (w->length != h.BackgroundSize) {
                m.overrides.BackgroundSize = h.BackgroundSize;
            }
            return;
        }
        // No picture: BackgroundSize is a value only, BackgroundStoredSize places the
        // sections after it.
        if (h.BackgroundSize != 0) {
            m.overrides.BackgroundSize = h.BackgroundSize;
        }
        if (h.BackgroundStoredSize != 0) {
            notes.push_back("background: BackgroundStoredSize is " + std::to_string(h.BackgroundStoredSize) +
                            " without a picture; the rebuild stores 0 and leaves those bytes out");
        }
    }

    void PlanTexts(Notes& notes) const {
        int64_t end = p_.layout.extraData;
        for (const std::string& text : p_.extra.Strings()) {
            end += 2 + int64_t(text.size());
        }
        if (end != p_.layout.headerStart) {
            notes.push_back("texts: the " + std::to_string(p_.layout.headerStart - end) +
                            " bytes between the texts and the header belong to nothing; the rebuild leaves "
                            "them out");
        }
    }

    // The safety net under the plan: the manifest rebuilt in memory must give the
    // package back. A difference no note explains is noted itself.
    void CheckRebuild(const Manifest& m, Notes& notes) const {
        Result<PackageContent> content = LoadManifest(m, FilesBeside(QString::fromStdString(dir_)));
        Result<PackageLayout> rebuilt =
            content ? BuildPackage(*content) : Result<PackageLayout>(content.error());
        if (!rebuilt) {
            notes.push_back("the manifest does not rebuild: " + rebuilt.error().Text());
            return;
        }
        if (const auto at = FirstDifference(source_, p_.layout.dataStart, rebuilt->bytes)) {
            notes.push_back("the rebuild differs from the original from byte " + std::to_string(*at) +
                            " of the package on, for a reason extract does not know");
        }
    }

    const Package& p_;
    const SourceFile& source_;
    std::string dir_;
    std::vector<Written> written_;
};

} // namespace

Result<ExtractReport> ExtractProject(const std::string& packageFile, const std::string& dirIn) {
    auto package = ReadPackage(packageFile, {ReadScope::Tables});
    if (!package) {
        return package.error();
    }
    auto source = SourceFile::Open(packageFile);
    if (!source) {
        return source.error();
    }
    std::string dir = dirIn;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    if (Status s = MakeDirectories(dir); !s) {
        return s.error();
    }
    // A manifest left by an earlier extraction would describe files this one may not
    // write: it goes first, and comes back only when this extraction is whole.
    if (::unlink((dir + "/" + kManifestName).c_str()) != 0 && errno != ENOENT) {
        return Fail("cannot remove " + dir + "/" + kManifestName + ": " + std::strerror(errno));
    }
    return ProjectWriter(*package, *source, dir).Run();
}

} // namespace tessaviro::pkg
