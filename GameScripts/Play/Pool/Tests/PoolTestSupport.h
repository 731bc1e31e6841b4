#pragma once
// The play library's pool and actor scripts as script components of the script component's world
// with real transforms, cloning and particle systems: the engine's frame and fixed deltas answered
// by the test's clock, the engine log recorded, the game's log switched on, the managers' slots and
// the service record reset around each test. Test scripts in "Assembly-CSharp.dll" (namespace
// "PlayTests") override the pooled object's and the actor's virtual methods and deal damage.
#include <string>
#include <vector>

#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "Runtime/Export/Tests/ExportCallTest.h"

class TimeScaler;
class ParticleSystem;
namespace VeltoEngine
{
    class ParticleSystem;
}

namespace playtests
{
    // PlayTests.PoseRecorder: a SpawnedObject whose OnEnable override records its world position
    // (then runs the base step).
    class PoseRecorder : public SpawnedObject
    {
    };
    std::vector<VeltoEngine::Vector3>& RecordedPoses();
    // Its MarkPooled and SetPoolPrefab overrides record "mark" and "set" (then run the base).
    std::vector<std::string>& PooledCalls();
    // PlayTests.DyingActor: an Actor whose Die override counts its calls (then runs the base).
    class DyingActor : public Actor
    {
    };
    int& DieOverrideCalls();
    // PlayTests.Hitter: a plain object implementing IDamageSource with the given record and transform.
    class Hitter : public managed::Object
    {
    public:
        ShotInfo* shot;
        VeltoEngine::Transform* transform;
    };
    Hitter* NewHitter(ShotInfo* shot, VeltoEngine::Transform* transform);

    // The engine log's lines since the last clear (texts only).
    std::vector<std::string>& LogLines();
    int CountLines(const std::string& part);
}

class PlayTest : public ExportCallTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the raw engine delta (fixed steps of 0.02 s).
    void Step(float delta);
    // A script of the class (global namespace, or "PlayTests.X") on the object; its instance.
    template <class T>
    T* Add(const char* className, GameObject* object)
    {
        return static_cast<T*>(AddScript(object, Class(className))->GetInstance());
    }
    static managed::Class* Class(const char* className);
    // Whether the game's director is declared with its fields (the world speed and the player the
    // pooled objects read come from it).
    static bool DirectorDeclared();
    // The scene's pool, made on first use.
    PrefabPool* Pool();
    // The game clock, made on first use, at the game time scale.
    TimeScaler* Clock(float scale = 1.0f);
    // A prefab in the scene: a root object carrying the script (none for an empty class name).
    VeltoEngine::Transform* NewPrefab(const char* name, const char* className = "SpawnedObject", bool active = true);
    // A particle system at its defaults on a new active object, playing.
    ::ParticleSystem* NewParticles(const char* name);
    VeltoEngine::ParticleSystem* Managed(::ParticleSystem* system) { return Wrap<VeltoEngine::ParticleSystem>(reinterpret_cast<::Object*>(system)); }
    // The managed object's game object and components.
    static VeltoEngine::GameObject* ObjectOf(VeltoEngine::Component* component) { return VeltoEngine::Component_get_gameObject(component); }
    static bool Active(VeltoEngine::Component* component) { return VeltoEngine::GameObject_get_activeSelf(ObjectOf(component)); }
    template <class T>
    static T* ScriptOf(VeltoEngine::Component* component, const char* className)
    {
        return static_cast<T*>(VeltoEngine::Component_GetComponent(component, managed::ClassGetSystemType(Class(className))));
    }
    static VeltoEngine::Vector3 PositionOf(VeltoEngine::Component* component)
    {
        return VeltoEngine::Transform_get_position(VeltoEngine::Component_get_transform(component));
    }
    static managed::String* Text(const char* text) { return managed::StringNew(text); }

private:
    std::vector<const void*> m_Saved;
    PrefabPool* m_Pool = nullptr;
    TimeScaler* m_Clock = nullptr;
};
