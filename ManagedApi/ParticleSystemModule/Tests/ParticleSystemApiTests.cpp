// The managed particle system API over the particle library's real internal calls, on a started
// managed runtime with the module's assembly: the particle record's layout, reading and writing
// particles in bulk with the sizes scripts pass, lifetimes, 3D rotation and size, playback from a
// script, the module structs with and without a system, the start lifetime curve, and a destroyed
// system.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleScripting.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace ve = VeltoEngine;

namespace particle_api_tests
{
    // The curves the start lifetime hands out are released by the managed curve's finaliser; the
    // system layer's curve calls are not linked here.
    void ReleaseCurve(managed::Object* self) { delete static_cast<::AnimationCurve*>(ScriptingObjectTakeNativeRecord(self)); }

    // Prepares the process for the tests below in two steps around the creation of the engine
    // classes: the job system and the particle class implementations come before it, the managed
    // image and its internal calls after it. Both overrides run the base environment's step first
    // and then add their own.
    class ParticleApiEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            // The job queue is shared by the process, so it is created just when nothing has made
            // one yet.
            if (!IsJobQueueCreated())
                CreateJobSystem();
            ProvideParticleSystemClassImplementations();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterParticleSystemModuleImage();
            RegisterExportInternalCalls();
            // Ties the name the managed curve's finaliser resolves to ReleaseCurve, which takes
            // the native curve out of the managed object and deletes it.
            managed::AddInternalCall("VeltoEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&ReleaseCurve));
        }
    };
    VELTO_TEST_ENVIRONMENT(ParticleApiEnvironment);

    // The managed exception a call raised: "Namespace.Class: message", "" when none.
    template<class Call>
    std::string Raised(Call call)
    {
        // Turns a managed exception into text so a test can compare type and message in one
        // equality. Only managed::Raised is caught; another C++ exception passes through and fails
        // the test in the usual way.
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            char* text = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            // The UTF-8 text is copied into the result before FreeText releases it, and a null
            // text counts as an empty message.
            std::string result = std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + ": " + (text != nullptr ? text : "");
            managed::FreeText(text);
            return result;
        }
        return "";
    }

    // Equality with this constant demands an exception that carries no message, since Raised puts
    // the message straight after the colon and space.
    const std::string kNullReference = "System.NullReferenceException: ";
    // Same exception type, told apart by its message: it shows that a module struct without a live
    // system refused the call, not the system's own member. It is built from kNullReference, which
    // therefore has to be defined above it.
    const std::string kModuleInstance = kNullReference + kParticleModuleInstanceMessage;

    // Base of the tests that need live systems. It loads the module's assembly, builds native
    // systems on game objects, and converts between the native objects, their managed wrappers and
    // the typed elements of a managed Particle array.
    class ParticleApiTest : public ScriptComponentTest
    {
    protected:
        ParticleApiTest() : ScriptComponentTest({"VeltoEngine.ParticleSystemModule.dll"}) {}

        // A game object (under parent when given) with a stopped particle system at its defaults.
        ::ParticleSystem* NewSystem(const char* name, ::ParticleSystem* parent = nullptr)
        {
            // A parentless object is remembered in roots for TearDown. A child is left out,
            // because it goes when the hierarchy of its root is destroyed and must not be
            // destroyed a second time.
            GameObject* go = NewGameObject(name);
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*static_cast<Transform*>(go->GetTransformComponent()), static_cast<Transform*>(parent->GetGameObject().GetTransformComponent()),
                                      kLocalPositionStays));
            else
                roots.push_back(go);
            ::ParticleSystem* system = CreateObjectOfType<::ParticleSystem>();
            system->Reset();
            system->ResetWithContext();
            // Turned off before the component is added and awoken, so the system does not start by
            // itself and the playback tests begin from a stopped state.
            system->GetSettings().playOnAwake = false;
            go->AddComponentInternal(system);
            system->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return system;
        }
        void TearDown() override
        {
            // The objects are destroyed before the base TearDown, while the fixture's surroundings
            // are still up.
            for (GameObject* go : roots)
                DestroyGameObjectHierarchy(*go);
            roots.clear();
            ScriptComponentTest::TearDown();
        }
        // The wrapper is the managed object that stands for the native system; the cast merely
        // gives it the type the API functions take. Native and managed pointers therefore name the
        // same system, and tests write through one and check through the other.
        static ve::ParticleSystem* Managed(::ParticleSystem* system) { return reinterpret_cast<ve::ParticleSystem*>(GetOrCreateScriptingWrapper(system)); }

        // count records: particle i at (i, 0, 0) moving (0, i, 0), living 2 s of which 0.5 s passed.
        static managed::Array* Records(size_t count)
        {
            // The array starts zeroed, so the fields not set below, such as rotation, angular
            // velocity and the axis, are zero. With x and y size equal to z and no x or y
            // rotation, these records do not ask for 3D size or rotation.
            managed::Array* array = ve::NewParticleArray(count);
            for (size_t i = 0; i < count; ++i)
            {
                ve::ParticleSystem_Particle& particle = At(array, i);
                ve::Particle_set_position(&particle, ve::Vector3{float(i), 0.0f, 0.0f});
                ve::Particle_set_velocity(&particle, ve::Vector3{0.0f, float(i), 0.0f});
                ve::Particle_set_startColor(&particle, ve::Color32{10, 20, 30, 255});
                particle.m_StartSize = ve::Vector3{0.5f, 0.5f, 0.5f};
                particle.m_StartLifetime = 2.0f;
                particle.m_RemainingLifetime = 1.5f;
                // Seeds differ by index, so a record can be recognised after a round trip:
                // particle 7 carries seed 107.
                particle.m_RandomSeed = uint32_t(100 + i);
            }
            return array;
        }
        static ve::ParticleSystem_Particle& At(managed::Array* array, size_t i)
        {
            // Elements lie inline in the array at a stride of 120 bytes, so index 7 starts 840
            // bytes after the first. The reference points into the managed array itself, and
            // writing through it changes what a later SetParticles sends.
            return *static_cast<ve::ParticleSystem_Particle*>(managed::ArrayElementAddress(array, sizeof(ve::ParticleSystem_Particle), i));
        }

        std::vector<GameObject*> roots;
    };
}

