// The build manifest: JSON to a Manifest and back, every value checked against its
// field, and a Manifest to package content.
#include "Manifest.h"

#include "package/Cp1252.h"
#include "package/PackageFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace tessaviro::pkg {
namespace {

// Thrown only inside this file while a manifest is parsed or its files loaded;
// ParseManifest and LoadManifest catch it and return it as their failure.
struct ManifestError {
    // Already holds the location prefix, as in "header.Loop: a number is expected".
    std::string message;
};

// Every check in the parser and loader ends here, so the first bad value stops the whole parse or
// load at once, with no partial result.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw ManifestError{where + ": " + what};
}

// Accepts three JSON forms: a bool as 0 or 1, so flags may be written true or false; a whole
// number; or a string. The inclusive range check at the end applies to all three. For example,
// true gives 1 and "0x0000FF" gives 255.
int64_t Integer(const QJsonValue& v, const std::string& where, int64_t low, int64_t high) {
    int64_t n = 0;
    if (v.isBool()) {
        n = v.toBool() ? 1 : 0;
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        if (d != std::trunc(d)) {
            Bad(where, "not a whole number");
        }
        // Converting a double beyond int64_t's range is undefined: say what it is first.
        // 2^63 is exactly representable; every field's range lies well inside it.
        if (d < -0x1p63 || d >= 0x1p63) {
            Bad(where, QString::number(d).toStdString() + " is out of range");
        }
        n = static_cast<int64_t>(d);
    } else if (v.isString()) {
        // Colours read best in hexadecimal: "0x00BBGGRR".
        bool ok = false;
        // Base 0 follows the C prefixes: "0x" is hexadecimal, a leading "0" is octal ("010" is 8),
        // and anything else is decimal.
        n = v.toString().toLongLong(&ok, 0);
        if (!ok) {
            Bad(where, "not a number: \"" + v.toString().toStdString() + "\"");
        }
    } else {
        Bad(where, "a number is expected");
    }
    if (n < low || n > high) {
        Bad(where, std::to_string(n) + " is out of range");
    }
    return n;
}

// JSON strings arrive as UTF-8 and are stored as Windows-1252. A character with no Windows-1252
// byte is refused rather than replaced.
std::string Text(const QJsonValue& v, const std::string& where) {
    if (!v.isString()) {
        Bad(where, "a string is expected");
    }
    auto bytes = Utf8ToCp1252(v.toString().toStdString());
    if (!bytes) {
        Bad(where, "holds a character that Windows-1252 cannot store");
    }
    return *bytes;
}

// The limits for layout overrides and storage fields, which are stored as int32_t.
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// Sets the named field `field` (nullptr: the record has no field of that name) from
// `v`; false when there is no such field.
template <class Record>
bool SetField(Record& record, const RecordField<Record>* field, const QJsonValue& v,
              const std::string& where) {
    if (field == nullptr) {
        return false;
    }
    // The location grows per field, for example "slides[2]" becomes "slides[2].Caption".
    const std::string at = where + "." + std::string(field->name);
    if (field->IsText()) {
        WriteText(record, *field, Text(v, at));
    } else {
        // Every non-text field has a range, and a number outside it is refused by Integer before
        // anything is written.
        const NumberRange range = FieldRange(*field).value();
        WriteNumber(record, *field, Integer(v, at, range.low, range.high));
    }
    return true;
}

// The layout fields of the header: computed by the writer, stored as given when the
// manifest gives one.
constexpr std::pair<std::string_view, std::optional<int32_t> LayoutOverrides::*> kLayoutFields[] = {
    {"DataSize", &LayoutOverrides::DataSize},
    {"SlideCount", &LayoutOverrides::SlideCount},
    {"MelodyCount", &LayoutOverrides::MelodyCount},
    {"MaskCount", &LayoutOverrides::MaskCount},
    {"SlideTableSize", &LayoutOverrides::SlideTableSize},
    {"BackgroundStoredSize", &LayoutOverrides::BackgroundStoredSize},
    {"BackgroundSize", &LayoutOverrides::BackgroundSize},
    {"MaskTableSize", &LayoutOverrides::MaskTableSize},
    {"PreviewImageSize", &LayoutOverrides::PreviewImageSize},
    {"MelodySectionSize", &LayoutOverrides::MelodySectionSize},
    {"BannerImageSize", &LayoutOverrides::BannerImageSize},
    {"FlashPlayerSize", &LayoutOverrides::FlashPlayerSize},
};

