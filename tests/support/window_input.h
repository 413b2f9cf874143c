// Input for window tests that drive the game through its own event queue:
// clicks and typing pushed as SDL events, at points of the 640x480 picture
// mapped to the window through the open display's scaling (a full-screen
// window shows the picture scaled and with bars, so picture and window
// points differ).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Dialog;
}

// A pointer move to, then a left press and release at, the picture point
// (x, y).
void PushClick(int x, int y);
// Typed text, as the keyboard's text input would deliver it.
void PushText(const char* text);
// A click in the middle of a dialog's control.
void ClickControl(ui::Dialog* d, int id);
// A click on a list box's visible row.
void ClickRow(ui::Dialog* d, int id, int row);
// Whether the dialog is there and shows the control.
bool Shown(ui::Dialog* d, int id);

// The pictures a window test keeps of the screens it passes: numbered in
// the order seen ("<n>-<name>.png") in a folder emptied first, with the
// time since the last one kept (or marked) for the test's waits.
class ScreenShots {
public:
    explicit ScreenShots(std::filesystem::path folder);
    // Repaints the dialogs, saves the screen and marks the time.
    void Keep(const std::string& name);
    // Records a step seen without a picture.
    void Note(const std::string& name) { m_seen.push_back(name); }
    void Mark() { m_mark = std::chrono::steady_clock::now(); }
    // More than `ms` since the last picture or mark.
    bool After(int ms) const { return std::chrono::steady_clock::now() - m_mark > std::chrono::milliseconds(ms); }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_seen;
    std::chrono::steady_clock::time_point m_mark = std::chrono::steady_clock::now();
};

// When the top dialog is a movie screen: once it shows frame `firstFrame`,
// hands its name to `seen` and clicks it away with `click`, once per
// movie.  True when the top dialog is a movie screen.
bool SkipMovie(ui::Dialog* top, int* skippedDevice, int firstFrame, const std::function<void(const std::string&)>& seen,
               const std::function<void()>& click);
// The same from the third frame, the click pushed as SDL events, the movie
// kept in `shots` when given.
bool SkipMovie(ui::Dialog* top, int* skippedDevice, ScreenShots* shots);
