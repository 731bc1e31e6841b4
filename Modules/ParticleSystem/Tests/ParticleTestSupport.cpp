// What the particle tests share.
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Prepares the engine for the particle tests in two steps: the class implementations are
    // provided first, and objects of those classes, here the physics manager, are created only in
    // the second step.
    class ParticleTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The job queue belongs to the process and may exist already, so it is created only
            // when there is none.
            if (!IsJobQueueCreated())
                CreateJobSystem();
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideTimeManagerClassImplementation();
            ProvideParticleSystemClassImplementations();
            ProvideMeshClassImplementation();
            // The shape module's sources: renderers with materials, and textures.
            ProvideRendererClassImplementation();
            ProvideMeshRendererClassImplementations();
            ProvideMaterialClassImplementation();
            // Mesh particles drawn instanced need a shader with an instancing pass.
            ProvideShaderClassImplementation();
            ProvideTextureClassImplementations();
            // The texture sheet's sprite list.
            ProvideSpriteClassImplementation();
            // Real physics scenes: bodies, colliders and the scene queries.
            ProvidePhysicsClassImplementations();
            // The lights module's template lights.
            ProvideLightClassImplementation();
        }
        void AfterEngineClasses() override
        {
            PhysicsManager* physics = CreateObjectOfType<PhysicsManager>();
            physics->Reset();
            // The manager is put in its slot before its awake, so that it can already be reached
            // there while the awake runs.
            SetManagerInSlot(kPhysicsManagerSlot, physics);
            physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
        }
    };
}

VELTO_TEST_ENVIRONMENT(ParticleTestEnvironment);

namespace
{
    // The clock is a file variable because the services take a plain function, which cannot carry
    // a scope object. Two time scopes alive together would therefore share and reset one clock.
    double s_ParticleTestClock = 0.0;
    double ParticleTestClock() { return s_ParticleTestClock; }
}

ParticleTimeScope::ParticleTimeScope() : m_PreviousClock(GetPlayerLoopServices().getTimeSinceStartup)
{
    // The whole table is copied, one entry is changed and the table is installed again, so the
    // other services stay as they were. The previous clock was saved before this, in the
    // initializer.
    PlayerLoopServices services = GetPlayerLoopServices();
    services.getTimeSinceStartup = &ParticleTestClock;
    InstallPlayerLoopServices(services);
    s_ParticleTestClock = 0.0;
    m_Time = CreateObjectOfType<TimeManager>();
    m_Time->Reset();
    m_Time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    m_Time->ResetTime(true);
    // The limit is raised so far that a long step, say Advance(10.0), arrives as one frame of ten
    // seconds and is not cut short.
    m_Time->SetMaximumDeltaTime(1.0e6f);
    SetManagerInSlot(kTimeManagerSlot, m_Time);
    // The first update takes place with the clock at 0 and the second, inside Advance, at 1. A
    // test thus starts with a frame of one second already behind it.
    m_Time->Update();
    Advance(1.0);
}

ParticleTimeScope::~ParticleTimeScope()
{
    // The slot is emptied before the deletion, so nobody can reach a deleted manager through it.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(m_Time);
    // The table is fetched anew and not kept from the constructor, so a service replaced during
    // the scope survives and only the clock is put back.
    PlayerLoopServices services = GetPlayerLoopServices();
    services.getTimeSinceStartup = m_PreviousClock;
    InstallPlayerLoopServices(services);
}

void ParticleTimeScope::Advance(double seconds)
{
    // The clock moves first, as the update has to see the new time.
    s_ParticleTestClock += seconds;
    m_Time->Update();
}

double ParticleTimeScope::Now() const { return m_Time->GetCurTime(); }

ParticleLogCapture::ParticleLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the callbacks
    GetGlobalCallbacks().onLogEntry.Register(&ParticleLogCapture::OnEntry, this);
}

ParticleLogCapture::~ParticleLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&ParticleLogCapture::OnEntry, this); }

size_t ParticleLogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    // The search resumes behind each match, so matches do not overlap: "aa" occurs once in "aaa".
    // The text must not be empty, because the search moves on by its length.
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

void ParticleLogCapture::OnEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The callback gets its user pointer back as const. The cast is allowed because the
    // constructor registered a capture that is not const itself.
    ParticleLogCapture* capture = const_cast<ParticleLogCapture*>(static_cast<const ParticleLogCapture*>(self));
    capture->m_Text += entry.message;
    // The line break keeps the end of one message and the start of the next from forming a match
    // together.
    capture->m_Text += "\n";
    capture->lastMode = entry.mode;
    capture->contexts.push_back(entry.instanceID);
}

// The previous interface is saved before the new one is set. Nested scopes must end in reverse
// order to restore the right one.
ParticlePhysicsScope::ParticlePhysicsScope(IPhysics* physics) : m_Previous(GetIPhysics()) { SetIPhysics(physics); }
ParticlePhysicsScope::~ParticlePhysicsScope() { SetIPhysics(m_Previous); }

