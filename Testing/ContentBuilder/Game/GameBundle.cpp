/*
 * Builds the game's whole content bundle: a shared file of scripts, shaders, textures, materials,
 * meshes, clips and prefabs, a level file for each scene, and the definitions document beside
 * them. WriteGameBundle fills a SampleOptions, points it at a GameContent and hands both to
 * WriteSampleBundle, with WriteScenes doing the main work. The asset makers run in a fixed order,
 * because later ones look up by name in the GameAssetSet what earlier ones put there.
 * DescribeScenes then turns that set into plain descriptions, which are made into objects and
 * serialised level by level. A scene's place in the list is also its level number, so ScenePaths
 * and DescribeScenes have to agree on the order. Failures travel back as false with a text in the
 * error argument.
 */
#include "Testing/ContentBuilder/Game/GameBundle.h"

#include <cerrno>
#include <cmath>
#include <map>
#include <sys/stat.h>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"
#include "Testing/ContentBuilder/Game/GameContentPostMotion.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentEffects.h"
#include "Testing/ContentBuilder/Game/GameContentFlow.h"
#include "Testing/ContentBuilder/Game/GameContentInput.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameContentPost.h"
#include "Testing/ContentBuilder/Game/GameContentProps.h"
#include "Testing/ContentBuilder/Game/GameContentSound.h"
#include "Testing/ContentBuilder/Game/GameContentData.h"
#include "Testing/ContentBuilder/Game/GameContentOnline.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentTrack.h"
#include "Testing/ContentBuilder/Game/GameContentTutorial.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameDefinitions.h"
#include "Testing/ContentBuilder/Game/GameScene.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // For a scene called "Foo" the result is "Assets/Scenes/Foo.scene". The name must not be null,
    // since it is appended as a C string.
    std::string GameScenePath(const char* sceneName) { return std::string("Assets/Scenes/") + sceneName + ".scene"; }

    // Lists the prefabs in the order characters, weapons, attachments, display models, each with
    // its list, its key and the name of its prefab. The test character and the extra guns that
    // GameRegistryScript can add to its lists are not part of this table.
    std::vector<GamePrefabEntry> GamePrefabEntries()
    {
        std::vector<GamePrefabEntry> entries;
        for (const char* key : GameNames::kCharacterKeys)
            entries.push_back({GamePrefabEntry::kCharacters, key, key});
        for (const char* key : GameNames::kUpgradeKeys)
            entries.push_back({GamePrefabEntry::kWeapons, key, key});
        for (const char* key : GameNames::kAttachmentKeys)
            entries.push_back({GamePrefabEntry::kAttachments, key, key});
        // Second pass over the character keys: the key stays the plain one and only the prefab
        // name gets the suffix, so a character and its display model share a key but are told
        // apart by their list.
        for (const char* key : GameNames::kCharacterKeys)
            entries.push_back({GamePrefabEntry::kDisplayModels, key, std::string(key) + GameNames::kDisplayModelSuffix});
        return entries;
    }

    namespace
    {
        // Goes from a native object to its script-side transform: the wrapper is fetched, or
        // created when there is none yet, and then asked for the transform. The field callbacks
        // need this because script fields hold managed references, not native pointers.
        VeltoEngine::Transform* GameWrappedTransform(GameObject* object)
        {
            // A null object gives a null transform, so the caller's field is simply left empty
            // instead of a wrapper being requested for nothing.
            if (object == nullptr)
                return nullptr;
            return VeltoEngine::GameObject_get_transform(reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(object)));
        }

        // Takes degrees, as the scene descriptions state their angles, and converts them because
        // EulerToQuaternion is given radians: a pitch of 90 becomes about 1.5708.
        Quaternionf GameRotation(float pitchDegrees, float yawDegrees, float rollDegrees)
        {
            const float toRadians = 3.14159265358979f / 180.0f;
            return EulerToQuaternion(Vector3f(pitchDegrees * toRadians, yawDegrees * toRadians, rollDegrees * toRadians));
        }

        // The game's classes ("Assembly-CSharp.dll", global namespace) whose components the scenes
        // carry: one script asset each in the shared file.
        const char* const kGameSceneScripts[] = {
            "LogTool",
            "PersistAcrossScenes",
            "TimeScaler",
            "YawSpinner",
            "ResourceRegistry",
            "PrefabPool",
            "SpawnedObject",
            "PoolExerciser",
            "NumberPopup",
            "Follower",
            "Actor",  // the target run's panels
            // the run's flow (GameContentFlow.h)
            "GameDirector", "TimedRunDirector", "TargetRunDirector", "WeaponRunDirector", "TransformRegistry", "AchievementTracker",
            "MenuShortcuts", "LevelEndTrigger", "AimGuide",
            "SoundBoard",
            "PooledSound",
            "SoundTester",
            kGameInputHubClass,
            "DataStore",
            "DataCloudSync",
            "TransferHost",
            "AnalyticsFacade",
            "Launcher",
            "PlayerController",
            "PlayerGlow",
            "PlayerSkin",
            "Weapon",
            "WeaponGun",
            "BlobShadow",
            "AuthSocial",
            "SocialProfile",
            "PushScheduler",
            "Enemy", "FlightEffects", "EnemyAtlas",  // the test enemies (GameContentEnemies.h)
            "ArrowKeySpinner",  // the enemy play test's spinner (GameContentTrack.h)
            "UIScreenStack", "UIScreen",  // the screens (GameContentUI.h)
            "SingleInstanceGuard", "GameUIRoot",  // the UI root kept across loads (GameContentUI.h)
            "ScreenFocus", "CoinBalanceLabel",  // the menus' keyboard focus and the lobby's balance (GameContentUI.h)
            "AchievementScreen", "AchievementCard", "AchievementTabButton", "AchievementPopup",  // (GameContentUI.h)
            "ShopScreen", "ShopUpgradeEntry", "ShopCharacterModel", "InventoryPanel", "ItemSlot",  // the shop and the inventory (GameContentShop.h)
            "TrackManager", "TrackSegment", "SegmentChain", "HealthPickup", "HitZoneRelay", "ChargePickup",  // the track's play test (GameContentTrack.h)
            "EffectPickup", "AmmoPickup", "ExtraLifePickup", "EffectController", "EffectTimerDisplay", "ActiveItems",  // and its pick-ups and effects
            "LaserBolt", "Grenade", "BurstShot", "RollingBomb", "ContactHazard", "DamageLatch", "HomingMissile",  // the damage dealers
            "MissileBarrage", "ShockwaveField", "ShockwaveRelay", "LandingSurface", "DebugSpawner",  // (GameContentDamage.h)
            // the menu's pages (GameContentMenu.h)
            "LobbyScreen", "LevelViewSpinner", "CharacterStage", "DailyRewardScreen", "DailyRewardSlot", "LeaderboardPanel", "CollectionScreen",
            "CollectionEntry", "ItemInfoCard",
            // the HUD binder, the tutorial's player, the HUD's player widgets, the enemy card and the
            // presentation components (GameContentPresent.h)
            "PlayerHudBinder", "TutorialPlayerController", "HudPlayerWidgets", "EnemyCard", "PlayerHeightMarker", "LightmapAppender",
            "LightmapRepeater", "EulerRotator", "SpaceRotator", "AspectScaler", "ColourPulse", "CameraFacer", "QuitAfterDelay", "FillSpinner",
            "LoadingAnimator", "ResumeCountdown",
            // the run's screens (GameContentHud.h)
            "GameHud", "HudControls", "GameOverScreen", "ContinueScreen", "PauseMenu", "AchievementBadge",
            // the tutorial, options, pause, level end, debug and test panels (GameContentTutorial.h)
            "TutorialDirector", "TutorialIntroPages", "CharacterListPanel", "CharacterListItem", "OptionsScreen", "PauseControl",
            "LevelEndScreen", "DebugGesture", "DebugPanel", "TransferTest", "SoundTestPanel",
            "LogViewerTest", "LogViewer", "LogViewerMessageReceiver",  // the log viewer's test scene (GameContentTutorial.h)
            "BackAndForthMover",  // the "PostMotion" play test's square (GameContentPostMotion.h)
            // the camera's post-processing and looks (GameContentPost.h)
            "PostProcessingBehaviour", "PostProcessingProfile", "CameraFxControl", "ColorLookupEffect", "RetroPixelEffect",
        };


        // Makes one script asset per class name from three tables and files each under the key
        // that later lookups use: the bare class name for the game's classes, namespace and class
        // name for the other two kinds. It stops at the first asset that cannot be made; those
        // made before it stay in the shared file and the map.
        bool MakeGameScripts(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
        {
            for (const char* className : kGameSceneScripts)
            {
                MonoScript* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
                if (script == nullptr)
                {
                    error = "the script asset class is not registered";
                    return false;
                }
                // Init gets the class name second, the namespace third and the assembly fourth, as
                // the two loops below show with their own namespaces. Those names are what the
                // written asset identifies its class by, so they have to match the class exactly.
                script->Init(core::string(), core::string(className), core::string(), core::string(kSampleAssembly), false);
                script->SetName(className);
                // Without a script manager this step is skipped and the asset is still written
                // with its names. Field callbacks then have no instance to work on, which is why
                // the link functions further down test GetInstance for null.
                if (GetMonoManagerPtr() != nullptr)
                    script->AfterReload();  // the game's classes are compiled into the builder
                shared.Add(*script);
                // The map keeps a plain pointer to the made asset. A class name listed twice would
                // put two assets in the shared file, with the later one taking the key.
                assets.scripts[className] = script;
            }
            // The second kind: classes of the player's test scripts that prefabs carry, kept as
            // "PlayerTests.<class>". The builder has none of them compiled in, so their components
            // keep their classes' defaults.
            for (const char* className : kGamePlayerTestScripts)
            {
                MonoScript* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
                if (script == nullptr)
                {
                    error = "the script asset class is not registered";
                    return false;
                }
                script->Init(core::string(), core::string(className), core::string(kDriverNamespace), core::string(kDriverAssembly), false);
                script->SetName(className);
                shared.Add(*script);
                // The namespace in the key keeps a test class from replacing a game class that has
                // the same short name. AfterReload is not called here, unlike in the other two
                // loops.
                assets.scripts[std::string(kDriverNamespace) + "." + className] = script;
            }
            // The third kind: the UI toolkit's classes the screens carry, kept as "VeltoEngine.UI.<class>".
            for (const char* className : kGameToolkitScripts)
            {
                MonoScript* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
                if (script == nullptr)
                {
                    error = "the script asset class is not registered";
                    return false;
                }
                script->Init(core::string(), core::string(className), core::string("VeltoEngine.UI"), core::string("VeltoEngine.UI.dll"), false);
                script->SetName(className);
                // These classes are resolved in the builder just like the game's own, so their
                // components can have fields set before they are written.
                if (GetMonoManagerPtr() != nullptr)
                    script->AfterReload();
                shared.Add(*script);
                assets.scripts[std::string("VeltoEngine.UI.") + className] = script;
            }
            return true;
        }

        // The prefab registry with its four lists: the characters, the weapons, the attachments and
        // the shop's display models, each entry naming its prefab.
        GameScript GameRegistryScript(const GameAssetSet& assets)
        {
            GameScript script = GameScriptOf(assets, "ResourceRegistry");
            // The callback below runs when the component is made, after this function has
            // returned, so it captures its own copy of the name-to-prefab map. Prefabs added to
            // the set after this point are not seen by it, so the scenes are described once the
            // prefabs are finished.
            const std::map<std::string, GameObject*> prefabs = assets.prefabs;
            script.fields = [prefabs](MonoBehaviour& behaviour) {
                auto* registry = static_cast<ResourceRegistry*>(behaviour.GetInstance());
                // Appends one entry with a name and the wrapped prefab. The lookup uses at(),
                // which throws for a name with no prefab, so a key added to GameNames without a
                // matching prefab stops the build instead of leaving an empty entry in the
                // registry.
                auto add = [&prefabs](managed::ListObject* list, const std::string& name) {
                    auto* prefab = reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(prefabs.at(name)));
                    managed::ListOf<PrefabEntry*>(list).Add(NewPrefabEntry(managed::StringNew(name.c_str()), prefab));
                };
                // One pass feeds two lists, so the characters and their display models are added
                // in the same order. The display model's entry name is the key plus the suffix,
                // which is also its prefab's name.
                for (const char* key : GameNames::kCharacterKeys)
                {
                    add(registry->characters, key);
                    add(registry->displayModels, std::string(key) + GameNames::kDisplayModelSuffix);
                }
                // Needs the prefabs that MakeWeaponPrefabs adds, one for each upgrade key, so this
                // script can only be given its fields after that step has run.
                for (const char* key : GameNames::kUpgradeKeys)
                    add(registry->weapons, key);
                for (const char* key : GameNames::kAttachmentKeys)
                    add(registry->attachments, key);
                // The test character's model and guns (its secondary the first damage gun) are the
                // test bundles'; the special gun is every character's.
                if (GameTestCharacterOn())
                {
                    add(registry->characters, kGamePlayerModel);
                    for (const char* key : kGamePlayerGuns)
                        add(registry->weapons, key);
                    add(registry->weapons, kGameDamageGuns[0]);
                }
                add(registry->weapons, kGameDamageGuns[1]);
            };
            return script;
        }

        // A play-test bundle's main guns fire the player tests' probe shot unless its scene has them fire
        // the laser bolt.
        bool GamePlayTestProbeShots(const GameBundleOptions& options)
        {
            // An ordinary bundle names no play test, so the lookup gives null and the answer is
            // false. The null test has to stand before the flag is read. WriteScenes passes the
            // result on to MakeGamePlayerAssets.
            const GamePlayTestScene* playTest = FindGamePlayTestScene(options.playTestScene);
            return playTest != nullptr && !playTest->mainGunsFireBolts;
        }

        // Same lookup as above for another flag of the play-test row; outside a play test it is
        // false. WriteScenes passes it to MakeGameEnemyAssets.
        bool GamePlayTestPathFlierLoops(const GameBundleOptions& options)
        {
            const GamePlayTestScene* playTest = FindGamePlayTestScene(options.playTestScene);
            return playTest != nullptr && playTest->pathFlierLoops;
        }

        // The bundle's scene source: the const members answer questions about paths, tags, input
        // and quality, and WriteScenes produces the files. The paths and the level files are
        // matched by position, so a change to the scene order in one place has to be made in the
        // other.
        class GameContent : public BundleScenes
        {
        public:
            explicit GameContent(const GameBundleOptions& options) : m_Options(options) {}
            // The play-test scene comes first and the build scenes follow in table order. With
            // build scenes A, B and C, playing a separate scene T gives T, A, B, C, while playing
            // B gives B, A, C. DescribeScenes reaches the same order by erasing and inserting.
            std::vector<std::string> ScenePaths() const override
            {
                std::vector<std::string> paths;
                if (!m_Options.playTestScene.empty())
                    paths.push_back(GameScenePath(m_Options.playTestScene.c_str()));
                // The comparison is of a std::string with a C string, so it compares the text.
                // Without it a build scene that is also the play test would be listed twice, and
                // the paths would outnumber the level files.
                for (const char* scene : GameNames::kBuildScenes)
                    if (m_Options.playTestScene != scene)  // a build scene played as the test goes first instead
                        paths.push_back(GameScenePath(scene));
                return paths;
            }
            // Gives each row's layer number its name, then passes the same TagManager to
            // ConfigureGamePlayTags for the tags and layers of the play content.
            void ConfigureTags(TagManager& tags) const override
            {
                // "Player" is a built-in tag; the layers are the game's own.
                for (const GameNames::LayerName& layer : GameNames::kLayers)
                    tags.RegisterLayer(layer.layer, core::string(layer.name));
                ConfigureGamePlayTags(tags);
            }
            // The mouse scheme's axes: a mouse moved 200 pixels steers fully at 60 frames a second
            // (the scheme adds movement x sensitivity x 1.3 x the frame's time).
            void ConfigureInput(InputManager& input) const override
            {
                // Both the type and the name are tested, because several axes may share a name: a
                // joystick axis named like a mouse axis keeps its own sensitivity. The loop does
                // not stop at the first match, so further mouse axes of the same name are set too.
                for (InputAxis& axis : input.GetAxes())
                    if (axis.type == kAxisMouseMovement && (axis.GetName() == GameInput::kMouseAxisX || axis.GetName() == GameInput::kMouseAxisY))
                        axis.sensitivity = kGameMouseAxisSensitivity;
            }
            // Three levels, numbered 0 to 2. ConfigureQuality writes to level 1 and reads level 2,
            // and CurrentQualityLevel picks 2, the last one, so lowering this number means
            // changing both of them.
            int32_t QualityLevelCount() const override { return 3; }
            int32_t CurrentQualityLevel() const override { return 2; }
            // The level a software renderer starts at (1) keeps the sun's shadow on the track, as
            // the full level casts it: the runner and the figures stand on the ground there too.
            void ConfigureQuality(QualitySettings& quality) const override
            {
                dynamic_array<QualitySetting>& levels = quality.GetLevels();
                // Levels 1 and 2 are indexed below, so a shorter list is left as it is.
                if (levels.size() < 3)
                    return;
                // Only the four shadow settings are taken over from level 2; the other settings of
                // level 1 keep their values. They are copied as a group so that level 1 draws the
                // same shadow map, with the same reach, as level 2.
                levels[1].shadows = levels[2].shadows;
                levels[1].shadowResolution = levels[2].shadowResolution;
                levels[1].shadowCascades = levels[2].shadowCascades;
                levels[1].shadowDistance = levels[2].shadowDistance;
            }
            bool WriteScenes(const BundleSceneContext& context, archivewriter::ArchiveWriter& archive, std::string& error) override;

        private:
            // The three makers share a pattern: they add objects to the shared file and record
            // them in the set by name. They depend on one another through those names, so
            // WriteScenes calls them in order: MakeAssets, MakePrefabs and, after the damage
            // assets, MakeWeaponPrefabs.
            bool MakeAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const;
            bool MakePrefabs(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const;
            bool MakeWeaponPrefabs(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const;
            // A null driverScript is allowed and means that no scene gets a driver object.
            std::vector<GameSceneDescription> DescribeScenes(const GameAssetSet& assets, MonoScript* driverScript) const;

            // A copy of the caller's options, read by both the path list and the scene building,
            // so the two cannot drift apart if the caller changes its own object.
            GameBundleOptions m_Options;
        };

        // Works in order of dependence: shaders and textures first, then the materials that point
        // at both, then meshes and clips. Materials, meshes and clips go into the set under their
        // names for later lookups, while the shaders and textures are used only within this
        // function.
        bool GameContent::MakeAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const
        {
            // Shaders: the lit texture casting shadows for solid things, the scrolling world and the unlit title.
            Shader* lit = shared.AddShader(MakeFigureShaderDescription());
            Shader* world = shared.AddShader(MakeWorldScrollShaderDescription());
            Shader* title = shared.AddShader(MakeTitleShaderDescription());
            Shader* sky = shared.AddShader(MakeSkyShaderDescription());
            Shader* flat = shared.AddShader(MakeFlatFigureShaderDescription());
            // The five are checked together before any material is made, since a material row
            // simply carries its shader pointer along.
            if (lit == nullptr || world == nullptr || title == nullptr || sky == nullptr || flat == nullptr)
            {
                error = "the shader class is not registered";
                return false;
            }

            // Textures.
            struct TextureRow
            {
                const char* name;
                int width, height;
                TexelFunction texel;
                bool point;
            };
            const TexelColour white = {255, 255, 255, 255};
            // The first column is both the asset's name and the key that materialRows refers to,
            // so renaming a texture here means renaming it there as well.
            const TextureRow textureRows[] = {
                {kGameTitleTextureName, kTitleTextureWidth, kTitleTextureHeight, TitleTexel, true},
                {"WorldATexture", 32, 32, GroundTexels({70, 150, 60, 255}, {50, 115, 45, 255}), false},
                {"WorldBTexture", 32, 32, GroundTexels({150, 115, 190, 255}, {95, 65, 140, 255}), false},
                {"TrackTexture", 64, 64, TrackTexels, false},
                {"TargetTexture", 16, 16, CheckerTexels(4, {220, 40, 40, 255}, white), true},
                {"StageTexture", 16, 16, StripeTexels(2, {70, 80, 120, 255}, {100, 110, 160, 255}), false},
                {"TransferTexture", 16, 16, GradientTexels(16, 16, {0, 0, 0, 255}, white, false), false},
                {"RunnerColour", 4, 4, FlatTexels({220, 60, 50, 255}), true},
                {"ScoutColour", 4, 4, FlatTexels({50, 120, 220, 255}), true},
                {"HeavyColour", 4, 4, FlatTexels({60, 170, 70, 255}), true},
                {"SkinColour", 4, 4, FlatTexels({235, 200, 170, 255}), true},
                {"GunmetalColour", 4, 4, FlatTexels({80, 85, 95, 255}), true},
                {"MagazineColour", 4, 4, FlatTexels({40, 40, 45, 255}), true},
            };
            std::map<std::string, Texture2D*> textures;
            for (const TextureRow& row : textureRows)
            {
                Texture2D* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
                // The null test stands first so that MakeGameTexture never receives a missing
                // object. Both failures share one message, which names the texture and so points
                // at the row.
                if (texture == nullptr || !MakeGameTexture(*texture, row.name, row.width, row.height, row.texel, row.point))
                {
                    error = std::string("cannot make the texture ") + row.name;
                    return false;
                }
                shared.Add(*texture);
                textures[row.name] = texture;
            }

            // Materials; the world materials scroll with "_Scroll".
            struct MaterialRow
            {
                const char* name;
                Shader* shader;
                const char* texture;
            };
            // HillA and HillB use the same shader and texture as WorldA and WorldB but are
            // separate materials, because the texture scale is stored per material: the ground's
            // heavy tiling set below must not reach the hills. A null texture marks a material
            // that has none.
            const MaterialRow materialRows[] = {
                {"Title", title, kGameTitleTextureName},       {"WorldA", world, "WorldATexture"},     {"WorldB", world, "WorldBTexture"},
                {"Stage", world, "StageTexture"},              {"HillA", world, "WorldATexture"},             {"HillB", world, "WorldBTexture"},      {"Sky", sky, nullptr},          {"FlatFigure", flat, nullptr},
                {"Track", world, "TrackTexture"},              {"Target", lit, "TargetTexture"},       {"TransferTarget", lit, "TransferTexture"},
                {"RunnerBody", lit, "RunnerColour"},           {"ScoutBody", lit, "ScoutColour"},      {"HeavyBody", lit, "HeavyColour"},
                {"Skin", lit, "SkinColour"},                   {"Gunmetal", lit, "GunmetalColour"},    {"Magazine", lit, "MagazineColour"},
            };
            // Init turns the property's name into the index under which a material's saved
            // properties are kept. The name is the same for all the rows, so it is resolved once,
            // before the loop.
            FastPropertyName scroll;
            scroll.Init("_Scroll");
            for (const MaterialRow& row : materialRows)
            {
                // Looking up a texture with [] gives null for a name the texture table lacks,
                // which the material cannot tell from a row that has no texture. The names in the
                // two tables therefore have to match exactly.
                Material* material = MakeGameMaterial(make, row.name, row.shader, row.texture != nullptr ? textures[row.texture] : nullptr);
                if (material == nullptr)
                {
                    error = "the material class is not registered";
                    return false;
                }
                // Saves a zero scroll in the materials drawn with the world shader, so that the
                // property exists in them and starts unshifted. Vectors and colours share one
                // table of saved properties, hence the colors map.
                if (row.shader == world)
                    material->GetSavedProperties().colors[scroll.index] = Vector4f(0, 0, 0, 0);
                // The track's texture spans its cross-section once and repeats every few units along
                // it; the ground's pattern repeats every few units over the long ground.
                FastPropertyName mainTex;
                mainTex.Init("_MainTex");
                // Copied into a std::string so that the comparisons below compare text and not
                // pointers.
                const std::string rowName = row.name;
                // A texture scale is the number of repeats per unit of texture coordinate, so a
                // length is turned into a scale by taking one over it: with a repeat length of 4,
                // the scale 0.25 makes the texture start again at 4, 8, 12 and so on.
                if (rowName == "Track")
                    material->GetSavedProperties().textures[mainTex.index].scale = Vector2f(1.0f / kTrackSectionLength, 1.0f / kTrackTextureRepeat);
                else if (rowName == "WorldA" || rowName == "WorldB")
                    material->GetSavedProperties().textures[mainTex.index].scale = Vector2f(kGroundTextureRepeats, kGroundTextureRepeats * 35.0f);
                shared.Add(*material);
                assets.materials[row.name] = material;
            }

            // Meshes.
            const std::vector<SectionPoint> trackSection = {{-4.0f, 0.6f}, {-3.0f, 0.0f}, {3.0f, 0.0f}, {4.0f, 0.6f}};
            struct MeshRow
            {
                const char* name;
                std::function<bool(Mesh&, const char*)> build;
            };
            // Each row pairs a name with a function that fills an empty mesh. The basic shapes are
            // built at simple sizes, such as a cube with sides of 1, so an object's scale can be
            // read as its size. TrackPiece is 25 long, which has to equal kPieceLength in
            // AddGameLevelParts, or the pieces would overlap or leave gaps.
            const MeshRow meshRows[] = {
                {"TitleQuad", [](Mesh& m, const char* n) { return BuildGameQuad(m, n, 4.0f, 2.0f); }},
                {"Quad", [](Mesh& m, const char* n) { return BuildGameQuad(m, n, 2.0f, 2.0f); }},
                {"Cube", [](Mesh& m, const char* n) { return BuildGameBox(m, n, 1.0f, 1.0f, 1.0f); }},
                {"Sphere", [](Mesh& m, const char* n) { return BuildGameSphere(m, n, 0.5f, 8, 12); }},
                {"Cylinder", [](Mesh& m, const char* n) { return BuildGameCylinder(m, n, 0.5f, 1.0f, 12); }},
                {"Capsule", [](Mesh& m, const char* n) { return BuildGameCapsule(m, n, 0.5f, 2.0f, 12, 4); }},
                {"TrackPiece", [trackSection](Mesh& m, const char* n) { return BuildGameTrackPiece(m, n, trackSection, 25.0f); }},
                // A run segment's surface at its own length, so that its texture repeats as the start's does.
                {"RunTrackPiece", [trackSection](Mesh& m, const char* n) { return BuildGameTrackPiece(m, n, trackSection, kRunSegmentLength); }},
            };
            for (const MeshRow& row : meshRows)
            {
                Mesh* mesh = static_cast<Mesh*>(make(TYPEOF(Mesh)));
                if (mesh == nullptr || !row.build(*mesh, row.name))
                {
                    error = std::string("cannot make the mesh ") + row.name;
                    return false;
                }
                shared.Add(*mesh);
                assets.meshes[row.name] = mesh;
            }

            // The clips: each one's samples a bank of its own in the resource file, one after another.
            for (const GameSound& sound : GameSounds())
            {
                AudioClip* clip = static_cast<AudioClip*>(make(TYPEOF(AudioClip)));
                if (clip == nullptr)
                {
                    error = "the audio clip class is not registered";
                    return false;
                }
                // Pads with zeros so that each clip's bank starts at a multiple of 16. If the
                // first bank were 100 bytes long, 12 zeros would follow and the second would start
                // at 112; the very first needs no padding and starts at 0.
                while (assets.soundBank.size() % 16 != 0)
                    assets.soundBank.push_back(0);
                const std::vector<uint8_t> bank = WriteSoundBank({sound.sound});
                // Reset comes before the fields are set, as it puts the clip back to its defaults
                // and would otherwise undo them.
                clip->Reset();
                clip->SetName(sound.name);
                clip->m_LoadType = kDecompressOnLoad;
                clip->m_Channels = sound.sound.channels;
                clip->m_Frequency = sound.sound.rate;
                clip->m_BitsPerSample = 16;
                clip->m_Length = sound.Length();
                clip->m_PreloadAudioData = true;
                // This name has to be the one under which WriteScenes adds the sound bank to the
                // archive, because the clip holds no samples itself, only a source, an offset and
                // a size.
                clip->m_Resource.m_Source = kGameSoundResource;
                // Taken after the padding and before the bank is appended, so that the current
                // size of the buffer is exactly where this clip's bank begins. Moving the insert
                // above this line would make the clip point past its own data.
                clip->m_Resource.m_Offset = assets.soundBank.size();
                clip->m_Resource.m_Size = bank.size();
                assets.soundBank.insert(assets.soundBank.end(), bank.begin(), bank.end());
                shared.Add(*clip);
                assets.clips[sound.name] = clip;
            }
            return true;
        }

        // Collects the descriptions of the characters, the attachments and the shop's display
        // models, then makes them in that order. The upgrades' weapons are not made here, because
        // they need the laser bolt, which comes later.
        bool GameContent::MakePrefabs(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const
        {
            // The look and prop assets go first, so that the descriptions below can draw on what
            // they add to the set.
            if (!MakeGameLookAssets(make, shared, assets, error) || !MakeGamePropAssets(make, shared, assets, error))
                return false;
            Mesh* cube = assets.meshes.at("Cube");
            std::vector<GameSceneDescription> prefabs;
            // GameRegistryScript asks for a prefab for every entry of kCharacterKeys, plain and
            // with the display suffix, so the count here and in the display model loop below has
            // to keep up with that table.
            for (int i = 0; i < 3; ++i)
                prefabs.push_back(DescribeGameCharacter(assets, i, false));
            for (const char* key : GameNames::kAttachmentKeys)
            {
                GameSceneDescription attachment;
                attachment.name = key;
                GameSceneObject root;
                root.name = key;
                // The cube has sides of 1, so this is the magazine's size: 0.12 wide, 0.3 high and
                // 0.2 deep.
                root.scale = Vector3f(0.12f, 0.3f, 0.2f);
                root.mesh = cube;
                root.materials = {assets.materials.at("Magazine")};
                // A gun's magazine rounds come from the pool: their SpawnedObject takes the pool's
                // marks and returns a spent round after a few seconds.
                GameScript spawned = GameScriptOf(assets, "SpawnedObject");
                spawned.fields = [](MonoBehaviour& behaviour) { static_cast<SpawnedObject*>(behaviour.GetInstance())->lifetime = 3.0f; };
                root.scripts.push_back(spawned);
                attachment.Add(root);
                prefabs.push_back(attachment);
            }
            for (int i = 0; i < 3; ++i)
            {
                prefabs.push_back(DescribeGameCharacter(assets, i, true));
                // Works on the display model that was just added; back() refers to it only until
                // the next push, so the two calls stay together.
                AddShopDisplayParts(prefabs.back(), assets, i);
            }
            // Nothing is made until the whole list has been described. The first prefab that fails
            // ends the build, with AddGamePrefab's own text in error.
            for (const GameSceneDescription& prefab : prefabs)
            {
                if (!AddGamePrefab(make, shared, assets, prefab, nullptr, error))
                    return false;
            }
            return true;
        }

        // The fourteen upgrades' weapons, each a gun that fires the pooled laser bolt from its muzzle
        // (after MakeGameDamageAssets): a barrel, a grip and the muzzle; every second one is automatic.
        bool GameContent::MakeWeaponPrefabs(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error) const
        {
            Mesh* cube = assets.meshes.at("Cube");
            Mesh* cylinder = assets.meshes.at("Cylinder");
            // at() throws if the bolt has not been made, so calling this before
            // MakeGameDamageAssets fails at once and cannot give guns without a projectile.
            GameObject* bolt = assets.prefabs.at("LaserBolt");
            for (size_t index = 0; index < std::size(GameNames::kUpgradeKeys); ++index)
            {
                const char* key = GameNames::kUpgradeKeys[index];
                // Index 0 fires single shots, 1 is automatic, 2 single again, and so on. The kind
                // depends on the key's position in the table, so reordering kUpgradeKeys changes
                // which guns are automatic.
                const bool automatic = index % 2 == 1;
                GameSceneDescription weapon;
                weapon.name = key;
                GameSceneObject root;
                root.name = key;
                GameScript gun = GameScriptOf(assets, "WeaponGun");
                // Captures by value, as the callback is stored in the description and must not
                // refer to variables of this loop pass.
                gun.fields = [automatic, bolt](MonoBehaviour& behaviour) {
                    auto* self = static_cast<WeaponGun*>(behaviour.GetInstance());
                    self->projectilePrefab = GameWrappedTransform(bolt);
                    self->automatic = automatic;
                    // 480 rounds a minute is a shot every 0.125 seconds, and 300 is one every 0.2
                    // seconds.
                    self->roundsPerMinute = automatic ? 480 : 300;
                    self->maxRounds = 0;  // a main gun never runs dry
                    self->heatCapacity = automatic ? 12.0f : 0.0f;
                    self->spreadX = 2.0f;
                    self->spreadY = 2.0f;
                };
                root.scripts.push_back(gun);
                // The muzzle is a child described after the root, so it cannot be set together
                // with the plain fields. This callback receives the made objects and finds it by
                // name, which has to stay the same as the name given to the muzzle below.
                root.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
                    MonoBehaviour* behaviour = go.QueryComponent<MonoBehaviour>();
                    GameObject* muzzle = made.Named("Muzzle");
                    // Without the game's classes loaded there is no instance; the field is then
                    // left unset and the function still reports success, so the prefab is written
                    // all the same.
                    if (behaviour != nullptr && behaviour->GetInstance() != nullptr && muzzle != nullptr)
                        static_cast<WeaponGun*>(behaviour->GetInstance())->muzzle = GameWrappedTransform(muzzle);
                    return true;
                };
                // Add returns the object's index in the description, and the children name their
                // parent by that index, so the root has to be added before them.
                const int rootIndex = weapon.Add(root);
                GameSceneObject barrel;
                barrel.name = "Barrel";
                barrel.parent = rootIndex;
                barrel.position = Vector3f(0, 0.1f, 0.4f);
                // The cylinder stands upright along y. A pitch of 90 degrees lays it along z, the
                // direction of fire, so the 0.6 in the scale's y becomes the barrel's length.
                barrel.rotation = GameRotation(90, 0, 0);
                barrel.scale = Vector3f(0.12f, 0.6f, 0.12f);
                barrel.mesh = cylinder;
                barrel.materials = {assets.materials.at("Gunmetal")};
                weapon.Add(barrel);
                GameSceneObject grip;
                grip.name = "Grip";
                grip.parent = rootIndex;
                grip.position = Vector3f(0, -0.1f, 0);
                grip.scale = Vector3f(0.15f, 0.3f, 0.4f);
                grip.mesh = cube;
                grip.materials = {assets.materials.at("Gunmetal")};
                weapon.Add(grip);
                GameSceneObject muzzle;
                muzzle.name = "Muzzle";
                muzzle.parent = rootIndex;
                // An empty object with nothing but a transform, at the barrel's height and beyond
                // its end, so that shots start in front of the gun and in line with the barrel.
                muzzle.position = Vector3f(0, 0.1f, 1.0f);
                weapon.Add(muzzle);
                if (!AddGamePrefab(make, shared, assets, weapon, nullptr, error))
                    return false;
            }
            return true;
        }

        // The parts every level scene shares (the camera rides on the player's rig): the sun, the track of extruded pieces, the two environments, the level end and the
        // spawn point.
        // A run's level has no level end of its own (its chain's end stretch carries it) and a longer
        // ground beside the track.
        void AddGameLevelParts(GameSceneDescription& scene, const GameAssetSet& assets, bool run)
        {
            GameSceneObject sun;
            sun.name = "Directional Light";
            sun.position = Vector3f(0, 10, 0);
            // Ahead and to the right of the runner, so that its shadow falls to its left.
            sun.rotation = GameRotation(kLevelSunPitch, kLevelSunYaw, 0);
            sun.light = true;
            sun.lightShadows = 1;
            sun.lightShadowStrength = kLevelSunShadowStrength;
            scene.Add(sun);

            // Four pieces of 25 start at z 0, 25, 50 and 75, so the track covers 0 to 100. The
            // ground's length and the level end's position are worked out from these two numbers
            // and follow them when they change.
            constexpr int kPieces = 4;
            constexpr float kPieceLength = 25.0f;
            GameSceneObject track;
            track.name = "Track";
            track.layer = GameNames::kTrackLayer;
            const int trackIndex = scene.Add(track);
            for (int i = 0; i < kPieces; ++i)
            {
                GameSceneObject piece;
                piece.name = "TrackPiece" + std::to_string(i);
                piece.parent = trackIndex;
                piece.position = Vector3f(0, 0, kPieceLength * float(i));
                // Set on each piece as well as on the parent, because children do not take over
                // their parent's layer and it is the pieces that carry the colliders.
                piece.layer = GameNames::kTrackLayer;
                piece.mesh = assets.meshes.at("TrackPiece");
                piece.materials = {assets.materials.at("Track")};
                // The floor the runner stands on: a slab under the piece's flat part.
                piece.colliders.push_back({GameCollider::kBox, false, Vector3f(0, -0.25f, kPieceLength / 2), Vector3f(6, 0.5f, kPieceLength), 0.5f});
                scene.Add(piece);
            }

            // How far behind the track's start the ground beside it begins: well behind the camera's
            // rig in its fast pose (9 units behind the runner, who starts 2 units on).
            constexpr float kGroundBehindStart = 30.0f;
            // Both environments are always built and lie in the same place; they differ in name,
            // materials and whether they start active. Anything that shows one has to hide the
            // other.
            for (int variant = 0; variant < 2; ++variant)
            {
                GameSceneObject environment;
                environment.name = variant == 0 ? "EnvironmentA" : "EnvironmentB";
                // The second variant shows only when the save asks for the alternative visuals.
                environment.active = variant == 0;
                const int environmentIndex = scene.Add(environment);
                Material* material = assets.materials.at(variant == 0 ? "WorldA" : "WorldB");
                Material* hillMaterial = assets.materials.at(variant == 0 ? "HillA" : "HillB");
                for (int side = 0; side < 2; ++side)
                {
                    GameSceneObject ground;
                    ground.name = side == 0 ? "GroundLeft" : "GroundRight";
                    ground.parent = environmentIndex;
                    // From behind the camera's farthest pose on: the camera looks down at the ground
                    // beside the track from its rig behind the runner, so the ground's near end never
                    // comes into the picture (the bottom of the screen would show its dark face).
                    const float groundLength = (run ? kRunGroundLength : kPieceLength * kPieces) + kGroundBehindStart;
                    // For the plain level the length is 100 + 30 = 130 and the centre 65 - 30 =
                    // 35, so the ground reaches from z -30 to 100. Sideways it is 20 wide around
                    // -14 or 14, so its inner edge is at 4, where the track ends, and its top lies
                    // at height 0.
                    ground.position = Vector3f(side == 0 ? -14.0f : 14.0f, -0.5f, groundLength / 2 - kGroundBehindStart);
                    ground.scale = Vector3f(20.0f, 1.0f, groundLength);
                    ground.mesh = assets.meshes.at("Cube");
                    ground.materials = {material};
                    scene.Add(ground);
                }
                for (int i = 0; i < 6; ++i)
                {
                    GameSceneObject hill;
                    hill.name = "Hill" + std::to_string(i);
                    hill.parent = environmentIndex;
                    // Even hills stand on the left and odd ones on the right, at z 10, 25, 40, 55,
                    // 70 and 85. The height scale cycles through 4, 5 and 6, so that neighbours
                    // differ. These positions are the same for a run, whose ground goes on
                    // further.
                    hill.position = Vector3f(i % 2 == 0 ? -12.0f : 12.0f, 0.0f, 15.0f * float(i) + 10.0f);
                    hill.scale = Vector3f(6.0f, 4.0f + float(i % 3), 6.0f);
                    hill.mesh = assets.meshes.at(kGameRoadsideMesh);
                    hill.materials = {hillMaterial};
                    scene.Add(hill);
                }
            }

            if (!run)
            {
                GameSceneObject levelEnd;
                levelEnd.name = "LevelEnd";
                // The position is z 98, 2 units before the track's end. The trigger is 8 wide, the
                // full width of the track, and reaches from the floor to a height of 3, so a
                // runner cannot pass beside it.
                levelEnd.position = Vector3f(0, 1.5f, kPieceLength * kPieces - 2.0f);
                levelEnd.layer = GameNames::kTriggerLayer;
                levelEnd.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 0, 0), Vector3f(8, 3, 1), 0.5f});
                scene.Add(levelEnd);
            }
            GameSceneObject spawn;
            spawn.name = "SpawnPoint";
            spawn.position = Vector3f(0, 0, 2);
            scene.Add(spawn);
        }

        // The services root (its managers as children) and, in the gameplay scenes and the menu, the
        // time scaler and the prefab registry. The root carries the logging utility; the launch
        // scene's root also lives on across scene loads.
        void AddGameServices(GameSceneDescription& scene, const GameAssetSet& assets, bool persistent)
        {
            GameSceneObject services;
            services.name = "Services";
            services.scripts.push_back(GameScriptOf(assets, "LogTool"));
            services.scripts.push_back(GameFlowTrackerScript(assets));
            if (persistent)
                services.scripts.push_back(GameScriptOf(assets, "PersistAcrossScenes"));
            const int servicesIndex = scene.Add(services);
            // Needs the root's index, so it comes after the root has been added. It belongs to the
            // persistent root only, like the online managers below.
            if (persistent)
                AddGameFlowScriptKeeper(scene, servicesIndex, assets);
            for (const char* manager : {"DataStore", "CloudSave", "WebTransfer", "Analytics", "Logging", "OnlineServices"})
            {
                GameSceneObject child;
                child.name = manager;
                child.parent = servicesIndex;
                // A name with no data class gives null, and that child stays an empty object that
                // can still be found by its name.
                if (const char* dataClass = GameDataManagerOf(manager))
                    child.scripts.push_back(GameDataScript(assets.scripts.at(dataClass), dataClass));
                // The name is compared as a std::string, since two C strings would be compared by
                // address. The lambda lets AddOnlineManagers look up scripts without knowing the
                // asset set; it throws for a class that MakeGameScripts did not add.
                if (persistent && std::string(manager) == "OnlineServices")
                    AddOnlineManagers(child, [&assets](const char* className) { return assets.scripts.at(className); });
                scene.Add(child);
            }
            AddGameSoundBoard(scene, servicesIndex, assets);
        }
        // Adds the time scaler and the filled registry, and for level scenes an object named
        // Director, which has no script at this point. The launch scene does not use this
        // function: it adds a time scaler of its own and has no registry.
        void AddGameFlowRoots(GameSceneDescription& scene, const GameAssetSet& assets, bool director)
        {
            GameSceneObject timeScaler;
            timeScaler.name = "TimeScaler";
            timeScaler.scripts.push_back(GameScriptOf(assets, "TimeScaler"));
            scene.Add(timeScaler);
            GameSceneObject registry;
            registry.name = "Registry";
            registry.scripts.push_back(GameRegistryScript(assets));
            scene.Add(registry);
            if (director)
            {
                GameSceneObject directorObject;
                directorObject.name = "Director";
                scene.Add(directorObject);
            }
        }

        // Builds the scenes at fixed positions that follow kBuildScenes: 0 launch, 1 menu, 2
        // tutorial, 3 to 5 the run modes, 6 and 7 the test scenes. The play-test scene is put in
        // front only after those numbers have been used, because inserting it shifts the others.
        std::vector<GameSceneDescription> GameContent::DescribeScenes(const GameAssetSet& assets, MonoScript* driverScript) const
        {
            // The code below indexes up to 7, so the table has to hold at least eight scenes. The
            // names come from the same table as the paths in ScenePaths, which keeps the two lists
            // in step.
            std::vector<GameSceneDescription> scenes(static_cast<size_t>(GameNames::kBuildSceneCount));
            for (size_t i = 0; i < scenes.size(); ++i)
                scenes[i].name = GameNames::kBuildScenes[i];

            // Launch: the services that live on, the launcher, and the title drawn unlit.
            {
                GameSceneDescription& launch = scenes[0];
                AddGameServices(launch, assets, true);
                GameSceneObject timeScaler;
                timeScaler.name = "TimeScaler";
                timeScaler.scripts.push_back(GameScriptOf(assets, "TimeScaler"));
                launch.Add(timeScaler);
                GameSceneObject launcher;
                launcher.name = "Launcher";
                launcher.scripts.push_back(GameDataScript(assets.scripts.at("Launcher"), "Launcher"));
                launch.Add(launcher);
                GameSceneObject camera;
                camera.name = "Main Camera";
                camera.position = Vector3f(0, 0, -5);
                camera.camera = true;
                camera.cameraColour = ColorRGBAf(0.05f, 0.05f, 0.12f, 1.0f);
                launch.Add(camera);
                GameSceneObject sun;
                sun.name = "Directional Light";
                sun.position = Vector3f(0, 3, -3);
                sun.light = true;
                launch.Add(sun);
                GameSceneObject title;
                title.name = "Title";
                title.mesh = assets.meshes.at("TitleQuad");
                title.materials = {assets.materials.at("Title")};
                title.scripts.push_back(GameScriptOf(assets, "YawSpinner"));
                launch.Add(title);
                // The game's name over the title and the loading indicator below.
                AddGameLaunchTitle(launch, assets);
                // The driver belongs in the scene that loads first. That is launch, unless a play
                // test takes its place at the front and carries the driver itself.
                if (driverScript != nullptr && m_Options.playTestScene.empty())
                {
                    GameSceneObject driver;
                    driver.name = kDriverObjectName;
                    // The empty second part means no field callback: the driver component is
                    // written with its class's default values.
                    driver.scripts.push_back({driverScript, {}});
                    launch.Add(driver);
                }
            }
            // Menu: the character on its stage.
            {
                GameSceneDescription& menu = scenes[1];
                AddGameServices(menu, assets, false);
                AddGameFlowRoots(menu, assets, false);
                AddGameUIRoot(menu, assets, GameNames::kMenuScreen);
                GameSceneObject camera;
                camera.name = "Main Camera";
                camera.position = Vector3f(kLobbyCameraPosition[0], kLobbyCameraPosition[1], kLobbyCameraPosition[2]);
                camera.camera = true;
                camera.cameraColour = ColorRGBAf(0.2f, 0.25f, 0.4f, 1.0f);
                menu.Add(camera);
                GameSceneObject sun;
                sun.name = "Directional Light";
                sun.position = Vector3f(0, 5, -5);
                sun.rotation = GameRotation(40, 20, 0);
                sun.light = true;
                sun.lightShadows = 1;
                sun.lightShadowStrength = 0.5f;
                menu.Add(sun);
                GameSceneObject stage;
                stage.name = "MenuStage";
                stage.position = Vector3f(0, -0.5f, 0);
                stage.scale = Vector3f(4, 0.2f, 4);
                stage.mesh = assets.meshes.at("Cylinder");
                stage.materials = {assets.materials.at("Stage")};
                const int stageIndex = menu.Add(stage);
                GameSceneObject point;
                point.name = "DisplayPoint";
                point.parent = stageIndex;
                // A child's position is scaled by its parent. The stage has a y scale of 0.2, so
                // 0.5 here counts as 0.1 and the point lies at height -0.4, just above the stage's
                // centre at -0.5.
                point.position = Vector3f(0, 0.5f, 0);
                menu.Add(point);
                // The save's current character idles on the stage, facing the camera.
                const size_t figureStage = menu.objects.size();
                AddGameCharacterStage(menu, assets, Vector3f(0, 0, 0), 180.0f);
                menu.objects[figureStage].position = Vector3f(kLobbyFigurePosition[0], kLobbyFigurePosition[1], kLobbyFigurePosition[2]);
                menu.objects[figureStage].scale = Vector3f(kLobbyFigureScale, kLobbyFigureScale, kLobbyFigureScale);
            }
            // The tutorial and the three run modes.
            for (size_t index : {size_t(2), size_t(3), size_t(4), size_t(5)})
            {
                DescribeGameRunScene(scenes[index], assets, index == 2);
            }
            {
                GameSceneObject tutorial;
                tutorial.name = "Tutorial";
                scenes[2].Add(tutorial);
            }
            // TargetRun: five targets with their rest and open poses, and the volume that registers them.
            {
                GameSceneDescription& target = scenes[4];
                GameSceneObject targets;
                targets.name = "Targets";
                const int targetsIndex = target.Add(targets);
                for (int i = 0; i < 5; ++i)
                {
                    GameSceneObject board;
                    board.name = "Target" + std::to_string(i + 1);
                    board.parent = targetsIndex;
                    // The boards stand at x -4, -2, 0, 2 and 4 and at z 30, 40, 50, 60 and 70, so
                    // the runner reaches them one after another and no two share a line.
                    board.position = Vector3f(float(i - 2) * 2.0f, 0.0f, 30.0f + 10.0f * float(i));
                    board.layer = GameNames::kObstacleLayer;
                    const int boardIndex = target.Add(board);
                    GameSceneObject panel;
                    panel.name = "Panel";
                    panel.parent = boardIndex;
                    panel.position = Vector3f(0, 1.0f, 0);
                    // The panel is 1.5 wide while the boards are 2 apart, which leaves 0.5 between
                    // neighbours. Centred at height 1, it reaches from 0.25 to 1.75.
                    panel.scale = Vector3f(1.5f, 1.5f, 0.2f);
                    panel.layer = GameNames::kObstacleLayer;
                    panel.mesh = assets.meshes.at("Cube");
                    panel.materials = {assets.materials.at("Target")};
                    // The collider's size is given in the panel's own space and grows with its
                    // scale, so a box of 1 covers the panel exactly.
                    panel.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
                    // The panel is the mode's target: an actor of the target key, which the player's
                    // guns do not wear down, with the mark a shot takes off it (shown again at the
                    // next run's start).
                    GameScript actor = GameScriptOf(assets, "Actor");
                    actor.fields = [](MonoBehaviour& behaviour) {
                        auto* self = static_cast<Actor*>(behaviour.GetInstance());
                        self->passKey = managed::StringNew(GameFlow::kTargetKey);
                        self->health = kTargetPanelHealth;
                    };
                    panel.scripts.push_back(actor);
                    const int panelIndex = target.Add(panel);
                    GameSceneObject mark;
                    mark.name = GameFlow::kMarkerName;
                    mark.parent = panelIndex;
                    // The panel is 0.2 deep, so -0.6 here means 0.12 in front of its centre, on
                    // the side the runner comes from. The mark is 0.06 deep, which makes it stick
                    // out from 0.1, the panel's face, to 0.15 and keeps it visible.
                    mark.position = Vector3f(0, 0, -0.6f);
                    mark.scale = Vector3f(0.5f, 0.5f, 0.3f);
                    mark.mesh = assets.meshes.at("Cube");
                    mark.materials = {assets.materials.at(kTargetMarkMaterial)};
                    target.Add(mark);
                    // Rest and Open are empty objects that hold only a pose: Rest matches the
                    // board, and Open is pitched by -90 degrees. They are children of the board,
                    // not of the panel, so they stay put when the panel turns.
                    GameSceneObject rest;
                    rest.name = "Rest";
                    rest.parent = boardIndex;
                    target.Add(rest);
                    GameSceneObject open;
                    open.name = "Open";
                    open.parent = boardIndex;
                    open.rotation = GameRotation(-90, 0, 0);
                    target.Add(open);
                }
                // The volume a shot examines: the runner's line of fire, a narrow box ahead of it
                // that follows it from lane to lane (a kinematic body, so that the panels it meets
                // register), so a shot takes the board in the runner's lane and misses between them.
                GameSceneObject registry;
                registry.name = "TargetRegistry";
                registry.position = Vector3f(0, 1.5f, 50.0f);
                registry.layer = GameNames::kTriggerLayer;
                // As placed, the box is 60 long around z 50 and so spans 20 to 80, which takes in
                // the five boards at 30 to 70. It is a trigger, so it registers what it meets
                // without blocking the runner.
                registry.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 0, 0), Vector3f(kTargetAimWidth, 4, 60), 0.5f});
                GameScript follower = GameScriptOf(assets, "Follower");
                follower.fields = [](MonoBehaviour& behaviour) {
                    auto* self = static_cast<Follower*>(behaviour.GetInstance());
                    self->followRotation = false;
                    self->smooth = false;
                    self->despawnWhenLost = false;
                };
                registry.scripts.push_back(follower);
                registry.finish = [](const MakeBuiltObject& make, GameObject& made, std::string& error) { return AddKinematicBody(make, made, error); };
                // The player is another object of the scene, so it can only be looked up here,
                // once there are made objects to search. The player has to carry the name
                // kGamePlayerObject.
                registry.link = [](const GameSceneObjects& objects, GameObject& made, std::string& error) {
                    GameObject* player = objects.Named(kGamePlayerObject);
                    // The follower is the one script on this object, so the first behaviour found
                    // is the right one. A second script added to the registry would need a more
                    // exact lookup before the cast below.
                    MonoBehaviour* behaviour = made.QueryComponent<MonoBehaviour>();
                    auto* self = behaviour != nullptr ? static_cast<Follower*>(behaviour->GetInstance()) : nullptr;
                    // This test comes before the one for the player: where the classes are not
                    // loaded, there is nothing to set and a missing player does not count as an
                    // error.
                    if (self == nullptr)
                        return true;  // the game's classes are not loaded here: the fields stay unset
                    if (player == nullptr)
                    {
                        error = "the target run has no player for its line of fire to follow";
                        return false;
                    }
                    self->target = VeltoEngine::GameObject_get_transform(reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(player)));
                    // The follower moves the registry itself: the player is the target and this
                    // object is the one carried along.
                    self->moved = VeltoEngine::GameObject_get_transform(reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(&made)));
                    return true;
                };
                target.Add(registry);
            }
            // WeaponRun: the weapon's view and the anchors it travels between.
            {
                // Both anchors are children of the view, so moving the view moves the whole path.
                // With the view at z 0 they lie at -2 and 10, a path 12 long.
                GameSceneDescription& weapon = scenes[5];
                GameSceneObject view;
                view.name = "WeaponView";
                view.position = Vector3f(0, 2, 0);
                const int viewIndex = weapon.Add(view);
                GameSceneObject start;
                start.name = "ViewStart";
                start.parent = viewIndex;
                start.position = Vector3f(0, 0, -2);
                weapon.Add(start);
                GameSceneObject end;
                end.name = "ViewEnd";
                end.parent = viewIndex;
                end.position = Vector3f(0, 0, 10);
                weapon.Add(end);
            }
            // The test scenes: a camera, the transfer's target quad, the sound panel and its clips.
            for (size_t index : {size_t(6), size_t(7)})
            {
                GameSceneObject camera;
                camera.name = "Main Camera";
                camera.position = Vector3f(0, 0, -5);
                camera.camera = true;
                scenes[index].Add(camera);
                GameSceneObject sun;
                sun.name = "Directional Light";
                sun.position = Vector3f(0, 3, -3);
                sun.light = true;
                scenes[index].Add(sun);
            }
            {
                GameSceneObject transfer;
                transfer.name = "TransferTest";
                transfer.mesh = assets.meshes.at("Quad");
                transfer.materials = {assets.materials.at("TransferTarget")};
                scenes[6].Add(transfer);
            }
            {
                GameSceneDescription& sound = scenes[7];
                GameSceneObject panel;
                panel.name = "SoundTestPanel";
                panel.audioClip = assets.clips.at(GameNames::kTestToneClip);
                panel.scripts.push_back(GameScriptOf(assets, "SoundTester"));
                sound.Add(panel);
                GameSceneObject clips;
                clips.name = "Clips";
                const int clipsIndex = sound.Add(clips);
                // Makes one child per sound, named after its clip, so that a clip can be found and
                // played by name. The clips come from the same GameSounds table that MakeAssets
                // walked, so each lookup has its entry.
                for (const GameSound& clip : GameSounds())
                {
                    GameSceneObject player;
                    player.name = clip.name;
                    player.parent = clipsIndex;
                    player.audioClip = assets.clips.at(clip.name);
                    sound.Add(player);
                }
            }
            // The play-test scene goes first and carries the driver.
            if (const GamePlayTestScene* playTest = FindGamePlayTestScene(m_Options.playTestScene))
            {
                GameSceneDescription scene;
                scene.name = playTest->name;
                playTest->describe(scene, assets);
                if (driverScript != nullptr)
                {
                    GameSceneObject driver;
                    driver.name = kDriverObjectName;
                    driver.scripts.push_back({driverScript, {}});
                    scene.Add(driver);
                }
                // A play test named like a build scene replaces it, so that the name is not in the
                // bundle twice. A new name makes the list one longer; the name of a build scene
                // leaves its length unchanged, as in ScenePaths.
                std::erase_if(scenes, [&scene](const GameSceneDescription& built) { return built.name == scene.name; });
                scenes.insert(scenes.begin(), scene);
            }
            // These two run on the finished list, with the play-test scene already in front, so it
            // can be given content as well. Scenes may have shifted by now, so their position no
            // longer tells which scene they are.
            AddGameFlowContent(scenes, assets);
            AddGameTutorialContent(scenes, assets, m_Options.development);
            return scenes;
        }

        // Runs in three stages: make the shared assets, describe the scenes, then write one level
        // per scene. The shared file and the sound bank are added to the archive last. A false
        // return leaves the archive partly filled.
        bool GameContent::WriteScenes(const BundleSceneContext& context, archivewriter::ArchiveWriter& archive, std::string& error)
        {
            GameSharedFile shared(context.make, context.shaderTree);
            GameAssetSet assets;
            // These switches are read by the makers and the script callbacks, for instance by
            // GameRegistryScript, so they are set before anything is made. The level looks are on
            // exactly when the bundle is no test bundle, and the test character is on exactly when
            // it is.
            SetGameLevelLooksOn(m_Options.playTestScene.empty() && m_Options.driverClass.empty());
            SetGameTestCharacterOn(GameBundleIsTestBundle(m_Options));
            SetGameDeveloperCoinsButtonOn(m_Options.development);
            if (!shared.Valid())
            {
                error = "the preload class is not registered";
                return false;
            }
            // The chain stops at the first maker that fails, with that maker's text in error. The
            // order matters: scripts come before prefabs, which look them up by class name, and
            // damage assets come before the weapon prefabs, which need the laser bolt. A new maker
            // belongs after those whose names it looks up.
            if (!MakeAssets(context.make, shared, assets, error) || !MakeGameScripts(context.make, shared, assets, error) ||
                !MakeGameUIPictures(context.make, shared, error) || !MakePrefabs(context.make, shared, assets, error) || !MakeGamePlayAssets(context.make, shared, assets, error) ||
                !MakeGameEffectAssets(context.make, shared, assets, error) ||
                !MakeGamePostAssets(context.make, shared, assets, error) ||
                !MakeGamePlayerAssets(context.make, shared, assets, GamePlayTestProbeShots(m_Options), error) ||
                !MakeGameSoundAssets(context.make, shared, assets, error) || !MakeGameUIFont(context.make, shared, assets, error) ||
                !MakeGameUIAssets(context.make, shared, assets, error) ||
                !MakeGameDamageAssets(context.make, shared, assets, error) || !MakeWeaponPrefabs(context.make, shared, assets, error) ||
                !MakeGameEnemyAssets(context.make, shared, assets, GamePlayTestPathFlierLoops(m_Options), error) || !MakeGameRunAssets(context.make, shared, assets, error) ||
                !MakeGameLogViewerAssets(context.make, shared, error) || !MakeGamePostMotionAssets(context.make, shared, assets, error))
                return false;
            // The wiring gets the complete set, so it follows the last maker. It comes before the
            // scenes are described, so that they are built from wired assets.
            WireGameEffects(assets);
            WireGameSounds(assets);
            const std::vector<GameSceneDescription> scenes = DescribeScenes(assets, context.driverScript);
            for (size_t i = 0; i < scenes.size(); ++i)
            {
                GameSceneObjects made;
                if (!MakeGameSceneObjects(context.make, scenes[i], made, error))
                    return false;
                serializedwriter::SerializedFileWriter level;
                // Tells the level's writer where the shared assets lie, so that the scene's
                // objects refer to them there and are not written with copies of them.
                shared.MapInto(level);
                // The driver's script is not one of the shared assets: it sits in the global
                // managers' file under a fixed ID, so it needs a mapping of its own. Without it
                // the driver component would have no script to refer to.
                if (context.driverScript != nullptr)
                    level.MapObjectToFile(context.driverScript->GetInstanceID(), level.AddExternal("globalgamemanagers.assets"), kDriverScriptLocalID);
                // Local IDs start at 1 and the counter moves on as the scene's objects are added,
                // so the render settings take the next free one: after 40 objects they get 41.
                int64_t localID = 1;
                AddGameSceneObjects(level, made, localID);
                RenderSettings* settings = static_cast<RenderSettings*>(context.make(TYPEOF(RenderSettings)));
                if (settings == nullptr)
                {
                    error = "the render settings class is not registered";
                    return false;
                }
                // Reset first, since it restores the defaults and would wipe out the values set
                // below.
                settings->Reset();
                settings->m_Fog = false;
                // Flat ambient light uses a single colour for all directions. The sky, equator and
                // ground colours are set alike, so the light would look the same from above and
                // below in the other modes too.
                settings->m_AmbientMode = kAmbientFlat;
                settings->m_AmbientSkyColor = ColorRGBAf(0.35f, 0.35f, 0.4f, 1);
                settings->m_AmbientEquatorColor = ColorRGBAf(0.35f, 0.35f, 0.4f, 1);
                settings->m_AmbientGroundColor = ColorRGBAf(0.35f, 0.35f, 0.4f, 1);
                // The level cameras clear with the sky box.
                settings->m_SkyboxMaterial = assets.materials.at("Sky")->GetInstanceID();
                level.AddObject(*settings, localID++);
                // The file's number is the scene's position in the list, which is how a level is
                // matched with its entry in ScenePaths.
                const std::string index = std::to_string(i);
                archive.AddFile("level" + index, level.Build());
                if (i > 0)
                {
                    // The later scenes' own shared assets are empty: everything lies in the first one's.
                    serializedwriter::SerializedFileWriter sceneShared;
                    auto* scenePreload = static_cast<PreloadData*>(context.make(TYPEOF(PreloadData)));
                    // The preload list holds references to shared objects, so this writer needs
                    // the same mapping as the level before the list is added to it.
                    shared.MapInto(sceneShared);
                    for (Object* object : GamePlayPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    // Every script asset too: a scene's behaviours find their script while the scene
                    // loads, when the shared file's unused assets may already have been unloaded.
                    for (const auto& [className, script] : assets.scripts)
                        scenePreload->GetAssets().push_back(PPtr<Object>(script));
                    // Each family of assets reports its own objects to keep loaded. A new family
                    // that scenes rely on without referring to it directly needs a loop here too;
                    // otherwise its objects may be gone once a later scene loads.
                    for (Object* object : GameSoundPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameUIPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameUIFontPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameDamagePreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameEnemyPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameRunPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameEffectPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameLookPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GamePropPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    for (Object* object : GameLogViewerPreloadObjects())
                        scenePreload->GetAssets().push_back(PPtr<Object>(object));
                    sceneShared.AddObject(*scenePreload, 1);
                    archive.AddFile("sharedassets" + index + ".assets", sceneShared.Build());
                }
            }
            // Nothing is added to the shared file once the loop has started, so the places the
            // levels were mapped to are still right when it is built here.
            archive.AddFile(kGameSharedAssets, shared.Build());
            // Written under the name that the clips hold as their source; their offsets count from
            // the start of this buffer, so it has to go in unchanged.
            archive.AddFile(kGameSoundResource, assets.soundBank, 0);
            return true;
        }

        // A folder that is already there counts as success, so a bundle can be written over an
        // earlier one. mkdir creates a single level, which means the parent has to exist. The mode
        // lets the owner write and others read, less what the process's umask takes away.
        bool MakeGameFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
    }

    namespace
    {
        // The common body of the plain level and the run scenes. A run adds its pooled prefabs and
        // its chained track and has a longer ground but no level end of its own; the tutorial flag
        // has an effect only together with run.
        void DescribeGameLevel(GameSceneDescription& level, const GameAssetSet& assets, bool run, bool tutorial = false)
        {
            AddGameServices(level, assets, false);
            AddGameFlowRoots(level, assets, true);
            AddGameLevelParts(level, assets, run);
            // Stays empty for a plain level. For a run it has to be filled before
            // AddGamePlayLevelParts, which receives the finished list.
            std::vector<GamePooledPrefab> runPrefabs;
            if (run)
                AddGameRunPooledPrefabs(runPrefabs);
            AddGamePlayLevelParts(level, assets, runPrefabs);
            AddGameInputHub(level, GameScriptOf(assets, kGameInputHubClass));
            AddGamePlayerParts(level, assets);
            AddGameDamageLevelParts(level, assets);
            AddGameEnemyLevelParts(level, assets);
            if (run)
                AddGameRunTrack(level, assets, tutorial);
            AddGameUIRoot(level, assets, GameNames::kHudScreen);
        }
    }

    // The plain level: a fixed track 100 long with its own level end, for callers outside this
    // unnamed namespace. DescribeGameRunScene is its counterpart for runs, whose track is made of
    // segments.
    void DescribeGameLevelScene(GameSceneDescription& level, const GameAssetSet& assets) { DescribeGameLevel(level, assets, false); }
    void DescribeGameRunScene(GameSceneDescription& level, const GameAssetSet& assets, bool tutorial) { DescribeGameLevel(level, assets, true, tutorial); }

    // Either option is enough. A bundle with a driver class but no play test counts as a test
    // bundle, so it gets the test character, yet WriteGameBundle writes no player save for it.
    bool GameBundleIsTestBundle(const GameBundleOptions& options) { return !options.playTestScene.empty() || !options.driverClass.empty(); }

    // Writes the archive first, which also creates the folders, then puts the definitions file
    // into Data/Raw and, for a play test, a player save. When it returns false, files written by
    // the earlier steps stay in the folder.
    bool WriteGameBundle(const std::string& folder, const GameBundleOptions& options, std::string& error)
    {
        SetGameDataWebBase(options.webBase);
        // Refuses an unknown name before a file is written. Further on the lookup would just give
        // null: ScenePaths would still list the scene while DescribeScenes left it out, and the
        // paths and levels would no longer match.
        if (!options.playTestScene.empty() && FindGamePlayTestScene(options.playTestScene) == nullptr)
        {
            error = "no play-test scene named \"" + options.playTestScene + "\"";
            return false;
        }
        GameContent content(options);
        SampleOptions sample;
        // SampleOptions keeps only a pointer, so content has to live until WriteSampleBundle
        // returns.
        sample.scenes = &content;
        sample.development = options.development;
        sample.driverClass = options.driverClass;
        // The headless display's own portrait screen, so that the picture fills it unscaled.
        sample.defaultScreenWidth = 750;
        sample.defaultScreenHeight = 1334;
        sample.defaultScreenOrientation = 0;
        // The level scenes' sun casts hard shadows, which the track and the ground read from its map
        // itself: one map of one cascade needs no full-screen collection, nor a depth texture for it.
        sample.sceneShadows = true;
        sample.sceneShadowsCollected = false;
        // The eye adaptation's histogram program, loaded by its resource path.
        sample.computeResources.push_back({kEyeHistogramResourcePath, MakeEyeHistogramComputeVariants()});
        // Frame blending weighs frames by the game time between them: "PostMotion" keeps its frames at
        // most 1/30 s apart in game time however slow the machine runs.
        if (options.playTestScene == kPostMotionScene)
            sample.maximumDeltaTime = kPostMotionMaximumDeltaTime;
        sample.mapperShaders = GamePostMapperShaders();
        // Motion blur's passes first draw when a run gathers speed: their shaders load with the game,
        // not in a frame of the run.
        sample.alwaysIncludedMapperShaders = GameAlwaysIncludedPostShaders();
        sample.textureResources = GamePostNoiseTextures();
        // This is where the GameContent above is put to work. Its errors arrive through the same
        // text, so there is nothing to add to them.
        if (!WriteSampleBundle(folder, sample, error))
            return false;
        const std::string raw = folder + "/Data/Raw";
        // Has to follow WriteSampleBundle, because MakeGameFolder cannot create the missing
        // folders above Raw.
        if (!MakeGameFolder(raw))
        {
            error = "cannot create " + raw;
            return false;
        }
        // Asks the same question that WriteScenes asks for the test character, so the definitions
        // and the prefab registry are made for the same kind of bundle.
        const std::string document = WriteGameDefinitions(GameBundleIsTestBundle(options));
        const std::string path = raw + "/" + GameNames::kDefinitionsFile;
        // The text is written byte for byte, without a closing zero, so the file's size is the
        // document's length.
        if (!serializedwriter::WriteBytes(path, std::vector<uint8_t>(document.begin(), document.end())))
        {
            error = "cannot write " + path;
            return false;
        }
        // Only a play test starts from a prepared save; other bundles begin without one. The save
        // goes into the Raw folder, so the folder has to exist by now.
        if (!options.playTestScene.empty() && !WriteGamePlayerSave(raw, error))
            return false;
        return true;
    }
}
