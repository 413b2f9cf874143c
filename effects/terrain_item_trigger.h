// What a terrain item does when it is set off (mines, fires, gas, drifting
// mines, chains, pick-ups): the ground's CTerrainItemTile::Trigger, which the
// shell installs when a program starts (InstallTerrainItemTrigger in
// battlefield/terrain_set.h).  The rules are in terrain_item_trigger.cpp.
#pragma once

#include "battlefield/terrain_set.h"

// Sets off `tile` at cell (x, y) as if unit `unitId` had entered it (0: an
// effect or a chain); coordinates clamped to 0..127.  1 when the item acted.
int TriggerTerrainItem(const CTerrainItemTile& tile, int x, int y, int unitId);
