// A main frame on the headless display with a manual clock, recording
// services and a 20 x 15 battlefield, for the clock and renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "battlefield/map.h"
#include "platform/clock.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "fake_frame_services.h"
#include "support/headless.h"

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_testMode = 1;
        g_gameMode = kModeSingle;
        g_appState = kStateBattle;
        g_map.ClearPlanes();
        g_map.m_width = 20;
        g_map.m_height = 15;
        g_map.m_scrollX = g_map.m_scrollY = 0;
        g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
        g_map.m_viewCols = 20;
        g_map.m_viewRows = 15;
        // The first frame drawn marks the cells of the second, whatever
        // frame another test's display left the grid at.
        g_map.m_redrawMask = CELL_REDRAW_A;
        frame = std::make_unique<CMainFrame>();
        auto services = std::make_unique<RecordingFrameServices>();
        fake = services.get();
        frame->SetServices(std::move(services));
        frame->m_displayOptions.backend = plat::DisplayBackend::Headless;
    }
    void TearDown() override
    {
        frame.reset();
        g_map.m_width = g_map.m_height = 0;
        g_testMode = 0;
        g_gameMode = kModeSingle;
        g_appState = kStateDisplay;
    }

    static int Now() { return static_cast<int>(plat::GetTickCount()); }
    static void Advance(int ms) { plat::AdvanceManualClock(static_cast<uint32_t>(ms)); }

    // A battle set up and running.
    void StartBattle()
    {
        ASSERT_EQ(frame->InitDisplay(), 1);
        frame->ResetGameClock();
        frame->SetGameRunning(1);
    }

    HeadlessPlatform platform_;
    std::unique_ptr<CMainFrame> frame;
    RecordingFrameServices* fake = nullptr;
};
