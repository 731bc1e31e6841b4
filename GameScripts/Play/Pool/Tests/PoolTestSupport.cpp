#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"

#include <iterator>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // Holds what scripts read as delta time: Step sets it before each frame, and SetUp puts it
    // back to 0. The fixed delta stays at 0.02 whatever Step is given.
    float g_PoolTestDelta = 0.0f;
    float PoolTestDelta() { return g_PoolTestDelta; }
    float PoolTestFixedDelta() { return 0.02f; }

    std::vector<std::string> g_PoolTestLog;
    // Keeps the message text only and ignores the level and the context object. A null message is
    // still stored, as an empty line, so there is one entry per log call.
    void PoolTestLog(int32_t, managed::String* const* message, managed::Object*)
    {
        std::string text;
        if (message != nullptr && *message != nullptr)
        {
            char* utf8 = managed::StringToUtf8(*message);
            text = utf8;
            managed::FreeText(utf8);
        }
        g_PoolTestLog.push_back(text);
    }

    const char* const kPoolTestCalls[] = {"VeltoEngine.Time::get_deltaTime", "VeltoEngine.Time::get_fixedDeltaTime",
                                          "VeltoEngine.DebugLogHandler::Internal_Log"};
    const void* const kPoolTestStandIns[] = {reinterpret_cast<const void*>(&PoolTestDelta), reinterpret_cast<const void*>(&PoolTestFixedDelta),
                                             reinterpret_cast<const void*>(&PoolTestLog)};
    static_assert(std::size(kPoolTestCalls) == std::size(kPoolTestStandIns));

    std::vector<ve::Vector3> g_RecordedPoses;
    std::vector<std::string> g_PooledCalls;
    // Notes the call before running the base step. As the set and mark overrides share one list, a
    // test can check the order in which the pool made the calls as well as their number.
    void PoseRecorderMark(playtests::PoseRecorder* self)
    {
        g_PooledCalls.push_back("mark");
        SpawnedObject_MarkPooled(self);
    }
    void PoseRecorderSet(playtests::PoseRecorder* self, ve::Transform* prefab)
    {
        g_PooledCalls.push_back("set");
        SpawnedObject_SetPoolPrefab(self, prefab);
    }
    int g_DieOverrideCalls = 0;

    // Reads the position before the base step, so the entry shows where the object stood at the
    // moment it was enabled. A pool that moved an instance only after activating it would leave
    // the old position here.
    void PoseRecorderOnEnable(playtests::PoseRecorder* self)
    {
        g_RecordedPoses.push_back(ve::Transform_get_position(ve::Component_get_transform(self)));
        SpawnedObject_OnEnable(self);
    }
    void PoseRecorderCtor(playtests::PoseRecorder* self) { SpawnedObject_ctor(self); }
    void DyingActorDie(playtests::DyingActor* self)
    {
        ++g_DieOverrideCalls;
        Actor_Die(self);
    }
    void DyingActorCtor(playtests::DyingActor* self) { Actor_ctor(self); }
    void HitterLaunch(playtests::Hitter*) {}
    void HitterSetShot(playtests::Hitter* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* HitterGetTransform(playtests::Hitter* self) { return self->transform; }
    ShotInfo* HitterGetShot(playtests::Hitter* self) { return self->shot; }

    // A stand-in of the sound board's pooled sound (the effects library's class of that name), which
    // the follower finds on its own object by name.
    class PooledSoundDouble : public ve::MonoBehaviour
    {
    };

    void DeclarePlayTestClasses(managed::Image* image)
    {
        using namespace managed;
        (void)DeclareClass<PooledSoundDouble>(image, "", "PooledSound", ClassOf<ve::MonoBehaviour>());
        // Each override carries the name of a base class method and is virtual, so calls through
        // the method table arrive at the test's function, which then calls the base code directly.
        constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
        auto recorder = DeclareClass<playtests::PoseRecorder>(image, "PlayTests", "PoseRecorder", ClassOf<SpawnedObject>());
        recorder.InstanceMethod<&PoseRecorderCtor>(".ctor");
        recorder.InstanceMethod<&PoseRecorderOnEnable>("OnEnable", kVirtual);
        recorder.InstanceMethod<&PoseRecorderMark>("MarkPooled", kVirtual);
        recorder.InstanceMethod<&PoseRecorderSet>("SetPoolPrefab", kVirtual);
        auto dying = DeclareClass<playtests::DyingActor>(image, "PlayTests", "DyingActor", ClassOf<Actor>());
        dying.InstanceMethod<&DyingActorCtor>(".ctor");
        dying.InstanceMethod<&DyingActorDie>("Die", kVirtual);
        auto hitter = DeclareClass<playtests::Hitter>(image, "PlayTests", "Hitter");
        hitter.Implements(IDamageSourceClass());
        hitter.Field("shot", &playtests::Hitter::shot);
        hitter.Field("transform", &playtests::Hitter::transform);
        hitter.InstanceMethod<&HitterLaunch>("Launch", kVirtual);
        hitter.InstanceMethod<&HitterSetShot>("SetShot", kVirtual);
        hitter.InstanceMethod<&HitterGetTransform>("GetTransform", kVirtual);
        hitter.InstanceMethod<&HitterGetShot>("GetShot", kVirtual);
    }

    class PoolTestEnvironment : public ExportTestEnvironment
    {
    protected:
        // The particle and audio implementations have to be provided before the engine classes are
        // registered, and the job system is created only if nothing else has done so.
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            if (!IsJobQueueCreated())
                CreateJobSystem();
            ProvideParticleSystemClassImplementations();
            ProvideAudioClipClassImplementations();  // the actors' death sounds
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterRandomMathCurveCalls();  // Euler angles and random values
            RegisterUIToolkitImage();  // the input hub's controls are toolkit components
            // The game scripts come before the test classes, because those name SpawnedObject and
            // Actor as their parents.
            RegisterGamePlayScripts();
            managed::RegisterImageContents("Assembly-CSharp.dll", &DeclarePlayTestClasses);
            // Cloning a prefab copies its script fields through the script field serialization.
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
        }
        void TearDown() override
        {
            CleanupManagedSerialization();
            ExportTestEnvironment::TearDown();
        }
    };
}

