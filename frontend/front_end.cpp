/*
 * Fills the hooks and the screen registry through which the shell reaches the dialogs, the player
 * table and the module catalogue. Nothing is shown here: almost all of it stores functions that
 * run later, when a screen is asked for by name or a hook is called. The dialogs are built inside
 * those functions, so each run starts with a fresh one.
 */
#include "frontend/front_end.h"

#include "frontend/booster.h"
#include "frontend/design_screens.h"
#include "frontend/editor_screen.h"
#include "frontend/main_menu.h"
#include "frontend/net_screens.h"
#include "frontend/save_load.h"
#include "frontend/settings_screens.h"
#include "frontend/single_player.h"
#include "frontend/sound_test.h"
#include "modules/module_catalog.h"
#include "shell/frame_services.h"
#include "shell/screens.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"

void BindSkinToPlayers()
{
    g_skinWorld.headquartersExists = [](int faction) { return CreateHQForTribe(faction) != nullptr; };
    // A faction outside 0 .. kFactionCount - 1, such as -1, gives an empty name instead of reading
    // past the table.
    g_skinWorld.factionName = [](int faction) {
        return faction >= 0 && faction < kFactionCount ? g_factionNames[faction] : std::string();
    };
    g_skinWorld.localPlayerTribe = [] { return GetPlayer(g_localPlayer).faction; };
    g_skinWorld.storePlayerColour = [](int player, uint16_t colour) { GetPlayer(player).color = colour; };
}

void RegisterFrontEnd()
{
    ui::SetClipTicker(CMoviePane::TickAll);
    ui::InstallSkinMessageBoxes();
    // On false *path is left untouched, so callers must test the result first; the menu's timer
    // takes false as a reason to draw another id.
    g_catalogClips.artFor = [](int id, std::string* path) {
        CModuleInfo& entry = g_moduleCatalog.Entry(id);
        if (!entry.artFound) return false;
        *path = entry.GetArtPath();
        return true;
    };
    g_buttonClassRegistrars.fancy = RegisterFancyButtonClass;
    g_buttonClassRegistrars.pix = RegisterPixButtonClass;
    // Registered by hand because the clip name and the notice flag must be copied from the call
    // before RunModal; RegisterScreen ignores its call argument.
    Screens().Register(screen::kMovieDialog, [](const ScreenCall& call) {
        CMovieDialog movie;
        movie.m_name = call.movieName;
        movie.m_showNotice = call.titleFlag;
        return movie.RunModal();
    });
    Screens().Register(screen::kMainMenuDialog, [](const ScreenCall&) {
        CMainMenuDialog menu;
        return menu.RunModal();
    });
    RegisterScreen<CSoundTestDlg>(screen::kSoundTestDialog);
    RegisterScreen<CSinglePlayerDialog>(screen::kSinglePlayerDialog);
    RegisterScreen<CBriefingDialog>(screen::kBriefingDialog);
    RegisterScreen<COptionsDialog>(screen::kOptionsDialog);
    RegisterScreen<CCallsignDialog>(screen::kCallsignDialog);
    RegisterScreen<CRankingDialog>(screen::kRankingsDialog);
    RegisterScreen<CSaveGameDialog>(screen::kSaveGameDialog);
    RegisterScreen<CHostBattleDialog>(screen::kHostBattleDialog);
    RegisterScreen<CJoinBattleDialog>(screen::kJoinBattleDialog);
    RegisterScreen<CStartBattleDialog>(screen::kStartBattleDialog);
    RegisterScreen<CLoadGameDialog>(screen::kLoadGameDialog);
    RegisterScreen<CBoosterDialog>(screen::kBoosterDialog);
    RegisterScreen<CVehicleDesignDialog>(screen::kVehicleDesignDialog);
    RegisterScreen<CWarriorDesignDialog>(screen::kWarriorDesignDialog);
    RegisterMapEditor();
    BindSkinToPlayers();
}
