#include "GameScripts/Play/Damage/Tests/DamageTestSupport.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    DamagePhysicsRecord g_DamagePhysics;

    // A collider stand-in: a managed Collider whose native object is a script component on the game
    // object (DamageColliderBody), so component calls on it reach that object; ray hits find it by the
    // body's instance ID.
    class DamageTestCollider : public ve::Collider
    {
    };
    class DamageColliderBody : public ve::MonoBehaviour
    {
    };
    // A particle-system stand-in on a DamageColliderBody, its play state kept by the test.
    class DamageTestParticles : public ve::ParticleSystem
    {
    };
    // Records the names of the objects it is enabled on, in order.
    class DamageSpawnProbe : public ve::MonoBehaviour
    {
    };
    // Registered under the name OnEnable, so the runtime calls it as a script message. An object
    // enabled twice is listed twice.
    void DamageSpawnProbe_OnEnable(DamageSpawnProbe* self)
    {
        g_DamagePhysics.enabled.push_back(GameDamage::NameOf(self));
    }

    void DamageDeclareTestClasses(managed::Image* image)
    {
        auto probe = managed::DeclareClass<DamageSpawnProbe>(image, "", "DamageSpawnProbe", managed::ClassOf<ve::MonoBehaviour>());
        probe.InstanceMethod<&DamageSpawnProbe_OnEnable>("OnEnable", managed::kMethodPrivate);
        (void)managed::DeclareClass<DamageTestCollider>(image, "", "DamageTestCollider", managed::ClassOf<ve::Collider>());
        (void)managed::DeclareClass<DamageColliderBody>(image, "", "DamageColliderBody", managed::ClassOf<ve::MonoBehaviour>());
        (void)managed::DeclareClass<DamageTestParticles>(image, "", "DamageTestParticles", managed::ClassOf<ve::ParticleSystem>());
    }

    // Maps the instance ID of a collider's body to the managed collider. It is used both ways: ID
    // to collider when a hit is resolved, collider to ID when a hit is built.
    std::map<int32_t, ve::Collider*> g_DamageColliderIDs;
    std::vector<managed::GCHandle> g_DamageColliderHandles;
    const void* g_DamageRealFind = nullptr;

    // Test colliders are looked up first, because their ID belongs to the body and the engine's
    // own lookup knows that script component, not the collider. Other IDs go to the call saved in
    // SetUp, which must have run before.
    managed::Object* DamageFindObject(int32_t id)
    {
        if (auto found = g_DamageColliderIDs.find(id); found != g_DamageColliderIDs.end())
            return found->second;
        return reinterpret_cast<managed::Object* (*)(int32_t)>(const_cast<void*>(g_DamageRealFind))(id);
    }

    managed::Class* DamageHitClass()
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "RaycastHit");
    }

    // The vector arguments of these calls arrive as untyped addresses, so the bytes are copied
    // into a Vector3.
    Vector3 DamageRead(const void* value)
    {
        Vector3 v;
        std::memcpy(&v, value, sizeof(Vector3));
        return v;
    }

    // Treats each collider as a point at its object's position, without shape or size, and ignores
    // mask and policy. The edge counts as inside: an offset of (3, 4, 0) has length 5 and is found
    // with radius 5. Results keep the order in which colliders were added, not their distance.
    managed::Array* DamageOverlap(const void* centre, float radius, int32_t mask, int32_t policy)
    {
        (void)mask, (void)policy;
        ++g_DamagePhysics.overlaps;
        g_DamagePhysics.lastRadius = radius;
        const Vector3 c = DamageRead(centre);
        std::vector<ve::Collider*> found;
        for (ve::Collider* collider : g_DamagePhysics.colliders)
        {
            // The existence test must come first: the short circuit keeps a destroyed collider
            // from being asked for its game object. Inactive objects are skipped, including those
            // under an inactive parent.
            if (!playmanaged::Exists(collider) || !ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(collider)))
                continue;
            const Vector3 p = ve::Transform_get_position(ve::Component_get_transform(collider));
            const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius)
                found.push_back(collider);
        }
        // The managed array has a fixed length, so the matches are gathered first. No match gives
        // an empty array, not null.
        managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Collider>(), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            managed::ArraySetRef(array, i, found[i]);
        return array;
    }

    void DamageRecordRay(const void* origin, float distance)
    {
        ++g_DamagePhysics.rays;
        g_DamagePhysics.lastRayOrigin = DamageRead(origin);
        g_DamagePhysics.lastRayLength = distance;
    }

    // The hit carries the collider as an ID, which DamageFindObject later turns back into the
    // object. A collider not made by ColliderOn leaves the ID at zero, and fields other than point
    // and ID stay zero too.
    ve::RaycastHit DamageHitOf(const DamagePhysicsRecord::Hit& hit)
    {
        ve::RaycastHit record{};
        record.m_Point = hit.point;
        for (const auto& [id, collider] : g_DamageColliderIDs)
            if (collider == hit.collider)
                record.m_ColliderID = id;
        return record;
    }

    // Answers with the first listed hit whatever the direction, mask or length, so a test must
    // clear rayHits itself to get a miss. The hit is not used up: a second ray gets it again. On a
    // miss the output is left untouched.
    bool DamageRaycast(const void* origin, const void* direction, void* out, float distance, int32_t mask, int32_t policy)
    {
        (void)direction, (void)mask, (void)policy;
        DamageRecordRay(origin, distance);
        if (g_DamagePhysics.rayHits.empty())
            return false;
        if (out != nullptr)
            *static_cast<ve::RaycastHit*>(out) = DamageHitOf(g_DamagePhysics.rayHits.front());
        return true;
    }

    // Passes a null output, which DamageRaycast accepts, so the ray is still recorded exactly
    // once.
    bool DamageRaycastTest(const void* origin, const void* direction, float distance, int32_t mask, int32_t policy)
    {
        return DamageRaycast(origin, direction, nullptr, distance, mask, policy);
    }

    managed::Array* DamageRaycastAll(const void* origin, const void* direction, float distance, int32_t mask, int32_t policy)
    {
        (void)direction, (void)mask, (void)policy;
        DamageRecordRay(origin, distance);
        managed::Array* array = managed::ArrayNew(DamageHitClass(), g_DamagePhysics.rayHits.size());
        // RaycastHit is a value type, so each hit is written straight into the array's storage
        // instead of being set as a reference. The order is the one the test listed.
        for (size_t i = 0; i < g_DamagePhysics.rayHits.size(); ++i)
            *static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(array, sizeof(ve::RaycastHit), i)) = DamageHitOf(g_DamagePhysics.rayHits[i]);
        return array;
    }

    bool DamageKeyHeld(int32_t key) { return g_DamagePhysics.keysHeld.count(key) != 0; }

    // These five calls use the map's operator[], so a system not made by ParticlesOn gets a
    // default entry on first use. The flag passed to Play and Pause has no effect here.
    bool DamageParticlesPaused(managed::Object* system) { return g_DamagePhysics.particles[system].paused; }
    void DamageParticlesPlay(managed::Object* system, bool) { g_DamagePhysics.particles[system].paused = false; }
    void DamageParticlesPause(managed::Object* system, bool) { g_DamagePhysics.particles[system].paused = true; }
    float DamageParticlesSpeed(managed::Object* system) { return g_DamagePhysics.particles[system].simulationSpeed; }
    void DamageParticlesSetSpeed(managed::Object* system, float speed) { g_DamagePhysics.particles[system].simulationSpeed = speed; }

    const char* const kDamagePhysicsCalls[] = {"VeltoEngine.Input::GetKeyInt", "VeltoEngine.Object::FindObjectFromInstanceID", "VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere", "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                                               "VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", "VeltoEngine.Physics::INTERNAL_CALL_RaycastAll",
                                               "VeltoEngine.ParticleSystem::get_isPaused()", "VeltoEngine.ParticleSystem::Play(System.Boolean)",
                                               "VeltoEngine.ParticleSystem::Pause(System.Boolean)",
                                               "VeltoEngine.ParticleSystem/MainModule::GetSimulationSpeed(VeltoEngine.ParticleSystem)",
                                               "VeltoEngine.ParticleSystem/MainModule::SetSimulationSpeed(VeltoEngine.ParticleSystem,System.Single)"};
    const void* const kDamagePhysicsStandIns[] = {reinterpret_cast<const void*>(&DamageKeyHeld), reinterpret_cast<const void*>(&DamageFindObject), reinterpret_cast<const void*>(&DamageOverlap), reinterpret_cast<const void*>(&DamageRaycast),
                                                  reinterpret_cast<const void*>(&DamageRaycastTest), reinterpret_cast<const void*>(&DamageRaycastAll),
                                                  reinterpret_cast<const void*>(&DamageParticlesPaused), reinterpret_cast<const void*>(&DamageParticlesPlay),
                                                  reinterpret_cast<const void*>(&DamageParticlesPause), reinterpret_cast<const void*>(&DamageParticlesSpeed),
                                                  reinterpret_cast<const void*>(&DamageParticlesSetSpeed)};
}

