#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"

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
        };
    }

    namespace
    {
        // The script instance of the class on the game object; null when it has none or the game's
        // classes are not compiled into this builder.
        managed::Object* UIScriptOn(GameObject* go, const char* className)
        {
            if (go == nullptr)
                return nullptr;
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go->GetComponentPtrAtIndex(i)))
                {
                    managed::Object* instance = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i))->GetInstance();
                    if (instance != nullptr && std::string(managed::ClassGetName(managed::ObjectGetClass(instance))) == className)
                        return instance;
                }
            return nullptr;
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
        GameSceneObject root;
        root.name = kGameUIRootObject;
        root.scripts.push_back(GameScriptOf(assets, "UIScreenStack"));
        parts.root = scene.Add(root);
        GameSceneObject canvas;
        canvas.name = "Canvas";
        canvas.parent = parts.root;
        parts.canvas = scene.Add(canvas);

        std::vector<const char*> order = {firstScreen};
        for (const char* name : kGameUIScreens)
            if (std::string(name) != firstScreen)
                order.push_back(name);
        for (const char* name : order)
        {
            GameSceneObject screen;
            screen.name = std::string(name) + "Screen";
            screen.parent = parts.canvas;
            GameScript screenScript = GameScriptOf(assets, "UIScreen");
            const std::string screenName = name;
            screenScript.fields = [screenName](MonoBehaviour& behaviour) {
                static_cast<UIScreen*>(behaviour.GetInstance())->screenName = managed::StringNew(screenName.c_str());
            };
            screen.scripts.push_back(screenScript);
            const int screenIndex = scene.Add(screen);
            GameSceneObject content;
            content.name = "Content";
            content.parent = screenIndex;
            content.active = false;
            parts.screens[name] = screenIndex;
            parts.contents[name] = scene.Add(content);
        }

        // The stack owns every screen, in the order above.
        scene.objects[size_t(parts.root)].link = [order](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* stack = static_cast<UIScreenStack*>(UIScriptOn(&go, "UIScreenStack"));
            if (stack == nullptr)
                return true;  // the game's classes are not compiled into this builder
            for (const char* name : order)
                if (auto* screen = static_cast<UIScreen*>(UIScriptOn(made.Named(std::string(name) + "Screen"), "UIScreen")))
                    managed::ListOf<UIScreen*>(stack->screens).Add(screen);
            return true;
        };

        // The screens' own components, one line per content file.
        AddGameShopScreens(scene, assets, parts);
        return parts;
    }
}
