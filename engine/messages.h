// Message boxes built from texts of the string table, GUID text and the
// wide-to-ANSI conversion.  Boxes go through plat::MessageBox (headless in
// tests) with the application's name as caption.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// ---- String table -------------------------------------------------------
// Texts by id, registered at start-up by the code that owns them.
void RegisterString(unsigned id, std::string_view text);
// Registers a block of entries from a static initialiser.
struct StringTableEntries {
    StringTableEntries(std::initializer_list<std::pair<unsigned, const char*>> entries);
};
// False (and `out` empty) when the id has no text.
bool LoadResourceString(unsigned id, std::string& out);
std::string ResourceString(unsigned id);

// ---- Message boxes --------------------------------------------------------
// The caption of every box ("Grimvast").
extern const char* const kMessageCaption;

// Formats (printf rules, any length) and shows an exclamation box.
void MessageBoxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The string-table text `id` is the format.
void MessageBoxResource(unsigned id, ...);
// The string-table text with "%1" replaced by arg, in an exclamation box.
void MessageBoxFormat1(unsigned id, const char* arg);
// MessageBoxFormat1, also written to standard error (a box may not be seen),
// then asks the main window to close (through the handler below).  Returns;
// the program ends when the close is processed, with a non-zero exit code.
void FatalMessage(unsigned id, const char* arg);
// True once a fatal message was shown (the program must end unsuccessfully).
bool FatalMessageShown();
// Forgets that one was, as at the start of a program (tests that start one
// game after another in one process).
void ForgetFatalMessage();
// "<file>: <reason>." in an exclamation box, for a file the game cannot
// use; the file is named by its path as the system writes it.
void ShowFileError(const std::string& gamePath, const std::string& reason);
// The same for a file the game could not write, named where the write went
// (the player's folder for a file of the data directory).
void ShowFileWriteError(const std::string& gamePath, const std::string& reason);
// The "%1" form with the caller's box type; returns the button pressed.
int AskFormat1(unsigned id, const char* arg, unsigned type);

// What FatalMessage calls to close the main window (the application installs
// it; none means nothing to close).
void SetCloseMainWindowHandler(std::function<void()> handler);

// ---- GUIDs ------------------------------------------------------------------
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal as 16-bit
// characters with a terminating 0 (out holds 39); returns 38.
int GuidToText(const GUID& g, char16_t* out);
std::string GuidToString(const GUID& g);
// Parses the braced text: 0 on success, else E_FAIL with the GUID zeroed.
// Dashes before any byte pair are optional, a character that is not a
// hexadecimal digit counts as 0, and texts over 55 characters are refused.
int32_t TextToGuid(const char* text, GUID& g);

// 16-bit text (0-terminated) to Windows-1252 in out[size], always
// 0-terminated; characters without a code become '-'.  Returns the
// characters written, without the 0.
int WideToAnsi(const char16_t* in, char* out, int size);
