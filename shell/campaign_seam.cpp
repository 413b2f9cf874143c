/*
 * Holds the one pointer through which the shell reaches the campaign screen; GetCampaignScreen
 * aborts while it is null, so InstallCampaignScreen has to come first.
 */
#include "shell/campaign_seam.h"

#include <cstdio>
#include <cstdlib>

namespace {
CampaignScreenHooks* g_campaignScreen = nullptr;
}  // namespace

CampaignScreenHooks& GetCampaignScreen()
{
    if (!g_campaignScreen) {
        std::fprintf(stderr, "shell: the campaign never installed its map screen (InstallCampaignScreen)\n");
        std::abort();
    }
    return *g_campaignScreen;
}

void InstallCampaignScreen(CampaignScreenHooks* screen) { g_campaignScreen = screen; }

bool CampaignScreenInstalled() { return g_campaignScreen != nullptr; }
