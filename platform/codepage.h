// Windows-1252 <-> UTF-8.  The game's texts are 8-bit Windows-1252; the host
// (file names, SDL) speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Every byte converts; the five code points 1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same number.
std::string Cp1252ToUtf8(std::string_view text);
// Characters without a 1252 code become `replacement`; malformed UTF-8 bytes
// count as one character each.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// The 1252 byte for a Unicode code point, or -1.
int UnicodeToCp1252(char32_t cp);
char32_t Cp1252ToUnicode(unsigned char c);
bool IsValidUtf8(std::string_view text);

}  // namespace plat