VELTO_TEST_ENVIRONMENT(PoolTestEnvironment);

namespace playtests
{
    std::vector<ve::Vector3>& RecordedPoses() { return g_RecordedPoses; }
    std::vector<std::string>& PooledCalls() { return g_PooledCalls; }
    int& DieOverrideCalls() { return g_DieOverrideCalls; }
    // Hitter declares no constructor, so the fields are filled in directly after allocation.
    Hitter* NewHitter(ShotInfo* shot, ve::Transform* transform)
    {
        auto* hitter = static_cast<Hitter*>(managed::ObjectNew(managed::ClassOf<Hitter>()));
        hitter->shot = shot;
        hitter->transform = transform;
        return hitter;
    }
    std::vector<std::string>& LogLines() { return g_PoolTestLog; }
    // Counts lines, not occurrences: a line that contains the part twice adds one. An empty part
    // matches every line.
    int CountLines(const std::string& part)
    {
        int count = 0;
        for (const std::string& line : g_PoolTestLog)
            count += line.find(part) != std::string::npos;
        return count;
    }
}

void PlayTest::SetUp()
{
    ExportCallTest::SetUp();
    g_PoolTestDelta = 0.0f;
    g_PoolTestLog.clear();
    g_RecordedPoses.clear();
    g_PooledCalls.clear();
    g_DieOverrideCalls = 0;
    m_Saved.assign(std::size(kPoolTestCalls), nullptr);
    for (size_t i = 0; i < std::size(kPoolTestCalls); ++i)
    {
        m_Saved[i] = managed::LookupInternalCall(kPoolTestCalls[i]);
        managed::AddInternalCall(kPoolTestCalls[i], kPoolTestStandIns[i]);
    }
    // These slots are static and outlive a test, so an instance left by the previous one would
    // otherwise be found here.
    PrefabPool::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::InstanceSlot() = nullptr;
    GameDirector::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;
    LogTool::enabled = true;  // the pool's warnings are what several tests look for
    ResetGameServices();
    InstallGamePlayLayer();
    m_Pool = nullptr;
    m_Clock = nullptr;
}

void PlayTest::TearDown()
{
    PrefabPool::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::InstanceSlot() = nullptr;
    GameDirector::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;
    LogTool::enabled = false;
    ResetGameServices();
    ExportCallTest::TearDown();
    for (size_t i = 0; i < std::size(kPoolTestCalls); ++i)
        if (m_Saved[i] != nullptr)
            managed::AddInternalCall(kPoolTestCalls[i], m_Saved[i]);
}

void PlayTest::Step(float delta)
{
    g_PoolTestDelta = delta;
    RunFrame(double(delta));
}

// Splits at the first dot: "PlayTests.Hitter" gives namespace "PlayTests" and class "Hitter",
// while "Actor" is looked up in the global namespace. An unknown name fails the test but still
// returns null, so the caller goes on with it.
managed::Class* PlayTest::Class(const char* className)
{
    std::string name = className;
    std::string space;
    if (const size_t dot = name.find('.'); dot != std::string::npos)
    {
        space = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), space.c_str(), name.c_str());
    EXPECT_NE(nullptr, klass) << className;
    return klass;
}

// Asks without failing the test, unlike Class. The field is checked as well, so a GameDirector
// class without worldSpeed counts as not declared.
bool PlayTest::DirectorDeclared()
{
    managed::Class* director = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "GameDirector");
    return director != nullptr && managed::ClassGetFieldFromName(director, "worldSpeed") != nullptr;
}

// Created on first use and kept for the rest of the test, so repeated calls fill the same pool.
PrefabPool* PlayTest::Pool()
{
    if (m_Pool == nullptr)
        m_Pool = Add<PrefabPool>("PrefabPool", NewGameObject("Pool"));
    return m_Pool;
}

TimeScaler* PlayTest::Clock(float scale)
{
    if (m_Clock == nullptr)
        m_Clock = Add<TimeScaler>("TimeScaler", NewGameObject("TimeScaler"));
    // Applied on every call: Clock(1) followed by Clock(0.5) returns the same object, now at half
    // speed.
    TimeScaler_SetTimeScale(m_Clock, scale);
    return m_Clock;
}

// A null or empty class name gives a bare object. With active false the script is added to an
// inactive object, so its OnEnable waits until the object is activated.
ve::Transform* PlayTest::NewPrefab(const char* name, const char* className, bool active)
{
    GameObject* object = NewGameObject(name, active);
    if (className != nullptr && className[0] != '\0')
        (void)AddScript(object, Class(className));
    return TransformOf(object);
}

::ParticleSystem* PlayTest::NewParticles(const char* name)
{
    GameObject* go = NewGameObject(name);
    ::ParticleSystem* system = CreateObjectOfType<::ParticleSystem>();
    // The component is created natively, so the reset, attach and awake steps are done by hand and
    // in this order before it is played.
    system->Reset();
    system->ResetWithContext();
    go->AddComponentInternal(system);
    system->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ve::ParticleSystem_Play(Managed(system), true);
    return system;
}