using namespace particle_api_tests;

// Bulk transfers copy records without converting them, so a field that moves on one side alone
// would silently be read as another. Both structs are checked against fixed offsets rather than
// just against each other, which also catches a change made to both at once.
TEST(ParticleRecordLayout, TheEngineRecordAndTheManagedParticleAgreeByteForByte)
{
    struct Offset
    {
        const char* field;
        size_t engine;
        size_t managed;
        size_t expected;
    };
    // The eight vectors of 12 bytes fill 0 to 95, then come six 4-byte values: colour at 96, seed
    // at 100, the two lifetimes at 104 and 108, and the accumulators from 112.
    const Offset kOffsets[] = {
        {"position", offsetof(ParticleRecord, position), offsetof(ve::ParticleSystem_Particle, m_Position), 0},
        {"velocity", offsetof(ParticleRecord, velocity), offsetof(ve::ParticleSystem_Particle, m_Velocity), 12},
        {"animatedVelocity", offsetof(ParticleRecord, animatedVelocity), offsetof(ve::ParticleSystem_Particle, m_AnimatedVelocity), 24},
        {"birthEmitterVelocity", offsetof(ParticleRecord, birthEmitterVelocity), offsetof(ve::ParticleSystem_Particle, m_BirthEmitterVelocity), 36},
        {"axisOfRotation", offsetof(ParticleRecord, axisOfRotation), offsetof(ve::ParticleSystem_Particle, m_AxisOfRotation), 48},
        {"rotation", offsetof(ParticleRecord, rotation), offsetof(ve::ParticleSystem_Particle, m_Rotation), 60},
        {"angularVelocity", offsetof(ParticleRecord, angularVelocity), offsetof(ve::ParticleSystem_Particle, m_AngularVelocity), 72},
        {"startSize", offsetof(ParticleRecord, startSize), offsetof(ve::ParticleSystem_Particle, m_StartSize), 84},
        {"startColor", offsetof(ParticleRecord, startColor), offsetof(ve::ParticleSystem_Particle, m_StartColor), 96},
        {"randomSeed", offsetof(ParticleRecord, randomSeed), offsetof(ve::ParticleSystem_Particle, m_RandomSeed), 100},
        {"remainingLifetime", offsetof(ParticleRecord, remainingLifetime), offsetof(ve::ParticleSystem_Particle, m_RemainingLifetime), 104},
        {"startLifetime", offsetof(ParticleRecord, startLifetime), offsetof(ve::ParticleSystem_Particle, m_StartLifetime), 108},
        {"emitAccumulator", offsetof(ParticleRecord, emitAccumulator), offsetof(ve::ParticleSystem_Particle, m_EmitAccumulator0), 112},
    };
    for (const Offset& offset : kOffsets)
    {
        SCOPED_TRACE(offset.field);
        EXPECT_EQ(offset.expected, offset.engine);
        EXPECT_EQ(offset.expected, offset.managed);
    }
    // The second accumulator has no row of its own in the table; the total closes that gap, as 112
    // plus two floats of 4 bytes gives 120.
    EXPECT_EQ(120u, sizeof(ParticleRecord));
}

