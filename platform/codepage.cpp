/*
 * Converts text between Windows-1252 and UTF-8 by way of Unicode code points. Going out, a byte is
 * widened through kHigh and encoded by AppendUtf8; coming in, DecodeUtf8 moves an index through
 * the text and the code point is searched for in the same table. DecodeUtf8 advances by at least
 * one byte even on failure, which is what lets the loops in Utf8ToCp1252 and IsValidUtf8 end on
 * any input. No state is kept between calls.
 */
#include "platform/codepage.h"

#include <cstdint>

namespace plat {

namespace {

// Code points of 0x80..0x9F; the undefined ones keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Top 4 bits, then 6, then 6: the euro sign 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at text[i]; advances i.  Returns -1 (and
// advances one byte) for a malformed sequence.
long DecodeUtf8(std::string_view text, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    // Smallest code point that needs this length; the check after the loop uses it to refuse
    // overlong forms such as C0 80.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    // A sequence cut short by the end of the text; tested first so that text[i + k] below stays in
    // range.
    if (i + extra >= text.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips the lead byte alone, so the byte that broke the sequence is read afresh: E2 41
            // 42 gives -1, then 'A', then 'B'.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += extra + 1;
    return static_cast<long>(cp);
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0)
        return kHigh[c - 0x80];
    return c;
}

int UnicodeToCp1252(char32_t cp)
{
    // These ranges have the same numbers in both sets. 0x80..0x9F must go through the table:
    // U+0081 is found there, U+0080 is not and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp)
            return 0x80 + k;
    return -1;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const long cp = DecodeUtf8(text, i);
        const int b = cp < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(cp));
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
        if (DecodeUtf8(text, i) < 0)
            return false;
    return true;
}

}  // namespace plat
