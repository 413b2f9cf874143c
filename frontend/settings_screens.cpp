/*
 * Builds the options, callsign and rankings screens and the small table that ties a network
 * connection to its GUID and provider. For each screen a template function gives the layout,
 * DeclareItems pairs panels with clips, OnInitDialog fills the controls from global state, and
 * OnSkinCommand reacts to the player. The options and callsign screens write their result in
 * Confirm, to g_options and the network session or to the roster and the local player. The typed
 * callsign goes into g_callsign at once, so that screen keeps the old one for abort. Overrides
 * call the CSkinDialog version first and then adjust what it left.
 */
#include "frontend/settings_screens.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "units/player.h"
#include "units/roster.h"

namespace {

// Every check box is 9 units high; the width defaults to 88 and is passed only where a panel needs
// less.
ui::ControlTemplate Check(int id, const char* text, int x, int y, int w = 88)
{
    return {id, "Button", text, x, y, w, 9, ui::kCheckBox | ui::kTabStop};
}

// Volume, frequency and pan are left at the defaults. The sliders set the sound volume just before
// calling this, so that the click demonstrates the new level.
void PlaySettingSound() { PlaySkinSound(3, 0, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault); }

}  // namespace

// ---- network connections ------------------------------------------------------------

const std::vector<NetConnection>& NetConnections()
{
    // The position in this list is what the options screen stores as item data in its provider
    // list, so entries are looked up by index there and by GUID text elsewhere.
    static const std::vector<NetConnection> list = {
        {"Internet protocol (UDP)", "{36E95EE0-8577-11CF-960C-0080C7534E82}", plat::NetProvider::Internet},
    };
    return list;
}

namespace {
// When set, it overrides the provider choice for every GUID.
bool s_inProcess = false;
}

void UseInProcessNetwork(bool on) { s_inProcess = on; }

// The in-process switch wins over any text. Otherwise the GUID is compared without regard to case,
// and an empty or unknown text falls back to Internet.
plat::NetProvider NetProviderForCommGuid(const std::string& text)
{
    if (s_inProcess) return plat::NetProvider::Loopback;
    for (const NetConnection& c : NetConnections())
        if (strcasecmp(c.guidText, text.c_str()) == 0) return c.provider;
    return plat::NetProvider::Internet;
}

// Goes by the kind of service provider, the same route Confirm takes for a newly chosen
// connection.
int TurnIntervalForCommGuid(const std::string& text) { return TurnIntervalForKind(ServiceProviderKind(text)); }

// These are COLORREFs, 0x00BBGGRR, so the low byte is red: 0x0000FF is pure red, 0x00A0FF is
// orange (red 255, green 160) and 0xFF0000 is blue. Entry 0 is also the colour used when the
// player has picked none.
const uint32_t kPlayerColours[10] = {
    0x0000FF, 0x00A0FF, 0x00FFFF, 0x00FF00, 0xA0FF00, 0xFFFF00, 0xFFA000, 0xFF0000, 0xFF00A0, 0xA000FF,
};

// ---- options ----------------------------------------------------------------------------

