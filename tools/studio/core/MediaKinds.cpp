/*
 * Classifies files by their extension for slides and melodies, and builds dialog name filters from
 * the same suffix lists. SlideKindOfFile tests Flash, then video on the package-style extension,
 * then picture formats on the full suffix. IsMelodyFile matches a fixed list without regard to
 * case.
 */
#include "core/MediaKinds.h"

#include "draw/decode/Decode.h"
#include "slideshow/SlideComposer.h"

#include <QFileInfo>
#include <array>

namespace tessaviro::studio {
namespace {

constexpr std::array kClipSuffixes = {"avi", "mpeg", "mpg"};
constexpr std::array kMovieSuffixes = {"swf"};
constexpr std::array kMelodySuffixes = {"mp3",  "ogg", "oga",  "opus", "wav",
                                        "flac", "mid", "midi", "m4a",  "wma"};

// The list is taken by value and returned, so calls nest: SlideFileFilters yields pictures, then
// clips, then movies.
template <size_t N>
QStringList Filters(const std::array<const char*, N>& suffixes, QStringList list = {}) {
    for (const char* s : suffixes) {
        list << QStringLiteral("*.") + QLatin1String(s);
    }
    return list;
}

} // namespace

// Example: "clip.mpeg4" has suffix "mpeg4", which is cut to ".mpeg". A name without a suffix gives
// an empty string.
std::string PackageExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? std::string() : QString(QLatin1Char('.') + suffix.left(4)).toStdString();
}

MediaKind SlideKindOfFile(const QString& path) {
    const std::string ext = PackageExtension(path);
    if (IsFlashFile(ext)) {
        return MediaKind::Movie;
    }
    if (IsVideoFile(ext)) {
        return MediaKind::Clip;
    }
    // Uses the full suffix, unlike the two tests above.
    if (FormatForExtension(QFileInfo(path).suffix().toStdString()) != PictureFormat::Unknown) {
        return MediaKind::Picture;
    }
    return MediaKind::Unsupported;
}

bool IsMelodyFile(const QString& path) {
    // Lowered so "Song.MP3" matches "mp3".
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* s : kMelodySuffixes) {
        if (suffix == QLatin1String(s)) {
            return true;
        }
    }
    return false;
}

QStringList SlideFileFilters() {
    QStringList pictures;
    for (std::string_view ext : PictureExtensions()) {
        pictures << QStringLiteral("*.") + QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    }
    return Filters(kMovieSuffixes, Filters(kClipSuffixes, pictures));
}

QStringList MelodyFileFilters() {
    return Filters(kMelodySuffixes);
}

} // namespace tessaviro::studio
