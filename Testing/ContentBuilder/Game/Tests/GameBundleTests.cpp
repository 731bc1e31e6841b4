// The game's bundle written in process and read back through the engine's file system and persistent
// manager, as the player reads it: the build's scene list, each scene's roots, the prefabs, the clips
// in their bank, the definitions document; and the asset helpers' meshes and signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <ftw.h>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>

#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#include <rapidjson/document.h>
#pragma clang attribute pop

#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/UberEffects.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameBundle.h"
#include "Testing/ContentBuilder/Game/GameDefinitions.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/Game/GameContentPost.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentTrack.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"
#include "Testing/ContentBuilder/PostProcessingShaderWriter.h"
#include "Testing/ContentBuilder/Game/Tests/GameSceneRootsTable.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class GameBundleTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { contentbuilder::ProvideBundleClassImplementations(); }
        void AfterEngineClasses() override { contentbuilder::InstallBundleLayerServices(); }
    };

    int RemoveGameBundleEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    class GameBundleTest : public ::testing::Test
    {
    protected:
        // The game's own bundle is written once for the tests that read it (writing it is most of
        // each test's time, several times so under the sanitizer); a variant gets a folder of its own.
        static void TearDownTestSuite()
        {
            if (!s_GameBundle.empty())
                nftw(s_GameBundle.c_str(), RemoveGameBundleEntry, 16, FTW_DEPTH | FTW_PHYS);
            s_GameBundle.clear();
            s_GameBundleError.clear();
        }

        // The game's bundle as the player ships it.
        void Write()
        {
            if (s_GameBundle.empty() && s_GameBundleError.empty())
            {
                std::string folder = NewBundleFolder();
                std::string error;
                if (folder.empty())
                    s_GameBundleError = "no folder for the game's bundle could be made in /tmp";
                else if (contentbuilder::WriteGameBundle(folder, {}, error))
                    s_GameBundle = folder;
                else
                {
                    s_GameBundleError = error.empty() ? "the game's bundle was not written" : error;
                    nftw(folder.c_str(), RemoveGameBundleEntry, 16, FTW_DEPTH | FTW_PHYS);
                }
            }
            ASSERT_TRUE(s_GameBundleError.empty()) << s_GameBundleError;
            Mount(s_GameBundle);
        }

        // A variant of it, in a folder of this test's own.
        void Write(const contentbuilder::GameBundleOptions& options)
        {
            m_OwnBundle = NewBundleFolder();
            ASSERT_FALSE(m_OwnBundle.empty()) << "no folder for the bundle could be made in /tmp";
            std::string error;
            ASSERT_TRUE(contentbuilder::WriteGameBundle(m_OwnBundle, options, error)) << error;
            Mount(m_OwnBundle);
        }

        static std::string NewBundleFolder()
        {
            char pattern[] = "/tmp/velto-game-bundle-XXXXXX";
            return mkdtemp(pattern) == nullptr ? std::string() : std::string(pattern);
        }

        void Mount(const std::string& bundle)
        {
            m_Data = bundle + "/Data";
            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();
            m_Mounted = true;
            ASSERT_TRUE(GetFileSystem()->MountDataArchive(m_Data.c_str(), (m_Data + "/data.velto3d").c_str()));
            m_PreviousDirectory = GetFileSystem()->SetCurrentDirectory(m_Data.c_str());
        }

        void TearDown() override
        {
            if (m_Mounted)
            {
                std::vector<Object*> objects;
                Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
                contentbuilder::DeleteObjectsTogether(objects);
                GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
                DestroyPersistentManager();
                DestroyAsyncReadManager();
                DestroyFileSystem();
            }
            if (!m_OwnBundle.empty())
                nftw(m_OwnBundle.c_str(), RemoveGameBundleEntry, 16, FTW_DEPTH | FTW_PHYS);
        }

        Object* Read(const std::string& file, int64_t localID)
        {
            ObjectPersistenceInterface* persistence = GetObjectPersistence();
            return persistence == nullptr ? nullptr : ResolveInstanceID(persistence->GetInstanceIDFromPathAndLocalID(file.c_str(), localID));
        }

        // The file's objects from local id `first` on, up to the first id that holds none.
        std::vector<Object*> ReadAll(const std::string& file, int64_t first)
        {
            std::vector<Object*> objects;
            for (int64_t id = first; id < 100000; ++id)
            {
                Object* object = Read(file, id);
                if (object == nullptr)
                    break;
                objects.push_back(object);
            }
            return objects;
        }

        // The game objects of the file whose transforms have no parent, in file order.
        std::vector<GameObject*> Roots(const std::string& file, int64_t first)
        {
            std::vector<GameObject*> roots;
            for (Object* object : ReadAll(file, first))
                if (GameObject* go = dynamic_cast<GameObject*>(object))
                {
                    Transform* transform = go->QueryComponent<Transform>();
                    if (transform != nullptr && transform->GetParent() == nullptr)
                        roots.push_back(go);
                }
            return roots;
        }

        // How many game objects of the scene carry the name.
        size_t ObjectsNamed(int scene, const char* name)
        {
            size_t count = 0;
            for (Object* object : ReadAll("level" + std::to_string(scene), 1))
                if (GameObject* go = dynamic_cast<GameObject*>(object); go != nullptr && std::string(go->GetName()) == name)
                    ++count;
            return count;
        }

        std::vector<std::string> RootNames(int scene)
        {
            std::vector<std::string> names;
            for (GameObject* go : Roots("level" + std::to_string(scene), 1))
                names.push_back(go->GetName());
            return names;
        }

        static inline std::string s_GameBundle;
        static inline std::string s_GameBundleError;
        std::string m_OwnBundle;
        std::string m_Data;
        core::string m_PreviousDirectory;
        bool m_Mounted = false;
    };

    std::vector<std::string> BuildSceneNames() { return {std::begin(GameNames::kBuildScenes), std::end(GameNames::kBuildScenes)}; }
}

