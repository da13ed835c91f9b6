#include "settings/QtSettingsStore.h"

#include "package/Cp1252.h"
#include "platform/XdgDirs.h"
#include "settings/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

namespace tessaviro {
namespace {

#ifdef Q_OS_WIN
constexpr StoredForm kNativeForm = StoredForm::Registry;
constexpr QSettings::Format kNativeFormat = QSettings::NativeFormat;
#else
constexpr StoredForm kNativeForm = StoredForm::Text;
constexpr QSettings::Format kNativeFormat = QSettings::IniFormat;
#endif

QString KeyOf(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The title as the title key holds it.
QString TitleText(const std::string& title) {
    return QString::fromStdString(Cp1252ToUtf8(title));
}

std::string Quoted(const QString& text) {
    return QStringLiteral("\"%1\"").arg(text).toStdString();
}

// The stored value as text, whatever type QSettings gave it: a text store's unquoted
// "1,5,116" comes as a list, a registry number as a number.
std::optional<QString> TextOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return value.toStringList().join(QLatin1Char(','));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
        // A registry number is 32 bits, read as signed.
        return QString::number(static_cast<int32_t>(value.toUInt()));
    default:
        return std::nullopt;
    }
}

Status Refused(const SettingRow& row, const std::string& why) {
    return Fail(std::string(row.name) + ": " + why);
}

// The effect set as the registry keeps it: one character per effect number.
Result<EffectSet> EffectBytes(const QString& text) {
    std::vector<uint8_t> bytes;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            return Fail(QStringLiteral("the character U+%1 is no effect number")
                            .arg(QString::number(c.unicode(), 16).toUpper())
                            .toStdString());
        }
        bytes.push_back(static_cast<uint8_t>(c.unicode()));
    }
    EffectSet set = EffectSet::FromBytes(bytes);
    Status checked = set.Check();
    if (!checked) {
        return checked.error();
    }
    return set;
}

Result<SaverSettings> ReadValues(QSettings& store, const std::string& where, StoredForm form,
                                 const SaverSettings& defaults) {
    SaverSettings settings = defaults;
    for (const SettingRow& row : kSettingRows) {
        const QString name = KeyOf(row.name);
        if (!store.contains(name)) {
            continue;
        }
        Status taken = TakeStoredValue(row, store.value(name), form, settings);
        if (!taken) {
            return Fail(where, taken.error().Text());
        }
    }
    return settings;
}

// A place for a saver's settings: a file, or a registry key.
struct Place {
    std::string where;
    SettingsOwner owner = SettingsOwner::Nobody;
    // The place opened and parsed whole, where it holds something to read. Reading and
    // writing go on with this object: a second QSettings over the same file takes the
    // parsed lines QSettings keeps per file, and never hears that the file was damaged.
    std::unique_ptr<QSettings> store;
};

// Opens a place and tells whose settings it holds, as its title key says.
Place Open(const std::string& where, const std::string& title) {
    Place place{where};
    const QString path = QString::fromStdString(where);
#ifndef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists()) {
        return place;
    }
    place.owner = SettingsOwner::Unknown;
    if (!info.isFile() || !info.isReadable()) {
        return place; // reading it says what stands in the way
    }
#endif
    place.store = std::make_unique<QSettings>(path, kNativeFormat);
    // QSettings parses a section's lines only when a key is first asked for, and only
    // then says that a line is no name=value: ask for every key before its status.
    const QStringList keys = place.store->allKeys();
#ifdef Q_OS_WIN
    if (keys.isEmpty()) {
        place.owner = SettingsOwner::Nobody;
        return place;
    }
#endif
    place.owner = SettingsOwner::Unknown;
    const QString key = KeyOf(kTitleKey);
    if (place.store->status() == QSettings::NoError && keys.contains(key)) {
        const std::optional<QString> text = TextOf(place.store->value(key));
        place.owner = text && *text == TitleText(title) ? SettingsOwner::Us : SettingsOwner::Another;
    }
    return place;
}

