/*
 * Builds a pooled-sound prefab, puts clips on the weapons, missiles and hazards among the built
 * prefabs, and adds a sound board with its music and effects children to a scene.
 * MakeGameSoundAssets has to come first, because AddGameSoundBoard looks the pooled prefab up in
 * the asset set and points each sound pool at it. Values that need live objects are set in finish
 * callbacks, which report failure through a reason string. A script that has no instance in this
 * builder is skipped there rather than treated as an error.
 */
#include "Testing/ContentBuilder/Game/GameContentSound.h"

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Damage/BurstShot.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/HomingMissile.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Damage/RollingBomb.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // Refilled by each MakeGameSoundAssets call and handed out by GameSoundPreloadObjects. The
        // pointers are borrowed; nothing here frees them.
        std::vector<Object*> g_SoundPreload;

        // Script fields hold the managed wrapper, not the native component, so the native
        // AudioSource is turned into its wrapper before it is stored.
        ve::AudioSource* SoundSourceOf(GameObject& go) { return reinterpret_cast<ve::AudioSource*>(GetOrCreateScriptingWrapper(go.QueryComponent<AudioSource>())); }

        // The script instance of the class on the game object, null when it has none.
        template <class T>
        T* SoundScriptOn(GameObject& go, const char* className)
        {
            // The first match in component order wins. The class is compared by its bare name and
            // the cast to T is unchecked, so className must name the same class as T.
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go.GetComponentPtrAtIndex(i)))
                {
                    auto* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
                    managed::Object* instance = behaviour->GetInstance();
                    // A behaviour can be present without an instance, so null is tested before the
                    // class is asked for. Callers then get null just as if the script were absent.
                    if (instance != nullptr && std::string(managed::ClassGetName(managed::ObjectGetClass(instance))) == className)
                        return static_cast<T*>(instance);
                }
            return nullptr;
        }

        // Searches direct children only, and the first one wins when names repeat; null when none
        // matches. The parent must have a Transform.
        GameObject* SoundChild(GameObject& parent, const char* name)
        {
            Transform* transform = parent.QueryComponent<Transform>();
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (std::string(transform->GetChild(i).GetGameObject().GetName()) == name)
                    return &transform->GetChild(i).GetGameObject();
            return nullptr;
        }

        // Builds a new managed list holding the clips in the order of the names. Every name must
        // already be a key of assets.clips, since at throws on a missing one.
        managed::ListObject* SoundClipList(const GameAssetSet& assets, std::initializer_list<const char*> names)
        {
            auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(AudioClipListClass()));
            for (const char* name : names)
                managed::ListOf<ve::AudioClip*>(list).Add(reinterpret_cast<ve::AudioClip*>(GetOrCreateScriptingWrapper(assets.clips.at(name))));
            return list;
        }
    }

    // Needs the scripts and clips to be in the asset set already. Returns false when AddGamePrefab
    // fails, with error passed on to it for the cause.
    bool MakeGameSoundAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // Without this a second call would keep the pointers of the earlier build and list the
        // scripts and clips twice.
        g_SoundPreload.clear();
        for (const char* script : {"SoundBoard", "PooledSound"})
            g_SoundPreload.push_back(assets.scripts.at(script));
        // The board's music lists hold clips as script fields, read with the scene.
        for (const auto& [name, clip] : assets.clips)
            g_SoundPreload.push_back(clip);
        GameSceneDescription prefab;
        prefab.name = GameNames::kPooledSoundPrefab;
        GameSceneObject root;
        root.name = GameNames::kPooledSoundPrefab;
        root.audioClip = assets.clips.at(GameNames::kBeepClip);
        root.scripts.push_back(GameScriptOf(assets, "PooledSound"));
        // Runs on the built object. A missing audio source fails the build, while a missing script
        // instance only leaves the source field unset.
        root.finish = [](const MakeBuiltObject&, GameObject& go, std::string& reason) {
            AudioSource* source = go.QueryComponent<AudioSource>();
            auto* sound = SoundScriptOn<PooledSound>(go, "PooledSound");
            if (source == nullptr)
            {
                reason = "the pooled sound prefab has no audio source";
                return false;
            }
            // Fully 3D: the sound stands where its object is.
            AnimationCurve::Keyframe key;
            // A single key makes the curve constant: the value is 1 at every distance, not just at
            // time 0. Assign takes a begin and end pointer, so &key + 1 closes a range of one.
            key.time = 0.0f;
            key.value = 1.0f;
            source->panLevelCustomCurve.Assign(&key, &key + 1);
            if (sound != nullptr)
                sound->source = SoundSourceOf(go);
            return true;
        };
        prefab.Add(root);
        if (!AddGamePrefab(make, shared, assets, prefab, &g_SoundPreload, error))
            return false;
        return true;
    }

    // Returns a reference to the shared list, so its contents change with the next
    // MakeGameSoundAssets call, and it is empty before the first.
    const std::vector<Object*>& GameSoundPreloadObjects() { return g_SoundPreload; }

    // Works on the prefabs in the asset set at the time of the call; one added later gets no clips
    // from here.
    void WireGameSounds(const GameAssetSet& assets)
    {
        auto clips = [&assets](const char* name) {
            // Each call makes a fresh array of length one, so no two scripts share an array even
            // when they play the same clip.
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 1);
            array->Elements<ve::AudioClip*>()[0] = reinterpret_cast<ve::AudioClip*>(GetOrCreateScriptingWrapper(assets.clips.at(name)));
            return array;
        };
        // The player's guns (the prefabs on their own, each taking one pooled sound when it starts)
        // sound their shots; the enemies' fire silently.
        std::vector<GameObject*> pending;
        for (const auto& [name, prefab] : assets.prefabs)
        {
            // Only the prefab's root is tested for a gun here; a gun deeper in a prefab keeps its
            // shotSounds as they were. The root is also queued for the walk below.
            pending.push_back(prefab);
            if (auto* gun = SoundScriptOn<WeaponGun>(*prefab, "WeaponGun"))
                gun->shotSounds = clips(GameNames::kShotClip);
        }
        // Depth-first walk with an explicit stack: a root with two children is popped, both are
        // pushed, and the second is handled before the first. Each object is visited once, at any
        // depth.
        while (!pending.empty())
        {
            GameObject* go = pending.back();
            pending.pop_back();
            Transform* transform = go->QueryComponent<Transform>();
            // An object without a Transform adds no children but still has its own scripts
            // checked.
            for (size_t i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
                pending.push_back(&transform->GetChild(i).GetGameObject());
            // Every dealer's impact.
            if (auto* bolt = SoundScriptOn<LaserBolt>(*go, "LaserBolt"))
                bolt->impactSounds = clips(kHitClip);
            if (auto* grenade = SoundScriptOn<Grenade>(*go, "Grenade"))
                grenade->impactSounds = clips(kBlastClip);
            if (auto* burst = SoundScriptOn<BurstShot>(*go, "BurstShot"))
                burst->impactSounds = clips(kHitClip);
            if (auto* bomb = SoundScriptOn<RollingBomb>(*go, "RollingBomb"))
                bomb->impactSounds = clips(kBlastClip);
            // The missile's blast and the contact hazard's burst when the runner touches it.
            if (auto* missile = SoundScriptOn<HomingMissile>(*go, "HomingMissile"))
                missile->deathSounds = clips(kBlastClip);
            if (auto* hazard = SoundScriptOn<ContactHazard>(*go, "ContactHazard"))
                hazard->deathSounds = clips(kHitClip);
        }
    }

    void AddGameSoundBoard(GameSceneDescription& scene, int servicesIndex, const GameAssetSet& assets)
    {
        GameSceneObject boardObject;
        boardObject.name = "SoundBoard";
        boardObject.parent = servicesIndex;
        boardObject.scripts.push_back(GameScriptOf(assets, "SoundBoard"));
        GameObject* prefab = assets.prefabs.at(GameNames::kPooledSoundPrefab);
        const GameAssetSet* set = &assets;
        // The callback keeps a pointer to the asset set, not a copy, so the set must outlive the
        // building of the scene. It also looks for the two children added further down, so it can
        // only succeed once they are built and parented.
        boardObject.finish = [prefab, set](const MakeBuiltObject&, GameObject& go, std::string& reason) {
            auto* board = SoundScriptOn<SoundBoard>(go, "SoundBoard");
            GameObject* music = SoundChild(go, "Music");
            GameObject* effects = SoundChild(go, "Effects");
            if (music == nullptr || effects == nullptr)
            {
                reason = "the sound board has no music or effects child";
                return false;
            }
            if (board == nullptr)
                return true;  // the game's classes are not compiled into this builder
            board->musicSource = SoundSourceOf(*music);
            board->effectsSource = SoundSourceOf(*effects);
            // One clip to each list, so that it loops: a list of several plays its clips one after
            // another, each picked by the board's watcher in game time while the clip runs out in
            // the sound's own time, so that the music rests between them on a slow frame rate.
            const struct
            {
                const char* name;
                std::initializer_list<const char*> clips;
            } lists[] = {{GameNames::kRunMusic, {GameNames::kRunMusic}},
                         {GameNames::kWindowMusic, {GameNames::kWindowMusic}},
                         {GameNames::kMenuMusic, {GameNames::kMenuMusic}}};
            for (const auto& row : lists)
            {
                // Each row's name serves both as the list's name and as the key of its one clip in
                // the asset set.
                auto* list = static_cast<NamedSoundList*>(managed::ObjectNew(managed::ClassOf<NamedSoundList>()));
                list->name = managed::StringNew(row.name);
                NamedSoundList_SetClips(list, SoundClipList(*set, row.clips));
                managed::ListOf<NamedSoundList*>(SoundBoard_GetMusicLists(board)).Add(list);
            }
            auto* prefabObject = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(prefab));
            // The key is the index into both the names and the sizes and is stored in the pool
            // too: key 0 takes the first name and the first size. The loop runs over the sizes, so
            // the names need at least as many entries.
            for (int32_t key = 0; key < int32_t(std::size(kSoundPoolSizes)); ++key)
                managed::ListOf<SoundPool*>(SoundBoard_GetPools(board))
                    .Add(NewSoundPool(managed::StringNew(GameNames::kSoundPoolNames[key]), key, ve::GameObject_get_transform(prefabObject), kSoundPoolSizes[key]));
            return true;
        };
        // The board goes in before its children because they need its index as their parent.
        const int boardIndex = scene.Add(boardObject);
        GameSceneObject music;
        music.name = "Music";
        music.parent = boardIndex;
        music.audioClip = assets.clips.at(GameNames::kMenuMusic);
        scene.Add(music);
        GameSceneObject effects;
        effects.name = "Effects";
        effects.parent = boardIndex;
        effects.audioClip = assets.clips.at(GameNames::kBeepClip);
        scene.Add(effects);
    }
}