VELTO_TEST_ENVIRONMENT(GameBundleTestEnvironment);

// The build lists the game's scenes in the order it loads them; the player settings ask for the
// portrait 750 x 1334 screen, three quality levels, the game's layers; the debug switch stays off
// unless asked for, and the lobby without the developer's coin button.
TEST_F(GameBundleTest, TheManagersListTheScenesInOrderWithTheScreenQualityAndLayers)
{
    Write();
    BuildSettings* build = static_cast<BuildSettings*>(Read("globalgamemanagers", kBuildSettingsSlot + 1));
    ASSERT_NE(nullptr, build);
    const std::vector<std::string> expected = {"Assets/Scenes/Launch.scene",    "Assets/Scenes/Menu.scene",       "Assets/Scenes/Tutorial.scene",
                                               "Assets/Scenes/TimedRun.scene",  "Assets/Scenes/TargetRun.scene",  "Assets/Scenes/WeaponRun.scene",
                                               "Assets/Scenes/TransferTest.scene", "Assets/Scenes/SoundTest.scene",
                                               "Assets/Scenes/LogViewerTest.scene"};
    std::vector<std::string> paths;
    for (const core::string& path : build->GetScenes().scenePaths)
        paths.push_back(path.c_str());
    EXPECT_EQ(expected, paths);
    EXPECT_FALSE(build->GetSwitch(BuildSettings::kIsDebugBuild));
    // Only a development bundle's lobby offers the developer's coins.
    EXPECT_EQ(0u, ObjectsNamed(1, contentbuilder::kLobbyDeveloperCoinsObject));

    PlayerSettings* player = static_cast<PlayerSettings*>(Read("globalgamemanagers", kPlayerSettingsSlot + 1));
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(750, player->Values().defaultScreenWidth);
    EXPECT_EQ(1334, player->Values().defaultScreenHeight);
    EXPECT_EQ(0, player->Values().defaultScreenOrientation);

    QualitySettings* quality = static_cast<QualitySettings*>(Read("globalgamemanagers", kQualitySettingsSlot + 1));
    ASSERT_NE(nullptr, quality);
    EXPECT_EQ(3, quality->GetLevelCount());
    EXPECT_EQ(2, quality->GetCurrentIndex());

    TagManager* tags = static_cast<TagManager*>(Read("globalgamemanagers", kTagManagerSlot + 1));
    ASSERT_NE(nullptr, tags);
    EXPECT_EQ(kPlayerTag, tags->StringToTag(core::string(GameNames::kPlayerTag)));
    const std::pair<int, const char*> layers[] = {{8, "Track"}, {9, "Obstacle"}, {10, "Enemy"}, {11, "Pickup"}, {12, "Trigger"}};
    for (const auto& [layer, name] : layers)
        EXPECT_EQ(name, std::string(tags->LayerToName(layer).c_str())) << layer;
}

// Motion blur's frame blending first draws when a run gathers speed: its shaders are among the
// graphics settings' always-included shaders, which the player loads before the first scene, so that
// no frame of a run reads a shader's file or compiles its programs.
TEST_F(GameBundleTest, TheGraphicsSettingsLoadTheShadersOfMotionBlurBeforeTheFirstScene)
{
    Write();
    GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(Read("globalgamemanagers", kGraphicsSettingsSlot + 1));
    ASSERT_NE(nullptr, graphics);
    // Each reference names a shader scripts find by name, in the default resources (which the
    // player mounts under its library folder) from kMapperShaderFirstLocalID on.
    const std::vector<contentbuilder::ShaderAssetDescription> mapped = contentbuilder::GamePostMapperShaders();
    std::vector<std::string> names;
    for (const ShaderRef& reference : graphics->GetAlwaysIncludedShaders())
    {
        SerializedObjectIdentifier identifier;
        ASSERT_TRUE(InstanceIDToFileAndPathID(reference.instanceID, identifier));
        const int64_t index = identifier.localIdentifierInFile - contentbuilder::kMapperShaderFirstLocalID;
        names.push_back(index >= 0 && index < int64_t(mapped.size()) ? mapped[size_t(index)].name : "(not a shader found by name)");
    }
    const std::vector<std::string> expected = {PostProcessing::DepthShaders::kMotionBlur, PostProcessing::DepthShaders::kCopy};
    EXPECT_EQ(expected, names);
}

