/*
 * Converts settings between their stored text and their held form: integers, booleans and effect
 * lists are parsed, effect sets are formatted back and checked, and a package title becomes the
 * name settings are filed under. Every integer-like value goes through ParseWhole, so signs and
 * blanks are treated alike everywhere.
 */
#include "config/StoredSettings.h"

#include "package/Cp1252.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace tessaviro {
namespace {

constexpr std::string_view kFileSuffix = ".conf";
constexpr std::string_view kUntitled = "Untitled";

// Only the ends are stripped; inner blanks stay, so "1 2" later fails to parse.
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

// A whole decimal number, sign allowed; nothing when it does not fit 64 bits either.
std::optional<int64_t> ParseWhole(std::string_view text) {
    text = Trimmed(text);
    // from_chars reads a leading '-' but not '+', so a plus is dropped here; "+-5" is refused
    // because from_chars would otherwise read the rest as -5.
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
    // A partial read such as "12ab", or a value beyond 64 bits, fails rather than yielding a
    // prefix.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Each byte is passed to tolower as unsigned char, since a negative char value there is
    // undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

} // namespace

std::optional<int32_t> ParseSettingInteger(std::string_view text) {
    const std::optional<int64_t> value = ParseWhole(text);
    // Values that fit 64 bits but not 32 are refused: "2147483648" gives nothing, not a wrapped
    // number.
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
    // Any other word is tried as an integer: "2" and "-1" are true, " 0 " is false, "yes" is
    // nothing.
    if (const std::optional<int32_t> number = ParseSettingInteger(word)) {
        return *number != 0;
    }
    return std::nullopt;
}

Result<std::string> ParseEffectList(std::string_view text) {
    std::string set;
    // Blank-only text is the empty set; otherwise every comma-separated item must parse.
    if (Trimmed(text).empty()) {
        return set;
    }
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(',', begin);
        const std::string_view item =
            text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // ParseWhole trims each item, so an empty item from "1,,5" or a trailing comma fails;
        // duplicates such as "5,5" are kept twice.
        const std::optional<int64_t> number = ParseWhole(item);
        if (!number) {
            return Fail(Quoted(text) + " is not a list of effect numbers separated by commas");
        }
        if (*number < kFirstEffect || *number > kLastEffect) {
            return Fail("effect " + std::to_string(*number) + " does not exist (effects are numbered " +
                        std::to_string(kFirstEffect) + " to " + std::to_string(kLastEffect) + ")");
        }
        set.push_back(static_cast<char>(*number));
        if (comma == std::string_view::npos) {
            return set;
        }
        begin = comma + 1;
    }
}

std::string FormatEffectList(std::string_view effectSet) {
    std::string text;
    for (const char byte : effectSet) {
        if (!text.empty()) {
            text += ',';
        }
        // Bytes are read as unsigned, so a byte above 127 prints as its number, not a negative
        // one.
        text += std::to_string(static_cast<unsigned char>(byte));
    }
    return text;
}

Status CheckEffectSet(std::string_view effectSet) {
    for (const char byte : effectSet) {
        const int32_t number = static_cast<unsigned char>(byte);
        if (number < kFirstEffect || number > kLastEffect) {
            return Fail("effect " + std::to_string(number) + " does not exist (effects are numbered " +
                        std::to_string(kFirstEffect) + " to " + std::to_string(kLastEffect) + ")");
        }
    }
    return {};
}

std::string SettingsName(std::string_view titleCp1252) {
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
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || c1) {
            name += '_';
            // Skips the C1 character's second byte, so the character becomes a single '_'.
            i += c1 ? 1 : 0;
        } else {
            name += utf8[i];
        }
    }
    if (name.empty()) {
        return std::string(kUntitled);
    }
    // 195 bytes, leaving room for ".conf" within the 200-byte limit.
    const size_t limit = kMaxSettingsFileNameBytes - kFileSuffix.size();
    if (name.size() > limit) {
        size_t cut = limit;
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

std::string SettingsFileName(std::string_view titleCp1252) {
    // The suffix is added after the cut, so the result stays within 200 bytes.
    return SettingsName(titleCp1252) + std::string(kFileSuffix);
}

} // namespace tessaviro