// Sends three records through UnpackParticles into the store and back through PackParticles, first
// with all the optional arrays present and then with none of them, where the record's defaults
// must appear.
TEST_F(ParticleApiTest, PackingAndUnpackingKeepEveryFieldTheStoreHolds)
{
    ::ParticleSystem* system = NewSystem("Records");
    ParticleStore& store = system->GetStore();
    // The optional arrays are requested before the resize and before unpacking. A store lacking
    // them drops those fields, as the plain system further down shows, and the comparison would
    // fail.
    store.EnsureAxisOfRotation();
    store.EnsureAngularVelocity();
    store.Ensure3DRotation();
    store.Ensure3DSize();
    store.EnsureBirthEmitterVelocity();
    store.EnsureEmitAccumulators(2);
    store.Resize(3);

    ParticleRecord written[3];
    for (int i = 0; i < 3; ++i)
    {
        // Values depend on the record and the component, so a swapped axis, field or particle
        // shows up. Record 0 has f = 1, giving position (1, 2, 3) and velocity (2, 3, 4).
        const float f = float(i + 1);
        ParticleRecord& record = written[i];
        for (int c = 0; c < 3; ++c)
        {
            record.position[c] = f + c;
            record.velocity[c] = f * 2 + c;
            record.animatedVelocity[c] = f * 3 + c;
            record.birthEmitterVelocity[c] = f * 4 + c;
            record.axisOfRotation[c] = c == 0 ? 1.0f : 0.0f;
            record.rotation[c] = 0.1f * (f + c);
            record.angularVelocity[c] = 0.2f * (f + c);
            record.startSize[c] = 0.5f * (f + c);
        }
        record.startColor = 0x11223344u + uint32_t(i);
        record.randomSeed = 7u + uint32_t(i);
        record.startLifetime = 4.0f;
        record.remainingLifetime = 3.0f - f * 0.5f;
        record.emitAccumulator[0] = 0.25f * f;
        record.emitAccumulator[1] = 0.5f * f;
    }
    UnpackParticles(store, written, 3, 0);
    // The store keeps age as a percentage and the inverse of the start lifetime, not the two
    // lifetimes. Record 0 lives 4 s with 3 - 0.5 = 2.5 s left, so its age is 100 * 1.5 / 4 = 37.5
    // and the inverse is 0.25.
    EXPECT_FLOAT_EQ(100.0f * (4.0f - 2.5f) / 4.0f, store.ageFraction[0]);
    EXPECT_FLOAT_EQ(0.25f, store.invStartLifetime[0]);

    ParticleRecord read[3];
    // Filled with a pattern so that a field PackParticles fails to write cannot match by luck.
    std::memset(read, 0xCD, sizeof(read));
    PackParticles(store, read, 3, 0);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(written[i].position[c], read[i].position[c]);
            EXPECT_EQ(written[i].velocity[c], read[i].velocity[c]);
            EXPECT_EQ(written[i].animatedVelocity[c], read[i].animatedVelocity[c]);
            EXPECT_EQ(written[i].birthEmitterVelocity[c], read[i].birthEmitterVelocity[c]);
            EXPECT_EQ(written[i].axisOfRotation[c], read[i].axisOfRotation[c]);
            EXPECT_EQ(written[i].rotation[c], read[i].rotation[c]);
            EXPECT_EQ(written[i].angularVelocity[c], read[i].angularVelocity[c]);
            EXPECT_EQ(written[i].startSize[c], read[i].startSize[c]);
        }
        EXPECT_EQ(written[i].startColor, read[i].startColor);
        EXPECT_EQ(written[i].randomSeed, read[i].randomSeed);
        // Both lifetimes are computed back from the age percentage and the inverse, so they are
        // compared with a rounding tolerance; the neighbouring fields are stored as they are and
        // must match exactly.
        EXPECT_FLOAT_EQ(written[i].remainingLifetime, read[i].remainingLifetime);
        EXPECT_FLOAT_EQ(written[i].startLifetime, read[i].startLifetime);
        EXPECT_EQ(written[i].emitAccumulator[0], read[i].emitAccumulator[0]);
        EXPECT_EQ(written[i].emitAccumulator[1], read[i].emitAccumulator[1]);
    }

    // Packing from an offset, and a store without the optional arrays: the record's defaults.
    ::ParticleSystem* plain = NewSystem("Plain");
    plain->GetStore().Resize(2);
    UnpackParticles(plain->GetStore(), written, 2, 0);
    ParticleRecord one;
    std::memset(&one, 0xCD, sizeof(one));
    // The last two arguments are the count and the first particle: one record is taken from index
    // 1, so it is compared with written[1].
    PackParticles(plain->GetStore(), &one, 1, 1);
    EXPECT_EQ(written[1].position[0], one.position[0]);
    EXPECT_EQ(0.0f, one.rotation[0]) << "no 3D rotation";
    // Without 3D rotation the store still keeps the z angle, which is the rotation in the plane.
    EXPECT_EQ(written[1].rotation[2], one.rotation[2]);
    EXPECT_EQ(0.0f, one.angularVelocity[2]) << "no angular velocity arrays: zero";
    EXPECT_EQ(written[1].startSize[0], one.startSize[2]) << "no 3D size: x again";
    EXPECT_EQ(0.0f, one.birthEmitterVelocity[1]);
    // Packing alone falls back to the z axis when the store has no axis array. Reading through
    // GetParticles gives the y axis instead, as ParticlesReadBeforeTheStoreHadAnAxisReadTheUpAxis
    // checks.
    EXPECT_EQ(1.0f, one.axisOfRotation[2]);
    EXPECT_EQ(0.0f, one.emitAccumulator[1]);
}

