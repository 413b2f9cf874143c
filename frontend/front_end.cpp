#include "frontend/front_end.h"

#include "frontend/main_menu.h"
#include "frontend/sound_test.h"
#include "modules/module_catalog.h"
#include "shell/frame_services.h"
#include "shell/screens.h"

void RegisterFrontEnd()
{
    ui::SetClipTicker(CMoviePane::TickAll);
    ui::InstallSkinMessageBoxes();
    g_catalogClips.artFor = [](int id, std::string* path) {
        CModuleInfo& entry = g_moduleCatalog.Entry(id);
        if (!entry.artFound) return false;
        *path = entry.GetArtPath();
        return true;
    };
    g_buttonClassRegistrars.fancy = RegisterFancyButtonClass;
    g_buttonClassRegistrars.pix = RegisterPixButtonClass;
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
    Screens().Register(screen::kSoundTestDialog, [](const ScreenCall&) {
        CSoundTestDlg dialog;
        return dialog.RunModal();
    });
}