// Used both to match keys in ReadTexts and to fix the order in which TextsText writes them.
constexpr std::pair<std::string_view, std::string ExtraData::*> kNamedTexts[] = {
    {"Title", &ExtraData::Title},       {"AboutText", &ExtraData::AboutText},
    {"WebLink", &ExtraData::WebLink},   {"F1link", &ExtraData::F1link},
    {"Exitlink", &ExtraData::Exitlink}, {"Bannerlink", &ExtraData::Bannerlink},
    {"License", &ExtraData::License},   {"Readme", &ExtraData::Readme},
};

// A linear search over the layout rows; it matches names, not values.
bool IsLayoutField(std::string_view name) {
    for (const auto& row : kLayoutFields) {
        if (row.first == name) {
            return true;
        }
    }
    return false;
}

// Start, Size and StoredSize of an item or mask record: where its file lies, which the
// writer computes.
bool IsStorageField(std::string_view name) {
    // These three names belong to both item and mask records.
    return name == "Start" || name == "Size" || name == "StoredSize";
}

// For example, Indexed("slides", 2) gives "slides[2]", and Indexed("texts.Unused", 0) gives
// "texts.Unused[0]".
std::string Indexed(const std::string& key, size_t i) {
    return key + "[" + std::to_string(i) + "]";
}

// Stateless: Parse only fills the Manifest it returns, and the helpers are static.
class ManifestParser {
public:
    // Every root key is optional and may come in any order. Any key outside the accepted set ends
    // the parse.
    Manifest Parse(const QJsonObject& root) {
        Manifest m;
        bool backgroundExtGiven = false;
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string key = it.key().toStdString();
            const QJsonValue& v = it.value();
            if (key == "header") {
                const QJsonObject header = Object(v, key);
                ReadHeader(m, header);
                // Remembered so that the default below applies only when the header leaves
                // BackgroundExt out; an explicit empty string is kept.
                backgroundExtGiven = header.contains("BackgroundExt");
            } else if (key == "texts") {
                ReadTexts(m.extra, Object(v, key));
            } else if (key == "flashPlayer") {
                m.flashPlayer = File(v, key);
            } else if (key == "preview") {
                m.preview = File(v, key);
            } else if (key == "banner") {
                m.banner = File(v, key);
            } else if (key == "background") {
                m.background = File(v, key);
            } else if (key == "slides" || key == "melodies") {
                // Slides and melodies share the ManifestItem form and the same reader.
                auto& items = key == "slides" ? m.slides : m.melodies;
                const QJsonArray list = Array(v, key);
                for (qsizetype i = 0; i < list.size(); ++i) {
                    const std::string where = Indexed(key, size_t(i));
                    items.push_back(ReadItem(Object(list[i], where), where));
                }
            } else if (key == "masks") {
                const QJsonArray list = Array(v, key);
                for (qsizetype i = 0; i < list.size(); ++i) {
                    const std::string where = Indexed(key, size_t(i));
                    m.masks.push_back(ReadMask(Object(list[i], where), where));
                }
            } else if (key == "padding") {
                ReadPadding(m, Object(v, key));
            } else if (key == "magic") {
                m.magic = Text(v, key);
            } else if (key == "compressionLevel") {
                // Only 0 to 9 is accepted.
                m.compressionLevel = static_cast<int>(Integer(v, key, 0, 9));
            } else {
                Bad("manifest", "unknown key \"" + key + "\"");
            }
        }
        // Applied after the loop, so the default works whichever of "header" and "background"
        // comes first. For example, background "bg.jpeg" gives ".jpeg".
        if (!backgroundExtGiven) {
            m.header.BackgroundExt = DefaultExt(m.background);
        }
        return m;
    }

