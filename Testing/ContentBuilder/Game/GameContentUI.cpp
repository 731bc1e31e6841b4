#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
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
            GameNames::kDailyRewardScreen, GameNames::kCollectionScreen, GameNames::kStatisticsScreen,
        };
    }

    namespace
    {
        managed::Object* UIRootScriptOn(GameObject* go, const char* className)
        {
            for (size_t i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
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
        // A screen-space overlay canvas taking the pointer over its graphics; the screens and their
        // contents stretch over it.
        canvas.rect = true;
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

        std::vector<const char*> order = {firstScreen};
        for (const char* name : kGameUIScreens)
            if (std::string(name) != firstScreen)
                order.push_back(name);
        for (const char* name : order)
        {
            GameSceneObject screen;
            screen.name = std::string(name) + "Screen";
            screen.parent = parts.canvas;
            screen.rect = true;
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
            content.rect = true;
            content.active = false;
            parts.screens[name] = screenIndex;
            parts.contents[name] = scene.Add(content);
        }

        // The stack lists every screen in order.
        std::vector<int> screenIndices;
        for (const char* name : order)
            screenIndices.push_back(parts.screens[name]);
        scene.objects[size_t(parts.root)].link = [screenIndices](const GameSceneObjects& made, GameObject& go, std::string& error) {
            auto* stack = static_cast<UIScreenStack*>(UIRootScriptOn(&go, "UIScreenStack"));
            if (stack == nullptr)
                return true;  // the game's classes are not compiled into this builder
            if (stack->screens == nullptr)
            {
                error = "the screen stack has no screen list";
                return false;
            }
            for (int index : screenIndices)
                if (auto* screen = static_cast<UIScreen*>(UIRootScriptOn(made.gameObjects[size_t(index)], "UIScreen")); screen != nullptr)
                    managed::ListOf<UIScreen*>(stack->screens).Add(screen);
            return true;
        };

        // The screens' own components, one line per content file.
        if (std::string(firstScreen) == GameNames::kMenuScreen)
            AddMenuPages(scene, assets, parts);
        return parts;
    }
}
