#pragma once

#include "package/PackageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaviro::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// `count` bytes of a repeatable pattern that differs by `seed`.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Names of the regular files and directories under `dir`, recursively, relative to it.
std::vector<std::string> ListTree(const std::string& dir);

// A slide or melody with the given extension and content.
PackageItem Item(const std::string& ext, std::vector<uint8_t> data, bool compressed = false);

// A small package with something in every section.
PackageContent RichContent();

// Writes the bare package to `path`, failing the current test on an error.
PackageLayout WriteFixture(const PackageContent& content, const std::string& path);

} // namespace tessaviro::testing