// Each scene holds the roots of the game's scene table, in order, no two of one name; the target
// registry is a trigger on the trigger layer.
TEST_F(GameBundleTest, EachSceneHoldsTheRootsOfTheSceneTable)
{
    Write();
    const std::vector<std::vector<std::string>> expected = ExpectedGameSceneRoots();
    ASSERT_EQ(size_t(GameNames::kBuildSceneCount), expected.size());
    for (int scene = 0; scene < GameNames::kBuildSceneCount; ++scene)
    {
        const std::vector<std::string> roots = RootNames(scene);
        EXPECT_EQ(expected[size_t(scene)], roots) << GameNames::kBuildScenes[scene];
        EXPECT_EQ(roots.size(), std::set<std::string>(roots.begin(), roots.end()).size()) << GameNames::kBuildScenes[scene];
    }

    for (int scene : {3, 4})
        for (GameObject* root : Roots("level" + std::to_string(scene), 1))
        {
            const std::string name = root->GetName();
            if (name != "LevelEnd" && name != "TargetRegistry")
                continue;
            EXPECT_EQ(uint32_t(GameNames::kTriggerLayer), root->GetLayer()) << name;
            BoxCollider* box = root->QueryComponent<BoxCollider>();
            ASSERT_NE(nullptr, box) << name;
            EXPECT_TRUE(box->GetIsTrigger()) << name;
        }
    // The second environment waits switched off for the save's alternative visuals.
    for (GameObject* root : Roots("level3", 1))
        if (std::string(root->GetName()).rfind("Environment", 0) == 0)
            EXPECT_EQ(std::string(root->GetName()) == "EnvironmentA", root->IsActive()) << root->GetName();
}

// The driver variant adds the "Driver" root to the first scene only, carrying the test script's
// class; the development variant sets the debug switch and puts the developer's coin button in the
// lobby.
TEST_F(GameBundleTest, TheDriverAndDevelopmentVariantsAddTheDriverAndTheDebugSwitch)
{
    contentbuilder::GameBundleOptions options;
    options.driverClass = "SceneWalker";
    options.development = true;
    Write(options);
    std::vector<GameObject*> roots = Roots("level0", 1);
    ASSERT_FALSE(roots.empty());
    GameObject* driver = roots.back();
    EXPECT_STREQ(contentbuilder::kDriverObjectName, driver->GetName());
    MonoBehaviour* behaviour = driver->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, behaviour);
    ASSERT_NE(nullptr, behaviour->GetScript());
    EXPECT_EQ("SceneWalker", std::string(behaviour->GetScript()->GetScriptClassName().c_str()));
    EXPECT_EQ(contentbuilder::kDriverNamespace, std::string(behaviour->GetScript()->GetNameSpace().c_str()));
    for (int scene = 1; scene < GameNames::kBuildSceneCount; ++scene)
    {
        const std::vector<std::string> names = RootNames(scene);
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), contentbuilder::kDriverObjectName)) << scene;
    }
    BuildSettings* build = static_cast<BuildSettings*>(Read("globalgamemanagers", kBuildSettingsSlot + 1));
    ASSERT_NE(nullptr, build);
    EXPECT_TRUE(build->GetSwitch(BuildSettings::kIsDebugBuild));
    EXPECT_EQ(1u, ObjectsNamed(1, contentbuilder::kLobbyDeveloperCoinsObject));
}