ui::DialogTemplate OptionsTemplate()
{
    // A control appears with the panel whose rectangle it lies on, so moving one means checking
    // both. The voices box, for example, spans 18 to 78 across and 61 to 70 down, within the
    // volume panel's 12 to 98 and 14 to 74. The kOptSoundOff note lies on no panel and is shown by
    // ShowSoundOff itself.
    ui::DialogTemplate t;
    t.id = kOptionsTemplate;
    t.caption = "Options";
    t.controls = {
        {kOptVolumePanel, "Static", "", 12, 14, 86, 60, 0},
        {kOptProviderPanel, "Static", "", 12, 96, 136, 104, 0},
        {kOptRulesPanel, "Static", "", 166, 12, 120, 70, 0},
        {kOptInterfacePanel, "Static", "", 176, 100, 100, 36, 0},
        {kOptConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kOptAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {0, "Static", "Sound volume", 18, 17, 70, 9, 0},
        {kOptSoundSlider, "Slider", "", 18, 27, 70, 10, ui::kTabStop},
        {0, "Static", "Music volume", 18, 39, 70, 9, 0},
        {kOptMusicSlider, "Slider", "", 18, 49, 70, 10, ui::kTabStop},
        Check(kOptVoices, "Voices", 18, 61, 60),
        {0, "Static", "Network connection", 20, 104, 110, 9, 0},
        {kOptProviderList, "ListBox", "", 20, 116, 120, 40, ui::kTabStop},
        {0, "Static", "Game speed", 174, 15, 80, 9, 0},
        {kOptSpeedSlider, "Slider", "", 174, 25, 100, 10, ui::kTabStop},
        {0, "Static", "slow", 174, 36, 30, 8, 0},
        {0, "Static", "fast", 250, 36, 24, 8, ui::kRight},
        Check(kOptAlliedVictory, "Allied victory", 174, 45),
        Check(kOptShroud, "Shroud of darkness", 174, 55),
        Check(kOptFog, "Fog of war", 174, 65),
        Check(kOptFastUI, "Fast user interface", 182, 106),
        Check(kOptAnimCursors, "Animated Cursor", 182, 118),
        Check(kOptHandicap, "Handicapping", 300, 228, 18),
        {kOptSoundOff, "Static", "", 12, 204, 216, 34, 0},
        ui::FancyButtonTemplate(kOptConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kOptAbort, "@abort", 240, 208, 40),
    };
    return t;
}

COptionsDialog::COptionsDialog() : CSkinDialog(OptionsTemplate()) {}

void COptionsDialog::DeclareItems()
{
    // The order of these calls is the order in which the panels open. The last two arguments are
    // the opening and the alternate sound. The skin holds at most kMaxItems of them, which is
    // eight.
    m_skin.AddButton(Item(kOptVolumePanel), "pd13lnb", 9, 9);
    m_skin.AddButton(Item(kOptProviderPanel), "pd25lnb", 9, 9);
    m_skin.AddButton(Item(kOptRulesPanel), "pd15rnb", 9, 9);
    m_skin.AddButton(Item(kOptInterfacePanel), "pd12rnb", 9, 9);
    m_skin.AddButton(Item(kOptConfirmPanel), "pd12bsb", 11, 11);
    m_skin.AddButton(Item(kOptAbortPanel), "pd12bsb", 11, 11);
}

bool COptionsDialog::OnInitDialog()
{
    // The session is closed as soon as the screen opens, before any connection can be chosen,
    // whichever way the player then leaves.
    g_netSession.Close();
    CSkinDialog::OnInitDialog();
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kOptProviderList));
    // Without an application the text is empty and matches no connection, so no line is selected
    // and m_kind stays as it was.
    const std::string current = GameApp() ? GameApp()->ReadCommGuid() : std::string();
    if (list) {
        list->ResetContent();
        for (size_t i = 0; i < NetConnections().size(); ++i) {
            // The item data carries the index into NetConnections, so later code need not assume
            // that a line's position in the list equals its position in the table.
            const int index = list->AddString(NetConnections()[i].name, uint32_t(i));
            if (strcasecmp(NetConnections()[i].guidText, current.c_str()) == 0) {
                list->SetCurSel(index);
                m_kind = ServiceProviderKind(NetConnections()[i].guidText);
            }
        }
    }
    auto slider = [this](int id, int low, int high, int pos) {
        if (auto* s = dynamic_cast<ui::SliderControl*>(Item(id))) {
            s->SetRange(low, high);
            s->SetPos(pos);
        }
    };
    // Brings a stored volume into the slider's range of 0 to 10: -3 gives 0, 7 stays 7, and 10 or
    // 25 gives 10.
    auto shown = [](int v) { return v < 0 ? 0 : v > 9 ? 10 : v; };
    slider(kOptSoundSlider, 0, 10, shown(g_options.m_soundVolume));
    slider(kOptMusicSlider, 0, 10, shown(g_options.m_musicVolume));
    // The speed range 2 to 6 is repeated as a clamp in Confirm; change both together.
    slider(kOptSpeedSlider, 2, 6, g_options.m_gameSpeed);
    const std::pair<int, int> boxes[] = {{kOptShroud, g_options.m_shroud},       {kOptFog, g_options.m_fog},
                                         {kOptAlliedVictory, g_options.m_alliedVictory},
                                         {kOptFastUI, g_options.m_fastUI},       {kOptVoices, g_options.m_voices},
                                         {kOptAnimCursors, g_options.m_animCursors}};
    // Any non-zero option counts as ticked. A box missing from the dialog is passed over.
    for (const auto& [id, value] : boxes)
        if (auto* box = dynamic_cast<ui::ButtonControl*>(Item(id))) box->SetCheck(value != 0);
    ShowSoundOff(g_soundManager.DisabledReason());
    return true;
}

