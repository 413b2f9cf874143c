#include "shell/main_frame.h"

#include <cstdio>

#include "shell/game_app.h"

CMainFrame* g_mainFrame = nullptr;

CMainFrame::CMainFrame()
{
    g_mainFrame = this;
}

CMainFrame::~CMainFrame()
{
    ReleaseDirectDraw();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

int CMainFrame::InitDisplay()
{
    ReleaseDirectDraw();
    plat::DisplayOptions options;
    options.fullScreen = g_testMode == 0;
    std::string error;
    m_display = plat::Display::Create(options, &error);
    if (!m_display) {
        std::fprintf(stderr, "display: %s\n", error.c_str());
        return 0;
    }
    if (m_display->SetDisplayMode(640, 480, 16) != plat::DD_OK ||
        m_display->CreatePrimarySurface(0, &m_primary) != plat::DD_OK ||
        m_display->CreateSurface(640, 480, &m_backBuffer) != plat::DD_OK) {
        ReleaseDirectDraw();
        return 0;
    }
    m_pageFlipping = 0;
    m_primary->ColorFill(nullptr, 0);
    m_display->PresentNow();
    return 1;
}

void CMainFrame::ReleaseDirectDraw()
{
    if (!m_display)
        return;
    if (m_backBuffer)
        m_display->ReleaseSurface(m_backBuffer);
    if (m_primary)
        m_display->ReleaseSurface(m_primary);
    m_backBuffer = nullptr;
    m_primary = nullptr;
    m_display.reset();
}

void CMainFrame::TickBattle() {}
void CMainFrame::TickPaused() {}
void CMainFrame::TickEditor() {}
void CMainFrame::TickCampaign() {}
void CMainFrame::TickResultScreen() {}

void CMainFrame::SetGameRunning(int on)
{
    m_running = on;
}

void CMainFrame::LoadPanel(int on)
{
    m_panelShown = on;
}

void CMainFrame::RenderFrame(const plat::Rect*) {}

void CMainFrame::ClearMessageText()
{
    m_messageText.clear();
    m_tooltip.clear();
}
