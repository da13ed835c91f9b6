/*
 * Copies one slide's picture out of the package into a temporary file, then turns it into the
 * wallpaper bitmap, either by copying it or by decoding and re-encoding it, and always removes the
 * temporary file once extraction has succeeded.
 */
#include "slideshow/Wallpaper.h"

#include "draw/decode/Decode.h"
#include "package/Extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace tessaviro {

Result<std::string> WriteWallpaperBitmap(const Package& package, int32_t index, const std::string& tempDir,
                                         const std::string& dir) {
    // A negative or too-large index fails before anything is written to disk.
    if (index < 0 || static_cast<size_t>(index) >= package.slides.size()) {
        return Fail("wallpaper", "no picture slide on the screen");
    }
    const ItemRecord& item = package.slides[static_cast<size_t>(index)];
    const std::string itemName = "slide " + std::to_string(index);
    // The temporary name joins the SSWIMG stem in tempDir with the slide's own extension, so the
    // later suffix test sees the original format.
    auto extracted = ItemFileName(tempDir + "SSWIMG", item.Ext);
    if (!extracted) {
        return std::move(extracted).About(itemName).status();
    }
    const QString extractedPath = QString::fromStdString(*extracted);
    if (Status s = ExtractEmbedded(package, SlideFile(package, static_cast<size_t>(index)), *extracted); !s) {
        return s;
    }
    const QString target = QDir(QString::fromStdString(dir)).filePath(QLatin1String(WallpaperFileName));
    const QString ext = QFileInfo(extractedPath).suffix().toLower();
    Status result;
    // The suffix is lowercased, so "BMP" and "bmp" both take the copy path.
    if (ext == QLatin1String("bmp")) {
        // QFile::copy refuses to overwrite an existing file, so the previous wallpaper is removed
        // first.
        QFile::remove(target);
        if (!QFile::copy(extractedPath, target)) {
            result = Fail("wallpaper", "cannot write " + target.toStdString());
        }
    } else {
        const Result<DecodedPicture> decoded = DecodePictureFile(extractedPath, item.Ext);
        if (!decoded) {
            result = decoded.status().About(itemName);
        } else {
            // Transparent parts become black, as on a bitmap of the screen's depth.
            const QImage opaque = decoded->Picture.ToRaster().Image().convertToFormat(QImage::Format_RGB32);
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed save leaves the previous bitmap untouched.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly) || !opaque.save(&out, "BMP") || !out.commit()) {
                result = Fail("wallpaper", "cannot write " + target.toStdString());
            }
        }
    }
    // The temporary file is removed whether or not the write succeeded.
    QFile::remove(extractedPath);
    if (!result) {
        return result;
    }
    return target.toStdString();
}

} // namespace tessaviro
