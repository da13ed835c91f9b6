#pragma once

#include "base/Result.h"
#include "package/PackageFormat.h"
#include "package/SourceFile.h"

#include <string>
#include <vector>

namespace tessaviro {

// A package as read from its source file: the header (the run's live settings
// record once the settings are applied), its section layout, the texts and tables.
struct Package {
    std::string sourceName; // the file the package was read from; extraction reads it again
    PackageHeader header;
    SectionLayout layout;
    ExtraData extra;
    std::vector<ItemRecord> slides;
    std::vector<MaskRecord> masks;
    std::vector<ItemRecord> melodies;
};

// How much of the package to read: the preview needs the header alone, the
// configuration box the header and the texts, the saver everything.
enum class ReadScope { Header, Texts, Tables };

struct ReadOptions {
    ReadScope scope = ReadScope::Tables;
};

// Reads the package at the end of `path`: trailer and magic, header, texts, slide,
// mask and melody tables. Everything read is checked against the file and the
// package data before anything is allocated for it; an error says what and where.
// The tables come as stored and nothing random is drawn: choosing the one random
// melody is the show's playlist's, once the user's own PlayOneRandom is known.
Result<Package> ReadPackage(const std::string& path, ReadOptions options = {});

// One length-prefixed string of the texts block at `position`, which moves past it.
// The string must end at or before `end`.
Result<std::string> ReadString16(const SourceFile& file, int64_t& position, int64_t end);

} // namespace tessaviro
