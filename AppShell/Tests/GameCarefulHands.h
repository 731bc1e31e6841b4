#pragma once
// Careful hands for the shipped game's process tests: an input script's steps that play a run of
// the game as a person who means to reach the level's end does, by input events alone. The fire key
// is held and the runner leaves the centre lane, where the test turrets fire straight ahead; then,
// round by round, the cards' button is clicked (which closes a card that introduces an enemy or a
// power-up and touches nothing where no card shows), the continue offer's accept button is clicked
// (a runner shot down once takes the offer and runs on) and the runner weaves a little to one side
// and the other, out of the aiming turrets' line. Points are fractions of the screen from the top
// left.
#include <string>

// The cards' button (375, 215 of the 750 x 1334 layout from the bottom left): clear of the HUD's
// controls and of the level-end screen's buttons.
inline constexpr const char* kCardButtonPoint = "0.5 0.825";
// The continue offer's accept button (220, 560 from the bottom left): inside a card's panel where
// the card has nothing to press, and above the level-end screen's buttons.
inline constexpr const char* kContinueAcceptPoint = "0.2933 0.5802";
// The start of a careful run: the fire key down, half a second to the left lane.
inline constexpr const char* kCarefulStart = "key-down Left Ctrl\nhold Left 12\n";
// The rounds that see a careful run through to its level end (the cards and up to two continues hold
// it a while); rounds left over at the level's end touch none of its buttons (CarefulRoundsUntil
// passes them over).
inline constexpr int kCarefulRunRounds = 190;

// `rounds` rounds of careful hands: the two clicks, then 6 frames to one side and 8 straight on, the
// side changing each round.
inline std::string CarefulRounds(int rounds)
{
    std::string steps;
    for (int i = 0; i < rounds; ++i)
        steps += std::string("click ") + kCardButtonPoint + "\nclick " + kContinueAcceptPoint + "\nhold " + (i % 2 == 0 ? "Right" : "Left") + " 6\nwait-frames 8\n";
    return steps;
}

// The end of a timed run as a person reads it, and the button every screen at the end of a run
// shows (the level end's and the defeat summary's "Again").
inline constexpr const char* kLevelCompleteText = "Level complete";
inline constexpr const char* kRunOverText = "Again";

// Careful rounds that stop where the text shows (the player's until-text): the rounds left at the
// level's end are passed over instead of idling on its screen, about half of a whole run's frames.
inline std::string CarefulRoundsUntil(const char* endText, int rounds)
{
    return std::string("until-text ") + endText + "\n" + CarefulRounds(rounds) + "end-until\n";
}

// Careful hands from a timed run's start (with its start's steps, or where they began it already)
// to the run's end, where the rounds stop, and the fire key let go. The run is the one its seed
// and these hands give: a test asserts where it ends (for careful hands, the level's end; a seed
// that brings more than they survive fails the test's wait for "Level complete", and
// CarefulRunMissedTheEnd says why).
inline std::string CarefulRunToTheLevelsEnd(bool withStart = true)
{
    return (withStart ? std::string(kCarefulStart) : std::string()) + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + "key-up Left Ctrl\n";
}

// Empty when the careful run of the output reached its level's end; else what happened instead,
// for the test's failure message.
inline std::string CarefulRunMissedTheEnd(const std::string& output)
{
    if (output.find("Screens: opened Defeat") != std::string::npos)
        return "the seed brings a run that brings the careful hands down past their offers (the defeat summary opened): "
               "the content has changed what this seed brings; choose another seed that reaches the level's end";
    return std::string();
}
