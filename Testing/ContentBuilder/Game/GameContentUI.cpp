#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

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
        };
        // The screens shown over a main page; the others are main pages.
        const char* const kGameUIOverlays[] = {GameNames::kLoadingScreen, GameNames::kPopupScreen, GameNames::kNoticeScreen,
                                               GameNames::kPauseScreen};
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
        parts.canvas = scene.Add(canvas);

        for (const char* name : order)
        {
            GameSceneObject screen;
            screen.name = std::string(name) + "Screen";
            screen.parent = parts.canvas;
            screen.scripts.push_back(UIScreenScript(assets, name));
            const int screenIndex = scene.Add(screen);
            GameSceneObject content;
            content.name = "Content";
            content.parent = screenIndex;
            content.active = false;
            parts.screens[name] = screenIndex;
            parts.contents[name] = scene.Add(content);
        }

        // The screens' own components, one line per content file.
        return parts;
    }
}