// The skin enables every control when its opening ends, which would bring these three back. So
// this must run after each base call that can move the opening on: first paint, a finished clip
// and a background click.
void COptionsDialog::KeepSoundControlsOff()
{
    // Without a device the volumes and voices have nothing to act on.
    if (g_soundManager.DisabledReason().empty()) return;
    for (int id : {kOptSoundSlider, kOptMusicSlider, kOptVoices})
        if (ui::Window* w = Item(id)) w->Enable(false);
}

void COptionsDialog::OnFirstPaint()
{
    CSkinDialog::OnFirstPaint();
    KeepSoundControlsOff();
}

void COptionsDialog::OnClipDone(int code, int device)
{
    CSkinDialog::OnClipDone(code, device);
    KeepSoundControlsOff();
}

// A background click shows the remaining panels at once, so the opening can be completed here as
// well as by the last clip.
void COptionsDialog::OnBackgroundClick(int x, int y)
{
    CSkinDialog::OnBackgroundClick(x, y);
    KeepSoundControlsOff();
}

// Wraps the reason greedily to the note's width in the game font, cuts it to the rows that fit and
// shows it. With an empty reason, meaning sound works, the note is left alone.
void COptionsDialog::ShowSoundOff(const std::string& reason)
{
    ui::Window* note = Item(kOptSoundOff);
    if (reason.empty() || !note) return;
    KeepSoundControlsOff();
    // The reason, broken at spaces into lines as wide as the note.
    uint16_t scratch = 0;
    // The context is only used to measure text, never to show it, so a single 16-bit pixel is
    // enough of a surface.
    plat::DC measure(&scratch, 1, 1, 2, plat::SurfacePixelFormat{16, 0xF800, 0x07E0, 0x001F});
    measure.SelectFont(ui::GameFont());
    const int width = note->Rect().Width();
    // Allows 16 pixels a row and at least one row: a note 40 pixels high gets 2, one 10 pixels
    // high still gets 1.
    const int rows = std::max(1, note->Rect().Height() / 16);
    std::vector<std::string> lines(1);
    size_t start = 0;
    const std::string text = "Sound is off. " + reason;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The line is measured with the word already joined to it. On an empty line the word
        // stands alone, without a leading space.
        const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
        // A new line is started only if the present one holds something. A first word wider than
        // the note therefore stays on its line, to be shortened below, instead of leaving an empty
        // line above it.
        if (!lines.back().empty() && measure.GetTextExtent(joined).cx > width)
            lines.push_back(word);
        else
            lines.back() = joined;
        // Steps over the space. After the last word end is the text's size, so start passes it and
        // the loop stops.
        start = end + 1;
    }
    // A word wider than the note, or more lines than it has rows, is cut.
    if (int(lines.size()) > rows) {
        lines.resize(size_t(rows));
        lines.back() += "...";
    }
    std::string shown;
    for (std::string& line : lines) {
        while (!line.empty() && measure.GetTextExtent(line).cx > width) line.pop_back();
        shown += (shown.empty() ? "" : "\n") + line;
    }
    note->SetText(shown);
    // It lies outside the skin's panels, which show their own controls.
    note->Show(true);
}

// A missing slider reads as 0, which Confirm's clamp turns into speed 2.
int COptionsDialog::SliderPos(int id) const
{
    auto* s = dynamic_cast<ui::SliderControl*>(Item(id));
    return s ? s->GetPos() : 0;
}

bool COptionsDialog::Checked(int id) const
{
    auto* box = dynamic_cast<ui::ButtonControl*>(Item(id));
    return box && box->Checked();
}

// Copies every control into the options before the dialog ends, since the values are read from the
// controls themselves. Ends with 1, where abort ends with 0.
void COptionsDialog::Confirm()
{
    g_options.SetSoundVolume(SliderPos(kOptSoundSlider));
    g_options.m_shroud = Checked(kOptShroud);
    g_options.m_fog = Checked(kOptFog);
    g_options.m_alliedVictory = Checked(kOptAlliedVictory);
    g_options.m_fastUI = Checked(kOptFastUI);
    g_options.m_gameSpeed = std::clamp(SliderPos(kOptSpeedSlider), 2, 6);
    g_options.m_voices = Checked(kOptVoices);
    g_options.SetMusicVolume(SliderPos(kOptMusicSlider));
    const int animated = Checked(kOptAnimCursors);
    // The cursors are loaded again only when the box really changed, and after the option is
    // stored.
    if (animated != g_options.m_animCursors) {
        g_options.m_animCursors = animated;
        g_options.LoadCursors();
    }
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kOptProviderList));
    const int sel = list ? list->GetCurSel() : -1;
    // sel is -1 when there is no list or no selection, so the list is touched only when it exists.
    // The item data is checked against the table before it serves as an index.
    if (sel >= 0 && list->GetItemData(sel) < NetConnections().size()) {
        const std::string text = NetConnections()[list->GetItemData(sel)].guidText;
        GUID guid{};
        ParseBracedGuid(text, guid);
        if (CGameApp* app = GameApp()) app->WriteCommGuid(guid);
        m_kind = ServiceProviderKind(text);
        // The turn interval depends on the kind of connection, so it has to follow the choice just
        // stored.
        g_netSession.SetInterval(TurnIntervalForKind(m_kind));
    }
    EndDialog(1);
}

void COptionsDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kOptSoundSlider: {
        // Notices that leave the position unchanged make no sound. On a change the volume is set
        // first, so the click is heard at the new level.
        const int pos = SliderPos(kOptSoundSlider);
        if (pos != g_options.m_soundVolume) {
            g_options.SetSoundVolume(pos);
            PlaySettingSound();
        }
        break;
    }
    case kOptSpeedSlider: PlaySettingSound(); break;
    case kOptMusicSlider: {
        // The music's level heard on a setting click.
        const int sound = g_options.m_soundVolume;
        g_options.SetSoundVolume(SliderPos(kOptMusicSlider));
        PlaySettingSound();
        g_options.SetSoundVolume(sound);
        break;
    }
    case kOptShroud:
    case kOptFog:
    case kOptHandicap:
    case kOptAlliedVictory:
    case kOptFastUI:
    case kOptVoices:
    case kOptAnimCursors: PlaySettingSound(); break;
    case kOptProviderList:
        if (code == ui::kLbnSelChange) {
            auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kOptProviderList));
            const int sel = list->GetCurSel();
            // Only m_kind follows the highlighted line here; the GUID and the turn interval wait
            // for Confirm.
            if (sel >= 0 && list->GetItemData(sel) < NetConnections().size())
                m_kind = ServiceProviderKind(NetConnections()[list->GetItemData(sel)].guidText);
            PlayClickSound();
        }
        break;
    case kOptConfirm: Confirm(); break;
    case kOptAbort: EndDialog(0); break;
    default: break;
    }
}

// ---- callsign ------------------------------------------------------------------------------

ui::DialogTemplate CallsignTemplate()
{
    ui::DialogTemplate t;
    t.id = kCallsignTemplate;
    t.caption = "Callsign";
    t.controls = {
        {kCsNamePanel, "Static", "", 12, 14, 120, 84, 0},
        {kCsBioPanel, "Static", "", 150, 14, 136, 104, 0},
        {kCsConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kCsAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {0, "Static", "player callsign", 20, 18, 100, 9, 0},
        {kCsCombo, "ComboBox", "", 20, 28, 100, 12, ui::kEditable | ui::kSorted | ui::kTabStop},
        {0, "Static", "color", 20, 43, 60, 9, 0},
        {kCsColours, "ColorListBox", "", 20, 53, 60, 41, ui::kOwnerDraw | ui::kTabStop},
        {0, "Static", "player bio:", 158, 18, 100, 9, 0},
        {kCsBiography, "Edit", "", 158, 29, 120, 82, ui::kMultiLine | ui::kTabStop},
        ui::FancyButtonTemplate(kCsConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kCsAbort, "@abort", 240, 208, 40),
    };
    return t;
}

// The template names ColorListBox, so that class must be registered before the dialog creates its
// controls.
CCallsignDialog::CCallsignDialog() : CSkinDialog(CallsignTemplate()) { RegisterColourClasses(); }

void CCallsignDialog::DeclareItems()
{
    m_skin.AddButton(Item(kCsNamePanel), "pd15lnb", 9, 9);
    // The index AddButton returns is kept because the confirm button is later hidden and released
    // by item number, depending on whether there is a callsign.
    m_bioItem = m_skin.AddButton(Item(kCsBioPanel), "pd25rnb", 9, 9);
    m_confirmItem = m_skin.AddButton(Item(kCsConfirmPanel), "pd12bsb", 11, 11);
    m_skin.AddButton(Item(kCsAbortPanel), "pd12bsb", 11, 11);
}

bool CCallsignDialog::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // g_callsign changes with every edit of the field, so abort needs this copy to put it back.
    m_callsignAtOpening = g_callsign;
    if (auto* combo = dynamic_cast<ui::ComboBoxControl*>(Item(kCsCombo))) {
        combo->ResetContent();
        // Roster entries count from 1 to kRosterSize, which leaves 0 free as Find's answer for a
        // name it does not know.
        for (int i = 1; i <= kRosterSize; ++i) {
            const CPlayer& entry = g_playerRoster.Entry(i);
            // Only named entries carrying the protected flag are offered, the flag Confirm sets on
            // a new record. Any other entry can still be reached by typing its name, since Update
            // searches the whole roster.
            if ((entry.flags & kPlayerProtected) && !entry.GetName().empty()) combo->AddString(entry.GetName());
        }
        combo->SetText(g_callsign);
        SetFocus(combo);
    }
    if (auto* colours = dynamic_cast<CColorListBox*>(Item(kCsColours))) {
        colours->ResetContent();
        colours->SetItemHeight(CColorListBox::kItemHeight);
        for (uint32_t c : kPlayerColours) colours->AddColour(c);
    }
    // Fills in the biography and colour for the current callsign, so it must come after the
    // colours have been added.
    Update();
    return true;
}

