#pragma once
// The options screen's page in the game bundle: under the screen's content (a rect over the 750 x
// 1334 reference screen) the OptionsScreen with a title, five labelled two-position switches
// (a button over the switch's track whose click calls the switch's toggle; on it the lever, the
// switch's handle, turned towards the side the value stands for, between the two sides' words),
// two labelled knobs (a selectable dial whose press and release begin and end the knob's drag; its centre
// object holds the turning handle with its pointer), the tutorial-replay button and the close
// button.
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    // The words beside the controls, in the screen's order: the extra, tilt, button-mode,
    // environment and quality switches, then the music and effects knobs.
    namespace OptionsCaptions
    {
        inline constexpr const char* kTitle = "Options";
        inline constexpr const char* kSwitchLabels[5] = {"Extra", "Tilt steering", "On-screen button", "Environment", "Graphics quality"};
        inline constexpr const char* kSwitchHints[5] = {"a spare switch", "on a desktop: steer with the mouse", "the hold button of the touch controls",
                                                        "the second look of the levels", "applied when the screen closes"};
        // The words at the switch's left and right ends (the lever leans to the right for on; the
        // button-mode switch's lever leans to the left for on).
        inline constexpr const char* kSwitchSides[5][2] = {{"Off", "On"}, {"Off", "On"}, {"On", "Off"}, {"First", "Second"}, {"Low", "High"}};
        inline constexpr const char* kKnobLabels[2] = {"Music", "Effects"};
        inline constexpr const char* kKnobHint = "drag sideways";
        inline constexpr const char* kReplayTutorial = "Replay tutorial";
        inline constexpr const char* kClose = "Close";
    }
    // The objects a test or a script finds by name: the switches' buttons, the knobs' dials.
    inline constexpr const char* kOptionsSwitchObjects[5] = {"OptionsExtraSwitch", "OptionsTiltSwitch", "OptionsButtonModeSwitch",
                                                             "OptionsEnvironmentSwitch", "OptionsQualitySwitch"};
    inline constexpr const char* kOptionsKnobObjects[2] = {"OptionsMusicDial", "OptionsEffectsDial"};
    // The page's places on the 750 x 1334 reference screen, from the bottom left: the switches'
    // centres (the first row's, the rows' step down) and the knobs' dials.
    inline constexpr float kOptionsSwitchX = 590;
    inline constexpr float kOptionsFirstRowY = 1090;
    inline constexpr float kOptionsRowStep = 118;
    inline constexpr float kOptionsKnobY = 400;
    inline constexpr float kOptionsKnobX[2] = {200, 550};
    // The switches' lever tips (0..255), which stand clear of the words at the switch's ends.
    inline constexpr int kOptionsLeverTipColour[3] = {255, 191, 51};

    void AddGameOptionsPage(GameSceneDescription& scene, const GameAssetSet& assets, int content);
}
