#pragma once

#include "base/Result.h"
#include "package/PackageReader.h"
#include "settings/SaverSettings.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <functional>
#include <string>

namespace tessaviro {

// The package's texts, decoded once from Windows-1252 (line breaks as "\n").
struct SaverTexts {
    // "Untitled" for a package without a title, as its settings file is named.
    QString Title;
    QString AboutText;
    QString WebLink;
    QString F1Link;
    QString ExitLink;
    QString BannerLink;

    static SaverTexts Of(const ExtraData& extra);
};

// A saver as a show or its settings dialog starts from: the package (read-only from
// here on), the user's settings over the author's defaults, and the decoded texts.
struct Saver {
    Package Data;
    SaverSettings Settings;
    SaverTexts Texts;
};

// Called with a saver's texts as soon as they are read, before the user's settings:
// a front end takes its title then, so that a settings fault is reported under it.
using SaverNamed = std::function<void(const SaverTexts& texts)>;

// Reads the package at the end of path (as far as scope asks) and the user's settings
// for it from store. A package fault names the path; a settings fault names its own
// file and value.
Result<Saver> OpenSaver(const std::string& path, SettingsStore& store, ReadScope scope = ReadScope::Tables,
                        const SaverNamed& named = {});

// A package text decoded from Windows-1252, its "\r\n" line breaks made "\n".
QString FromPackageText(const std::string& bytes);

} // namespace tessaviro
