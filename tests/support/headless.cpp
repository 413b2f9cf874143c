#include "headless.h"

#include <cstdlib>

#include "engine/messages.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

void UseHeadlessPlatform(uint32_t startTick)
{
    ::setenv("GRIMVAST_HEADLESS", "1", 1);
    ::setenv("GRIMVAST_DISPLAY", "headless", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    plat::UseManualClock(startTick);
    plat::UseHeadlessMessageBoxes(true);
    plat::ClearMessageBoxLog();
    plat::ClearMessageBoxAnswers();
    plat::ResetAppLoop();
    ForgetFatalMessage();
}

HeadlessPlatform::~HeadlessPlatform()
{
    plat::UseRealClock();
    plat::ClearMessageBoxAnswers();
    // A quit the test's game posted, events it left queued or a fatal
    // message it showed end no later test's game.
    plat::ResetAppLoop();
    ForgetFatalMessage();
}
