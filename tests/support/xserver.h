// An X display for window tests: the one named by $DISPLAY when it answers,
// otherwise an Xvfb of our own on a display number it picks itself (stopped
// again when the object goes).
#pragma once

#include <string>

#include <sys/types.h>

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // True when an X display is available (an existing one or ours); else
    // false with the reason in *why.  With own set, always an Xvfb of our
    // own (of the given size), whatever $DISPLAY names: for tests that move
    // the real pointer or type on the real keyboard, which windows of other
    // tests must not catch (every game window takes the keyboard when it
    // opens on a display without a window manager).  $DISPLAY names ours
    // while it runs and what it named before once it is stopped.
    bool Start(std::string* why, bool own = false, const char* screen = "800x600x24");

private:
    pid_t m_pid = -1;
    bool m_hadDisplay = false;
    std::string m_display;   // $DISPLAY before ours
};

// Readies a window test of the game on the generated data set: the data
// set is there, an X display answers, the software renderer stays mapped
// (for the leak checker's suppressions), SDL shows a real window with the
// dummy sound driver, message boxes are headless and their log empty.
// Empty when ready, else why the test cannot run (to skip it).
// With ownServer, on an Xvfb of its own (see XServer::Start).
std::string PrepareGameWindowTest(XServer& xserver, bool ownServer = false);
