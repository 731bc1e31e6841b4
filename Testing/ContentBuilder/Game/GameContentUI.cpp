#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/ScreenFocus.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/ImageMesh.h"
#include "ManagedApi/UI/ScrollRect.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameDefinitions.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentTutorial.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Every screen of the names table, in the order the stack lists them after the first.
        const char* const kGameUIScreens[] = {
            GameNames::kMenuScreen,    GameNames::kHudScreen,      GameNames::kLoadingScreen,  GameNames::kPauseScreen,
            GameNames::kCountdownScreen, GameNames::kContinueScreen, GameNames::kDefeatScreen,
            GameNames::kLevelEndScreen, GameNames::kOptionsScreen,  GameNames::kShopScreen,    GameNames::kDebugScreen,
            GameNames::kRunStartScreen, GameNames::kProfileScreen,
            GameNames::kAchievementScreen, GameNames::kPopupScreen, GameNames::kNoticeScreen,
            GameNames::kInventoryScreen,
            GameNames::kDailyRewardScreen, GameNames::kCollectionScreen, GameNames::kStatisticsScreen,
            GameCards::kCardScreen, GameNames::kPowerUpCardScreen,
        };
        // The screens shown over a main page; the others are main pages.
        // The countdown too: its digits count over the run's HUD, which it opens as it starts.
        const char* const kGameUIOverlays[] = {GameNames::kLoadingScreen, GameNames::kPopupScreen, GameNames::kNoticeScreen,
                                               GameNames::kPauseScreen, GameNames::kCountdownScreen, GameNames::kDailyRewardScreen, GameNames::kCollectionScreen,
                                               GameCards::kCardScreen, GameNames::kPowerUpCardScreen};
        constexpr float kGameUIFadeSeconds = 0.2f;

        bool UIIsOverlay(const std::string& name)
        {
            for (const char* overlay : kGameUIOverlays)
                if (name == overlay)
                    return true;
            return false;
        }

        // The lobby's own pages, which play the menu's music; every other page (the run's, and the
        // options and debug pages a run can open too) leaves the music that plays.
        const char* const kGameUIMenuMusicPages[] = {GameNames::kMenuScreen,    GameNames::kRunStartScreen,
                                                     GameNames::kShopScreen,    GameNames::kProfileScreen,     GameNames::kAchievementScreen,
                                                     GameNames::kInventoryScreen, GameNames::kStatisticsScreen};

        const char* UIMusicOf(const std::string& name)
        {
            for (const char* page : kGameUIMenuMusicPages)
                if (name == page)
                    return GameNames::kMenuMusic;
            return "";
        }

        // The script instance of the class on the game object, null when it has none.
        template <class T>
        T* UIScriptOn(GameObject* go, const char* className)
        { return static_cast<T*>(GameScriptInstanceOn(go, className)); }

        namespace ve = VeltoEngine;

        std::vector<Object*> g_UIPreload;
        GameObject* g_UICardPrefab = nullptr;
        // A white sprite: a filled image fills only with one, a plain image shows its colour through it.
        Sprite* g_UIWhiteSprite = nullptr;

        GameObject* UIChild(GameObject& parent, const char* name)
        {
            Transform* transform = parent.QueryComponent<Transform>();
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (std::string(transform->GetChild(i).GetGameObject().GetName()) == name)
                    return &transform->GetChild(i).GetGameObject();
            return nullptr;
        }
        template <class T>
        T* UIWrapper(Object* object)
        {
            return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
        }
        ve::Transform* UITransformOf(GameObject* go) { return UIWrapper<ve::Transform>(go->QueryComponent<Transform>()); }

        GameSceneObject UIObject(const char* name, int parent, Vector3f position = Vector3f(0, 0, 0))
        {
            GameSceneObject object;
            object.name = name;
            object.parent = parent;
            object.position = position;
            object.rect = true;
            return object;
        }

        // A rect anchored at one point of its parent, its pivot at the anchored position, of the size.
        GameSceneObject UIAnchored(const std::string& name, int parent, Vector2f anchor, Vector2f position, Vector2f size)
        {
            GameSceneObject object;
            object.name = name;
            object.parent = parent;
            object.rect = true;
            object.rectPlaced = true;
            object.rectPlace.anchorMin = object.rectPlace.anchorMax = anchor;
            object.rectPlace.size = size;
            object.rectPlace.position = position;
            return object;
        }

        // A rect placed at the centre of its parent (the place its centre's offset from there), of the
        // size.
        GameSceneObject UICentred(const char* name, int parent, float x, float y, float width, float height)
        {
            return UIAnchored(name, parent, Vector2f(0.5f, 0.5f), Vector2f(x, y), Vector2f(width, height));
        }

        // Makes the object a flat-coloured image without a sprite that does not take the pointer.
        void UIMakeImage(GameSceneObject& object, const GameAssetSet& assets, const int rgb[3])
        {
            object.canvasRenderer = true;
            object.scripts.push_back(GameFlatImageScript(assets, {float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f, 1.0f}));
        }
        GameSceneObject UIImage(const GameAssetSet& assets, const char* name, int parent, float x, float y, float width, float height, const int rgb[3])
        {
            GameSceneObject object = UICentred(name, parent, x, y, width, height);
            UIMakeImage(object, assets, rgb);
            return object;
        }
        // A text in the game's font, which does not take the pointer.
        GameSceneObject UIText(const GameAssetSet& assets, const char* name, int parent, float x, float y, float width, float height)
        {
            GameSceneObject object = UICentred(name, parent, x, y, width, height);
            object.canvasRenderer = true;
            object.scripts.push_back(GameLabelScript(assets));
            return object;
        }

        const int kUIWhite[3] = {255, 255, 255};
        const int kUIMarkColour[3] = {240, 200, 60};
        const int kUIMedalColour[3] = {215, 150, 50};
        const int kUIBarColour[3] = {90, 210, 230};

        // The trophy room's headers, each on its closed marker, and their markers (world places under
        // an untransformed canvas).
        // Each header's name stands kAchievementHeaderAbove over it, in a box as wide as the name
        // needs: closed, the three names side by side over the piles (the third, which has no cards,
        // between them); open, in a row below the open row of cards and its scroll bar, each over its
        // pile: the other category's pile travels with its header and so lies clear of the row.
        struct UIHeaderPlace
        {
            const char* header;
            const char* tab;
            const char* closed;
            const char* open;
            Vector3f closedAt;
            Vector3f openAt;
            float nameWidth;
            bool clickable;
        };
        const UIHeaderPlace kUIHeaders[] = {
            {"AchievementHeader", GameNames::kAchievementTabName, "AchievementClosed", "AchievementOpen", Vector3f(kAchievementPileX, kCardPileY, 0),
             Vector3f(-250, kCardOpenPileY, 0), 220, true},
            {"LevelHeader", GameNames::kLevelTabName, "LevelClosed", "LevelOpen", Vector3f(kLevelPileX, kCardPileY, 0), Vector3f(0, kCardOpenPileY, 0),
             140, true},
            // Shown in its off look and answering no click: it opens nothing.
            {"ThirdHeader", GameNames::kThirdTabName, "ThirdClosed", "ThirdOpen", Vector3f(0, kCardPileY, 0), Vector3f(250, kCardOpenPileY, 0), 130,
             false},
        };
        const float kUIHeaderColour[4] = {0.2f, 0.25f, 0.4f, 1};
        const VeltoEngine::Color kUIHeaderOn{1.0f, 1.0f, 1.0f, 1.0f};
        const VeltoEngine::Color kUIHeaderOff{0.55f, 0.55f, 0.6f, 1.0f};

        bool UILinkRoom(GameObject& go, std::string& error)
        {
            auto* room = UIScriptOn<AchievementScreen>(&go, "AchievementScreen");
            if (room == nullptr)
                return true;
            GameObject* view = UIChild(go, "RowView");
            GameObject* viewport = view != nullptr ? UIChild(*view, "RowViewport") : nullptr;
            GameObject* row = viewport != nullptr ? UIChild(*viewport, "Row") : nullptr;
            GameObject* cards = row != nullptr ? UIChild(*row, "Cards") : nullptr;
            GameObject* bar = UIChild(go, "RowScrollbar");
            GameObject* handle = bar != nullptr ? UIChild(*bar, "RowScrollbarHandle") : nullptr;
            auto* scroll = view != nullptr ? UIScriptOn<ve::UI::ScrollRect>(view, "ScrollRect") : nullptr;
            auto* scrollbar = bar != nullptr ? UIScriptOn<ve::UI::Scrollbar>(bar, "Scrollbar") : nullptr;
            if (cards == nullptr || scroll == nullptr || scrollbar == nullptr || handle == nullptr || g_UICardPrefab == nullptr)
            {
                error = "the trophy room has no row view with its Row, Cards and scroll bar, or no card prefab";
                return false;
            }
            room->cardPrefab = UIWrapper<ve::GameObject>(g_UICardPrefab);
            room->cardContainer = UITransformOf(cards);
            room->content = UIWrapper<ve::RectTransform>(row->QueryComponent<Transform>());
            // The row scrolls sideways only, within its ends, its bar under it while there is a row to
            // scroll: with no category open the row is no wider than its view and the bar hides.
            scroll->m_Content = room->content;
            scroll->m_Viewport = UIWrapper<ve::RectTransform>(viewport->QueryComponent<Transform>());
            scroll->m_Horizontal = true;
            scroll->m_Vertical = false;
            scroll->m_MovementType = ve::UI::ScrollRectMovementType::Clamped;
            scroll->m_HorizontalScrollbar = scrollbar;
            scroll->m_HorizontalScrollbarVisibility = ve::UI::ScrollbarVisibility::AutoHide;
            scrollbar->m_HandleRect = UIWrapper<ve::RectTransform>(handle->QueryComponent<Transform>());
            scrollbar->m_Direction = ve::UI::ScrollbarDirection::LeftToRight;
            scrollbar->m_TargetGraphic = UIScriptOn<ve::UI::Graphic>(handle, "Image");
            room->scrollbar = scrollbar;
            AchievementTabButton** headers[] = {&room->achievementHeader, &room->levelHeader, &room->thirdHeader};
            ve::Transform** closed[] = {&room->achievementClosedMarker, &room->levelClosedMarker, &room->thirdClosedMarker};
            ve::Transform** open[] = {&room->achievementOpenMarker, &room->levelOpenMarker, &room->thirdOpenMarker};
            for (size_t i = 0; i < 3; ++i)
            {
                GameObject* header = UIChild(go, kUIHeaders[i].header);
                GameObject* closedMarker = UIChild(go, kUIHeaders[i].closed);
                GameObject* openMarker = UIChild(go, kUIHeaders[i].open);
                if (header == nullptr || closedMarker == nullptr || openMarker == nullptr)
                {
                    error = std::string("the trophy room misses ") + kUIHeaders[i].header + " or its markers";
                    return false;
                }
                *headers[i] = UIScriptOn<AchievementTabButton>(header, "AchievementTabButton");
                *closed[i] = UITransformOf(closedMarker);
                *open[i] = UITransformOf(openMarker);
            }
            return true;
        }

        void UIAddRoom(GameSceneDescription& scene, const GameAssetSet& assets, int content)
        {
            // The room and its card container stretch over the content; the headers and markers are
            // places from its centre.
            GameSceneObject room = UIObject("Room", content);
            room.rectPlaced = true;
            room.scripts.push_back(GameScriptOf(assets, "AchievementScreen"));
            room.finish = [](const MakeBuiltObject&, GameObject& go, std::string& error) { return UILinkRoom(go, error); };
            // The trophies' pictures by their keys: each achievement's medal and each level's picture
            // (the cards and the popup's banner show them).
            room.link = [](const GameSceneObjects&, GameObject& go, std::string&) {
                auto* screen = UIScriptOn<AchievementScreen>(&go, "AchievementScreen");
                if (screen == nullptr || screen->icons == nullptr)
                    return true;
                auto add = [screen](const char* key, Sprite* picture) {
                    if (picture != nullptr)
                        managed::ListOf<NamedSprite*>(screen->icons).Add(NewNamedSprite(managed::StringNew(key), UIWrapper<ve::Sprite>(picture)));
                };
                for (const char* key : GameNames::kAchievementKeys)
                    add(key, GameUIPicture(GameAchievementPictureName(key)));
                for (const char* key : GameNames::kLevelKeys)
                    add(key, GameUIPicture(GameLevelPictureName(key)));
                return true;
            };
            const int roomIndex = scene.Add(room);
            GameUIBuilder b(scene, assets);
            // The open row is the content of a scroll view: a band across the screen over the piles,
            // whose viewport clips the cards, dragged sideways (its clear image takes the pointer) and
            // scrolled by its bar under it. The content ("Row") starts at the band's left edge; the
            // card container in it stands at the screen's middle however wide the row grows, so the
            // piles lie where the headers are and an open row's cards from rowStartX on. The band is as
            // wide as the closed row (a little wider than the screen), so that a closed row has
            // nothing to scroll.
            const float clear[4] = {0, 0, 0, 0};
            constexpr float viewWidth = AchievementLayout::kCollapsedWidth;
            const int view = b.Image(roomIndex, "RowView", 0, kCardPileY, viewWidth, kCardRowViewHeight, clear, true, true, true);
            b.At(view).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.ScrollRect"));
            const int viewport = b.Rect(view, "RowViewport", 0, 0, 0, 0, true, true);
            b.At(viewport).rectPlace.anchorMin = Vector2f(0, 0);
            b.At(viewport).rectPlace.anchorMax = Vector2f(1, 1);
            b.At(viewport).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.RectMask2D"));
            const int row = b.Rect(viewport, "Row", 0, 0, AchievementLayout::kCollapsedWidth, kCardRowViewHeight, true, true);
            b.At(row).rectPlace.anchorMin = b.At(row).rectPlace.anchorMax = b.At(row).rectPlace.pivot = Vector2f(0, 0.5f);
            const int cards = b.Rect(row, "Cards", viewWidth * 0.5f, 0, 0, 0, true, true);
            b.At(cards).rectPlace.anchorMin = b.At(cards).rectPlace.anchorMax = Vector2f(0, 0.5f);
            const float track[4] = {0.2f, 0.25f, 0.4f, 0.8f};
            const float knob[4] = {0.75f, 0.8f, 0.95f, 1};
            const int bar = b.Image(roomIndex, "RowScrollbar", 0, kCardRowBarY, kGameUIReferenceWidth - 50, kCardRowBarHeight, track, true, true, true);
            b.At(bar).scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.Scrollbar"));
            // The bar places its handle by the handle's anchors.
            const int handle = b.Image(bar, "RowScrollbarHandle", 0, 0, 0, 0, knob, true, true, true);
            b.At(handle).rectPlace.anchorMin = Vector2f(0, 0);
            b.At(handle).rectPlace.anchorMax = Vector2f(1, 1);
            auto marker = [roomIndex](const char* name, Vector3f at) { return UICentred(name, roomIndex, at.x, at.y, 10, 10); };
            for (const UIHeaderPlace& place : kUIHeaders)
            {
                GameSceneObject header = marker(place.header, place.closedAt);
                GameScript tab = GameScriptOf(assets, "AchievementTabButton");
                const std::string tabName = place.tab;
                tab.fields = [tabName](MonoBehaviour& behaviour) {
                    auto* button = static_cast<AchievementTabButton*>(behaviour.GetInstance());
                    button->tabName = managed::StringNew(tabName.c_str());
                    button->onColor = kUIHeaderOn;
                    button->offColor = kUIHeaderOff;
                };
                header.scripts.push_back(tab);
                const int headerIndex = scene.Add(header);
                // The name's box, from the marker's bottom left corner; a click on it opens the tab.
                const std::string nameObject = std::string(place.header) + "Name";
                const float x = 5, y = 5 + kAchievementHeaderAbove;
                const int name = place.clickable ? b.Button(headerIndex, nameObject, x, y, place.nameWidth, kAchievementHeaderHeight, kUIHeaderColour,
                                                            headerIndex, "AchievementTabButton", "OnClick")
                                                 : b.Image(headerIndex, nameObject, x, y, place.nameWidth, kAchievementHeaderHeight, kUIHeaderColour);
                const int label = b.Caption(name, place.tab, kAchievementHeaderSize);
                b.At(headerIndex).link = [name, label](const GameSceneObjects& made, GameObject& go, std::string&) {
                    auto* button = UIScriptOn<AchievementTabButton>(&go, "AchievementTabButton");
                    if (button == nullptr)
                        return true;
                    button->image = UIScriptOn<ve::UI::ImageGraphic>(made.gameObjects[size_t(name)], "Image");
                    button->label = UIScriptOn<ve::UI::Graphic>(made.gameObjects[size_t(label)], "Text");
                    return true;
                };
                scene.Add(marker(place.closed, place.closedAt));
                scene.Add(marker(place.open, place.openAt));
            }
            // The room's Back at the bottom, where the statistics page has its own: it closes an open
            // category, and with both piles closed leads back to the page. A touch screen has no
            // Escape key, so without it the room could not be left.
            b.Caption(b.Button(roomIndex, "RoomBack", kGameUIReferenceWidth * 0.5f, 100, 240, 90, kLobbyButtonGrey, roomIndex, "AchievementScreen", "Back"),
                      LobbyCaptions::kBack);
        }

        void UIAddPopup(GameSceneDescription& scene, const GameAssetSet& assets, int canvas)
        {
            // Stretched over the canvas; the banner hangs from its top edge.
            GameSceneObject popup = UIObject("PopupBanner", canvas);
            popup.rectPlaced = true;
            popup.scripts.push_back(GameScriptOf(assets, "AchievementPopup"));
            popup.finish = [](const MakeBuiltObject&, GameObject& go, std::string& error) {
                auto* banner = UIScriptOn<AchievementPopup>(&go, "AchievementPopup");
                GameObject* panel = UIChild(go, "Banner");
                GameObject* title = panel != nullptr ? UIChild(*panel, "Title") : nullptr;
                GameObject* detail = panel != nullptr ? UIChild(*panel, "Detail") : nullptr;
                GameObject* icon = panel != nullptr ? UIChild(*panel, "Icon") : nullptr;
                if (title == nullptr || detail == nullptr || icon == nullptr)
                {
                    error = "the popup banner has no Banner child with its Title, Detail and Icon";
                    return false;
                }
                if (banner == nullptr)
                    return true;
                banner->panel = UIWrapper<ve::RectTransform>(panel->QueryComponent<Transform>());
                banner->titleText = UIScriptOn<ve::UI::Text>(title, "Text");
                banner->detailText = UIScriptOn<ve::UI::Text>(detail, "Text");
                banner->iconImage = UIScriptOn<ve::UI::ImageGraphic>(icon, "Image");
                return true;
            };
            // The banner's pictures come from the trophy room's icons.
            popup.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* banner = UIScriptOn<AchievementPopup>(&go, "AchievementPopup");
                if (banner != nullptr)
                    banner->iconSource = UIScriptOn<AchievementScreen>(made.Named("Room"), "AchievementScreen");
                return true;
            };
            const int popupIndex = scene.Add(popup);
            GameSceneObject panel = UICentred("Banner", popupIndex, kPopupBannerX, AchievementPresentation::kHiddenY, kPopupBannerWidth, kPopupBannerHeight);
            panel.rectPlace.anchorMin = panel.rectPlace.anchorMax = Vector2f(0.5f, 1.0f);
            UIMakeImage(panel, assets, kPopupBannerColour);
            const int panelIndex = scene.Add(panel);
            // The medal at the banner's left, its words beside it.
            const float iconX = 50 - kPopupBannerWidth * 0.5f, wordsX = 50, wordsWidth = kPopupBannerWidth - 140;
            // Both lines at least as large as the HUD's figures, each on a row of its own.
            GameSceneObject title = UIText(assets, "Title", panelIndex, wordsX, 22, wordsWidth, kPopupBannerLineHeight);
            title.scripts.back() = GameSizedLabelScript(assets, kPopupBannerTitleSize, VeltoEngine::TextAnchor::MiddleCenter);
            scene.Add(title);
            GameSceneObject detail = UIText(assets, "Detail", panelIndex, wordsX, -24, wordsWidth, kPopupBannerLineHeight);
            detail.scripts.back() = GameSizedLabelScript(assets, kPopupBannerDetailSize, VeltoEngine::TextAnchor::MiddleCenter);
            scene.Add(detail);
            scene.Add(UIImage(assets, "Icon", panelIndex, iconX, 0, 80, 80, kUIWhite));
        }

        // A screen's fields: its name, main page or overlay, the fades, and for a main page a Close
        // rule for every other main page.
        GameScript UIScreenScript(const GameAssetSet& assets, const std::string& name)
        {
            GameScript script = GameScriptOf(assets, "UIScreen");
            script.fields = [name](MonoBehaviour& behaviour) {
                auto* screen = static_cast<UIScreen*>(behaviour.GetInstance());
                screen->screenName = managed::StringNew(name.c_str());
                screen->isMainScreen = !UIIsOverlay(name);
                screen->musicTrack = managed::StringNew(UIMusicOf(name));
                screen->useFade = true;
                screen->fadeInTime = kGameUIFadeSeconds;
                screen->fadeOutTime = kGameUIFadeSeconds;
                managed::ListOf<ScreenRule*> rules(screen->rules);
                // The pause overlay goes with the run it paused: any page that opens (the countdown
                // that resumes it, the lobby it quits to) closes it.
                if (name == GameNames::kPauseScreen)
                {
                    for (const char* other : kGameUIScreens)
                        if (!UIIsOverlay(other))
                            rules.Add(NewScreenRule(managed::StringNew(other), kScreenRuleClose));
                    return;
                }
                if (!screen->isMainScreen)
                    return;
                for (const char* other : kGameUIScreens)
                    if (name != other && !UIIsOverlay(other))
                        rules.Add(NewScreenRule(managed::StringNew(other), kScreenRuleClose));
            };
            return script;
        }
    }

    namespace
    {
        std::map<std::string, Sprite*> g_UIPictures;
        std::vector<Object*> g_PicturePreload;

        // The pictures' colours, one per index (wrapping round).
        constexpr TexelColour kPictureColours[] = {{240, 90, 60, 255},  {250, 200, 40, 255}, {90, 200, 90, 255},  {60, 170, 240, 255},
                                                   {170, 100, 240, 255}, {240, 110, 190, 255}, {60, 220, 200, 255}, {220, 150, 80, 255}};

        TexelColour PictureColour(size_t index) { return kPictureColours[index % std::size(kPictureColours)]; }
        TexelColour Lighter(TexelColour c) { return TexelColour{uint8_t((c.r + 255) / 2), uint8_t((c.g + 255) / 2), uint8_t((c.b + 255) / 2), 255}; }
        constexpr TexelColour kPictureClear = {0, 0, 0, 0};
        constexpr TexelColour kPictureDark = {kGameUpgradePictureBackdrop[0], kGameUpgradePictureBackdrop[1], kGameUpgradePictureBackdrop[2], 255};

        bool InDisc(int x, int y, float cx, float cy, float radius)
        {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            return dx * dx + dy * dy <= radius * radius;
        }

        // An item: a disc in its colour with a lighter centre.
        TexelFunction ItemPicture(TexelColour colour)
        {
            return [colour](int x, int y) {
                const float c = kGamePictureSize * 0.5f;
                if (InDisc(x, y, c, c, c * 0.4f))
                    return Lighter(colour);
                return InDisc(x, y, c, c, c - 2.0f) ? colour : kPictureClear;
            };
        }

        // An achievement: a medal, a gold disc with a ring in its colour and a lighter middle.
        TexelFunction MedalPicture(TexelColour colour)
        {
            return [colour](int x, int y) {
                const float c = kGamePictureSize * 0.5f;
                constexpr TexelColour gold = {245, 200, 60, 255};
                if (InDisc(x, y, c, c, c * 0.35f))
                    return Lighter(gold);
                if (InDisc(x, y, c, c, c * 0.6f))
                    return colour;
                return InDisc(x, y, c, c, c - 2.0f) ? gold : kPictureClear;
            };
        }

        // An upgrade (a gun): on a dark square its barrel across and its grip below, in its colour;
        // its number in dots along the bottom edge (one to four), so that neighbours differ in shape too.
        TexelFunction UpgradePicture(TexelColour colour, size_t index)
        {
            return [colour, index](int x, int y) {
                const int n = kGamePictureSize;
                if (x < 1 || y < 1 || x >= n - 1 || y >= n - 1)
                    return kPictureClear;
                if (y >= n / 2 && y < n / 2 + 6 && x >= 4 && x < n - 4)
                    return colour;
                if (y >= n / 4 && y < n / 2 && x >= 8 && x < 13)
                    return colour;
                const size_t dots = index % 4 + 1;
                if (y >= 3 && y < 6)
                    for (size_t d = 0; d < dots; ++d)
                        if (x >= int(18 + 3 * d) && x < int(20 + 3 * d))
                            return Lighter(colour);
                return kPictureDark;
            };
        }

        // A character: a figure (its head and body) in its colour; one not owned yet in grey.
        TexelFunction CharacterPicture(TexelColour colour, bool owned)
        {
            if (!owned)
            {
                const uint8_t grey = uint8_t((int(colour.r) + int(colour.g) + int(colour.b)) / 6 + 40);
                colour = TexelColour{grey, grey, grey, 255};
            }
            return [colour](int x, int y) {
                const int n = kGamePictureSize;
                if (InDisc(x, y, n * 0.5f, n * 0.75f, n * 0.16f))
                    return Lighter(colour);
                if (x >= n / 3 && x < n - n / 3 && y >= 3 && y < n / 2 + 2)
                    return colour;
                return kPictureClear;
            };
        }

        // A level: its track running from the bottom edge to the horizon under a sky, its kerbs and
        // its sun in its colour, its centre line dashed.
        TexelFunction LevelPicture(TexelColour colour)
        {
            return [colour](int x, int y) {
                constexpr TexelColour sky = {kGameLevelPictureSky[0], kGameLevelPictureSky[1], kGameLevelPictureSky[2], 255}, grass = {70, 150, 70, 255}, road = {70, 70, 80, 255}, line = {230, 200, 60, 255};
                const float n = float(kGamePictureSize), horizon = n * 0.55f, centre = n * 0.5f;
                if (float(y) >= horizon)
                    return InDisc(x, y, n * 0.78f, n * 0.8f, 3.5f) ? Lighter(colour) : sky;
                const float half = 1.0f + (horizon - float(y)) / horizon * 13.0f;
                const float offset = std::abs(float(x) + 0.5f - centre);
                if (offset > half + 1.0f)
                    return grass;
                if (offset > half)
                    return colour;
                return offset < 0.6f && (y / 3) % 2 == 0 ? line : road;
            };
        }

        // An effect or power-up: a diamond in its colour with a lighter heart on a clear square.
        TexelFunction EffectPicture(TexelColour colour)
        {
            return [colour](int x, int y) {
                const float c = kGamePictureSize * 0.5f;
                const float d = std::abs(float(x) + 0.5f - c) + std::abs(float(y) + 0.5f - c);
                if (d <= c * 0.35f)
                    return Lighter(colour);
                return d <= c - 2.0f ? colour : kPictureClear;
            };
        }

        // An enemy species: its body's outline in its colour on a dark square (a block, a ball, a
        // drum or a pill, as its model's body), lit from the top left, with a gun barrel above when
        // it carries a turret.
        TexelFunction EnemyPicture(TexelColour colour, const std::string& body, bool turret)
        {
            return [colour, body, turret](int x, int y) {
                const int n = kGamePictureSize;
                if (x < 1 || y < 1 || x >= n - 1 || y >= n - 1)
                    return kPictureClear;
                const float c = n * 0.5f, px = float(x) + 0.5f, py = float(y) + 0.5f;
                bool inside = false;
                if (body == "Sphere")
                    inside = InDisc(x, y, c, c * 0.9f, n * 0.34f);
                else if (body == "Cylinder")
                    inside = std::abs(px - c) <= n * 0.3f && std::abs(py - c * 0.9f) <= n * 0.22f;
                else if (body == "Capsule")
                    inside = (std::abs(px - c) <= n * 0.22f && std::abs(py - c * 0.9f) <= n * 0.16f) || InDisc(x, y, c - n * 0.22f, c * 0.9f, n * 0.16f) ||
                             InDisc(x, y, c + n * 0.22f, c * 0.9f, n * 0.16f);
                else
                    inside = std::abs(px - c) <= n * 0.3f && std::abs(py - c * 0.9f) <= n * 0.3f;
                if (inside)
                    return px < c && py > c ? Lighter(colour) : colour;
                // The texture's rows run from the bottom: "above" is a larger y.
                if (turret && std::abs(px - c) <= 1.5f && py > c * 0.9f && py < n - 3.0f)
                    return Lighter(colour);
                return kPictureDark;
            };
        }

        bool MakePicture(const MakeBuiltObject& make, GameSharedFile& shared, const std::string& name, const TexelFunction& texels, std::string& error)
        {
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            auto* sprite = static_cast<Sprite*>(make(TYPEOF(Sprite)));
            if (texture == nullptr || sprite == nullptr || !MakeGameTexture(*texture, name.c_str(), kGamePictureSize, kGamePictureSize, texels, true))
            {
                error = "cannot make the picture " + name;
                return false;
            }
            const float size = float(kGamePictureSize);
            sprite->Reset();
            sprite->SetName(name.c_str());
            sprite->Initialize(texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false,
                               -1.0f, nullptr, nullptr, false);
            shared.Add(*texture);
            shared.Add(*sprite);
            g_PicturePreload.push_back(texture);
            g_PicturePreload.push_back(sprite);
            g_UIPictures[name] = sprite;
            return true;
        }
    }

    bool MakeGameUIPictures(const MakeBuiltObject& make, GameSharedFile& shared, std::string& error)
    {
        g_UIPictures.clear();
        g_PicturePreload.clear();
        size_t colour = 0;
        for (const char* key : GameNames::kItemKeys)
            if (!MakePicture(make, shared, GameItemPictureName(key), ItemPicture(PictureColour(colour++)), error))
                return false;
        for (size_t i = 0; i < std::size(GameNames::kUpgradeKeys); ++i)
            if (!MakePicture(make, shared, GameUpgradePictureName(std::to_string(i)), UpgradePicture(PictureColour(i), i), error))
                return false;
        colour = 3;
        for (const char* key : GameNames::kCharacterKeys)
        {
            if (!MakePicture(make, shared, GameCharacterPictureName(key), CharacterPicture(PictureColour(colour), true), error) ||
                !MakePicture(make, shared, GameCharacterPictureName(key, false), CharacterPicture(PictureColour(colour), false), error))
                return false;
            ++colour;
        }
        for (size_t i = 0; i < std::size(GameNames::kLevelKeys); ++i)
            if (!MakePicture(make, shared, GameLevelPictureName(GameNames::kLevelKeys[i]), LevelPicture(PictureColour(i)), error))
                return false;
        for (size_t i = 0; i < std::size(GameNames::kAchievementKeys); ++i)
            if (!MakePicture(make, shared, GameAchievementPictureName(GameNames::kAchievementKeys[i]), MedalPicture(PictureColour(i)), error))
                return false;
        for (const GameEnemySpeciesLook& look : GameEnemySpeciesLooks())
            if (!MakePicture(make, shared, GameEnemyPictureName(look.species), EnemyPicture(look.colour, look.body, look.turret), error))
                return false;
        colour = 0;
        for (const GameEffectText& effect : GameEffectTexts())
            if (!MakePicture(make, shared, GameEffectPictureName(effect.name), EffectPicture(PictureColour(colour++)), error))
                return false;
        return true;
    }

    std::string GameItemPictureName(const std::string& key) { return "ItemPicture" + key; }
    std::string GameUpgradePictureName(const std::string& icon) { return "UpgradePicture" + icon; }
    std::string GameLevelPictureName(const std::string& key) { return "LevelPicture" + key; }
    std::string GameAchievementPictureName(const std::string& key) { return "AchievementPicture" + key; }

    std::string GameAchievementShortName(const std::string& key)
    {
        const std::string kills = "KillsKind";
        if (key.rfind(kills, 0) == 0)
        {
            const int kind = std::atoi(key.c_str() + kills.size());
            if (kind >= 0 && size_t(kind) < std::size(GameNames::kEnemyKeys))
                return std::string(GameNames::kEnemyKeys[kind]) + "s";
        }
        return key == "RunCoins" ? "Coins" : key;
    }
    std::string GameEnemyPictureName(const std::string& species) { return "EnemyPicture" + species; }
    std::string GameEffectPictureName(const std::string& name) { return "EffectPicture" + name; }
    std::string GameCharacterPictureName(const std::string& key, bool owned) { return (owned ? "CharacterPicture" : "CharacterPictureLocked") + key; }

    Sprite* GameUIPicture(const std::string& name)
    {
        const auto found = g_UIPictures.find(name);
        return found != g_UIPictures.end() ? found->second : nullptr;
    }

    bool MakeGameUIAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_UIPreload.clear();
        g_UICardPrefab = nullptr;
        g_UIWhiteSprite = nullptr;
        auto* white = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
        auto* sprite = static_cast<Sprite*>(make(TYPEOF(Sprite)));
        if (white == nullptr || sprite == nullptr || !MakeGameTexture(*white, "UIWhite", 4, 4, FlatTexels(TexelColour{255, 255, 255, 255}), true))
        {
            error = "cannot make the UI's white sprite";
            return false;
        }
        sprite->Reset();
        sprite->SetName("UIWhite");
        sprite->Initialize(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, -1.0f,
                           nullptr, nullptr, false);
        shared.Add(*white);
        shared.Add(*sprite);
        g_UIPreload.push_back(white);
        g_UIPreload.push_back(sprite);
        g_UIWhiteSprite = sprite;
        g_UIPreload.insert(g_UIPreload.end(), g_PicturePreload.begin(), g_PicturePreload.end());
        GameSceneDescription prefab;
        prefab.name = "AchievementCard";
        // The card is its own picture; the icon sits above its centre, the medals, the marks, the bar
        // and the caption below it.
        GameSceneObject card = UICentred("AchievementCard", -1, 0, 0, kAchievementCardWidth, kAchievementCardHeight);
        card.scripts.push_back(GameScriptOf(assets, "AchievementCard"));
        UIMakeImage(card, assets, kAchievementCardColour);
        card.finish = [](const MakeBuiltObject&, GameObject& go, std::string& reason) {
            auto* script = UIScriptOn<AchievementCard>(&go, "AchievementCard");
            GameObject* marks = UIChild(go, "Marks");
            GameObject* medals = UIChild(go, "Medals");
            GameObject* icon = UIChild(go, "Icon");
            GameObject* bar = UIChild(go, "Bar");
            GameObject* caption = UIChild(go, "Caption");
            if (marks == nullptr || medals == nullptr || icon == nullptr || bar == nullptr || caption == nullptr)
            {
                reason = "the achievement card prefab misses its Marks, Medals, Icon, Bar or Caption";
                return false;
            }
            if (script == nullptr)
                return true;
            script->levelMarks = UITransformOf(marks);
            script->medals = UITransformOf(medals);
            script->picture = UIScriptOn<ve::UI::ImageGraphic>(&go, "Image");
            script->icon = UIScriptOn<ve::UI::ImageGraphic>(icon, "Image");
            script->caption = UIScriptOn<ve::UI::Text>(caption, "Text");
            script->progressBar = UIScriptOn<ve::UI::ImageGraphic>(bar, "Image");
            if (script->progressBar != nullptr)
            {
                script->progressBar->m_Sprite = UIWrapper<ve::Sprite>(g_UIWhiteSprite);
                script->progressBar->m_Type = ve::UI::ImageType::Filled;
                script->progressBar->m_FillMethod = ve::UI::ImageFillMethod::Horizontal;
                script->progressBar->m_FillAmount = 0.0f;
            }
            return true;
        };
        prefab.Add(card);
        prefab.Add(UIImage(assets, "Icon", 0, 0, kAchievementCardIconY, kAchievementCardIconSize, kAchievementCardIconSize, kUIWhite));
        const int medals = prefab.Add(UICentred("Medals", 0, 0, -55, 120, 30));
        for (int i = 0; i < 3; ++i)
        {
            GameSceneObject medal = UIImage(assets, "Medal", medals, -40.0f + 40.0f * float(i), 0, 30, 30, kUIMedalColour);
            medal.active = false;
            prefab.Add(medal);
        }
        const int marks = prefab.Add(UICentred("Marks", 0, 0, -85, 120, 24));
        for (int i = 0; i < 4; ++i)
            prefab.Add(UIImage(assets, "Mark", marks, -45.0f + 30.0f * float(i), 0, 24, 24, kUIMarkColour));
        prefab.Add(UIImage(assets, "Bar", 0, 0, -115, 160, 14, kUIBarColour));
        // Across the card's middle, near its pivot, so that a tilted card's caption stays clear of its
        // neighbours' in the open row.
        GameSceneObject caption = UICentred("Caption", 0, 0, 0, kAchievementCaptionWidth, kAchievementCaptionHeight);
        caption.canvasRenderer = true;
        caption.scripts.push_back(GameSizedLabelScript(assets, kAchievementCaptionSize, VeltoEngine::TextAnchor::MiddleCenter));
        prefab.Add(caption);
        if (!AddGamePrefab(make, shared, assets, prefab, &g_UIPreload, error))
            return false;
        g_UICardPrefab = assets.prefabs.at(prefab.name);
        return true;
    }

    const std::vector<Object*>& GameUIPreloadObjects() { return g_UIPreload; }
    Sprite* GameUIWhiteSprite() { return g_UIWhiteSprite; }

    int AddGameTopLeftRect(GameSceneDescription& scene, int parent, const std::string& name, float x, float y, float width, float height, bool active)
    {
        GameSceneObject object = UIAnchored(name, parent, Vector2f(0, 1), Vector2f(x, -y), Vector2f(width, height));
        object.active = active;
        return scene.Add(object);
    }

    GameScript GameCanvasScalerScript(const GameAssetSet& assets)
    {
        GameScript scaler = GameScriptOf(assets, "VeltoEngine.UI.CanvasScaler");
        scaler.fields = [](MonoBehaviour& behaviour) {
            auto* canvasScaler = static_cast<VeltoEngine::UI::CanvasScaler*>(behaviour.GetInstance());
            canvasScaler->m_UiScaleMode = VeltoEngine::UI::ScaleMode::ScaleWithScreen;
            canvasScaler->m_ReferenceResolution = VeltoEngine::Vector2{kGameUIReferenceWidth, kGameUIReferenceHeight};
            canvasScaler->m_ScreenMatchMode = VeltoEngine::UI::ScreenMatchMode::BlendWidthHeight;
            canvasScaler->m_MatchWidthOrHeight = 0.5f;
        };
        return scaler;
    }

    GameScript GameFlatImageScript(const GameAssetSet& assets, const VeltoEngine::Color& colour)
    {
        GameScript image = GameScriptOf(assets, "VeltoEngine.UI.Image");
        image.fields = [colour](MonoBehaviour& behaviour) {
            auto* graphic = reinterpret_cast<VeltoEngine::UI::Graphic*>(behaviour.GetInstance());
            graphic->m_Color = colour;
            graphic->m_RaycastTarget = false;
        };
        return image;
    }

    GameScript GameFilledImageScript(const GameAssetSet& assets, const VeltoEngine::Color& colour, VeltoEngine::UI::ImageFillMethod method, float amount)
    {
        GameScript image = GameFlatImageScript(assets, colour);
        image.fields = [flat = image.fields, method, amount](MonoBehaviour& behaviour) {
            flat(behaviour);
            auto* fill = reinterpret_cast<VeltoEngine::UI::ImageGraphic*>(behaviour.GetInstance());
            if (Sprite* white = g_UIWhiteSprite)
                fill->m_Sprite = reinterpret_cast<VeltoEngine::Sprite*>(GetOrCreateScriptingWrapper(white));
            fill->m_Type = VeltoEngine::UI::ImageType::Filled;
            fill->m_FillMethod = method;
            fill->m_FillAmount = amount;
        };
        return image;
    }

    void SetScreenFirstSelected(GameObject& content, GameObject* control)
    {
        Transform* parent = content.QueryComponent<Transform>()->GetParent();
        if (parent == nullptr || control == nullptr)
            return;
        if (auto* focus = UIScriptOn<ScreenFocus>(&parent->GetGameObject(), "ScreenFocus"))
            focus->firstSelected = UIWrapper<ve::GameObject>(control);
    }

    int GameUIRootParts::ContentOf(const std::string& screenName) const
    {
        auto found = contents.find(screenName);
        return found == contents.end() ? -1 : found->second;
    }

    GameUIRootParts AddGameUIRoot(GameSceneDescription& scene, const GameAssetSet& assets, const char* firstScreen)
    {
        GameUIRootParts parts;
        std::vector<const char*> order = {firstScreen};
        for (const char* name : kGameUIScreens)
            if (std::string(name) != firstScreen)
                order.push_back(name);

        GameSceneObject root;
        root.name = kGameUIRootObject;
        // The first root loaded stays across loads; a later scene's copy removes itself.
        root.scripts.push_back(GameScriptOf(assets, "PersistAcrossScenes"));
        root.scripts.push_back(GameScriptOf(assets, "SingleInstanceGuard"));
        root.scripts.push_back(GameScriptOf(assets, "UIScreenStack"));
        root.scripts.push_back(GameScriptOf(assets, "GameUIRoot"));
        root.link = [order](const GameSceneObjects& made, GameObject& go, std::string& error) {
            auto* stack = UIScriptOn<UIScreenStack>(&go, "UIScreenStack");
            if (stack == nullptr)
                return true;
            managed::ListOf<UIScreen*> screens(stack->screens);
            for (const char* name : order)
            {
                auto* screen = UIScriptOn<UIScreen>(made.Named(std::string(name) + "Screen"), "UIScreen");
                if (screen == nullptr)
                {
                    error = std::string("the GameUI root has no screen ") + name;
                    return false;
                }
                screens.Add(screen);
            }
            return true;
        };
        parts.root = scene.Add(root);
        GameSceneObject canvas;
        canvas.name = "Canvas";
        canvas.parent = parts.root;
        // A screen-space overlay canvas taking the pointer over its graphics; the screens and their
        // contents stretch over it.
        canvas.rect = true;
        canvas.rectPlaced = true;
        canvas.overlayCanvas = true;
        canvas.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.GraphicRaycaster"));
        canvas.scripts.push_back(GameCanvasScalerScript(assets));
        parts.canvas = scene.Add(canvas);
        // The two cards stop the run to introduce an enemy or a power-up: they stand on a canvas of
        // their own, drawn (and taking the pointer) above the screens' and the tutorial's panels.
        GameSceneObject cardCanvas = scene.objects[size_t(parts.canvas)];
        cardCanvas.name = kGameUICardCanvasObject;
        cardCanvas.canvasSortingOrder = kGameUICardCanvasOrder;
        const int cardCanvasIndex = scene.Add(cardCanvas);
        static_assert(kGameUICardCanvasOrder > kTutorialCanvasOrder, "the cards draw above the tutorial's panels");
        auto isCard = [](const std::string& name) { return name == GameCards::kCardScreen || name == GameNames::kPowerUpCardScreen; };

        for (const char* name : order)
        {
            GameSceneObject screen;
            screen.name = std::string(name) + "Screen";
            screen.parent = isCard(name) ? cardCanvasIndex : parts.canvas;
            screen.rect = true;
            screen.rectPlaced = true;
            screen.scripts.push_back(UIScreenScript(assets, name));
            // Its fades go through its canvas group; a menu page or overlay takes the keyboard's
            // focus when it shows (the HUD's keys steer the run instead).
            screen.canvasGroup = true;
            if (std::string(name) != GameNames::kHudScreen)
            {
                screen.scripts.push_back(GameScriptOf(assets, "ScreenFocus"));
                screen.link = [](const GameSceneObjects&, GameObject& go, std::string& error) {
                    auto* uiScreen = UIScriptOn<UIScreen>(&go, "UIScreen");
                    auto* focus = static_cast<managed::Object*>(GameScriptInstanceOn(&go, "ScreenFocus"));
                    if (uiScreen == nullptr || focus == nullptr)
                        return true;
                    if (uiScreen->onShow == nullptr)
                    {
                        uiScreen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                        ve::Events::VeltoEventBase_ctor(uiScreen->onShow);
                    }
                    if (AddStoredCall(reinterpret_cast<managed::Object*>(uiScreen->onShow), focus, "SelectFirst", 1) == nullptr)
                    {
                        error = std::string("cannot store the focus call of the screen ") + go.GetName();
                        return false;
                    }
                    return true;
                };
            }
            const int screenIndex = scene.Add(screen);
            GameSceneObject content;
            content.name = "Content";
            content.parent = screenIndex;
            content.rect = true;
            content.rectPlaced = true;
            content.active = false;
            parts.screens[name] = screenIndex;
            parts.contents[name] = scene.Add(content);
        }

        // The screens' own components, one line per content file.
        UIAddPopup(scene, assets, parts.canvas);
        UIAddRoom(scene, assets, parts.ContentOf(GameNames::kAchievementScreen));
        AddGameShopScreens(scene, assets, parts);
        AddGamePresentScreens(scene, assets, parts);
        AddGameMenuFlowScreens(scene, assets, parts);
        if (std::string(firstScreen) == GameNames::kMenuScreen)
            AddMenuPages(scene, assets, parts);
        // The run's screens: the menu's, from which the levels start, and the tutorial's, whose HUD
        // (its controls, the objects the steps reveal) is there from the tutorial's start.
        if (std::string(firstScreen) == GameNames::kMenuScreen || scene.name == GameNames::kTutorialScene)
            AddRunScreens(scene, assets, parts);
        return parts;
    }
}
