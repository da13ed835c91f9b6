/*
 * Turns a package file into a Saver. It decodes the package's texts from Windows-1252 and lays the
 * user's stored settings over the package's defaults. It returns the first failure it meets.
 */
#include "slideshow/Saver.h"

#include "package/Cp1252.h"

namespace tessaviro {

QString FromPackageText(const std::string& bytes) {
    // Decoding comes first, so the CRLF replacement works on the Unicode text; a lone "\r" stays
    // as it is.
    QString text = QString::fromStdString(Cp1252ToUtf8(bytes));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

SaverTexts SaverTexts::Of(const ExtraData& extra) {
    SaverTexts t;
    // The settings store below is keyed on the raw extra.Title, not on this decoded text.
    t.Title = extra.Title.empty() ? QStringLiteral("Untitled") : FromPackageText(extra.Title);
    t.AboutText = FromPackageText(extra.AboutText);
    t.WebLink = FromPackageText(extra.WebLink);
    t.F1Link = FromPackageText(extra.F1link);
    t.ExitLink = FromPackageText(extra.Exitlink);
    t.BannerLink = FromPackageText(extra.Bannerlink);
    return t;
}

Result<Saver> OpenSaver(const std::string& path, SettingsStore& store, ReadScope scope,
                        const SaverNamed& named) {
    ReadOptions options;
    options.scope = scope;
    Result<Package> read = ReadPackage(path, options);
    if (!read) {
        // Package errors get the path put in front of them; settings errors pass through
        // unchanged.
        return Fail(path + ": " + read.error().Text());
    }
    Saver saver;
    saver.Data = std::move(*read);
    saver.Texts = SaverTexts::Of(saver.Data.extra);
    // named runs before the settings are read, so it sees the texts even when reading the settings
    // fails.
    if (named) {
        named(saver.Texts);
    }
    // The author's defaults, replaced by what the user stored.
    Result<SaverSettings> settings =
        store.Read(saver.Data.extra.Title, SaverSettings::FromPackage(saver.Data.header, saver.Data.extra));
    if (!settings) {
        return settings.error();
    }
    saver.Settings = std::move(*settings);
    return saver;
}

} // namespace tessaviro
