#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaviro {

// The package's texts are stored in Windows-1252. The five bytes that code page
// leaves undefined map to the C1 controls of the same value, so every byte string
// converts and converts back unchanged.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252; std::nullopt when the text is not valid UTF-8 or holds a
// character the code page cannot store.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

} // namespace tessaviro
