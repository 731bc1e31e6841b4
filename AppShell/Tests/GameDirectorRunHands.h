#pragma once
// The hands that play the director's run bundle (the game's bundle with the run flow's watching
// driver, DirectorRun) in its process tests, through the player's input script alone. On a fresh
// home's first start the tutorial's "Skip" leads to the lobby; the lobby's "PLAY" starts the timed
// run. The runner first fires and stands in the centre lane, in the turrets' fire, while the hands
// click the cards' button and the continue offer's accept button twice a second, until the offer
// they took has let it run on ("Continue: taken"); then it leaves the lane and careful hands
// (GameCarefulHands.h) play on until a screen at the end of a run shows its "Again". The visible
// texts are listed there (the test reads the level's end in them) and the player quits, at once or,
// where the test reads the finished run's score report, a hundred frames later, once the report has
// had its answer.
#include <string>

#include "AppShell/Tests/GameCarefulHands.h"

// The frame time and the seed the director's run is played at. At this seed the standing runner is
// shot down into the continue offer once, takes it and reaches the level's end in that one run; a
// content change that makes the seed bring another run fails the tests that read it, which then get
// a new seed.
inline constexpr const char* kDirectorRunFrameTime = "0.0333";
inline constexpr const char* kDirectorRunSeed = "1";
// Frames enough for the script's whole run (it quits itself; the limit only ends one that hangs).
inline constexpr const char* kDirectorRunFrames = "9000";

// A fresh home's first start: the tutorial skipped, to the lobby.
inline constexpr const char* kDirectorRunSkip = "wait-text Skip\nclick-text Skip\nwait-text PLAY\n";

// Rounds the runner stands in the centre lane at the most (the turrets bring it down well before).
inline constexpr int kDirectorRunStandingRounds = 120;

// From the lobby: the timed run played to its end, its texts listed, the quit (after the report's
// answer when `awaitTheReport`).
inline std::string DirectorRunFromTheLobby(bool awaitTheReport)
{
    std::string standing;
    for (int i = 0; i < kDirectorRunStandingRounds; ++i)
        standing += std::string("click ") + kCardButtonPoint + "\nclick " + kContinueAcceptPoint + "\nwait-frames 14\n";
    return std::string("wait-frames 30\nclick-text PLAY\nwait-log TimedRunDirector: BeginRun\nkey-down Left Ctrl\nuntil-log Continue: taken\n") +
           standing + "end-until\nhold Left 12\n" + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) +
           "key-up Left Ctrl\ntexts\n" + (awaitTheReport ? "wait-frames 100\n" : "") + "quit\n";
}

// The first start played whole: the tutorial skipped, then the run from the lobby.
inline std::string DirectorRunHands() { return kDirectorRunSkip + DirectorRunFromTheLobby(false); }
// A first start that ends in the lobby (the tutorial done is stored), and the next start's run:
// the leaderboard signs in on a start that opens the lobby.
inline std::string DirectorRunToTheLobby() { return std::string(kDirectorRunSkip) + "quit\n"; }
inline std::string DirectorRunNextStart() { return "wait-text PLAY\n" + DirectorRunFromTheLobby(true); }
