/*
 * Reads and edits settings files by loading the whole file into lines, finding a section's line
 * range, then scanning the key=value lines inside it. Both getters go through FindValue and hold
 * nothing between calls, so an edit made on disk shows at the next read. The writer loads the same
 * way, changes, inserts or erases lines in memory and saves the result as a whole. Where a section
 * or key occurs twice, the first one is read and written.
 */
#include "platform/ini.h"

#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text, so it lives no longer than that text does.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds A to Z by adding 32, the ASCII distance to lower case; accented letters must match byte
// for byte.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The file as lines (without their line ends), and the line end it uses.
struct IniFile {
    // SectionName and KeyValue hand out views into these strings, so a view must not be used after
    // its line is changed or erased.
    std::vector<std::string> lines;
    std::string eol = "\n";
    bool finalEol = true;
};

// False when the file exists but cannot be read (a write must not replace it then).
bool Load(std::string_view path, IniFile& f)
{
    std::vector<uint8_t> bytes;
    // A missing file counts as an empty one and gives true, which lets a write create it.
    if (!ReadWholeFile(path, bytes))
        return !FileExists(path);
    std::string text(bytes.begin(), bytes.end());
    size_t pos = 0;
    bool sawCrLf = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            f.lines.push_back(text.substr(pos));
            // Text without a last line end, such as "a\nb", gives the lines "a" and "b" and clears
            // this flag, so Save does not add one.
            f.finalEol = false;
            break;
        }
        size_t len = end - pos;
        if (len > 0 && text[end - 1] == '\r') {
            --len;
            sawCrLf = true;
        }
        f.lines.push_back(text.substr(pos, len));
        pos = end + 1;
    }
    // The line end is kept once for the whole file: a single CRLF makes Save join all lines with
    // CRLF.
    if (sawCrLf)
        f.eol = "\r\n";
    return true;
}

bool Save(std::string_view path, const IniFile& f)
{
    std::string text;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        text += f.lines[i];
        if (i + 1 < f.lines.size() || f.finalEol)
            text += f.eol;
    }
    return WriteFileAtomic(path, text.data(), text.size());
}

// The name of a "[name]" line, or false.
bool SectionName(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    // Text after the bracket is ignored, so "[ Video ] x" names "Video". Without a closing bracket
    // the rest of the line is the name.
    const size_t close = line.find(']');
    name = Trim(close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; false for comments and lines without '='.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';')
        return false;
    // The split is at the first '=', so "a = b=c" gives the key "a" and the value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// Line range [begin, end) of the first section of that name: begin is its
// header line.  False when there is none.
bool FindSection(const IniFile& f, std::string_view section, size_t& begin, size_t& end)
{
    for (size_t i = 0; i < f.lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(f.lines[i], name) || !EqualNoCase(name, Trim(section)))
            continue;
        begin = i;
        // The range runs up to the next header or the end of the file, so it takes in comments and
        // blank lines. On false, begin and end are left unset.
        end = i + 1;
        std::string_view other;
        while (end < f.lines.size() && !SectionName(f.lines[end], other))
            ++end;
        return true;
    }
    return false;
}

bool FindValue(std::string_view path, std::string_view section, std::string_view key, std::string& out)
{
    IniFile f;
    // The result is not needed here: an unreadable file leaves no lines, so the section is not
    // found and the caller's default applies.
    Load(path, f);
    size_t begin, end;
    if (!FindSection(f, section, begin, end))
        return false;
    for (size_t i = begin + 1; i < end; ++i) {
        std::string_view k, v;
        if (!KeyValue(f.lines[i], k, v) || !EqualNoCase(k, Trim(key)))
            continue;
        // The blanks outside the quotes are already gone, while those inside are kept. The size
        // test leaves a value that is a lone quote character as it is.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        out = std::string(v);
        return true;
    }
    return false;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view iniPath,
                                    size_t maxChars)
{
    std::string value;
    if (!FindValue(iniPath, section, key, value))
        value = std::string(Trim(defaultValue));
    // With maxChars 16 at most 15 characters remain; with 1 the result is empty.
    if (maxChars > 0 && value.size() > maxChars - 1)
        value.resize(maxChars - 1);
    return value;
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view iniPath)
{
    std::string value;
    if (!FindValue(iniPath, section, key, value) || value.empty())
        return defaultValue;
    size_t i = 0;
    // FindValue has trimmed the value, so blanks can remain here when they stood inside quotes, as
    // in " 12" with its quotes removed.
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    unsigned base = 10;
    // The sign comes before the prefix, so "-0x10" gives -16. A bare "0x" has no digits and gives
    // 0.
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A value that needs more than 32 bits (a million digits, say) is not a
    // number the program wrote: the default stands.  Up to 32 bits the
    // value is taken as a 32-bit pattern, so 4294967295 and 0xFFFFFFFF are -1.
    uint32_t result = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        // Tests for overflow before multiplying. After 429496729 a decimal 5 still fits and gives
        // 4294967295, but for a 6 the limit drops to 429496728 and the default is returned.
        if (result > (UINT32_MAX - digit) / base)
            return defaultValue;
        result = result * base + digit;
    }
    // Unsigned subtraction wraps, so 5 becomes 4294967291, which is the 32-bit pattern of -5.
    if (negative)
        result = 0u - result;
    return static_cast<int>(result);
}

bool WritePrivateProfileString(std::string_view section, const char* key, const char* value,
                               std::string_view iniPath)
{
    IniFile f;
    if (!Load(iniPath, f))
        return false;
    size_t begin, end;
    const bool haveSection = FindSection(f, section, begin, end);
    // This must come before Trim(key), since a string_view cannot be built from a null pointer.
    // The erased range includes the header and everything up to the next header.
    if (!key) {
        if (haveSection)
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(begin),
                          f.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return Save(iniPath, f);
    }
    const std::string newLine = value ? std::string(Trim(key)) + "=" + value : std::string();
    if (!haveSection) {
        if (!value)
            return Save(iniPath, f);
        // Sets the new section off with a blank line unless the file is empty or already ends in
        // one.
        if (!f.lines.empty() && !Trim(f.lines.back()).empty())
            f.lines.emplace_back();
        std::string header(1, '[');
        header.append(Trim(section)).push_back(']');
        f.lines.push_back(std::move(header));
        f.lines.push_back(newLine);
        f.finalEol = true;
        return Save(iniPath, f);
    }
    for (size_t i = begin + 1; i < end; ++i) {
        std::string_view k, v;
        if (!KeyValue(f.lines[i], k, v) || !EqualNoCase(k, Trim(key)))
            continue;
        // k points into the line being replaced; the new string is complete before the assignment,
        // so the old text is still there to copy from.
        if (value)
            f.lines[i] = std::string(k) + "=" + value;   // the key keeps its spelling
        else
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
        return Save(iniPath, f);
    }
    if (value) {
        // After the section's last non-blank line.
        size_t at = end;
        // Keeps the blank lines before the next header below the new key. With "[A]", "x=1", "",
        // "[B]" the end is 3 and the key goes in at 2. The lower bound stops the search just after
        // the header.
        while (at > begin + 1 && Trim(f.lines[at - 1]).empty())
            --at;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
        if (at == f.lines.size() - 1)
            f.finalEol = true;
    }
    return Save(iniPath, f);
}

}  // namespace plat
