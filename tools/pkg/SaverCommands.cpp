// install-saver and uninstall-saver: a saver in XScreenSaver's list, or with --idle the
// saver tessaviro-idle starts when the session is idle. Either runs the installed player
// on a copy of the saver; the copy itself is never run (a downloaded saver's own code
// must not be, and a Windows .scr could not be).

#include "Commands.h"
#include "IdleSetup.h"
#include "package/Cp1252.h"
#include "package/PackageReader.h"
#include "platform/ProgramFile.h"
#include "platform/XScreenSaverList.h"
#include "platform/XdgDirs.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro::pkg {
namespace {

// XScreenSaver's system defaults, where the user's list starts from.
constexpr const char* kXScreenSaverDefaults = "/etc/X11/app-defaults/XScreenSaver";
// A settings file larger than this is not one we edit.
constexpr off_t kMaxListFileBytes = 4 << 20;

// Filled in by ParseSaverArgs. Empty name and player mean "take it from the package" and "find
// it". An empty after or lockAfter means the option was not given, and it is passed on to
// SetUpIdle that way. positional collects every word that is not an option.
struct SaverOptions {
    std::vector<std::string> positional;
    std::string name;
    std::string player;
    bool select = false;
    bool idle = false;
    std::optional<std::chrono::seconds> after;
    std::optional<std::chrono::seconds> lockAfter;
};

// Returns an empty string on success, otherwise the message for UsageError. With installing false,
// every install option falls through to "unknown option", so uninstall-saver accepts only its
// NAME. A lone "-" is positional because of the size check. A repeated option keeps its last
// value. The cross-option checks run after the loop, so "--after 5 --idle" is accepted in that
// order.
std::string ParseSaverArgs(const Args& args, SaverOptions& options, bool installing) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Guards each args[++i] below from reading past the end; a trailing "--name" returns its
        // message instead.
        const bool hasValue = i + 1 < args.size();
        if (installing && a == "--name") {
            if (!hasValue) {
                return "--name takes the name XScreenSaver shows";
            }
            options.name = args[++i];
            if (Status valid = CheckHackName(options.name); !valid) {
                return valid.error().Text();
            }
        } else if (installing && a == "--player") {
            if (!hasValue) {
                return "--player takes the player program";
            }
            options.player = args[++i];
        } else if (installing && a == "--select") {
            options.select = true;
        } else if (installing && a == "--idle") {
            options.idle = true;
        } else if (installing && (a == "--after" || a == "--lock-after")) {
            const bool lock = a == "--lock-after";
            // A missing value and one ParseSeconds rejects give the same message; with no value, i
            // is not advanced.
            const auto seconds = hasValue ? ParseSeconds(args[++i], lock) : std::nullopt;
            if (!seconds) {
                return a + (lock ? " takes the seconds of saver before the lock (0: never)"
                                 : " takes the seconds without input before the saver starts");
            }
            (lock ? options.lockAfter : options.after) = seconds;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            options.positional.push_back(a);
        }
    }
    if (!options.idle && (options.after || options.lockAfter)) {
        return "--after and --lock-after go with --idle";
    }
    if (options.idle && options.select) {
        return "--select chooses in XScreenSaver's list, which --idle leaves alone";
    }
    return {};
}

// The whole file, std::nullopt when it does not exist; an error for one that cannot be
// read or is too large to be a settings file.
Result<std::optional<std::string>> ReadSmallFile(const std::string& path) {
    // stat comes before opening so a missing file (std::nullopt) is told apart from an unreadable
    // one, and anything that is not a regular file or is over kMaxListFileBytes (4 << 20 = 4194304
    // bytes, the "4 MiB" of the message) is refused without reading it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return Fail("cannot read " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxListFileBytes) {
        return Fail(path + " is not a settings file (not a regular file, or larger than 4 MiB)");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Fail("cannot read " + path);
    }
    return std::optional<std::string>(std::move(text));
}

// The player beside this tool (an installed pair), else the one it was built with.
std::string FindPlayer() {
    // BesideThisTool gives an empty string unless an executable "tessaviro" sits in the running
    // program's directory.
    if (std::string beside = BesideThisTool("tessaviro"); !beside.empty()) {
        return beside;
    }
#ifdef TESSAVIRO_PLAYER_PATH
    return TESSAVIRO_PLAYER_PATH;
#else
    return {};
#endif
}

// realpath resolves symlinks and "..", so two spellings of one file compare equal. It yields an
// empty string for a path that does not exist, and also for an empty path, which is how a
// FindPlayer failure reaches the check in RunInstallSaver.
std::string Absolute(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        return {};
    }
    std::string result = real;
    std::free(real);
    return result;
}