// Every upgrade key has a weapon prefab of that name, every character key a character prefab
// (tagged "Player") and a display model, every attachment key its prefab; each draws something.
TEST_F(GameBundleTest, ThePrefabsCoverEveryUpgradeCharacterAndAttachmentKey)
{
    Write();
    std::map<std::string, GameObject*> prefabs;
    for (GameObject* root : Roots(contentbuilder::kGameSharedAssets, 2))
        EXPECT_TRUE(prefabs.emplace(root->GetName(), root).second) << "two prefabs named " << root->GetName();
    std::vector<std::string> wanted;
    for (const char* key : GameNames::kUpgradeKeys)
        wanted.push_back(key);
    for (const char* key : GameNames::kAttachmentKeys)
        wanted.push_back(key);
    for (const char* key : GameNames::kCharacterKeys)
    {
        wanted.push_back(key);
        wanted.push_back(std::string(key) + GameNames::kDisplayModelSuffix);
        ASSERT_EQ(1u, prefabs.count(key)) << key;
        EXPECT_EQ(kPlayerTag, prefabs[key]->GetTag()) << key;
    }
    EXPECT_EQ(14u, std::size(GameNames::kUpgradeKeys));
    EXPECT_EQ(3u, std::size(GameNames::kCharacterKeys));
    for (const std::string& name : wanted)
    {
        ASSERT_EQ(1u, prefabs.count(name)) << name;
        Transform* transform = prefabs[name]->QueryComponent<Transform>();
        bool draws = prefabs[name]->QueryComponent<Renderer>() != nullptr;
        for (size_t i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
            draws = draws || transform->GetChild(i).GetGameObject().QueryComponent<Renderer>() != nullptr;
        EXPECT_TRUE(draws) << name;
    }
    // The registry's entries name each of them once per list.
    for (const contentbuilder::GamePrefabEntry& entry : contentbuilder::GamePrefabEntries())
        EXPECT_EQ(1u, prefabs.count(entry.objectName)) << entry.name;
}

// The three characters are skinned figures on the runner's rig: each model's "Figure" renderer skins
// its own mesh (the builds differ) in its own material to the seven bones by their paths below the
// Animator; the display models carry that Animator themselves, with the runner's rig and controller,
// whose triggers are the player's code's (a state of each name, reached by it); the level scenes'
// player carries it on its body and the lobby's stage figure on its root.
TEST_F(GameBundleTest, TheCharactersAreSkinnedFiguresDrivenByTheRunnersControllerWithAStatePerTrigger)
{
    Write();
    std::map<std::string, GameObject*> prefabs;
    for (GameObject* root : Roots(contentbuilder::kGameSharedAssets, 2))
        prefabs.emplace(root->GetName(), root);
    auto child = [](GameObject* go, const char* name) -> GameObject* {
        Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
        for (size_t i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
            if (std::string(transform->GetChild(i).GetGameObject().GetName()) == name)
                return &transform->GetChild(i).GetGameObject();
        return nullptr;
    };
    const std::set<uint32_t> bonePaths = [] {
        std::set<uint32_t> hashes;
        for (const char* path : {"Hips", "Hips/Spine", "Hips/Spine/Head", "Hips/Spine/ArmL", "Hips/Spine/ArmR", "Hips/LegL", "Hips/LegR"})
            hashes.insert(CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path))));
        return hashes;
    }();
    std::set<float> widths;
    std::set<int32_t> materials;
    for (const char* key : GameNames::kCharacterKeys)
        for (const std::string& name : {std::string(key), std::string(key) + GameNames::kDisplayModelSuffix})
        {
            ASSERT_EQ(1u, prefabs.count(name)) << name;
            GameObject* figure = child(prefabs[name], "Figure");
            ASSERT_NE(nullptr, figure) << name;
            auto* skin = figure->QueryComponent<SkinnedMeshRenderer>();
            ASSERT_NE(nullptr, skin) << name;
            Mesh* mesh = skin->GetMesh();
            ASSERT_NE(nullptr, mesh) << name;
            const std::set<uint32_t> hashes(mesh->GetBoneNameHashes().begin(), mesh->GetBoneNameHashes().end());
            EXPECT_EQ(bonePaths, hashes) << name;
            EXPECT_EQ(mesh->GetBindposes().size(), mesh->GetBoneNameHashes().size()) << name;
            widths.insert(mesh->GetLocalAABB().m_Extent.x);
            materials.insert(skin->GetMaterial(0));
            const bool display = name != key;
            EXPECT_EQ(display, prefabs[name]->QueryComponent<Animator>() != nullptr) << name;
        }
    EXPECT_EQ(3u, widths.size());
    EXPECT_EQ(3u, materials.size());

    auto* display = prefabs.at(std::string(GameNames::kCharacterKeys[0]) + GameNames::kDisplayModelSuffix)->QueryComponent<Animator>();
    ASSERT_NE(nullptr, display);
    auto* controller = dynamic_cast<jorvane::AnimatorController*>(display->GetRuntimeAnimatorController());
    ASSERT_NE(nullptr, controller);
    jorvane::ControllerConstant* constant = controller->GetControllerConstant(false);
    ASSERT_NE(nullptr, constant);
    std::set<uint32_t> triggers, states;
    for (uint32_t i = 0; i < constant->m_Values->m_Count; ++i)
        triggers.insert(constant->m_Values->m_ValueArray[i].m_ID);
    const jorvane::StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
        states.insert(machine.m_StateConstantArray[i]->m_NameID);
    EXPECT_EQ(triggers.size(), size_t(machine.m_AnyStateTransitionConstantCount));
    for (const char* trigger : {GamePlayer::kFlipLeftTrigger, GamePlayer::kFlipRightTrigger, GamePlayer::kJumpTrigger, GamePlayer::kRunTrigger,
                                GamePlayer::kReactTrigger, GamePlayer::kCelebrateTrigger})
    {
        const uint32_t id = CRCDone(CRCFeed(CRCBegin(), trigger, std::strlen(trigger)));
        EXPECT_EQ(1u, triggers.count(id)) << trigger;
        EXPECT_EQ(1u, states.count(id)) << trigger;
    }

    // The player's body in a level scene and the lobby's stage figure.
    auto sceneObject = [this](int scene, const char* name) -> GameObject* {
        for (Object* object : ReadAll("level" + std::to_string(scene), 1))
            if (GameObject* go = dynamic_cast<GameObject*>(object); go != nullptr && std::string(go->GetName()) == name)
                return go;
        return nullptr;
    };
    GameObject* body = sceneObject(3, "Body");
    ASSERT_NE(nullptr, body);
    EXPECT_NE(nullptr, body->QueryComponent<Animator>());
    // The stage holds each character's figure, the first shown until the stage picks the save's.
    for (const char* key : GameNames::kCharacterKeys)
    {
        GameObject* stage = sceneObject(1, (std::string(contentbuilder::kStageFigurePrefix) + key).c_str());
        ASSERT_NE(nullptr, stage) << key;
        EXPECT_NE(nullptr, stage->QueryComponent<Animator>()) << key;
        EXPECT_EQ(key == std::string(GameNames::kCharacterKeys[0]), stage->IsActive()) << key;
    }
}

