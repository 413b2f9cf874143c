// grimvast: the game's entry point.  Builds the application, runs its loop
// and does the exit work (options and callsign saved, fonts released)
// before the process ends.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/avi_clip.h"
#include "frontend/front_end.h"
#include "shell/game_app.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
        if (args.back() == "--help" || args.back() == "-h") {
            std::fputs(CommandLineHelp().c_str(), stdout);
            return 0;
        }
    }

    // The movie reader, the screens and button classes of the front end,
    // before start-up opens the display.
    ui::SetMovieOpener(ui::OpenAviClip);
    RegisterFrontEnd();
    CGameApp app;
    int code = 1;
    if (app.InitInstance(args)) {
        app.Run();
        code = app.ExitInstance();
    }
    app.ExitWork();
    return code;
}