DamagePhysicsRecord& DamagePhysics() { return g_DamagePhysics; }

// Counts messages, not occurrences: a message that contains the text twice adds one.
int LogLines(const GameLogCapture& log, const std::string& part)
{
    int count = 0;
    for (const std::string& message : log.messages)
        count += message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

void DamageTest::SetUp()
{
    PlayerPlayTest::SetUp();
    // The game's tags: enemies stay untagged, as in the game's scenes.
    m_Tags = CreateObjectOfType<TagManager>();
    m_Tags->Reset();
    m_Tags->RegisterTag(kFirstUserTag, GameNames::kBlockingTag);
    SetManagerInSlot(kTagManagerSlot, m_Tags);
    // The image contents are registered once for the whole process, while SetUp runs again for
    // each test; the static flag stops a second registration.
    static bool s_Declared = false;
    if (!s_Declared)
        managed::RegisterImageContents("Assembly-CSharp.dll", &DamageDeclareTestClasses);
    s_Declared = true;
    g_DamagePhysics = DamagePhysicsRecord{};
    // Must be read before the loop below. Afterwards this name leads to DamageFindObject, which
    // would then forward unknown IDs to itself without end.
    g_DamageRealFind = managed::LookupInternalCall(kDamagePhysicsCalls[1]);
    m_SavedPhysics.assign(std::size(kDamagePhysicsCalls), nullptr);
    for (size_t i = 0; i < std::size(kDamagePhysicsCalls); ++i)
    {
        // Saves the current call before replacing it, so TearDown can restore it by the same
        // index.
        m_SavedPhysics[i] = managed::LookupInternalCall(kDamagePhysicsCalls[i]);
        managed::AddInternalCall(kDamagePhysicsCalls[i], kDamagePhysicsStandIns[i]);
    }
    LogTool::enabled = true;
    director = NewDirector();
    // The store asleep (its Awake would load a save): only its save is read.
    store = AddGame<DataStore>("DataStore", NewGameObject("DataStore", false));
    // Game code reaches the store through this slot. As the sleeping store loads nothing, it gets
    // a new save with one character by hand; the shot and hit counts are read from that save.
    DataStore::InstanceSlot() = store;
    store->save = NewSaveData();
    DataStore_AddCharacter(NewCharacterRecord(Text("Runner")));
    (void)Clock();
    popupPrefab = ve::Component_get_transform(AddGame<NumberPopup>("NumberPopup", NewGameObject("Popup")));
    PrefabPool_RegisterPrefab(Pool(), popupPrefab, 20);
    // Registering puts the popup's key last in the list, so the last entry is overwritten with the
    // key that game code asks for. This has to follow the registration directly, or another prefab
    // would be renamed.
    playmanaged::At<managed::String*>(Pool()->keys, playmanaged::Count(Pool()->keys) - 1) = Text(GameNames::kPoolPopupKey);
}

// Drops the record and the ID map before freeing the handles, so neither still points to objects
// that may be collected. This and the restoring of the calls happen before the base fixture is
// torn down.
void DamageTest::TearDown()
{
    g_DamagePhysics = DamagePhysicsRecord{};
    g_DamageColliderIDs.clear();
    for (managed::GCHandle handle : g_DamageColliderHandles)
        managed::GCHandleFree(handle);
    g_DamageColliderHandles.clear();
    DataStore::InstanceSlot() = nullptr;
    for (size_t i = 0; i < std::size(kDamagePhysicsCalls); ++i)
        if (m_SavedPhysics[i] != nullptr)
            managed::AddInternalCall(kDamagePhysicsCalls[i], m_SavedPhysics[i]);
    PlayerPlayTest::TearDown();
    // The slot is emptied before the tag manager is deleted, so it does not point to a deleted
    // object.
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DeleteEngineObject(m_Tags);
    m_Tags = nullptr;
}

// Makes a managed collider that shares the native pointer of a script component on the object, so
// transform and game object calls reach the real object. Calling it twice on one object gives two
// colliders and therefore two hits in a blast.
ve::Collider* DamageTest::ColliderOn(GameObject* object)
{
    auto* body = AddGame<ve::MonoBehaviour>("DamageColliderBody", object);
    auto* collider = static_cast<ve::Collider*>(managed::ObjectNew(GameClass("DamageTestCollider")));
    collider->m_CachedPtr = body->m_CachedPtr;
    // The C++ containers are not seen by the garbage collector, so the handle is what keeps the
    // collider alive until TearDown.
    g_DamageColliderHandles.push_back(managed::GCHandleNew(collider, false));
    g_DamageColliderIDs[ve::Object_GetInstanceID(body)] = collider;
    g_DamagePhysics.colliders.push_back(collider);
    return collider;
}

// Built like a collider, but entered neither in the ID map nor in the collider list, so overlaps
// do not return it. Play state and speed start from the record's defaults.
ve::ParticleSystem* DamageTest::ParticlesOn(GameObject* object)
{
    auto* body = AddGame<ve::MonoBehaviour>("DamageColliderBody", object);
    auto* system = static_cast<ve::ParticleSystem*>(managed::ObjectNew(GameClass("DamageTestParticles")));
    system->m_CachedPtr = body->m_CachedPtr;
    g_DamageColliderHandles.push_back(managed::GCHandleNew(system, false));
    g_DamagePhysics.particles[system] = DamagePhysicsRecord::Particles{};
    return system;
}

Enemy* DamageTest::EnemyAt(Vector3 position, int32_t health, int32_t kind, const char* name)
{
    GameObject* object = NewGameObject(name);
    Enemy* enemy = AddGame<Enemy>("Enemy", object);
    enemy->stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
    // Settings and path are empty arrays rather than null, so code that loops over them simply
    // does nothing.
    enemy->stats->settings = managed::ArrayNew(managed::ClassOf<BehaviourSettings>(), 0);
    enemy->stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
    enemy->stats->health = enemy->stats->maxHealth = health;
    enemy->stats->kind = kind;
    // The score cases in the tests count on this value: a kill pays 10, and a bonus of 3 adds 20
    // more.
    enemy->stats->killPoints = 10;
    enemy->engaged = true;
    enemy->flyOnAfterPath = false;
    Place(enemy, position);
    (void)ColliderOn(object);
    return enemy;
}

// Tags the object as the player, so shots from its muzzles count as the player's. If several
// players are made, the director keeps the latest.
PlayerController* DamageTest::PlayerAt(Vector3 position)
{
    GameObject* object = NewGameObject("Player");
    PlayerController* player = AddGame<PlayerController>("PlayerController", object);
    SetTag(player, GameNames::kPlayerTag);
    Place(player, position);
    (void)ColliderOn(object);
    if (director != nullptr)
        director->player = player;
    return player;
}

// Adds a new child object on each call. Parenting with false keeps its local pose, so the muzzle
// moves to the actor, and the actor can be found from it by going up the parents.
ve::Transform* DamageTest::MuzzleOf(ve::Component* actor)
{
    ve::Transform* transform = ve::Component_get_transform(AddGame<ve::MonoBehaviour>("AmmoLoader", NewGameObject("Muzzle")));
    ve::Transform_SetParent(transform, ve::Component_get_transform(actor), false);
    return transform;
}

// Sets just these five fields; the others stay as NewShotInfo made them. The shooter may lack an
// actor, as with a lone turret.
ShotInfo* DamageTest::Shot(ve::Transform* shooter, float damage, float blastRadius, float speed, float lifetime)
{
    ShotInfo* shot = NewShotInfo();
    shot->shooter = shooter;
    shot->damage = damage;
    shot->blastRadius = blastRadius;
    shot->speed = speed;
    shot->lifetime = lifetime;
    return shot;
}

void DamageTest::SetTag(ve::Component* component, const char* tag) { ve::GameObject_set_tag(ve::Component_get_gameObject(component), Text(tag)); }
Vector3 DamageTest::At(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }
void DamageTest::Place(ve::Component* component, Vector3 position) { ve::Transform_set_position(ve::Component_get_transform(component), position); }
// Sets the frame time on the test clock by hand, so countdowns can be stepped by an exact amount.
void DamageTest::SetDelta(float delta) { Clock()->deltaTime = delta; }
// This and the next read the save made in SetUp, which starts anew for each test, so totals do not
// carry over between tests.
int32_t DamageTest::ShotsFired() const { return store->save->overallStats->shotsFired; }
int32_t DamageTest::Hits() const { return store->save->overallStats->hits; }

// Asks for the state in the hierarchy, so an object under an inactive parent counts as inactive
// even if its own flag is set.
bool DamageTest::Active(ve::Component* component) { return ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(component)); }

managed::Array* DamageTest::Transforms(std::initializer_list<ve::Transform*> transforms)
{
    managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), transforms.size());
    size_t i = 0;
    for (ve::Transform* transform : transforms)
        managed::ArraySetRef(array, i++, transform);
    return array;
}
