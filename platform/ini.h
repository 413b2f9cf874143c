// Settings files with the private-profile functions' rules: "[Section]"
// lines, "key=value" lines; section and key names match case-insensitively
// (ASCII); spaces around names and values are ignored and one pair of
// matching quotes around a value is removed.  Comments, blank lines and every
// line the game does not touch are kept as they stand.  Each write re-reads
// the file and replaces it atomically (temporary file, then rename).
// Paths are game paths (see files.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// The value, or `defaultValue` when the section or key is missing.  With
// maxChars > 0 the result is cut to maxChars - 1 characters, as a buffer of
// that size would hold it.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view iniPath,
                                    size_t maxChars = 0);
// The value as an integer: missing or empty gives `defaultValue`; otherwise
// leading blanks, an optional sign and decimal digits (or "0x" and hex
// digits) are read, and a value with no digits gives 0.  Digits that do not
// fit in 32 bits give `defaultValue`.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view iniPath);
// Sets key=value in the section (both created when missing, the file too).
// A null value removes the key; a null key removes the whole section.
bool WritePrivateProfileString(std::string_view section, const char* key, const char* value,
                               std::string_view iniPath);

}  // namespace plat
