// The technology shop between campaign battles: the local player buys the
// bits of its technology table that let designs use a module type, with
// the credits of the zone's treasury that the map screen hands it.
//
// Four categories, each a band of module type ids (chassis 1..32, weapons
// 100..149, equipment 200..215, warrior equipment 400..444).  The list
// shows the types of the band the catalogue holds that the player has not
// got, of no tribe or the player's, with a price of at least 1.  A type's
// shop price is its catalogue price by absolute value times 15 below
// 1,000, times 5 below 10,000 and times 3 from there.  Credits are shown
// in tens.  The pane (description, price, tribe, clip) and "buy tech"
// follow the list's highlighted line, also after the list is refilled for
// another category (the line's place is kept) or after a purchase (no line
// is highlighted then).
#pragma once

#include <set>
#include <vector>

#include "frontend/screen_skin.h"
#include "units/player.h"

enum : int {
    kBuyTechTemplate = 191,
    kTsMovie = 1126, kTsCreditsLabel = 1221, kTsCategory = 1145, kTsList = 1044, kTsBuy = 1387, kTsExit = 1337,
    kTsPanelLeft = 1398, kTsPanelRight = 1399, kTsPanelExit = 1400, kTsDescription = 1146, kTsCost = 1386,
    kTsCredits = 1385, kTsTribe = 1388, kTsTechLabel = 1401,
    kTsTimer = 104, kTsTimerMs = 100,
    kTechCategories = 4,
};

// The fourth category's name (the others and the cost line are the
// design screens' texts).
enum : unsigned { kStrWarriorEquipment = 62318 };

ui::DialogTemplate BuyTechTemplate();

// The shop price of a module whose catalogue price is `price`.
int ShopPrice(int price);
// The shop price of module type n.
int TechnologyPrice(int n);
// The first and last module type id of a category (0..3).
struct TechBand {
    int first, last;
};
TechBand TechnologyBand(int category);
// The types a category offers the player: in the catalogue, not yet owned,
// of no tribe or `faction`, priced at least 1.
std::vector<int> OfferedTechnologies(const CPlayer& player, int category, int faction);
// Buys type n for the player: false (and sound 13) when the credits do not
// reach its price; else credits lowered, the bit set, sound 0.
bool BuyTechnology(CPlayer& player, int n);

class CBuyTechDialog : public CSkinDialog {
public:
    CBuyTechDialog();
    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(int id) override;
    void OnClipDone(int code, int device) override;
    void OnDestroy() override;

    int Selected() const { return m_selected; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    // Refills the list for the category, highlights `line` when the list
    // has it, and shows what is highlighted.
    void FillList(int line);
    void Show(int n);
    void ShowCredits();
    void Buy();
    void Select();

    CMoviePane m_movie;
    int m_selected = 0;
    int m_category = 0;
    int m_faction = 0;
    bool m_listStarted = false;
    std::set<int> m_failedMovies;   // clips that would not open: not tried again
};
