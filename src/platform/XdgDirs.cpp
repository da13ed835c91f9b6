#include "platform/XdgDirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro {
namespace {

// A base directory of the XDG rules: its variable, and where it lies under the home
// directory when the variable is unset or not an absolute path.
struct BaseDir {
    const char* variable;
    const char* underHome;
    const char* what; // for the error when neither can be found
};

constexpr BaseDir kCacheHome{"XDG_CACHE_HOME", "/.cache", "cache"};
constexpr BaseDir kDataHome{"XDG_DATA_HOME", "/.local/share", "data"};
constexpr BaseDir kConfigHome{"XDG_CONFIG_HOME", "/.config", "configuration"};

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}

// The rules ignore a relative path in these variables.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

Result<std::string> BaseDirPath(const BaseDir& base) {
    if (std::string value = AbsoluteEnv(base.variable); !value.empty()) {
        return value;
    }
    std::string home = HomeDir();
    if (home.empty()) {
        return Fail(std::string("no ") + base.what + " directory: neither " + base.variable +
                    " nor a home directory is set");
    }
    return home + base.underHome;
}

// mkdir -p with 0700 for the parts we create; existing parents are left as they are.
bool MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// base/Tessaviro, created when missing.
Result<std::string> OurDirIn(const BaseDir& base) {
    auto parent = BaseDirPath(base);
    if (!parent) {
        return parent;
    }
    std::string dir = *parent + "/Tessaviro";
    if (!MakeParents(dir)) {
        return Fail("cannot create " + dir + ": " + std::strerror(errno));
    }
    // mkdir's EEXIST also stands for a file of that name; a symlink to a directory
    // is the user's choice and fine.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Fail(dir + " is not a directory");
    }
    return dir;
}

Result<std::string> EnsurePrivateDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail("cannot create the private directory " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return Fail("cannot use the private directory " + path + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        return Fail(path + " is not a directory of its own (a symlink or a file stands there)");
    }
    if (st.st_uid != ::geteuid()) {
        return Fail(path + " belongs to another user");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return Fail(path + " is open to other users and cannot be closed");
    }
    return path;
}

// True when `part` of a file name cannot change the directory the file lands in: no
// separator, no "..", no control character. The extensions come from packages.
bool StaysInDirectory(std::string_view part) {
    if (part.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

Result<std::string> TempDir() {
    std::string dir;
    if (std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
        struct stat st {};
        if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            dir = runtime + "/tessaviro";
        }
    }
    if (dir.empty()) {
        auto cache = BaseDirPath(kCacheHome);
        if (!cache) {
            return Fail("no private directory: neither XDG_RUNTIME_DIR nor a home directory is set");
        }
        std::string parent = *cache + "/tessaviro";
        if (!MakeParents(parent)) {
            return Fail("cannot create " + parent + ": " + std::strerror(errno));
        }
        dir = parent + "/tmp";
    }
    auto made = EnsurePrivateDir(dir);
    if (!made) {
        return made.error();
    }
    return dir + "/";
}

Result<std::string> TempFileName(std::string_view base, std::string_view ext) {
    if (!StaysInDirectory(ext)) {
        return Fail("the extension \"" + std::string(ext) + "\" is not usable in a file name");
    }
    // The joined name too: "SS." + ".x" holds a ".." that neither part has, and an
    // empty name or "." would name the directory itself.
    const std::string name = std::string(base) + std::string(ext);
    if (name.empty() || name == "." || !StaysInDirectory(name)) {
        return Fail("\"" + name + "\" is not usable as a file name");
    }
    auto dir = TempDir();
    if (!dir) {
        return dir;
    }
    return *dir + name;
}

Result<std::string> WindowsDir() {
    return OurDirIn(kDataHome);
}

Result<std::string> ConfigDir() {
    return OurDirIn(kConfigHome);
}

Result<std::string> SaversDir() {
    auto parent = BaseDirPath(kDataHome);
    if (!parent) {
        return parent;
    }
    std::string dir = *parent + "/tessaviro/savers";
    if (!MakeParents(dir)) {
        return Fail("cannot create " + dir + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Fail(dir + " is not a directory");
    }
    return dir;
}

Result<std::string> HomePath() {
    std::string home = HomeDir();
    if (home.empty()) {
        return Fail("no home directory: HOME is not set and the user has no password entry");
    }
    return home;
}

void SetUpRuntimeDir() {
    if (std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
        // What Qt checks, following a link as it does.
        struct stat st {};
        if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 0777) == 0700) {
            return;
        }
    }
    auto cache = BaseDirPath(kCacheHome);
    if (!cache) {
        return;
    }
    const std::string parent = *cache + "/tessaviro";
    if (!MakeParents(parent)) {
        return;
    }
    // EnsurePrivateDir closes the directory to others; a mode without the owner's
    // bits is left as the user made it, and Qt would refuse it.
    auto dir = EnsurePrivateDir(parent + "/runtime");
    struct stat st {};
    if (dir && ::stat(dir->c_str(), &st) == 0 && (st.st_mode & 0777) == 0700) {
        ::setenv("XDG_RUNTIME_DIR", dir->c_str(), 1);
    }
}

Result<std::string> ConfigDirPath() {
    auto parent = BaseDirPath(kConfigHome);
    if (!parent) {
        return parent;
    }
    return *parent + "/Tessaviro";
}

} // namespace tessaviro
