#include "Testing/ContentBuilder/Game/GameContentMenu.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/ContentBuilder/UISampleWriter.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        constexpr float kScreenWidth = kGameUIReferenceWidth;

        // The script instance of the class (its name without the namespace) on the game object; null
        // when it has none or the class is not compiled into this builder.
        managed::Object* MenuScriptOn(GameObject* go, const char* className)
        { return GameScriptInstanceOn(go, className); }

        ve::GameObject* MenuObject(GameObject* go) { return reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go)); }

        // Builds the pages' objects into the scene description; every object is remembered by its
        // index, and the links find the made objects through them.
        const float kControlColour[4] = {0.25f, 0.25f, 0.3f, 1};
        const float kHandleColour[4] = {0.8f, 0.8f, 0.85f, 1};

        class MenuPageBuilder : public GameUIBuilder
        {
        public:
            using GameUIBuilder::GameUIBuilder;

            // A button whose click calls the method of the class's component on the target object
            // (-1: the button's own object); with an int argument (not negative) the method takes it.
            int Button(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], int target,
                       const char* targetClass, const char* method, int32_t intArgument = -1)
            {
                return GameUIBuilder::Button(parent, name, x, y, width, height, colour, target < 0 ? kOwnObject : target, targetClass, method,
                                             intArgument);
            }

            // A scroll bar (bottom to top, its handle the child "<name>Handle") or a slider (0 to 1,
            // bottom to top) over its own image, whose value calls the method with the float value
            // of the class's component on the target object.
            int ValueControl(int parent, const std::string& name, bool scrollbar, float x, float y, float width, float height, int target,
                             const char* targetClass, const char* method)
            {
                const int index = Image(parent, name, x, y, width, height, kControlColour, true);
                const int handle = Image(index, name + "Handle", width * 0.5f, height * 0.5f, width, height * 0.2f, kHandleColour);
                // The control places its handle by the handle's anchors (the scroll bar's from its
                // value and size, the slider's at its value across the whole width): no offset of
                // its own, a fifth of the track high on the slider.
                GameRect& handlePlace = m_Scene.objects[size_t(handle)].rectPlace;
                handlePlace.position = Vector2f(0, 0);
                handlePlace.size = Vector2f(0, scrollbar ? 0.0f : height * 0.2f);
                m_Scene.objects[size_t(index)].scripts.push_back(GameScriptOf(m_Assets, scrollbar ? "VeltoEngine.UI.Scrollbar" : "VeltoEngine.UI.Slider"));
                const std::string controlName = name;
                m_Scene.objects[size_t(index)].link = [=](const GameSceneObjects& made, GameObject&, std::string& error) {
                    GameObject* go = made.gameObjects[size_t(index)];
                    managed::Object* control = MenuScriptOn(go, scrollbar ? "Scrollbar" : "Slider");
                    managed::Object* image = MenuScriptOn(go, "Image");
                    managed::Object* receiver = MenuScriptOn(made.gameObjects[size_t(target)], targetClass);
                    if (control == nullptr || image == nullptr)
                        return true;
                    if (receiver == nullptr)
                    {
                        error = "the control " + controlName + " has no " + targetClass + " to call";
                        return false;
                    }
                    auto* handleRect = reinterpret_cast<ve::RectTransform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(handle)]->QueryComponent<Transform>()));
                    managed::Object* changed = nullptr;
                    if (scrollbar)
                    {
                        auto* bar = reinterpret_cast<ve::UI::Scrollbar*>(control);
                        bar->m_HandleRect = handleRect;
                        bar->m_Direction = ve::UI::ScrollbarDirection(2);  // bottom to top
                        bar->m_Size = 0.2f;
                        bar->m_TargetGraphic = reinterpret_cast<ve::UI::Graphic*>(image);
                        changed = reinterpret_cast<managed::Object*>(bar->m_OnValueChanged);
                    }
                    else
                    {
                        auto* slider = reinterpret_cast<ve::UI::Slider*>(control);
                        slider->m_HandleRect = handleRect;
                        slider->m_Direction = ve::UI::SliderDirection(2);  // bottom to top
                        slider->m_MinValue = 0.0f;
                        slider->m_MaxValue = 1.0f;
                        slider->m_TargetGraphic = reinterpret_cast<ve::UI::Graphic*>(image);
                        changed = reinterpret_cast<managed::Object*>(slider->m_OnValueChanged);
                    }
                    if (AddStoredCall(changed, receiver, method, 0) == nullptr)
                    {
                        error = "cannot store the value call of " + controlName;
                        return false;
                    }
                    return true;
                };
                return index;
            }
        };

        bool g_DeveloperCoinsButtonOn = false;

        const float kPicture[4] = {0.45f, 0.45f, 0.5f, 1};
        const float kArrow[4] = {0.9f, 0.9f, 0.9f, 1};
        const float kMedal[4] = {0.85f, 0.6f, 0.2f, 1};
        const float kSlot[4] = {0.2f, 0.3f, 0.6f, 1};
        const float kLook[4] = {0.7f, 0.8f, 1.0f, 1};
        const float kPanel[4] = {0.1f, 0.1f, 0.15f, 1};
        const float kCollectionCard[4] = {0.16f, 0.17f, 0.27f, 1};
        const float kCollectionPictureTint[4] = {1, 1, 1, 1};  // white: a picture in its own colours
        // The words on a yellow badge.
        const float kBadgeWords[4] = {0.1f, 0.1f, 0.1f, 1};
        // The words beside the statistics' figures.
        const float kStatisticsWordColour[4] = {0.75f, 0.78f, 0.85f, 1};
        const float kCaptionDark[4] = {0.1f, 0.1f, 0.15f, 1};
        // The lobby's goal medals: their width and the step between their centres. "Goal 1 met" at
        // 24 points takes about 130 of the layout's units, and on a screen of half the layout's size
        // the font's whole-pixel advances make it wider: at 130 it wrapped there to a second line that
        // the medal's height cut off.
        constexpr float kMedalWidth = 150, kMedalStep = 160;

        void Colour(const int rgb[3], float out[4])
        {
            for (int i = 0; i < 3; ++i)
                out[i] = float(rgb[i]) / 255.0f;
            out[3] = 1;
        }

        // The lobby's objects under its content, its component on the content and its links.
        void AddLobby(MenuPageBuilder& b, const GameAssetSet& assets, int content, int dailyContent, int collectionContent, int shopContent)
        {
            float lock[4], play[4], badge[4];
            Colour(kLobbyLockColour, lock);
            Colour(kLobbyPlayColour, play);
            Colour(kLobbyBadgeColour, badge);
            b.At(content).scripts.push_back(GameScriptOf(assets, "LobbyScreen"));
            const float centre = kScreenWidth * 0.5f;
            // The level's generated picture in its own colours.
            const float untinted[4] = {1, 1, 1, 1};
            const int picture = b.Image(content, "LobbyLevelPicture", kLobbyPictureX, kLobbyPictureY, 400, 300, untinted);
            const int previous = b.Button(content, "LobbyPreviousArrow", 90, kLobbyPictureY, 100, 100, kArrow, content, "LobbyScreen", "PreviousLevel");
            const int next = b.Button(content, kLobbyNextArrowObject, kScreenWidth - 90, kLobbyPictureY, 100, 100, kArrow, content, "LobbyScreen",
                                      "NextLevel");
            b.Caption(previous, "<", 48, kCaptionDark);
            b.Caption(next, ">", 48, kCaptionDark);
            const int name = b.Figure(content, "LobbyLevelName", centre, kLobbyNameY, 600, kLobbyNameHeight, 40, ve::TextAnchor::MiddleCenter);
            const int description = b.Figure(content, "LobbyLevelDescription", centre, 700, 600, 60, 24, ve::TextAnchor::MiddleCenter);
            const int standardFrame = b.Rect(content, "LobbyStandardFrame", kLobbyPictureX, kLobbyPictureY, 420, 320);
            const int specialFrame = b.Rect(content, "LobbySpecialFrame", kLobbyPictureX, kLobbyPictureY, 420, 320, false);
            const int hiddenPanel = b.Rect(content, "LobbyHiddenPanel", centre, 600, 600, 80, false);
            // The level's words under its description stand centred in a column right of the
            // stage's figure (which stands at the screen's left, from the description's foot to the
            // buttons' row): the info panel (a plain or a locked level's goals, and what opens a
            // locked one) and the goal panel (an open level's goals, a line each) take that place.
            const float column = kLobbyWordsLeft + kLobbyWordsWidth * 0.5f;
            const int infoPanel = b.Rect(content, "LobbyInfoPanel", column, kLobbyInfoBottom + kLobbyInfoHeight * 0.5f, kLobbyWordsWidth, kLobbyInfoHeight);
            const int info = b.Figure(infoPanel, "LobbyLevelInfo", kLobbyWordsWidth * 0.5f, kLobbyInfoHeight - 52.5f, kLobbyWordsWidth, 105, 24,
                                      ve::TextAnchor::MiddleCenter);
            const int hint = b.Figure(infoPanel, "LobbyUnlockHint", kLobbyWordsWidth * 0.5f, 40, kLobbyWordsWidth, 70, 24, ve::TextAnchor::MiddleCenter);
            const int goalPanel = b.Rect(content, "LobbyGoalPanel", column, kLobbyGoalsBottom + 60, kLobbyWordsWidth, 120, false);
            int goals[3];
            for (int i = 0; i < 3; ++i)
                goals[i] = b.Figure(goalPanel, "LobbyGoal" + std::to_string(i + 1), kLobbyWordsWidth * 0.5f, 100 - 40.0f * float(i), kLobbyWordsWidth, 40, 24,
                                    ve::TextAnchor::MiddleCenter);
            // The medals of the goals the level's runs met, each saying which, in a row between the
            // level's name and its picture. The level's two sets stand in that one place, the first
            // with the info panel and the second with the goal panel: the level shows one of the two
            // panels, so each medal shows once.
            int medals[3], medalsAlt[3];
            for (int i = 0; i < 3; ++i)
            {
                const std::string number = std::to_string(i + 1);
                // Each as wide as its words need at the size of the HUD's figures.
                const float x = centre - kLobbyWordsLeft - kMedalStep + kMedalStep * float(i);
                medals[i] = b.Image(infoPanel, "LobbyMedal" + number, x, kLobbyMedalsY - kLobbyInfoBottom, kMedalWidth, 40, kMedal, false, false);
                medalsAlt[i] = b.Image(goalPanel, "LobbyMedalAlt" + number, x, kLobbyMedalsY - kLobbyGoalsBottom, kMedalWidth, 40, kMedal, false, false);
                b.Caption(medals[i], LobbyCaptions::kMedalWords[i], 24, kCaptionDark);
                b.Caption(medalsAlt[i], LobbyCaptions::kMedalWords[i], 24, kCaptionDark);
            }
            const int playButton = b.Button(content, kLobbyPlayButtonObject, centre, kLobbyPlayY, kLobbyPlayWidth, kLobbyPlayHeight, play, content, "LobbyScreen",
                                            "PlaySelectedLevel");
            b.Caption(playButton, LobbyCaptions::kPlay, 44);
            // The lock over the level's picture says it is locked, and its veil over the play button
            // dims it (the button takes no press then); the hint under the level's words says what
            // opens it. Made after the button, so that the veil draws over it; the pointer goes
            // through it.
            const int lockIcon = b.Image(content, kLobbyLockIconObject, kLobbyPictureX, kLobbyPictureY, kLobbyLockIconSize, kLobbyLockIconSize, lock,
                                         false, false);
            b.Words(lockIcon, "LobbyLockWords", kLobbyLockIconSize * 0.5f, kLobbyLockIconSize * 0.5f, kLobbyLockIconSize, kLobbyLockIconSize,
                    LobbyCaptions::kLocked, 30);
            const float lockLeft = kLobbyPictureX - kLobbyLockIconSize * 0.5f, lockBottom = kLobbyPictureY - kLobbyLockIconSize * 0.5f;
            b.Image(lockIcon, "LobbyPlayVeil", centre - lockLeft, kLobbyPlayY - lockBottom, kLobbyPlayWidth, kLobbyPlayHeight, kLobbyPlayVeil);
            b.Caption(b.Button(content, "LobbyPreRunButton", centre, 270, 300, 80, kLobbyButtonGrey, content, "LobbyScreen", "OpenPreRunScreen"),
                      LobbyCaptions::kPreRun);
            const int daily = b.Button(content, kLobbyDailyRewardButtonObject, 100, 120, 160, 100, kLobbyButtonGrey, content, "LobbyScreen", "OpenDailyReward");
            const int collection = b.Button(content, "LobbyCollectionButton", 280, 120, 160, 100, kLobbyButtonGrey, content, "LobbyScreen", "OpenCollection");
            const int statistics =
                b.Button(content, kLobbyStatisticsButtonObject, 470, 120, 160, 100, kLobbyButtonGrey, content, "LobbyScreen", "OpenMenuScreenC");
            const int options = b.Button(content, "LobbyOptionsButton", 650, 120, 160, 100, kLobbyButtonGrey, content, "LobbyScreen", "OpenMenuScreenA");
            // Left of the top right corner, where the tutorial's skip button stands over every screen
            // (from 640), and right of the coin balance (to 470); as wide as its caption needs at the
            // size of the HUD's figures.
            const int social = b.Button(content, "LobbySocialButton", 555, 1250, 140, 90, kLobbyButtonGrey, content, "LobbyScreen", "OnSocialButton");
            b.Caption(b.Button(content, "LobbyShopButton", 100, 1250, 140, 100, kLobbyButtonGrey, content, "LobbyScreen", "OpenMenuScreenB"), LobbyCaptions::kShop);
            if (g_DeveloperCoinsButtonOn)
                b.Caption(b.Button(content, kLobbyDeveloperCoinsObject, 650, 270, 160, 80, kLobbyButtonGrey, content, "LobbyScreen", "GrantDeveloperCoins"),
                          LobbyCaptions::kDeveloperCoins, 22);
            b.Caption(daily, LobbyCaptions::kDaily, 24);
            b.Caption(collection, LobbyCaptions::kCollection, 24);
            b.Caption(statistics, LobbyCaptions::kStatistics, 24);
            b.Caption(options, LobbyCaptions::kOptions, 24);
            // The coin balance under the shop button, its word before the number the label keeps.
            b.Words(content, "LobbyCoinsWord", 240, 1250, 120, 60, LobbyCaptions::kCoins);
            // Between the word (to 300) and the social button (from 475), overlapping neither.
            const int coinBalance = b.Words(content, kLobbyCoinBalanceObject, kLobbyCoinBalanceX, kLobbyCoinBalanceY, kLobbyCoinBalanceWidth, 60, "0", 36);
            b.At(coinBalance).scripts.push_back(GameScriptOf(assets, "CoinBalanceLabel"));
            // The badges sit on their buttons' top right corners (the buttons are 160 x 100, the
            // arrow 100 x 100), clear of the centres the pointer aims at.
            struct BadgePlace
            {
                const char* name;
                int button;
                float halfWidth;
            };
            const BadgePlace badgePlaces[] = {{GameNames::kStatisticsBadge, statistics, 80}, {GameNames::kOptionsBadge, options, 80},
                                              {GameNames::kDailyRewardBadge, daily, 80},     {GameNames::kNewLevelBadge, next, 50},
                                              {GameNames::kCollectionBadge, collection, 80}};
            int badges[5];
            for (int i = 0; i < 5; ++i)
            {
                const std::string name = std::string("Lobby") + badgePlaces[i].name;
                // The new level's badge is the next arrow's own: it goes with the arrow, which the
                // last level's page hides (it would mark nothing there).
                if (badgePlaces[i].button == next)
                {
                    badges[i] = b.Image(next, name, 2 * badgePlaces[i].halfWidth - 12, 50 + 38, 24, 24, badge, false, false);
                    continue;
                }
                const GameRect& place = b.At(badgePlaces[i].button).rectPlace;
                badges[i] = b.Image(content, name, place.position.x + badgePlaces[i].halfWidth - 12, place.position.y + 38, 24, 24, badge, false, false);
            }
            const int profile = b.Image(social, "LobbyProfileImage", 70, 45, 124, 74, kArrow);
            b.Caption(profile, LobbyCaptions::kSocial, 24, kCaptionDark);
            // What the button needs, under it (a click without a signed-in platform only logs).
            b.Words(content, "LobbySocialNote", kLobbySocialNoteX, kLobbySocialNoteY, kLobbySocialNoteWidth, 56, LobbyCaptions::kSocialNote, 24);

            b.At(content).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* lobby = reinterpret_cast<LobbyScreen*>(MenuScriptOn(&go, "LobbyScreen"));
                if (lobby == nullptr)
                    return true;
                auto object = [&made](int index) { return MenuObject(made.gameObjects[size_t(index)]); };
                auto text = [&made](int index) { return reinterpret_cast<ve::UI::Text*>(MenuScriptOn(made.gameObjects[size_t(index)], "Text")); };
                auto image = [&made](int index) {
                    return reinterpret_cast<ve::UI::ImageGraphic*>(MenuScriptOn(made.gameObjects[size_t(index)], "Image"));
                };
                SetScreenFirstSelected(go, made.gameObjects[size_t(playButton)]);
                lobby->levelNameText = text(name);
                lobby->levelDescriptionText = text(description);
                lobby->levelInfoText = text(info);
                lobby->levelImage = image(picture);
                for (const char* key : GameNames::kLevelKeys)
                    if (Sprite* levelPicture = GameUIPicture(GameLevelPictureName(key)))
                        managed::ListOf<NamedSprite*>(lobby->levelSprites)
                            .Add(NewNamedSprite(managed::StringNew(key), reinterpret_cast<ve::Sprite*>(GetOrCreateScriptingWrapper(levelPicture))));
                lobby->lockIcon = object(lockIcon);
                lobby->profileImage = image(profile);
                lobby->hiddenPanel = object(hiddenPanel);
                lobby->unlockHintText = text(hint);
                lobby->nextArrow = object(next);
                lobby->previousArrow = object(previous);
                lobby->levelInfoPanel = object(infoPanel);
                lobby->goalPanel = object(goalPanel);
                lobby->standardFrame = object(standardFrame);
                lobby->specialFrame = object(specialFrame);
                lobby->dailyRewardScreen = reinterpret_cast<DailyRewardScreen*>(MenuScriptOn(made.gameObjects[size_t(dailyContent)], "DailyRewardScreen"));
                lobby->collectionScreen =
                    reinterpret_cast<CollectionScreen*>(MenuScriptOn(made.gameObjects[size_t(collectionContent)], "CollectionScreen"));
                lobby->shopScreen = reinterpret_cast<ShopScreen*>(MenuScriptOn(made.gameObjects[size_t(shopContent)], "ShopScreen"));
                if (lobby->medalIcons == nullptr || lobby->medalIconsAlt == nullptr || lobby->goalTexts == nullptr || lobby->badges == nullptr ||
                    lobby->dailyRewardScreen == nullptr || lobby->collectionScreen == nullptr || lobby->shopScreen == nullptr)
                {
                    error = "the lobby's lists or its daily reward, collection and shop pages are missing";
                    return false;
                }
                for (int i = 0; i < 3; ++i)
                {
                    managed::ListOf<ve::GameObject*>(lobby->medalIcons).Add(object(medals[i]));
                    managed::ListOf<ve::GameObject*>(lobby->medalIconsAlt).Add(object(medalsAlt[i]));
                }
                for (int goal : goals)
                    managed::ListOf<ve::UI::Text*>(lobby->goalTexts).Add(text(goal));
                for (int i = 0; i < 5; ++i)
                {
                    auto* entry = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
                    entry->name = managed::StringNew(badgePlaces[i].name);
                    entry->target = object(badges[i]);
                    managed::ListOf<NamedGameObject*>(lobby->badges).Add(entry);
                }
                // The stage's figure stands with the lobby: it hides itself while the lobby's page is
                // closed (the shop's own figure, the run's setup show without it).
                return true;
            };
        }

        // The daily reward page: seven slots, the status text and the close button.
        void AddDailyReward(MenuPageBuilder& b, const GameAssetSet& assets, int content)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "DailyRewardScreen"));
            b.Image(content, "DailyRewardBackground", kScreenWidth * 0.5f, 667, kScreenWidth, 1334, kPanel, true);
            const int status = b.Figure(content, "DailyRewardStatus", kScreenWidth * 0.5f, 1000, 600, 60, 30, ve::TextAnchor::MiddleCenter);
            b.Caption(b.Button(content, kDailyRewardCloseObject, kScreenWidth * 0.5f, 300, 240, 100, kLobbyButtonGrey, content, "DailyRewardScreen", "Close"),
                      LobbyCaptions::kClose);
            struct SlotParts
            {
                int slot, looks[5], amount;
            };
            std::vector<SlotParts> slots;
            for (int i = 0; i < 7; ++i)
            {
                SlotParts parts;
                const std::string prefix = std::string(kDailyRewardSlotObject) + std::to_string(i + 1);
                // The week's seven slots across the screen, each as wide as its words at the size of
                // the HUD's figures need.
                const float middle = kDailySlotWidth * 0.5f;
                parts.slot = b.Button(content, prefix, middle + kDailySlotMargin + (kScreenWidth - 2 * kDailySlotMargin - kDailySlotWidth) / 6.0f * float(i), 760,
                                      kDailySlotWidth,
                                      kDailySlotHeight, kSlot, -1, "DailyRewardSlot", "OnClick");
                b.At(parts.slot).scripts.push_back(GameScriptOf(assets, "DailyRewardSlot"));
                const char* lookNames[5] = {"Upcoming", "Claimable", "Claimed", "Reward", "Check"};
                // Each look says what it means: the day's state (upcoming, claimable or claimed) on the
                // top row, whether its reward waits or is done under it (one look of each row shows at
                // a time); the day's number stands over the slot, its reward at its foot.
                for (int k = 0; k < 5; ++k)
                {
                    const float rowY = k < 3 ? kDailySlotHeight - 35 : kDailySlotHeight - 80;
                    parts.looks[k] = b.Image(parts.slot, prefix + lookNames[k], middle, rowY, kDailySlotWidth - 2, 40, kLook, false, false);
                    b.Caption(parts.looks[k], LobbyCaptions::kDailyLookWords[k], kDailyWordsSize, kCaptionDark);
                }
                b.Words(parts.slot, prefix + "Day", middle, kDailySlotHeight + 25, kDailySlotWidth, 40, LobbyCaptions::kDailyDay + std::to_string(i + 1),
                        kDailyWordsSize);
                parts.amount = b.Figure(parts.slot, prefix + "Amount", middle, 60, kDailySlotWidth - 4, 100, kDailyWordsSize, ve::TextAnchor::MiddleCenter);
                slots.push_back(parts);
            }
            b.At(content).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* page = reinterpret_cast<DailyRewardScreen*>(MenuScriptOn(&go, "DailyRewardScreen"));
                if (page == nullptr)
                    return true;
                if (page->slots == nullptr)
                {
                    error = "the daily reward page has no slot list";
                    return false;
                }
                page->statusText = reinterpret_cast<ve::UI::Text*>(MenuScriptOn(made.gameObjects[size_t(status)], "Text"));
                for (const SlotParts& parts : slots)
                {
                    auto* slot = reinterpret_cast<DailyRewardSlot*>(MenuScriptOn(made.gameObjects[size_t(parts.slot)], "DailyRewardSlot"));
                    if (slot == nullptr)
                    {
                        error = "a daily reward slot has no component";
                        return false;
                    }
                    ve::GameObject** looks[5] = {&slot->upcomingLook, &slot->claimableLook, &slot->claimedLook, &slot->rewardLook, &slot->checkMark};
                    for (int k = 0; k < 5; ++k)
                        *looks[k] = MenuObject(made.gameObjects[size_t(parts.looks[k])]);
                    slot->amountText = reinterpret_cast<ve::UI::Text*>(MenuScriptOn(made.gameObjects[size_t(parts.amount)], "Text"));
                    slot->owner = page;
                    managed::ListOf<DailyRewardSlot*>(page->slots).Add(slot);
                }
                return true;
            };
        }

        // The collection page: the three tab buttons with their badges, the entry template (a button
        // with its label, new mark and highlight; the page clones it into the list), the list's
        // content, the scroll bar and the slider, the item card (its picture table its own) and the
        // enemy card's place, and the close button.
        void AddCollection(MenuPageBuilder& b, const GameAssetSet& assets, int content)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "CollectionScreen"));
            float badge[4];
            Colour(kLobbyBadgeColour, badge);
            b.Image(content, "CollectionBackground", kScreenWidth * 0.5f, 667, kScreenWidth, 1334, kPanel, true);
            const char* tabMethods[3] = {"ShowEnemyTab", "ShowItemTab", "ShowEffectTab"};
            const char* tabNames[3] = {"CollectionEnemyTab", "CollectionItemTab", "CollectionEffectTab"};
            int tabBadges[3];
            for (int i = 0; i < 3; ++i)
            {
                const int tab = b.Button(content, tabNames[i], 150 + 225.0f * float(i), 1200, 200, 90, kLobbyButtonGrey, content, "CollectionScreen", tabMethods[i]);
                b.Caption(tab, LobbyCaptions::kCollectionTabs[i], 24);
                tabBadges[i] = b.Image(tab, std::string(tabNames[i]) + "Badge", 188, 78, 24, 24, badge, false, false);
            }
            // The list between the slider (left) and the scroll bar (right).
            const int list = b.Rect(content, "CollectionList", 212, 700, 324, 800);
            const int listContent = b.Rect(list, "CollectionListContent", 162, 800, 324, 0);
            // The content hangs from the list's top: at its anchored height 0 (the list scrolled to
            // its top) its first entry is the list's first row.
            GameRect& contentPlace = b.At(listContent).rectPlace;
            contentPlace.pivot = Vector2f(0.5f, 1.0f);
            contentPlace.anchorMin = contentPlace.anchorMax = Vector2f(0.5f, 1.0f);
            contentPlace.position = Vector2f(contentPlace.position.x - 162, contentPlace.position.y - 800);
            // The entries stand one under the other from the list's top.
            b.At(listContent).scripts.push_back(GameStackingGroup(assets, "VerticalLayoutGroup"));
            const int entry = b.Button(content, "CollectionEntryTemplate", 200, 1000, 320, 40, kSlot, -1, "CollectionEntry", "OnClick");
            b.At(entry).active = false;
            b.At(entry).scripts.push_back(GameScriptOf(assets, "CollectionEntry"));
            const int highlight = b.Image(entry, "Highlight", 160, 20, 320, 40, kLook, false, false);
            const int label = b.Figure(entry, "Label", 165, 20, 290, 40, 24, ve::TextAnchor::MiddleLeft);
            const int newMark = b.Image(entry, "NewMark", 305, 30, 16, 16, badge, false, false);
            const int scrollbar = b.ValueControl(content, "CollectionScrollbar", true, 390, 700, 24, 800, content, "CollectionScreen", "OnScrollbarChanged");
            const int slider = b.ValueControl(content, "CollectionSlider", false, 30, 700, 24, 800, content, "CollectionScreen", "OnSliderChanged");
            // The item and effect tabs' card: the kind, the picture, the name, its value and what it does.
            const int card = b.Image(content, "CollectionItemCard", 575, 700, 310, 600, kCollectionCard, false, false);
            b.At(card).scripts.push_back(GameScriptOf(assets, "ItemInfoCard"));
            const int kind = b.Figure(card, "CollectionCardKind", 155, 565, 290, 40, 24, ve::TextAnchor::MiddleCenter);
            const int picture = b.Image(card, "CollectionCardPicture", 155, 420, 200, 200, kPicture);
            const int title = b.Figure(card, "CollectionCardTitle", 155, 280, 290, 50, 30, ve::TextAnchor::MiddleCenter);
            const int bar = b.Image(card, "CollectionCardValue", 155, 235, 260, 20, kMedal);
            const int cardText = b.Figure(card, "CollectionCardDescription", 155, 130, 290, 160, 24, ve::TextAnchor::UpperCenter);
            // The enemy tab's card: the species' name and picture, its two lines and its three figures
            // as bars, each named on its left.
            const int enemyCard = b.Image(content, "CollectionEnemyCard", 575, 700, 310, 600, kCollectionCard, false, false);
            b.At(enemyCard).scripts.push_back(GameScriptOf(assets, "EnemyCard"));
            const int enemyTitle = b.Figure(enemyCard, "CollectionEnemyTitle", 155, 560, 290, 50, 30, ve::TextAnchor::MiddleCenter);
            const int enemyPicture = b.Image(enemyCard, "CollectionEnemyPicture", 155, 420, 200, 200, kCollectionPictureTint);
            const int enemyText = b.Figure(enemyCard, "CollectionEnemyText", 155, 270, 290, 60, 24, ve::TextAnchor::MiddleCenter);
            const int enemyDetail = b.Figure(enemyCard, "CollectionEnemyDetail", 155, 210, 290, 60, 24, ve::TextAnchor::MiddleCenter);
            int enemyBars[3];
            for (int i = 0; i < 3; ++i)
            {
                const float y = 140 - 40.0f * float(i);
                b.Words(enemyCard, "CollectionEnemyWord" + std::to_string(i + 1), 60, y, 100, 30, kEnemyCardFigureWords[i], 24, nullptr,
                        ve::TextAnchor::MiddleRight);
                enemyBars[i] = b.Rect(enemyCard, "CollectionEnemyBar" + std::to_string(i + 1), 200, y, 160, 14);
                b.At(enemyBars[i]).canvasRenderer = true;
                b.At(enemyBars[i]).scripts.push_back(
                    GameFilledImageScript(assets, ve::Color{kMedal[0], kMedal[1], kMedal[2], kMedal[3]}, ve::UI::ImageFillMethod::Horizontal, 1.0f));
            }
            b.Caption(b.Button(content, "CollectionClose", kScreenWidth * 0.5f, 150, 240, 100, kLobbyButtonGrey, content, "CollectionScreen", "Close"),
                      LobbyCaptions::kClose);
            b.At(content).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* page = reinterpret_cast<CollectionScreen*>(MenuScriptOn(&go, "CollectionScreen"));
                if (page == nullptr)
                    return true;
                auto object = [&made](int index) { return MenuObject(made.gameObjects[size_t(index)]); };
                auto text = [&made](int index) { return reinterpret_cast<ve::UI::Text*>(MenuScriptOn(made.gameObjects[size_t(index)], "Text")); };
                auto image = [&made](int index) {
                    return reinterpret_cast<ve::UI::ImageGraphic*>(MenuScriptOn(made.gameObjects[size_t(index)], "Image"));
                };
                auto* template_ = reinterpret_cast<CollectionEntry*>(MenuScriptOn(made.gameObjects[size_t(entry)], "CollectionEntry"));
                auto* itemCard = reinterpret_cast<ItemInfoCard*>(MenuScriptOn(made.gameObjects[size_t(card)], "ItemInfoCard"));
                if (template_ == nullptr || itemCard == nullptr)
                {
                    error = "the collection's entry template or item card has no component";
                    return false;
                }
                page->enemyTabBadge = object(tabBadges[0]);
                page->itemTabBadge = object(tabBadges[1]);
                page->effectTabBadge = object(tabBadges[2]);
                page->entryPrefab = object(entry);
                page->content =
                    reinterpret_cast<ve::RectTransform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(listContent)]->QueryComponent<Transform>()));
                page->itemCard = itemCard;
                page->scrollbar = reinterpret_cast<ve::UI::Scrollbar*>(MenuScriptOn(made.gameObjects[size_t(scrollbar)], "Scrollbar"));
                page->scrollSlider = reinterpret_cast<ve::UI::Slider*>(MenuScriptOn(made.gameObjects[size_t(slider)], "Slider"));
                template_->label = text(label);
                template_->newMark = object(newMark);
                template_->highlight = object(highlight);
                itemCard->titleText = text(title);
                itemCard->descriptionText = text(cardText);
                itemCard->picture = image(picture);
                itemCard->valueBar = image(bar);
                itemCard->kindText = text(kind);
                itemCard->pictureSource = itemCard;  // the collection sets the key it shows
                itemCard->pictures = GameItemCardPictures();
                auto* speciesCard = reinterpret_cast<EnemyCard*>(MenuScriptOn(made.gameObjects[size_t(enemyCard)], "EnemyCard"));
                if (speciesCard == nullptr)
                {
                    error = "the collection's enemy card has no component";
                    return false;
                }
                // The collection sets the species it shows; the pictures are the card's own.
                speciesCard->masterCard = speciesCard;
                speciesCard->titleText = text(enemyTitle);
                speciesCard->descriptionText = text(enemyText);
                speciesCard->detailText = text(enemyDetail);
                speciesCard->picture = image(enemyPicture);
                speciesCard->barA = image(enemyBars[0]);
                speciesCard->barB = image(enemyBars[1]);
                speciesCard->barC = image(enemyBars[2]);
                speciesCard->pictures = GameEnemyCardPictures();
                page->enemyCard = speciesCard;
                itemCard->valueBar->m_Type = ve::UI::ImageType::Filled;
                return true;
            };
        }

        // The statistics page: its scrolled page with the tab panels, the headline texts, the three
        // sections stacked downward with their contents, totals and counters, the badge, the
        // overlay, the back button and the trophy room's button.
        void AddStatistics(MenuPageBuilder& b, const GameAssetSet& assets, int content)
        {
            b.At(content).scripts.push_back(GameScriptOf(assets, "LeaderboardPanel"));
            b.Image(content, "StatisticsBackground", kScreenWidth * 0.5f, 667, kScreenWidth, 1334, kPanel, true);
            b.Words(content, "StatisticsTitle", kScreenWidth * 0.5f, 1275, 600, 70, LobbyCaptions::kStatisticsTitle, 44);
            // The page: the current tab's heading, the three headline figures under their words and
            // the three sections stacked downward (page pixels from its bottom left).
            // The page hangs from its top edge and everything on it from its top left, so that when
            // an open section makes the page taller it grows downward and nothing above moves.
            constexpr float kPageHeight = 680;
            const int page = b.Rect(content, "StatisticsPage", kScreenWidth * 0.5f, 760 + kPageHeight * 0.5f, 700, kPageHeight);
            b.At(page).rectPlace.pivot = Vector2f(0.5f, 1);
            auto fromTop = [&b](int index) {
                GameRect& place = b.At(index).rectPlace;
                place.anchorMin = place.anchorMax = Vector2f(0, 1);
                place.position.y -= kPageHeight;
                return index;
            };
            int tabs[3];
            for (int i = 0; i < 3; ++i)
            {
                tabs[i] = fromTop(b.Rect(page, "StatisticsTab" + std::to_string(i + 1), 350, 340, 700, kPageHeight, i == 0));
                b.Words(tabs[i], "StatisticsTabHeading" + std::to_string(i + 1), 350, 650, 680, 50, LobbyCaptions::kStatisticsTabHeadings[i], 30,
                        kStatisticsWordColour);
                b.Caption(b.Button(content, "StatisticsTabButton" + std::to_string(i + 1), 150 + 225.0f * float(i), 1180, 210, 80, kLobbyButtonGrey, content,
                                   "LeaderboardPanel", "SelectTab", i),
                          LobbyCaptions::kStatisticsTabs[i], 26);
            }
            int headline[3];
            for (int i = 0; i < 3; ++i)
            {
                const float x = 120 + 230.0f * float(i);
                fromTop(b.Words(page, std::string("StatisticsHeadlineLabel") + std::to_string(i + 1), x, 592, 220, 36, LobbyCaptions::kStatisticsHeadlines[i],
                                24, kStatisticsWordColour));
                const char* names[3] = {"StatisticsGamesPlayed", "StatisticsBestScore", "StatisticsLastScore"};
                headline[i] = fromTop(b.Figure(page, names[i], x, 548, 220, 52, 40, ve::TextAnchor::MiddleCenter));
            }
            const int played = headline[0], best = headline[1], last = headline[2];
            const int counts[3] = {5, 4, 6};
            constexpr float kRow = 36;
            const float heights[3] = {kRow * 5, kRow * 4, kRow * 6};
            struct SectionParts
            {
                int section, arrow, contentObject, total;
                std::vector<int> texts;
            };
            std::vector<SectionParts> sections;
            int kind = 0;
            for (int s = 0; s < 3; ++s)
            {
                SectionParts parts;
                const std::string prefix = "StatisticsSection" + std::to_string(s + 1);
                parts.section = fromTop(b.Rect(page, prefix, 350, 470 - 70.0f * float(s), 700, 70));
                const char* toggles[3] = {"ToggleSection1", "ToggleSection2", "ToggleSection3"};
                b.Button(parts.section, prefix + "Header", 350, 35, 696, 64, kLobbyButtonGrey, content, "LeaderboardPanel", toggles[s]);
                // The arrow "<" turned: to the right while the section is closed, down while open.
                parts.arrow = b.Words(parts.section, prefix + "Arrow", 45, 35, 40, 40, "<", 30, kArrow);
                b.At(parts.arrow).rotation = EulerToQuaternion(Vector3f(0, 0, 3.14159265f));
                b.Words(parts.section, prefix + "Family", 250, 35, 320, 50, LobbyCaptions::kStatisticsFamilies[s], 26, nullptr, ve::TextAnchor::MiddleLeft);
                b.Words(parts.section, prefix + "TotalLabel", 520, 35, 120, 50, LobbyCaptions::kStatisticsTotal, 24, kStatisticsWordColour,
                        ve::TextAnchor::MiddleRight);
                parts.total = b.Figure(parts.section, prefix + "Total", 630, 35, 100, 50, 28, ve::TextAnchor::MiddleRight);
                parts.contentObject = b.Rect(parts.section, prefix + "Content", 350, -heights[s] * 0.5f, 700, heights[s], false);
                for (int t = 0; t < counts[s]; ++t, ++kind)
                {
                    const float y = heights[s] - kRow * 0.5f - kRow * float(t);
                    b.Words(parts.contentObject, prefix + "Name" + std::to_string(t + 1), 270, y, 360, kRow, GameNames::kEnemyKeys[kind], 24, nullptr,
                            ve::TextAnchor::MiddleLeft);
                    parts.texts.push_back(b.Figure(parts.contentObject, prefix + "Counter" + std::to_string(t + 1), 580, y, 140, kRow, 24,
                                                   ve::TextAnchor::MiddleRight));
                }
                sections.push_back(parts);
            }
            float badge[4];
            Colour(kLobbyBadgeColour, badge);
            const int signedIn = b.Image(content, "StatisticsSignedInBadge", 665, 1285, 150, 44, badge, false, false);
            b.Caption(signedIn, LobbyCaptions::kSignedIn, 24, kBadgeWords);
            const int overlay = b.Rect(content, "StatisticsLeaderboardOverlay", kScreenWidth * 0.5f, 667, kScreenWidth, 1334, false);
            b.Caption(b.Button(content, "StatisticsBack", kScreenWidth * 0.5f, 100, 240, 90, kLobbyButtonGrey, content, "LeaderboardPanel", "Back"),
                      LobbyCaptions::kBack);
            // Right of Back, under the lowest counter of three open sections: the way to the trophy room.
            b.Caption(b.Button(content, "StatisticsTrophies", 625, 100, 210, 90, kLobbyButtonGrey, content, "LeaderboardPanel",
                               "OpenLinkedScreen"),
                      LobbyCaptions::kTrophies);
            b.At(content).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* panel = reinterpret_cast<LeaderboardPanel*>(MenuScriptOn(&go, "LeaderboardPanel"));
                if (panel == nullptr)
                    return true;
                if (panel->tabPanels == nullptr || panel->sectionArrows == nullptr || panel->family1Texts == nullptr || panel->family2Texts == nullptr ||
                    panel->family3Texts == nullptr)
                {
                    error = "the statistics page's lists are missing";
                    return false;
                }
                auto object = [&made](int index) { return MenuObject(made.gameObjects[size_t(index)]); };
                auto text = [&made](int index) { return reinterpret_cast<ve::UI::Text*>(MenuScriptOn(made.gameObjects[size_t(index)], "Text")); };
                auto rect = [&made](int index) {
                    return reinterpret_cast<ve::RectTransform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(index)]->QueryComponent<Transform>()));
                };
                for (int i = 0; i < 3; ++i)
                    managed::ListOf<ve::GameObject*>(panel->tabPanels).Add(object(tabs[i]));
                panel->gamesPlayedText = text(played);
                panel->bestScoreText = text(best);
                panel->lastScoreText = text(last);
                panel->page = rect(page);
                panel->leaderboardOverlay = object(overlay);
                panel->signedInBadge = object(signedIn);
                managed::ListObject* families[3] = {panel->family1Texts, panel->family2Texts, panel->family3Texts};
                ve::UI::Text** totals[3] = {&panel->family1TotalText, &panel->family2TotalText, &panel->family3TotalText};
                ve::GameObject** contents[3] = {&panel->section1Content, &panel->section2Content, &panel->section3Content};
                float* sectionHeights[3] = {&panel->section1Height, &panel->section2Height, &panel->section3Height};
                for (int s = 0; s < 3; ++s)
                {
                    const SectionParts& parts = sections[size_t(s)];
                    managed::ListOf<ve::Transform*>(panel->sectionArrows)
                        .Add(reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(parts.arrow)]->QueryComponent<Transform>())));
                    *totals[s] = text(parts.total);
                    *contents[s] = object(parts.contentObject);
                    *sectionHeights[s] = heights[s];
                    for (int t : parts.texts)
                        managed::ListOf<ve::UI::Text*>(families[s]).Add(text(t));
                }
                panel->section2 = rect(sections[1].section);
                panel->section3 = rect(sections[2].section);
                return true;
            };
        }
    }

    void SetGameDeveloperCoinsButtonOn(bool on) { g_DeveloperCoinsButtonOn = on; }

    void AddMenuPages(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
    {
        MenuPageBuilder builder(scene, assets);
        const int lobby = parts.ContentOf(GameNames::kMenuScreen);
        const int daily = parts.ContentOf(GameNames::kDailyRewardScreen);
        const int statistics = parts.ContentOf(GameNames::kStatisticsScreen);
        const int collection = parts.ContentOf(GameNames::kCollectionScreen);
        const int shop = parts.ContentOf(GameNames::kShopScreen);
        if (lobby < 0 || daily < 0 || statistics < 0 || collection < 0 || shop < 0)
            return;
        builder.At(shop).scripts.push_back(GameScriptOf(assets, "ShopScreen"));
        AddDailyReward(builder, assets, daily);
        AddStatistics(builder, assets, statistics);
        AddCollection(builder, assets, collection);
        AddLobby(builder, assets, lobby, daily, collection, shop);

        GameSceneObject events;
        events.name = "EventSystem";
        events.parent = parts.root;
        events.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.EventSystem"));
        events.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.StandaloneInputModule"));
        scene.Add(events);

        // The level view: it looks at the menu's camera and spins its part on the game clock.
        GameSceneObject view;
        view.name = "LevelView";
        view.position = Vector3f(0, 1.0f, 0);
        view.scripts.push_back(GameScriptOf(assets, "LevelViewSpinner"));
        const int viewIndex = scene.Add(view);
        GameSceneObject part;
        part.name = "LevelViewPart";
        part.parent = viewIndex;
        const int partIndex = scene.Add(part);
        scene.objects[size_t(viewIndex)].link = [partIndex](const GameSceneObjects& made, GameObject& go, std::string& error) {
            auto* spinner = reinterpret_cast<LevelViewSpinner*>(MenuScriptOn(&go, "LevelViewSpinner"));
            if (spinner == nullptr)
                return true;
            GameObject* camera = made.Named("Main Camera");
            if (camera == nullptr)
            {
                error = "the menu has no Main Camera for its level view to look at";
                return false;
            }
            spinner->lookTarget = reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(camera->QueryComponent<Transform>()));
            spinner->spinner =
                reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(partIndex)]->QueryComponent<Transform>()));
            return true;
        };
    }

    void AddGameCharacterStage(GameSceneDescription& scene, const GameAssetSet& assets, const Vector3f& position, float yawDegrees)
    {
        GameSceneObject stage;
        stage.name = kCharacterStageObject;
        stage.scripts.push_back(GameScriptOf(assets, "CharacterStage"));
        const int stageIndex = scene.Add(stage);
        std::vector<int> figures;
        for (int character = 0; character < int(std::size(GameNames::kCharacterKeys)); ++character)
            figures.push_back(AddGameStageFigure(scene, assets, character, position, yawDegrees, stageIndex, character == 0));
        scene.objects[size_t(stageIndex)].link = [figures](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* self = reinterpret_cast<CharacterStage*>(MenuScriptOn(&go, "CharacterStage"));
            if (self == nullptr)
                return true;
            for (size_t character = 0; character < figures.size(); ++character)
            {
                auto* entry = static_cast<NamedGameObject*>(managed::ObjectNew(managed::ClassOf<NamedGameObject>()));
                entry->name = managed::StringNew(GameNames::kCharacterKeys[character]);
                entry->target = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(figures[character])]));
                managed::ListOf<NamedGameObject*>(self->figures).Add(entry);
            }
            return true;
        };
    }
}