TEST_F(ParticleApiTest, ScriptsReadAndWriteParticlesInTheSizesTheyPass)
{
    ::ParticleSystem* native = NewSystem("Bulk");
    ve::ParticleSystem* system = Managed(native);
    ASSERT_NE(nullptr, system);

    managed::Array* all = Records(25);
    // A limit below the 25 records about to be written shows that SetParticles does not cut its
    // input to maxNumParticles.
    native->GetModules().initial.maxNumParticles = 10;
    ve::ParticleSystem_SetParticles(system, all, -1);  // negative: the whole array
    EXPECT_EQ(25, ve::ParticleSystem_get_particleCount(system)) << "all kept, beyond the particle limit too";

    managed::Array* ten = ve::NewParticleArray(10);
    // The array is shorter than the live count, so its length of 10 bounds the copy and is the
    // answer.
    EXPECT_EQ(10, ve::ParticleSystem_GetParticles(system, ten));
    EXPECT_EQ(7.0f, ve::Particle_get_position(&At(ten, 7)).x);
    EXPECT_EQ(7.0f, ve::Particle_get_velocity(&At(ten, 7)).y);
    EXPECT_FLOAT_EQ(1.5f, At(ten, 7).m_RemainingLifetime);
    EXPECT_EQ(107u, At(ten, 7).m_RandomSeed);

    managed::Array* larger = ve::NewParticleArray(40);
    // Marks the element just behind the 25 live particles. With room for 40 the read must stop at
    // index 24 and leave the mark standing.
    std::memset(&At(larger, 25), 0x5A, sizeof(ve::ParticleSystem_Particle));
    EXPECT_EQ(25, ve::ParticleSystem_GetParticles(system, larger));
    EXPECT_EQ(0x5A5A5A5Au, At(larger, 25).m_RandomSeed) << "nothing written past the particle count";

    struct Case
    {
        int32_t size;
        int32_t count;
    };
    // 26 is one past the array and falls back to all 25, like -1. Zero is a real size, not a
    // request for everything, and empties the system; it comes last because the read after the
    // loop expects no particles.
    const Case kCases[] = {{3, 3}, {25, 25}, {26, 25}, {-1, 25}, {0, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.size);
        ve::ParticleSystem_SetParticles(system, all, c.size);
        EXPECT_EQ(c.count, ve::ParticleSystem_get_particleCount(system));
    }
    EXPECT_EQ(0, ve::ParticleSystem_GetParticles(system, ten));
}