void ParticleFixture::TearDown()
{
    // Roots are kept as ids because a test may have destroyed them already; the lookup then finds
    // nothing. This also covers a root that was moved under a later one: it goes with that
    // hierarchy, and its own id is skipped afterwards.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        if (GameObject* go = static_cast<GameObject*>(FindRegisteredObject(*it)))
            DestroyGameObjectHierarchy(*go);
    m_Roots.clear();
}

GameObject* ParticleFixture::NewGameObject(const char* name, Transform* parent, bool active)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    go->SetActive(active);
    // Only objects without a parent are recorded for the tear down, as children are destroyed with
    // their root.
    if (parent != nullptr)
        EXPECT_TRUE(SetParent(*static_cast<Transform*>(transform), parent, kLocalPositionStays));
    else
        m_Roots.push_back(go->GetInstanceID());
    return go;
}

ParticleSystem* ParticleFixture::AddParticleSystem(GameObject& go, AwakeFromLoadMode mode, bool playOnAwake)
{
    ParticleSystem* system = CreateObjectOfType<ParticleSystem>();
    system->Reset();
    // This draws a seed from the manager's random sequence. Play on awake must be set after it,
    // since the reset turns it on, and before the awake, which may act on it.
    system->ResetWithContext();
    system->GetSettings().playOnAwake = playOnAwake;
    go.AddComponentInternal(system);
    system->AwakeAfterLoad(mode);
    return system;
}

ParticleSystem* ParticleFixture::NewParticleSystem(const char* name, Transform* parent, bool playOnAwake)
{
    return AddParticleSystem(*NewGameObject(name, parent), kDefaultAwakeFromLoad, playOnAwake);
}

dynamic_array<uint8_t> ParticleWriteStreamed(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writer(bytes);
    StreamWriteTransfer transfer(writer, 0);
    object.TransferStreamedWrite(transfer);
    return bytes;
}

void ParticleReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), "particle test data");
    StreamReadTransfer transfer(reader, 0);
    object.TransferStreamedRead(transfer);
}

void ParticleSafeRead(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), "particle test data");
    TypeTreeReadTransfer transfer(reader);
    // The read covers all the bytes, from 0 to their size, and follows the tree's nodes, so tree
    // and bytes must come from the same layout.
    transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0);
    object.TransferSafeRead(transfer);
}

void FillParticlesAtRest(ParticleStore& store, size_t n, const ParticleRestFill& fill)
{
    // The capacity is rounded up to whole blocks of 32 while the count stays n: 33 particles
    // reserve 64, 32 reserve 32, and 0 reserves 0.
    store.Reserve((n + 31) & ~size_t(31));
    store.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            store.position[c][i] = fill.position[c];
            store.velocity[c][i] = 0.0f;
            store.animatedVelocity[c][i] = 0.0f;
        }
        // Only the third rotation axis and the first size axis are filled; the others keep what
        // Resize left in them.
        store.rotation[2][i] = 0.0f;
        store.size[0][i] = fill.size;
        store.ageFraction[i] = fill.ageFraction;
        store.invStartLifetime[i] = fill.invStartLifetime;
        // The seeds run evenly from the base and wrap at 32 bits. A step of 0 gives all particles
        // the same seed.
        store.randomSeed[i] = fill.seedBase + fill.seedStep * uint32_t(i);
    }
}

Matrix4x4f QuarterTurnAboutY(const Vector3f& position)
{
    // The columns hold the turned axes: x goes to -z and z goes to x, while y stays. The position
    // fills the fourth column.
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(2, 0) = -1.0f;
    m.Get(0, 2) = 1.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = position.x;
    m.Get(1, 3) = position.y;
    m.Get(2, 3) = position.z;
    return m;
}

Mesh* NewParticleRowMesh(uint32_t vertices, uint32_t indexCount, bool wide)
{
    Mesh* mesh = CreateObjectOfType<Mesh>();
    std::vector<Vector3f> positions(vertices);
    // The vertices zigzag between y = 0 and y = 1, so three neighbours such as (0,0), (1,1) and
    // (2,0) never lie on one line and their triangle has an area.
    for (uint32_t i = 0; i < vertices; ++i)
        positions[i] = Vector3f(float(i), float(i % 2), 0.0f);
    EXPECT_TRUE(mesh->SetVertices(positions.data(), vertices));
    // The index format has to be chosen before SetIndices stores the indices in it.
    if (wide)
        mesh->GetWritableSharedData().m_IndexFormat = kIndexFormat32;
    mesh->SetSubMeshCount(1, false);
    std::vector<uint32_t> indices(indexCount);
    // Index i names vertex i, so six indices form the triangles 0-1-2 and 3-4-5. A count above the
    // number of vertices would name vertices that do not exist.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint32_t(i);
    EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0));
    return mesh;
}