// Every upgrade's weapon carries its gun (a WeaponGun on the prefab's root, a "Muzzle" child to fire
// from); the run's end stretch carries the level end, a trigger on the trigger layer with its
// LevelEndTrigger, and only that segment does.
TEST_F(GameBundleTest, TheUpgradeWeaponsAreGunsAndTheRunsEndStretchCarriesTheLevelEnd)
{
    Write();
    std::map<std::string, GameObject*> prefabs;
    for (GameObject* root : Roots(contentbuilder::kGameSharedAssets, 2))
        prefabs.emplace(root->GetName(), root);
    auto scriptOf = [](GameObject* go) {
        MonoBehaviour* behaviour = go != nullptr ? go->QueryComponent<MonoBehaviour>() : nullptr;
        return behaviour != nullptr && behaviour->GetScript() != nullptr ? std::string(behaviour->GetScript()->GetScriptClassName().c_str()) : std::string();
    };
    auto childNamed = [](GameObject* go, const char* name) -> GameObject* {
        Transform* transform = go->QueryComponent<Transform>();
        for (size_t i = 0; i < transform->GetChildCount(); ++i)
            if (std::string(transform->GetChild(i).GetGameObject().GetName()) == name)
                return &transform->GetChild(i).GetGameObject();
        return nullptr;
    };
    for (const char* key : GameNames::kUpgradeKeys)
    {
        ASSERT_EQ(1u, prefabs.count(key)) << key;
        EXPECT_EQ("WeaponGun", scriptOf(prefabs[key])) << key;
        EXPECT_NE(nullptr, childNamed(prefabs[key], "Muzzle")) << key;
    }
    for (const char* name : contentbuilder::kRunSegmentNames)
    {
        ASSERT_EQ(1u, prefabs.count(name)) << name;
        EXPECT_EQ("TrackSegment", scriptOf(prefabs[name])) << name;
        GameObject* end = childNamed(prefabs[name], contentbuilder::kRunLevelEndObject);
        const bool endStretch = std::string(name) == "RunEnd";
        EXPECT_EQ(endStretch, end != nullptr) << name;
        if (end == nullptr)
            continue;
        EXPECT_EQ("LevelEndTrigger", scriptOf(end));
        EXPECT_EQ(uint32_t(GameNames::kTriggerLayer), end->GetLayer());
        BoxCollider* box = end->QueryComponent<BoxCollider>();
        ASSERT_NE(nullptr, box);
        EXPECT_TRUE(box->GetIsTrigger());
    }
}

// Every track and clip of the names table is a clip of the shared assets whose length is that of
// its samples in the bank (read from the bank's own header at the clip's offset).
TEST_F(GameBundleTest, EveryClipOfTheNamesTableIsInTheBankWithItsLength)
{
    Write();
    std::map<std::string, AudioClip*> clips;
    for (Object* object : ReadAll(contentbuilder::kGameSharedAssets, 2))
        if (AudioClip* clip = dynamic_cast<AudioClip*>(object))
            clips[clip->GetName()] = clip;
    // The bank lies in the archive; read it through the mounted file system.
    std::vector<uint8_t> bank;
    {
        const core::string path((m_Data + "/" + contentbuilder::kGameSoundResource).c_str());
        bank.resize(size_t(GetFileLength(path)));
        ASSERT_FALSE(bank.empty()) << path.c_str();
        ASSERT_EQ(bank.size(), ReadFileRange(path, bank.data(), 0, bank.size()));
    }
    auto word = [&bank](uint64_t at) { return uint32_t(bank[at]) | uint32_t(bank[at + 1]) << 8 | uint32_t(bank[at + 2]) << 16 | uint32_t(bank[at + 3]) << 24; };
    for (const char* name : GameNames::kSoundNames)
    {
        ASSERT_EQ(1u, clips.count(name)) << name;
        const AudioClip& clip = *clips[name];
        EXPECT_EQ(contentbuilder::kGameSoundResource, std::string(clip.m_Resource.m_Source.c_str())) << name;
        const uint64_t at = clip.m_Resource.m_Offset;
        ASSERT_LE(at + clip.m_Resource.m_Size, bank.size()) << name;
        ASSERT_EQ(0, std::memcmp(bank.data() + at, kSoundBankMagic, 4)) << name;
        EXPECT_EQ(1u, word(at + 4)) << name;
        const uint32_t rate = word(at + 8);
        const uint32_t frames = word(at + 16);
        ASSERT_GT(rate, 0u) << name;
        EXPECT_GT(frames, 0u) << name;
        EXPECT_FLOAT_EQ(float(frames) / float(rate), clip.m_Length) << name;
        EXPECT_EQ(int(rate), clip.m_Frequency) << name;
    }
}