// Copies `from` to `to` through a temporary file beside it: readable, never executable.
Status CopySaver(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        return Fail("cannot read " + from);
    }
    // mkstemp replaces the trailing six X with unique characters and creates the file. Keeping it
    // beside `to` puts the rename below inside one directory, so readers of `to` see either the
    // old file or the whole new one.
    std::string temp = to + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return Fail("cannot write beside " + to + ": " + std::strerror(errno));
    }
    bool ok = true;
    char buffer[1 << 16];
    // Copies in 64 KiB blocks; the last read is short and ends the loop, with gcount still
    // counting its bytes. The inner loop resumes partial writes. EINTR retries with done
    // unchanged; a zero return or any other error stops the copy.
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        const auto got = static_cast<size_t>(in.gcount());
        for (size_t done = 0; ok && done < got;) {
            const ssize_t n = ::write(fd, buffer + done, got - done);
            ok = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    // Mode 0644 gives read to all and execute to none. fsync puts the data on disk before the
    // rename exposes it. The && chain stops at the first failure.
    ok = ok && !in.bad() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close runs even after a failure so the descriptor is never leaked, and its own failure also
    // counts.
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary is removed and `to` is left as it was.
    if (!ok || ::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        return Fail("cannot copy " + from + " to " + to);
    }
    return {};
}

// HomePath's error is passed on unchanged; otherwise the list is ~/.xscreensaver.
Result<std::string> ListFilePath() {
    auto home = HomePath();
    if (!home) {
        return home;
    }
    return *home + "/.xscreensaver";
}

} // namespace

