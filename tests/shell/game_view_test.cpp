#include "shell/game_view.h"

#include <filesystem>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/view.h"
#include "engine/datafile.h"
#include "engine/game_message.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "support/disk_failure.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "units/unit_fixture.h"
#include "units/unit_orders.h"
#include "units/vehicle.h"

namespace {

// What the view asked of the panel, the frame, the dialogs and the screens.
struct FakeViewServices : GameViewServices {
    // These fields are inputs: a test sets them to decide what the view is told about the panel,
    // the minimap, the network and the player's answer to a question.
    bool panelShown = false;
    bool corner = false;
    bool trouble = false;
    bool answer = false;
    // QuitBattle is expected to copy this value into the document's startTime, so the 7000 in that
    // test comes from here.
    int clock = 7000;
    bool clockRunning = true;
    int soundVolume = 4;
    int musicVolume = 2;
    // What FillBuyList reports whatever page or start it is asked for. Setting it to 0 plays the
    // part of a build list with nothing further down.
    int fillResult = 4;
    bool buyResult = true;
    int editorMode = 0;
    // -1 is not a shape the tests expect, so a pass that leaves it at -1 never set the pointer.
    int cursor = -1;
    std::string tooltip;
    std::vector<std::string> lines;
    std::vector<std::tuple<int, int, int>> sounds;   // (id, volume, pan)
    std::vector<std::string> asked;
    std::vector<std::string> bought;
    std::vector<std::pair<int, std::string>> chats;
    std::vector<std::string> forwarded;   // "editor 0 x y" / "campaign ..."
    int panelOpens = 0;
    int restarts = 0;
    int leaves = 0;

    bool PanelShown() const override { return panelShown; }
    void OpenPanel() override
    {
        ++panelOpens;
        // Opening really changes the state, so a later PanelShown answers true. ShowPanel further
        // down only records its call and leaves panelShown alone.
        panelShown = true;
    }
    bool CornerMinimapShown() const override { return corner; }
    bool PanelAnimating() const override { return false; }
    int FillBuyList(int, int) override { return fillResult; }
    bool BuyUnit(const std::string& design, int) override
    {
        // The design is recorded before the answer is given, so a refused purchase would be listed
        // as well.
        bought.push_back(design);
        return buyResult;
    }
    void SendChat(int to, const std::string& text) override { chats.emplace_back(to, text); }
    void AddMessageLine(const std::string& text) override { lines.push_back(text); }
    void SetTooltip(const std::string& text) override { tooltip = text; }
    void SetCursor(int index) override { cursor = index; }
    void PlaySound(int id, int volume, int pan) override { sounds.emplace_back(id, volume, pan); }
    int GameClock() const override { return clock; }
    bool StopClock() override
    {
        // Returns the earlier state so that the caller can hand it to RestoreClock. A view that
        // stops the clock for a question and forgets the second call leaves clockRunning false,
        // which the quit and quick save tests look for.
        const bool was = clockRunning;
        clockRunning = false;
        return was;
    }
    void RestoreClock(bool running) override { clockRunning = running; }
    bool FullScreen() const override { return false; }
    bool AskYesNo(const std::string& text) override
    {
        asked.push_back(text);
        return answer;
    }
    void BriefingDialog() override {}
    // The comma counts the call and then reports success in all cases.
    bool LoadRestart() override { return ++restarts, true; }
    void LeaveResultScreen() override { ++leaves; }
    bool NetworkTrouble() const override { return trouble; }
    int SoundVolume() const override { return soundVolume; }
    void SetSoundVolume(int v) override { soundVolume = v; }
    int MusicVolume() const override { return musicVolume; }
    void SetMusicVolume(int v) override { musicVolume = v; }
    int musicPasses = 0;
    void UpdateMusic() override { ++musicPasses; }
    void ToEditor(MouseMessage m, unsigned f, int x, int y) override { Forward("editor", m, f, x, y); }
    void ToCampaign(MouseMessage m, unsigned f, int x, int y) override { Forward("campaign", m, f, x, y); }
    int EditorMode() const override { return editorMode; }
    // ShowPanel, StartClock and RefreshPanel share one list so that a test can check their order
    // as well as their number.
    std::vector<std::string> panelCalls;
    void ShowPanel(bool on) override { panelCalls.push_back(on ? "show" : "hide"); }
    void StartClock() override { panelCalls.push_back("start"); }
    void RefreshPanel() override { panelCalls.push_back("refresh"); }