private:
    static QJsonObject Object(const QJsonValue& v, const std::string& where) {
        if (!v.isObject()) {
            Bad(where, "an object is expected");
        }
        return v.toObject();
    }
    static QJsonArray Array(const QJsonValue& v, const std::string& where) {
        if (!v.isArray()) {
            Bad(where, "an array is expected");
        }
        return v.toArray();
    }

    static QString Path(const QJsonValue& v, const std::string& where) {
        // An empty QString means "no file" in Take and WriteManifest, so an explicit empty path is
        // refused here instead of silently dropping the file.
        if (!v.isString() || v.toString().isEmpty()) {
            Bad(where, "a file path is expected");
        }
        return v.toString();
    }

    // A section file: "path" or {"file": "path"}.
    static QString File(const QJsonValue& v, const std::string& where) {
        if (v.isString()) {
            return Path(v, where);
        }
        // The object form allows only the "file" key. If that key is missing, o["file"] is
        // undefined and Path reports that a file path is expected.
        const QJsonObject o = Object(v, where);
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() != "file") {
                Bad(where, "unknown key \"" + it.key().toStdString() + "\"");
            }
        }
        return Path(o["file"], where);
    }

    static std::string DefaultExt(const QString& path) {
        const QString suffix = QFileInfo(path).suffix();
        // Takes the part after the last dot, cut to four characters, with a leading dot. For
        // example, "a.jpeg" gives ".jpeg", "a.abcdef" gives ".abcd", and "a" gives an empty
        // string.
        return suffix.isEmpty() ? std::string() : QString(QLatin1Char('.') + suffix.left(4)).toStdString();
    }

    static void ReadHeader(Manifest& m, const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            bool done = false;
            // Layout names go to the optional overrides, not into the header record, so the writer
            // computes them unless given. A matched name never reaches SetField.
            for (const auto& [name, field] : kLayoutFields) {
                if (key == name) {
                    m.overrides.*field =
                        static_cast<int32_t>(Integer(it.value(), "header." + key, kI32Min, kI32Max));
                    done = true;
                }
            }
            if (!done && !SetField(m.header, FindHeaderField(key), it.value(), "header")) {
                Bad("header", "unknown field \"" + key + "\"");
            }
        }
    }

    static void ReadTexts(ExtraData& e, const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            const std::string where = "texts." + key;
            bool done = false;
            for (const auto& [name, field] : kNamedTexts) {
                if (key == name) {
                    // The same text key given twice in one object is read only once by
                    // QJsonObject, which keeps a single value per key.
                    e.*field = Text(it.value(), where);
                    done = true;
                }
            }
            if (done) {
                continue;
            }
            if (key == "Unused") {
                const QJsonArray list = Array(it.value(), where);
                // Entries beyond the list's length keep their current values. A list longer than
                // e.Unused is refused.
                if (list.size() > qsizetype(e.Unused.size())) {
                    Bad(where, "there are only 7 unused texts");
                }
                for (qsizetype i = 0; i < list.size(); ++i) {
                    e.Unused[size_t(i)] = Text(list[i], Indexed(where, size_t(i)));
                }
            } else if (key == "Effect") {
                const QJsonArray list = Array(it.value(), where);
                // Effect is replaced as a whole, and each entry must fit a byte (0 to 255).
                e.Effect.clear();
                for (qsizetype i = 0; i < list.size(); ++i) {
                    e.Effect.push_back(
                        static_cast<uint8_t>(Integer(list[i], Indexed(where, size_t(i)), 0, 255)));
                }
            } else {
                Bad("texts", "unknown field \"" + key + "\"");
            }
        }
    }

    // Shared by items and masks, which both have file, compressed and the three optional storage
    // overrides. It returns false so that the caller tries the record's own fields next.
    template <class Target>
    static bool ReadStorage(Target& target, const std::string& key, const QJsonValue& v,
                            const std::string& where) {
        if (key == "file") {
            target.file = Path(v, where + ".file");
        } else if (key == "compressed") {
            // Goes through Integer, so both true/false and 0/1 are accepted.
            target.compressed = Integer(v, where + ".compressed", 0, 1) != 0;
        } else if (IsStorageField(key)) {
            // The key is known to be one of the three here, so the last branch is StoredSize.
            auto& slot = key == "Start" ? target.Start : key == "Size" ? target.Size : target.StoredSize;
            slot = static_cast<int32_t>(Integer(v, where + "." + key, kI32Min, kI32Max));
        } else {
            return false;
        }
        return true;
    }

    static ManifestItem ReadItem(const QJsonObject& o, const std::string& where) {
        ManifestItem item;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            // Storage keys are tried first. Start, Size and StoredSize therefore set the overrides
            // and never the record's own fields of those names.
            if (!ReadStorage(item, key, it.value(), where) &&
                !SetField(item.record, FindItemField(key), it.value(), where)) {
                Bad(where, "unknown field \"" + key + "\"");
            }
        }
        // Ext is derived from the file only when the manifest omits it. An item with neither a
        // file nor Ext keeps the record's default.
        if (!o.contains("Ext") && !item.file.isEmpty()) {
            item.record.Ext = DefaultExt(item.file);
        }
        return item;
    }

    static ManifestMask ReadMask(const QJsonObject& o, const std::string& where) {
        ManifestMask mask;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (!ReadStorage(mask, key, it.value(), where) &&
                !SetField(mask.record, FindMaskField(key), it.value(), where)) {
                Bad(where, "unknown field \"" + key + "\"");
            }
        }
        if (!o.contains("MaskType") && !mask.file.isEmpty()) {
            const QString suffix = QFileInfo(mask.file).suffix().toLower();
            // Matching ignores case: "m.PNG" gives 1, "m.gif" gives 2, and any other suffix, or
            // none, gives 0.
            mask.record.MaskType = suffix == "png" ? 1 : suffix == "gif" ? 2 : 0;
        }
        return mask;
    }

    static void ReadPadding(Manifest& m, const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            // The value is checked before the key. A bad value under an unknown key therefore
            // reports the value, for example "padding.x: a number is expected".
            const auto n = static_cast<int32_t>(Integer(it.value(), "padding." + key, 0, 1 << 30));
            if (key == "slideTable") {
                m.slideTablePadding = n;
            } else if (key == "maskTable") {
                m.maskTablePadding = n;
            } else if (key == "melodySection") {
                m.melodySectionPadding = n;
            } else {
                Bad("padding", "unknown key \"" + key + "\"");
            }
        }
    }
};

