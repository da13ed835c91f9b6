/*
 * Reads the text forms of stored values and derives the names a saver's settings are kept under.
 * Parsing is layered: ParseWholeNumber gives 64 bits, ParseSettingInteger narrows that to 32, and
 * ParseSettingBoolean tries the words before falling back to a number. SettingsName and
 * HashedSettingsName both go through SafeName, each with a byte limit that leaves room for ".conf"
 * and, for the hashed name, the hash part. ChooseSettingsPlace then picks between the two names by
 * who owns each.
 */
#include "settings/StoredSettings.h"

#include "package/Cp1252.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace tessaviro {
namespace {

constexpr std::string_view kFileSuffix = ".conf";
// '-' and eight hexadecimal digits.
constexpr size_t kHashPartBytes = 9;

// Only space, tab, CR and LF count as blanks here.
std::string_view Trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char is cast to unsigned char first, since std::tolower is undefined for
               // negative values other than EOF, which bytes above 0x7F would give.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The title in UTF-8 with the characters no file name should hold replaced, kUntitled
// for none, cut at a character boundary to at most `limit` bytes.
std::string SafeName(std::string_view titleCp1252, size_t limit) {
    const std::string utf8 = Cp1252ToUtf8(titleCp1252);
    std::string name;
    name.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // C0 controls, DEL, and the C1 controls (U+0080..U+009F: 0xC2 0x80..0x9F), which
        // the code page's undefined bytes become.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        // A C1 control is two UTF-8 bytes; replacing it with one '_' and skipping its second byte
        // keeps one underscore per character.
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || c1) {
            name += '_';
            i += c1 ? 1 : 0;
        } else {
            name += utf8[i];
        }
    }
    if (name.empty()) {
        return std::string(kUntitled);
    }
    if (name.size() > limit) {
        // With limit 195, if bytes 194 and 195 form one two-byte character, name[195] is a
        // continuation byte, so cut moves back to 194 and the whole character is dropped.
        size_t cut = limit;
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

} // namespace

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
    text = Trimmed(text);
    // std::from_chars takes no leading '+', so it is stripped here; "+-5" is refused because
    // from_chars would read the rest as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must consume everything, so "12abc" fails; a value beyond 64 bits fails with
    // result_out_of_range.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> ParseSettingInteger(std::string_view text) {
    const std::optional<int64_t> value = ParseWholeNumber(text);
    // "3000000000" parses as a 64-bit value but is refused here rather than wrapped.
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::optional<bool> ParseSettingBoolean(std::string_view text) {
    const std::string_view word = Trimmed(text);
    if (EqualsIgnoringCase(word, "true")) {
        return true;
    }
    if (EqualsIgnoringCase(word, "false")) {
        return false;
    }
    // The words are checked before numbers, so "2" and "-1" become true, "0" becomes false, and
    // "yes" fails.
    if (const std::optional<int32_t> number = ParseSettingInteger(word)) {
        return *number != 0;
    }
    return std::nullopt;
}

std::string SettingsName(std::string_view titleCp1252) {
    // That is 200 - 5 = 195 bytes for the name.
    return SafeName(titleCp1252, kMaxSettingsFileNameBytes - kFileSuffix.size());
}

std::string SettingsFileName(std::string_view titleCp1252) {
    return SettingsName(titleCp1252) + std::string(kFileSuffix);
}

std::string TitleHash(std::string_view titleCp1252) {
    // Each byte, taken unsigned, is XORed in and then multiplied; the uint32_t product wraps
    // modulo 2^32.
    uint32_t hash = 2166136261u;
    for (const char c : titleCp1252) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char digits[9];
    // Nine chars hold eight zero-padded hex digits and the terminator.
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

std::string HashedSettingsName(std::string_view titleCp1252) {
    // The name gets 200 - 5 - 9 = 186 bytes; with '-' and eight digits that is 195, and ".conf"
    // brings it to 200.
    return SafeName(titleCp1252, kMaxSettingsFileNameBytes - kFileSuffix.size() - kHashPartBytes) + "-" +
           TitleHash(titleCp1252);
}

std::string HashedSettingsFileName(std::string_view titleCp1252) {
    return HashedSettingsName(titleCp1252) + std::string(kFileSuffix);
}

// Its own place wins first, even the hashed one: plain Unknown with hashed Us gives 1. With plain
// Another and hashed Nobody, the third test fails and the fourth gives 1.
std::optional<size_t> ChooseSettingsPlace(SettingsOwner plain, SettingsOwner hashed) {
    if (plain == SettingsOwner::Us) {
        return 0;
    }
    if (hashed == SettingsOwner::Us) {
        return 1;
    }
    if (plain != SettingsOwner::Another) {
        return 0;
    }
    if (hashed != SettingsOwner::Another) {
        return 1;
    }
    return std::nullopt;
}

} // namespace tessaviro