    // Flattens a mouse message into "target message flags x y". A left press at (10, 20) in the
    // editor becomes "editor 0 1 10 20", since the press has code 0 and the left button is flag 1.
    void Forward(const char* to, MouseMessage m, unsigned f, int x, int y)
    {
        forwarded.push_back(std::string(to) + " " + std::to_string(static_cast<int>(m)) + " " + std::to_string(f) +
                            " " + std::to_string(x) + " " + std::to_string(y));
    }
};

// A probe unit of a chosen runtime class, a warrior unless told otherwise, that agrees to enter
// exactly one unit id. With enterable left at 0 it refuses the ids from 1 up that the tests place.
class ViewUnit : public ProbeUnit {
public:
    explicit ViewUnit(const CRuntimeClass* cls = &kTestWarriorClass) : ProbeUnit(cls) {}
    int enterable = 0;
    int CanEnter(int id) const override { return id == enterable; }
};

// Needs both the building class and the IsHQ answer: the box selection test relies on it being a
// building, the double click test on it being a headquarters.
class HqUnit : public ViewUnit {
public:
    HqUnit() : ViewUnit(&kTestBuildingClass) {}
    int IsHQ() const override { return 1; }
};

// A 40 x 30 field of open ground; the view is the top 640 x 384 pixels.
std::string OpenField()
{
    std::string rows;
    for (int y = 0; y < 30; ++y) rows += std::string(40, '.') + "\n";
    return rows;
}

// Holds the view under test and its recorder, and keeps the order messages in sent. The helpers
// work in screen pixels; with the map scrolled to (0, 0) these equal map pixels, so the centre of
// cell (cx, cy) is at (cx * 32 + 16, cy * 32 + 16).
class ViewTest : public UnitFixture {
protected:
    FakeViewServices services;
    CGameView view;
    std::vector<std::vector<uint8_t>> sent;
    int savedState = 0, savedMode = 0, savedVoices = 1;

    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so its map and hooks are there
        // for as long as this class uses them.
        UnitFixture::SetUp();
        LoadAsciiMap(OpenField());
        // The bounds are inclusive: 640 x 384 pixels at 32 per cell show 20 columns and 12 rows.
        // Several expected scroll positions rest on these two numbers.
        g_map.SetViewRect(MapRect{0, 0, 639, 383});
        // The rectangle is 40 x 30 pixels, one pixel for each cell of the field, so an offset
        // inside the minimap is directly a cell number.
        g_map.SetMinimapRect(MapRect{500, 10, 539, 39});
        // No edge scrolling remembered from a pointer another test left at
        // the screen's edge: the view stays where it is put.
        MapPointerMoved(320, 200, false, false);
        g_map.ScrollTo(0, 0);
        g_effectList.Reset();
        view.SetServices(&services);
        hooks.localPlayer = 1;
        // Saved before the assignments below overwrite them; the other way round TearDown would
        // restore the test's values.
        savedState = g_appState;
        savedMode = g_gameMode;
        savedVoices = g_options.m_voices;
        g_options.m_voices = 1;
        g_appState = kStateBattle;
        g_gameMode = kModeSingle;
        // Orders may speak, so an empty player takes the voice and nothing is played.
        SetOrderVoicePlayer([](int, int) {});
        // Keeps each order message instead of sending it and reports success. In single play sent
        // is expected to stay empty. The lambda holds this, so TearDown has to take it away before
        // the fixture is gone.
        SetOrderMessageSender([this](std::vector<uint8_t> m, uint32_t) {
            sent.push_back(std::move(m));
            return true;
        });
        // Lays the buttons out side by side, 10 pixels wide and in coordinates that start at the
        // panel's top edge. Button 27 covers x 270 to 279, and PressButton aims at 275.
        for (int i = 0; i < kPanelButtonCount; ++i) {
            CTextButton& b = services.Button(i);
            b.SetRect(i * 10, 0, i * 10 + 9, 20);
            b.state = CTextButton::kNormal;
            b.visible = 1;
        }
    }
    void TearDown() override
    {
        // Both callbacks go first, so nothing done later in the teardown can reach the lambda that
        // points into this fixture.
        SetOrderVoicePlayer(nullptr);
        SetOrderMessageSender(nullptr);
        // One test installs an unload handler that refers to a local vector of its own. That
        // vector is gone by now, so the handler must be replaced before another test can trigger
        // it.
        RegisterVehicleTransport();   // the vehicles' own handler back
        g_appState = savedState;
        g_gameMode = savedMode;
        g_options.m_voices = savedVoices;
        g_effectList.Reset();
        // Tests write flags, scores, credits, bases and alliances into this player, and the player
        // table outlives the fixture.
        GetPlayer(1).Init();
        UnitFixture::TearDown();
    }

    // Creates a unit of the given type in the table slot of the given id, standing at the centre
    // of its cell: cell {3, 11} gives the position (112, 368). It belongs to player 1, the local
    // player, unless another is named. Health starts at 10, which the promotion and quit tests
    // build on.
    template <typename T = ViewUnit>
    T* Place(int id, MapPoint cell, int player = 1)
    {
        TestUnitDesc d;
        d.id = id;
        d.cell = cell;
        d.player = player;
        d.footprint = 15;
        auto* u = new T;
        u->player_id = static_cast<uint8_t>(player);
        u->move_mode = MOVE_FOOT;
        u->footprint = 15;
        u->health_curr = 10;
        u->pos = MapPoint{cell.x * 32 + 16, cell.y * 32 + 16};
        g_unitTable.PutUnitAt(id, u);
        return u;
    }

    // The left button flag is set on the press and absent on the release, because the flags
    // describe the buttons held at that moment. Modifier keys such as Shift are passed through on
    // both.
    void Click(int x, int y, unsigned flags = 0)
    {
        view.OnLButtonDown(flags | kMouseLeft, x, y);
        view.OnLButtonUp(flags, x, y);
    }
    // One press, one move straight to the end point and one release, all with the same modifiers.
    // The release point may lie outside the view, which the box tests use.
    void Drag(MapPoint from, MapPoint to, unsigned flags = 0)
    {
        view.OnLButtonDown(flags | kMouseLeft, from.x, from.y);
        view.OnMouseMove(flags | kMouseLeft, to.x, to.y);
        view.OnLButtonUp(flags, to.x, to.y);
    }
    // Walks the table from id 1 to the highest, skipping empty slots, so the result is in
    // ascending order and covers units of all players. Expected lists must be sorted and include
    // selected enemies.
    static std::vector<int> SelectedIds()
    {
        std::vector<int> ids;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->IsSelected()) ids.push_back(id);
        return ids;
    }
    // Reads the flags the view has set, but SetUp makes all buttons visible, so the result means
    // something only after ShowPanelPage has run.
    std::set<int> VisibleButtons()
    {
        std::set<int> on;
        for (int i = 0; i < kPanelButtonCount; ++i)
            if (services.Button(i).visible) on.insert(i);
        return on;
    }
    // Forces the panel open and the button visible, so a test can press a button whatever page is
    // showing. The click is given in screen coordinates: 10 pixels below the panel's top edge is
    // inside the button's 0 to 20 range.
    void PressButton(int i)
    {
        services.panelShown = true;
        services.Button(i).visible = 1;
        Click(i * 10 + 5, kViewPanelTop + 10);
    }
};

// Adds first to last, both ends included, to an optional set taken by value. Range(11, 16,
// volumes) gives 11 to 16 together with 30 to 51 and leaves volumes as it was.
std::set<int> Range(int first, int last, std::set<int> more = {})
{
    for (int i = first; i <= last; ++i) more.insert(i);
    return more;
}

// ---------------------------------------------------------------- selection

TEST_F(ViewTest, ADragLongerThanSixteenPixelsSelectsByBox)
{
    // With Ctrl held a plain click on an own unit orders a move instead of
    // selecting it, so only a box selects here.
    ViewUnit* inView = Place(1, {3, 11});   // (112, 368)
    ViewUnit* below = Place(2, {3, 12});    // (112, 400), under the panel's edge
    struct Case {
        const char* what;
        MapPoint from, to;
        bool box;
    } cases[] = {
        {"vertical 17, released below the view", {112, 367}, {112, 384}, true},
        {"vertical 16, in the view", {112, 367}, {112, 383}, false},
        {"horizontal 17, in the view", {104, 368}, {121, 368}, true},
        {"horizontal 17, outside the view", {104, 400}, {121, 400}, false},
    };
    // Both units are deselected first, so a result can only come from this drag. A length of 17
    // makes a box and 16 does not: 367 to 384 is 17 pixels and reaches the unit at y 368, while
    // 367 to 383 is 16 and counts as a click. The last case shows that length alone is not enough
    // when the drag starts below the view.
    for (const Case& c : cases) {
        inView->SetSelected(0);
        below->SetSelected(0);
        Drag(c.from, c.to, kMouseCtrl);
        EXPECT_EQ(inView->IsSelected() || below->IsSelected(), c.box) << c.what;
    }
}

