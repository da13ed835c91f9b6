/*
 * Gives each test a fresh directory under the system temp path and writes byte buffers into it as
 * binary files. Destroying the object deletes the whole tree and ignores any error.
 */
#include "flash/support/MovieFiles.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tessaviro::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaviro-flash-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards the string's buffer holds the
    // created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

} // namespace tessaviro::testing
