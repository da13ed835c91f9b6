#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace tessaviro::studio {

// What a file becomes in a saver, decided by its extension exactly as the player
// decides when it plays the slide: a picture its decoders read, a clip (AVI, MPEG), a
// Flash movie. Anything else cannot be a slide.
enum class MediaKind { Picture, Clip, Movie, Unsupported };

MediaKind SlideKindOfFile(const QString& path);

// Melodies are played by the media framework, which reads far more than the saver's
// author could check: these are the kinds offered and accepted.
bool IsMelodyFile(const QString& path);

// Name filters for the file dialogs ("*.jpg *.png ...").
QStringList SlideFileFilters();
QStringList MelodyFileFilters();

// The extension as the package stores it: ".jpg", at most five characters with the
// dot (longer ones are cut, which the player ignores when it decodes by content).
std::string PackageExtension(const QString& path);

} // namespace tessaviro::studio