// Writing: JSON text built by hand, so that the keys keep the order a person reads
// them in (the field tables' order) rather than QJsonObject's alphabetical one.

std::string Quote(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Record texts are stored as Windows-1252 and are converted to UTF-8 before quoting.
std::string QuoteRaw(const std::string& cp1252) {
    return Quote(Cp1252ToUtf8(cp1252));
}

std::string QuotePath(const QString& path) {
    return Quote(path.toStdString());
}

// An object's members as "key": value pairs, values already JSON.
using Members = std::vector<std::pair<std::string, std::string>>;

// For example, Pad(2) gives four spaces.
std::string Pad(int depth) {
    return std::string(size_t(depth) * 2, ' ');
}

// One member a line; `depth` is the indentation of the object's closing brace.
std::string ObjectText(const Members& members, int depth) {
    if (members.empty()) {
        return "{}";
    }
    std::string out = "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        // For example, ObjectText({{"a", "1"}}, 1) gives "{\n    \"a\": 1\n  }"; the members sit
        // one level deeper than the brace.
        out += Pad(depth + 1) + Quote(members[i].first) + ": " + members[i].second;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    return out + Pad(depth) + "}";
}

// Values one after the other on one line: short ones (numbers, the unused texts).
std::string ShortArray(const std::vector<std::string>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? ", " : "") + values[i];
    }
    return out + "]";
}

std::string ArrayText(const std::vector<std::string>& values, int depth) {
    if (values.empty()) {
        return "[]";
    }
    std::string out = "[\n";
    for (size_t i = 0; i < values.size(); ++i) {
        // Elements are indented one level deeper than the closing bracket, as in ObjectText.
        out += Pad(depth + 1) + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    }
    return out + Pad(depth) + "]";
}

// A named field of a record as JSON: colours as "0x00BBGGRR", flags as true/false.
template <class Record>
std::string FieldValue(const Record& record, const RecordField<Record>& row) {
    // These forms read back through Integer: a flag as true or false becomes 1 or 0. A colour
    // 0x00FF8000 is written as the string "0x00FF8000" and is parsed back in base 0.
    if (const std::string* text = ReadText(record, row)) {
        return QuoteRaw(*text);
    }
    const int64_t n = ReadNumber(record, row).value_or(0);
    if (row.type.kind == FieldKind::Colour) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\"0x%08llX\"", static_cast<unsigned long long>(n));
        return hex;
    }
    if (row.type.kind == FieldKind::Flag) {
        return n ? "true" : "false";
    }
    return std::to_string(n);
}