TEST_F(ViewTest, ABoxTakesTheFirstTwelveOwnUnitsByIdAndNeverABuilding)
{
    std::vector<ViewUnit*> warriors;
    // Ids 1 to 10 fill row 2 and ids 11 to 20 fill row 3, all within the 400 x 200 box, so there
    // are more candidates than the limit of twelve.
    for (int id = 1; id <= 20; ++id) warriors.push_back(Place(id, {id <= 10 ? id : id - 10, id <= 10 ? 2 : 3}));
    Place<HqUnit>(21, {5, 4});
    // The enemy and the headquarters stand inside the box too and must be passed over for
    // different reasons, while unit 22 at (496, 304) is outside it.
    ViewUnit* enemy = Place(40, {6, 4}, 2);
    ViewUnit* farAway = Place(22, {15, 9});
    // These are selected beforehand and must all be dropped: 15, 18 and 20 lie in the box but come
    // after the twelfth id, and 22 is not in it. This shows that a plain box replaces the
    // selection instead of adding to it.
    for (int id : {15, 18, 20, 22}) g_unitTable.GetSlot(id)->SetSelected(1);
    enemy->SetSelected(1);
    hooks.currentUnits[1] = 22;

    Drag({0, 0}, {400, 200});

    std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40};
    EXPECT_EQ(SelectedIds(), expected);   // the enemy's selection is his own
    // The current unit was 22, which lost its selection. It becomes the last unit taken, number
    // 12.
    EXPECT_EQ(hooks.currentUnits[1], 12);
    EXPECT_FALSE(farAway->IsSelected());
}

TEST_F(ViewTest, ShiftTogglesUpToTwelveAndAPlainClickSelectsOneAndSpeaks)
{
    for (int id = 1; id <= 13; ++id) Place(id, {id, 5});
    // All thirteen stand at y 176, inside the band from 150 to 180, so the limit alone keeps
    // number 13 out.
    Drag({0, 150}, {639, 180});
    ASSERT_EQ(SelectedIds().size(), 12u);

    Click(13 * 32 + 16, 176, kMouseShift);   // a 13th stays out
    EXPECT_FALSE(g_unitTable.GetSlot(13)->IsSelected());
    // Made current on purpose, so that the next click has to clear it as well as the selection
    // flag.
    hooks.currentUnits[1] = 4;
    Click(4 * 32 + 16, 176, kMouseShift);    // a selected one leaves, and is no longer current
    EXPECT_FALSE(g_unitTable.GetSlot(4)->IsSelected());
    EXPECT_EQ(hooks.currentUnits[1], 0);
    Click(13 * 32 + 16, 176, kMouseShift);   // now there is room
    EXPECT_TRUE(g_unitTable.GetSlot(13)->IsSelected());

    // Forgets the sounds of the earlier clicks, since the list is compared as a whole below.
    services.sounds.clear();
    Place(30, {3, 11});   // screen (112, 368)
    Click(112, 368);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{30}));
    EXPECT_EQ(hooks.currentUnits[1], 30);
    // dx = (112 - 320) x 500 / 640 = -162, dy = (368 - 240) x 500 / 480 = 133.
    EXPECT_EQ(services.sounds, (std::vector<std::tuple<int, int, int>>{{140, -1295, -810}}));
}

TEST_F(ViewTest, CtrlClickOnAnOwnUnitOrdersAMoveToIt)
{
    ViewUnit* mover = Place(1, {2, 2});
    ViewUnit* other = Place(2, {8, 8});
    mover->SetSelected(1);
    Click(8 * 32 + 16, 8 * 32 + 16, kMouseCtrl);
    EXPECT_TRUE(mover->IsSelected());
    EXPECT_FALSE(other->IsSelected());
    EXPECT_EQ(mover->dest, (MapPoint{-2, 2}));   // follows the unit it was sent to
}

// ---------------------------------------------------------------- ground and minimap

TEST_F(ViewTest, AGroundClickMovesAtOnceInSinglePlay)
{
    ViewUnit* u = Place(1, {2, 2});
    u->SetSelected(1);
    // Two columns and one row of scroll add 64 and 32 pixels, so a click at (300, 200) is the map
    // point (364, 232). Without the scroll a view that forgot the offset would pass.
    g_map.ScrollTo(2, 1);
    Click(300, 200);
    EXPECT_EQ(u->dest, (MapPoint{364, 232}));
    EXPECT_TRUE(sent.empty());
    ASSERT_NE(g_effectList.Find(1), nullptr);
    EXPECT_EQ(g_effectList.Find(1)->art, 51);

    // With Shift the same point goes into the queue of waypoints.
    Click(300, 200, kMouseShift);   // a waypoint
    EXPECT_EQ(u->queued, (std::vector<MapPoint>{{364, 232}}));
}

TEST_F(ViewTest, AGroundClickInNetworkPlaySendsTheMoveAndWaitsForItsTurn)
{
    ViewUnit* u = Place(1, {2, 2});
    u->SetSelected(1);
    hooks.network = true;
    g_map.ScrollTo(2, 1);
    Click(300, 200);
    ASSERT_EQ(sent.size(), 1u);
    // Type 14, empty stamp, unit 0, x 364, y 232.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{14, 0, 0, 0, 0, 0, 0x6C, 0x01, 0, 0, 0xE8, 0, 0, 0}));
    // Sending must not move the unit or show the click marker yet: the order takes effect only
    // when the message is executed.
    EXPECT_EQ(u->dest.x, -1);
    EXPECT_EQ(g_effectList.Find(1), nullptr);

    std::vector<uint8_t> turn = sent[0];
    // Fills the three stamp bytes that were sent empty. The message is then executed by hand, in
    // place of the turn that would bring it back.
    turn[1] = 1, turn[2] = 1, turn[3] = 1;
    ASSERT_EQ(ExecuteUnitOrderMessage(turn.data(), turn.size()), 1);
    EXPECT_EQ(u->dest, (MapPoint{364, 232}));
}