TEST_F(ParticleApiTest, ParticlesReadBeforeTheStoreHadAnAxisReadTheUpAxis)
{
    ::ParticleSystem* native = NewSystem("Fresh");
    ParticleStore& store = native->GetStore();
    ASSERT_FALSE(store.hasAxisOfRotation);
    store.Resize(2);
    for (size_t i = 0; i < 2; ++i)
    {
        // The store was resized directly, without emission or SetParticles, so the test supplies
        // the values the read needs. Age 0 with an inverse of 1 describes a new particle living 1
        // s.
        store.rotation[2][i] = 0.0f;
        store.size[0][i] = 1.0f;
        store.ageFraction[i] = 0.0f;
        store.invStartLifetime[i] = 1.0f;
    }
    managed::Array* read = ve::NewParticleArray(2);
    ASSERT_EQ(2, ve::ParticleSystem_GetParticles(Managed(native), read));
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0.0f, At(read, i).m_AxisOfRotation.x);
        EXPECT_EQ(1.0f, At(read, i).m_AxisOfRotation.y);
        EXPECT_EQ(0.0f, At(read, i).m_AxisOfRotation.z);
    }
    // After the read the store has two accumulators per particle, as many as the record carries.
    EXPECT_EQ(2, native->GetStore().emitAccumulatorCount);
}

