#pragma once
// The hands that play the director's run bundle (the game's bundle with the run flow's watching
// driver, DirectorRun) in its process tests, through the player's input script alone. On a fresh
// home's first start the tutorial's "Skip" leads to the lobby; the lobby's "PLAY" starts the timed
// run, which careful hands (GameCarefulHands.h) play until a screen at the end of a run shows its
// "Again"; the visible texts are listed there (the test reads the level's end in them) and, a
// hundred frames later, once the finished run's score report has had its answer, the player quits.
#include <string>

#include "AppShell/Tests/GameCarefulHands.h"

// The frame time and the seed the director's run is played at. At this seed the careful hands
// reach the level's end in one run (the enemies bring the runner down at most into the continue
// offer, which the hands take); a content change that makes the seed bring another run fails the
// tests that read the level's end, which then get a new seed.
inline constexpr const char* kDirectorRunFrameTime = "0.0333";
inline constexpr const char* kDirectorRunSeed = "1";
// Frames enough for the script's whole run (it quits itself; the limit only ends one that hangs).
inline constexpr const char* kDirectorRunFrames = "9000";

// A fresh home's first start: the tutorial skipped, to the lobby.
inline constexpr const char* kDirectorRunSkip = "wait-text Skip\nclick-text Skip\nwait-text PLAY\n";

// From the lobby: the timed run played to its end, its texts listed, the quit.
inline std::string DirectorRunFromTheLobby()
{
    return std::string("wait-frames 30\nclick-text PLAY\nwait-log TimedRunDirector: BeginRun\n") + kCarefulStart +
           CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + "key-up Left Ctrl\ntexts\nwait-frames 100\nquit\n";
}

// The first start played whole: the tutorial skipped, then the run from the lobby.
inline std::string DirectorRunHands() { return kDirectorRunSkip + DirectorRunFromTheLobby(); }
// A first start that ends in the lobby (the tutorial done is stored), and the next start's run:
// the leaderboard signs in on a start that opens the lobby.
inline std::string DirectorRunToTheLobby() { return std::string(kDirectorRunSkip) + "quit\n"; }
inline std::string DirectorRunNextStart() { return "wait-text PLAY\n" + DirectorRunFromTheLobby(); }