TEST_F(ViewTest, MinimapLeftClickOrdersToTheCellCentreRightClickOnlyMovesTheView)
{
    ViewUnit* u = Place(1, {2, 2});
    struct Case {
        const char* what;
        bool panel, corner;
        MapRect minimap;
        MapPoint click;
        MapPoint dest;
    } cases[] = {
        {"corner minimap", false, true, {500, 10, 539, 39}, {510, 20}, {10 * 32 + 16, 10 * 32 + 16}},
        {"panel minimap", true, false, {10, 10, 49, 39}, {12, kViewPanelTop + 14}, {2 * 32 + 16, 4 * 32 + 16}},
        {"no minimap shown", false, false, {500, 10, 539, 39}, {510, 20}, {510, 20}},
    };
    // The same unit is ordered three times. The panel case measures from the panel's top: (12, top
    // + 14) less the corner (10, 10) is cell (2, 4). With no minimap showing, the click at (510,
    // 20) is ordinary ground and the exact pixel is kept, not the cell's centre.
    for (const Case& c : cases) {
        services.panelShown = c.panel;
        services.corner = c.corner;
        // The panel case clicks where a button would otherwise lie, so the buttons are hidden to
        // let the minimap get the click.
        for (int i = 0; i < kPanelButtonCount; ++i) services.Button(i).visible = 0;
        g_map.SetMinimapRect(c.minimap);
        u->SetSelected(1);
        // Puts the destination out of the way, so one left by the previous case cannot satisfy the
        // check.
        u->dest = MapPoint{-1, 0};
        Click(c.click.x, c.click.y);
        EXPECT_EQ(u->dest, c.dest) << c.what;
    }

    services.panelShown = false;
    services.corner = true;
    g_map.SetMinimapRect(MapRect{500, 10, 539, 39});
    g_map.ScrollTo(0, 0);
    view.OnRButtonDown(kMouseRight, 520, 25);
    view.OnRButtonUp(0, 520, 25);
    // The click at (520, 25) is cell (20, 15). Centring 20 columns and 12 rows on it gives 20 - 10
    // = 10 and 15 - 6 = 9.
    EXPECT_EQ(g_map.m_scrollX, 10);   // cell 20 in the middle of 20 columns
    EXPECT_EQ(g_map.m_scrollY, 9);    // cell 15 in the middle of 12 rows
    EXPECT_FALSE(u->IsAttacking());

    view.OnRButtonDown(kMouseRight, 100, 100);
    view.OnRButtonUp(0, 100, 100);
    EXPECT_TRUE(u->IsAttacking());
    // The view still stands at cell (10, 9) from the minimap click, which adds 320 and 288 pixels.
    // The same button therefore attacks on the battlefield and only scrolls on the minimap.
    EXPECT_EQ(u->target, (MapPoint{100 + 320, 100 + 288}));
}

// ---------------------------------------------------------------- panel

TEST_F(ViewTest, PanelPagesShowTheirButtons)
{
    // Both volume rows, eleven buttons each, appear on the options page in all three modes tested;
    // only the buttons beside them change with the mode.
    const std::set<int> volumes = Range(30, 51);
    struct Case {
        int page, mode;
        std::set<int> buttons;
        int pageAfter;
    } cases[] = {
        {kPageBuild, kModeSingle, Range(52, 61, {20, 21, 22, 23, 24, 25}), kPageBuild},
        {kPageChat, kModeHost, {19, 26, 27, 28, 29}, kPageChat},
        {kPageOptions, kModeSingle, Range(11, 16, volumes), kPageOptions},
        {kPageOptions, kModeCampaign, Range(14, 16, volumes), kPageOptions},
        {kPageOptions, kModeJoin, Range(17, 18, volumes), kPageOptions},
        {kPageReactions, kModeSingle, {5, 6, 7, 8, 9, 10}, kPageReactions},
        {kPageMain, kModeSingle, {0, 1, 4}, kPageMain},
        {kPageMain, kModeHost, {0, 1, 2, 4}, kPageMain},
        {99, kModeSingle, {0, 1, 4}, kPageMain},
    };
    // The cases run on one view without a reset, so each page must also hide the buttons the
    // previous one showed. Page 99 does not exist and falls back to the main page.
    for (const Case& c : cases) {
        g_gameMode = c.mode;
        view.ShowPanelPage(c.page);
        EXPECT_EQ(VisibleButtons(), c.buttons) << c.page << " in mode " << c.mode;
        EXPECT_EQ(view.PanelPage(), c.pageAfter);
    }
    view.SetChatLine("hello");
    view.ShowPanelPage(kPageChat);
    // The trailing underscore belongs to the caption only, as a text cursor; the chat button test
    // sends the line without it.
    EXPECT_EQ(services.Button(19).caption, "hello_");
}

TEST_F(ViewTest, ReactionButtonsOrderTheSelectedUnits)
{
    ViewUnit* u = Place(1, {2, 2});
    u->SetSelected(1);
    struct Case {
        int button, value;
        const char* word;
    } cases[] = {{5, 0, "[Normal]"}, {7, 1, "[Hold]"}, {8, 2, "[Scout]"}, {9, 3, "[React]"}, {6, 4, "[Patrol]"}};
    // Button order and mode value do not run in step: button 6 stands for mode 4 and button 7 for
    // mode 1.
    for (const Case& c : cases) {
        // 9 is none of the five values, so the check cannot pass on a mode left from the previous
        // button.
        u->reaction_mode = 9;
        services.lines.clear();
        PressButton(c.button);
        EXPECT_EQ(u->reaction_mode, c.value) << c.word;
        EXPECT_EQ(services.lines, (std::vector<std::string>{c.word}));
        EXPECT_EQ(services.Button(c.button).state, CTextButton::kHighlighted);
    }
}

TEST_F(ViewTest, VolumeRowsLightUpToTheVolume)
{
    struct Case {
        int volume;
        // Button 30 stands for volume 0 and stays lit even then, so volume 4 lights 30 to 34.
        // Values outside 0 to 10 are drawn as the nearest end: -1 like 0, and 15 like 10.
        std::set<int> lit;   // of 30..40
    } cases[] = {{4, Range(30, 34)}, {0, {30}}, {-1, {30}}, {10, Range(30, 40)}, {15, Range(30, 40)}};
    for (const Case& c : cases) {
        services.soundVolume = c.volume;
        view.ShowPanelPage(kPageOptions);
        std::set<int> lit;
        for (int i = 30; i <= 40; ++i) {
            const uint32_t colour = services.Button(i).colour;
            EXPECT_TRUE(colour == 0xFF00 || colour == 0) << i;
            if (colour == 0xFF00) lit.insert(i);
        }
        EXPECT_EQ(lit, c.lit) << c.volume;
    }
    services.sounds.clear();
    // Button 37 is volume 37 - 30 = 7. The row must be redrawn by the press itself, with 37 lit
    // and 38 dark.
    PressButton(37);
    EXPECT_EQ(services.soundVolume, 7);
    EXPECT_EQ(services.Button(37).colour, 0xFF00u);
    EXPECT_EQ(services.Button(38).colour, 0u);
    EXPECT_EQ(std::get<0>(services.sounds.back()), 3);
    PressButton(43);
    EXPECT_EQ(services.musicVolume, 2);
}