TEST_F(ParticleApiTest, WrittenLifetimesAreHeldToTheStartLifetimeAndEndedOnesDropped)
{
    ve::ParticleSystem* system = Managed(NewSystem("Lifetimes"));
    // Four records with a start lifetime of 2: the first is cut from 3 to 2, the second and third
    // have ended and are dropped, and the fourth keeps its 1.5. Two particles remain.
    managed::Array* records = Records(4);
    At(records, 0).m_RemainingLifetime = 3.0f;   // above the start lifetime of 2
    At(records, 1).m_RemainingLifetime = 0.0f;   // over
    At(records, 2).m_RemainingLifetime = -1.0f;  // over
    ve::ParticleSystem_SetParticles(system, records, 4);
    EXPECT_EQ(2.0f, At(records, 0).m_RemainingLifetime) << "the caller's array is changed";

    ASSERT_EQ(2, ve::ParticleSystem_get_particleCount(system));
    managed::Array* read = ve::NewParticleArray(2);
    ASSERT_EQ(2, ve::ParticleSystem_GetParticles(system, read));
    float remaining[2] = {At(read, 0).m_RemainingLifetime, At(read, 1).m_RemainingLifetime};
    // Sorted so that the check does not depend on the order in which the surviving particles are
    // stored.
    if (remaining[0] > remaining[1])
        std::swap(remaining[0], remaining[1]);
    EXPECT_FLOAT_EQ(1.5f, remaining[0]);
    EXPECT_FLOAT_EQ(2.0f, remaining[1]) << "age 0";
}

TEST_F(ParticleApiTest, RecordsUsingThreeDimensionsSwitchTheSystemToThem)
{
    ::ParticleSystem* native = NewSystem("Rotation");
    ve::ParticleSystem* system = Managed(native);
    managed::Array* flat = Records(2);
    ve::ParticleSystem_SetParticles(system, flat, -1);
    EXPECT_FALSE(native->GetStore().has3DRotation);
    EXPECT_FALSE(native->GetStore().has3DSize);

    managed::Array* turned = Records(2);
    // One record with an x angle and another with a z size unlike its x size are enough to switch
    // the whole system, since the store holds these arrays for all particles together.
    At(turned, 1).m_Rotation.x = 0.1f;
    At(turned, 0).m_StartSize.z = 2.0f;
    ve::ParticleSystem_SetParticles(system, turned, -1);
    EXPECT_TRUE(native->GetStore().has3DRotation);
    EXPECT_TRUE(native->GetState().script3DRotation);
    EXPECT_TRUE(native->GetStore().has3DSize);
    // The largest component written, the z size of 2 in record 0, not the 0.5 of the other
    // components.
    EXPECT_EQ(2.0f, native->GetState().maxSize);

    // Later flat records keep 3D rotation on, and read back what was written.
    ve::ParticleSystem_SetParticles(system, flat, -1);
    EXPECT_TRUE(native->GetState().script3DRotation);
    // A second flat write in a row checks that the setting survives repeated writes and not just
    // the first one after the turned records.
    ve::ParticleSystem_SetParticles(system, flat, -1);
    EXPECT_TRUE(native->GetStore().has3DRotation);
    managed::Array* read = ve::NewParticleArray(2);
    ve::ParticleSystem_SetParticles(system, turned, -1);
    ASSERT_EQ(2, ve::ParticleSystem_GetParticles(system, read));
    EXPECT_FLOAT_EQ(0.1f, At(read, 1).m_Rotation.x);
    EXPECT_FLOAT_EQ(2.0f, At(read, 0).m_StartSize.z);
    EXPECT_FLOAT_EQ(0.5f, At(read, 0).m_StartSize.y);

    // Until the next restart.
    ve::ParticleSystem_Play(system);
    // The system is stopped between the two Play calls so that the second one is a restart, which
    // is where the script's 3D flags are cleared.
    native->StopEmitting(false);
    ve::ParticleSystem_Play(system);
    EXPECT_TRUE(native->IsPlaying());
    EXPECT_FALSE(native->GetState().script3DRotation);
    EXPECT_FALSE(native->GetState().script3DSize);
}

