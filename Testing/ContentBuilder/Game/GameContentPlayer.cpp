#include "Testing/ContentBuilder/Game/GameContentPlayer.h"

#include <string>
#include <vector>

#include "GameScripts/Effects/World/BlobShadow.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/Game/GameContentEffects.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameContentPost.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The camera rig of the scene being made, kept by its own script's fields until the player
        // is wired.
        Transform*& PlayerRigSlot()
        {
            static Transform* s_Rig = nullptr;
            return s_Rig;
        }

        Quaternionf PlayerRotation(float pitchDegrees)
        {
            return EulerToQuaternion(Vector3f(pitchDegrees * (3.14159265358979f / 180.0f), 0, 0));
        }

        Transform* PlayerChildNamed(Transform* parent, const char* name)
        {
            if (parent == nullptr)
                return nullptr;
            for (Transform* child : parent->GetChildrenInternal())
                if (std::string(child->GetGameObject().GetName()) == name)
                    return child;
            return nullptr;
        }

        ve::Transform* PlayerWrapped(Transform* transform)
        {
            if (transform == nullptr)
                return nullptr;
            auto* wrapper = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(&transform->GetGameObject()));
            return ve::GameObject_get_transform(wrapper);
        }

        template <class T>
        T* PlayerScriptOn(Transform* transform)
        {
            if (transform == nullptr)
                return nullptr;
            MonoBehaviour* behaviour = transform->GetGameObject().QueryComponent<MonoBehaviour>();
            return behaviour != nullptr ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
        }

        // A two-key curve from (0, from) to (1, to), straight between them.
        ve::AnimationCurve* PlayerLine(float from, float to)
        {
            const ve::Keyframe keys[2] = {{0.0f, from, to - from, to - from, 0, 0.0f, 0.0f}, {1.0f, to, to - from, to - from, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }

        // The skin comes last under the player, so every other part exists when its fields are set:
        // it wires the controller's and the weapon's references to the parts by name.
        void PlayerWire(MonoBehaviour& skinBehaviour, bool characterOverride, const GameAssetSet& assets)
        {
            Transform* skinTransform = static_cast<Transform*>(skinBehaviour.GetGameObject().GetTransformComponent());
            Transform* own = skinTransform->GetParent();
            auto* player = PlayerScriptOn<PlayerController>(own);
            Transform* weaponObject = PlayerChildNamed(own, "Weapon");
            auto* weapon = PlayerScriptOn<Weapon>(weaponObject);
            if (player == nullptr || weapon == nullptr)
                return;
            if (characterOverride)
                player->characterKeyOverride = managed::StringNew(GameTestCharacterOn() ? kGamePlayerCharacter : GameNames::kCharacterKeys[0]);
            Transform* body = PlayerChildNamed(own, "Body");
            player->body = PlayerWrapped(body);
            // The body's Animator drives the character model spawned below it.
            if (Animator* animator = body != nullptr ? body->GetGameObject().QueryComponent<Animator>() : nullptr)
            {
                player->animator = reinterpret_cast<ve::Animator*>(GetOrCreateScriptingWrapper(animator));
                player->animators = managed::ArrayNew(managed::ClassOf<ve::Animator>(), 1);
                player->animators->Elements<ve::Animator*>()[0] = player->animator;
            }
            player->keptBodyChild = PlayerWrapped(PlayerChildNamed(PlayerChildNamed(own, "Body"), "Kept"));
            player->resetPivot = PlayerWrapped(PlayerChildNamed(own, "ResetPivot"));
            player->shieldObject = PlayerWrapped(PlayerChildNamed(own, "Shield"));
            player->glow = PlayerScriptOn<PlayerGlow>(PlayerChildNamed(own, "Glow"));
            player->weapon = weapon;
            // The runner dies in an explosion.
            if (assets.prefabs.count("Explosion") != 0)
                WireGamePlayerDeathEffect(assets, player->deathEffectPrefabs);
            if (auto* skin = static_cast<PlayerSkin*>(skinBehaviour.GetInstance()))
                WireGamePlayerSounds(assets, *player, *skin);
            // Sideways speed grows with the body's yaw; a move keeps the world's speed.
            player->yawSpeedCurve = PlayerLine(0.0f, 1.0f);
            player->moveSpeedCurve = PlayerLine(1.0f, 1.0f);
            player->shadow = PlayerScriptOn<BlobShadow>(PlayerChildNamed(own, "Shadow"));
            for (const char* mount : {"GunMount0", "GunMount1"})
                managed::ListOf<ve::Transform*>(weapon->gunMounts).Add(PlayerWrapped(PlayerChildNamed(weaponObject, mount)));
            managed::ListOf<ve::Transform*>(weapon->secondaryMounts).Add(PlayerWrapped(PlayerChildNamed(weaponObject, "SecondaryMount")));
            weapon->specialMount = PlayerWrapped(PlayerChildNamed(weaponObject, "SpecialMount"));
            // The rig is a root of its own, made before the player; its script kept its transform.
            Transform* rig = PlayerRigSlot();
            Transform* rigParent = rig != nullptr ? rig->GetParent() : nullptr;
            player->cameraRig = PlayerWrapped(rig);
            player->rigSlowPose = PlayerWrapped(PlayerChildNamed(rigParent, "RigSlowPose"));
            player->rigFastPose = PlayerWrapped(PlayerChildNamed(rigParent, "RigFastPose"));
            PlayerRigSlot() = nullptr;
            if (auto* follower = PlayerScriptOn<Follower>(rigParent))
            {
                follower->target = player->body;
                follower->moved = PlayerWrapped(rigParent);
                follower->followRotation = false;
                follower->smooth = false;
                follower->keepOffsets = true;  // straight over the body
                follower->despawnWhenLost = false;
            }
            // The runner keeps to the track's flat: the steering's lane and the body's limit are the
            // track's half width less half the runner's.
            player->laneLimitX = kGameRunnerTrackLimit;
            player->bodyLimitX = kGameRunnerTrackLimit;
            player->lateralFactor = kGameRunnerLateralFactor;
            // How fast the body turns toward the steering, from the stats as a run's start derives it;
            // the tutorial's runner derives nothing at its start and keeps this one (without it the
            // body never turns and the runner never leaves the middle).
            if (player->stats != nullptr)
                player->turnBlend = player->stats->handling * player->turnResponse * (player->stats->handling / 3.0f + 1.0f);
        }

        GameSceneObject PlayerPart(const char* name, int parent, Vector3f position = Vector3f(0, 0, 0))
        {
            GameSceneObject part;
            part.name = name;
            part.parent = parent;
            part.position = position;
            return part;
        }
    }

    bool MakeGamePlayerAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, bool probeShots, std::string& error)
    {
        // The guns' projectile first, so that their fields can name it.
        GameObject* probe = nullptr;
        if (probeShots)
        {
            GameSceneDescription shot;
            shot.name = kGamePlayerProjectile;
            GameSceneObject root = PlayerPart(kGamePlayerProjectile, -1);
            root.scripts.push_back(GameScriptOf(assets, (std::string(kDriverNamespace) + "." + kGamePlayerProjectile).c_str()));
            const int rootIndex = shot.Add(root);
            GameSceneObject block = PlayerPart("Block", rootIndex);
            block.scale = Vector3f(0.2f, 0.2f, 0.5f);
            block.mesh = assets.meshes.at("Cube");
            block.materials = {assets.materials.at("Gunmetal")};
            shot.Add(block);
            if (!AddGamePrefab(make, shared, assets, shot, nullptr, error))
                return false;
            probe = assets.prefabs.at(shot.name);
        }
        if (!GameTestCharacterOn())
            return true;
        std::vector<GameSceneDescription> prefabs;
        // The test character looks like the first character, unlit in its flat colours.
        auto* palette = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
        const TexelColour colours[4] = {kGamePlayerModelColour, {235, 200, 170, 255}, {45, 45, 55, 255}, {240, 240, 235, 255}};
        const std::string figureName = std::string(kGamePlayerModel) + "Figure";
        Material* flat = palette != nullptr && MakeGameTexture(*palette, figureName.c_str(), 4, 1, [&colours](int x, int) { return colours[x & 3]; }, true)
                             ? MakeGameMaterial(make, figureName.c_str(), assets.materials.at("FlatFigure")->GetShaderPtr(), palette)
                             : nullptr;
        if (flat == nullptr)
        {
            error = "cannot make the test character's material";
            return false;
        }
        shared.Add(*palette);
        shared.Add(*flat);
        prefabs.push_back(DescribeGameFigure(assets, kGamePlayerModel, 0, false, false, flat));
        for (const char* key : kGamePlayerGuns)
        {
            const bool automatic = std::string(key) == "TestAutoGun";
            GameSceneDescription gun;
            gun.name = key;
            GameSceneObject root = PlayerPart(key, -1);
            GameScript script = GameScriptOf(assets, "WeaponGun");
            script.fields = [automatic, probe](MonoBehaviour& behaviour) {
                auto* gunScript = static_cast<WeaponGun*>(behaviour.GetInstance());
                if (probe != nullptr)
                    gunScript->projectilePrefab = PlayerWrapped(probe->QueryComponent<Transform>());
                gunScript->automatic = automatic;
                gunScript->roundsPerMinute = automatic ? 600 : 300;
                gunScript->maxRounds = 0;  // never runs dry in the play test
                gunScript->heatCapacity = automatic ? 12.0f : 0.0f;
            };
            root.scripts.push_back(script);
            const int rootIndex = gun.Add(root);
            GameSceneObject barrel = PlayerPart("Barrel", rootIndex, Vector3f(0, 0, 0.3f));
            barrel.scale = Vector3f(0.15f, 0.15f, 0.6f);
            barrel.mesh = assets.meshes.at("Cube");
            barrel.materials = {assets.materials.at("Gunmetal")};
            gun.Add(barrel);
            prefabs.push_back(gun);
        }
        for (const GameSceneDescription& prefab : prefabs)
        {
            if (!AddGamePrefab(make, shared, assets, prefab, nullptr, error))
                return false;
        }
        return true;
    }

    void AddGamePlayerParts(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject root = PlayerPart(kGamePlayerObject, -1);
        root.tag = ::kPlayerTag;
        // The tutorial's scene runs the tutorial's player.
        GameScript controller = GameScriptOf(assets, scene.name == GameNames::kTutorialScene ? "TutorialPlayerController" : "PlayerController");
        root.scripts.push_back(controller);

        // The camera rig: its parent rides with the runner's body sideways (a Follower without
        // rotation, so the body's turns and flips do not swing the picture); the rig moves between
        // its slow and fast poses beside it, and carries the level's camera.
        GameSceneObject rigParent = PlayerPart("CameraRigParent", -1);
        rigParent.scripts.push_back(GameScriptOf(assets, "Follower"));
        const int rigParentIndex = scene.Add(rigParent);
        GameSceneObject slow = PlayerPart("RigSlowPose", rigParentIndex, Vector3f(kGameRigSlowPose[0], kGameRigSlowPose[1], kGameRigSlowPose[2]));
        slow.rotation = PlayerRotation(kGameRigSlowPitch);
        scene.Add(slow);
        GameSceneObject fast = PlayerPart("RigFastPose", rigParentIndex, Vector3f(0, 5.5f, -9.0f));
        fast.rotation = PlayerRotation(24);
        scene.Add(fast);
        GameSceneObject rigObject = PlayerPart("CameraRig", rigParentIndex, Vector3f(kGameRigSlowPose[0], kGameRigSlowPose[1], kGameRigSlowPose[2]));
        rigObject.rotation = PlayerRotation(kGameRigSlowPitch);
        GameScript rigScript = GameScriptOf(assets, "PlayerGlow");
        rigScript.fields = [](MonoBehaviour& behaviour) {
            PlayerRigSlot() = static_cast<Transform*>(behaviour.GetGameObject().GetTransformComponent());
        };
        rigObject.scripts.push_back(rigScript);
        const int rig = scene.Add(rigObject);
        GameSceneObject camera = PlayerPart("Main Camera", rig);
        camera.camera = true;
        camera.cameraColour = ColorRGBAf(0.45f, 0.65f, 0.9f, 1.0f);
        camera.cameraSkybox = true;
        AddGameLevelCameraLooks(camera, assets);
        scene.Add(camera);

        const int player = scene.Add(root);
        // The body carries the runner's Animator; the character model spawned below it draws the runner.
        GameSceneObject bodyObject = PlayerPart("Body", player);
        bodyObject.finish = [&assets](const MakeBuiltObject& make, GameObject& go, std::string& error) { return AddGameRunnerAnimator(make, assets, go, error); };
        const int body = scene.Add(bodyObject);
        const int kept = scene.Add(PlayerPart("Kept", body, Vector3f(0, 1.0f, 0)));
        // The tutorial's player spawns no model: its scene carries the first character's figure on
        // the kept part, at the body's place, driven by the body's Animator all the same.
        if (scene.name == GameNames::kTutorialScene)
        {
            GameSceneDescription figure = DescribeGameFigure(assets, "TutorialFigure", 0, false, false);
            const int first = int(scene.objects.size());
            for (GameSceneObject& object : figure.objects)
            {
                if (object.parent < 0)
                {
                    object.parent = kept;
                    object.position = Vector3f(0, -1.0f, 0);
                    object.tag = 0;
                }
                else
                    object.parent += first;
                scene.Add(std::move(object));
            }
        }
        scene.Add(PlayerPart("ResetPivot", player));
        GameSceneObject shield = PlayerPart("Shield", player, Vector3f(0, 1.0f, 0));
        shield.active = false;
        scene.Add(shield);
        GameSceneObject glow = PlayerPart("Glow", player, Vector3f(0, 1.0f, 0));
        GameScript glowScript = GameScriptOf(assets, "PlayerGlow");
        glowScript.fields = [](MonoBehaviour& behaviour) { static_cast<PlayerGlow*>(behaviour.GetInstance())->intensity = 4.0f; };
        glow.scripts.push_back(glowScript);
        scene.Add(glow);
        GameSceneObject weaponObject = PlayerPart("Weapon", player, Vector3f(0, 1.0f, 0));
        weaponObject.scripts.push_back(GameScriptOf(assets, "Weapon"));
        const int weapon = scene.Add(weaponObject);
        scene.Add(PlayerPart("GunMount0", weapon, Vector3f(-0.6f, 0, 0.5f)));
        scene.Add(PlayerPart("GunMount1", weapon, Vector3f(0.6f, 0, 0.5f)));
        scene.Add(PlayerPart("SecondaryMount", weapon, Vector3f(0, 0.4f, 0.5f)));
        scene.Add(PlayerPart("SpecialMount", weapon, Vector3f(0, -0.4f, 0.5f)));
        // The round shadow: a projector above the player looking straight down, stretched by the
        // player's turn through its BlobShadow.
        GameSceneObject shadow = PlayerPart("Shadow", player, Vector3f(0, 3.0f, 0));
        shadow.rotation = PlayerRotation(90);
        shadow.scripts.push_back(GameScriptOf(assets, "BlobShadow"));
        shadow.finish = [](const MakeBuiltObject& make, GameObject& go, std::string& reason) {
            auto* projector = static_cast<Projector*>(make(TYPEOF(Projector)));
            if (projector == nullptr)
            {
                reason = "the projector class is not registered";
                return false;
            }
            projector->Reset();
            projector->SetOrthographic(true);
            projector->SetOrthographicSize(0.8f);
            projector->SetFarClipPlane(6.0f);
            projector->SetEnabledFlagInternal(true);
            go.AddComponentInternal(projector);
            Transform* transform = go.QueryComponent<Transform>();
            if (auto* blob = PlayerScriptOn<BlobShadow>(transform))
                blob->shadowProjector = reinterpret_cast<ve::Projector*>(GetOrCreateScriptingWrapper(projector));
            return true;
        };
        scene.Add(shadow);
        // The HUD binder keeps the HUD's player widgets current.
        GameSceneObject binder = PlayerPart("HudBinder", player);
        binder.scripts.push_back(GameScriptOf(assets, "PlayerHudBinder"));
        scene.Add(binder);
        GameSceneObject skin = PlayerPart("Skin", player);
        GameScript skinScript = GameScriptOf(assets, "PlayerSkin");
        // Every run plays the character the save selects (a play-test bundle's save selects the
        // test character); only the tutorial, which runs before the save owns one, names its
        // character itself.
        const bool characterOverride = scene.name == GameNames::kTutorialScene;
        skinScript.fields = [characterOverride, &assets](MonoBehaviour& behaviour) { PlayerWire(behaviour, characterOverride, assets); };
        skin.scripts.push_back(skinScript);
        scene.Add(skin);
    }

    namespace
    {
        bool g_TestCharacterOn = true;
    }

    void SetGameTestCharacterOn(bool on) { g_TestCharacterOn = on; }
    bool GameTestCharacterOn() { return g_TestCharacterOn; }

    bool WriteGamePlayerSave(const std::string& contentFolder, std::string& error)
    {
        const std::string document = std::string("{\"levelStats\":[{},{},{}],\"characters\":[{\"key\":\"") + kGamePlayerCharacter +
                                     "\"}],\"coins\":" + std::to_string(GameData::kNewSaveCoins) + ",\"currentCharacter\":0,\"levelUnlocks\":[{\"key\":\"" +
                                     GameNames::kLevelKeys[0] + "\",\"unlocked\":true}],\"saveDate\":\"2000-01-01 00:00:00\"}";
        const std::string path = contentFolder + "/" + GameNames::kProgressKey;
        if (!serializedwriter::WriteBytes(path, std::vector<uint8_t>(document.begin(), document.end())))
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
}