void CCallsignDialog::OnClipDone(int code, int device)
{
    CSkinDialog::OnClipDone(code, device);
    // Nothing is done while panels are still opening, because the skin shows and enables the
    // controls itself until then.
    if (!m_skin.m_finished) return;
    // Typing goes to the callsign once the screen has opened; with none
    // yet there is nothing to confirm.
    if (!Focus()) SetFocus(Item(kCsCombo));
    if (g_callsign.empty()) m_skin.HideItemControls(m_confirmItem);
}

// Brings the biography, colour and confirm button into line with g_callsign. With an empty
// callsign during the opening it does nothing, and OnClipDone hides the button once the screen is
// open.
void CCallsignDialog::Update()
{
    ui::Window* bio = Item(kCsBiography);
    if (!g_callsign.empty()) {
        // The name is cut to the length Confirm stores, so that an overlong entry still finds its
        // record.
        const int entry = g_playerRoster.Find(g_callsign.substr(0, kMaxPlayerName));
        // An unknown callsign clears the biography but keeps the selected colour, which then goes
        // to the new record.
        if (!entry) {
            if (bio) bio->SetText({});
        } else {
            const CPlayer& known = g_playerRoster.Entry(entry);
            if (bio) bio->SetText(known.biography);
            // The record holds the colour in the display's 16-bit format, so each swatch is packed
            // before it is compared. If none matches, the selection stays as it was.
            if (auto* colours = dynamic_cast<CColorListBox*>(Item(kCsColours)))
                for (int i = 0; i < colours->Count(); ++i)
                    if (PackColour16(colours->GetItemData(i)) == known.color) colours->SetCurSel(i);
        }
        m_skin.ReleaseButton(m_confirmItem);
    } else if (m_skin.m_finished) {
        m_skin.HideItemControls(m_confirmItem);
    }
}

void CCallsignDialog::Confirm()
{
    const std::string biography = Item(kCsBiography) ? Item(kCsBiography)->Text() : std::string();
    // The cut is made on g_callsign itself, so the roster, the local player and the global all
    // hold the same name.
    g_callsign = g_callsign.substr(0, kMaxPlayerName);
    // With no callsign nothing is stored and the dialog stays open.
    if (g_callsign.empty()) return;
    CPlayer record;
    record.SetName(g_callsign);
    record.biography = biography;
    record.flags |= kPlayerProtected;
    auto* colours = dynamic_cast<CColorListBox*>(Item(kCsColours));
    const int sel = colours ? colours->GetCurSel() : -1;
    const uint16_t colour = PackColour16(sel >= 0 ? colours->GetItemData(sel) : kPlayerColours[0]);
    record.color = colour;
    // A known player gets only a new biography and colour; the rest of the entry, such as the
    // score, is kept. Only an unknown name adds the whole new record.
    if (const int entry = g_playerRoster.Find(g_callsign)) {
        g_playerRoster.Entry(entry).biography = biography;
        g_playerRoster.Entry(entry).color = colour;
    } else {
        g_playerRoster.Add(record);
    }
    // The player in the game is separate from the roster entry, so colour and name are set there
    // too.
    CPlayer& local = GetPlayer(g_localPlayer);
    local.color = colour;
    local.SetName(g_callsign);
    EndDialog(1);
}

void CCallsignDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kCsCombo:
        if (code == ui::kCbnEditChange || code == ui::kCbnSelChange) {
            // Only a pick from the list clicks; typing stays silent.
            if (code == ui::kCbnSelChange) PlayClickSound();
            g_callsign = Item(kCsCombo)->Text();
            Update();
        }
        break;
    case kCsConfirm: Confirm(); break;
    case kCsAbort:
        // Undoes the live edits. This way out ends with 1 as well, so the dialog's result does not
        // tell confirm from abort.
        g_callsign = m_callsignAtOpening;
        EndDialog(1);
        break;
    default: break;
    }
}

// ---- rankings -------------------------------------------------------------------------------

ui::DialogTemplate RankingTemplate()
{
    ui::DialogTemplate t;
    t.id = kRankingTemplate;
    t.caption = "Rankings";
    t.controls = {
        {kRkListPanel, "Static", "", 12, 14, 136, 104, 0},
        {kRkInfoPanel, "Static", "", 150, 14, 136, 104, 0},
        {kRkConfirmPanel, "Static", "", 234, 200, 52, 26, 0},
        {0, "Static", "player rankings", 20, 18, 100, 9, 0},
        {0, "Static", "score      callsign", 20, 29, 110, 9, 0},
        {kRkList, "ListBox", "", 20, 39, 120, 72, ui::kUseTabStops | ui::kTabStop},
        {0, "Static", "rank:", 158, 18, 30, 9, 0},
        {kRkRank, "Static", "", 186, 18, 90, 9, 0},
        {kRkBiography, "Edit", "", 158, 30, 120, 80, ui::kMultiLine | ui::kReadOnly},
        ui::FancyButtonTemplate(kRkConfirm, "^confirm", 240, 208, 40),
    };
    return t;
}

// Gives one line for each named roster entry, best score first, together with its entry number,
// because sorting loses the roster order.
std::vector<RankingLine> RankingLines()
{
    struct Row {
        int score;
        RankingLine line;
    };
    std::vector<Row> rows;
    for (int i = 1; i <= kRosterSize; ++i) {
        const CPlayer& p = g_playerRoster.Entry(i);
        if (p.GetName().empty()) continue;
        char score[16];
        // Pads to at least six digits, so 42 becomes 000042 while 1234567 keeps all seven. The
        // longest int, with its sign, fits in the 16 bytes.
        std::snprintf(score, sizeof score, "%.6d", p.score);
        rows.push_back({p.score, {std::string(score) + "\t" + p.GetName(), i}});
    }
    // By the number, not by the padded text: seven-digit scores rank first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score > b.score;
        // Equal scores have equal score text, so the names decide, in descending order: Zed comes
        // before Abe.
        return a.line.text > b.line.text;
    });
    std::vector<RankingLine> out;
    for (Row& r : rows) out.push_back(std::move(r.line));
    return out;
}

CRankingDialog::CRankingDialog() : CSkinDialog(RankingTemplate()) {}

void CRankingDialog::DeclareItems()
{
    m_skin.AddButton(Item(kRkListPanel), "pd25lnb", 9, 9);
    m_skin.AddButton(Item(kRkInfoPanel), "pd25rnb", 9, 9);
    m_skin.AddButton(Item(kRkConfirmPanel), "pd12bsb", 11, 11);
}

bool CRankingDialog::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kRkList))) {
        list->ResetContent();
        list->SetTabStops({64, 76});
        // The roster entry number travels as item data, since a line's place in the sorted list
        // says nothing about its place in the roster.
        for (const RankingLine& line : RankingLines()) list->AddString(line.text, uint32_t(line.entry));
        if (list->Count() > 0) list->SetCurSel(0);
    }
    // Fills the information panel for the top line. With no named players the list is empty and
    // Show returns at once.
    Show(0);
    return true;
}

void CRankingDialog::Show(int index)
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kRkList));
    if (!list || index < 0 || index >= list->Count()) return;
    m_shown = int(list->GetItemData(index));
    const CPlayer& p = g_playerRoster.Entry(m_shown);
    if (ui::Window* bio = Item(kRkBiography)) bio->SetText(p.biography);
    if (ui::Window* rank = Item(kRkRank)) rank->SetText(p.GetRankTitle());
}

void CRankingDialog::OnSkinCommand(int id, int code)
{
    if (id == kRkList && code == ui::kLbnSelChange) {
        PlayClickSound();
        Show(dynamic_cast<ui::ListBoxControl*>(Item(kRkList))->GetCurSel());
    } else if (id == kRkConfirm) {
        EndDialog(1);
    }
}
