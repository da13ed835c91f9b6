/*
 * Helpers shared by the studio tests: one application object for the whole run, and writing files,
 * reading files and plain-colour pictures, with parent folders created before writing.
 */
#include "ProjectFixtures.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace tessaviro::studio::testing {

void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // Static, because QApplication keeps argc by reference and the argv pointers, so both must
        // outlive it.
        static int argc = 1;
        static char name[] = "studio_tests";
        static char* argv[] = {name, nullptr};
        // A widget application: the window's forms and lists are tested here too.
        new QApplication(argc, argv); // lives for the whole test run
    }
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be read gives an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WritePicture(const QString& path, unsigned rgb, int width, int height) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    // With no format given, QImage::save picks the format from the path's suffix.
    return image.save(path);
}

} // namespace tessaviro::studio::testing
