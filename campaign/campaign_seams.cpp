// What the campaign puts into the shell when a program starts: its map
// screen (shell/campaign_seam.h) with its entry call, and its dialogs
// (set-up, load and save, the end movies, the events and the technology
// shop) in the screen registry.  This object is linked whole into every
// program (gv_campaign_seams), since nothing below the campaign names it.
#include "campaign/campaign_dialogs.h"
#include "campaign/campaign_screen.h"

namespace {

const struct CampaignSeams {
    CampaignSeams()
    {
        RegisterCampaignMapScreen();
        RegisterCampaignScreens();
    }
} kCampaignSeams;

}  // namespace
