#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaviro::testing {

// A directory of its own for one test's files, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Writes bytes to a file of that name here and returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace tessaviro::testing
