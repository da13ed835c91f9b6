#pragma once

// What the slideshow tests share: the screen they compose for, and pictures as the
// files a package holds.

#include "draw/support/PictureFiles.h"

#include <QApplication>
#include <QImage>
#include <cstdint>
#include <vector>

namespace tessaviro::slideshowtest {

// The screen the slides are composed for.
constexpr int32_t SW = 200;
constexpr int32_t SH = 150;

// The picture as a file's bytes in the given format; lossy formats at the given quality.
inline std::vector<uint8_t> Encoded(const QImage& image, const char* format, int quality = 100) {
    const QByteArray bytes = testing_support::Encode(image, format, quality);
    return {bytes.begin(), bytes.end()};
}

// The application the slideshow's tests need for fonts and widgets: one for the whole
// test run, made by the first suite that asks.
inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "slideshow_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test run
    }
}

} // namespace tessaviro::slideshowtest
