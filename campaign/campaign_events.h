// The campaign's random events in the current zone, and the dialog that
// tells them.
//
// Twelve events (the pending event 0..11): crates of items set down around
// the local player's base on the zone's battlefield (ammunition, strange
// devices, gold, power packs, warrior and vehicle equipment, first aid and
// repair kits), enemy mines there, a technology granted, and two offers of
// units paid from the zone's treasury: mercenaries (any mobile design the
// treasury affords, up to twelve of them) and a hero.  An offer that finds
// no design falls back: hero to mercenaries, mercenaries to the
// technology.  Closing the dialog (accepted or not) saves the zone and
// clears the pending event.
//
// Draws from the shared generator, in order: the crate or mine count, then
// per item up to eleven cells (x then y, each base + rand(17) - 8) until
// one may be walked on, a mine's kind after its cell; the technology's
// band and number pairs; one draw per design file looked at once a
// candidate is held; the mercenaries' count.
#pragma once

#include <memory>
#include <string>

#include "frontend/ui.h"

class CCampaign;
class CUnit;

enum : int {
    kCampaignEventTemplate = 197,
    kEvFrame = 1318, kEvExit = 1403, kEvText = 1404, kEvAccept = 1405, kEvPicture = 1319,
    kCampaignEventCount = 12,
};

enum CampaignEventKind : int {
    kEventAmmo = 0, kEventDevices = 1, kEventGold = 2, kEventMercenaries = 3, kEventMines = 4,
    kEventPowerPacks = 5, kEventWarriorEquipment = 6, kEventVehicleEquipment = 7, kEventTechnology = 8,
    kEventHero = 9, kEventFirstAid = 10, kEventRepairKits = 11,
};

// String-table ids: the event texts are kStrEventFirst + event.
constexpr unsigned kStrEventFirst = 62631;

ui::DialogTemplate CampaignEventTemplate();

// One event applied to the zone battle loaded for the current zone.
class CampaignEvent {
public:
    CampaignEvent();
    ~CampaignEvent();
    CampaignEvent(const CampaignEvent&) = delete;
    CampaignEvent& operator=(const CampaignEvent&) = delete;

    // Applies event `event` (crates, mines, the technology) or makes its
    // offer; an offer without a design falls back.  Sets the text.
    void Apply(CCampaign& c, int event);
    // Buys the offer when the zone's treasury pays for it: the units are set
    // down around the local player's base.  True when bought.
    bool Accept(CCampaign& c);
    // The offer dropped, the zone saved, no event pending.  A zone that
    // cannot be saved stays as its file holds it: what was paid for units
    // that are not in it is given back.
    void Finish(CCampaign& c);

    int event = -1;             // the event applied (after a fallback)
    std::unique_ptr<CUnit> offered;
    int price = 0;              // credits per unit
    int count = 1;              // units offered
    std::string name;           // the offered design's name
    std::string text;
    int placed = 0;             // crates or mines set down
    int paid = 0;               // credits the accepted offer cost

private:
    void PlaceItems(int count, int item, bool mines, int difficulty);
    void GrantTechnology(CCampaign& c);
    bool PickMercenaries(CCampaign& c);
    bool PickHero(CCampaign& c);
};

// The cost of a design taken by an offer: its cost by absolute value.
int OfferPrice(const CUnit& unit);

class CCampaignEventDialog : public ui::Dialog {
public:
    CCampaignEventDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;
    CampaignEvent& Event() { return m_event; }

private:
    void Close(bool accept);
    CampaignEvent m_event;
    bool m_started = false;   // the zone's battle is loaded
    bool m_closed = false;
};
