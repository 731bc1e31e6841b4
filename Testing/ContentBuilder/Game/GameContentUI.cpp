#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"

namespace contentbuilder
{
    namespace
    {
        // Every screen of the names table, in the order the stack lists them after the first.
        const char* const kGameUIScreens[] = {
            GameNames::kMenuScreen,    GameNames::kHudScreen,      GameNames::kLoadingScreen,  GameNames::kPauseScreen,
            GameNames::kCountdownScreen, GameNames::kContinueScreen, GameNames::kDefeatScreen, GameNames::kResultScreen,
            GameNames::kLevelEndScreen, GameNames::kOptionsScreen,  GameNames::kShopScreen,    GameNames::kDebugScreen,
            GameNames::kSecondLobbyScreen, GameNames::kRunStartScreen, GameNames::kProfileScreen,
            GameNames::kAchievementScreen, GameNames::kPopupScreen, GameNames::kNoticeScreen,
            GameNames::kInventoryScreen,
            GameNames::kDailyRewardScreen, GameNames::kCollectionScreen, GameNames::kStatisticsScreen,
        };
        // The screens shown over a main page; the others are main pages.
        const char* const kGameUIOverlays[] = {GameNames::kLoadingScreen, GameNames::kPopupScreen, GameNames::kNoticeScreen,
                                               GameNames::kPauseScreen, GameNames::kDailyRewardScreen, GameNames::kCollectionScreen};
        constexpr float kGameUIFadeSeconds = 0.2f;

        bool UIIsOverlay(const std::string& name)
        {
            for (const char* overlay : kGameUIOverlays)
                if (name == overlay)
                    return true;
            return false;
        }

