#include "Testing/ContentBuilder/Game/GameContentOptions.h"

#include <iterator>
#include <string>
#include <vector>

#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        const float kBackground[4] = {0.08f, 0.09f, 0.13f, 0.97f};
        const float kTrack[4] = {0.22f, 0.27f, 0.36f, 1};
        const float kLever[4] = {0.95f, 0.95f, 0.95f, 1};
        const float kLeverTip[4] = {kOptionsLeverTipColour[0] / 255.0f, kOptionsLeverTipColour[1] / 255.0f, kOptionsLeverTipColour[2] / 255.0f, 1};
        const float kDial[4] = {0.22f, 0.27f, 0.36f, 1};
        const float kDialFace[4] = {0.35f, 0.4f, 0.5f, 1};
        const float kButton[4] = {0.3f, 0.35f, 0.45f, 1};
        const float kHint[4] = {0.7f, 0.72f, 0.78f, 1};
        const float kSide[4] = {0.85f, 0.87f, 0.92f, 1};

        // Wide enough that the lever's tip, leant to either side, stays clear of the longest words
        // at the ends ("Second", "First", "High"), which stand against the track's ends.
        constexpr float kSwitchWidth = 300;
        constexpr float kSwitchHeight = 90;
        constexpr float kLeverHeight = 52;
        // The words at a switch's ends, either side of the lever's tip (24 wide at the middle),
        // each against its end of the track.
        constexpr float kSideWidth = 92;
        constexpr float kSideInset = 6;
        // The labels and hints left of the switches: their middle and width.
        constexpr float kTextX = 235, kTextWidth = 390;
        constexpr float kDialSize = 150;

        ve::Transform* TransformOf(const GameSceneObjects& made, int index)
        {
            GameObject* go = made.gameObjects[size_t(index)];
            return reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(go->QueryComponent<Transform>()));
        }
    }

    void AddGameOptionsPage(GameSceneDescription& scene, const GameAssetSet& assets, int content)
    {
        GameUIBuilder b(scene, assets);
        using ve::TextAnchor;
        b.At(content).scripts.push_back(GameScriptOf(assets, "OptionsScreen"));
        b.Image(content, "OptionsBackground", 375, 667, 750, 1334, kBackground, true);
        b.Words(content, "OptionsTitle", 375, 1230, 600, 80, OptionsCaptions::kTitle, 48);

        const char* toggles[5] = {"ToggleExtra", "ToggleTilt", "ToggleButtonMode", "ToggleEnvironment", "ToggleQuality"};
        int levers[5];
        for (int i = 0; i < 5; ++i)
        {
            const float y = kOptionsFirstRowY - kOptionsRowStep * float(i);
            const std::string name = kOptionsSwitchObjects[i];
            // The label over its hint, left of the switch (which starts at 440); the hint in the size
            // of the HUD's figures, on two lines where one is too short, above the next row's label.
            b.Words(content, name + "Label", kTextX, y + 18, kTextWidth, 44, OptionsCaptions::kSwitchLabels[i], 30, nullptr, TextAnchor::MiddleLeft);
            b.Words(content, name + "Hint", kTextX, y - 34, kTextWidth, 60, OptionsCaptions::kSwitchHints[i], 24, kHint, TextAnchor::UpperLeft);
            const int track = b.Button(content, name, kOptionsSwitchX, y, kSwitchWidth, kSwitchHeight, kTrack, content, "OptionsScreen", toggles[i]);
            b.Words(track, name + "Left", kSideInset + kSideWidth * 0.5f, kSwitchHeight * 0.5f, kSideWidth, 40, OptionsCaptions::kSwitchSides[i][0], 24, kSide,
                    TextAnchor::MiddleLeft);
            b.Words(track, name + "Right", kSwitchWidth - kSideInset - kSideWidth * 0.5f, kSwitchHeight * 0.5f, kSideWidth, 40, OptionsCaptions::kSwitchSides[i][1],
                    24, kSide, TextAnchor::MiddleRight);
            // The lever stands on the track's bottom centre and turns about its foot.
            levers[i] = b.Image(track, name + "Lever", kSwitchWidth * 0.5f, 12, 12, kLeverHeight, kLever);
            b.At(levers[i]).rectPlace.pivot = Vector2f(0.5f, 0);
            b.Image(levers[i], name + "LeverTip", 6, kLeverHeight, 24, 24, kLeverTip);
        }

        const char* begins[2] = {"BeginMusicDrag", "BeginEffectsDrag"};
        const char* ends[2] = {"EndMusicDrag", "EndEffectsDrag"};
        int pivots[2], handles[2];
        for (int k = 0; k < 2; ++k)
        {
            const std::string name = kOptionsKnobObjects[k];
            b.Words(content, name + "Label", kOptionsKnobX[k], kOptionsKnobY + 118, 300, 44, OptionsCaptions::kKnobLabels[k], 30);
            const int dial = b.Image(content, name, kOptionsKnobX[k], kOptionsKnobY, kDialSize, kDialSize, kDial, true);
            // A selectable, so that a press selects the knob (it shows the highlight while dragged)
            // rather than leaving the screen without a selection.
            b.At(dial).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.Selectable"));
            b.PressAndRelease(dial, content, "OptionsScreen", begins[k], ends[k]);
            pivots[k] = b.Rect(dial, name + "Pivot", kDialSize * 0.5f, kDialSize * 0.5f, 0, 0);
            // The handle turns about the dial's centre; its pointer stands upright at 0.
            handles[k] = b.Image(pivots[k], name + "Handle", 0, 0, 110, 110, kDialFace, false, true, true);
            b.Image(handles[k], name + "Pointer", 55, 82, 12, 44, kLeverTip);
            b.Words(content, name + "Hint", kOptionsKnobX[k], kOptionsKnobY - 100, 300, 32, OptionsCaptions::kKnobHint, 24, kHint);
        }

        b.Caption(b.Button(content, "OptionsReplayTutorial", 230, 150, 320, 100, kButton, content, "OptionsScreen", "ReplayTutorial"),
                  OptionsCaptions::kReplayTutorial, 28);
        b.Caption(b.Button(content, "OptionsClose", 560, 150, 240, 100, kButton, content, "OptionsScreen", "Close"), OptionsCaptions::kClose, 28);

        b.At(content).link = [levers, pivots, handles](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* screen = reinterpret_cast<OptionsScreen*>(GameScriptInstanceOn(&go, "OptionsScreen"));
            if (screen == nullptr)
                return true;  // the game's scripts are not compiled into this builder
            ve::Transform** switches[5] = {&screen->extraSwitch, &screen->tiltSwitch, &screen->buttonModeSwitch, &screen->environmentSwitch,
                                           &screen->qualitySwitch};
            for (size_t i = 0; i < std::size(switches); ++i)
                *switches[i] = TransformOf(made, levers[i]);
            screen->musicKnobPivot = TransformOf(made, pivots[0]);
            screen->musicKnob = TransformOf(made, handles[0]);
            screen->effectsKnobPivot = TransformOf(made, pivots[1]);
            screen->effectsKnob = TransformOf(made, handles[1]);
            return true;
        };
    }
}