// Every named field of `rows` but the layout ones.
template <class Record>
void AddFields(Members& out, const Record& record, std::span<const RecordField<Record>> rows) {
    // Storage and layout fields are left out because the writer computes them; they appear only as
    // explicit overrides.
    for (const RecordField<Record>& row : rows) {
        if (!row.IsReserved() && !IsStorageField(row.name) && !IsLayoutField(row.name)) {
            out.emplace_back(std::string(row.name), FieldValue(record, row));
        }
    }
}

template <class Target>
Members StorageMembers(const Target& t) {
    Members out;
    // The file key is left out when there is no file, while compressed is always written.
    if (!t.file.isEmpty()) {
        out.emplace_back("file", QuotePath(t.file));
    }
    out.emplace_back("compressed", t.compressed ? "true" : "false");
    return out;
}

template <class Target>
void AddStorageOverrides(Members& out, const Target& t) {
    // Only overrides that are set are written, after the record's fields.
    const std::pair<const char*, const std::optional<int32_t>*> overrides[] = {
        {"Start", &t.Start}, {"Size", &t.Size}, {"StoredSize", &t.StoredSize}};
    for (const auto& [name, slot] : overrides) {
        if (*slot) {
            out.emplace_back(name, std::to_string(**slot));
        }
    }
}

std::string HeaderText(const Manifest& m) {
    Members out;
    // Follows HeaderFields' order. A layout field appears at its own place in that order, and only
    // when the manifest overrides it.
    for (const HeaderField& row : HeaderFields()) {
        if (row.IsReserved()) {
            continue;
        }
        if (IsLayoutField(row.name)) {
            for (const auto& [name, field] : kLayoutFields) {
                if (name == row.name && m.overrides.*field) {
                    out.emplace_back(std::string(name), std::to_string(*(m.overrides.*field)));
                }
            }
            continue;
        }
        out.emplace_back(std::string(row.name), FieldValue(m.header, row));
    }
    return ObjectText(out, 1);
}

std::string TextsText(const ExtraData& e) {
    Members out;
    // All eight named texts are always written, even empty ones, followed by Unused and Effect:
    // exactly the keys ReadTexts accepts.
    for (const auto& [name, field] : kNamedTexts) {
        out.emplace_back(std::string(name), QuoteRaw(e.*field));
    }
    std::vector<std::string> unused;
    for (const std::string& text : e.Unused) {
        unused.push_back(QuoteRaw(text));
    }
    out.emplace_back("Unused", ShortArray(unused));
    std::vector<std::string> effects;
    for (const uint8_t effect : e.Effect) {
        effects.push_back(std::to_string(effect));
    }
    out.emplace_back("Effect", ShortArray(effects));
    return ObjectText(out, 1);
}

std::string ItemsText(const std::vector<ManifestItem>& items) {
    std::vector<std::string> objects;
    for (const ManifestItem& item : items) {
        Members out = StorageMembers(item);
        AddFields(out, item.record, ItemFields());
        AddStorageOverrides(out, item);
        // Depth 2 because each object sits inside an array that is itself at depth 1 under the
        // root.
        objects.push_back(ObjectText(out, 2));
    }
    return ArrayText(objects, 1);
}

std::string MasksText(const std::vector<ManifestMask>& masks) {
    std::vector<std::string> objects;
    for (const ManifestMask& mask : masks) {
        Members out = StorageMembers(mask);
        AddFields(out, mask.record, MaskFields());
        AddStorageOverrides(out, mask);
        objects.push_back(ObjectText(out, 2));
    }
    return ArrayText(objects, 1);
}

// Loading: the files a manifest names, in the order the writer stores them.
class ManifestLoader {
public:
    // source_ is only a reference, so the ManifestFileSource must outlive the loader;
    // LoadManifestStreamed uses it only for the length of the call.
    explicit ManifestLoader(const ManifestFileSource& source) : source_(source) {}