TEST_F(ViewTest, ChatBuyAndPagingButtons)
{
    view.SetChatLine("go left");
    // Button 27 sends the line to player 1 and leaves the chat page.
    PressButton(27);
    EXPECT_EQ(services.chats, (std::vector<std::pair<int, std::string>>{{1, "go left"}}));
    EXPECT_EQ(view.PanelPage(), kPageMain);
    PressButton(29);
    EXPECT_EQ(view.ChatLine(), "");

    // The caption holds the design's name and its price with a tab between, and only the part
    // before the tab is passed on. A caption with no tab buys nothing and plays sound 13.
    services.Button(53).caption = "Scout Bike\t450";
    PressButton(53);
    services.Button(54).caption = "no price";
    services.sounds.clear();
    PressButton(54);
    EXPECT_EQ(services.bought, (std::vector<std::string>{"Scout Bike"}));
    EXPECT_EQ(std::get<0>(services.sounds.back()), 13);

    PressButton(21);
    EXPECT_EQ(view.BuildTab(), 1);
    EXPECT_EQ(services.Button(21).colour, 0xFFC0u);
    EXPECT_EQ(services.Button(20).colour, 0xFF00u);
    // The list moves on by four entries and stays there because the fake reports four entries
    // filled.
    PressButton(25);
    EXPECT_EQ(view.BuildListStart(), 4);
    services.fillResult = 0;
    PressButton(25);   // nothing further down: back
    EXPECT_EQ(view.BuildListStart(), 4);
    PressButton(24);
    EXPECT_EQ(view.BuildListStart(), 0);
}

TEST_F(ViewTest, ClickingTheViewWithTheChatPageOpenReturnsToTheMainPage)
{
    view.ShowPanelPage(kPageChat);
    services.panelShown = true;
    // The point is in the battlefield, above the panel, so it is the click outside the chat page
    // that closes it.
    Click(300, 200);
    EXPECT_EQ(view.PanelPage(), kPageMain);
}

TEST_F(ViewTest, QuittingTheBattle)
{
    struct Case {
        const char* what;
        uint32_t goals;
        int mode;
        bool answer;
        int state, score, limit;
        bool asked, killed;
    } cases[] = {
        {"no goals", 0, kModeSingle, false, kStateLeaveBattle, 0, 1800000, false, false},
        {"single, yes", 0x2, kModeSingle, true, kStateBattle, -1, 1500, true, true},
        {"single, no", 0x100, kModeSingle, false, kStateBattle, 0, 1800000, true, false},
        // Leaves the session; the battle's clock stays as it is everywhere.
        {"network", 0x4, kModeHost, false, kStateBattle, -1, 1800000, false, false},
    };
    for (const Case& c : cases) {
        g_appState = kStateBattle;
        g_gameMode = c.mode;
        g_gameDoc.timeLimit = 1800000;
        g_gameDoc.startTime = g_gameDoc.lastEvaluation = 0;
        GetPlayer(1).score = 0;
        GetPlayer(1).flags = c.goals;
        GetPlayer(1).controller = kControllerHuman;
        g_localPlayer = 1;
        services.answer = c.answer;
        services.asked.clear();
        services.clockRunning = true;
        // A fresh unit for each case, since the case with a yes destroys it.
        ViewUnit* u = Place(1, {2, 2});
        u->health_curr = 10;

        view.QuitBattle();

        EXPECT_EQ(g_appState, c.state) << c.what;
        EXPECT_EQ(GetPlayer(1).score, c.score) << c.what;
        EXPECT_EQ(g_gameDoc.timeLimit, c.limit) << c.what;
        EXPECT_EQ(!services.asked.empty(), c.asked) << c.what;
        if (c.asked) {
            EXPECT_EQ(services.asked[0], "Quit game?");
        }
        // Holds for yes and no alike: a clock stopped for the question has to be running again
        // afterwards.
        EXPECT_TRUE(services.clockRunning) << c.what;
        if (c.score == -1 && c.mode == kModeSingle) {
            EXPECT_EQ(g_gameDoc.startTime, 7000) << c.what;
        }
        // The player who quits a network battle is out of it.
        EXPECT_EQ(GetPlayer(1).controller, c.mode == kModeHost ? kControllerNone : kControllerHuman) << c.what;
        // Either outcome counts as killed: the slot already emptied, or a unit still there with no
        // health.
        EXPECT_EQ(g_unitTable.GetSlot(1) == nullptr || g_unitTable.GetSlot(1)->health_curr == 0, c.killed) << c.what;
        g_unitTable.ClearAll();
    }
    // The document and the local player are global and not covered by TearDown, so they are put
    // back by hand.
    g_gameDoc.timeLimit = 1800000;
    g_gameDoc.startTime = g_gameDoc.lastEvaluation = 0;
    g_gameDoc.winner = 0;
    g_gameDoc.endText.clear();
    g_localPlayer = 0;
}

// ---------------------------------------------------------------- double click

TEST_F(ViewTest, DoubleClickOnAnotherHeadquartersMovesTheBase)
{
    SetUnitHooks(nullptr);   // the player table's own records
    hooks.localPlayer = 1;
    g_localPlayer = 1;
    // (48, 48) is the centre of cell (1, 1), away from the headquarters at (208, 208), so the
    // first double click finds a base that has to move.
    GetPlayer(1).base_x = 48;
    GetPlayer(1).base_y = 48;
    GetPlayer(1).faction = 2;
    HqUnit* hq = Place<HqUnit>(3, {6, 6});
    hq->clan_id = 9;   // as a damaged record could carry it
    view.OnLButtonDblClk(kMouseLeft, 6 * 32 + 16, 6 * 32 + 16);
    EXPECT_EQ(GetPlayer(1).base_x, 208);
    EXPECT_EQ(GetPlayer(1).base_y, 208);
    // The unit's clan_id of 9 is not taken over as it stands; the player ends up with faction 6.
    EXPECT_EQ(GetPlayer(1).faction, 6);
    EXPECT_EQ(services.lines, (std::vector<std::string>{"Transferred to new HQ."}));
    EXPECT_EQ(services.sounds.at(0), (std::tuple<int, int, int>{135, -1000, -32000}));
    EXPECT_EQ(services.panelOpens, 1);
    EXPECT_EQ(view.PanelPage(), kPageBuild);

    // The headquarters at the base only opens the build page.
    services.lines.clear();
    // Leaves the build page first, otherwise the page check below would pass without the double
    // click doing anything.
    view.ShowPanelPage(kPageMain);
    view.OnLButtonDblClk(kMouseLeft, 6 * 32 + 16, 6 * 32 + 16);
    EXPECT_TRUE(services.lines.empty());
    EXPECT_EQ(view.PanelPage(), kPageBuild);
    g_localPlayer = 0;
    // The fixture's hooks must be back before its teardown runs.
    SetUnitHooks(&hooks);
}

