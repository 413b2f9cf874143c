/*
 * Builds, substitutes and compares the game's strings. The variadic formatter hands its arguments
 * to the va_list one, the single-argument placeholder form goes through the general one, and the
 * copying case functions run the in-place ones on a copy. No function here keeps state between
 * calls.
 */
#include "engine/strings.h"

#include <cstdio>

#include "platform/codepage.h"

std::string FormatStringV(const char* format, va_list args)
{
    // A null format gives an empty string, as does a formatting error below.
    if (!format)
        return {};
    char small[256];
    va_list copy;
    // The measuring pass uses up a va_list, so it works on a copy and leaves args intact for the
    // second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    // One extra byte holds the terminator vsnprintf writes: 300 characters need a 301-byte buffer,
    // then the resize drops the zero.
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    return out;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStringV(format, args);
    va_end(args);
    return out;
}

std::string FormatPlaceholders(std::string_view format, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const char n = i + 1 < format.size() ? format[i + 1] : '\0';
        // A '%' at the very end sees '\0' as its next character and is copied as text.
        if (c == '%' && ((n >= '0' && n <= '9') || (n >= 'A' && n <= 'Z'))) {
            // %1 is the first argument; %0 names none.
            const long index = n <= '9' ? n - '1' : 9 + (n - 'A');
            // "%0" gives index -1 and so '?'; "%A" gives 9, the tenth argument.
            if (index >= 0 && static_cast<size_t>(index) < args.size())
                out += args[static_cast<size_t>(index)];
            else
                out += '?';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatString1(std::string_view format, std::string_view arg)
{
    return FormatPlaceholders(format, {std::string(arg)});
}

void MakeUpperAscii(std::string& s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
}

void MakeLowerAscii(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

std::string ToUpperAscii(std::string_view s)
{
    std::string out(s);
    MakeUpperAscii(out);
    return out;
}

std::string ToLowerAscii(std::string_view s)
{
    std::string out(s);
    MakeLowerAscii(out);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Unsigned bytes make accented letters sort after ASCII instead of before it.
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal common parts the shorter string comes first: "ab" before "ABC".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string GameToUtf8(std::string_view text) { return plat::Cp1252ToUtf8(text); }
std::string Utf8ToGame(std::string_view text) { return plat::Utf8ToCp1252(text, '?'); }
