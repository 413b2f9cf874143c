// FrameServices that record what the main frame calls, for the clock and
// renderer tests.  The network session is simulated: ExecuteTurn answers
// `turnReady` and then advances the 8-bit turn counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gamemath.h"
#include "shell/frame_services.h"

// Keeps two kinds of record. The calls list holds names in the order they came, so a test can
// check sequence across turn and drawing steps; the int vectors hold the arguments or state of
// calls such as UpdateUnits, which leave no entry in calls.
struct RecordingFrameServices : FrameServices {
    std::vector<std::string> calls;
    std::vector<int> effectTimes, unitTimes, periodicTimes, playerSeeds, periodicTurns, startTimes;
    std::vector<int> sounds;
    int renders = 0;
    int turn = 0;
    bool turnReady = true;
    bool named = true;
    bool dragging = false;
    int drag[4] = {};
    int cursorX = 100, cursorY = 100;
    std::string dataDir;

    void UpdateEffects(int t) override { effectTimes.push_back(t); }
    void UpdateUnits(int t) override { unitTimes.push_back(t); }
    void ExpireMessageLine() override { calls.push_back("ExpireMessageLine"); }
    void UnitsTurnPass() override { calls.push_back("TurnPass"); }
    void TickGameClock(int t) override { periodicTimes.push_back(t); }
    void RunComputerPlayers(int) override
    {
        // Takes the seed as it stands on entry, before anything else can draw from it. Entry i
        // here and entry i of periodicTurns belong to the same call.
        playerSeeds.push_back(static_cast<int>(g_randomSeed));
        periodicTurns.push_back(turn);
    }
    int ExecuteTurn(int t) override
    {
        // Logged before turnReady is looked at, so a turn that is held up still shows as an
        // attempt. The time is part of the entry.
        calls.push_back("ExecuteTurn " + std::to_string(t));
        if (!turnReady)
            return 0;
        // Wraps at eight bits: after turn 255, (255 + 1) & 0xFF gives 0.
        turn = (turn + 1) & 0xFF;
        return 1;
    }
    int TurnCounter() override { return turn; }
    bool IsDocumentNamed() override { return named; }
    void SetDocumentStartTime(int now) override { startTimes.push_back(now); }
    bool GetCursorPoint(int* x, int* y) override
    {
        *x = cursorX;
        *y = cursorY;
        return true;
    }
    bool GetDragPoints(int* x0, int* y0, int* x1, int* y1) override
    {
        *x0 = drag[0], *y0 = drag[1], *x1 = drag[2], *y1 = drag[3];
        // The corners are filled in even without a drag, so only this result tells whether they
        // count.
        return dragging;
    }
    void ShowMouseCursor(bool) override {}
    void UpdateScrollAndCursor() override { calls.push_back("Scroll"); }
    void RefreshPanel() override { calls.push_back("RefreshPanel"); }
    void EditorDrawPanel() override { calls.push_back("EditorDrawPanel"); }
    void EditorPaintTerrainAt(int, int) override { calls.push_back("PaintTerrainAt"); }
    void CampaignDraw() override { calls.push_back("CampaignDraw"); }
    void CampaignTick(int) override { calls.push_back("CampaignTick"); }
    void CampaignDrawStatusPanel() override { calls.push_back("CampaignDrawStatusPanel"); }
    void CampaignDrawText(plat::DC*) override {}
    void DrawTerrain(int) override
    {
        // Full and dirty terrain draws both add to renders, which therefore counts frames of
        // either kind; the names in calls tell them apart.
        ++renders;
        calls.push_back("DrawTerrain");
    }
    void DrawDirtyTerrain(int) override
    {
        ++renders;
        calls.push_back("DrawDirtyTerrain");
    }
    void DrawMinimap() override { calls.push_back("DrawMinimap"); }
    void DrawMinimapCells() override { calls.push_back("DrawMinimapCells"); }
    std::string DataDir() override { return dataDir; }
    bool LoadCursors() override { return true; }
    void RegisterButtonClasses() override { calls.push_back("RegisterButtonClasses"); }
    void PlaySound(int id) override { sounds.push_back(id); }

    int Count(const std::string& name) const
    {
        // Whole entries are compared, so "ExecuteTurn" alone finds nothing while "ExecuteTurn 500"
        // finds the turn tried at 500.
        int n = 0;
        for (const std::string& c : calls)
            n += c == name;
        return n;
    }
};
