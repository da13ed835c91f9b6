/*
 * Implements a streaming JSON writer and its string escaping. Every value first calls BeforeValue,
 * which puts a comma and a newline with indentation in front of array elements and keys. A value
 * written right after a key stays on the key's line instead. levels_ holds one entry per open
 * object or array and records whether anything has been written in it yet. That flag decides the
 * comma and whether Close breaks the line.
 */
#include "Json.h"

#include <cstdio>

namespace tessaviro::pkg {

std::string JsonEscape(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::Newline() {
    // The indentation is two spaces per open level. Callers push or pop levels_ first so that the
    // depth is already right.
    out_ << '\n' << std::string(levels_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    // A value right after Key goes on the same line with no comma; the flag is cleared so the next
    // key starts a new line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!levels_.empty()) {
        if (!levels_.back().empty) {
            out_ << ',';
        }
        levels_.back().empty = false;
        Newline();
    }
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    out_ << bracket;
    levels_.push_back({});
}

// An empty container closes on the same line ("{}" or "[]"). Closing the outermost one adds a
// final newline. For example, BeginObject, Key("a"), Number(1), EndObject gives "{\n  \"a\":
// 1\n}\n".
void JsonWriter::Close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
        Newline();
    }
    out_ << bracket;
    if (levels_.empty()) {
        out_ << '\n';
    }
}

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    out_ << JsonEscape(key) << ": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ << JsonEscape(text);
}

void JsonWriter::Number(int64_t value) {
    BeforeValue();
    out_ << value;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
}

// The whole array stays on one line, after a single BeforeValue; the elements are not tracked in
// levels_.
void JsonWriter::NumberRow(const std::vector<int64_t>& values) {
    BeforeValue();
    out_ << '[';
    for (size_t i = 0; i < values.size(); ++i) {
        out_ << (i ? ", " : "") << values[i];
    }
    out_ << ']';
}

} // namespace tessaviro::pkg
