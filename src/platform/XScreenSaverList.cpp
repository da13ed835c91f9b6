/*
 * Reads and edits the resource file in which XScreenSaver's "programs" resource lists the savers,
 * keeping every line it does not change. Text is split into physical lines, and ReadResources
 * groups them into resources with key, value and line range. ParseHackList splits the programs
 * value into entries. InstallHack and UninstallHack rebuild that list, put it back over the old
 * resource's lines with SetResource, adjust "mode" and "selected", and return the new text.
 * WriteFileSafely then stores such text: it backs up the old file first and writes through a
 * temporary file and a rename.
 */
#include "platform/XScreenSaverList.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaviro {
namespace {

// Tab and carriage return count as space, so files with CRLF line ends trim cleanly.
constexpr std::string_view kSpace = " \t\r";

// Returns a view into s, so s must outlive the result; all-space input gives an empty view.
std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

// One resource of a file: the physical lines it spans (a line that ends with a
// backslash continues on the next) and its key and value.
struct Resource {
    // firstLine and lastLine are inclusive indices into the SplitLines vector. PutResource erases
    // by them, so the lines must not change between reading the resources and putting one back.
    size_t firstLine = 0;
    size_t lastLine = 0;
    std::string key;
    std::string value;
};

// A final newline adds no empty last line: "a\nb\n" gives {"a", "b"}. JoinLines puts a newline
// after every line, so that text comes back unchanged, and text without a final newline gains one.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool Continues(const std::string& line) {
    return !line.empty() && line.back() == '\\';
}

// "*programs", "XScreenSaver.programs" and "programs" are one key.
std::string BareKey(std::string_view key) {
    // Example: " XScreenSaver.programs " gives "programs", and "*mode" gives "mode". Only a
    // leading, case-sensitive "XScreenSaver" is dropped.
    key = Trim(key);
    if (key.substr(0, 12) == "XScreenSaver") {
        key.remove_prefix(12);
    }
    while (!key.empty() && (key.front() == '*' || key.front() == '.')) {
        key.remove_prefix(1);
    }
    return std::string(key);
}

std::vector<Resource> ReadResources(const std::vector<std::string>& lines) {
    std::vector<Resource> resources;
    // i advances inside the body: the inner loop consumes continuation lines, and lastLine takes i
    // before it moves past the resource.
    for (size_t i = 0; i < lines.size();) {
        Resource r;
        r.firstLine = i;
        std::string joined;
        // Each continued line loses its final backslash and is joined without a newline. A
        // backslash on the file's last line stays in the text.
        while (Continues(lines[i]) && i + 1 < lines.size()) {
            joined.append(lines[i], 0, lines[i].size() - 1);
            ++i;
        }
        joined += lines[i];
        r.lastLine = i++;
        const std::string_view logical = Trim(joined);
        // Comments starting with '#' or '!' and blank lines are skipped but stay in the file,
        // since only the line ranges of resources are ever replaced.
        if (logical.empty() || logical.front() == '#' || logical.front() == '!') {
            continue;
        }
        // Splits at the first colon, so the value may itself hold colons. The value is not trimmed
        // here; its users trim it.
        const size_t colon = logical.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        r.key = BareKey(logical.substr(0, colon));
        r.value = std::string(logical.substr(colon + 1));
        resources.push_back(std::move(r));
    }
    return resources;
}

// When a key repeats, the first resource with it wins.
const Resource* FindResource(const std::vector<Resource>& resources, std::string_view key) {
    for (const Resource& r : resources) {
        if (r.key == key) {
            return &r;
        }
    }
    return nullptr;
}

