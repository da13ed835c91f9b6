/*
 * Builds picture packages for the player tests and writes them to disk. SolidPicture encodes a
 * one-colour image into file bytes. StretchedSlide wraps those bytes as a slide item. BasicContent
 * puts the slides and any effect bytes under fixed header settings. WriteFixture passes the result
 * to WritePackage inside a temporary directory.
 */
#include "Fixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace tessaviro::testing {

std::vector<uint8_t> SolidPicture(QColor color, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in the requested format straight into the byte array through the
    // in-memory buffer, so no file is written.
    image.save(&buffer, format);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

PackageItem StretchedSlide(std::vector<uint8_t> data, const char* ext, int32_t seconds) {
    PackageItem item;
    item.data = std::move(data);
    item.record.Ext = ext;
    item.record.SizingMode = 1;
    item.record.ItemSeconds = seconds;
    // The caption is emptied so the slide carries only its picture.
    item.record.Caption.clear();
    return item;
}

PackageContent BasicContent(std::vector<PackageItem> slides, std::vector<uint8_t> effects, int32_t seconds) {
    PackageContent c;
    c.header.Seconds = seconds;
    c.header.DisplayOrder = 0;
    c.header.StartColor = 0x00000000;
    c.header.EndColor = 0x00000000;
    c.header.BackgroundStyle = 1;
    c.header.EffectSpeed = 5;
    c.header.Mute = true;
    c.extra.Title = "Player Test";
    c.extra.Effect = std::move(effects);
    c.slides = std::move(slides);
    return c;
}

QString WriteFixture(const QTemporaryDir& dir, const QString& name, const PackageContent& content,
                     const QString& player) {
    const QString path = dir.filePath(name);
    const Status s = WritePackage(content, path.toStdString(), player.toStdString());
    // EXPECT rather than ASSERT: a failed write marks the test failed but lets it continue, and
    // the path is returned either way. error() is only read when the status is not ok.
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().Text());
    return path;
}

} // namespace tessaviro::testing
