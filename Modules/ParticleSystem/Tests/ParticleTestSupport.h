#pragma once
// What the particle tests share: the object model with the real transform classes, both transform
// dispatches and the particle system class registered (the test executable's one environment), a
// fixture that builds game objects with particle systems, and round trips through the transfers.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

class IPhysics;
class Mesh;
class TimeManager;

// The log entries posted while it lives: their messages (one per line), the last one's mode and
// each one's context object.
class ParticleLogCapture
{
public:
    ParticleLogCapture();
    ~ParticleLogCapture();
    ParticleLogCapture(const ParticleLogCapture&) = delete;
    ParticleLogCapture& operator=(const ParticleLogCapture&) = delete;
    // How often the text occurs in the messages.
    size_t Count(const std::string& text) const;
    const std::string& Text() const { return m_Text; }
    int lastMode = 0;
    std::vector<int32_t> contexts;

private:
    static void OnEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};

// The physics layer's rigid body; what the physics module says of it in the emitter tests comes from
// a physics double.
using ParticleRigidbodyDouble = Rigidbody;

// Installs a physics module (or none) for a scope and puts the previous one back.
class ParticlePhysicsScope
{
public:
    explicit ParticlePhysicsScope(IPhysics* physics);
    ~ParticlePhysicsScope();
    ParticlePhysicsScope(const ParticlePhysicsScope&) = delete;
    ParticlePhysicsScope& operator=(const ParticlePhysicsScope&) = delete;

private:
    IPhysics* m_Previous;
};

// A time manager in its slot, driven by a clock the test advances (the loop services' clock),
// for a scope; the previous clock and manager come back after. Starts at time 1 s.
class ParticleTimeScope
{
public:
    ParticleTimeScope();
    ~ParticleTimeScope();
    ParticleTimeScope(const ParticleTimeScope&) = delete;
    ParticleTimeScope& operator=(const ParticleTimeScope&) = delete;

    // One frame of the given length.
    void Advance(double seconds);
    double Now() const;
    TimeManager& Time() { return *m_Time; }

private:
    TimeManager* m_Time;
    double (*m_PreviousClock)();
};

class ParticleFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    // A game object with a Transform, active unless asked otherwise, under parent when given.
    GameObject* NewGameObject(const char* name, Transform* parent = nullptr, bool active = true);
    // A particle system reset to its defaults (but for playOnAwake), added to the game object (on
    // an active one it plays on awake when asked to) and awoken with the mode.
    ParticleSystem* AddParticleSystem(GameObject& go, AwakeFromLoadMode mode = kDefaultAwakeFromLoad, bool playOnAwake = true);
    // A new active game object (under parent when given) with a particle system.
    ParticleSystem* NewParticleSystem(const char* name, Transform* parent = nullptr, bool playOnAwake = true);

    static Transform& TransformOf(const GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }
    static Transform& TransformOf(const Component& component) { return TransformOf(component.GetGameObject()); }

private:
    // The root game objects the fixture made (instance ids), destroyed with their hierarchies.
    std::vector<int32_t> m_Roots;
};

// An object's streamed form and its read back.
// A store's particles set by hand: n particles at one position, at rest, rotation 0, size x, age
// fraction and inverse start lifetime as given, seeds seedBase + seedStep × i; the capacity n
// raised to a multiple of 32.
struct ParticleRestFill
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float size = 1.0f;
    float ageFraction = 50.0f;
    float invStartLifetime = 1.0f;
    uint32_t seedBase = 0;
    uint32_t seedStep = 1;
};
void FillParticlesAtRest(ParticleStore& store, size_t n, const ParticleRestFill& fill = {});

// A camera-to-world matrix turned a quarter about y: right (0, 0, -1), up (0, 1, 0), z axis
// (1, 0, 0), at the position.
Matrix4x4f QuarterTurnAboutY(const Vector3f& position);

// A new mesh of `vertices` vertices in a zigzag row along x, one triangle-list sub-mesh over the
// first indexCount vertices (0, 1, 2, ...), with 16- or 32-bit indices; the caller destroys it.
Mesh* NewParticleRowMesh(uint32_t vertices, uint32_t indexCount, bool wide);

dynamic_array<uint8_t> ParticleWriteStreamed(Object& object);
void ParticleReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes);
// Reads stored bytes through the stored tree into the object (the type-tree matching read).
void ParticleSafeRead(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes);

// Data as another (older) layout stores it: `stored` is a struct with a transfer function; its tree
// gets the root type `rootType`.
template<class Stored>
void ParticleWriteStored(Stored& stored, const char* rootType, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    GenerateTypeTreeOf(stored, tree);
    tree.SetType(tree.Root(), rootType);
    bytes.clear();
    MemoryStreamWriter writer(bytes);
    StreamWriteTransfer transfer(writer, 0);
    TransferRoot(transfer, stored);
}

// A remapping pass's id generator that records every id it is handed and answers id + 1000.
struct ParticleTestRenumber final : GenerateIDFunctor
{
    std::vector<int32_t> seen;
    int32_t operator()(int32_t id, uint32_t) override
    {
        seen.push_back(id);
        return id + 1000;
    }
};
