#pragma once

// XScreenSaver's list of screen savers ("hacks"), as its settings file ~/.xscreensaver
// and its system defaults (the app-defaults file) spell it, and the edits that install
// and remove one of ours. Plain C++ over text, no Qt and no file access: the caller
// reads and writes the files (WriteFileSafely below), so every edit can be tested on a
// table of files.
//
// The list is the value of the "programs:" resource: one logical line joined from
// physical lines that end with a backslash, its entries separated by the two
// characters "\n". An entry reads [-][VISUAL:] ["NAME"] COMMAND; a leading '-' turns it
// off without removing it.

#include "base/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {

struct HackEntry {
    std::string Text; // the whole entry as written, trimmed; kept as it is when rewritten
    bool Enabled = true;
    std::string Visual;  // "GL" for "GL:", else empty
    std::string Name;    // the quoted name, empty when there is none
    std::string Command; // what XScreenSaver runs
};

// The entries of a programs value (its continuation lines already joined).
std::vector<HackEntry> ParseHackList(std::string_view value);

// The programs list of a resource file (the user's file or the app-defaults, whose key
// reads "*programs:"); std::nullopt when the file has no such resource.
std::optional<std::vector<HackEntry>> FindHackList(std::string_view fileText);

// A saver's entry for the list: "NAME" PLAYER --package COPY -root.
struct SaverEntry {
    std::string Name;
    std::string Player;
    std::string Copy;
};

// The text of the entry, with the paths quoted for the shell XScreenSaver runs it with
// where they need it; fails for a path that cannot be written into the list safely.
Result<std::string> FormatSaverEntry(const SaverEntry& entry);

// Fails unless `name` can stand between the quotes of an entry: not empty, no quote,
// backslash or control character, at most kMaxHackNameBytes.
Status CheckHackName(std::string_view name);
inline constexpr size_t kMaxHackNameBytes = 200;

// A usable entry name from a package's title (UTF-8): quotes and backslashes become
// apostrophes and slashes, control characters spaces, the ends trimmed and the length
// cut at a character boundary; "Tessaviro saver" when nothing is left.
std::string HackNameFromTitle(std::string_view title);

// The file name of a saver's copy: the name's letters, digits, '.', '-' and '_', others
// as '_', with a short hash of the whole name appended when anything was replaced (so
// that two names never share a copy), then ".scr".
std::string SaverCopyName(std::string_view name);

struct ListEdit {
    std::string Text; // the new settings file
    size_t Index = 0; // the entry's position in the list, from 0
    bool Replaced = false;
};

// Puts the saver's entry into the user's settings file (`userFile`, std::nullopt when
// there is none yet). Without a programs list of its own the user's list starts from
// the system defaults (`defaultsFile`), so that the other savers stay. An entry of
// ours under the same name (its command names `saversDir`) is replaced where it stands;
// any other entry of that name is refused rather than touched. Everything else of the
// file stays as written. `select` also makes it the one saver XScreenSaver runs (mode
// "one", "selected" its position).
Result<ListEdit> InstallHack(const std::optional<std::string>& userFile, std::string_view defaultsFile,
                             const SaverEntry& saver, std::string_view saversDir, bool select);

struct ListRemoval {
    std::string Text;
    std::vector<std::string> Copies; // the copies the removed entries played

    // What XScreenSaver runs now, when it ran (mode "one") the saver removed.
    enum class Choice {
        Unchanged, // it ran another saver, or chose at random: nothing it does changes
        Next,      // the entry at SelectedIndex, named SelectedName, is the one saver now
        Random,    // no other saver was enabled: it chooses at random among them
    };
    Choice NowRuns = Choice::Unchanged;
    size_t SelectedIndex = 0;
    std::string SelectedName; // the entry's name, or its program when it has none
};

// Takes our entries named `name` out of the user's list; fails when there is none.
// "selected" is an index into the list, so it is kept on the same saver: it moves down
// past each entry removed before it. When it was on a removed entry it moves to the
// next enabled entry that stays (else the nearest one before); with none left, mode
// "one" becomes "random" and nothing is selected. Everything else stays as written.
Result<ListRemoval> UninstallHack(std::string_view userFile, std::string_view name,
                                  std::string_view saversDir);

// Writes `text` to `path` so that a reader sees the old file or the new one, never a
// part: a temporary file beside it, flushed, then renamed over it. An existing file is
// first copied to `path` + ".bak", and the new file keeps its permissions. A symbolic
// link is followed, so the file it names is replaced, not the link.
Status WriteFileSafely(const std::string& path, std::string_view text);

} // namespace tessaviro