TEST_F(ViewTest, DoubleClickOnACarryingVehicleUnloadsOne)
{
    struct VehicleUnit : ViewUnit {
        VehicleUnit() : ViewUnit(&kTestVehicleClass) {}
    };
    VehicleUnit* v = Place<VehicleUnit>(2, {4, 4});
    std::vector<std::pair<int, int>> unloads;
    // Takes the place of the handler that would really unload, and records the vehicle's id and
    // the number asked for.
    SetUnloadPassengersHandler([&](CUnit& u, int n) { unloads.emplace_back(u.id, n); });
    view.OnLButtonDblClk(kMouseLeft, 4 * 32 + 16, 4 * 32 + 16);
    EXPECT_TRUE(unloads.empty());   // nobody aboard
    v->SetCarryCount(2);
    view.OnLButtonDblClk(kMouseLeft, 4 * 32 + 16, 4 * 32 + 16);
    // Two are aboard and the request is for one, so a double click lets out a single passenger.
    EXPECT_EQ(unloads, (std::vector<std::pair<int, int>>{{2, 1}}));
}

// ---------------------------------------------------------------- pointer

// The pointer pass runs the battle's music chooser, in the battle and with
// the music turned up only.
TEST_F(ViewTest, PointerPassRunsTheMusicChooserInBattleWithMusicOn)
{
    struct Case {
        const char* what;
        int state;
        int volume;
        int passes;
    } cases[] = {
        {"battle, music on", kStateBattle, 2, 1},
        {"battle, music off", kStateBattle, 0, 0},
        {"paused", kStatePaused, 2, 0},
        {"result screen", kStateResult, 2, 0},
    };
    for (const Case& c : cases) {
        g_appState = c.state;
        services.musicVolume = c.volume;
        // The counter is reset for each case, so a count of 1 means exactly one run in one pointer
        // pass.
        services.musicPasses = 0;
        view.UpdateScrollAndCursor(0, 16, 16);
        EXPECT_EQ(services.musicPasses, c.passes) << c.what;
    }
    g_appState = kStateBattle;
}

TEST_F(ViewTest, PointerShapes)
{
    ViewUnit* current = Place(1, {2, 2});
    ViewUnit* own = Place(2, {4, 4});
    ViewUnit* enemy = Place(40, {6, 6}, 2);
    ViewUnit* ally = Place(41, {8, 8}, 3);
    Ally(1, 3);
    hooks.currentUnits[1] = 1;
    // The current unit may enter unit 2, which makes Ctrl over that unit show shape 5 in place of
    // 2.
    current->enterable = 2;
    g_map.m_cellFlags[MapIndex(10, 10)] |= CELL_SHROUD;
    g_map.m_items[MapIndex(12, 2)] = 37;    // a mine
    g_map.m_items[MapIndex(13, 2)] = 37;
    g_map.m_items[MapIndex(15, 2)] = 131;   // ore
    // The second mine differs from the first only in this flag: the shape stays 1 but the tooltip
    // must be empty, so the pointer does not give the item's name away.
    g_map.m_cellFlags[MapIndex(13, 2)] |= CELL_ITEM_HIDDEN;
    const auto at = [](int cx, int cy) { return MapPoint{cx * 32 + 16, cy * 32 + 16}; };
    struct Case {
        const char* what;
        MapPoint point;
        unsigned keys;
        int cursor;
        std::string tooltip;
    } cases[] = {
        {"shroud", at(10, 10), 0, 1, ""},
        {"own unit", at(4, 4), 0, 2, ""},
        {"own unit to enter", at(4, 4), kMouseCtrl, 5, ""},
        {"hidden enemy", at(6, 6), 0, 4, ""},
        {"open ground", at(14, 2), 0, 0, ""},
        {"a cell with an item", at(12, 2), 0, 1, "Mine"},
        {"a cell with ore", at(15, 2), 0, 1, "Ore"},
        {"a cell with a hidden item", at(13, 2), 0, 1, ""},
        {"outside the view", {300, 420}, 0, 7, ""},
    };
    for (const Case& c : cases) {
        // Values that no case expects, so that a pass which fails to set the shape or to clear the
        // old tooltip is noticed.
        services.cursor = -1;
        services.tooltip = "old";
        services.Button(1).visible = 0;
        view.UpdateScrollAndCursor(c.keys, c.point.x, c.point.y);
        EXPECT_EQ(services.cursor, c.cursor) << c.what;
        EXPECT_EQ(services.tooltip, c.tooltip) << c.what;
    }
    // Once revealed to player 1 the same enemy gives shape 3 instead of 4 and carries the hover
    // mark.
    enemy->RevealTo(1);
    view.UpdateScrollAndCursor(0, at(6, 6).x, at(6, 6).y);
    EXPECT_EQ(services.cursor, 3);
    EXPECT_TRUE(enemy->flags & UNIT_HOVERED);
    services.cursor = 9;
    view.UpdateScrollAndCursor(0, at(8, 8).x, at(8, 8).y);
    EXPECT_EQ(services.cursor, 9);   // an ally leaves the pointer as it was
    // Moving on to another unit has to take the mark off the one before; only one id is remembered
    // as hovered.
    EXPECT_FALSE(enemy->flags & UNIT_HOVERED);
    EXPECT_EQ(view.HoveredUnit(), 41);
    // Network trouble goes before everything under the pointer: this cell gave shape 1 in the
    // table above.
    services.trouble = true;
    view.UpdateScrollAndCursor(0, at(12, 2).x, at(12, 2).y);
    EXPECT_EQ(services.cursor, 6);
    (void)own;
    (void)ally;
}

// A unit's name tag goes with the pointer: once the pointer has left the
// battlefield for the panel, no unit is hovered.
TEST_F(ViewTest, AHoveredUnitLosesItsTagWhenThePointerGoesOntoThePanel)
{
    ViewUnit* own = Place(2, {4, 4});
    view.UpdateScrollAndCursor(0, 4 * 32 + 16, 4 * 32 + 16);
    ASSERT_TRUE(own->flags & UNIT_HOVERED);
    view.UpdateScrollAndCursor(0, 300, 420);
    EXPECT_FALSE(own->flags & UNIT_HOVERED);
    EXPECT_EQ(view.HoveredUnit(), 0);
}

