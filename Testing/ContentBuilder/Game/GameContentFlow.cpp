#include "Testing/ContentBuilder/Game/GameContentFlow.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace contentbuilder
{
    namespace
    {
        GameSceneObject* FlowObjectNamed(GameSceneDescription& scene, const char* name)
        {
            for (GameSceneObject& object : scene.objects)
            {
                if (object.name == name)
                    return &object;
            }
            return nullptr;
        }

        int FlowIndexOf(const GameSceneDescription& scene, const char* name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
            {
                if (scene.objects[i].name == name)
                    return int(i);
            }
            return -1;
        }

        GameScript FlowDirectorScript(const GameAssetSet& assets, const char* className, int32_t levelIndex)
        {
            GameScript script = GameScriptOf(assets, className);
            script.fields = [levelIndex](MonoBehaviour& behaviour) {
                auto* director = static_cast<GameDirector*>(behaviour.GetInstance());
                director->levelIndex = levelIndex;
                director->mode = 0;
            };
            return script;
        }
    }

    GameScript GameFlowTrackerScript(const GameAssetSet& assets) { return GameScriptOf(assets, "AchievementTracker"); }

    void AddGameFlowScriptKeeper(GameSceneDescription& scene, int servicesIndex, const GameAssetSet& assets)
    {
        GameSceneObject keeper;
        keeper.name = "FlowScripts";
        keeper.parent = servicesIndex;
        keeper.active = false;
        for (const char* className : {"GameDirector", "TimedRunDirector", "TargetRunDirector", "WeaponRunDirector", "TransformRegistry",
                                      "LevelEndTrigger", "AimGuide", "MenuShortcuts"})
            keeper.scripts.push_back(GameScriptOf(assets, className));
        scene.Add(keeper);
    }

    void AddGameFlowContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets)
    {
        // scene, its director's class, level index
        struct FlowLevel
        {
            const char* scene;
            const char* director;
            int32_t levelIndex;
        };
        const FlowLevel levels[] = {{GameNames::kTutorialScene, "GameDirector", 0},
                                    {GameNames::kTimedRunScene, "TimedRunDirector", 0},
                                    {GameNames::kTargetRunScene, "TargetRunDirector", 1},
                                    {GameNames::kWeaponRunScene, "WeaponRunDirector", 2},
                                    {GameNames::kInputPlayTestScene, "GameDirector", 0}};  // the input hub's play test
        for (GameSceneDescription& scene : scenes)
        {
            for (const FlowLevel& level : levels)
            {
                if (scene.name != level.scene)
                    continue;
                if (GameSceneObject* director = FlowObjectNamed(scene, "Director"))
                    director->scripts.push_back(FlowDirectorScript(assets, level.director, level.levelIndex));
                if (GameSceneObject* end = FlowObjectNamed(scene, "LevelEnd"))
                    end->scripts.push_back(GameScriptOf(assets, "LevelEndTrigger"));
            }
            if (scene.name == GameNames::kTargetRunScene)
            {
                if (GameSceneObject* registry = FlowObjectNamed(scene, "TargetRegistry"))
                    registry->scripts.push_back(GameScriptOf(assets, "TransformRegistry"));
            }
            if (scene.name == GameNames::kWeaponRunScene)
            {
                if (GameSceneObject* view = FlowObjectNamed(scene, "WeaponView"))
                    view->scripts.push_back(GameScriptOf(assets, "AimGuide"));
            }
            if (scene.name == GameNames::kMenuScene)
            {
                const int stage = FlowIndexOf(scene, "MenuStage");
                GameSceneObject shortcuts;
                shortcuts.name = "Shortcuts";
                shortcuts.parent = stage;
                shortcuts.scripts.push_back(GameScriptOf(assets, "MenuShortcuts"));
                scene.Add(shortcuts);
            }
        }
    }
}
