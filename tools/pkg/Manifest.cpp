// The build manifest: JSON to package content, every value checked against its field.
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
#include <limits>
#include <optional>

namespace tessaviro::pkg {
namespace {

// Thrown only inside this file while the manifest is turned into package content;
// ReadManifest catches it and returns it as its failure.
struct ManifestError {
    std::string message;
};

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw ManifestError{where + ": " + what};
}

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
    const std::string at = where + "." + std::string(field->name);
    if (field->IsText()) {
        WriteText(record, *field, Text(v, at));
    } else {
        const NumberRange range = FieldRange(*field).value();
        WriteNumber(record, *field, Integer(v, at, range.low, range.high));
    }
    return true;
}

class ManifestReader {
public:
    explicit ManifestReader(const ManifestFileLoader& load) : load_(load) {}

    PackageContent Read(const QJsonObject& root) {
        PackageContent c;
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string key = it.key().toStdString();
            const QJsonValue& v = it.value();
            if (key == "header") {
                ReadHeader(c, Object(v, key));
            } else if (key == "texts") {
                ReadTexts(c.extra, Object(v, key));
            } else if (key == "flashPlayer") {
                c.flashPlayer = File(v, key);
            } else if (key == "preview") {
                c.preview = File(v, key);
            } else if (key == "banner") {
                c.banner = File(v, key);
            } else if (key == "background") {
                c.background = File(v, key);
            } else if (key == "slides" || key == "melodies") {
                auto& items = key == "slides" ? c.slides : c.melodies;
                const QJsonArray list = Array(v, key);
                for (qsizetype i = 0; i < list.size(); ++i) {
                    items.push_back(ReadItem(Object(list[i], key + "[" + std::to_string(i) + "]"),
                                             key + "[" + std::to_string(i) + "]"));
                }
            } else if (key == "masks") {
                const QJsonArray list = Array(v, key);
                for (qsizetype i = 0; i < list.size(); ++i) {
                    const std::string where = "masks[" + std::to_string(i) + "]";
                    c.masks.push_back(ReadMask(Object(list[i], where), where));
                }
            } else if (key == "padding") {
                ReadPadding(c, Object(v, key));
            } else if (key == "magic") {
                c.magic = Text(v, key);
            } else if (key == "compressionLevel") {
                c.compressionLevel = static_cast<int>(Integer(v, key, 0, 9));
            } else {
                Bad("manifest", "unknown key \"" + key + "\"");
            }
        }
        if (!root.contains("header") || !root["header"].toObject().contains("BackgroundExt")) {
            c.header.BackgroundExt = backgroundExt_;
        }
        return c;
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

    std::vector<uint8_t> Load(const QString& relative, const std::string& where) {
        Result<std::vector<uint8_t>> bytes = load_(relative);
        if (!bytes) {
            Bad(where, bytes.error().Text());
        }
        return std::move(*bytes);
    }

