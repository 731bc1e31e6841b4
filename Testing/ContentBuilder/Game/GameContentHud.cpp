#include "Testing/ContentBuilder/Game/GameContentHud.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Hud/ContinueScreen.h"
#include "GameScripts/UI/Hud/GameHud.h"
#include "GameScripts/UI/Hud/GameOverScreen.h"
#include "GameScripts/UI/Hud/HudControls.h"
#include "GameScripts/UI/Screens/GameUIRoot.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The script instance of the class (its name without the namespace) on the game object; null
        // when it has none or the class is not compiled into this builder.
        managed::Object* HudScriptOn(GameObject* go, const char* className)
        { return GameScriptInstanceOn(go, className); }
        template <class T>
        T* HudWrap(Object* object)
        {
            return object != nullptr ? reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)) : nullptr;
        }
        ve::GameObject* HudObject(GameObject* go) { return HudWrap<ve::GameObject>(go); }
        template <class T>
        T* HudTransform(GameObject* go)
        {
            return go != nullptr ? HudWrap<T>(go->QueryComponent<Transform>()) : nullptr;
        }

        void HudColour(const int rgb[3], float out[4])
        {
            for (int i = 0; i < 3; ++i)
                out[i] = float(rgb[i]) / 255.0f;
            out[3] = 1;
        }
        ve::Color HudColourOf(const int rgb[3]) { return ve::Color{float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f, 1.0f}; }

        const float kGrey[4] = {0.3f, 0.35f, 0.45f, 1};
        const float kWhite[4] = {1, 1, 1, 1};
        const float kClear[4] = {1, 1, 1, 0};
        const float kStick[4] = {0.85f, 0.85f, 0.9f, 1};
        const float kBarRun[4] = {0.95f, 0.8f, 0.15f, 1};
        const float kBarBonus[4] = {0.25f, 0.8f, 0.9f, 1};
        const float kMark[4] = {0.95f, 0.8f, 0.25f, 1};

        // Builds the screens' objects into the scene description by index; the links find the made
        // objects through them.
        class RunScreenBuilder : public GameUIBuilder
        {
        public:
            using GameUIBuilder::GameUIBuilder;

            // A flat-coloured image; filled ones fill horizontally on the UI's white sprite from 0.
            int Image(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], bool raycast = false,
                      bool filled = false, bool active = true, bool centred = false)
            {
                const int index = GameUIBuilder::Image(parent, name, x, y, width, height, colour, raycast, active, centred);
                if (filled)
                {
                    GameScript& image = At(index).scripts.back();
                    image.fields = [colourAndPointer = image.fields](MonoBehaviour& behaviour) {
                        colourAndPointer(behaviour);
                        auto* graphic = reinterpret_cast<ve::UI::ImageGraphic*>(behaviour.GetInstance());
                        graphic->m_Sprite = HudWrap<ve::Sprite>(GameUIWhiteSprite());
                        graphic->m_Type = ve::UI::ImageType::Filled;
                        graphic->m_FillMethod = ve::UI::ImageFillMethod::Horizontal;
                        graphic->m_FillAmount = 0.0f;
                    };
                }
                return index;
            }
        };

        template <class T>
        managed::Array* HudArray(const GameSceneObjects& made, const std::vector<int>& indices, const char* className)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<T>(), indices.size());
            for (size_t i = 0; i < indices.size(); ++i)
                array->Elements<managed::Object*>()[i] = className != nullptr ? HudScriptOn(made.gameObjects[size_t(indices[i])], className)
                                                                               : reinterpret_cast<managed::Object*>(HudObject(made.gameObjects[size_t(indices[i])]));
            return array;
        }

        // The HUD's objects by index.
        struct HudParts
        {
            int controls = -1, stickBase = -1, stickOverlay = -1, stickHandle = -1, stickTarget = -1, stickFollower = -1;
            int indicatorPrefab = -1, indicatorTemplate = -1, indicatorParent = -1, flash = -1;
            int progressFill = -1, progressFrame = -1;
            int objects[5] = {-1, -1, -1, -1, -1};
            int modePanel = -1, runIcon = -1, runBadge = -1, tintGroup = -1;
            std::vector<int> buttons, icons, counts, fills, frames, hidden;
            int overlay = -1, diagnostic = -1, wideA = -1, wideB = -1;
            int actions[3] = {-1, -1, -1};
            int floatingArea = -1, hint = -1, buttonPanel = -1;
        };

        // The HUD on its screen's content; its item pictures come from the inventory's panel (the
        // inventory screen's content, -1: none).
        void AddHud(RunScreenBuilder& b, const GameAssetSet& assets, int content, int inventory)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "GameHud"));
            b.At(content).scripts.push_back(GameScriptOf(assets, "HudControls"));
            HudParts p;
            float topBar[4], unlocked[4], locked[4];
            HudColour(kHudTopBarColour, topBar);
            HudColour(kHudUnlockedSlotColour, unlocked);
            HudColour(kHudLockedSlotColour, locked);
            b.Image(content, kHudTopBarObject, kHudTopBarX, kHudTopBarY, kHudTopBarWidth, kHudTopBarHeight, topBar);
            // The pause button: the run stops under the pause screen, whose menu button leaves.
            b.Caption(b.Button(content, "HudPauseButton", kHudPauseButtonX, kHudTopBarY, kHudPauseButtonWidth, kHudPauseButtonHeight, kGrey, content, "GameHud", "OpenPauseScreen"), RunCaptions::kPause, 24);
            // The score multiplier's gauge in the top bar, its word left of it (shown and hidden with it).
            p.progressFrame = b.Image(content, "HudProgressFrame", kHudProgressX, kHudTopBarY, kHudProgressWidth, kHudProgressHeight, kGrey);
            p.progressFill = b.Image(p.progressFrame, "HudProgressFill", kHudProgressWidth * 0.5f, kHudProgressHeight * 0.5f, kHudProgressWidth - 20, 30,
                                     kBarRun, false, true);
            (void)b.Words(p.progressFrame, "HudProgressWord", -kHudProgressWordWidth * 0.5f, kHudProgressHeight * 0.5f, kHudProgressWordWidth,
                          kHudProgressHeight, RunCaptions::kMultiplier, 24);
            // The floating stick's area under the controls (the controls' opacity leaves it clear): a
            // press there brings the whole stick under the finger.
            p.floatingArea = b.Image(content, kHudFloatingAreaObject, kHudFloatingAreaX, kHudFloatingAreaY, kHudFloatingAreaWidth, kHudFloatingAreaHeight,
                                     kClear, true);
            b.At(p.floatingArea).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.Selectable"));
            b.At(p.floatingArea).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.EventTrigger"));
            // The controls' root: the stick (the handle is the rect that goes back to its rest place;
            // the inner ring and the knob sit at its centre) and the three action buttons.
            p.controls = b.Rect(content, "HudControls", kHudStickX, kHudStickY, 200, 200);
            p.stickHandle = b.Image(p.controls, kHudStickObject, 100, 100, 180, 180, kStick, true);
            p.stickOverlay = b.Image(p.stickHandle, "HudStickInner", 0, 0, 120, 120, kStick, false, false, true, true);
            p.stickBase = b.Image(p.stickHandle, "HudStickKnob", 0, 0, 70, 70, kWhite, true, false, true, true);
            b.At(p.stickBase).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.EventTrigger"));
            const char* actionCaptions[3] = {RunCaptions::kFire, RunCaptions::kGun, RunCaptions::kSpecial};
            for (int i = 0; i < 3; ++i)
            {
                const float size = kHudActionSize[i];
                const int button = b.Button(p.controls, kHudActionObjects[i], kHudActionX[i] - (kHudStickX - 100), kHudActionY[i] - (kHudStickY - 100), size,
                                            size, kGrey, -1, nullptr, nullptr);
                b.At(button).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.EventTrigger"));
                b.Caption(button, actionCaptions[i], 26);
                p.actions[i] = button;
            }
            // The hint the tutorial's run shows, hidden again when the HUD next comes up: under the
            // bars and their words (the charge's down to 230 from the top), clear of the score's and
            // coins' words at the right and above the tutorial's step panels.
            p.hint = b.Words(content, "HudTutorialHint", 375, 1077, 260, 50, RunCaptions::kTutorialHint, 30);
            b.At(p.hint).active = false;
            p.stickTarget = b.Rect(content, "HudStickTarget", 0, 0, 1, 1);
            p.stickFollower = b.Rect(content, "HudStickFollower", 0, 0, 1, 1);
            // The hit indicator: an invisible prefab, its template at the screen's centre, the clones'
            // parent and the full-screen flash (red, clear until a hit).
            p.indicatorParent = b.Rect(content, "HudHitIndicators", 375, 667, 10, 10);
            p.indicatorTemplate = b.Rect(content, "HudHitIndicatorTemplate", 375, 667, 10, 10);
            p.indicatorPrefab = b.Image(content, "HudHitIndicatorPrefab", 375, 667, 300, 40, kClear);
            const float flash[4] = {1, 0.1f, 0.1f, 0};
            p.flash = b.Image(content, "HudHitFlash", 375, 667, 750, 1334, flash);
            // Objects A to E, the mode panel under its parent, the run's icon and badge, the tint group.
            for (int i = 0; i < 5; ++i)
                if (i != 1)
                    p.objects[i] = b.Rect(content, std::string("HudObject") + char('A' + i), 40 + 60.0f * float(i), 1180, 50, 50);
            // Object B is the target run's row of shot icons under the bars, one for each of the
            // run's shots, left to right (the run's mode lights each as a hit or a miss); hidden
            // until that mode shows it. The icons are clear until the mode sets them to its idle
            // colour: the tutorial reveals the HUD's object B too, where a row of empty shots would
            // stand over its title.
            p.objects[1] = b.Rect(content, kHudShotIconsObject, 375, kHudShotIconsY, kHudShotIconCount * kHudShotIconStep, kHudShotIconSize, false);
            for (int i = 0; i < kHudShotIconCount; ++i)
                b.Image(p.objects[1], kHudShotIconObject + std::to_string(i + 1), kHudShotIconStep * (float(i) + 0.5f), kHudShotIconSize * 0.5f,
                        kHudShotIconSize, kHudShotIconSize, kClear);
            const int modeParent = b.Rect(content, "HudModePanelParent", 650, 1180, 160, 60);
            p.modePanel = b.Rect(modeParent, "HudModePanel", 80, 30, 160, 60);
            p.runIcon = b.Image(content, "HudRunIcon", 650, 1100, 60, 60, kClear);
            p.runBadge = b.Image(content, "HudRunBadge", 580, 1100, 60, 60, kClear);
            p.tintGroup = b.Rect(content, "HudTintGroup", 375, 1180, 10, 10);
            // The three item slots: the frames on a panel of their own, and over them the buttons (the
            // run panel's items, clear), each with its icon, count and cooldown fill; the buttons
            // show in every run mode (the tutorial's at its item step).
            const float panelHeight = kHudItemFrameSize + 20;
            const int framePanel = b.Rect(content, "HudItemFrames", 375, kHudItemFrameY, 750, panelHeight);
            const int buttonPanel = b.Rect(content, "HudItemButtons", 375, kHudItemFrameY, 750, panelHeight);
            p.buttonPanel = buttonPanel;
            for (int i = 0; i < 3; ++i)
            {
                const std::string number = std::to_string(i + 1);
                const float x = kHudItemFrameX[i];
                // A new save has one unlocked slot: the frames start as the item build tints them.
                p.frames.push_back(
                    b.Image(framePanel, kHudItemFrameObject + number, x, panelHeight * 0.5f, kHudItemFrameSize, kHudItemFrameSize, i == 0 ? unlocked : locked));
                // What the slot is and its key, over its item's picture (on the frame, which every run
                // mode shows).
                b.Words(p.frames.back(), "HudItemCaption" + number, kHudItemFrameSize * 0.5f, kHudItemFrameSize - 17, kHudItemFrameSize - 10, 30,
                        RunCaptions::kItemSlot + number, 24);
                const int button = b.Button(buttonPanel, "HudItemButton" + number, x, panelHeight * 0.5f, kHudItemFrameSize, kHudItemFrameSize, kClear, -1,
                                            nullptr, nullptr);
                p.buttons.push_back(button);
                const float middle = kHudItemFrameSize * 0.5f;
                p.icons.push_back(b.Image(button, "HudItemIcon" + number, middle, middle - 10, 80, 80, kClear));
                p.fills.push_back(b.Image(button, "HudItemCooldown" + number, middle, middle - 10, 80, 80, kClear, false, true));
                // The count held at the picture's lower right, as large as the HUD's other figures
                // (the slots show in every run mode).
                p.counts.push_back(b.Figure(button, "HudItemCount" + number, middle + 35, 22, 56, 36, 26, ve::TextAnchor::MiddleCenter));
            }
            p.hidden.push_back(b.Rect(content, "HudRunStartHiddenA", 100, 900, 50, 50));
            p.hidden.push_back(b.Rect(content, "HudRunStartHiddenB", 650, 900, 50, 50));
            p.hidden.push_back(p.hint);
            p.overlay = b.Rect(content, "HudRunOverlay", 375, 667, 10, 10);
            p.diagnostic = b.Text(content, "HudDiagnosticText", 375, 1000, 600, 40);
            p.wideA = b.Rect(content, "HudWideElementA", 60, 700, 60, 60);
            p.wideB = b.Rect(content, "HudWideElementB", 690, 700, 60, 60);

            b.At(content).link = [p, inventory](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* hud = reinterpret_cast<GameHud*>(HudScriptOn(&go, "GameHud"));
                if (hud == nullptr)
                    return true;
                if (inventory >= 0)
                    hud->inventoryPanel = reinterpret_cast<InventoryPanel*>(HudScriptOn(made.gameObjects[size_t(inventory)], "InventoryPanel"));
                auto object = [&](int index) { return made.gameObjects[size_t(index)]; };
                auto graphic = [&](int index) { return reinterpret_cast<ve::UI::Graphic*>(HudScriptOn(object(index), "Image")); };
                auto image = [&](int index) { return reinterpret_cast<ve::UI::ImageGraphic*>(HudScriptOn(object(index), "Image")); };
                hud->controlsRoot = HudTransform<ve::Transform>(object(p.controls));
                hud->stickBase = graphic(p.stickBase);
                hud->stickOverlay = graphic(p.stickOverlay);
                hud->controlsToggle = HudTransform<ve::Component>(object(p.controls));
                hud->stickTarget = HudTransform<ve::Transform>(object(p.stickTarget));
                hud->stickFollower = HudTransform<ve::Transform>(object(p.stickFollower));
                hud->stickHandle = HudTransform<ve::RectTransform>(object(p.stickHandle));
                hud->stickRestPosition = ve::Vector2{100.0f, 100.0f};
                // Both tints keep the controls see-through (a new save's control opacity when idle).
                // The held stick brightens to white: the gold is the menus' selection, which the
                // HUD's controls never take.
                hud->idleTint = ve::Color{kStick[0], kStick[1], kStick[2], kHudControlsIdleAlpha};
                hud->activeTint = ve::Color{1.0f, 1.0f, 1.0f, kHudControlsActiveAlpha};
                hud->hitIndicatorPrefab = HudObject(object(p.indicatorPrefab));
                hud->hitIndicatorTemplate = HudTransform<ve::Transform>(object(p.indicatorTemplate));
                hud->hitIndicatorParent = HudTransform<ve::Transform>(object(p.indicatorParent));
                hud->hitFlash = graphic(p.flash);
                ve::GameObject** objects[] = {&hud->hudObjectA, &hud->hudObjectB, &hud->hudObjectC, &hud->hudObjectD, &hud->hudObjectE};
                for (int i = 0; i < 5; ++i)
                    *objects[i] = HudObject(object(p.objects[i]));
                hud->modePanel = HudTransform<ve::Component>(object(p.modePanel));
                hud->runIcon = image(p.runIcon);
                hud->runBadge = image(p.runBadge);
                hud->progressFill = image(p.progressFill);
                hud->progressFrame = image(p.progressFrame);
                // Three segments, each on the UI's white sprite.
                hud->progressFillSprites = managed::ArrayNew(managed::ClassOf<ve::Sprite>(), 3);
                hud->progressFrameSprites = managed::ArrayNew(managed::ClassOf<ve::Sprite>(), 3);
                for (int i = 0; i < 3; ++i)
                {
                    hud->progressFillSprites->Elements<managed::Object*>()[i] = HudWrap<ve::Sprite>(GameUIWhiteSprite());
                    hud->progressFrameSprites->Elements<managed::Object*>()[i] = HudWrap<ve::Sprite>(GameUIWhiteSprite());
                }
                hud->tintGroup = HudObject(object(p.tintGroup));
                hud->runPanelItems = HudArray<ve::Component>(made, p.buttons, "Button");
                hud->itemIcons = HudArray<ve::UI::ImageGraphic>(made, p.icons, "Image");
                hud->itemCounts = HudArray<ve::UI::Text>(made, p.counts, "Text");
                hud->itemCooldownFills = HudArray<ve::UI::ImageGraphic>(made, p.fills, "Image");
                hud->itemFrames = HudArray<ve::UI::Graphic>(made, p.frames, "Image");
                hud->unlockedSlotTint = HudColourOf(kHudUnlockedSlotColour);
                hud->lockedSlotTint = HudColourOf(kHudLockedSlotColour);
                hud->runStartHiddenObjects = HudArray<ve::GameObject>(made, p.hidden, nullptr);
                hud->runOverlay = HudObject(object(p.overlay));
                hud->diagnosticText = reinterpret_cast<ve::UI::Text*>(HudScriptOn(object(p.diagnostic), "Text"));
                hud->wideLayoutElementA = HudTransform<ve::RectTransform>(object(p.wideA));
                hud->wideLayoutElementB = HudTransform<ve::RectTransform>(object(p.wideB));
                hud->elementALeftPosition = ve::Vector2{90.0f, 700.0f};
                hud->elementBLeftPosition = ve::Vector2{660.0f, 700.0f};
                hud->elementARightPosition = ve::Vector2{60.0f, 700.0f};
                hud->elementBRightPosition = ve::Vector2{690.0f, 700.0f};
                for (managed::Array* array : {hud->runPanelItems, hud->itemIcons, hud->itemCounts, hud->itemCooldownFills, hud->itemFrames})
                    for (size_t i = 0; i < managed::ArrayGetLength(array); ++i)
                        if (array->Elements<managed::Object*>()[i] == nullptr)
                        {
                            error = "the HUD's item buttons miss a part";
                            return false;
                        }
                auto* controls = reinterpret_cast<HudControls*>(HudScriptOn(&go, "HudControls"));
                if (controls == nullptr)
                    return true;
                ve::GameObject** actions[] = {&controls->primaryButton, &controls->secondaryButton, &controls->tertiaryButton};
                for (int i = 0; i < 3; ++i)
                    *actions[i] = HudObject(object(p.actions[i]));
                controls->stickKnob = HudObject(object(p.stickBase));
                controls->stickBase = HudObject(object(p.stickHandle));
                controls->stickInner = HudObject(object(p.stickOverlay));
                controls->floatingArea = HudObject(object(p.floatingArea));
                controls->hint = HudObject(object(p.hint));
                controls->panels = managed::ArrayNew(managed::ClassOf<ve::Component>(), 3);
                controls->panels->Elements<managed::Object*>()[0] = HudTransform<ve::Component>(object(p.modePanel));
                controls->panels->Elements<managed::Object*>()[1] = HudTransform<ve::Component>(object(p.buttonPanel));
                controls->panels->Elements<managed::Object*>()[2] = HudTransform<ve::Component>(object(p.controls));
                return true;
            };
        }

        // The summary on a screen's content; the first one's badges are the ones the root hands to the
        // achievement tracker.
        void AddGameOver(RunScreenBuilder& b, const GameAssetSet& assets, int content, int screen, bool rootBadges)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "GameOverScreen"));
            float panelColour[4], restart[4], menu[4];
            HudColour(kGameOverPanelColour, panelColour);
            HudColour(kGameOverRestartColour, restart);
            HudColour(kGameOverMenuColour, menu);
            const int panel = b.Image(content, "GameOverPanel", kGameOverPanelX, kGameOverPanelY, kGameOverPanelWidth, kGameOverPanelHeight, panelColour);
            // Its title over the panel: the run is lost.
            b.Words(content, "GameOverTitle", kGameOverPanelX, kGameOverTitleY, kGameOverPanelWidth, 80, RunCaptions::kGameOver, 52);
            const float left = kGameOverPanelX - kGameOverPanelWidth * 0.5f, bottom = kGameOverPanelY - kGameOverPanelHeight * 0.5f;
            auto at = [&](float x, float y) { return std::pair<float, float>{x - left, y - bottom}; };
            // The score line across the panel, above the run's clock (which stands over the summary).
            // Why the run ended, between the title and the score (the summary writes it).
            auto [reasonX, reasonY] = at(375, kGameOverReasonY);
            const int reason = b.Figure(panel, "GameOverReason", reasonX, reasonY, 600, 40, 26, ve::TextAnchor::MiddleCenter);
            auto [scoreX, scoreY] = at(375, kGameOverScoreY);
            const int score = b.Figure(panel, "GameOverScore", scoreX, scoreY, 600, 60, kGameOverFigureSize, ve::TextAnchor::MiddleCenter);
            // The two numbers, each on its words' row: the words end where the number begins.
            auto [totalX, totalY] = at(kGameOverFigureX, kGameOverTotalY);
            const int total = b.Figure(panel, "GameOverTotalCoins", totalX, totalY, kGameOverFigureWidth, 50, kGameOverFigureSize, ve::TextAnchor::MiddleLeft);
            auto [runX, runY] = at(kGameOverFigureX, kGameOverRunY);
            const int run = b.Figure(panel, "GameOverRunCoins", runX, runY, kGameOverFigureWidth, 50, kGameOverFigureSize, ve::TextAnchor::MiddleLeft);
            const float wordsX = kGameOverFigureX - kGameOverFigureWidth * 0.5f - kGameOverWordsGap - kGameOverWordsWidth * 0.5f;
            b.Words(panel, "GameOverTotalCoinsWord", at(wordsX, 0).first, totalY, kGameOverWordsWidth, 50, RunCaptions::kCoins, 28, nullptr,
                    ve::TextAnchor::MiddleRight);
            b.Words(panel, "GameOverRunCoinsWord", at(wordsX, 0).first, runY, kGameOverWordsWidth, 50, RunCaptions::kRunCoins, 28, nullptr,
                    ve::TextAnchor::MiddleRight);
            auto [barX, barY] = at(375, 890);
            // The bar's frame behind its two fills: an empty run shows it empty.
            b.Image(panel, "GameOverBarFrame", barX, barY, 500, 30, kGrey);
            const int bonusBar = b.Image(panel, "GameOverBonusBar", barX, barY, 500, 30, kBarBonus, false, true);
            const int runBar = b.Image(panel, "GameOverRunBar", barX, barY, 500, 30, kBarRun, false, true);
            // What the bar's two colours count, under its two ends in their colours.
            b.Words(panel, "GameOverRunBarWord", barX - 125, barY - 32, 250, 30, RunCaptions::kCollected, 24, kBarRun, ve::TextAnchor::MiddleLeft);
            b.Words(panel, "GameOverBonusBarWord", barX + 125, barY - 32, 250, 30, RunCaptions::kBonus, 24, kBarBonus, ve::TextAnchor::MiddleRight);
            // The badge row, centred on the panel: the badges stand at their row places from its centre.
            auto [rowX, rowY] = at(375, 760);
            const int row = b.Rect(panel, "GameOverBadgeRow", rowX, rowY, 680, 10);
            std::vector<int> badges;
            std::vector<std::vector<int>> marks;
            for (int i = 0; i < 8; ++i)
            {
                const int badge = b.Image(row, "GameOverBadge" + std::to_string(i + 1), 0, 0, 70, 70, kGrey, false, false, false, true);
                b.At(badge).scripts.push_back(GameScriptOf(assets, "AchievementBadge"));
                badges.push_back(badge);
                marks.emplace_back();
                for (int m = 0; m < 4; ++m)
                    marks.back().push_back(b.Image(badge, "Mark", 8 + 18.0f * float(m), 8, 14, 14, kMark));
                // The achievement's name below its badge, shown with it, in the size of the HUD's
                // smallest figures; the summary stands every other name of the row as far above its
                // badge, so that neighbours' names keep clear of each other.
                const int name = b.Words(badge, "Name", 0, -kGameOverBadgeNameOffset, kGameOverBadgeNameWidth, 32,
                                         GameAchievementShortName(GameNames::kAchievementKeys[i]), 24);
                b.At(name).rectPlace.anchorMin = b.At(name).rectPlace.anchorMax = Vector2f(0.5f, 0.5f);
            }
            // The offer between the badges' lower names and the buttons.
            auto [offerX, offerY] = at(375, 550);
            const int offer = b.Figure(panel, "GameOverOffer", offerX, offerY, 600, 50, 26, ve::TextAnchor::MiddleCenter, false);
            const int group = b.Rect(content, "GameOverButtons", 375, kGameOverButtonY, 750, kGameOverButtonHeight);
            const int restartButton = b.Button(group, kGameOverRestartObject, kGameOverRestartX, kGameOverButtonHeight * 0.5f, kGameOverButtonWidth,
                                               kGameOverButtonHeight, restart, content, "GameOverScreen", "Restart");
            b.Caption(restartButton, RunCaptions::kRestart, 32);
            b.Caption(b.Button(group, kGameOverMenuObject, kGameOverMenuX, kGameOverButtonHeight * 0.5f, kGameOverButtonWidth, kGameOverButtonHeight, menu,
                               content, "GameOverScreen", "QuitToMenu"),
                      RunCaptions::kMenu, 32);

            AudioClip* jingle = assets.clips.count(GameNames::kBeepClip) != 0 ? assets.clips.at(GameNames::kBeepClip) : nullptr;
            b.At(content).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* over = reinterpret_cast<GameOverScreen*>(HudScriptOn(&go, "GameOverScreen"));
                if (over == nullptr)
                    return true;
                auto object = [&](int index) { return made.gameObjects[size_t(index)]; };
                auto text = [&](int index) { return reinterpret_cast<ve::UI::Text*>(HudScriptOn(object(index), "Text")); };
                auto image = [&](int index) { return reinterpret_cast<ve::UI::ImageGraphic*>(HudScriptOn(object(index), "Image")); };
                over->jingle = HudWrap<ve::AudioClip>(jingle);
                over->scoreText = text(score);
                over->totalCoinsText = text(total);
                over->runCoinsText = text(run);
                over->runCoinsBar = image(runBar);
                over->bonusBar = image(bonusBar);
                over->offerText = text(offer);
                over->buttonGroup = HudObject(object(group));
                over->reasonText = text(reason);
                SetScreenFirstSelected(go, object(restartButton));
                // The badges: their rects, pictures and marks, handed to the tracker by the root.
                managed::Array* badgeObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), badges.size());
                for (size_t i = 0; i < badges.size(); ++i)
                {
                    auto* badge = reinterpret_cast<AchievementBadge*>(HudScriptOn(object(badges[i]), "AchievementBadge"));
                    if (badge == nullptr)
                    {
                        error = "a game-over badge has no AchievementBadge";
                        return false;
                    }
                    badge->rect = HudTransform<ve::RectTransform>(object(badges[i]));
                    badge->mainGraphic = reinterpret_cast<ve::UI::Graphic*>(image(badges[i]));
                    badge->marks = HudArray<ve::UI::Graphic>(made, marks[i], "Image");
                    badgeObjects->Elements<managed::Object*>()[i] = HudObject(object(badges[i]));
                }
                auto* root = reinterpret_cast<GameUIRoot*>(HudScriptOn(made.Named(kGameUIRootObject), "GameUIRoot"));
                if (root != nullptr && rootBadges)
                    root->badges = badgeObjects;
                // The screen's show prepares the summary, then shows it.
                auto* uiScreen = reinterpret_cast<UIScreen*>(HudScriptOn(object(screen), "UIScreen"));
                if (uiScreen == nullptr)
                {
                    error = "the summary's screen has no UIScreen";
                    return false;
                }
                if (uiScreen->onShow == nullptr)
                {
                    uiScreen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                    ve::Events::VeltoEventBase_ctor(uiScreen->onShow);
                }
                if (AddStoredCall(reinterpret_cast<managed::Object*>(uiScreen->onShow), reinterpret_cast<managed::Object*>(over), "Prepare", 1) == nullptr ||
                    AddStoredCall(reinterpret_cast<managed::Object*>(uiScreen->onShow), reinterpret_cast<managed::Object*>(over), "ShowSummary", 1) ==
                        nullptr)
                {
                    error = "cannot store the summary screen's show calls";
                    return false;
                }
                return true;
            };
        }
    }

    namespace
    {
        // The continue offer: its panel, caption and two buttons, which call the offer's component.
        void AddContinue(RunScreenBuilder& b, const GameAssetSet& assets, int content)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "ContinueScreen"));
            float panelColour[4], accept[4], decline[4];
            HudColour(kContinuePanelColour, panelColour);
            HudColour(kGameOverRestartColour, accept);
            HudColour(kGameOverMenuColour, decline);
            b.Image(content, "ContinuePanel", kContinuePanelX, kContinuePanelY, kContinuePanelWidth, kContinuePanelHeight, panelColour);
            // The question, large and centred over the buttons.
            b.Words(content, "ContinueCaption", kContinuePanelX, kContinuePanelY + 120, 560, 80, ContinueText::kCaption, 44);
            // Why the runner went down, over the question at the panel's top (the offer's component
            // writes it).
            const int reason = b.Figure(content, "ContinueReason", kContinuePanelX, kContinuePanelY + 192, 560, 60, 26, ve::TextAnchor::MiddleCenter);
            b.Caption(b.Button(content, kContinueAcceptObject, kContinueAcceptX, kContinueButtonY, kContinueButtonWidth, kContinueButtonHeight, accept,
                               content, "ContinueScreen", "Accept"),
                      RunCaptions::kContinue);
            b.Caption(b.Button(content, kContinueDeclineObject, kContinueDeclineX, kContinueButtonY, kContinueButtonWidth, kContinueButtonHeight, decline,
                               content, "ContinueScreen", "Decline"),
                      RunCaptions::kDecline);
            b.At(content).link = [reason](const GameSceneObjects& made, GameObject& go, std::string&) {
                if (auto* offer = reinterpret_cast<ContinueScreen*>(HudScriptOn(&go, "ContinueScreen")))
                    offer->reasonText = reinterpret_cast<ve::UI::Text*>(HudScriptOn(made.gameObjects[size_t(reason)], "Text"));
                return true;
            };
        }
    }

    namespace
    {
        // The pause: a panel with its title over the run, the resume button (the pause menu's close,
        // which counts the run back in) and the menu button (the pause control's way back to the
        // lobby). The pause menu's show freezes the run.
        void AddPause(RunScreenBuilder& b, const GameAssetSet& assets, int content)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "PauseMenu"));
            float panelColour[4], resume[4], menu[4];
            HudColour(kContinuePanelColour, panelColour);
            HudColour(kGameOverRestartColour, resume);
            HudColour(kGameOverMenuColour, menu);
            b.Image(content, "PausePanel", kPausePanelX, kPausePanelY, kPausePanelWidth, kPausePanelHeight, panelColour, true);
            b.Words(content, "PauseTitle", kPausePanelX, kPausePanelY + 150, 500, 80, RunCaptions::kPaused, 48);
            const int resumeButton = b.Button(content, kPauseResumeObject, kPauseResumeX, kPauseButtonY, kPauseButtonWidth, kPauseButtonHeight, resume,
                                              content, "PauseMenu", "Close");
            b.Caption(resumeButton, RunCaptions::kResume);
            b.Caption(b.Button(content, kPauseMenuObject, kPauseMenuX, kPauseButtonY, kPauseButtonWidth, kPauseButtonHeight, menu, content, "PauseMenu",
                               "QuitToMenu"),
                      RunCaptions::kMenu);
            b.At(content).link = [resumeButton](const GameSceneObjects& made, GameObject& go, std::string&) {
                SetScreenFirstSelected(go, made.gameObjects[size_t(resumeButton)]);
                return true;
            };
        }
    }

    void AddRunScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
    {
        RunScreenBuilder builder(scene, assets);
        const int hud = parts.ContentOf(GameNames::kHudScreen);
        const int defeat = parts.ContentOf(GameNames::kDefeatScreen);
        const int pause = parts.ContentOf(GameNames::kPauseScreen);
        if (hud < 0 || defeat < 0 || pause < 0)
            return;
        AddHud(builder, assets, hud, parts.ContentOf(GameNames::kInventoryScreen));
        // The defeat's summary; a finished level's end is the level-end screen (the menu flow's).
        AddGameOver(builder, assets, defeat, parts.screens.at(GameNames::kDefeatScreen), true);
        AddPause(builder, assets, pause);
        if (const int offer = parts.ContentOf(GameNames::kContinueScreen); offer >= 0)
            AddContinue(builder, assets, offer);
    }
}
