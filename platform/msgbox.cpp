/*
 * Answers message boxes by trying sources in a fixed order: a scripted answer, the installed
 * presenter, SDL's own box, and last the first button of the set. A result of 0 from the presenter
 * or from SDL means the box was not shown and passes control to the next source. Settings, script,
 * log and beep count sit in one shared state behind a mutex, which is released before a box is
 * shown. The choice of backend, script and parent window therefore has to be made before the box
 * it is meant for.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <SDL.h>

#include "platform/codepage.h"

namespace plat {

namespace {

enum class Mode { Automatic, Headless, Real };

struct State {
    std::mutex mutex;
    Mode mode = Mode::Automatic;
    std::deque<int> answers;
    std::vector<std::string> log;
    int beeps = 0;
    SDL_Window* parent = nullptr;
    MessageBoxPresenter presenter;
    std::atomic<bool> lastOnConsole{false};   // the last box was written to stderr
};

// Built on first use, so it is ready even for a box asked for while other static objects are being
// constructed.
State& Boxes()
{
    static State state;
    return state;
}

// Without an explicit choice: headless when asked for by GRIMVAST_HEADLESS=1
// or when there is no display to show a box on.
bool AutomaticHeadless()
{
    if (const char* h = std::getenv("GRIMVAST_HEADLESS"); h && std::strcmp(h, "1") == 0)
        return true;
    // A running video subsystem proves there is a display, whatever the environment variables say.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return !(x && *x) && !(w && *w);
}

// The button a box gives when nobody chooses: its first one.
int FirstButton(unsigned type)
{
    // front() is valid because MessageBoxButtons falls back to OK and so never returns an empty
    // set.
    return MessageBoxButtons(type).front();
}

// Set while the presenter shows a box: a box it asks for itself goes to SDL.
thread_local bool t_presenting = false;

// Returns 0 when SDL fails; button ids start at 1, so 0 cannot be mistaken for a choice.
int ShowSdlBox(const std::string& text, const std::string& caption, unsigned type, SDL_Window* parent)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    const int escape = MessageBoxEscapeButton(type);
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i] == escape)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, buttons[i], MessageBoxButtonLabel(buttons[i])});
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is in the second hex digit: 0x34 gives 0x30, a warning, with Yes and No from the 4.
    // Question and asterisk icons stay plain information.
    switch (type & 0xF0) {
    case MB_ICONHAND: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    // The box holds bare pointers into these strings, so they must live until SDL_ShowMessageBox
    // returns.
    const std::string utfText = Cp1252ToUtf8(text);
    const std::string utfCaption = Cp1252ToUtf8(caption);
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.window = parent;
    box.title = utfCaption.c_str();
    box.message = utfText.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return 0;   // could not be shown
    return pressed < 0 ? escape : pressed;   // closed without a button
}

}  // namespace

std::vector<int> MessageBoxButtons(unsigned type)
{
    // Only the low hex digit picks the set, so icon bits do no harm: 0x31 gives 1, OK and Cancel.
    switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// Cancel, or No, or the only one.
int MessageBoxEscapeButton(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    // This set has neither Cancel nor No, so Escape aborts.
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

const char* MessageBoxButtonLabel(int button)
{
    switch (button) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "";
    }
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().presenter = std::move(presenter);
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    State& s = Boxes();
    Mode mode;
    SDL_Window* parent;
    MessageBoxPresenter presenter;
    // Cleared before the script is looked at, so a scripted answer does not leave the previous
    // box's result standing.
    s.lastOnConsole = false;
    {
        // The lock covers only this block: a presenter that asks for another box comes back
        // through here, and the mutex is not recursive.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.log.push_back(text);
        if (!s.answers.empty()) {
            const int answer = s.answers.front();
            s.answers.pop_front();
            return answer;
        }
        mode = s.mode;
        parent = s.parent;
        presenter = s.presenter;
    }
    bool headless = mode == Mode::Headless || (mode == Mode::Automatic && AutomaticHeadless());
    if (!headless && presenter && !t_presenting) {
        // The flag is per thread, so boxes asked for on other threads can still use the presenter.
        t_presenting = true;
        const int pressed = presenter(text, caption, type);
        t_presenting = false;
        if (pressed != 0)
            return pressed;
    }
    if (!headless) {
        const int pressed = ShowSdlBox(text, caption, type, parent);
        if (pressed != 0)
            return pressed;
    }
    // An explicitly headless run stays quiet; automatic headless and failed real boxes are
    // reported.
    if (mode != Mode::Headless) {
        // Nobody to ask: say it on the console and take the default answer.
        std::fprintf(stderr, "%s: %s\n", Cp1252ToUtf8(caption).c_str(), Cp1252ToUtf8(text).c_str());
        s.lastOnConsole = true;
    }
    return FirstButton(type);
}

bool LastMessageBoxWentToConsole()
{
    return Boxes().lastOnConsole;
}

void MessageBeep(unsigned)
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    ++Boxes().beeps;
}

// Either argument is an explicit choice, and nothing here sets the mode back to Automatic.
void UseHeadlessMessageBoxes(bool headless)
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().mode = headless ? Mode::Headless : Mode::Real;
}

bool MessageBoxesHeadless()
{
    Mode mode;
    {
        std::lock_guard<std::mutex> lock(Boxes().mutex);
        mode = Boxes().mode;
    }
    return mode == Mode::Headless || (mode == Mode::Automatic && AutomaticHeadless());
}

void SetMessageBoxParent(SDL_Window* window)
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().parent = window;
}

// The answer is returned as given, without a check that the box has such a button.
void PushMessageBoxAnswer(int button)
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().answers.push_back(button);
}

const std::vector<std::string>& MessageBoxLog()
{
    return Boxes().log;
}

void ClearMessageBoxLog()
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().log.clear();
    Boxes().beeps = 0;
}

void ClearMessageBoxAnswers()
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    Boxes().answers.clear();
}

int BeepCount()
{
    std::lock_guard<std::mutex> lock(Boxes().mutex);
    return Boxes().beeps;
}

}  // namespace plat