    // Copies the header, overrides and texts as they are, then loads each named file through the
    // source. The first file that fails throws through Bad, and nothing is returned.
    PackageContent Load(const Manifest& m) {
        PackageContent c;
        c.header = m.header;
        c.overrides = m.overrides;
        c.extra = m.extra;
        Take(m.flashPlayer, "flashPlayer", c.flashPlayer, c.flashPlayerFile);
        Take(m.preview, "preview", c.preview, c.previewFile);
        Take(m.banner, "banner", c.banner, c.bannerFile);
        Take(m.background, "background", c.background, c.backgroundFile);
        for (size_t i = 0; i < m.slides.size(); ++i) {
            c.slides.push_back(Item<PackageItem>(m.slides[i], Indexed("slides", i)));
        }
        for (size_t i = 0; i < m.masks.size(); ++i) {
            c.masks.push_back(Item<PackageMask>(m.masks[i], Indexed("masks", i)));
        }
        for (size_t i = 0; i < m.melodies.size(); ++i) {
            c.melodies.push_back(Item<PackageItem>(m.melodies[i], Indexed("melodies", i)));
        }
        c.slideTablePadding = m.slideTablePadding;
        c.maskTablePadding = m.maskTablePadding;
        c.melodySectionPadding = m.melodySectionPadding;
        c.magic = m.magic;
        c.compressionLevel = m.compressionLevel;
        return c;
    }

private:
    // An empty path leaves both outputs untouched. Otherwise the source returns either a FileRef,
    // which the writer reads later, or the bytes themselves, and only the matching output is set.
    void Take(const QString& path, const std::string& where, std::vector<uint8_t>& bytes,
              std::optional<FileRef>& file) {
        if (path.isEmpty()) {
            return;
        }
        Result<ManifestFile> taken = source_(path);
        if (!taken) {
            Bad(where, taken.error().Text());
        }
        if (auto* ref = std::get_if<FileRef>(&*taken)) {
            file = std::move(*ref);
        } else {
            bytes = std::move(std::get<std::vector<uint8_t>>(*taken));
        }
    }

    template <class Stored, class Source>
    Stored Item(const Source& source, const std::string& where) {
        // The record, compression flag and storage overrides are copied; only the file goes
        // through Take.
        Stored s;
        s.record = source.record;
        Take(source.file, where + ".file", s.data, s.file);
        s.compressed = source.compressed;
        s.Start = source.Start;
        s.Size = source.Size;
        s.StoredSize = source.StoredSize;
        return s;
    }

    const ManifestFileSource& source_;
};

// A file of the build beside its manifest, if it may become an item: a device or a
// file of /proc would be read without end (/dev/zero) or block (a pipe).
Result<QString> CheckedPath(const QString& baseDir, const QString& relative, QFile& file) {
    // Relative paths are resolved against baseDir, and QDir::filePath returns an absolute path
    // unchanged. The file is left open for the caller. The size cap exists because sizes in a
    // package are stored as int32_t.
    const QString path = QDir(baseDir).filePath(relative);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    if (!QFileInfo(file).isFile() || file.isSequential()) {
        return Fail(path.toStdString() + " is not a regular file");
    }
    if (file.size() > kI32Max) {
        return Fail(path.toStdString() + " is too large for a package");
    }
    return path;
}

} // namespace

ManifestFileLoader FilesBeside(const QString& baseDir) {
    return [baseDir](const QString& relative) -> Result<std::vector<uint8_t>> {
        QFile file;
        Result<QString> path = CheckedPath(baseDir, relative, file);
        if (!path) {
            return path.error();
        }
        // Read no more than the size seen: some files of /proc say 0 and give gigabytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
        const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), file.size());
        // A short read with no error means the file shrank after its size was taken.
        if (got != file.size()) {
            return Fail("cannot read " + path->toStdString() + ": " +
                        (got < 0 ? file.errorString().toStdString() : std::string("it changed while read")));
        }
        return bytes;
    };
}

