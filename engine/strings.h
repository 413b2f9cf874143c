// The game's strings: 8-bit Windows-1252 text in std::string.  Formatting
// grows the result as needed (no fixed buffers), "%1".."%9" substitution
// follows the class library's rules, case mapping is ASCII only, and texts
// convert to and from UTF-8 at the host's edges (file names, window titles).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

// printf-style formatting into a string of whatever length it needs.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

// Replaces "%1".."%9" with args[0..8] (and "%A".."%Z" with args[9..]); a
// placeholder without its argument becomes '?'.  Every other character is
// copied as it stands, including other '%' signs.
std::string FormatPlaceholders(std::string_view format, const std::vector<std::string>& args);
// The one-argument form: "%1" replaced by arg.
std::string FormatString1(std::string_view format, std::string_view arg);

// ASCII-only case mapping; bytes 0x80 and up are left alone.
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
void MakeUpperAscii(std::string& s);
void MakeLowerAscii(std::string& s);
// <0, 0, >0 like strcmp, ignoring ASCII case.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);

// Windows-1252 <-> UTF-8; characters without a 1252 code become '?'.
std::string GameToUtf8(std::string_view text);
std::string Utf8ToGame(std::string_view text);
