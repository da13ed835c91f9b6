#pragma once

// The user's directories the saver writes to, by the XDG base-directory rules. Plain
// C++ over POSIX (no Qt), so the command-line tools can link it too.

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tessaviro {

// The user's private directory for extracted files, with a trailing separator:
// $XDG_RUNTIME_DIR/tessaviro/ when that exists, else $XDG_CACHE_HOME (or ~/.cache)
// /tessaviro/tmp/. Created 0700 when missing; refused unless it is a real directory
// (not a symlink) owned by the user and closed to everyone else.
Result<std::string> TempDir();

// TempDir() + base + ext. Fails, without touching the disk, when either part could
// lead out of the directory (a separator, "..", a control character).
Result<std::string> TempFileName(std::string_view base, std::string_view ext);

// Where the saver keeps files that outlive a run (the wallpaper): the user's data
// directory $XDG_DATA_HOME/Tessaviro (or ~/.local/share/Tessaviro), created when
// missing; no trailing separator.
Result<std::string> WindowsDir();

// Where the settings live: $XDG_CONFIG_HOME/Tessaviro (or ~/.config/Tessaviro),
// created when missing; no trailing separator.
Result<std::string> ConfigDir();

// The same path, neither created nor checked: reading settings creates nothing.
Result<std::string> ConfigDirPath();

// Where installed savers are copied for XScreenSaver: $XDG_DATA_HOME/tessaviro/savers
// (or ~/.local/share/tessaviro/savers), created when missing; no trailing separator.
Result<std::string> SaversDir();

// The user's home directory: $HOME when it is absolute, else the password entry's.
Result<std::string> HomePath();

// Qt wants $XDG_RUNTIME_DIR to name a directory of the user's own that no one else can
// enter, and says so on stderr when it does not (unset, relative, missing, another
// owner, open to others). Where it does not, this points the variable at a private
// directory of ours, $XDG_CACHE_HOME/tessaviro/runtime (or ~/.cache/...), made 0700
// and checked as TempDir's is; a usable one is left alone. When no such directory can
// be made the variable stays as it was. Every program of ours calls it first in main,
// before the application object and before any thread (it changes the environment).
void SetUpRuntimeDir();

} // namespace tessaviro
