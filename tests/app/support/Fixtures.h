#pragma once

#include "package/PackageWriter.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace tessaviro::testing {

// A picture file's bytes: a solid colour, or a colour with a second one in the
// left half when split is set (so placement and scaling show in screenshots).
std::vector<uint8_t> SolidPicture(QColor color, int width, int height, const char* format = "BMP");

// A picture slide item that stretches over the screen (sizing mode 1).
PackageItem StretchedSlide(std::vector<uint8_t> data, const char* ext, int32_t seconds = 0);

// A package with the common settings of the player tests: title "Player Test",
// every exit setting on, no transitions unless effects are given.
PackageContent BasicContent(std::vector<PackageItem> slides, std::vector<uint8_t> effects = {},
                            int32_t seconds = 1);

// Writes content to dir/name (bare, for --package) and returns its path.
QString WriteFixture(const QTemporaryDir& dir, const QString& name, const PackageContent& content,
                     const QString& player = {});

} // namespace tessaviro::testing