// The programs resource as XScreenSaver writes it: one entry a line.
std::vector<std::string> FormatHackList(const std::vector<HackEntry>& entries) {
    if (entries.empty()) {
        // An empty list still writes the key, with no value.
        return {"programs:"};
    }
    // The key line ends in a continuation backslash. Each entry is tab-indented, followed by a
    // backslash-n separator, and every entry except the last gets another continuation backslash.
    // ParseHackList reads this back as the same entries.
    std::vector<std::string> lines{"programs:\t\t\t\t\t\t\t      \\"};
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string line = "\t\t\t\t" + entries[i].Text + "\t\t\t\t    \\n";
        if (i + 1 < entries.size()) {
            line += '\\';
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Replaces a resource's lines, or appends the resource when the file has none.
void PutResource(std::vector<std::string>& lines, const Resource* existing,
                 const std::vector<std::string>& with) {
    // Replaces the whole range, continuation lines included. When `with` has a different length,
    // later resources' line numbers shift, so any Resource read earlier no longer matches.
    if (existing) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(existing->firstLine),
                    lines.begin() + static_cast<std::ptrdiff_t>(existing->lastLine) + 1);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(existing->firstLine), with.begin(),
                     with.end());
    } else {
        lines.insert(lines.end(), with.begin(), with.end());
    }
}

// Puts `with` in place of the resource `key`, or at the end of the file.
void SetResource(std::vector<std::string>& lines, std::string_view key,
                 const std::vector<std::string>& with) {
    // The resources are re-read on every call, because an earlier SetResource may have moved
    // lines.
    const std::vector<Resource> resources = ReadResources(lines);
    PutResource(lines, FindResource(resources, key), with);
}

// Our entry is recognised by its command holding --package and a path below saversDir, e.g. "p
// --package /x/savers/a.scr" for saversDir "/x/savers".
bool IsOurs(const HackEntry& entry, std::string_view saversDir) {
    return entry.Command.find("--package") != std::string::npos &&
           entry.Command.find(std::string(saversDir) + "/") != std::string::npos;
}

bool SafeInCommand(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./+,@%=:").find(c) != std::string_view::npos;
}

// A path for the shell: as it is when every character is plain, else in single quotes;
// a path no quoting keeps intact in both the resource file and the shell is refused.
Result<std::string> ShellWord(const std::string& path) {
    // An empty path is never plain, so it comes back as an empty pair of single quotes.
    bool plain = !path.empty();
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // Quotes, backslash, dollar, backquote and control bytes are refused outright. Bytes of
        // 0x80 and above pass but force quoting.
        if (u < 0x20 || u == 0x7F || std::string_view("'\"\\$`").find(c) != std::string_view::npos) {
            return Fail("the path " + path +
                        " cannot be written into XScreenSaver's list (it holds a quote, "
                        "backslash, dollar, backquote or control character)");
        }
        plain = plain && SafeInCommand(c);
    }
    // Example: /opt/t/player stays bare, while /home/a b/player becomes '/home/a b/player'.
    return plain ? path : "'" + path + "'";
}

// The value after --package in one of our commands, unquoted.
std::string PackageArgument(std::string_view command) {
    const size_t at = command.find("--package");
    if (at == std::string_view::npos) {
        return {};
    }
    // Accepts both "--package X" and "--package=X". A quoted value runs to the next single quote,
    // and a missing closing quote gives an empty string. A bare value runs to the next space, tab
    // or carriage return.
    std::string_view rest = Trim(command.substr(at + 9));
    if (!rest.empty() && rest.front() == '=') {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == '\'') {
        const size_t close = rest.find('\'', 1);
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find_first_of(kSpace)));
}

std::optional<long> ToIndex(std::string_view text) {
    text = Trim(text);
    // At most nine digits keeps the value below 10^9, so it cannot overflow. Signs are refused, so
    // "-1" reads as no selection.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// 32-bit FNV-1a: each byte is xored into h, then h is multiplied, wrapping modulo 2^32.
// SaverCopyName uses it to keep names that mangle alike apart.
uint32_t Fnv1a(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

// Cuts UTF-8 text to at most `bytes`, never inside a character.
std::string_view CutUtf8(std::string_view s, size_t bytes) {
    if (s.size() <= bytes) {
        return s;
    }
    size_t end = bytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character start.
    // s[end] is in range because s is longer than bytes here.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) {
        --end;
    }
    return s.substr(0, end);
}

} // namespace

