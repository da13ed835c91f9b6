#pragma once

#include "settings/SettingsStore.h"
#include "settings/StoredSettings.h"

#include <QString>
#include <QVariant>
#include <string>

namespace tessaviro {

// How a store keeps the values.
enum class StoredForm {
    // As text, for an INI file people may edit: integers in decimal, booleans as
    // true/false, the effect set as its numbers separated by commas ("1,5,116").
    Text,
    // With the registry's own types: integers and booleans (0, 1) as 32-bit numbers,
    // the effect set as a string whose characters are the effect numbers.
    Registry,
};

// One value in its stored form.
QVariant StoredValue(const SettingRow& row, const SaverSettings& settings, StoredForm form);

// Takes one stored value into settings. Reading is lenient where it can be: a boolean
// may also be a number (not 0 is true), and a text store's effect set may come as
// QSettings' list or as one string. A value that still cannot be used fails, with a
// message that starts with the value's name; nothing is range-checked beyond what
// the value's kind allows (the store's Read sanitizes the settings as a whole).
Status TakeStoredValue(const SettingRow& row, const QVariant& value, StoredForm form,
                       SaverSettings& settings);

// The user's settings, per saver, through QSettings: on Linux one INI file per saver,
// $XDG_CONFIG_HOME/Tessaviro/<SettingsFileName(title)> with the values at the top
// level (QSettings writes them under [General]); on Windows the registry key
// HKEY_CURRENT_USER\Software\Tessaviro\<SettingsName(title)>. Beside the values the
// place records the whole title (kTitleKey); a title whose name holds another title's
// settings keeps its own under HashedSettingsFileName (HashedSettingsName) instead.
//
// Read: no file gives the defaults; a file that cannot be read gives the defaults
// and a line on stderr saying why; a value that cannot be used, or a file QSettings
// cannot parse, fails with the file and the value named, and the file stays as it is.
// What it gives is sanitized.
// Write: every value and the title, each time, atomically (the new file replaces the
// old one only when complete), keeping anything else the file holds.
class QtSettingsStore final : public SettingsStore {
public:
    Result<SaverSettings> Read(const std::string& title, const SaverSettings& defaults) override;
    Status Write(const std::string& title, const SaverSettings& settings) override;

    // Where title's settings are kept: the file, or the registry key.
    static Result<std::string> Location(const std::string& title);

private:
    // The stored values over defaults, as they are.
    static Result<SaverSettings> ReadStored(const std::string& title, const SaverSettings& defaults);
};

} // namespace tessaviro