ManifestFileSource FileRefsBeside(const QString& baseDir) {
    // Nothing is read here. The reference records the absolute path in the local 8-bit file name
    // encoding, and the size seen now.
    return [baseDir](const QString& relative) -> Result<ManifestFile> {
        QFile file;
        Result<QString> path = CheckedPath(baseDir, relative, file);
        if (!path) {
            return path.error();
        }
        // The writer reads exactly this many bytes, and fails if the file has more.
        return ManifestFile(FileRef{QFile::encodeName(QFileInfo(*path).absoluteFilePath()).toStdString(),
                                    static_cast<int64_t>(file.size())});
    };
}

bool Manifest::operator==(const Manifest& o) const {
    // The overrides are compared row by row through the layout table; the remaining members are
    // compared directly.
    for (const auto& row : kLayoutFields) {
        if (overrides.*(row.second) != o.overrides.*(row.second)) {
            return false;
        }
    }
    return header == o.header && extra.Strings() == o.extra.Strings() && flashPlayer == o.flashPlayer &&
           preview == o.preview && banner == o.banner && background == o.background && slides == o.slides &&
           masks == o.masks && melodies == o.melodies && slideTablePadding == o.slideTablePadding &&
           maskTablePadding == o.maskTablePadding && melodySectionPadding == o.melodySectionPadding &&
           magic == o.magic && compressionLevel == o.compressionLevel;
}

Result<Manifest> ParseManifest(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Malformed JSON reports the parser's message and byte offset. Valid JSON that is not an
    // object, such as an array, gets no detail.
    if (doc.isNull() || !doc.isObject()) {
        return Fail("not a JSON object" + (doc.isNull()
                                               ? " (" + parseError.errorString().toStdString() +
                                                     " at offset " + std::to_string(parseError.offset) + ")"
                                               : std::string()));
    }
    try {
        return ManifestParser().Parse(doc.object());
    } catch (const ManifestError& e) {
        return Fail(e.message);
    }
}

// Root keys come in this order: header, texts, the section files that are set, slides, masks,
// melodies, padding, magic and compressionLevel. Every one is a key Parse accepts, so the output
// parses back.
QByteArray WriteManifest(const Manifest& m) {
    Members root;
    root.emplace_back("header", HeaderText(m));
    root.emplace_back("texts", TextsText(m.extra));
    const std::pair<const char*, const QString*> sections[] = {{"flashPlayer", &m.flashPlayer},
                                                               {"preview", &m.preview},
                                                               {"banner", &m.banner},
                                                               {"background", &m.background}};
    for (const auto& [name, path] : sections) {
        if (!path->isEmpty()) {
            root.emplace_back(name, QuotePath(*path));
        }
    }
    root.emplace_back("slides", ItemsText(m.slides));
    root.emplace_back("masks", MasksText(m.masks));
    root.emplace_back("melodies", ItemsText(m.melodies));
    root.emplace_back("padding", ObjectText({{"slideTable", std::to_string(m.slideTablePadding)},
                                             {"maskTable", std::to_string(m.maskTablePadding)},
                                             {"melodySection", std::to_string(m.melodySectionPadding)}},
                                            1));
    root.emplace_back("magic", QuoteRaw(m.magic));
    root.emplace_back("compressionLevel", std::to_string(m.compressionLevel));
    return QByteArray::fromStdString(ObjectText(root, 0) + "\n");
}

Result<PackageContent> LoadManifest(const Manifest& m, const ManifestFileLoader& load) {
    // Wraps the byte loader as a source that always returns bytes, so every file is held in memory
    // rather than referenced.
    return LoadManifestStreamed(m, [&load](const QString& path) -> Result<ManifestFile> {
        Result<std::vector<uint8_t>> bytes = load(path);
        if (!bytes) {
            return bytes.error();
        }
        return ManifestFile(std::move(*bytes));
    });
}

Result<PackageContent> LoadManifestStreamed(const Manifest& m, const ManifestFileSource& source) {
    try {
        // Catches the ManifestError that Take throws for the first file that cannot be loaded.
        return ManifestLoader(source).Load(m);
    } catch (const ManifestError& e) {
        return Fail(e.message);
    }
}

// A parse failure is returned as it is, and no file is loaded.
Result<PackageContent> ReadManifest(const QByteArray& json, const ManifestFileLoader& load) {
    Result<Manifest> manifest = ParseManifest(json);
    if (!manifest) {
        return manifest.error();
    }
    return LoadManifest(*manifest, load);
}

} // namespace tessaviro::pkg