std::vector<HackEntry> ParseHackList(std::string_view value) {
    std::vector<HackEntry> entries;
    size_t start = 0;
    // Uses <= so the text after the last backslash-n separator is read; a piece that is empty once
    // trimmed is skipped. start jumps two past each separator and ends the loop once beyond the
    // size.
    while (start <= value.size()) {
        size_t end = value.find("\\n", start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string_view text = Trim(value.substr(start, end - start));
        start = end + 2;
        if (text.empty()) {
            continue;
        }
        HackEntry e;
        e.Text = std::string(text);
        std::string_view rest = text;
        // A leading '-' marks an entry that is listed but disabled, e.g. -  "Name" cmd.
        if (rest.front() == '-') {
            e.Enabled = false;
            rest = Trim(rest.substr(1));
        }
        // A visual is a word before a colon, ahead of the name and command.
        const size_t colon = rest.find(':');
        const size_t word = rest.find_first_of(" \t\"");
        // The colon must be past the first character and before any space, tab or quote. So GL:
        // "Name" cmd yields visual GL, while the colon in cmd --url=a:b is left in the command.
        if (colon != std::string_view::npos && (word == std::string_view::npos || colon < word) &&
            colon > 0) {
            e.Visual = std::string(rest.substr(0, colon));
            rest = Trim(rest.substr(colon + 1));
        }
        // The quoted name is optional, and without a closing quote the text stays in the command.
        // "Foo" foo -root gives Name Foo and Command "foo -root".
        if (!rest.empty() && rest.front() == '"') {
            const size_t close = rest.find('"', 1);
            if (close != std::string_view::npos) {
                e.Name = std::string(rest.substr(1, close - 1));
                rest = Trim(rest.substr(close + 1));
            }
        }
        e.Command = std::string(rest);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<std::vector<HackEntry>> FindHackList(std::string_view fileText) {
    const std::vector<Resource> resources = ReadResources(SplitLines(fileText));
    const Resource* programs = FindResource(resources, "programs");
    if (!programs) {
        return std::nullopt;
    }
    return ParseHackList(programs->value);
}

// Checks raw bytes: the limit is in bytes, not characters, and outer spaces are allowed as long as
// something else remains.
Status CheckHackName(std::string_view name) {
    if (Trim(name).empty()) {
        return Fail("the name is empty");
    }
    if (name.size() > kMaxHackNameBytes) {
        return Fail("the name is longer than " + std::to_string(kMaxHackNameBytes) + " bytes");
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F) {
            return Fail(
                "the name \"" + std::string(name) +
                "\" holds a quote, backslash or control character, which XScreenSaver's list cannot keep");
        }
    }
    return {};
}

std::string HackNameFromTitle(std::string_view title) {
    std::string name;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        // Replaces rather than refuses: a quote becomes an apostrophe, a backslash a slash, and
        // control bytes spaces, so no byte CheckHackName refuses is left.
        name += c == '"' ? '\'' : c == '\\' ? '/' : (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    // Cuts before trimming, so a cut that leaves trailing spaces still ends clean.
    name = std::string(Trim(CutUtf8(name, kMaxHackNameBytes)));
    return name.empty() ? "Tessaviro saver" : name;
}

std::string SaverCopyName(std::string_view name) {
    std::string file;
    // Empty names and names over 100 bytes always get the hash suffix, since the empty or cut text
    // alone would not tell them apart.
    bool changed = name.empty() || name.size() > 100;
    for (char c : name.substr(0, 100)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || (c == '.' && !file.empty());
        file += keep ? c : '_';
        changed = changed || !keep;
    }
    if (changed) {
        char hash[16];
        // The suffix is a dash and eight lowercase hex digits of the whole original name's hash.
        // "my saver" becomes "my_saver-", then those digits, then ".scr".
        std::snprintf(hash, sizeof hash, "-%08x", Fnv1a(name));
        file += hash;
    }
    return file + ".scr";
}

Result<std::string> FormatSaverEntry(const SaverEntry& entry) {
    if (Status name = CheckHackName(entry.Name); !name) {
        return name;
    }
    auto player = ShellWord(entry.Player);
    if (!player) {
        return player;
    }
    auto copy = ShellWord(entry.Copy);
    if (!copy) {
        return copy;
    }
    // Example: Name Foo, player /usr/bin/p and copy /x/a.scr give "Foo", a tab, then /usr/bin/p
    // --package /x/a.scr -root.
    return "\"" + entry.Name + "\"\t" + *player + " --package " + *copy + " -root";
}

Result<ListEdit> InstallHack(const std::optional<std::string>& userFile, std::string_view defaultsFile,
                             const SaverEntry& saver, std::string_view saversDir, bool select) {
    auto text = FormatSaverEntry(saver);
    if (!text) {
        return text.error();
    }
    // A missing user file is treated as an empty one.
    std::vector<std::string> lines = SplitLines(userFile.value_or(std::string()));
    const std::vector<Resource> resources = ReadResources(lines);
    const Resource* programs = FindResource(resources, "programs");
    std::vector<HackEntry> entries;
    if (programs) {
        entries = ParseHackList(programs->value);
    } else if (auto defaults = FindHackList(defaultsFile)) {
        entries = std::move(*defaults);
    }

    // Parsed back from the formatted text, so ours holds the same fields a later read of the file
    // would give. The text is never empty, so front() has an entry.
    HackEntry ours = ParseHackList(*text).front();
    ListEdit edit;
    std::optional<size_t> at;
    // i advances only past kept entries; a second copy of ours is erased in place.
    for (size_t i = 0; i < entries.size();) {
        if (entries[i].Name != saver.Name) {
            ++i;
            continue;
        }
        // A same-named entry that is not ours stops the install instead of being replaced.
        if (!IsOurs(entries[i], saversDir)) {
            return Fail("XScreenSaver's list already has another saver named \"" + saver.Name +
                        "\"; choose another name with --name");
        }
        if (at) { // a second copy of our entry: one is enough
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        at = i++;
    }
    // Replacing keeps our entry's position, so a stored "selected" index still points at it.
    if (at) {
        entries[*at] = ours;
        edit.Replaced = true;
    } else {
        at = entries.size();
        entries.push_back(ours);
    }
    edit.Index = *at;

    SetResource(lines, "programs", FormatHackList(entries));
    // With select, mode becomes one and selected points at our entry's index.
    if (select) {
        SetResource(lines, "mode", {"mode:\t\tone"});
        SetResource(lines, "selected", {"selected:\t" + std::to_string(*at)});
    }
    edit.Text = JoinLines(lines);
    return edit;
}

Result<ListRemoval> UninstallHack(std::string_view userFile, std::string_view name,
                                  std::string_view saversDir) {
    std::vector<std::string> lines = SplitLines(userFile);
    const std::vector<Resource> resources = ReadResources(lines);
    const Resource* programs = FindResource(resources, "programs");
    std::vector<HackEntry> entries = programs ? ParseHackList(programs->value) : std::vector<HackEntry>{};
    ListRemoval removal;
    std::optional<long> selected;
    if (const Resource* r = FindResource(resources, "selected")) {
        selected = ToIndex(r->value);
    }
    const Resource* modeResource = FindResource(resources, "mode");
    const bool runsOne = modeResource && Trim(modeResource->value) == "one";
    // newSelected starts at the old index and drops by one for each removed entry before it.
    // Example: with selected 4 and removals at 1 and 4, it becomes 3, the slot where old entry 5
    // now stands.
    long newSelected = selected.value_or(0);
    bool selectedRemoved = false;
    std::vector<HackEntry> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Name == name && IsOurs(entries[i], saversDir)) {
            removal.Copies.push_back(PackageArgument(entries[i].Command));
            if (selected && static_cast<long>(i) < *selected) {
                --newSelected;
            }
            selectedRemoved = selectedRemoved || (selected && static_cast<long>(i) == *selected);
        } else {
            kept.push_back(entries[i]);
        }
    }
    // Only entries that match the name and are ours are removed. If none matched, the call fails
    // and returns no text.
    if (removal.Copies.empty()) {
        return Fail("XScreenSaver's list has no saver named \"" + std::string(name) +
                    "\" installed by tessaviro-pkg");
    }
    SetResource(lines, "programs", FormatHackList(kept));
    if (selectedRemoved) {
        // newSelected is now where the entry after the removed one stands.
        std::optional<size_t> next;
        // Searches forward from that slot for an enabled entry, then backward. The choice is the
        // nearest following enabled saver, else the nearest earlier one.
        for (size_t i = static_cast<size_t>(newSelected); i < kept.size() && !next; ++i) {
            next = kept[i].Enabled ? std::optional<size_t>(i) : std::nullopt;
        }
        for (size_t i = static_cast<size_t>(newSelected); i > 0 && !next; --i) {
            next = kept[i - 1].Enabled ? std::optional<size_t>(i - 1) : std::nullopt;
        }
        if (next) {
            newSelected = static_cast<long>(*next);
            if (runsOne) {
                removal.NowRuns = ListRemoval::Choice::Next;
                removal.SelectedIndex = *next;
                const HackEntry& e = kept[*next];
                removal.SelectedName =
                    e.Name.empty() ? e.Command.substr(0, e.Command.find_first_of(kSpace)) : e.Name;
            }
        } else {
            newSelected = -1; // as XScreenSaver writes it when nothing is selected
            if (runsOne) {
                // With no enabled entry left, mode one has nothing to run, so it is set to random.
                SetResource(lines, "mode", {"mode:\t\trandom"});
                removal.NowRuns = ListRemoval::Choice::Random;
            }
        }
    }
    // selected is rewritten only when it existed and its value changed.
    if (selected && newSelected != *selected) {
        SetResource(lines, "selected", {"selected:\t" + std::to_string(newSelected)});
    }
    removal.Text = JoinLines(lines);
    return removal;
}

Status WriteFileSafely(const std::string& path, std::string_view text) {
    std::string target = path;
    struct stat st {};
    // lstat sees a symlink itself. The link is resolved and its target written, so the link stays
    // in place instead of the rename replacing it with a plain file.
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            return Fail("cannot follow the link " + path + ": " + std::strerror(errno));
        }
        target = real;
        std::free(real);
    }
    mode_t mode = 0644;
    const bool targetExists = ::stat(target.c_str(), &st) == 0;
    if (targetExists) {
        // Keeps all of the target's permission bits, special bits included; a new file gets 0644.
        mode = st.st_mode & 07777;
    }
    auto writeAtomically = [&mode](const std::string& file, std::string_view bytes) -> Status {
        const size_t slash = file.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
        const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        // The temporary file sits, hidden, in the target's directory, so the rename stays within
        // one file system.
        std::string temp = dir + "/." + base + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            return Fail("cannot write in " + dir + ": " + std::strerror(errno));
        }
        size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            // Retries a write that a signal interrupted. A short write continues from done, while
            // 0 or any other error stops the loop.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
        // fsync before the rename puts the new contents on disk before they replace the old file.
        ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        // errno is saved before close can change it. When only the rename fails, its own errno is
        // reported instead.
        const int error = errno;
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
            const std::string reason = std::strerror(ok ? errno : error);
            ::unlink(temp.c_str());
            return Fail("cannot write " + file + ": " + reason);
        }
        return {};
    };
    if (targetExists) {
        FILE* in = std::fopen(target.c_str(), "rb");
        if (!in) {
            return Fail("cannot read " + target + " to back it up: " + std::strerror(errno));
        }
        std::string old;
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            old.append(buffer, n);
        }
        const bool readOk = !std::ferror(in);
        std::fclose(in);
        if (!readOk) {
            return Fail("cannot read " + target + " to back it up");
        }
        // The old contents go to <target>.bak, written the same way. A failed backup returns
        // before the target is touched.
        if (Status backup = writeAtomically(target + ".bak", old); !backup) {
            return backup;
        }
    }
    return writeAtomically(target, text);
}

} // namespace tessaviro
