// gvbattle: runs a battle file with computer players on every side, with no
// window and no sound, and prints the final checksum and each side's score.
#include "tools/battle_runner.h"

int main(int argc, char** argv) { return BattleRunnerMain(argc, argv); }
