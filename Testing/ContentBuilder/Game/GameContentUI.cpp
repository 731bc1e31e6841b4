#include "Testing/ContentBuilder/Game/GameContentUI.h"

#include "GameScripts/Game/Core/GameNames.h"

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
            screen.scripts.push_back(GameScriptOf(assets, "UIScreen"));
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
