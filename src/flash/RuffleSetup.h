#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// Where Ruffle's web build may be, in the order the player looks: the directory
// $TESSAVIRO_RUFFLE_DIR names, the installed data directory, the build tree's copy. A
// saver is a file people copy anywhere, so the player does not look beside itself.
std::vector<std::string> RuffleCandidates(const char* environmentDir);

// The first candidate that holds Ruffle (its ruffle.js); none when no candidate does.
std::optional<std::string> FindRuffleDir(const std::vector<std::string>& candidates);

// The files of a Ruffle directory the page may load: its scripts and WebAssembly
// modules, by plain name. Nothing else there is ever served.
std::vector<std::string> RuffleFiles(const std::string& dir);

// Why the web engine cannot start for this process, or empty when it can. Run as root,
// the engine refuses to start with its sandbox on (and takes the process with it), so
// the player must not try.
std::string SandboxProblem(unsigned effectiveUid, const char* disableSandbox, const char* chromiumFlags);

} // namespace tessaviro