// Where title's settings are kept among the places under base (the settings
// directory, or the registry key above the savers' keys): its plain name unless
// another title holds it, else its hashed name (ChooseSettingsPlace).
Result<Place> PlaceFor(const std::string& base, const std::string& title) {
#ifdef Q_OS_WIN
    const std::string separator = "\\";
    Place places[] = {Open(base + separator + SettingsName(title), title),
                      Open(base + separator + HashedSettingsName(title), title)};
#else
    Place places[] = {Open(base + "/" + SettingsFileName(title), title),
                      Open(base + "/" + HashedSettingsFileName(title), title)};
#endif
    const std::optional<size_t> chosen = ChooseSettingsPlace(places[0].owner, places[1].owner);
    if (!chosen) {
        return Fail(places[0].where,
                    "this place and " + places[1].where +
                        " both hold the settings of other savers whose titles give this name");
    }
    if (*chosen == 1) {
        qCDebug(lcSettings) << "another saver's settings are in" << places[0].where.c_str()
                            << "; this one's in" << places[1].where.c_str();
    }
    return std::move(places[*chosen]);
}

#ifndef Q_OS_WIN
// Why a file of settings could not be written, as far as can be told afterwards.
std::string WriteProblem(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir()) {
        return "a directory stands where the file belongs";
    }
    const QFileInfo dir(file.absolutePath());
    if (!dir.isWritable()) {
        return "its directory is not writable";
    }
    if (file.exists() && !file.isWritable()) {
        return "the file is not writable";
    }
    return "it cannot be written (is the disk full?)";
}
#endif

} // namespace

QVariant StoredValue(const SettingRow& row, const SaverSettings& settings, StoredForm form) {
    switch (row.kind) {
    case SettingKind::Integer:
        return settings.*std::get<int32_t SaverSettings::*>(row.member);
    case SettingKind::Boolean: {
        const bool on = settings.*std::get<bool SaverSettings::*>(row.member);
        return form == StoredForm::Text ? QVariant(on) : QVariant(on ? 1 : 0);
    }
    case SettingKind::EffectSet: {
        const EffectSet& set = settings.*std::get<EffectSet SaverSettings::*>(row.member);
        if (form == StoredForm::Text) {
            return QString::fromStdString(set.Text());
        }
        QString chars;
        for (const uint8_t number : set.Numbers()) {
            chars.append(QChar(number));
        }
        return chars;
    }
    }
    return {};
}

Status TakeStoredValue(const SettingRow& row, const QVariant& value, StoredForm form,
                       SaverSettings& settings) {
    const std::optional<QString> text = TextOf(value);
    if (!text) {
        return Refused(row, "the stored value is of no kind a setting can have");
    }
    switch (row.kind) {
    case SettingKind::Integer: {
        const std::optional<int32_t> number = ParseSettingInteger(text->toStdString());
        if (!number) {
            return Refused(row, Quoted(*text) + " is not a whole number (of 32 bits)");
        }
        settings.*std::get<int32_t SaverSettings::*>(row.member) = *number;
        return {};
    }
    case SettingKind::Boolean: {
        const std::optional<bool> on = ParseSettingBoolean(text->toStdString());
        if (!on) {
            return Refused(row, Quoted(*text) + " is neither true, false nor a number");
        }
        settings.*std::get<bool SaverSettings::*>(row.member) = *on;
        return {};
    }
    case SettingKind::EffectSet: {
        // A registry string holds the numbers as characters; a text store the list.
        Result<EffectSet> set = form == StoredForm::Registry && value.typeId() == QMetaType::QString
                                    ? EffectBytes(*text)
                                    : EffectSet::FromText(text->toStdString());
        if (!set) {
            return Refused(row, set.error().Text());
        }
        settings.*std::get<EffectSet SaverSettings::*>(row.member) = std::move(*set);
        return {};
    }
    }
    return {};
}

Result<std::string> QtSettingsStore::Location(const std::string& title) {
#ifdef Q_OS_WIN
    const Result<Place> place = PlaceFor("HKEY_CURRENT_USER\\Software\\Tessaviro", title);
#else
    auto dir = ConfigDirPath();
    if (!dir) {
        return dir;
    }
    const Result<Place> place = PlaceFor(*dir, title);
#endif
    if (!place) {
        return place.error();
    }
    return place->where;
}