// Looks in the running program's own directory. Returns empty when that path has no slash or when
// the file is not executable for this user.
std::string BesideThisTool(const std::string& name) {
    const std::string self = RunningProgramFile();
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    const std::string beside = self.substr(0, slash + 1) + name;
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

int RunInstallSaver(const Args& args) {
    SaverOptions options;
    if (std::string problem = ParseSaverArgs(args, options, true); !problem.empty()) {
        return UsageError("install-saver", problem);
    }
    if (options.positional.size() != 1) {
        return UsageError("install-saver", "install-saver takes one FILE");
    }
    const std::string& file = options.positional[0];
    auto package = ReadPackage(file, {ReadScope::Texts});
    if (!package) {
        PrintError(file + " carries no readable package: " + package.error().Text());
        return kExitFailed;
    }
    // An explicit --player is used as given, made absolute; otherwise FindPlayer. Either way the
    // stored path is absolute.
    const std::string player = Absolute(options.player.empty() ? FindPlayer() : options.player);
    if (player.empty() || ::access(player.c_str(), X_OK) != 0) {
        PrintError("the player program tessaviro is not found" +
                   (options.player.empty() ? std::string(" beside tessaviro-pkg; name it with --player")
                                           : ": " + options.player));
        return kExitFailed;
    }
    // The package title is converted from CP1252 to UTF-8 before HackNameFromTitle; a --name value
    // was already checked by CheckHackName while parsing.
    const std::string name =
        options.name.empty() ? HackNameFromTitle(Cp1252ToUtf8(package->extra.Title)) : options.name;

    auto saversDir = SaversDir();
    auto listPath = ListFilePath();
    if (!saversDir || !listPath) {
        PrintError(!saversDir ? saversDir.error().Text() : listPath.error().Text());
        return kExitFailed;
    }
    // The copy's path depends only on the name, so uninstall-saver finds it again from NAME alone,
    // and installing the same name again writes over it.
    const std::string copy = *saversDir + "/" + SaverCopyName(name);
    if (options.idle) {
        // When the file given already is the copy (equal resolved paths), it is not copied onto
        // itself. A copy not yet made resolves to an empty string, so it is always copied.
        if (Absolute(file) != Absolute(copy)) {
            if (Status copied = CopySaver(file, copy); !copied) {
                PrintError(copied.error().Text());
                return kExitFailed;
            }
        }
        std::cout << "installed \"" << name << "\" for tessaviro-idle\n  copy: " << copy << "\n";
        if (Status set =
                SetUpIdle({copy, options.after, options.lockAfter, options.player.empty() ? "" : player});
            !set) {
            PrintError(set.error().Text());
            return kExitFailed;
        }
        std::cout << "  its settings: " << player << " --package " << copy << " /c\n";
        return kExitOk;
    }
    // A missing user list is fine: InstallHack then starts from the system defaults. An unreadable
    // or oversized one stops here, before anything is written.
    auto userFile = ReadSmallFile(*listPath);
    if (!userFile) {
        PrintError(userFile.error().Text());
        return kExitFailed;
    }
    auto defaults = ReadSmallFile(kXScreenSaverDefaults);
    // Any problem with the defaults file, missing or unreadable, just gives empty defaults.
    const std::string defaultsText = defaults && *defaults ? **defaults : std::string();
    // The warning appears only when both files are absent. A user list with no defaults goes ahead
    // silently.
    if (!*userFile && defaultsText.empty()) {
        PrintError(std::string("warning: ") + kXScreenSaverDefaults +
                   " is missing (is XScreenSaver installed?): the new list holds this saver alone");
    }
    // The new list text is built in memory first; if InstallHack fails, nothing on disk has
    // changed.
    auto edit = InstallHack(*userFile, defaultsText, {name, player, copy}, *saversDir, options.select);
    if (!edit) {
        PrintError(edit.error().Text());
        return kExitFailed;
    }
    // The copy first, so that the list never names a missing file.
    if (Absolute(file) != Absolute(copy)) {
        if (Status copied = CopySaver(file, copy); !copied) {
            PrintError(copied.error().Text());
            return kExitFailed;
        }
    }
    // If the list cannot be written, a copy made for a new entry is removed so no file is left
    // that nothing names. When an existing entry was replaced, the copy stays because the list
    // still on disk points at it.
    if (Status written = WriteFileSafely(*listPath, edit->Text); !written) {
        PrintError(written.error().Text());
        if (!edit->Replaced) {
            ::unlink(copy.c_str());
        }
        return kExitFailed;
    }
    // Index is zero-based; it is printed one-based, so Index 0 shows as entry 1 and as "-select
    // 1".
    std::cout << (edit->Replaced ? "replaced" : "installed") << " \"" << name << "\" as entry "
              << edit->Index + 1 << " of " << *listPath << (options.select ? ", selected" : "")
              << "\n  copy: " << copy << "\n  try it: xscreensaver-command -select " << edit->Index + 1
              << "\n  its settings: " << player << " --package " << copy << " /c\n";
    return kExitOk;
}

// Parsed with installing false, so only NAME is accepted. Idle teardown runs first, then the list
// entry is removed, then the copies the list named are deleted.
int RunUninstallSaver(const Args& args) {
    SaverOptions options;
    if (std::string problem = ParseSaverArgs(args, options, false); !problem.empty()) {
        return UsageError("uninstall-saver", problem);
    }
    if (options.positional.size() != 1) {
        return UsageError("uninstall-saver", "uninstall-saver takes the saver's NAME");
    }
    const std::string& name = options.positional[0];
    auto saversDir = SaversDir();
    auto listPath = ListFilePath();
    if (!saversDir || !listPath) {
        PrintError(!saversDir ? saversDir.error().Text() : listPath.error().Text());
        return kExitFailed;
    }
    // tessaviro-idle's saver first: a saver installed with --idle has no list entry.
    const std::string idleCopy = *saversDir + "/" + SaverCopyName(name);
    auto idle = TearDownIdle(idleCopy);
    if (!idle) {
        PrintError(idle.error().Text());
        return kExitFailed;
    }
    auto userFile = ReadSmallFile(*listPath);
    // Fail("") stands for "no list to remove from", so removal is false for a missing or
    // unreadable list too; that empty text is never printed because the checks below report the
    // list's state first.
    auto removal =
        userFile && *userFile ? UninstallHack(**userFile, name, *saversDir) : Result<ListRemoval>(Fail(""));
    // A truthy TearDownIdle value with no list entry to remove ends here, even when
    // ~/.xscreensaver is missing or unreadable.
    if (*idle && !removal) {
        ::unlink(idleCopy.c_str());
        std::cout << "removed \"" << name << "\" (its settings stay)\n";
        return kExitOk;
    }
    if (!userFile || !*userFile) {
        PrintError(!userFile ? userFile.error().Text()
                             : *listPath + " does not exist: no saver is installed");
        return kExitFailed;
    }
    if (!removal) {
        PrintError(removal.error().Text());
        return kExitFailed;
    }
    if (Status written = WriteFileSafely(*listPath, removal->Text); !written) {
        PrintError(written.error().Text());
        return kExitFailed;
    }
    // Only copies of our own directory are deleted, whatever the entry said.
    for (const std::string& copy : removal->Copies) {
        // Both checks must pass. For savers directory D, "D/a" is deleted, while "D/sub/a"
        // (directory "D/sub") and any path containing ".." stay.
        const size_t slash = copy.rfind('/');
        if (slash != std::string::npos && copy.substr(0, slash) == *saversDir &&
            copy.find("..") == std::string::npos) {
            ::unlink(copy.c_str());
        }
    }
    std::cout << "removed \"" << name << "\" from " << *listPath << " (its settings stay)\n";
    // It was XScreenSaver's one saver: say what runs instead.
    if (removal->NowRuns == ListRemoval::Choice::Next) {
        std::cout << "  XScreenSaver now runs \"" << removal->SelectedName << "\" (entry "
                  << removal->SelectedIndex + 1 << ") in its place\n";
    } else if (removal->NowRuns == ListRemoval::Choice::Random) {
        std::cout << "  XScreenSaver now chooses a saver at random: no other saver in its list is enabled\n";
    }
    return kExitOk;
}

} // namespace tessaviro::pkg
