/*
 * Gives the director tests their common ground: script classes whose native bodies append their
 * names to one call list, playables and outputs that record what the graph does to them, and a
 * fixture with a new director manager per test. The environment registers DeclareScripts for the
 * scripts' assembly, and that function fills the class pointers that tests read through
 * GetBehaviours. When a declared script method is called, its body leaves a trace in ScriptCalls
 * and, for the recorder's PrepareFrame, in g_LastFrame as well. Both are shared by the whole
 * process; SetUp empties the call list, but the frame record carries over from the test before.
 */
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

#include <cstring>

#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Director/Core/DirectorLayer.h"
#include "Runtime/Jobs/Jobs.h"

namespace director_tests
{
    namespace
    {
        constexpr const char* kAssembly = "PlayableScripts.dll";
        Behaviours g_Behaviours;
        // Written by the recorder's PrepareFrame alone, so it is all zero until that has run once.
        ScriptFrameInfo g_LastFrame{};

        // The frame record as the scripts declare it.
        struct FrameData
        {
            uint64_t m_FrameID;
            double m_DeltaTime;
            float m_Weight;
            float m_EffectiveWeight;
            double m_EffectiveParentDelay;
            float m_EffectiveParentSpeed;
            float m_EffectiveSpeed;
            int32_t m_Flags;
            // The fields before this one end at byte 44. Naming the last four bytes brings the
            // record to 48, a multiple of eight, so there are no unnamed tail bytes in the copy
            // that PrepareFrame makes.
            int32_t m_Padding;
        };
        // Guards the memcpy in PrepareFrame. It compares sizes only: two fields swapped on one
        // side would still compile, so the order has to be kept in step by hand.
        static_assert(sizeof(FrameData) == sizeof(ScriptFrameInfo), "the scripts' frame record");

        struct Settings
        {
            float speed;
        };
        class Animated : public VeltoEngine::PlayableBehaviour
        {
        public:
            float speed;
            bool flag;
            double precise;
            int32_t count;
            managed::String* label;
            Settings settings;
        };

        using Behaviour = VeltoEngine::PlayableBehaviour;
        using Handle = VeltoEngine::PlayableHandle;

        // The name is a template argument so that each method gets a function of its own, as
        // InstanceMethod takes the function itself as a template argument. A string literal can't
        // be such an argument, hence the named arrays below.
        template <const char* Name>
        void Record(Behaviour*, Handle) { ScriptCalls().push_back(Name); }
        template <const char* Name>
        void RecordFrame(Behaviour*, Handle, FrameData) { ScriptCalls().push_back(Name); }
        // Copies the bytes because FrameData and ScriptFrameInfo are unrelated types that merely
        // share a layout.
        void PrepareFrame(Behaviour*, Handle, FrameData info)
        {
            ScriptCalls().push_back("PrepareFrame");
            std::memcpy(&g_LastFrame, &info, sizeof info);
        }
        void ProcessFrame(Behaviour*, Handle, FrameData, managed::Object*) { ScriptCalls().push_back("ProcessFrame"); }
        // Records before raising, so a test can see that the call arrived although it ended in an
        // exception. The prefix tells the entry from the recorder's.
        void ThrowInPrepareFrame(Behaviour*, Handle, FrameData)
        {
            ScriptCalls().push_back("Thrower.PrepareFrame");
            managed::RaiseByName("System", "InvalidOperationException", "prepare failed");
        }

        constexpr char kPrepareData[] = "PrepareData";
        constexpr char kOnPlayableDestroy[] = "OnPlayableDestroy";
        constexpr char kOnPlayableCreate[] = "OnPlayableCreate";
        constexpr char kOnBehaviourDelay[] = "OnBehaviourDelay";
        constexpr char kOnBehaviourPlay[] = "OnBehaviourPlay";
        constexpr char kOnBehaviourPause[] = "OnBehaviourPause";
        constexpr char kOnGraphStart[] = "OnGraphStart";
        constexpr char kOnGraphStop[] = "OnGraphStop";