Result<SaverSettings> QtSettingsStore::Read(const std::string& title, const SaverSettings& defaults) {
    Result<SaverSettings> read = ReadStored(title, defaults);
    if (!read) {
        return read;
    }
    return read->Sanitized();
}

Result<SaverSettings> QtSettingsStore::ReadStored(const std::string& title, const SaverSettings& defaults) {
    auto unreadable = [&defaults](const std::string& where, const std::string& why) -> Result<SaverSettings> {
        std::fprintf(stderr, "tessaviro: cannot read the settings %s (%s); the saver's own settings apply\n",
                     where.c_str(), why.c_str());
        return defaults;
    };
#ifdef Q_OS_WIN
    Result<Place> place = PlaceFor("HKEY_CURRENT_USER\\Software\\Tessaviro", title);
    if (!place) {
        return unreadable(place.error().item, place.error().message);
    }
    const std::string& where = place->where;
#else
    const Result<std::string> dir = ConfigDirPath();
    if (!dir) {
        return unreadable("", dir.error().Text());
    }
    Result<Place> place = PlaceFor(*dir, title);
    if (!place) {
        return unreadable(place.error().item, place.error().message);
    }
    const std::string& where = place->where;
    const QString path = QString::fromStdString(where);
    const QFileInfo info(path);
    if (!info.exists()) {
        qCDebug(lcSettings) << "no settings stored in" << path;
        return defaults;
    }
    if (info.isDir()) {
        return unreadable(where, "a directory stands where the file belongs");
    }
    // QSettings says no more than "access error"; opening the file says why.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        return unreadable(where, probe.errorString().toStdString());
    }
    probe.close();
    if (!place->store) {
        return unreadable(where, "it changed while it was read");
    }
#endif
    QSettings& store = *place->store;
    switch (store.status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return unreadable(where, "access denied");
    case QSettings::FormatError:
        // Going on with the defaults would let the dialog write over the user's file.
        return Fail(where, "the file cannot be parsed as settings (a line that is no name=value, a damaged "
                           "[section] line?)");
    }
    qCDebug(lcSettings) << "settings read from" << where.c_str();
    return ReadValues(store, where, kNativeForm, defaults);
}

Status QtSettingsStore::Write(const std::string& title, const SaverSettings& settings) {
#ifdef Q_OS_WIN
    Result<Place> place = PlaceFor("HKEY_CURRENT_USER\\Software\\Tessaviro", title);
    if (!place) {
        return place.error();
    }
    if (!place->store) {
        place->store = std::make_unique<QSettings>(QString::fromStdString(place->where), kNativeFormat);
    }
    const std::string& where = place->where;
    QSettings& store = *place->store;
#else
    const Result<std::string> dir = ConfigDir();
    if (!dir) {
        return dir.error();
    }
    Result<Place> place = PlaceFor(*dir, title);
    if (!place) {
        return place.error();
    }
    const std::string& where = place->where;
    const QString path = QString::fromStdString(where);
    if (!place->store) {
        place->store = std::make_unique<QSettings>(path, kNativeFormat);
        (void)place->store->allKeys(); // every line parsed, so that its status tells (see Open)
    }
    QSettings& store = *place->store;
    // QSaveFile underneath: a crash or a full disk never leaves half a file.
    store.setAtomicSyncRequired(true);
    if (store.status() == QSettings::FormatError) {
        // QSettings would write back only the lines it understood.
        return Fail(where, "the file cannot be parsed as settings and is left as it is");
    }
#endif
    for (const SettingRow& row : kSettingRows) {
        store.setValue(KeyOf(row.name), StoredValue(row, settings, kNativeForm));
    }
    // Whose they are: a place without the key becomes this title's now.
    store.setValue(KeyOf(kTitleKey), TitleText(title));
    store.sync();
    if (store.status() != QSettings::NoError) {
#ifdef Q_OS_WIN
        return Fail(where, "the registry key cannot be written");
#else
        return Fail(where, WriteProblem(path));
#endif
    }
    qCDebug(lcSettings) << "settings written to" << where.c_str();
    return {};
}

} // namespace tessaviro