    // A section file: "path" or {"file": "path"}.
    std::vector<uint8_t> File(const QJsonValue& v, const std::string& where) {
        QString path;
        if (v.isString()) {
            path = v.toString();
        } else {
            const QJsonObject o = Object(v, where);
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (it.key() != "file") {
                    Bad(where, "unknown key \"" + it.key().toStdString() + "\"");
                }
            }
            path = o["file"].toString();
        }
        if (path.isEmpty()) {
            Bad(where, "a file path is expected");
        }
        if (where == "background") {
            backgroundExt_ = DefaultExt(path);
        }
        return Load(path, where);
    }

    static std::string DefaultExt(const QString& path) {
        const QString suffix = QFileInfo(path).suffix();
        return suffix.isEmpty() ? std::string() : QString(QLatin1Char('.') + suffix.left(4)).toStdString();
    }

    void ReadHeader(PackageContent& c, const QJsonObject& o) {
        // The layout fields are computed by the writer; giving one stores it as given.
        const std::pair<const char*, std::optional<int32_t> LayoutOverrides::*> layout[] = {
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
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            bool done = false;
            for (const auto& [name, field] : layout) {
                if (key == name) {
                    c.overrides.*field =
                        static_cast<int32_t>(Integer(it.value(), "header." + key, kI32Min, kI32Max));
                    done = true;
                }
            }
            if (!done && !SetField(c.header, FindHeaderField(key), it.value(), "header")) {
                Bad("header", "unknown field \"" + key + "\"");
            }
        }
    }

    static void ReadTexts(ExtraData& e, const QJsonObject& o) {
        const std::pair<const char*, std::string ExtraData::*> named[] = {
            {"Title", &ExtraData::Title},       {"AboutText", &ExtraData::AboutText},
            {"WebLink", &ExtraData::WebLink},   {"F1link", &ExtraData::F1link},
            {"Exitlink", &ExtraData::Exitlink}, {"Bannerlink", &ExtraData::Bannerlink},
            {"License", &ExtraData::License},   {"Readme", &ExtraData::Readme},
        };
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            const std::string where = "texts." + key;
            bool done = false;
            for (const auto& [name, field] : named) {
                if (key == name) {
                    e.*field = Text(it.value(), where);
                    done = true;
                }
            }
            if (done) {
                continue;
            }
            if (key == "Unused") {
                const QJsonArray list = Array(it.value(), where);
                if (list.size() > qsizetype(e.Unused.size())) {
                    Bad(where, "there are only 7 unused texts");
                }
                for (qsizetype i = 0; i < list.size(); ++i) {
                    e.Unused[size_t(i)] = Text(list[i], where + "[" + std::to_string(i) + "]");
                }
            } else if (key == "Effect") {
                const QJsonArray list = Array(it.value(), where);
                e.Effect.clear();
                for (qsizetype i = 0; i < list.size(); ++i) {
                    e.Effect.push_back(static_cast<uint8_t>(
                        Integer(list[i], where + "[" + std::to_string(i) + "]", 0, 255)));
                }
            } else {
                Bad("texts", "unknown field \"" + key + "\"");
            }
        }
    }

    template <class Target>
    bool ReadStorage(Target& target, const std::string& key, const QJsonValue& v, const std::string& where) {
        if (key == "file") {
            target.data = Load(v.toString(), where + ".file");
        } else if (key == "compressed") {
            target.compressed = Integer(v, where + ".compressed", 0, 1) != 0;
        } else if (key == "Start" || key == "Size" || key == "StoredSize") {
            auto& slot = key == "Start" ? target.Start : key == "Size" ? target.Size : target.StoredSize;
            slot = static_cast<int32_t>(Integer(v, where + "." + key, kI32Min, kI32Max));
        } else {
            return false;
        }
        return true;
    }

    PackageItem ReadItem(const QJsonObject& o, const std::string& where) {
        PackageItem item;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (!ReadStorage(item, key, it.value(), where) &&
                !SetField(item.record, FindItemField(key), it.value(), where)) {
                Bad(where, "unknown field \"" + key + "\"");
            }
        }
        if (!o.contains("Ext") && o.contains("file")) {
            item.record.Ext = DefaultExt(o["file"].toString());
        }
        return item;
    }

    PackageMask ReadMask(const QJsonObject& o, const std::string& where) {
        PackageMask mask;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (!ReadStorage(mask, key, it.value(), where) &&
                !SetField(mask.record, FindMaskField(key), it.value(), where)) {
                Bad(where, "unknown field \"" + key + "\"");
            }
        }
        if (!o.contains("MaskType") && o.contains("file")) {
            const QString suffix = QFileInfo(o["file"].toString()).suffix().toLower();
            mask.record.MaskType = suffix == "png" ? 1 : suffix == "gif" ? 2 : 0;
        }
        return mask;
    }

    static void ReadPadding(PackageContent& c, const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            const auto n = static_cast<int32_t>(Integer(it.value(), "padding." + key, 0, 1 << 30));
            if (key == "slideTable") {
                c.slideTablePadding = n;
            } else if (key == "maskTable") {
                c.maskTablePadding = n;
            } else if (key == "melodySection") {
                c.melodySectionPadding = n;
            } else {
                Bad("padding", "unknown key \"" + key + "\"");
            }
        }
    }

    const ManifestFileLoader& load_;
    std::string backgroundExt_;
};

} // namespace

ManifestFileLoader FilesBeside(const QString& baseDir) {
    return [baseDir](const QString& relative) -> Result<std::vector<uint8_t>> {
        const QString path = QDir(baseDir).filePath(relative);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return Fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        }
        // A device or a file of /proc would be read without end (/dev/zero) or block
        // (a pipe): only a regular file with a size can become an item.
        if (!QFileInfo(file).isFile() || file.isSequential()) {
            return Fail(path.toStdString() + " is not a regular file");
        }
        if (file.size() > kI32Max) {
            return Fail(path.toStdString() + " is too large for a package");
        }
        // Read no more than the size seen: some files of /proc say 0 and give gigabytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
        const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), file.size());
        if (got != file.size()) {
            return Fail("cannot read " + path.toStdString() + ": " +
                        (got < 0 ? file.errorString().toStdString() : std::string("it changed while read")));
        }
        return bytes;
    };
}

Result<PackageContent> ReadManifest(const QByteArray& json, const ManifestFileLoader& load) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull() || !doc.isObject()) {
        return Fail("not a JSON object" + (doc.isNull()
                                               ? " (" + parseError.errorString().toStdString() +
                                                     " at offset " + std::to_string(parseError.offset) + ")"
                                               : std::string()));
    }
    try {
        ManifestReader reader(load);
        return reader.Read(doc.object());
    } catch (const ManifestError& e) {
        return Fail(e.message);
    }
}

} // namespace tessaviro::pkg
