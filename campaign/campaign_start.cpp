// The campaign's part of every program's start-up: its map screen goes
// into the shell (shell/campaign_seam.h) and its entry call into the
// screen registry.  Nothing names this object, so every program links it
// whole (gv_campaign_start).
#include "campaign/campaign_screen.h"

namespace {

const bool g_installed = [] {
    RegisterCampaignMapScreen();
    return true;
}();

}  // namespace
