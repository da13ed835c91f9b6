#pragma once

// What the exporter's tests share beyond the saver fixtures of every layer
// (package/fixtures): test pictures, melodies, the built programs, and the exported
// files read back through GStreamer.

#include "package/PackageWriter.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaviro::exporttest {

// The process's application object (fonts for captions), made on first use.
void EnsureApplication();

// A w x h picture that shows misplaced pixels: a grid (kind 0), rings (1) or bands (2)
// in colours of its own.
QImage Pattern(int w, int h, int kind);

// A melody item of the file at path.
PackageItem MelodyFrom(const std::string& path, const char* ext);

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// An environment of the tests' own: config, data, cache and runtime folders under root.
QProcessEnvironment ToolEnvironment(const QString& root);
// Runs tessaviro-export (or another built program under tools/) to its end.
ToolRun RunExport(const QStringList& args, const QProcessEnvironment& env);
QString ToolPath(const QString& folder, const QString& name);

// What the discoverer says of a media file.
struct Discovered {
    bool ok = false;
    double seconds = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    std::string videoCaps;
    std::string audioCaps;
    int width = 0;
    int height = 0;
};
Discovered Discover(const std::string& path);

// Every picture of the file's video stream, decoded to RGB32.
std::vector<QImage> DecodeFrames(const std::string& path);

// The mean of |a - b| over every colour channel of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b);

} // namespace tessaviro::exporttest
