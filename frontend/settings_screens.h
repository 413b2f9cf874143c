// The player's settings screens: options, callsign and rankings.
//
// Options edits the ten option values and the network connection.  The
// connections are those that join two machines (the Internet protocol over
// UDP), each named in the settings file by a GUID text; the chosen one sets
// the network session's turn interval.  The in-process loopback is for
// tests only (UseInProcessNetwork), never offered.  Slider
// moves apply the sound volume at once; everything else is taken on
// confirm and left alone on abort.
//
// Callsign edits the player's callsign (cut to 16 characters), biography
// and colour, kept in the roster of recent players.  Rankings lists the
// roster from the highest score down, ordered by the number.
#pragma once

#include <string>
#include <vector>

#include "frontend/screen_skin.h"
#include "platform/net_transport.h"

enum : int {
    kOptionsTemplate = 141,
    kOptShroud = 1164, kOptFog = 1165, kOptHandicap = 1167, kOptAlliedVictory = 1168, kOptFastUI = 1169,
    kOptVoices = 1170, kOptAnimCursors = 1171,
    kOptSoundSlider = 1028, kOptProviderList = 1029, kOptSpeedSlider = 1030, kOptMusicSlider = 1031,
    kOptConfirm = 1338, kOptAbort = 1339,
    kOptVolumePanel = 1185, kOptProviderPanel = 1186, kOptRulesPanel = 1188, kOptInterfacePanel = 1189,
    kOptConfirmPanel = 1184, kOptAbortPanel = 1187,
    // Why sound is off, when no sound device could be opened.
    kOptSoundOff = 1190,

    kCallsignTemplate = 139,
    kCsCombo = 1128, kCsColours = 1109, kCsBiography = 1127, kCsConfirm = 1338, kCsAbort = 1339,
    kCsNamePanel = 1199, kCsBioPanel = 1200, kCsConfirmPanel = 1201, kCsAbortPanel = 32782,

    kRankingTemplate = 149,
    kRkList = 1044, kRkRank = 1139, kRkBiography = 1132, kRkConfirm = 1338,
    kRkListPanel = 1194, kRkInfoPanel = 1195, kRkConfirmPanel = 1196,
};

// ---- network connections ------------------------------------------------------------

struct NetConnection {
    const char* name;       // shown in the options' list
    const char* guidText;   // the settings file's CommGUID
    plat::NetProvider provider;
};
// In list order: the Internet protocol.
const std::vector<NetConnection>& NetConnections();
// The connection a CommGUID text names (compared ignoring case); the
// Internet protocol for anything else.  Every one is the in-process
// loopback while UseInProcessNetwork is on.
plat::NetProvider NetProviderForCommGuid(const std::string& text);
// Tests that play both sides in one process run the screens' sessions over
// the in-process loopback.
void UseInProcessNetwork(bool on);
// The turn interval a connection's GUID text chooses (200 ms for the
// Internet protocol, 100 otherwise).
int TurnIntervalForCommGuid(const std::string& text);

// The ten player colours (COLORREF 0x00BBGGRR), red first.
extern const uint32_t kPlayerColours[10];

ui::DialogTemplate OptionsTemplate();
ui::DialogTemplate CallsignTemplate();
ui::DialogTemplate RankingTemplate();

class COptionsDialog : public CSkinDialog {
public:
    COptionsDialog();
    bool OnInitDialog() override;
    // The kind of the selected connection (0 Internet protocol, 3 other).
    int ConnectionKind() const { return m_kind; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    int SliderPos(int id) const;
    bool Checked(int id) const;
    void Confirm();
    // With sound off (no device), the sound controls are disabled and the
    // reason is written under the panels.
    void ShowSoundOff(const std::string& reason);
    // The skin enables every control once its panels have opened: the
    // sound controls stay disabled without a device.
    void OnFirstPaint() override;
    void OnClipDone(int code, int device) override;
    void OnBackgroundClick(int x, int y) override;
    void KeepSoundControlsOff();
    int m_kind = 3;
};

class CCallsignDialog : public CSkinDialog {
public:
    CCallsignDialog();
    bool OnInitDialog() override;
    void OnClipDone(int code, int device) override;
    int ConfirmItem() const { return m_confirmItem; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void Update();
    void Confirm();
    std::string m_callsignAtOpening;
    int m_bioItem = -1;
    int m_confirmItem = -1;
};

// One line of the rankings: the text shown and the roster entry.
struct RankingLine {
    std::string text;   // "%.6d\t%s": score, name
    int entry = 0;
};
// The roster's named entries from the highest score down (equal scores in
// descending order of their text).
std::vector<RankingLine> RankingLines();

class CRankingDialog : public CSkinDialog {
public:
    CRankingDialog();
    bool OnInitDialog() override;
    int ShownEntry() const { return m_shown; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void Show(int index);
    int m_shown = 0;
};
