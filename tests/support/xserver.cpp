/*
 * Provides an X display for window tests, either by probing the one in the environment or by
 * forking an Xvfb that reports its number through a pipe. Start points DISPLAY at the new server,
 * and the destructor stops that server and restores the variable. PrepareGameWindowTest builds on
 * this and then sets the process up for a windowed game.
 */
#include "support/xserver.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/app.h"
#include "platform/msgbox.h"

XServer::~XServer()
{
    // m_pid stays -1 when an existing display was used, so that server and DISPLAY are left alone.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        if (m_hadDisplay)
            ::setenv("DISPLAY", m_display.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
}

bool XServer::Start(std::string* why, bool own, const char* screen)
{
    if (const char* d = std::getenv("DISPLAY"); !own && d && *d) {
        // A display named by the environment must also answer.
        if (SDL_VideoInit("x11") != 0) {
            *why = std::string("DISPLAY=") + d + " does not answer: " + SDL_GetError();
            return false;
        }
        // The video start was only a probe.
        SDL_VideoQuit();
        return true;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        *why = "no pipe";
        return false;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The pipe's write end stays open across exec, so Xvfb can be given its descriptor number.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        *why = "cannot fork";
        return false;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to ten seconds for each byte. The parent has closed its write end, so a child that
    // exits early gives end of file instead of a full wait. "99" and a newline become DISPLAY
    // ":99".
    while (::poll(&p, 1, 10000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        *why = "Xvfb did not start";
        return false;
    }
    // Saved before the variable is overwritten below.
    if (const char* d = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_display = d;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// Returns the first reason found; the process settings are changed only once the data set and the
// display are both there.
std::string PrepareGameWindowTest(XServer& xserver, bool ownServer)
{
    if (::access((std::string(GRIMVAST_DATA_DIR) + "/.generated").c_str(), F_OK) != 0)
        return "the data set was not generated in this build";
    std::string why;
    if (!xserver.Start(&why, ownServer)) return "no X server: " + why;
    // The handles are never closed, which keeps the libraries mapped; one that cannot be loaded is
    // passed over.
    for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ::dlopen(lib, RTLD_LAZY);
    ::unsetenv("GRIMVAST_DISPLAY");
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    plat::UseHeadlessApp(false);
    plat::UseHeadlessMessageBoxes(true);
    plat::ClearMessageBoxLog();
    return {};
}
