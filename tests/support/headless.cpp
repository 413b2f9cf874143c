#include "headless.h"

#include <cstdlib>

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
}

HeadlessPlatform::~HeadlessPlatform()
{
    plat::UseRealClock();
    plat::ClearMessageBoxAnswers();
}