// The definitions document: one line of JSON whose members come in the tables' order, the seven
// integers at their defaults, every level played by a build scene, items and effects found by
// their alternative key too.
TEST_F(GameBundleTest, TheDefinitionsDocumentKeepsTheMemberOrderAndTheDefaults)
{
    Write();
    std::ifstream file(m_Data + "/Raw/" + GameNames::kDefinitionsFile);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    EXPECT_EQ(std::string::npos, document.find('\n'));
    EXPECT_EQ(std::string::npos, document.find("  "));
    EXPECT_EQ(contentbuilder::WriteGameDefinitions(false), document);

    rapidjson::Document json;
    json.Parse(document.c_str(), document.size());
    ASSERT_FALSE(json.HasParseError()) << json.GetErrorOffset();
    ASSERT_TRUE(json.IsObject());
    std::vector<std::string> members;
    // By position: comparing the document's member iterators is ambiguous in C++20.
    for (rapidjson::SizeType i = 0; i < json.MemberCount(); ++i)
        members.push_back((json.MemberBegin() + i)->name.GetString());
    EXPECT_EQ(std::vector<std::string>(std::begin(contentbuilder::kDefinitionsMembers), std::end(contentbuilder::kDefinitionsMembers)), members);
    const std::pair<const char*, int> integers[] = {{"socialLoginReward", 250}, {"inviteReward", 150},
                                                    {"shareReward", 100},       {"dataVersion", 1},
                                                    {"cloudUploadInterval", 600}, {"definitionsCheckInterval", 120},
                                                    {"spareValue", 5000}};
    for (const auto& [name, value] : integers)
    {
        ASSERT_TRUE(json[name].IsInt()) << name;
        EXPECT_EQ(value, json[name].GetInt()) << name;
    }
    for (int list = 0; list < 13; ++list)
        EXPECT_TRUE(json[contentbuilder::kDefinitionsMembers[list]].IsArray()) << contentbuilder::kDefinitionsMembers[list];

    const std::vector<std::string> scenes = BuildSceneNames();
    const rapidjson::Value& levels = json["levelDefs"];
    ASSERT_EQ(3u, levels.Size());
    for (rapidjson::SizeType i = 0; i < levels.Size(); ++i)
    {
        EXPECT_EQ(GameNames::kLevelKeys[i], std::string(levels[i]["key"].GetString()));
        const std::string scene = levels[i]["sceneName"].GetString();
        EXPECT_NE(scenes.end(), std::find(scenes.begin(), scenes.end(), scene)) << scene;
        EXPECT_EQ(3u, levels[i]["stages"].Size());
    }
    for (const char* table : {"itemDefs", "effectDefs"})
    {
        ASSERT_GT(json[table].Size(), 0u) << table;
        for (const rapidjson::Value& entry : json[table].GetArray())
            EXPECT_STREQ(entry["key"].GetString(), entry["altKey"].GetString()) << table;
    }
    // The tables the game's lookups and fixed key tables go by.
    // The shipped game's three characters, and no test character: a test bundle's document has it too.
    ASSERT_EQ(3u, json["characterDefs"].Size());
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        EXPECT_EQ(GameNames::kCharacterKeys[i], std::string(json["characterDefs"][i]["key"].GetString()));
    rapidjson::Document tests;
    const std::string testDocument = contentbuilder::WriteGameDefinitions(true);
    tests.Parse(testDocument.c_str(), testDocument.size());
    ASSERT_FALSE(tests.HasParseError());
    ASSERT_EQ(4u, tests["characterDefs"].Size());
    EXPECT_EQ(std::string(contentbuilder::kGamePlayerCharacter), tests["characterDefs"][3]["key"].GetString());
    EXPECT_EQ(14u, json["upgradeDefs"].Size());
    EXPECT_EQ(8u, json["achievementDefs"].Size());
    EXPECT_EQ(15u + 3u, json["enemyDefs"].Size());  // the game's fifteen and the three test enemies
    EXPECT_EQ(20u, json["enemyDefs"][0].MemberCount());
    for (rapidjson::SizeType i = 0; i < 14; ++i)
        EXPECT_EQ(GameNames::kUpgradeKeys[i], std::string(json["upgradeDefs"][i]["key"].GetString()));
}