// The alliance key needs more than two joined human players: with only two
// there is nobody to side with against a third.
TEST_F(ViewTest, TheAllianceKeyNeedsMoreThanTwoJoinedPlayers)
{
    const int savedController[] = {GetPlayer(1).controller, GetPlayer(2).controller, GetPlayer(3).controller};
    Place(40, {6, 6}, 2);
    g_gameMode = kModeCampaign;   // not a network battle: the change applies here
    const auto at = [](int cx, int cy) { return MapPoint{cx * 32 + 16, cy * 32 + 16}; };
    for (int joined : {2, 3}) {
        SCOPED_TRACE(joined);
        for (int p = 1; p <= 3; ++p) {
            // All three players are human in both rounds and only the names differ, so a player
            // without a name does not count as joined.
            GetPlayer(p).controller = kControllerHuman;
            GetPlayer(p).SetName(p <= joined ? "P" + std::to_string(p) : "");
        }
        // Player 1 starts allied with himself alone, so bit 2 can be set only by the key.
        GetPlayer(1).alliance_mask = 1u << 1;
        services.lines.clear();
        // The key acts on the owner of the hovered unit, so the pointer has to be placed over unit
        // 40 first.
        view.UpdateScrollAndCursor(0, at(6, 6).x, at(6, 6).y);
        ASSERT_EQ(view.HoveredUnit(), 40);
        view.OnKeyUp('A');
        EXPECT_EQ((GetPlayer(1).alliance_mask & (1u << 2)) != 0, joined > 2);
        EXPECT_EQ(services.lines.size(), joined > 2 ? 1u : 0u);
    }
    for (int p = 1; p <= 3; ++p) {
        GetPlayer(p).Init();
        // The controllers are put back after Init, so the saved values are the ones that remain.
        GetPlayer(p).controller = savedController[p - 1];
    }
}

TEST_F(ViewTest, EditorAndCampaignGetTheMessages)
{
    for (int state : {kStateEditor, kStateCampaign}) {
        g_appState = state;
        services.forwarded.clear();
        view.OnLButtonDown(kMouseLeft, 10, 20);
        view.OnMouseMove(kMouseLeft | kMouseShift, 11, 21);
        view.OnLButtonUp(0, 12, 22);
        view.OnLButtonDblClk(kMouseLeft, 13, 23);
        view.OnRButtonDown(kMouseRight, 14, 24);
        view.OnRButtonUp(0, 15, 25);
        const std::string to = state == kStateEditor ? "editor" : "campaign";
        // Each entry holds message code, flags and point. The left button is 1, the right 2, and
        // the left with Shift 5; releases carry 0. The whole list is compared, so a message lost,
        // doubled or out of order fails.
        EXPECT_EQ(services.forwarded, (std::vector<std::string>{to + " 0 1 10 20", to + " 5 5 11 21", to + " 1 0 12 22",
                                                                 to + " 2 1 13 23", to + " 3 2 14 24",
                                                                 to + " 4 0 15 25"}));
    }
}

// ---------------------------------------------------------------- keyboard

TEST_F(ViewTest, GroupKeysAssignWithCtrlAndSelectWithoutZeroAlone)
{
    ViewUnit* a = Place(1, {2, 2});
    ViewUnit* b = Place(2, {3, 2});
    ViewUnit* c = Place(3, {4, 2});
    a->SetSelected(1);
    b->SetSelected(1);
    view.OnKeyUp('9', plat::kKeyCtrl);
    EXPECT_EQ(a->group, 9);
    EXPECT_EQ(b->group, 9);
    EXPECT_EQ(c->group, 0);
    // Ctrl+0 assigns group 0 even with Shift held (no player change for 0).
    b->SetSelected(0);
    view.OnKeyUp('0', plat::kKeyCtrl | plat::kKeyShift);
    EXPECT_EQ(a->group, 0);
    EXPECT_EQ(b->group, 9);
    // 9 alone selects group 9 and drops the rest; 0 alone does nothing.
    c->SetSelected(1);
    view.OnKeyUp('9');
    EXPECT_EQ(SelectedIds(), (std::vector<int>{2}));
    view.OnKeyUp('0');
    EXPECT_EQ(SelectedIds(), (std::vector<int>{2}));
    // Ctrl+Shift+2 in a single battle makes player 2 the local player when named.
    const int savedLocal = g_localPlayer;
    // The name is needed: the switch is made only to a player who has one.
    GetPlayer(2).SetName("Bravo");
    view.OnKeyUp('2', plat::kKeyCtrl | plat::kKeyShift);
    EXPECT_EQ(g_localPlayer, 2);
    g_localPlayer = savedLocal;
    GetPlayer(2).Init();
}

TEST_F(ViewTest, HotkeysWaitWhileTheChatPageIsOpen)
{
    ViewUnit* a = Place(1, {2, 2});
    a->SetSelected(1);
    view.ShowPanelPage(kPageChat);
    // Outside the chat page these keys would change the page, the selection or the panel, which is
    // what the three checks below look at.
    for (int key : {int(plat::VK_ESCAPE), int('M'), int('O'), int('1'), int(plat::VK_TAB)}) view.OnKeyUp(key);
    EXPECT_EQ(view.PanelPage(), kPageChat);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1}));
    EXPECT_TRUE(services.panelCalls.empty());
    view.ShowPanelPage(kPageMain);
    view.OnKeyUp('O');
    EXPECT_EQ(view.PanelPage(), kPageOptions);
    view.OnKeyUp(plat::VK_ESCAPE);
    EXPECT_TRUE(SelectedIds().empty());
    // Tab starts the clock and turns the panel over.
    view.OnKeyUp(plat::VK_TAB);
    // The panel counts as hidden here, so Tab shows it, after the clock has been started.
    EXPECT_EQ(services.panelCalls, (std::vector<std::string>{"start", "show"}));
    // Keys pressed refresh the panel in battle.
    view.OnKeyDown(plat::VK_LEFT);
    EXPECT_EQ(services.panelCalls.back(), "refresh");
}

