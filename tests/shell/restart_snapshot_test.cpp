// Two games of one user side by side, each restarting its own battle: the
// test runs this program twice more, as the two games, over one temporary
// folder.  Each starts up as the game does, sets up a battle of its own and
// keeps its restart snapshot as the single-player set-up does, and restarts
// through the panel's restart while the other has kept its own; the first
// then ends as the game does, and the second restarts once more after it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_services.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "support/ascii_map.h"
#include "support/ground_providers.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRestartRole = "GRIMVAST_RESTART_ROLE";
constexpr const char* kRestartFolder = "GRIMVAST_RESTART_FOLDER";
constexpr const char* kGameFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// How long a game waits for the other before it gives up (a hang, not a
// measure of speed).
constexpr auto kRestartPatience = std::chrono::seconds(120);

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

bool AwaitFile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kRestartPatience;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The panel's restart, and whether it brought back this game's own battle.
bool RestartsItsOwnBattle(const std::string& own)
{
    g_gameDoc.briefing = "played on";
    GameViewServices panel;
    return panel.LoadRestart() && g_gameDoc.briefing == own;
}

// One game: 0 when everything held, else the step that failed.
int PlayRestartRole(const std::string& role)
{
    const std::string folder = std::getenv(kRestartFolder);
    const std::string other = role == "1" ? "2" : "1";
    HeadlessPlatform platform;
    TestBattleClock clock;
    std::vector<std::string> log;
    CGameApp app;
    app.SetProgramDir(folder + "/prog");
    app.SetServices(std::make_unique<RecordingServices>(&log));
    if (!app.InitInstance({})) return 2;
    LoadAsciiMap(R"(
        ........
        ........
    )");
    const std::string own = "The battle of game " + role;
    g_gameDoc.briefing = own;
    if (!g_gameDoc.SaveRestartSnapshot()) return 3;
    const std::string snapshot = plat::ResolvePath(CGameDoc::RestartSnapshotPath() + ".BFD");
    Touch(folder + "/kept-" + role);
    if (!AwaitFile(folder + "/kept-" + other)) return 4;
    if (!RestartsItsOwnBattle(own)) return 5;
    Touch(folder + "/restarted-" + role);
    if (!AwaitFile(folder + "/restarted-" + other)) return 6;
    if (role == "2") {
        // The first game has ended meanwhile.
        if (!AwaitFile(folder + "/ended-1")) return 7;
        if (!RestartsItsOwnBattle(own)) return 8;
    }
    app.ExitWork();
    if (fs::exists(snapshot)) return 9;   // an ended game leaves no snapshot
    if (role == "1") Touch(folder + "/ended-1");
    for (const std::string& line : plat::MessageBoxLog()) std::printf("box: %s\n", line.c_str());
    return plat::MessageBoxLog().empty() ? 0 : 10;
}

pid_t LaunchRestartRole(const std::string& role, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kRestartRole, role.c_str(), 1);
        // Each game its own settings and player's folder; one temporary folder.
        setenv("GRIMVAST_CONFIG_DIR", (folder + "/config-" + role).c_str(), 1);
        setenv("GRIMVAST_PLAYER_DIR", (folder + "/player-" + role).c_str(), 1);
        const std::string filter = "--gtest_filter=RestartSnapshot.*";
        execl("/proc/self/exe", "restart_snapshot", filter.c_str(), static_cast<char*>(nullptr));
        _exit(2);
    }
    return pid;
}

int AwaitRestartRole(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + 2 * kRestartPatience;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

TEST(RestartSnapshot, TwoGamesRestartTheirOwnBattlesAtOnce)
{
    if (const char* role = std::getenv(kRestartRole)) std::exit(PlayRestartRole(role));
    if (!fs::exists(kGameFont)) GTEST_SKIP() << "no font for the game";
    TempDir dir;
    fs::create_directories(dir.Join("prog/data/UI"));
    fs::copy_file(kGameFont, dir.Join("prog/data/UI/Gamefont.ttf"));
    fs::create_directories(dir.Join("tmp"));
    const char* savedTmp = std::getenv("TMPDIR");
    const std::string keepTmp = savedTmp ? savedTmp : "";
    setenv("TMPDIR", dir.Join("tmp").c_str(), 1);
    setenv(kRestartFolder, dir.path().c_str(), 1);
    const pid_t first = LaunchRestartRole("1", dir.path());
    const pid_t second = LaunchRestartRole("2", dir.path());
    EXPECT_EQ(AwaitRestartRole(first), 0);
    EXPECT_EQ(AwaitRestartRole(second), 0);
    unsetenv(kRestartFolder);
    if (savedTmp)
        setenv("TMPDIR", keepTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Both ended as the game ends: nothing of theirs is left in the
    // user's temporary folder.
    for (const auto& e : fs::recursive_directory_iterator(dir.Join("tmp")))
        EXPECT_TRUE(e.is_directory() && e.path().filename().string().rfind("grimvast-", 0) == 0) << e.path();
}

}  // namespace