TEST_F(ParticleApiTest, ScriptsPlayAndPauseTheSystemWithOrWithoutItsChildren)
{
    ::ParticleSystem* parent = NewSystem("Parent");
    ::ParticleSystem* child = NewSystem("Child", parent);
    ve::ParticleSystem* system = Managed(parent);
    ASSERT_FALSE(parent->IsPlaying());

    ve::ParticleSystem_Play(system, false);
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_FALSE(child->IsPlaying()) << "Play(false): this system only";
    EXPECT_TRUE(ve::ParticleSystem_get_isEmitting(system));

    // The parent is already playing here, and the call must still go on to the child.
    ve::ParticleSystem_Play(system);
    EXPECT_TRUE(child->IsPlaying()) << "Play(): the children too";

    ve::ParticleSystem_Pause(system, false);
    EXPECT_TRUE(ve::ParticleSystem_get_isPaused(system));
    EXPECT_FALSE(child->IsPaused());
    ve::ParticleSystem_Pause(system);
    EXPECT_TRUE(child->IsPaused());
    EXPECT_TRUE(ve::ParticleSystem_get_isPaused(Managed(child)));

    // Emptying a playing system from a script keeps it playing.
    ve::ParticleSystem_Play(system);
    // The system holds five particles before the write of size 0, so the count of 0 comes from
    // emptying it and not from having had none.
    ve::ParticleSystem_SetParticles(system, Records(5), -1);
    ve::ParticleSystem_SetParticles(system, Records(5), 0);
    EXPECT_EQ(0, ve::ParticleSystem_get_particleCount(system));
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_TRUE(ve::ParticleSystem_get_isEmitting(system));
}

// Checks that a module struct is a handle and not a copy of settings: a write through it shows in
// the native system at once. A struct holding no system must refuse instead.
TEST_F(ParticleApiTest, ModuleStructsGoToTheirSystemAndRefuseToStandAlone)
{
    ::ParticleSystem* native = NewSystem("Modules");
    ve::ParticleSystem* system = Managed(native);
    ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(system);
    ve::MainModule_set_simulationSpeed(&main, 2.5f);
    EXPECT_EQ(2.5f, native->GetSettings().simulationSpeed);
    EXPECT_EQ(2.5f, ve::MainModule_get_simulationSpeed(&main));
    // 500 lies beyond the upper bound and is stored as 100; the getter reads back the held value,
    // not the one passed.
    ve::MainModule_set_simulationSpeed(&main, 500.0f);
    EXPECT_EQ(100.0f, ve::MainModule_get_simulationSpeed(&main)) << "held to 0..100";
    EXPECT_TRUE(native->GetState().proceduralBroken);

    native->GetModules().emission.enabled = true;
    ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(system);
    ve::EmissionModule_set_enabled(&emission, false);
    EXPECT_FALSE(native->GetModules().emission.enabled);

    ve::ParticleSystem_MainModule loose{nullptr};
    ve::ParticleSystem_EmissionModule looseEmission{nullptr};
    // The speed getter is the exception among the module members: it answers 0 without a system,
    // where the setter and the other members tested here raise.
    EXPECT_EQ(0.0f, ve::MainModule_get_simulationSpeed(&loose));
    EXPECT_EQ(kModuleInstance, Raised([&] { ve::MainModule_set_simulationSpeed(&loose, 1.0f); }));
    EXPECT_EQ(kModuleInstance, Raised([&] { (void)ve::MainModule_get_startLifetime(&loose); }));
    EXPECT_EQ(kModuleInstance, Raised([&] { ve::EmissionModule_set_enabled(&looseEmission, true); }));
}

