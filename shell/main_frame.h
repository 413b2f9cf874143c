// The main frame: owner of the display, the game clock and the frame loop.
//
// This is the part the application's state machine needs today: opening
// the display (a window of 640 by 480 in test mode, full screen otherwise)
// with its primary surface and back buffer, and the calls each application
// state makes.  The battle clock, the renderer, the control panel and the
// heads-up art are not written yet: the ticks and the render do nothing,
// so the screen stays as the display left it.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

class CMainFrame {
public:
    CMainFrame();
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Opens the display (windowed in test mode).  Non-zero on success.
    int InitDisplay();
    void ReleaseDirectDraw();

    // One idle pass of the states 8, 0, 12, 15 and 9.
    void TickBattle();
    void TickPaused();
    void TickEditor();
    void TickCampaign();
    void TickResultScreen();

    // Starts (1) or stops (0) the game clock and the frame loop.
    void SetGameRunning(int on);
    // Shows (1) or hides (0) the bottom control panel.
    void LoadPanel(int on);
    void RenderFrame(const plat::Rect* area);
    // Empties the message lines and the tooltip.
    void ClearMessageText();

    plat::Display* GetDisplay() const { return m_display.get(); }
    plat::Surface* PrimarySurface() const { return m_primary; }
    plat::Surface* BackBuffer() const { return m_backBuffer; }

    int m_cursorIndex = 0;
    int m_running = 0;
    int m_panelShown = 0;
    int m_pageFlipping = 0;
    std::string m_messageText;
    std::string m_tooltip;

private:
    std::unique_ptr<plat::Display> m_display;
    plat::Surface* m_primary = nullptr;
    plat::Surface* m_backBuffer = nullptr;
};

// The one main frame while it exists.
extern CMainFrame* g_mainFrame;
