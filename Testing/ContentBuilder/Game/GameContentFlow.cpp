/*
 * Adds the run flow's scripts to scene descriptions, then connects them to each other once the
 * scene's real objects exist. The work has two phases. While scenes are described, objects are
 * found by name or index and given scripts, start values and a link callback. When a link later
 * runs on the made objects, it looks its partners up by name and stores their scripting wrappers
 * in the component's fields. A link that returns false leaves its reason in the error string,
 * while one whose script class is absent from the builder succeeds without wiring anything.
 */
#include "Testing/ContentBuilder/Game/GameContentFlow.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameContentTrack.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace contentbuilder
{
    namespace
    {
        // The pointer goes into the scene's object list, so it holds only until the next object is
        // added to the scene. Callers finish with it before any Add, or use FlowIndexOf instead.
        GameSceneObject* FlowObjectNamed(GameSceneDescription& scene, const char* name)
        {
            for (GameSceneObject& object : scene.objects)
            {
                if (object.name == name)
                    return &object;
            }
            return nullptr;
        }

        // An index stays right while objects are appended, which is why code that adds children to
        // the found object uses this rather than FlowObjectNamed. The result is -1 when no object
        // has the name, and the first match wins when several do.
        int FlowIndexOf(const GameSceneDescription& scene, const char* name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
            {
                if (scene.objects[i].name == name)
                    return int(i);
            }
            return -1;
        }

        namespace ve = VeltoEngine;

        // The script instance of the class on the game object, null when it has none (or the game's
        // classes are not compiled into this builder).
        template <class T>
        T* FlowScriptOn(GameObject* go, const char* className)
        { return static_cast<T*>(GameScriptInstanceOn(go, className)); }

        ve::GameObject* FlowObjectWrapper(GameObject* go) { return reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go)); }
        // The game object is dereferenced at once, so callers check for null first, as the links
        // below do before wiring.
        ve::Transform* FlowTransformWrapper(GameObject* go)
        {
            return reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(go->QueryComponent<Transform>()));
        }

        // Looks at direct children only, not at deeper descendants, and returns the first match.
        // Names are compared as text through std::string, since comparing the two char pointers
        // would compare addresses.
        GameObject* FlowChildNamed(GameObject& parent, const char* name)
        {
            Transform* transform = parent.QueryComponent<Transform>();
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (std::string(transform->GetChild(i).GetGameObject().GetName()) == name)
                    return &transform->GetChild(i).GetGameObject();
            return nullptr;
        }

        // A straight line through (0, startValue) with the slope, extended beyond its keys.
        ve::AnimationCurve* FlowLinearCurve(float startValue, float endTime, float slope)
        {
            // Both keys carry the line's own slope as their tangents, so the curve between them
            // has no bend. With start 1, end time 5 and slope 0.2, the keys are (0, 1) and (5, 2),
            // and time 2.5 gives 1.5.
            const ve::Keyframe keys[] = {{0.0f, startValue, slope, slope, 0, 0.0f, 0.0f},
                                         {endTime, startValue + slope * endTime, slope, slope, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, std::size(keys)));
        }

        // The director's references into its own scene: the two environments with their world
        // materials, and its curves. The score multiplier grows from 1 by 0.2 a minute of run time;
        // the difficulty curve passes the director's difficulty through unchanged.
        bool FlowLinkDirector(const GameSceneObjects& scene, GameObject& made, const char* className, const GameAssetSet& assets, std::string& error)
        {
            auto* director = FlowScriptOn<GameDirector>(&made, className);
            // Without the compiled game class there is no instance to fill, and the scene is still
            // built; the other links treat this case the same way.
            if (director == nullptr)
                return true;
            GameObject* environmentA = scene.Named("EnvironmentA");
            GameObject* environmentB = scene.Named("EnvironmentB");
            if (environmentA == nullptr || environmentB == nullptr)
            {
                error = "the level has no EnvironmentA or EnvironmentB for its director";
                return false;
            }
            director->environmentA = FlowObjectWrapper(environmentA);
            director->environmentB = FlowObjectWrapper(environmentB);
            // The materials are fetched with at, so the asset set must already hold "WorldA" and
            // "WorldB" when the link runs.
            director->materialA = reinterpret_cast<ve::Material*>(GetOrCreateScriptingWrapper(assets.materials.at("WorldA")));
            director->materialB = reinterpret_cast<ve::Material*>(GetOrCreateScriptingWrapper(assets.materials.at("WorldB")));
            // The camera's effects control, whose presets carry the looks the director asks for.
            if (GameObject* camera = scene.Named("Main Camera"))
                director->cameraFx = FlowScriptOn<ve::MonoBehaviour>(camera, "CameraFxControl");
            // One test covers two cases: a level without a "Main Camera", and a camera that does
            // not carry the CameraFxControl script.
            if (director->cameraFx == nullptr)
            {
                error = "the level's camera has no CameraFxControl for its director";
                return false;
            }
            director->multiplierCurve = FlowLinearCurve(1.0f, 5.0f, 0.2f);
            // Keys (0, 0) and (1, 1) with slope 1 make the identity: a difficulty of 0.4 comes out
            // as 0.4.
            director->difficultyCurve = FlowLinearCurve(0.0f, 1.0f, 1.0f);
            return true;
        }

        // The clock of a run against time: a text at the top of a screen-space canvas of the level's
        // own, below the HUD's bars.
        void FlowAddRunClock(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            GameSceneObject canvas;
            canvas.name = kRunClockCanvasObject;
            canvas.rect = true;
            canvas.rectPlaced = true;
            canvas.overlayCanvas = true;
            canvas.scripts.push_back(GameCanvasScalerScript(assets));
            // The canvas is added first because the text needs its index as parent. Add works on
            // the local object, so later changes to "canvas" would have to go through the returned
            // index.
            const int canvasIndex = scene.Add(canvas);
            GameUIBuilder b(scene, assets);
            // The x of 375 is the middle of the 750-wide layout the HUD is also placed in. The box
            // is 400 by 50 around its centre, so it spans 175 to 575 across and 1050 to 1100 up.
            // FlowLinkRunClock finds the text again by this object name.
            b.Figure(canvasIndex, kRunClockTextObject, 375, kRunClockY, 400, 50, kRunClockSize, ve::TextAnchor::MiddleCenter);
        }

        // The run's director shows its time left on the clock's text.
        bool FlowLinkRunClock(const GameSceneObjects& scene, GameObject& made, const char* className, std::string& error)
        {
            GameObject* clock = scene.Named(kRunClockTextObject);
            // The clock exists only where FlowAddRunClock was called, so the choice of scenes
            // there and the "clock" flag that leads here must name the same directors.
            if (clock == nullptr)
            {
                error = "the run has no clock";
                return false;
            }
            auto* text = reinterpret_cast<ve::UI::Text*>(GameScriptInstanceOn(clock, "Text"));
            if (text == nullptr)
                return true;  // the UI toolkit's classes are not loaded here: nothing to wire
            // The two directors each have their own timerText field, so the class name decides
            // which type the instance is cast to. Anything other than "TimedRunDirector" is taken
            // for the weapon run's director; a third mode with a clock needs its own branch.
            if (std::string(className) == "TimedRunDirector")
            {
                if (auto* director = FlowScriptOn<TimedRunDirector>(&made, className))
                    director->timerText = text;
            }
            else if (auto* director = FlowScriptOn<WeaponRunDirector>(&made, className))
                director->timerText = text;
            return true;
        }

        // The target mode's sounds: the window's opening and the shot at a target.
        void FlowWireTargetSounds(GameObject& made, const GameAssetSet& assets)
        {
            auto* director = FlowScriptOn<TargetRunDirector>(&made, "TargetRunDirector");
            if (director == nullptr)
                return;
            director->windowClip = reinterpret_cast<VeltoEngine::AudioClip*>(GetOrCreateScriptingWrapper(assets.clips.at(GameNames::kWindowOpenClip)));
            director->shotClip = reinterpret_cast<VeltoEngine::AudioClip*>(GetOrCreateScriptingWrapper(assets.clips.at(GameNames::kShotClip)));
        }

        // The target mode's boards ("Target1".. under "Targets"), their "Rest" and "Open" poses, and
        // the registry volume.
        bool FlowLinkTargets(const GameSceneObjects& scene, GameObject& made, std::string& error)
        {
            auto* director = FlowScriptOn<TargetRunDirector>(&made, "TargetRunDirector");
            if (director == nullptr)
                return true;
            GameObject* targets = scene.Named("Targets");
            // The registry script is put on "TargetRegistry" by AddGameFlowContent. If it is not
            // found, the link fails below, so a target run is not built with its registry field
            // empty.
            director->registry = FlowScriptOn<TransformRegistry>(scene.Named("TargetRegistry"), "TransformRegistry");
            if (targets == nullptr || director->registry == nullptr)
            {
                error = "the target run has no Targets or no TargetRegistry with its registry";
                return false;
            }
            Transform* boards = targets->QueryComponent<Transform>();
            // The three lists run in parallel: entry i of each belongs to the same board, in the
            // order of the children under "Targets". The third child, for example, fills entry 2
            // of all three.
            for (size_t i = 0; i < boards->GetChildCount(); ++i)
            {
                GameObject& board = boards->GetChild(i).GetGameObject();
                GameObject* rest = FlowChildNamed(board, "Rest");
                GameObject* open = FlowChildNamed(board, "Open");
                // Checked before anything is added for this board, so a missing pose cannot leave
                // one list longer than the others.
                if (rest == nullptr || open == nullptr)
                {
                    error = std::string("the target board ") + board.GetName() + " has no Rest or Open pose";
                    return false;
                }
                managed::ListOf<managed::Object*>(director->targetObjects).Add(FlowTransformWrapper(&board));
                // The rotation lists hold the pose objects' transforms rather than rotation
                // values, so a pose is changed by turning its "Rest" or "Open" object in the
                // scene.
                managed::ListOf<managed::Object*>(director->restRotations).Add(FlowTransformWrapper(rest));
                managed::ListOf<managed::Object*>(director->openRotations).Add(FlowTransformWrapper(open));
            }
            return true;
        }

        // The weapon mode's view ("WeaponView") and the anchors it travels between.
        bool FlowLinkWeaponView(const GameSceneObjects& scene, GameObject& made, std::string& error)
        {
            auto* director = FlowScriptOn<WeaponRunDirector>(&made, "WeaponRunDirector");
            if (director == nullptr)
                return true;
            GameObject* view = scene.Named("WeaponView");
            GameObject* start = scene.Named("ViewStart");
            GameObject* end = scene.Named("ViewEnd");
            // All three objects are required before a field is set, so a failure does not leave
            // the view half wired.
            if (view == nullptr || start == nullptr || end == nullptr)
            {
                error = "the weapon run has no WeaponView with its ViewStart and ViewEnd";
                return false;
            }
            director->viewObject = FlowObjectWrapper(view);
            director->viewStartPoint = FlowTransformWrapper(start);
            director->viewEndAnchor = FlowTransformWrapper(end);
            return true;
        }

        // The aim guide's ray origin ("AimLine", stretched to the hit), its near mark and the player.
        bool FlowLinkAimGuide(const GameSceneObjects& scene, GameObject& made, std::string& error)
        {
            auto* guide = FlowScriptOn<AimGuide>(&made, "AimGuide");
            if (guide == nullptr)
                return true;
            // Both children are searched under the guide's own object, not across the scene;
            // AddGameFlowContent adds them directly under "WeaponView", where this search reaches
            // them.
            GameObject* line = FlowChildNamed(made, "AimLine");
            GameObject* nearMark = FlowChildNamed(made, "AimNear");
            if (line == nullptr || nearMark == nullptr)
            {
                error = "the aim guide has no AimLine or AimNear child";
                return false;
            }
            guide->guide = FlowTransformWrapper(line);
            guide->nearObject = FlowTransformWrapper(nearMark);
            // The player is optional here: a scene without one still links, and the guide's player
            // field is left as it was.
            if (GameObject* player = scene.Named("Player"))
                guide->player = FlowTransformWrapper(player);
            return true;
        }

        // Every mode uses this one function: the instance is written through GameDirector, so a
        // new mode's class must have GameDirector as its base for the cast to hold.
        GameScript FlowDirectorScript(const GameAssetSet& assets, const char* className, int32_t levelIndex)
        {
            GameScript script = GameScriptOf(assets, className);
            // The level index is captured by value because the callback runs when the component is
            // made, after this call has returned.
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
        // A flow component newly used in the scenes needs its class name added here too, or its
        // script asset does not get the keeper's protection. AchievementTracker is not listed, as
        // the "Services" root carries it itself.
        for (const char* className : {"GameDirector", "TimedRunDirector", "TargetRunDirector", "WeaponRunDirector", "TransformRegistry",
                                      "LevelEndTrigger", "AimGuide", "MenuShortcuts", "SoundTester"})
            keeper.scripts.push_back(GameScriptOf(assets, className));
        scene.Add(keeper);
    }

    // Objects are found by name, and a step whose object is absent is skipped without an error.
    // Scripts are appended with no check for an earlier copy, so a second call on the same scenes
    // would give each object its scripts twice.
    void AddGameFlowContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets)
    {
        // scene, its director's class, level index
        struct FlowLevel
        {
            const char* scene;
            const char* director;
            int32_t levelIndex;
        };
        // The table decides which scenes count as levels: a scene without a row gets neither a
        // director nor a level-end trigger here, even if it has objects of those names. Play test
        // scenes use the plain GameDirector with index 0, as the tutorial does.
        const FlowLevel levels[] = {{GameNames::kTutorialScene, "GameDirector", 0},
                                    {GameNames::kTimedRunScene, "TimedRunDirector", 0},
                                    {GameNames::kTargetRunScene, "TargetRunDirector", 1},
                                    {GameNames::kWeaponRunScene, "WeaponRunDirector", 2},
                                    {GameNames::kInputPlayTestScene, "GameDirector", 0},   // the input hub's play test
                                    {kGameDamagePlayTestScene, "GameDirector", 0},         // the damage dealers' play test
                                    {kHudCardPlayTestScene, "GameDirector", 0},            // the HUD and enemy card's play test
                                    {GameNames::kTrackPlayTestScene, "GameDirector", 0},   // the track's play test
                                    {kTrackChargePlayTestScene, "GameDirector", 0},        // the track's charge play test
                                    {kTrackPickupPlayTestScene, "GameDirector", 0},        // the track's pick-up play test
                                    {kEnemyPlayTestScene, "GameDirector", 0}};             // the enemies' play test
        for (GameSceneDescription& scene : scenes)
        {
            for (const FlowLevel& level : levels)
            {
                if (scene.name != level.scene)
                    continue;
                // Before the director is looked up: adding objects moves the scene's objects.
                if (std::string(level.director) == "TimedRunDirector" || std::string(level.director) == "WeaponRunDirector")
                    FlowAddRunClock(scene, assets);
                if (GameSceneObject* director = FlowObjectNamed(scene, "Director"))
                {
                    // This pointer is looked up after the clock's objects were added, and nothing
                    // is added to the scene while it is in use, so it stays valid through the
                    // link's assignment.
                    director->scripts.push_back(FlowDirectorScript(assets, level.director, level.levelIndex));
                    // The name is a string literal, so the pointer outlives the local table and
                    // can be kept by the callback.
                    const char* className = level.director;
                    // The link keeps a pointer to the asset set, not a copy, so the caller's set
                    // must stay alive until the scenes have been made.
                    const GameAssetSet* set = &assets;
                    // The mode flags are worked out now and captured by value, so the link does
                    // not have to hold on to the scene description.
                    const bool target = scene.name == GameNames::kTargetRunScene;
                    const bool weapon = scene.name == GameNames::kWeaponRunScene;
                    const bool clock = std::string(level.director) == "TimedRunDirector" || weapon;
                    // The common wiring comes first, then each mode's own, and the first failure
                    // stops the rest with its reason. For the weapon run the order is director,
                    // clock, view; for the target run it is director, boards, sounds.
                    director->link = [className, set, target, weapon, clock](const GameSceneObjects& made, GameObject& go, std::string& error) {
                        if (!FlowLinkDirector(made, go, className, *set, error))
                            return false;
                        if (clock && !FlowLinkRunClock(made, go, className, error))
                            return false;
                        if (target && !FlowLinkTargets(made, go, error))
                            return false;
                        if (target)
                            FlowWireTargetSounds(go, *set);
                        // Modes other than the weapon run succeed here without looking for a view.
                        return !weapon || FlowLinkWeaponView(made, go, error);
                    };
                }
                // Looked up separately from the director, so a level with only one of the two
                // objects still gets that one's script.
                if (GameSceneObject* end = FlowObjectNamed(scene, "LevelEnd"))
                    end->scripts.push_back(GameScriptOf(assets, "LevelEndTrigger"));
            }
            if (scene.name == GameNames::kTargetRunScene)
            {
                // Adding this script after the director's link was assigned does no harm: the link
                // runs only once the scene is made, when the registry is already on its object.
                if (GameSceneObject* registry = FlowObjectNamed(scene, "TargetRegistry"))
                    registry->scripts.push_back(GameScriptOf(assets, "TransformRegistry"));
            }
            if (scene.name == GameNames::kWeaponRunScene)
            {
                const int viewIndex = FlowIndexOf(scene, "WeaponView");
                // Without a "WeaponView" no guide is added and nothing is reported here; the
                // weapon director's own link later fails with the reason.
                if (viewIndex >= 0)
                {
                    // The reference is used only up to the first Add below, which can move the
                    // list's storage. From there on the children refer to the view by its index.
                    GameSceneObject& view = scene.objects[size_t(viewIndex)];
                    view.scripts.push_back(GameScriptOf(assets, "AimGuide"));
                    // A plain function is enough, since the aim guide needs nothing beyond the
                    // made scene and its own object.
                    view.link = &FlowLinkAimGuide;
                    GameSceneObject line;
                    line.name = "AimLine";
                    line.parent = viewIndex;
                    // The names "AimLine" and "AimNear" must match those FlowLinkAimGuide searches
                    // for, or the link fails. Both are bare objects without a script or mesh; the
                    // guide receives just their transforms.
                    scene.Add(line);
                    GameSceneObject nearMark;
                    nearMark.name = "AimNear";
                    nearMark.parent = viewIndex;
                    scene.Add(nearMark);
                }
            }
            if (scene.name == GameNames::kMenuScene)
            {
                // Taken as an index because it becomes the parent of the object added next.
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