TEST_F(ParticleApiTest, TheStartLifetimeComesAsACopyByMode)
{
    ::ParticleSystem* native = NewSystem("Lifetime");
    ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(Managed(native));
    // A reference into the live module, so each Reset below changes what the next
    // get_startLifetime call copies. Structs taken earlier keep their values.
    MinMaxCurve& lifetime = native->GetModules().initial.startLifetime;

    lifetime.Reset(kMinMaxCurveScalar, 2.0f);
    ve::ParticleSystem_MinMaxCurve constant = ve::MainModule_get_startLifetime(&main);
    // The managed numbers are checked as literals because they form the script's side of the mode:
    // 0 for one constant, 3 for two constants, 2 for two curves.
    EXPECT_EQ(0, constant.m_Mode);
    EXPECT_EQ(2.0f, ve::MinMaxCurve_get_constantMax(&constant));
    EXPECT_EQ(0.0f, constant.m_ConstantMin);
    EXPECT_EQ(nullptr, constant.m_CurveMax);

    lifetime.Reset(kMinMaxCurveTwoScalars, 3.0f);
    // Reset gives the upper constant 3; the lower one is set afterwards.
    lifetime.minScalar = 1.0f;
    ve::ParticleSystem_MinMaxCurve two = ve::MainModule_get_startLifetime(&main);
    EXPECT_EQ(3, two.m_Mode);
    EXPECT_EQ(1.0f, two.m_ConstantMin);
    EXPECT_EQ(3.0f, two.m_ConstantMax);

    lifetime.Reset(kMinMaxCurveTwoCurves, 4.0f);
    ve::ParticleSystem_MinMaxCurve curves = ve::MainModule_get_startLifetime(&main);
    EXPECT_EQ(2, curves.m_Mode);
    EXPECT_EQ(4.0f, curves.m_CurveMultiplier);
    ASSERT_NE(nullptr, curves.m_CurveMin);
    ASSERT_NE(nullptr, curves.m_CurveMax);
    // m_Ptr is the native curve behind the managed one. It must be another object than the
    // system's curve yet evaluate to the same values.
    auto* copy = static_cast<::AnimationCurve*>(curves.m_CurveMax->m_Ptr);
    ASSERT_NE(lifetime.GetMaxCurve(), copy) << "a copy";
    EXPECT_FLOAT_EQ(lifetime.GetMaxCurve()->Evaluate(1.0f), copy->Evaluate(1.0f));
    EXPECT_FLOAT_EQ(lifetime.GetMinCurve()->Evaluate(0.5f), static_cast<::AnimationCurve*>(curves.m_CurveMin->m_Ptr)->Evaluate(0.5f));
    // Changing the script's curve leaves the system's.
    const int keys = lifetime.GetMaxCurve()->GetKeyCount();
    // Adds a key to the script's curve; were the curve shared, the key count taken from the
    // system's curve just before would rise.
    copy->AddKey(KeyframeTpl<float>(0.5f, 9.0f));
    EXPECT_EQ(keys, lifetime.GetMaxCurve()->GetKeyCount());
}

TEST_F(ParticleApiTest, ADestroyedOrMissingSystemRaisesNullReference)
{
    ::ParticleSystem* native = NewSystem("Gone");
    ve::ParticleSystem* system = Managed(native);
    // Taken while the system is alive, so the struct holds a wrapper whose native side is then
    // destroyed. That case must behave like a struct holding null.
    ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(system);
    // Destroys the component alone; its game object stays in roots for TearDown. From here on
    // native must not be used, while the managed wrapper remains a valid object to call with.
    ASSERT_TRUE(DestroyObjectChecked(native, true));
    managed::Array* records = ve::NewParticleArray(1);
    EXPECT_EQ(kNullReference, Raised([&] { (void)ve::ParticleSystem_get_particleCount(system); }));
    EXPECT_EQ(kNullReference, Raised([&] { ve::ParticleSystem_SetParticles(system, records, 1); }));
    EXPECT_EQ(kNullReference, Raised([&] { (void)ve::ParticleSystem_GetParticles(system, records); }));
    EXPECT_EQ(kNullReference, Raised([&] { ve::ParticleSystem_Play(system); }));
    EXPECT_EQ(kNullReference, Raised([&] { (void)ve::ParticleSystem_get_isPaused(system); }));
    EXPECT_EQ(0.0f, ve::MainModule_get_simulationSpeed(&main));
    EXPECT_EQ(kModuleInstance, Raised([&] { ve::MainModule_set_simulationSpeed(&main, 1.0f); }));
    // Compares the first 29 characters, the length of the type name, because the message for a
    // null receiver is left open.
    EXPECT_EQ("System.NullReferenceException", Raised([] { (void)ve::ParticleSystem_get_isEmitting(nullptr); }).substr(0, 29));
}
