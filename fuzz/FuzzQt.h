#pragma once

// What the fuzz targets that reach Qt need before their first input.

namespace tessaviro::fuzz {

// An application on the offscreen platform, for the targets that paint (fonts need
// one); it lives until the process ends.
void StartGuiApplication(int* argc, char*** argv);

// An application without a platform, for the targets that only read.
void StartCoreApplication(int* argc, char*** argv);

} // namespace tessaviro::fuzz