        // Each method is bound twice by name: the string is what the script class exposes, the
        // template constant is what lands in ScriptCalls. Settings has to be declared before
        // Animated, whose struct field refers to the declared class.
        void DeclareScripts(managed::Image* image)
        {
            using namespace managed;
            Class* base = ClassOf<Behaviour>();
            auto frame = DeclareValueType<FrameData>(image, "PlayableScripts", "FrameData");
            frame.Field("m_FrameID", &FrameData::m_FrameID);
            frame.Field("m_DeltaTime", &FrameData::m_DeltaTime);
            frame.Field("m_Weight", &FrameData::m_Weight);
            frame.Field("m_EffectiveWeight", &FrameData::m_EffectiveWeight);
            frame.Field("m_EffectiveParentDelay", &FrameData::m_EffectiveParentDelay);
            frame.Field("m_EffectiveParentSpeed", &FrameData::m_EffectiveParentSpeed);
            frame.Field("m_EffectiveSpeed", &FrameData::m_EffectiveSpeed);
            frame.Field("m_Flags", &FrameData::m_Flags);
            frame.Field("m_Padding", &FrameData::m_Padding);
            auto recorder = DeclareDerivedClass(image, "PlayableScripts", "Recorder", base);
            recorder.InstanceMethod<&RecordFrame<kPrepareData>>("PrepareData");
            recorder.InstanceMethod<&PrepareFrame>("PrepareFrame");
            recorder.InstanceMethod<&ProcessFrame>("ProcessFrame");
            recorder.InstanceMethod<&Record<kOnPlayableDestroy>>("OnPlayableDestroy");
            recorder.InstanceMethod<&Record<kOnPlayableCreate>>("OnPlayableCreate");
            recorder.InstanceMethod<&RecordFrame<kOnBehaviourDelay>>("OnBehaviourDelay");
            recorder.InstanceMethod<&RecordFrame<kOnBehaviourPlay>>("OnBehaviourPlay");
            recorder.InstanceMethod<&RecordFrame<kOnBehaviourPause>>("OnBehaviourPause");
            recorder.InstanceMethod<&Record<kOnGraphStart>>("OnGraphStart");
            recorder.InstanceMethod<&Record<kOnGraphStop>>("OnGraphStop");
            g_Behaviours.recorder = recorder;
            auto thrower = DeclareDerivedClass(image, "PlayableScripts", "Thrower", base);
            thrower.InstanceMethod<&ThrowInPrepareFrame>("PrepareFrame");
            g_Behaviours.thrower = thrower;
            g_Behaviours.silent = DeclareDerivedClass(image, "PlayableScripts", "Silent", base);
            auto settings = DeclareValueType<Settings>(image, "PlayableScripts", "Settings");
            settings.Field("speed", &Settings::speed);
            auto animated = DeclareClass<Animated>(image, "PlayableScripts", "Animated", base);
            animated.Field("speed", &Animated::speed);
            animated.Field("flag", &Animated::flag);
            animated.Field("precise", &Animated::precise);
            animated.Field("count", &Animated::count);
            animated.Field("label", &Animated::label);
            animated.FieldOf("settings", &Animated::settings, TypeRef{settings.Get()});
            g_Behaviours.animated = animated;
        }

        class DirectorTestEnvironment : public ScriptComponentTestEnvironment
        {
        protected:
            void AfterEngineClasses() override
            {
                ScriptComponentTestEnvironment::AfterEngineClasses();
                managed::RegisterImageContents(kAssembly, &DeclareScripts);
                // Keeps a job queue that is already there, as creation is skipped once one exists.
                if (!IsJobQueueCreated())
                    CreateJobSystem();
            }
        };
    }

    const Behaviours& GetBehaviours() { return g_Behaviours; }
    // Returns the one list by reference: the script bodies append to it and SetUp clears it, so a
    // test that needs the calls later has to copy them.
    std::vector<std::string>& ScriptCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    const ScriptFrameInfo& LastScriptFrame() { return g_LastFrame; }

    // The values are taken from the visit before the hook runs, and the hook runs before the base
    // class. A hook that evaluates the graph therefore does so in the middle of a traversal, which
    // the recursion test relies on.
    void TestPlayable::PrepareFrame(const PlayableVisit& visit)
    {
        ++prepareFrames;
        lastEffectiveWeight = visit.frameInfo->effectiveWeight;
        lastEffectiveSpeed = visit.frameInfo->effectiveSpeed;
        lastLocalDelta = visit.localDelta;
        lastInJob = visit.frameInfo->inJob;
        if (onPrepareFrame != nullptr)
            onPrepareFrame(*this);
        Playable::PrepareFrame(visit);
    }

    void TestPlayable::PrepareData(const PlayableVisit& visit)
    {
        ++prepareDatas;
        Playable::PrepareData(visit);
    }

    void TestPlayable::OnPlayStateChanged(PlayableRunState state)
    {
        if (onStateChanged != nullptr)
            onStateChanged(*this, state);
    }

    // Logs first, while the name is certainly still alive. The log isn't owned, so it must outlive
    // the playable's destruction.
    void TestPlayable::Destroy()
    {
        if (destroyLog != nullptr)
            destroyLog->push_back(name);
        Playable::Destroy();
    }

    // An output made without a callback adds no pair and so has no part in any row.
    void TestOutput::AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>& pairs)
    {
        if (m_Callback != nullptr)
            pairs.push_back(PlayableRowCallbackPair{m_Callback, m_Row});
    }

    DirectorTest::DirectorTest() : ScriptComponentTest({kAssembly}) {}

    // Destroying before creating drops a manager that is still around, so no graph of an earlier
    // test is seen.
    void DirectorTest::SetUp()
    {
        ScriptComponentTest::SetUp();
        DestroyDirectorManager();
        CreateDirectorManager();
        RegisterDirectorInternalCalls();
        ScriptCalls().clear();
    }

    // Undoes SetUp in reverse: the director goes while the script environment it was built on
    // still stands.
    void DirectorTest::TearDown()
    {
        DestroyDirectorManager();
        ScriptComponentTest::TearDown();
    }

    // The output is built in memory from the director's allocator, so it must not be freed with a
    // plain delete. The check is an EXPECT because ASSERT can't be used in a function that returns
    // a value.
    TestOutput* DirectorTest::AddOutput(PlayableGraph& graph, Playable* source, PlayableRowCallback callback, int row)
    {
        TestOutput* output = new (AllocateDirectorObject(sizeof(TestOutput))) TestOutput(&graph, callback, row);
        graph.AddOutput(*output);
        EXPECT_TRUE(output->SetSourcePlayable(source));
        return output;
    }
}

namespace director_tests
{
    VELTO_TEST_ENVIRONMENT(DirectorTestEnvironment);
}
