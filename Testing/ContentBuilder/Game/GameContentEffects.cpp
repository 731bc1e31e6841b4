/*
 * Builds the pooled one-burst particle prefabs from a table of looks, then points guns, bolts,
 * enemies, pick-ups and the player at them and at the sound clips. The steps depend on each other
 * through the asset set: MakeGameEffectAssets stores the materials, GameBoltTrail looks one of
 * them up, and WireGameEffects needs the finished prefabs. Objects that later scenes preload
 * gather in one list, which MakeGameEffectAssets empties and refills. Particle settings and script
 * fields are passed on as functions that hold copies of their values.
 */
#include "Testing/ContentBuilder/Game/GameContentEffects.h"

#include <functional>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/ParticleSystemWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The one preload list of the effects, created on first use. It holds plain pointers and
        // owns none of the objects, so it is only good for the build that filled it.
        std::vector<Object*>& EffectPreload()
        {
            static std::vector<Object*> s_Objects;
            return s_Objects;
        }

        // One row of tuning numbers for an effect. EffectSystem turns most of them into particle
        // settings, while objectLifetime and scrolls go to the prefab's SpawnedObject instead.
        struct EffectLook
        {
            int burst;              // particles at the start
            float lifetime;         // of a particle, seconds
            float speed;
            float size;
            float endSize;          // of the start size, at the particle's death
            float gravity;
            int shape;              // ShapeType
            float radius;
            float angle;            // a cone's
            ColorRGBAf from, to;    // over a particle's life (the alpha fades to 0)
            float objectLifetime;   // until the pool takes the effect back
            bool scrolls;           // moves with the world while it plays
        };

        // Rows are matched to kGameEffectNames by index alone, so a row added or moved here needs
        // the same change there and in the pool id and preload arrays. Each objectLifetime is
        // longer than the particle lifetime, so the burst is over before the object goes back: the
        // explosion's particles die at 0.7 s and the object at 1.0 s. In that time its particles
        // grow from 0.6 to 0.6 * 2.2 = 1.32 units.
        const EffectLook kEffectLooks[] = {
            // MuzzleFlash (three times): a quick cone of blue-white plasma out of the muzzle.
            {6, 0.12f, 4.0f, 0.3f, 0.4f, 0.0f, kShapeCone, 0.05f, 18.0f,
             ColorRGBAf(kMuzzleFlashBirthColour[0], kMuzzleFlashBirthColour[1], kMuzzleFlashBirthColour[2], 1),
             ColorRGBAf(kMuzzleFlashDeathColour[0], kMuzzleFlashDeathColour[1], kMuzzleFlashDeathColour[2], 0), 0.3f, false},
            {6, 0.12f, 4.0f, 0.3f, 0.4f, 0.0f, kShapeCone, 0.05f, 18.0f,
             ColorRGBAf(kMuzzleFlashBirthColour[0], kMuzzleFlashBirthColour[1], kMuzzleFlashBirthColour[2], 1),
             ColorRGBAf(kMuzzleFlashDeathColour[0], kMuzzleFlashDeathColour[1], kMuzzleFlashDeathColour[2], 0), 0.3f, false},
            {6, 0.12f, 4.0f, 0.3f, 0.4f, 0.0f, kShapeCone, 0.05f, 18.0f, ColorRGBAf(kMuzzleFlashBirthColour[0], kMuzzleFlashBirthColour[1], kMuzzleFlashBirthColour[2], 1),
             ColorRGBAf(kMuzzleFlashDeathColour[0], kMuzzleFlashDeathColour[1], kMuzzleFlashDeathColour[2], 0), 0.3f, false},
            // HitSparks: white-hot sparks in every direction.
            {10, 0.3f, 5.0f, 0.14f, 0.3f, 0.6f, kShapeSphere, 0.1f, 0.0f, ColorRGBAf(1, 1, 0.9f, 1), ColorRGBAf(1.0f, 0.45f, 0.1f, 0), 0.6f, true},
            // Explosion: a swelling ball of fire turning to smoke.
            {24, 0.7f, 3.5f, 0.6f, 2.2f, -0.1f, kShapeSphere, 0.4f, 0.0f, ColorRGBAf(1.0f, 0.85f, 0.3f, 1), ColorRGBAf(0.3f, 0.2f, 0.2f, 0), 1.0f, true},
            // CollectSparkle: rising cyan sparks.
            {14, 0.5f, 2.5f, 0.2f, 0.2f, -0.4f, kShapeSphere, 0.3f, 0.0f, ColorRGBAf(0.6f, 1, 1, 1), ColorRGBAf(0.2f, 0.8f, 1, 0), 0.8f, true},
        };

        // Colour and alpha have separate keys, so the colour blends over the whole life while the
        // alpha waits. With the bolt trail's alpha of 0.9 fading to 0, a particle keeps 0.9 up to
        // 60 % of its life, is at 0.45 at 80 % and gone at the end. The alpha of the colour keys
        // is a plain 1, since the alpha keys carry the real one.
        void EffectFade(MinMaxGradient& gradient, const ColorRGBAf& from, const ColorRGBAf& to)
        {
            gradient.Reset(kMinMaxGradientGradient);
            Gradient& g = gradient.GetOrCreateMaxGradient();
            const GradientColorKey colours[2] = {{ColorRGBAf(from.r, from.g, from.b, 1), 0.0f}, {ColorRGBAf(to.r, to.g, to.b, 1), 1.0f}};
            // Full strength for most of the life, then the fade.
            const GradientAlphaKey alphas[3] = {{from.a, 0.0f}, {from.a, 0.6f}, {to.a, 1.0f}};
            g.SetColorKeys(colours, 2);
            g.SetAlphaKeys(alphas, 3);
            g.SetMode(kGradientModeBlend);
        }

        // Makes the size a straight line from 1 to end over the particle's life, as a factor on
        // the start size. Both tangents equal the rise over a run of 1, which makes the cubic
        // between the keys linear: for end 2.2 the slope is 1.2 and the factor halfway is 1.6. A
        // flat slope of 0 would ease in and out instead.
        void EffectGrow(MinMaxCurve& curve, float end)
        {
            curve.Reset(kMinMaxCurveCurve, 1.0f);
            AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(1.0f, end)};
            for (AnimationCurve::Keyframe& key : keys)
                key.inSlope = key.outSlope = end - 1.0f;
            curve.GetOrCreateMaxCurve().Assign(keys, keys + 2);
            // The keys were assigned directly to the curve, so the form prepared for evaluation
            // has to be rebuilt from them.
            curve.RebuildOptimized();
        }

        // One burst at the start of a cycle as long as the particles live, not looping; a fixed
        // seed, so that every run shows the same sparks.
        std::function<void(StoredParticleSystem&)> EffectSystem(const EffectLook& look, uint32_t seed)
        {
            // The look is captured by value, so the function stays valid however late the prefab's
            // particle system is configured.
            return [look, seed](StoredParticleSystem& system) {
                PlaybackSettings& settings = system.Settings();
                settings.looping = false;
                settings.lengthInSec = look.lifetime;
                settings.playOnAwake = true;
                // The automatic seed has to be off for the fixed one below to count.
                settings.autoRandomSeed = false;
                settings.randomSeed = seed;
                settings.scalingMode = kParticleScalingLocal;
                ParticleModuleBlock& modules = system.Modules();
                modules.initial.startLifetime.Reset(kMinMaxCurveScalar, look.lifetime);
                modules.initial.startSpeed.Reset(kMinMaxCurveScalar, look.speed);
                modules.initial.startSize.Reset(kMinMaxCurveScalar, look.size);
                modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, look.gravity);
                // The cap equals the burst count, so the whole burst fits and no room is kept for
                // more.
                modules.initial.maxNumParticles = look.burst;
                // Nothing is emitted over time; the single burst at time 0 is the only source of
                // particles.
                modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
                modules.emission.m_BurstCount = 1;
                modules.emission.m_Bursts[0].time = 0.0f;
                modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, float(look.burst));
                modules.shape.enabled = true;
                modules.shape.type = ShapeType(look.shape);
                modules.shape.radius.value = look.radius;
                modules.shape.angle = look.angle;
                modules.color.enabled = true;
                EffectFade(modules.color.gradient, look.from, look.to);
                modules.size.enabled = true;
                EffectGrow(modules.size.curve, look.endSize);
            };
        }

        // Gives the script-side transform that belongs to a native game object, going through its
        // scripting wrapper, which is created if there is none yet. A null object gives null.
        ve::Transform* EffectTransformOf(GameObject* go)
        {
            return go != nullptr ? ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go))) : nullptr;
        }

        // The cast is unchecked, so T has to be the class that className names. Callers test the
        // result for null to find out whether the object carries that script.
        template <class T>
        T* EffectScriptOn(GameObject* go, const char* className)
        {
            return reinterpret_cast<T*>(GameScriptInstanceOn(go, className));
        }

        // Makes a new array on each call, so two scripts given the same prefab do not share one
        // array. It holds the transform of the prefab's root.
        managed::Array* EffectTransforms(GameObject* prefab)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 1);
            array->Elements<ve::Transform*>()[0] = EffectTransformOf(prefab);
            return array;
        }

        // A name that is not among the asset set's clips gives null rather than an error, unlike
        // the prefab lookups below, which throw.
        ve::AudioClip* EffectClip(const GameAssetSet& assets, const char* name)
        {
            const auto found = assets.clips.find(name);
            return found != assets.clips.end() ? reinterpret_cast<ve::AudioClip*>(GetOrCreateScriptingWrapper(found->second)) : nullptr;
        }
        // The array has length 1 even when the clip is not found; its element is then null.
        managed::Array* EffectClips(const GameAssetSet& assets, const char* name)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 1);
            array->Elements<ve::AudioClip*>()[0] = EffectClip(assets, name);
            return array;
        }

        // Every game object of the prefab, its root first.
        void EffectWalk(GameObject* go, const std::function<void(GameObject*)>& visit)
        {
            if (go == nullptr)
                return;
            // The parent is visited before its child list is read, and the recursion goes down
            // each branch before the next sibling.
            visit(go);
            if (Transform* transform = go->QueryComponent<Transform>())
                for (Transform* child : transform->GetChildrenInternal())
                    EffectWalk(&child->GetGameObject(), visit);
        }
    }

    bool MakeGameEffectAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // Empties the list first, so that a second build in the same process does not preload
        // objects of the one before.
        EffectPreload().clear();
        Shader* shader = shared.AddShader(MakeParticleShaderDescription());
        if (shader == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }
        // The at() throws if the scripts are not in the asset set yet, which is why they have to
        // be made first.
        EffectPreload().push_back(assets.scripts.at("SpawnedObject"));
        // A material per effect and one for the bolt's trail.
        std::vector<std::string> materialNames(std::begin(kGameEffectNames), std::end(kGameEffectNames));
        // The trail is no prefab of its own, so it is missing from the effect names and gets its
        // material through this extra entry, "EffectParticleTrail".
        materialNames.push_back(kBoltTrailObject);
        for (const std::string& name : materialNames)
        {
            Material* material = MakeGameMaterial(make, ("EffectParticle" + name).c_str(), shader, nullptr);
            if (material == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }
            shared.Add(*material);
            // Stored under the same prefixed name that the prefab loop below and GameBoltTrail use
            // to look it up.
            assets.materials["EffectParticle" + name] = material;
            EffectPreload().push_back(material);
        }
        for (size_t i = 0; i < std::size(kGameEffectNames); ++i)
        {
            const EffectLook& look = kEffectLooks[i];
            Material* material = assets.materials.at(std::string("EffectParticle") + kGameEffectNames[i]);
            GameSceneDescription prefab;
            prefab.name = kGameEffectNames[i];
            GameSceneObject root;
            root.name = kGameEffectNames[i];
            // Seeds run from 1000 to 1005, one per effect, so the three muzzle flashes share a
            // look but not the same random pattern.
            root.particles.configure = EffectSystem(look, 1000u + uint32_t(i));
            root.particles.materials = {material};
            GameScript spawned = GameScriptOf(assets, "SpawnedObject");
            // Copies the two pool-related values of the look into the script instance; the lambda
            // holds its own copy of the look for that.
            spawned.fields = [look](MonoBehaviour& behaviour) {
                auto* self = static_cast<SpawnedObject*>(behaviour.GetInstance());
                self->lifetime = look.objectLifetime;
                self->scrollWithWorld = look.scrolls;
            };
            root.scripts.push_back(spawned);
            prefab.Add(root);
            if (!AddGamePrefab(make, shared, assets, prefab, &EffectPreload(), error))
                return false;
        }
        return true;
    }

    // Returns the live list, not a copy: it is empty before MakeGameEffectAssets has run and
    // changes if that runs again.
    const std::vector<Object*>& GameEffectPreloadObjects() { return EffectPreload(); }

    void AddGameEffectPooledPrefabs(std::vector<GamePooledPrefab>& prefabs)
    {
        // The name serves as both of the row's first two entries, and id and preload count come
        // from the parallel arrays at the same index: "HitSparks" at index 3 gets id 91 and 20
        // instances.
        for (size_t i = 0; i < std::size(kGameEffectNames); ++i)
            prefabs.push_back({kGameEffectNames[i], kGameEffectNames[i], kGameEffectPoolIds[i], kGameEffectPreloads[i], true, true, false});
    }

    // Only describes the child object; the caller adds it to the prefab that the parent index
    // refers to. The trail's material must already exist, so the effect assets have to be made
    // before the bolt's prefab.
    GameSceneObject GameBoltTrail(const GameAssetSet& assets, int parent)
    {
        GameSceneObject trail;
        trail.name = kBoltTrailObject;
        trail.parent = parent;
        trail.particles.materials = {assets.materials.at(std::string("EffectParticle") + kBoltTrailObject)};
        trail.particles.configure = [](StoredParticleSystem& system) {
            PlaybackSettings& settings = system.Settings();
            settings.looping = true;
            settings.lengthInSec = 1.0f;
            settings.playOnAwake = true;
            settings.autoRandomSeed = false;
            settings.randomSeed = 77;
            // Simulated in world space, so particles stay where they were dropped while the bolt
            // flies on. In local space they would travel along with it and leave no streak.
            settings.moveWithTransform = kParticleSimulationWorld;
            settings.scalingMode = kParticleScalingLocal;
            ParticleModuleBlock& modules = system.Modules();
            // A particle every two units of flight, each fading in a few frames: a short streak.
            modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.08f);
            modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
            modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.25f);
            // Enough for the short life: 16 particles in 0.08 s are 200 a second, which at one per
            // two units covers speeds up to 400 units a second.
            modules.initial.maxNumParticles = 16;
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            // Half a particle per unit travelled, so the spacing stays the same at any speed and a
            // bolt at rest emits nothing.
            modules.emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.5f);
            modules.shape.enabled = false;
            modules.color.enabled = true;
            EffectFade(modules.color.gradient, ColorRGBAf(1.0f, 0.4f, 0.3f, 0.9f), ColorRGBAf(1.0f, 0.1f, 0.1f, 0.0f));
            modules.size.enabled = true;
            EffectGrow(modules.size.curve, 0.3f);
        };
        return trail;
    }

    // Changes the finished prefabs in place by walking each one's objects and filling the fields
    // of the scripts found there. An object without any of the four scripts is left as it is.
    void WireGameEffects(const GameAssetSet& assets)
    {
        // The effect prefabs are looked up before anything is changed, and at() throws if one is
        // absent, so no prefab is left half wired by a missing effect.
        GameObject* flashes[] = {assets.prefabs.at("MuzzleFlash"), assets.prefabs.at("MuzzleFlashB"), assets.prefabs.at("MuzzleFlashC")};
        GameObject* sparks = assets.prefabs.at("HitSparks");
        GameObject* explosion = assets.prefabs.at("Explosion");
        GameObject* sparkle = assets.prefabs.at("CollectSparkle");
        for (const auto& [prefabName, prefab] : assets.prefabs)
        {
            // A named copy for the lambda below, because a structured binding cannot be captured
            // by a lambda before C++20.
            const std::string name = prefabName;
            EffectWalk(prefab, [&](GameObject* go) {
                // The runner's two test guns each their own flash, every other gun the third.
                if (auto* gun = EffectScriptOn<WeaponGun>(go, "WeaponGun"))
                    gun->muzzleEffects = EffectTransforms(flashes[name == kGamePlayerGuns[0] ? 0 : name == kGamePlayerGuns[1] ? 1 : 2]);
                if (auto* bolt = EffectScriptOn<LaserBolt>(go, "LaserBolt"))
                    bolt->impactEffects = EffectTransforms(sparks);
                if (auto* enemy = EffectScriptOn<Enemy>(go, "Enemy"))
                {
                    enemy->deathSounds = EffectClips(assets, kBlastClip);
                    // Death effects are kept as game objects, while the muzzle, impact and collect
                    // effects are transforms, so the EffectTransforms helper does not fit here.
                    enemy->deathEffectPrefabs = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 1);
                    enemy->deathEffectPrefabs->Elements<ve::GameObject*>()[0] = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(explosion));
                }
                if (auto* pickup = EffectScriptOn<ChargePickup>(go, "ChargePickup"))
                    pickup->collectEffectPrefab = EffectTransformOf(sparkle);
            });
        }
    }

    // Writes directly into the two script instances it is given, so both must exist already.
    // Fields that hold several clips get a one-element array, the others the clip itself.
    void WireGamePlayerSounds(const GameAssetSet& assets, PlayerController& player, PlayerSkin& skin)
    {
        player.deathSounds = EffectClips(assets, kBlastClip);
        player.gainClip = EffectClip(assets, kPickupClip);
        player.ammoClip = EffectClip(assets, kPickupClip);
        skin.hurtClips = EffectClips(assets, kHitClip);
        // The running loop: with it the run takes the runner's running and effects sounds, on which
        // the hurt, pick-up, ammunition and near-miss clips play; the low-health alarm's beep and
        // the overheating guns' whine.
        skin.loopClip = EffectClip(assets, kRunLoopClip);
        player.alarmClip = EffectClip(assets, GameNames::kBeepClip);
        player.overheatClip = EffectClip(assets, kOverheatClip);
        player.nearMissClips = EffectClips(assets, kNearMissClip);
    }

    // Takes the field by reference and replaces its array with a new one holding the "Explosion"
    // prefab, the same one the enemies use. It throws if that prefab has not been made.
    void WireGamePlayerDeathEffect(const GameAssetSet& assets, managed::Array*& deathEffectPrefabs)
    {
        deathEffectPrefabs = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 1);
        deathEffectPrefabs->Elements<ve::GameObject*>()[0] = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(assets.prefabs.at("Explosion")));
    }
}
