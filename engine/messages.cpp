/*
 * Keeps a table of texts by id, fills in their arguments and hands the result to plat::MessageBox,
 * and turns GUIDs and 16-bit text into narrow strings and back. Registration and lookup share one
 * mutex-guarded map, and the box functions fetch their text through ResourceString before
 * formatting it. FatalMessage also sets a flag and runs the installed close handler, so the
 * handler must be in place before a fatal error can close anything.
 */
#include "engine/messages.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "engine/strings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/msgbox.h"

const char* const kMessageCaption = "Grimvast";

namespace {

struct StringTable {
    std::mutex mutex;
    std::map<unsigned, std::string> texts;
};

// A function-local static is built on first use, so StringTableEntries objects in other source
// files can register texts during static initialisation, whatever order those files are
// initialised in.
StringTable& Table()
{
    static StringTable table;
    return table;
}

std::function<void()>& CloseHandler()
{
    static std::function<void()> handler;
    return handler;
}

void ShowExclamation(const std::string& text)
{
    plat::MessageBox(text, kMessageCaption, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

void RegisterString(unsigned id, std::string_view text)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    Table().texts[id] = std::string(text);
}

StringTableEntries::StringTableEntries(std::initializer_list<std::pair<unsigned, const char*>> entries)
{
    for (const auto& [id, text] : entries)
        RegisterString(id, text ? text : "");
}

bool LoadResourceString(unsigned id, std::string& out)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    auto it = Table().texts.find(id);
    if (it == Table().texts.end()) {
        out.clear();
        return false;
    }
    // The text is copied while the lock is held, so the caller's string stays valid if the id is
    // registered again later.
    out = it->second;
    return true;
}

std::string ResourceString(unsigned id)
{
    std::string text;
    LoadResourceString(id, text);
    return text;
}

void MessageBoxPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    ShowExclamation(text);
}

// An id without a text gives an empty format, because ResourceString returns an empty string then.
void MessageBoxResource(unsigned id, ...)
{
    const std::string format = ResourceString(id);
    va_list args;
    va_start(args, id);
    const std::string text = FormatStringV(format.c_str(), args);
    va_end(args);
    ShowExclamation(text);
}

void MessageBoxFormat1(unsigned id, const char* arg)
{
    ShowExclamation(FormatString1(ResourceString(id), arg ? arg : ""));
}

namespace {
bool g_fatalShown = false;
}  // namespace

void FatalMessage(unsigned id, const char* arg)
{
    const std::string text = FormatString1(ResourceString(id), arg ? arg : "");
    // Set before the box opens, so FatalMessageShown is already true while the box is up and when
    // the handler runs.
    g_fatalShown = true;
    ShowExclamation(text);
    // Skipped when the box itself already went to the console, which would print the message
    // twice.
    if (!plat::LastMessageBoxWentToConsole())
        std::fprintf(stderr, "%s: %s\n", kMessageCaption, plat::Cp1252ToUtf8(text).c_str());
    // Works on a copy, so a handler that installs another one does not destroy the function object
    // that is running.
    const std::function<void()> handler = CloseHandler();
    if (handler)
        handler();
}

void ShowFileError(const std::string& gamePath, const std::string& reason)
{
    ShowExclamation(plat::ResolvePath(gamePath) + ": " + reason + ".");
}

void ShowFileWriteError(const std::string& gamePath, const std::string& reason)
{
    ShowExclamation(plat::WritePath(gamePath) + ": " + reason + ".");
}

bool FatalMessageShown() { return g_fatalShown; }

void ForgetFatalMessage() { g_fatalShown = false; }

int AskFormat1(unsigned id, const char* arg, unsigned type)
{
    return plat::MessageBox(FormatString1(ResourceString(id), arg ? arg : ""), kMessageCaption, type);
}

void SetCloseMainWindowHandler(std::function<void()> handler)
{
    CloseHandler() = std::move(handler);
}

int GuidToText(const GUID& g, char16_t* out)
{
    // Lays the fields out least significant byte first: Data1 = 0x12345678 puts 0x78 in b[0] and
    // 0x12 in b[3], and the order table starts with index 3 so that the text begins "12".
    uint8_t b[16];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
    b[4] = static_cast<uint8_t>(g.Data2);
    b[5] = static_cast<uint8_t>(g.Data2 >> 8);
    b[6] = static_cast<uint8_t>(g.Data3);
    b[7] = static_cast<uint8_t>(g.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = g.Data4[i];
    // Memory bytes in text order; -1 is a dash.
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    static constexpr char kHex[] = "0123456789ABCDEF";
    int n = 0;
    out[n++] = u'{';
    for (int k : kOrder) {
        if (k < 0) {
            out[n++] = u'-';
            continue;
        }
        out[n++] = static_cast<char16_t>(kHex[b[k] >> 4]);
        out[n++] = static_cast<char16_t>(kHex[b[k] & 15]);
    }
    out[n++] = u'}';
    out[n] = 0;
    return n;
}

std::string GuidToString(const GUID& g)
{
    char16_t wide[39];
    char narrow[39];
    GuidToText(g, wide);
    WideToAnsi(wide, narrow, sizeof narrow);
    return narrow;
}

int32_t TextToGuid(const char* text, GUID& g)
{
    g = GUID{};
    if (!text)
        return E_FAIL;
    size_t length = 0;
    // Counting stops at 56, which is enough to refuse the text without walking through a very long
    // one.
    while (text[length] && length <= 55)
        ++length;
    if (length > 55 || text[0] != '{')
        return E_FAIL;
    size_t pos = 1;
    uint8_t p[16];
    for (uint8_t& byte : p) {
        if (text[pos] == '-')
            ++pos;
        // Both characters must exist before they are read as a pair; this keeps pos from stepping
        // over the terminating 0.
        if (!text[pos] || !text[pos + 1])
            return E_FAIL;
        byte = static_cast<uint8_t>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
        pos += 2;
    }
    if (text[pos] != '}')
        return E_FAIL;
    // The pairs arrive in text order, most significant first. They are collected in a separate
    // GUID so that g stays zeroed until the closing brace has been checked.
    GUID parsed;
    parsed.Data1 = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                   (static_cast<uint32_t>(p[2]) << 8) | p[3];
    parsed.Data2 = static_cast<uint16_t>((p[4] << 8) | p[5]);
    parsed.Data3 = static_cast<uint16_t>((p[6] << 8) | p[7]);
    for (int i = 0; i < 8; ++i)
        parsed.Data4[i] = p[8 + i];
    g = parsed;
    return 0;
}

int WideToAnsi(const char16_t* in, char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    int n = 0;
    // A null input gives an empty string, and one place is kept for the terminator; longer text is
    // cut off.
    for (size_t i = 0; in && in[i] && n < size - 1; ++i) {
        char32_t cp = in[i];
        // Joins a surrogate pair into one code point and so into one output character: D83D DE00
        // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. Looking one unit ahead stays in bounds,
        // since at worst it is the terminator.
        if (cp >= 0xD800 && cp <= 0xDBFF && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
        const int c = plat::UnicodeToCp1252(cp);
        out[n++] = c < 0 ? '-' : static_cast<char>(c);
    }
    out[n] = '\0';
    return n;
}