// The closed meshes' triangles face away from their centre (the engine culls the others' backs),
// and the track piece's floor faces up.
TEST(GameMeshes, TrianglesFaceOutwards)
{
    struct Case
    {
        const char* name;
        std::function<bool(Mesh&)> build;
        bool closed;
    };
    const Case cases[] = {
        {"box", [](Mesh& m) { return contentbuilder::BuildGameBox(m, "Box", 1, 2, 3); }, true},
        {"sphere", [](Mesh& m) { return contentbuilder::BuildGameSphere(m, "Sphere", 0.5f, 8, 12); }, true},
        {"cylinder", [](Mesh& m) { return contentbuilder::BuildGameCylinder(m, "Cylinder", 0.5f, 1, 12); }, true},
        {"capsule", [](Mesh& m) { return contentbuilder::BuildGameCapsule(m, "Capsule", 0.5f, 2, 12, 4); }, true},
        {"track", [](Mesh& m) { return contentbuilder::BuildGameTrackPiece(m, "Track", {{-3, 0}, {3, 0}}, 10); }, false},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = static_cast<Mesh*>(ProduceObjectFromType(TYPEOF(Mesh), TYPEOF(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, mesh);
        ASSERT_TRUE(c.build(*mesh)) << c.name;
        const VertexData& data = mesh->GetWritableSharedData().m_VertexData;
        const SharedMeshData& shared = mesh->GetWritableSharedData();
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(shared.m_IndexBuffer.data());
        const size_t count = shared.m_IndexBuffer.size() / 2;
        ASSERT_GT(count, 0u) << c.name;
        auto position = [&data](uint16_t i) {
            Vector3f p;
            std::memcpy(&p.x, data.GetChannelPointer(kShaderChannelVertex, i), 12);
            return p;
        };
        for (size_t t = 0; t + 2 < count; t += 3)
        {
            const Vector3f a = position(indices[t]), b = position(indices[t + 1]), cc = position(indices[t + 2]);
            const Vector3f e1 = b - a, e2 = cc - a;
            const Vector3f face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const Vector3f centre = (a + b + cc) * (1.0f / 3.0f);
            const float facing = c.closed ? face.x * centre.x + face.y * centre.y + face.z * centre.z : face.y;
            EXPECT_GT(facing, 0.0f) << c.name << " triangle " << t / 3;
        }
        DeleteEngineObject(mesh);
    }
}

// The bank's new signals stay within their amplitude, follow their envelope (silent at the start of
// an attack and the end of a release) and are not silence; the noise is the same for the same seed.
TEST(GameSoundSignals, SignalsKeepTheirAmplitudeAndEnvelope)
{
    using contentbuilder::BankSignal;
    for (BankSignal signal : {BankSignal::kChord, BankSignal::kSquare, BankSignal::kNoise, BankSignal::kSweep})
    {
        contentbuilder::BankSubSound sound;
        sound.signal = signal;
        sound.rate = 8000;
        sound.frames = 800;
        sound.frequency = 300;
        sound.endFrequency = 600;
        sound.amplitude = 0.4f;
        sound.envelope = {0.01f, 0.01f, 0.5f, 0.02f};
        float peak = 0.0f;
        for (uint32_t f = 0; f < sound.frames; ++f)
        {
            const float value = contentbuilder::BankSample(sound, f);
            EXPECT_LE(std::fabs(value), 0.4f + 1e-5f) << int(signal) << " frame " << f;
            peak = std::fmax(peak, std::fabs(value));
        }
        EXPECT_GT(peak, 0.1f) << int(signal);
        EXPECT_EQ(0.0f, contentbuilder::BankSample(sound, 0)) << int(signal);
        EXPECT_LT(std::fabs(contentbuilder::BankSample(sound, sound.frames - 1)), 0.4f * 0.5f / 160.0f + 1e-4f) << int(signal);
        // Held at the sustain level after attack and decay.
        EXPECT_FLOAT_EQ(0.5f, contentbuilder::BankEnvelopeLevel(sound, 400)) << int(signal);
    }
    contentbuilder::BankSubSound noise;
    noise.signal = BankSignal::kNoise;
    contentbuilder::BankSubSound other = noise;
    other.seed = 2;
    EXPECT_EQ(contentbuilder::WriteSoundBank({noise}), contentbuilder::WriteSoundBank({noise}));
    EXPECT_NE(contentbuilder::WriteSoundBank({noise}), contentbuilder::WriteSoundBank({other}));
}

// Every level scene carries the input hub on its "InputHub" root; the other scenes have none.
TEST_F(GameBundleTest, TheLevelScenesCarryTheInputHub)
{
    Write();
    for (int scene = 0; scene < GameNames::kBuildSceneCount; ++scene)
    {
        int hubs = 0;
        for (GameObject* root : Roots("level" + std::to_string(scene), 1))
        {
            if (std::string(root->GetName()) != "InputHub")
                continue;
            ++hubs;
            MonoBehaviour* behaviour = root->QueryComponent<MonoBehaviour>();
            ASSERT_NE(nullptr, behaviour);
            ASSERT_NE(nullptr, behaviour->GetScript());
            EXPECT_EQ("InputHub", std::string(behaviour->GetScript()->GetScriptClassName().c_str()));
        }
        const bool level = scene >= 2 && scene <= 5;
        EXPECT_EQ(level ? 1 : 0, hubs) << GameNames::kBuildScenes[scene];
    }
}

// The post-processing shaders: the uber shader has one variant per combination of its keyword groups,
// each carrying exactly its keywords as #define lines; every stack shader and palette shader is in
// the bundle's shader name table; the blob of every stack shader stays small.
TEST(GamePostShaders, TheUberShaderHasOneVariantPerKeywordCombinationWithItsDefines)
{
    const std::vector<contentbuilder::ShaderAssetDescription> shaders = contentbuilder::GamePostMapperShaders();
    // The stack's six, the 127 palettes, then the depth, temporal and debug effects' shaders.
    ASSERT_EQ(6u + 127u + contentbuilder::MakePostDepthShaderDescriptions().size(), shaders.size());
    const contentbuilder::ShaderAssetDescription& uber = shaders.front();
    ASSERT_EQ(std::string(PostProcessing::Shaders::kUber), uber.name);
    size_t expected = 1;
    for (const std::vector<std::string>& group : contentbuilder::UberKeywordGroups())
        expected *= group.size();
    // 864 for the colour effects, each without and with depth of field or with FXAA folded in (the two
    // exclude each other), plus the focus-plane view alone and in gamma space.
    EXPECT_EQ(864u * 3u, expected);
    ASSERT_EQ(2u, contentbuilder::UberCoCViewKeywordSets().size());
    EXPECT_EQ(std::string(PostProcessing::DepthKeywords::kDepthOfField), contentbuilder::kUberDepthOfField);
    EXPECT_EQ(std::string(PostProcessing::DepthKeywords::kDepthOfFieldCoCView), contentbuilder::kUberDepthOfFieldCoCView);
    expected += contentbuilder::UberCoCViewKeywordSets().size();
    const std::vector<contentbuilder::ShaderVariantDescription>& variants = uber.subShaders[0].passes[0].variants;
    ASSERT_EQ(expected, variants.size());
    std::set<std::vector<std::string>> seen;
    for (const contentbuilder::ShaderVariantDescription& variant : variants)
    {
        std::vector<std::string> sorted = variant.keywords;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(seen.insert(sorted).second) << "a combination twice";
        for (const std::string& keyword : variant.keywords)
            EXPECT_NE(std::string::npos, variant.programText.find("#define " + keyword + " 1\n")) << keyword;
    }
    size_t variantCount = 0, blobBytes = 0;
    for (const contentbuilder::ShaderAssetDescription& shader : shaders)
    {
        for (const contentbuilder::ShaderSubShaderDescription& subShader : shader.subShaders)
            for (const contentbuilder::ShaderPassDescription& pass : subShader.passes)
                variantCount += pass.variants.size();
        const contentbuilder::ShaderBlobArrays blobs = contentbuilder::BuildShaderBlobArrays(shader);
        blobBytes += blobs.compressedBlob.size();
    }
    std::printf("post-processing shaders: %zu, variants %zu, compressed blobs %zu bytes\n", shaders.size(), variantCount, blobBytes);
    EXPECT_LT(blobBytes, size_t(4) << 20);
}

// A selected or pressed control must look different at a glance from its normal look, whatever its
// graphic's colour: the tint multiplies the graphic (the canvas clamps each channel at 1).
TEST(GameSelectionColours, EveryGraphicColourShowsItsHighlightAndPressAtAGlance)
{
    const struct
    {
        const char* name;
        float graphic[3];
    } cases[] = {
        {"the menus' slate", {0.3f, 0.35f, 0.45f}}, {"a light grey", {0.8f, 0.8f, 0.8f}}, {"white (a picture's frame)", {1, 1, 1}},
        {"teal", {0, 0.6f, 0.6f}},                   {"orange", {1, 0.5f, 0}},            {"pure blue", {0, 0, 1}},
        {"nearly black", {0.05f, 0.05f, 0.06f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const contentbuilder::GameSelectionTints tints = contentbuilder::GameSelectionTintsOf(c.graphic);
        // Some channel moves by at least a fifth of the range (about 50 of 255 levels), and the
        // pressed look is a clearly darker highlight.
        float moved = 0, highlightSum = 0, pressedSum = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float highlighted = std::min(1.0f, c.graphic[i] * tints.highlighted[i]);
            moved = std::max(moved, std::abs(highlighted - c.graphic[i]));
            highlightSum += highlighted;
            pressedSum += std::min(1.0f, c.graphic[i] * tints.pressed[i]);
        }
        EXPECT_GE(moved, 0.2f);
        EXPECT_LT(pressedSum, highlightSum * 0.7f);
    }
}

// The two cards (the enemy's and the power-up's) stand on a canvas sorted above every other canvas
// of the tutorial's and the first level's scenes (the screens' and the tutorial's panels), so no
// panel covers a card's title.
TEST_F(GameBundleTest, TheCardsDrawAboveEveryOtherCanvasOfTheRunScenes)
{
    Write();
    for (int scene : {2, 3})
    {
        const std::string file = "level" + std::to_string(scene);
        const UI::Canvas* cards = nullptr;
        std::vector<const UI::Canvas*> others;
        for (Object* object : ReadAll(file, 1))
            if (const auto* canvas = dynamic_cast<const UI::Canvas*>(object))
            {
                if (std::string(canvas->GetGameObject().GetName()) == contentbuilder::kGameUICardCanvasObject)
                    cards = canvas;
                else
                    others.push_back(canvas);
            }
        ASSERT_NE(nullptr, cards) << file;
        ASSERT_GE(others.size(), scene == 2 ? 2u : 1u) << file;  // the screens' canvas, and the tutorial's in its scene
        for (const UI::Canvas* other : others)
            EXPECT_GT(cards->GetStoredSortingOrder(), other->GetStoredSortingOrder()) << file << " " << other->GetGameObject().GetName();
        std::set<std::string> screens;
        for (auto* child : cards->GetGameObject().QueryComponent<Transform>()->GetChildrenInternal())
            screens.insert(child->GetGameObject().GetName());
        EXPECT_EQ((std::set<std::string>{"EnemyCardScreen", "PowerUpCardScreen"}), screens) << file;
    }
}

// The lobby's new-level badge stands on the next arrow's corner as the arrow's own child, so that it
// goes with the arrow, which the last level's page hides; the other badges stand beside their buttons.
TEST_F(GameBundleTest, TheNewLevelBadgeGoesWithTheNextArrow)
{
    Write();
    const std::string file = "level1";  // the menu scene
    const GameObject* badge = nullptr;
    for (Object* object : ReadAll(file, 1))
        if (auto* go = dynamic_cast<GameObject*>(object); go != nullptr && std::string(go->GetName()) == std::string("Lobby") + GameNames::kNewLevelBadge)
            badge = go;
    ASSERT_NE(nullptr, badge) << file;
    const Transform* parent = badge->QueryComponent<Transform>()->GetParent();
    ASSERT_NE(nullptr, parent);
    EXPECT_STREQ(contentbuilder::kLobbyNextArrowObject, parent->GetGameObject().GetName());
}
