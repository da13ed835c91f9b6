/*
 * Converts text between Windows-1252 bytes and UTF-8. Bytes 0x80 to 0x9F go through the 32-entry
 * kHigh table, and every other byte stands for the code point of the same value. Cp1252ToUtf8
 * encodes each byte with AppendUtf8 and cannot fail. Utf8ToCp1252 decodes one- to three-byte
 * sequences and maps each character back through ToByte, so it fails on input it cannot decode or
 * store.
 */
#include "package/Cp1252.h"

#include <array>
#include <cstdint>

namespace tessaviro {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point of at most 0xFFFF as one to three bytes, which covers every value kHigh
// or a Latin-1 byte can give. For example, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reverses the byte mapping with a linear scan of the 32 table entries. For example, 0x201C sits
// at index 19 and gives byte 0x93. A code point from 0x80 to 0x9F that is not in the table, such
// as 0x80 itself, has no byte.
std::optional<uint8_t> ToByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<uint8_t>(c);
    }
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b});
    }
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        char32_t c = 0;
        size_t n = 0;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else {
            return std::nullopt; // four-byte sequences lie outside the code page anyway
        }
        // A lead byte whose continuation bytes would run past the end of the input fails here,
        // before any of them is read.
        if (i + n > utf8.size()) {
            return std::nullopt;
        }
        for (size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<uint8_t>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits below the ones taken from the lead byte.
            c = (c << 6) | (cont & 0x3F);
        }
        auto byte = ToByte(c);
        if (!byte) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*byte));
        i += n;
    }
    return out;
}

} // namespace tessaviro