TEST_F(ViewTest, PauseAddsThePausedTimeAndDoesNothingInANetworkBattle)
{
    HeadlessPlatform platform(0x20000);
    CMainFrame frame;
    // A pause from earlier in the battle: the new one must be added to it, not replace it.
    frame.m_pausedTotal = 100;
    view.OnKeyUp(plat::VK_PAUSE);
    EXPECT_EQ(g_appState, kStatePaused);
    EXPECT_EQ(frame.m_pauseStart, 0x20000);
    // The manual clock moves only when told to, so the pause lasts exactly 700 and the total
    // becomes 100 + 700 = 800.
    plat::AdvanceManualClock(700);
    view.OnKeyUp(plat::VK_PAUSE);
    EXPECT_EQ(g_appState, kStateBattle);
    EXPECT_EQ(frame.m_pausedTotal, 800);
    EXPECT_EQ(frame.m_pauseStart, 0);
    ASSERT_EQ(services.sounds.size(), 2u);
    EXPECT_EQ(std::get<0>(services.sounds[0]), 1);

    g_gameMode = kModeHost;
    view.OnKeyUp(plat::VK_PAUSE);
    EXPECT_EQ(g_appState, kStateBattle);
    // Still two sounds: in a network battle the key is ignored without a sound as well.
    EXPECT_EQ(services.sounds.size(), 2u);
}

TEST_F(ViewTest, QuickSaveThenQuickLoadRestoresTheBattle)
{
    TempDir dir;
    // The quick save goes to Maps below the current directory, so the test makes that folder and
    // moves into the temporary one.
    std::filesystem::create_directories(std::filesystem::path(dir.path()) / "Maps");
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    g_gameDoc.name = "FIELD";
    GetPlayer(1).credits = 4200;
    services.answer = true;
    view.OnKeyUp(plat::VK_F3);
    EXPECT_TRUE(services.clockRunning);
    // Changed between saving and loading, so the 4200 checked below can only have come from the
    // file.
    GetPlayer(1).credits = 10;
    view.OnKeyUp(plat::VK_F4);
    // Moves back out before the checks and before the temporary directory goes out of scope.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(services.asked, (std::vector<std::string>{"Quick Save Game?", "Load Game?"}));
    EXPECT_EQ(GetPlayer(1).credits, 4200);
    EXPECT_TRUE(services.clockRunning);
    EXPECT_EQ(view.PanelPage(), kPageMain);
    // Not in a network battle.
    g_gameMode = kModeJoin;
    services.asked.clear();
    view.OnKeyUp(plat::VK_F3);
    EXPECT_TRUE(services.asked.empty());
}

// A quick load of a damaged quick save or of one of another version, and a
// quick save that fails when the disk fills late in the write, each say so
// on the message line; the failed load leaves the battle being played as
// it was, and the failed save the old quick save.
TEST_F(ViewTest, FailedQuickSavesAndLoadsSaySoAndKeepTheBattle)
{
    TempDir dir;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // A quick save of another version: the document's image with version 2.
    std::string otherVersion;
    {
        Datafile df;
        ASSERT_GE(df.Open(dir.Join("other.BFD"), "w+b"), 0);
        const uint8_t image[] = {2, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_GT(df.AddData("DEFAULT", 0, int(sizeof image), image, 0, 0), 0);
        // Closed before the bytes are read back, so the copy is of a finished archive.
        df.Close(0);
        otherVersion = dir.ReadFile("other.BFD");
    }
    services.answer = true;
    // The first is no archive at all; the second is a well-formed one whose content has the wrong
    // version. Both must end in the same kind of message.
    for (const std::string& bytes : {std::string("not a battle"), otherVersion}) {
        dir.WriteFile("Maps/QUICKSAVE.BFD", bytes);
        g_gameDoc.name = "FIELD";
        GetPlayer(1).credits = 4200;
        services.lines.clear();
        view.OnKeyUp(plat::VK_F4);
        EXPECT_EQ(GetPlayer(1).credits, 4200);
        EXPECT_EQ(g_gameDoc.name, "FIELD");
        ASSERT_EQ(services.lines.size(), 1u);
        // rfind with position 0 tests only the start of the line, so the result is 0 exactly when
        // the line begins with this text.
        EXPECT_EQ(services.lines[0].rfind("[Quick load failed: ", 0), 0u) << services.lines[0];
        EXPECT_NE(services.lines[0].find("QUICKSAVE.BFD: "), std::string::npos) << services.lines[0];
        EXPECT_TRUE(services.clockRunning);
    }
    // A quick save that cannot be written: one line, naming the file and
    // saying why, and no box of the archive's own.
    for (const Disk disk : {Disk::Full, Disk::ReadOnly}) {
        services.lines.clear();
        // Emptied for each disk state, so the check that no box appeared covers this save alone.
        plat::ClearMessageBoxLog();
        {
            // The failing disk lasts only for this block. It must be normal again before the file
            // is read for the comparison.
            DiskScope scope(disk);
            view.OnKeyUp(plat::VK_F3);
        }
        ASSERT_EQ(services.lines.size(), 1u);
        EXPECT_EQ(services.lines[0].rfind("[Quick save failed: ", 0), 0u) << services.lines[0];
        EXPECT_NE(services.lines[0].find(std::string("QUICKSAVE.BFD: cannot be written (") + DiskReason(disk) + ")]"),
                  std::string::npos)
            << services.lines[0];
        EXPECT_TRUE(plat::MessageBoxLog().empty());
        // The last load case left the other version's bytes in this file, so finding them
        // unchanged shows that the failed save did not touch the old one.
        EXPECT_EQ(dir.ReadFile("Maps/QUICKSAVE.BFD"), otherVersion);
    }
    std::filesystem::current_path(cwd);
}

TEST_F(ViewTest, EditorCharactersPromoteAndTurnTheCurrentUnit)
{
    g_appState = kStateEditor;
    ViewUnit* a = Place(1, {2, 2});
    hooks.currentUnits[1] = 1;
    a->health_max = 50;
    // One step is 0x800 and the top is 0x1800, which is three steps; the fourth character changes
    // nothing. '=' counts as '+', so Shift is not needed.
    for (int c : {'+', '=', '+', '+'}) view.OnChar(c);
    EXPECT_EQ(a->flags & UNIT_RANK_MASK, 0x1800u);
    // Promotion also fills the health, from the 10 the unit was placed with to its maximum of 50.
    EXPECT_EQ(a->health_curr, 50);
    for (int c : {'-', '_'}) view.OnChar(c);
    EXPECT_EQ(a->flags & UNIT_RANK_MASK, 0x800u);
    // One step is left, so the first '-' reaches 0 and the second must stay there instead of
    // running below it into other flag bits.
    view.OnChar('-');
    view.OnChar('-');
    EXPECT_EQ(a->flags & UNIT_RANK_MASK, 0u);
}

}  // namespace
