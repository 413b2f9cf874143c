// The end-of-battle result screen: the victory or defeat picture with its
// animation over the top, the matching music, the winner's title and rank
// and a score table of the players, shown in application state 9 until the
// player clicks or 30 minutes pass.
//
// Opening it ends the battle's picture for good: effects are cleared, every
// cell is fogged without shroud and the units are hidden from the local
// player, so nothing of the battlefield draws over the screen.  The art is
// owned while the screen shows and freed when the battle is left.
#pragma once

#include <memory>
#include <string>

namespace plat {
class DC;
}
class CAnimPix;
class CMainFrame;
class CPal;
class CPix;

// The result screen's own clock: it leaves the battle after this long (ms).
constexpr int kResultScreenLife = 1800000;
// Rows of the score table: at most one per player 1..8.
constexpr int kResultRowsMax = 8;

// String-table ids of the score table.
enum : unsigned {
    kStrRank = 62167,
    kStrName = 62173,
    kStrWarrior = 109,
    kStrVehicle = 108,
    kStrBuilding = 62193,
    kStrKillLoss = 62317,
    kStrAlly = 62541,
};

// The rank index of the winner's title: one per 250 kill points, 0 for
// fewer (or negative) points, at most the top rank 9.
int WinnerRankIndex(int killPoints);

// What the result screen calls outside the shell.  The default reaches the
// effect list, the unit table, the sound manager and the options; tests
// install fakes.
class ResultScreenServices {
public:
    virtual ~ResultScreenServices() = default;
    virtual void ResetEffects();
    virtual void HideUnitsFromLocal();
    virtual int MusicVolume();
    // Streams a WAV file (host path); stops the stream.
    virtual void PlayStream(const std::string& path);
    virtual bool StreamPlaying();
    virtual void StopStream();
    virtual std::string DataDir();
    virtual std::string MediaDir();
};

class CResultScreen {
public:
    explicit CResultScreen(CMainFrame& frame);
    ~CResultScreen();
    CResultScreen(const CResultScreen&) = delete;
    CResultScreen& operator=(const CResultScreen&) = delete;

    // Null restores the default.
    void SetServices(std::unique_ptr<ResultScreenServices> services);

    // Opens the screen (victory 1, defeat 0): battle picture ended, art
    // loaded, music started, the document's clock restarted at `now` with
    // the 30-minute limit, application state 9.
    void Open(int victory, int now);
    // The picture and the animation frame for the time since opening, into
    // the locked back buffer; marks what changed.
    void DrawArt(int now);
    // The titles and the score table through the back buffer's DC.
    void DrawText(plat::DC* dc);
    // The document's now = `now`; leaves the battle once the limit has
    // passed (true then).
    bool Expired(int now);
    // Stops the music and frees the art.
    void Close();

    bool HasArt() const { return m_anim != nullptr; }
    int Victory() const { return m_victory; }

private:
    CMainFrame& m_frame;
    std::unique_ptr<ResultScreenServices> m_services;
    std::unique_ptr<CAnimPix> m_anim;
    std::unique_ptr<CPix> m_picture;
    std::unique_ptr<CPal> m_palette;
    int m_victory = 0;
};
