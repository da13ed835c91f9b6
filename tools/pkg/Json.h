#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro::pkg {

// A small streaming JSON writer that keeps keys in the order they are written (the
// records' own order), indented by two spaces. Strings must be UTF-8.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view key);
    void String(std::string_view text);
    void Number(int64_t value);
    void Bool(bool value);

    // An array of numbers on one line.
    void NumberRow(const std::vector<int64_t>& values);

private:
    void Open(char bracket);
    void Close(char bracket);
    void BeforeValue();
    void Newline();

    std::ostream& out_;
    struct Level {
        bool empty = true;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

std::string JsonEscape(std::string_view text);

} // namespace tessaviro::pkg