        // The script instance of the class on the game object, null when it has none.
        template <class T>
        T* UIScriptOn(GameObject* go, const char* className)
        {
            if (go == nullptr)
                return nullptr;
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go->GetComponentPtrAtIndex(i)))
                {
                    managed::Object* instance = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i))->GetInstance();
                    if (instance != nullptr && std::string(managed::ClassGetName(managed::ObjectGetClass(instance))) == className)
                        return static_cast<T*>(instance);
                }
            return nullptr;
        }

        namespace ve = VeltoEngine;

        std::vector<Object*> g_UIPreload;
        GameObject* g_UICardPrefab = nullptr;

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

        // The trophy room's headers, each on its closed marker, and their markers (world places under
        // an untransformed canvas).
        struct UIHeaderPlace
        {
            const char* header;
            const char* tab;
            const char* closed;
            const char* open;
            Vector3f closedAt;
            Vector3f openAt;
        };
        const UIHeaderPlace kUIHeaders[] = {
            {"AchievementHeader", GameNames::kAchievementTabName, "AchievementClosed", "AchievementOpen", Vector3f(-200, 400, 0), Vector3f(-300, 500, 0)},
            {"LevelHeader", GameNames::kLevelTabName, "LevelClosed", "LevelOpen", Vector3f(200, 400, 0), Vector3f(0, 500, 0)},
            {"ThirdHeader", GameNames::kThirdTabName, "ThirdClosed", "ThirdOpen", Vector3f(400, 400, 0), Vector3f(300, 500, 0)},
        };

        bool UILinkRoom(GameObject& go, std::string& error)
        {
            auto* room = UIScriptOn<AchievementScreen>(&go, "AchievementScreen");
            if (room == nullptr)
                return true;
            GameObject* cards = UIChild(go, "Cards");
            GameObject* row = UIChild(go, "Row");
            if (cards == nullptr || row == nullptr || g_UICardPrefab == nullptr)
            {
                error = "the trophy room has no Cards, no Row or no card prefab";
                return false;
            }
            room->cardPrefab = UIWrapper<ve::GameObject>(g_UICardPrefab);
            room->cardContainer = UITransformOf(cards);
            room->content = UIWrapper<ve::RectTransform>(row->QueryComponent<Transform>());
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
            GameSceneObject room = UIObject("Room", content);
            room.scripts.push_back(GameScriptOf(assets, "AchievementScreen"));
            room.finish = [](const MakeBuiltObject&, GameObject& go, std::string& error) { return UILinkRoom(go, error); };
            const int roomIndex = scene.Add(room);
            scene.Add(UIObject("Cards", roomIndex));
            scene.Add(UIObject("Row", roomIndex));
            for (const UIHeaderPlace& place : kUIHeaders)
            {
                GameSceneObject header = UIObject(place.header, roomIndex, place.closedAt);
                GameScript tab = GameScriptOf(assets, "AchievementTabButton");
                const std::string tabName = place.tab;
                tab.fields = [tabName](MonoBehaviour& behaviour) {
                    static_cast<AchievementTabButton*>(behaviour.GetInstance())->tabName = managed::StringNew(tabName.c_str());
                };
                header.scripts.push_back(tab);
                scene.Add(header);
                scene.Add(UIObject(place.closed, roomIndex, place.closedAt));
                scene.Add(UIObject(place.open, roomIndex, place.openAt));
            }
        }

        void UIAddPopup(GameSceneDescription& scene, const GameAssetSet& assets, int canvas)
        {
            GameSceneObject popup = UIObject("PopupBanner", canvas);
            popup.scripts.push_back(GameScriptOf(assets, "AchievementPopup"));
            popup.finish = [](const MakeBuiltObject&, GameObject& go, std::string& error) {
                auto* banner = UIScriptOn<AchievementPopup>(&go, "AchievementPopup");
                GameObject* panel = UIChild(go, "Banner");
                if (panel == nullptr)
                {
                    error = "the popup banner has no Banner child";
                    return false;
                }
                if (banner != nullptr)
                    banner->panel = UIWrapper<ve::RectTransform>(panel->QueryComponent<Transform>());
                return true;
            };
            const int popupIndex = scene.Add(popup);
            scene.Add(UIObject("Banner", popupIndex, Vector3f(0, 55, 0)));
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
                screen->useFade = true;
                screen->fadeInTime = kGameUIFadeSeconds;
                screen->fadeOutTime = kGameUIFadeSeconds;
                if (!screen->isMainScreen)
                    return;
                managed::ListOf<ScreenRule*> rules(screen->rules);
                for (const char* other : kGameUIScreens)
                    if (name != other && !UIIsOverlay(other))
                        rules.Add(NewScreenRule(managed::StringNew(other), kScreenRuleClose));
            };
            return script;
        }
    }

    bool MakeGameUIAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_UIPreload.clear();
        g_UICardPrefab = nullptr;
        GameSceneDescription prefab;
        prefab.name = "AchievementCard";
        GameSceneObject card = UIObject("AchievementCard", -1);
        card.scripts.push_back(GameScriptOf(assets, "AchievementCard"));
        card.finish = [](const MakeBuiltObject&, GameObject& go, std::string& reason) {
            auto* script = UIScriptOn<AchievementCard>(&go, "AchievementCard");
            GameObject* marks = UIChild(go, "Marks");
            GameObject* medals = UIChild(go, "Medals");
            if (marks == nullptr || medals == nullptr)
            {
                reason = "the achievement card prefab has no Marks or Medals";
                return false;
            }
            if (script != nullptr)
            {
                script->levelMarks = UITransformOf(marks);
                script->medals = UITransformOf(medals);
            }
            return true;
        };
        prefab.Add(card);
        const int marks = prefab.Add(UIObject("Marks", 0));
        for (int i = 0; i < 4; ++i)
            prefab.Add(UIObject("Mark", marks));
        const int medals = prefab.Add(UIObject("Medals", 0));
        for (int i = 0; i < 3; ++i)
        {
            GameSceneObject medal = UIObject("Medal", medals);
            medal.active = false;
            prefab.Add(medal);
        }
        GameSceneObjects made;
        if (!MakeGameSceneObjects(make, prefab, made, error))
            return false;
        g_UICardPrefab = made.gameObjects.front();
        assets.prefabs[prefab.name] = g_UICardPrefab;
        shared.AddPrefab(made);
        for (GameObject* go : made.gameObjects)
        {
            g_UIPreload.push_back(go);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                g_UIPreload.push_back(go->GetComponentPtrAtIndex(i));
        }
        return true;
    }

    const std::vector<Object*>& GameUIPreloadObjects() { return g_UIPreload; }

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
        // Scaled with the screen from the 750 x 1334 portrait screen the pages are laid out on
        // (factor 1 there), width and height weighing alike.
        GameScript scaler = GameScriptOf(assets, "VeltoEngine.UI.CanvasScaler");
        scaler.fields = [](MonoBehaviour& behaviour) {
            auto* canvasScaler = static_cast<VeltoEngine::UI::CanvasScaler*>(behaviour.GetInstance());
            canvasScaler->m_UiScaleMode = VeltoEngine::UI::ScaleMode::ScaleWithScreen;
            canvasScaler->m_ReferenceResolution = VeltoEngine::Vector2{kGameUIReferenceWidth, kGameUIReferenceHeight};
            canvasScaler->m_ScreenMatchMode = VeltoEngine::UI::ScreenMatchMode::BlendWidthHeight;
            canvasScaler->m_MatchWidthOrHeight = 0.5f;
        };
        canvas.scripts.push_back(scaler);
        parts.canvas = scene.Add(canvas);

        for (const char* name : order)
        {
            GameSceneObject screen;
            screen.name = std::string(name) + "Screen";
            screen.parent = parts.canvas;
            screen.rect = true;
            screen.rectPlaced = true;
            screen.scripts.push_back(UIScreenScript(assets, name));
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
        if (std::string(firstScreen) == GameNames::kMenuScreen)
            AddMenuPages(scene, assets, parts);
        return parts;
    }
}
