#pragma once
// The damage dealers' tests: the play library's scripts in the script component's world with a real
// prefab pool, director, game clock and data store (a save with one character, so fired shots and
// hits count), the physics queries answered by the test (an overlap finds the listed colliders
// within the radius by their positions; a ray answers the listed hits), and collider stand-ins:
// components of a test class derived from Collider, so hit records resolve them as colliders.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"

namespace VeltoEngine
{
    class ParticleSystem;
}

class DataStore;
class TagManager;

struct DamagePhysicsRecord
{
    std::vector<VeltoEngine::Collider*> colliders;  // what overlaps may find
    struct Hit
    {
        VeltoEngine::Collider* collider;
        VeltoEngine::Vector3 point;
    };
    std::vector<Hit> rayHits;  // what every ray answers, in this order
    int rays = 0;
    float lastRayLength = -1.0f;
    VeltoEngine::Vector3 lastRayOrigin{};
    int overlaps = 0;
    float lastRadius = -1.0f;
    std::set<int32_t> keysHeld;  // keys held down (Input.GetKey)
    std::vector<std::string> enabled;  // objects a DamageSpawnProbe was enabled on, in order
    // The particle-system stand-ins' play state, by stand-in.
    struct Particles
    {
        bool paused = false;
        float simulationSpeed = 1.0f;
    };
    std::map<const void*, Particles> particles;
};
DamagePhysicsRecord& DamagePhysics();
// The log lines that contain the text (the lines carry their colour and size marks).
int LogLines(const GameLogCapture& log, const std::string& part);

class DamageTest : public PlayerPlayTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A collider stand-in on the object, listed for overlaps.
    VeltoEngine::Collider* ColliderOn(GameObject* object);
    // A particle-system stand-in on the object, playing at speed 1 (its state in DamagePhysics()).
    VeltoEngine::ParticleSystem* ParticlesOn(GameObject* object);
    // An enemy at the position with the health, untagged as in the game, a collider on its own object, engaged.
    Enemy* EnemyAt(VeltoEngine::Vector3 position, int32_t health = 1, int32_t kind = 0, const char* name = "Enemy");
    // The player at the position, tagged "Player", with a collider, as the director's player.
    PlayerController* PlayerAt(VeltoEngine::Vector3 position);
    // A gun muzzle under the actor (the shooter of a record).
    VeltoEngine::Transform* MuzzleOf(VeltoEngine::Component* actor);
    ShotInfo* Shot(VeltoEngine::Transform* shooter, float damage = 1.0f, float blastRadius = 0.0f, float speed = 0.0f, float lifetime = 5.0f);
    void SetTag(VeltoEngine::Component* component, const char* tag);
    static VeltoEngine::Vector3 At(VeltoEngine::Component* component);
    static void Place(VeltoEngine::Component* component, VeltoEngine::Vector3 position);
    // The game clock's scaled delta for calls made outside frames.
    void SetDelta(float delta);
    // A dealer of the class made a pool prefab (set up first, then registered and put to sleep) and
    // one instance spawned from the pool at the position, set up again.
    template <class T, class Setup>
    T* Pooled(const char* className, VeltoEngine::Vector3 at, Setup&& setup, int32_t preload = 4)
    {
        T* prefab = AddGame<T>(className, NewGameObject(className));
        setup(prefab);
        VeltoEngine::Transform* transform = VeltoEngine::Component_get_transform(prefab);
        PrefabPool_RegisterPrefab(Pool(), transform, preload);
        VeltoEngine::GameObject_SetActive(VeltoEngine::Component_get_gameObject(prefab), false);
        VeltoEngine::Transform* instance = PrefabPool_Spawn(Pool(), transform, at, VeltoEngine::Quaternion_get_identity());
        T* dealer = instance != nullptr ? VeltoEngine::Component_GetComponent<T>(instance) : nullptr;
        // The world's copies keep plain values only: the set-up runs again on the instance.
        if (dealer != nullptr)
            setup(dealer);
        return dealer;
    }
    template <class T>
    T* Pooled(const char* className, VeltoEngine::Vector3 at = {0.0f, 0.0f, 0.0f})
    {
        return Pooled<T>(className, at, [](T*) {});
    }
    static bool Active(VeltoEngine::Component* component);
    // An array of the transforms (of effect prefabs, launch points).
    static managed::Array* Transforms(std::initializer_list<VeltoEngine::Transform*> transforms);
    // The save's overall statistics: shots fired and hits.
    int32_t ShotsFired() const;
    int32_t Hits() const;

    GameDirector* director = nullptr;
    DataStore* store = nullptr;
    VeltoEngine::Transform* popupPrefab = nullptr;

private:
    std::vector<const void*> m_SavedPhysics;
    TagManager* m_Tags = nullptr;
};
