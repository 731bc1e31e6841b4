// The analytics event tracker in scenes built here: each tracker's trigger, rules, values and payload
// are stored by the project's writer and read back as a scene's component is, then driven by its
// lifecycle messages, its timer and manual calls. A target script holds members of every tested
// type; the analytics service is a recording stand-in for its internal calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "ManagedApi/AnalyticsTracker/AnalyticsEventTracker.h"
#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace trackertests
{
    namespace va = VeltoEngine::Analytics;
    constexpr const char* kTrackerTestScripts = "TrackerTestScripts.dll";

    // ---- The analytics service: every sent event as "name" or "name k=v k=v" ----
    std::vector<std::string> g_Sent;
    // Text of the event being built: creation overwrites it, each added parameter extends it and
    // sending copies it to g_Sent. It holds one event at a time, so two events built in parallel
    // would mix.
    std::string g_Building;

    // Copies a managed string into a std::string and frees the UTF-8 buffer. A null reference
    // becomes "<null>", so a missing name or value shows up in a failed comparison instead of
    // crashing the test.
    std::string TrackerText(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    void* StandInHandlerCreate(managed::Object*) { return reinterpret_cast<void*>(0x4000); }
    void StandInDestroy(void*) {}
    int32_t StandInSendName(managed::Object*, managed::String* name)
    {
        g_Sent.push_back(TrackerText(name));
        return 0;
    }
    void* StandInEventCreate(managed::Object*, managed::String* name)
    {
        g_Building = TrackerText(name);
        return reinterpret_cast<void*>(0x5000);
    }
    // Appends a space and "key=value" to the current event. Numbers arrive here as text too: the
    // payload test's integer member 5 ends up as "tracked_event x=5".
    bool StandInAddString(managed::Object*, managed::String* key, managed::String* value)
    {
        g_Building += " " + TrackerText(key) + "=" + TrackerText(value);
        return true;
    }
    // Ignores the event object it is handed and records g_Building, which the creation and add
    // calls have filled before.
    int32_t StandInSendEvent(managed::Object*, managed::Object*)
    {
        g_Sent.push_back(g_Building);
        return 0;
    }

    // ---- The log: every managed log line ----
    std::vector<std::string> g_Logged;
    // Drops the log level, so these tests can check a line's text but not whether it was a warning
    // or an error.
    void StandInLog(int32_t, managed::String* const* message, managed::Object*) { g_Logged.push_back(TrackerText(*message)); }
    // Searches for a part of a line in everything logged since the last clear, so a test that
    // expects a text to be absent must clear g_Logged first.
    bool TrackerLogged(const std::string& part)
    {
        for (const std::string& line : g_Logged)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // ---- The target script: public fields, and a getter for the enum ----
    enum class TargetSpeed : int32_t
    {
        Slow = 0,
        Fast = 1,
    };
    class TrackerTarget : public VeltoEngine::MonoBehaviour
    {
    public:
        managed::String* text;
        bool flag;
        float single;
        double number;
        int32_t whole;
        int16_t little;
        int64_t large;
        TargetSpeed m_Speed;
        VeltoEngine::Vector3 spot;
    };
    // Registered below as get_speed, which lets a rule reach the private m_Speed through the path
    // "speed". The other tested members are read as public fields.
    TargetSpeed TrackerTargetGetSpeed(TrackerTarget* self) { return self->m_Speed; }

    // Filled when the test image's classes are declared; SetUp needs it to add the target script.
    managed::Class* g_TargetClass = nullptr;
    void DeclareTrackerTestScripts(managed::Image* image)
    {
        using namespace managed;
        Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
        auto speed = DeclareEnum<TargetSpeed>(image, "TrackerTests", "TargetSpeed");
        speed.Constant("Slow", TargetSpeed::Slow, speed.Get());
        speed.Constant("Fast", TargetSpeed::Fast, speed.Get());
        auto target = DeclareClass<TrackerTarget>(image, "TrackerTests", "TrackerTarget", ClassFromName(core, "VeltoEngine", "MonoBehaviour"));
        target.Field("text", &TrackerTarget::text);
        target.Field("flag", &TrackerTarget::flag);
        target.Field("single", &TrackerTarget::single);
        target.Field("number", &TrackerTarget::number);
        target.Field("whole", &TrackerTarget::whole);
        target.Field("little", &TrackerTarget::little);
        target.Field("large", &TrackerTarget::large);
        // The enum and Vector3 members name their managed class explicitly, here the enum declared
        // a few lines above, so that declaration has to come first.
        target.FieldOf("m_Speed", &TrackerTarget::m_Speed, TypeRef{speed.Get()}, kFieldPrivate);
        target.FieldOf("spot", &TrackerTarget::spot, TypeRef{ClassFromName(core, "VeltoEngine", "Vector3")});
        target.InstanceMethod<&TrackerTargetGetSpeed>("get_speed").Returns(speed.Get());
        g_TargetClass = target.Get();
    }

    class TrackerTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void AfterEngineClasses() override
        {
            // The base class goes first, since the declarations that follow look up engine classes
            // such as MonoBehaviour.
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterAnalyticsTrackerImages();
            managed::RegisterImageContents(kTrackerTestScripts, &DeclareTrackerTestScripts);
            struct Entry
            {
                const char* name;
                const void* function;
            };
            const Entry entries[] = {
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&StandInHandlerCreate)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy", reinterpret_cast<const void*>(&StandInDestroy)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", reinterpret_cast<const void*>(&StandInSendName)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent", reinterpret_cast<const void*>(&StandInSendEvent)},
                {"VeltoEngine.Analytics.CustomEventData::Internal_Create", reinterpret_cast<const void*>(&StandInEventCreate)},
                {"VeltoEngine.Analytics.CustomEventData::Internal_Destroy", reinterpret_cast<const void*>(&StandInDestroy)},
                {"VeltoEngine.Analytics.CustomEventData::AddString", reinterpret_cast<const void*>(&StandInAddString)},
                {"VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&StandInLog)},
            };
            for (const Entry& entry : entries)
                managed::AddInternalCall(entry.name, entry.function);
            // The engine's own internal calls (game object, coroutines, log).
            RegisterExportInternalCalls();
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
        }
        void TearDown() override
        {
            // Undone before the base class tears down, in the reverse of the order in which it was
            // set up.
            CleanupManagedSerialization();
            ScriptComponentTestEnvironment::TearDown();
        }
    };
    VELTO_TEST_ENVIRONMENT(TrackerTestEnvironment);

    // The file's objects by local id (file index 0: the file itself).
    class TrackerFilePersistence : public NullPersistence
    {
    public:
        // Gives the live object's instance ID for a local ID of the file itself. A reference to
        // another file, or a local ID that SetUp did not enter, gives 0.
        int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override
        {
            auto found = localIDs.find(identifier.localIdentifierInFile);
            return identifier.serializedFileIndex == 0 && found != localIDs.end() ? found->second : 0;
        }
        std::unordered_map<int64_t, int32_t> localIDs;
    };

    constexpr int64_t kTrackerScriptLocalID = 1;
    constexpr int64_t kTrackerLocalID = 2;
    // No object is written under this ID. The writer maps references to the target to it, and the
    // persistence double turns it back into the live target, so a loaded rule reads the same
    // object the test changes.
    constexpr int64_t kTargetLocalID = 10;

    // One rule in short form: which member to compare, how, and with what. AddRule expands it; a
    // null value2 leaves the rule's second value as the trigger created it.
    struct RuleRecipe
    {
        const char* path;          // on the target script; null: the rule has no target
        va::RuleOperator op;
        const char* type;
        const char* value;
        const char* value2 = nullptr;
    };

    class AnalyticsEventTrackerTest : public ScriptComponentTest
    {
    protected:
        AnalyticsEventTrackerTest() : ScriptComponentTest({va::kAnalyticsTrackerImageName, kTrackerTestScripts}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            ObjectServices services = GetObjectServices();
            // The installed services are copied, given the double and installed again, before any
            // file is read, because references are resolved through it during loading.
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
            // The file system is created before the read manager and destroyed after it in
            // TearDown.
            CreateFileSystem();
            CreateAsyncReadManager();
            g_Sent.clear();
            g_Logged.clear();
            targetBehaviour = AddScript(NewGameObject("Target"), g_TargetClass);
            target = reinterpret_cast<TrackerTarget*>(targetBehaviour->GetInstance());
            target->text = managed::StringNew("hello");
            // kPassing and kFailing rely on this value: they compare the member with 5 and 6.
            target->whole = 5;
            trackerScript = CreateMonoScriptForClass(va::AnalyticsEventTrackerClass());
            persistence.localIDs[kTrackerScriptLocalID] = trackerScript->GetInstanceID();
            persistence.localIDs[kTargetLocalID] = targetBehaviour->GetInstanceID();
            // This component holds the settings to be written and is not added to a game object.
            // The one that receives lifecycle messages is the copy made by Load.
            stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(trackerScript->GetInstanceID());
            tracker = reinterpret_cast<va::AnalyticsEventTracker*>(stored->GetInstance());
            ASSERT_NE(nullptr, tracker);
            // Trigger() dereferences this pointer without a check, so a tracker whose constructor
            // left it null has to stop the test here.
            ASSERT_NE(nullptr, tracker->m_Trigger);
            // The tests need a name from the start, since an event without one raises instead of
            // being sent.
            va::TrackerPayload_set_name(tracker->m_Payload, managed::StringNew("tracked_event"));
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            ScriptComponentTest::TearDown();
        }

        // The trigger of the stored tracker. Changes made through it after Load do not reach the
        // component already loaded; tests change that one through the pointer Load returns.
        va::TrackerTrigger& Trigger() { return *tracker->m_Trigger; }

        // Makes a value of fixed text with the given type name; a null text leaves m_Value null.
        // Tests that track a member instead switch m_ValueSource afterwards and fill in the
        // target.
        va::TrackedValue* NewValue(const char* type, const char* text)
        {
            auto* value = static_cast<va::TrackedValue*>(managed::ObjectNew(managed::ClassOf<va::TrackedValue>()));
            va::TrackedValue_ctor(value);
            value->m_ValueSource = int32_t(va::ValueSource::FixedText);
            value->m_ValueType = managed::StringNew(type);
            value->m_Value = text != nullptr ? managed::StringNew(text) : nullptr;
            // Tests write through value->m_Target directly, so it must exist even if the
            // constructor did not create it.
            if (value->m_Target == nullptr)
            {
                value->m_Target = static_cast<va::TrackedField*>(managed::ObjectNew(managed::ClassOf<va::TrackedField>()));
                va::TrackedField_ctor(value->m_Target, nullptr);
            }
            return value;
        }

        // Appends a rule to the stored trigger. Without a path the rule stays without a target,
        // which is the state the test of untestable rules needs.
        void AddRule(const RuleRecipe& recipe)
        {
            va::TrackerRule* rule = va::TrackerTrigger_AddRule(&Trigger());
            if (recipe.path != nullptr)
            {
                rule->m_Target = static_cast<va::TrackedField*>(managed::ObjectNew(managed::ClassOf<va::TrackedField>()));
                va::TrackedField_ctor(rule->m_Target, nullptr);
                // The rule points at the live target script; writing the file replaces this
                // reference by the target's local ID.
                rule->m_Target->m_Target = target;
                rule->m_Target->m_Path = managed::StringNew(recipe.path);
            }
            rule->m_Operator = recipe.op;
            rule->m_Value = NewValue(recipe.type, recipe.value);
            if (recipe.value2 != nullptr)
                rule->m_Value2 = NewValue(recipe.type, recipe.value2);
        }
        // Switches the rules on and appends to those already there. A test that loops over cases
        // has to clear the list itself before calling this again.
        void UseRules(std::initializer_list<RuleRecipe> rules, va::RuleCombination combination = va::RuleCombination::All)
        {
            Trigger().m_ApplyRules = true;
            Trigger().m_Combination = combination;
            for (const RuleRecipe& rule : rules)
                AddRule(rule);
        }

        // Writes the tracker (its target mapped to the file) and reads it into a new component of a
        // new game object, woken as a loaded scene's object.
        va::AnalyticsEventTracker* Load(const char* objectName = "Tracked")
        {
            serializedwriter::SerializedFileWriter writer;
            // The script is written along with the tracker so that the tracker's reference to it
            // resolves within the file.
            writer.AddObject(*trackerScript, kTrackerScriptLocalID);
            writer.AddObject(*stored, kTrackerLocalID);
            writer.MapObjectToFile(targetBehaviour->GetInstanceID(), 0, kTargetLocalID);
            // A writable array, because mkstemp replaces the six X characters in place. The
            // descriptor is closed at once since just the unique name is needed; the writer gets
            // the path.
            char path[] = "/tmp/velto-tracker-XXXXXX";
            const int descriptor = mkstemp(path);
            EXPECT_GE(descriptor, 0);
            close(descriptor);
            EXPECT_TRUE(writer.WriteFile(path));
            SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            bool throughTypeTree = false;
            EXPECT_EQ(file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
            loaded = CreateObjectOfType<MonoBehaviour>();
            file->ReadObject(kTrackerLocalID, 0, true, nullptr, &throughTypeTree, *loaded);
            // The file object is given up through Release, and the temporary file is removed only
            // after that.
            file->Release();
            unlink(path);
            holder = NewGameObject(objectName);
            // The component joins its game object before it is woken. Waking runs Awake and
            // OnEnable, so g_Sent may already hold an event when Load returns.
            holder->AddComponentInternal(loaded);
            loaded->AwakeAfterLoad(kDidLoadFromDisk);
            // Each call replaces loaded and holder, while the components of earlier calls stay in
            // the scene. A test that loads several times must stop whatever would still run on the
            // old ones.
            return reinterpret_cast<va::AnalyticsEventTracker*>(loaded->GetInstance());
        }

        // Invokes a lifecycle method by name, as an extra message beside those the component sends
        // itself. The count -1 accepts any number of parameters.
        void CallMessage(va::AnalyticsEventTracker* loadedTracker, const char* name)
        {
            managed::Method* method = managed::ClassGetMethodFromName(va::AnalyticsEventTrackerClass(), name, -1);
            ASSERT_NE(nullptr, method) << name;
            (void)managed::RuntimeInvoke(method, loadedTracker, nullptr, nullptr);
        }
        void CallPause(va::AnalyticsEventTracker* loadedTracker, bool paused)
        {
            managed::Method* method = managed::ClassGetMethodFromName(va::AnalyticsEventTrackerClass(), "OnApplicationPause", 1);
            // A value-type argument is passed to the runtime as the address of its data, so paused
            // must stay alive until the call returns.
            void* args[] = {&paused};
            (void)managed::RuntimeInvoke(method, loadedTracker, args, nullptr);
        }

        // The object services hold a pointer to this member, so it has to live as long as the
        // fixture.
        TrackerFilePersistence persistence;
        MonoBehaviour* targetBehaviour = nullptr;
        TrackerTarget* target = nullptr;
        MonoScript* trackerScript = nullptr;
        MonoBehaviour* stored = nullptr;
        va::AnalyticsEventTracker* tracker = nullptr;  // the stored one, filled before Load
        MonoBehaviour* loaded = nullptr;
        GameObject* holder = nullptr;
    };

    const RuleRecipe kPassing{"whole", va::RuleOperator::Equal, "System.Int32", "5"};
    const RuleRecipe kFailing{"whole", va::RuleOperator::Equal, "System.Int32", "6"};

    TEST_F(AnalyticsEventTrackerTest, StoredSettingsLoadAndARulesOffTriggerFiresOnEveryMatchingMessageCountingNothing)
    {
        Trigger().m_LifecycleMoment = va::LifecycleMoment::OnEnable;
        // A limit of 1 would stop the second event if repetitions counted here; the four events
        // below show that they do not while rules are off.
        Trigger().m_Repetitions = 1;
        Trigger().m_InitTime = 2.5f;
        AddRule(kFailing);  // ignored: rules are off
        va::AnalyticsEventTracker* back = Load();
        ASSERT_NE(nullptr, back);
        ASSERT_NE(nullptr, back->m_Trigger);
        EXPECT_EQ(va::LifecycleMoment::OnEnable, back->m_Trigger->m_LifecycleMoment);
        EXPECT_EQ(2.5f, va::TrackerTrigger_get_initTime(back->m_Trigger));
        // The failing rule survives the round trip, so it is ignored because of the flag and not
        // because it was lost.
        EXPECT_EQ(1, back->m_Trigger->m_Rules->m_Rules->m_Size);
        EXPECT_EQ(std::vector<std::string>{"tracked_event"}, g_Sent);
        for (int i = 0; i < 3; ++i)
        {
            loaded->SetEnabled(false);
            loaded->SetEnabled(true);
        }
        // One event from the enable during loading plus one for each of the three enables in the
        // loop makes 4.
        EXPECT_EQ(4u, g_Sent.size());
        EXPECT_EQ(0, back->m_Trigger->m_RepetitionCount);
    }

    TEST_F(AnalyticsEventTrackerTest, CombinationsOverAPassingAndAFailingRuleAndOverNoRules)
    {
        struct Case
        {
            bool withRules;
            va::RuleCombination combination;
            bool expected;
        };
        // One pass and one failure give true for Any alone. With no rules All and None hold, as
        // nothing contradicts them, and Any does not. The last case uses a number outside the
        // enumeration and expects false.
        const Case cases[] = {
            {true, va::RuleCombination::All, false},   {true, va::RuleCombination::Any, true},   {true, va::RuleCombination::None, false},
            {false, va::RuleCombination::All, true},   {false, va::RuleCombination::Any, false}, {false, va::RuleCombination::None, true},
            {true, va::RuleCombination(3), false},
        };
        Trigger().m_ApplyRules = true;
        AddRule(kPassing);
        AddRule(kFailing);
        va::AnalyticsEventTracker* back = Load();
        va::TrackerTrigger* trigger = back->m_Trigger;
        // Created in memory and not loaded, to have a trigger with rules switched on but an empty
        // list.
        va::TrackerTrigger* empty = va::TrackerTrigger_New();
        empty->m_ApplyRules = true;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(int(c.combination)) + (c.withRules ? " [passing, failing]" : " []"));
            va::TrackerTrigger* tested = c.withRules ? trigger : empty;
            tested->m_Combination = c.combination;
            EXPECT_EQ(c.expected, va::TrackerTrigger_Test(tested, reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(holder))));
        }
    }

    TEST_F(AnalyticsEventTrackerTest, ARepetitionLimitOfThreeFiresThreeTimesAndTheTimerKeepsTesting)
    {
        Trigger().m_Kind = va::TriggerKind::Timer;
        Trigger().m_InitTime = 0.0f;
        Trigger().m_RepeatTime = 0.0f;
        Trigger().m_Repetitions = 3;
        UseRules({kPassing});
        va::AnalyticsEventTracker* back = Load();
        // With both times at 0 each frame tests once: frames 1 to 3 send and count up to the
        // limit, frames 4 to 6 test and send nothing.
        for (int frame = 0; frame < 6; ++frame)
            RunFrame();
        EXPECT_EQ(3u, g_Sent.size());
        EXPECT_EQ(3, back->m_Trigger->m_RepetitionCount);
        // The coroutine is still alive after the limit is reached, which is how the test tells a
        // refused test from a stopped timer.
        EXPECT_EQ(1, LiveCoroutines());
        // A manual call is refused at the limit too.
        va::AnalyticsEventTracker_TriggerEvent(back);
        EXPECT_EQ(3u, g_Sent.size());
    }

    TEST_F(AnalyticsEventTrackerTest, ANegativeLimitNeverLimitsTheTestButEndsTheTimerAfterItsFirstStep)
    {
        Trigger().m_Kind = va::TriggerKind::Timer;
        Trigger().m_InitTime = 0.0f;
        Trigger().m_RepeatTime = 0.0f;
        Trigger().m_Repetitions = -1;
        UseRules({kPassing});
        va::AnalyticsEventTracker* back = Load();
        for (int frame = 0; frame < 4; ++frame)
            RunFrame();
        // The first step sends and the coroutine then ends, so the three further frames add
        // nothing.
        EXPECT_EQ(1u, g_Sent.size());
        EXPECT_EQ(0, LiveCoroutines());
        for (int call = 0; call < 5; ++call)
            va::AnalyticsEventTracker_TriggerEvent(back);
        // One event from the timer plus five manual calls makes 6. The count stays at 0 because
        // successful tests are not counted under a negative limit.
        EXPECT_EQ(6u, g_Sent.size());
        EXPECT_EQ(0, back->m_Trigger->m_RepetitionCount);
    }

    TEST_F(AnalyticsEventTrackerTest, TimerPacing)
    {
        struct Case
        {
            float initTime;
            float repeatTime;
            // Running totals, not events per frame: {1, 1, 1, 2, 2} means one event in the first
            // frame and one in the fourth.
            std::vector<size_t> sentAfterFrame;  // frames of 0.1 s, the first is the start frame
        };
        // In the second case the event of frame 1 starts a wait of 0.25 s. Frames 2 and 3 come 0.1
        // and 0.2 s later and are too early; frame 4, at 0.3 s, sends. Frame 5 is just 0.1 s into
        // the next wait.
        const Case cases[] = {
            {0.0f, 0.0f, {1, 2, 3, 4, 5}},       // every frame from the start frame
            {0.0f, 0.25f, {1, 1, 1, 2, 2}},      // at once, then after 0.25 s
            {0.15f, 0.0f, {0, 0, 1, 2, 3}},      // the wait, begun at 0.1 s, ends in the third frame
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.initTime) + " " + std::to_string(c.repeatTime));
            // Cleared before Load, since the totals of a case must start at zero.
            g_Sent.clear();
            Trigger().m_Kind = va::TriggerKind::Timer;
            Trigger().m_InitTime = c.initTime;
            Trigger().m_RepeatTime = c.repeatTime;
            va::AnalyticsEventTracker* back = Load();
            ASSERT_NE(nullptr, back);
            std::vector<size_t> sent;
            for (size_t frame = 0; frame < c.sentAfterFrame.size(); ++frame)
            {
                RunFrame();
                sent.push_back(g_Sent.size());
            }
            EXPECT_EQ(c.sentAfterFrame, sent);
            // The next case's tracker times alone.
            loaded->StopAllCoroutines();
        }
    }

    TEST_F(AnalyticsEventTrackerTest, Operators)
    {
        struct Case
        {
            RuleRecipe rule;
            // Runs after loading, so the case also shows that a rule reads the member's value at
            // the time of the test and not one stored in the file.
            std::function<void(TrackerTarget&)> set;
            bool expected;
        };
        using Op = va::RuleOperator;
        // The returned setter holds its own copy of the value, so it stays valid after this lambda
        // has returned.
        auto number = [](double value) { return [value](TrackerTarget& t) { t.number = value; }; };
        // For cases that use what SetUp or the instance's zeroed fields already provide.
        auto none = [](TrackerTarget&) {};
        // Numbers compare with a small tolerance: 9.99999999 counts as equal to 10, so it passes
        // GreaterThanOrEqual and fails GreaterThan. Number text may have spaces and thousands
        // separators. Between leaves out both ends, BetweenOrEqual includes them. Strings match by
        // exact case and fail the ordering operators even when equal; boolean and enum texts
        // ignore case. For the Vector3 member Equal gives false and NotEqual true, although the
        // text spells its zero value.
        const Case cases[] = {
            {{"number", Op::GreaterThanOrEqual, "System.Double", "10"}, number(9.99999999), true},
            {{"number", Op::GreaterThanOrEqual, "System.Double", "10"}, number(10.5), true},
            {{"number", Op::GreaterThanOrEqual, "System.Double", "10"}, number(9.9), false},
            {{"number", Op::GreaterThan, "System.Double", "10"}, number(9.99999999), false},
            {{"number", Op::LessThanOrEqual, "System.Double", " 1,000.5 "}, number(1000.5), true},
            {{"number", Op::Between, "System.Double", "1", "5"}, number(1), false},
            {{"number", Op::Between, "System.Double", "1", "5"}, number(5), false},
            {{"number", Op::Between, "System.Double", "1", "5"}, number(3), true},
            {{"number", Op::BetweenOrEqual, "System.Double", "1", "5"}, number(1), true},
            {{"number", Op::BetweenOrEqual, "System.Double", "1", "5"}, number(5), true},
            {{"number", Op::BetweenOrEqual, "System.Double", "1", "5"}, number(5.1), false},
            {{"single", Op::LessThan, "System.Single", "0.5"}, [](TrackerTarget& t) { t.single = 0.25f; }, true},
            {{"whole", Op::NotEqual, "System.Int32", "5"}, none, false},
            {{"little", Op::Equal, "System.Int16", "-3"}, [](TrackerTarget& t) { t.little = -3; }, true},
            {{"large", Op::GreaterThan, "System.Int64", "1e9"}, [](TrackerTarget& t) { t.large = 5000000000; }, true},
            {{"text", Op::Equal, "System.String", "hello"}, none, true},
            {{"text", Op::Equal, "System.String", "Hello"}, none, false},
            {{"text", Op::NotEqual, "System.String", "Hello"}, none, true},
            {{"text", Op::GreaterThanOrEqual, "System.String", "hello"}, none, false},
            {{"text", Op::BetweenOrEqual, "System.String", "hello", "hello"}, none, false},
            {{"flag", Op::Equal, "System.Boolean", " TRUE "}, [](TrackerTarget& t) { t.flag = true; }, true},
            {{"flag", Op::GreaterThan, "System.Boolean", "true"}, [](TrackerTarget& t) { t.flag = true; }, false},
            {{"speed", Op::Equal, "System.Enum", "FAST"}, [](TrackerTarget& t) { t.m_Speed = TargetSpeed::Fast; }, true},
            {{"speed", Op::NotEqual, "System.Enum", "fast"}, [](TrackerTarget& t) { t.m_Speed = TargetSpeed::Slow; }, true},
            {{"spot", Op::Equal, "VeltoEngine.Vector3", "(0.0, 0.0, 0.0)"}, none, false},
            {{"spot", Op::NotEqual, "VeltoEngine.Vector3", "(0.0, 0.0, 0.0)"}, none, true},
        };
        // The target is shared by all cases and keeps what earlier ones set, so a case that needs
        // another member value sets it itself.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.rule.path) + " op " + std::to_string(int(c.rule.op)) + " " + c.rule.value);
            Trigger().m_ApplyRules = true;
            va::TrackerRuleList* rules = Trigger().m_Rules;
            // Removes the previous case's rule, so that index 0 of the loaded list is the rule of
            // this case.
            managed::ListClearRaw(rules->m_Rules);
            AddRule(c.rule);
            va::AnalyticsEventTracker* back = Load();
            c.set(*target);
            va::TrackerRule* rule = back->m_Trigger->m_Rules->m_Rules->m_Items->Elements<va::TrackerRule*>()[0];
            // Both outputs start with wrong contents, so the checks below prove that the test
            // resets them, also when its result is false.
            bool error = true;
            managed::String* message = managed::StringNew("stale");
            EXPECT_EQ(c.expected, va::TrackerRule_Test(rule, error, message));
            EXPECT_FALSE(error);
            EXPECT_EQ(nullptr, message);
        }
    }

    TEST_F(AnalyticsEventTrackerTest, AnUntestableRuleWarnsWithItsPositionAndTheObjectsName)
    {
        Trigger().m_LifecycleMoment = va::LifecycleMoment::Start;
        // Any is needed for the event to be sent: the first rule passes while the other two cannot
        // be tested.
        UseRules({kPassing, {nullptr, va::RuleOperator::Equal, "System.Int32", "5"}, kPassing}, va::RuleCombination::Any);
        // The third rule's value is tracked from a member that reads null: it has no value text.
        va::TrackedValue* third = Trigger().m_Rules->m_Rules->m_Items->Elements<va::TrackerRule*>()[2]->m_Value;
        // Turns the third rule's value from fixed text into a tracked member, which gives null
        // once the target's text is cleared below.
        third->m_ValueSource = int32_t(va::ValueSource::TrackedMember);
        third->m_Target->m_Target = target;
        third->m_Target->m_Path = managed::StringNew("text");
        target->text = nullptr;
        Load("Quad");
        // Start runs in the first frame and not during Load, so the event and the warnings appear
        // here.
        RunFrame();
        EXPECT_EQ(1u, g_Sent.size());
        // Positions in the message count from 1: the rule without a target has index 1 and is
        // reported as rule 2.
        EXPECT_TRUE(TrackerLogged(std::string("Analytics event tracker: rule 2 cannot be tested: ") + va::kTrackerRuleTargetMessage +
                                  " (on game object \"Quad\")"));
        // Rule 1 has already satisfied Any, yet rule 3 is reported too, so testing does not stop
        // at the first rule that passes.
        EXPECT_TRUE(TrackerLogged(std::string("rule 3 cannot be tested: ") + va::kTrackerRuleValueMessage));
        // Without a game object the text is left out.
        g_Logged.clear();
        auto* back = reinterpret_cast<va::AnalyticsEventTracker*>(loaded->GetInstance());
        // The result stays true without a game object, which is used for the wording of the
        // warning.
        EXPECT_TRUE(va::TrackerTrigger_Test(back->m_Trigger, nullptr));
        EXPECT_TRUE(TrackerLogged(std::string("rule 2 cannot be tested: ") + va::kTrackerRuleTargetMessage));
        EXPECT_FALSE(TrackerLogged("on game object"));
    }

    TEST_F(AnalyticsEventTrackerTest, MismatchedAndUnparsableValuesRaiseAndSendNothing)
    {
        struct Case
        {
            RuleRecipe rule;
            const char* raised;
        };
        // The first three cases fail on the type: the named type must be that of the member, so a
        // float against System.Int32 raises even for the text "0". The others have the right type
        // and fail while the text is parsed.
        const Case cases[] = {
            {{"single", va::RuleOperator::Equal, "System.Int32", "0"}, "System.InvalidCastException: "},
            {{"whole", va::RuleOperator::Equal, "System.String", "5"}, "System.InvalidCastException: "},
            {{"text", va::RuleOperator::Equal, "System.Enum", "hello"}, "System.InvalidCastException: "},
            {{"whole", va::RuleOperator::Equal, "System.Int32", "abc"}, "System.FormatException: "},
            {{"flag", va::RuleOperator::Equal, "System.Boolean", "yes"}, "System.FormatException: "},
            // Stored without one, the second value reads back empty.
            {{"whole", va::RuleOperator::Between, "System.Int32", "1"}, "System.FormatException: "},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.rule.path + std::string(" ") + c.rule.type + " " + c.rule.value);
            // UseRules appends, so the rule of the previous case has to go first.
            managed::ListClearRaw(Trigger().m_Rules->m_Rules);
            UseRules({c.rule});
            va::AnalyticsEventTracker* back = Load();
            const std::string raised = ManagedRaisedText([&] { va::AnalyticsEventTracker_TriggerEvent(back); });
            // Position 0 means the raised text begins with the exception's type name. If nothing
            // was raised the prefix is not found and the check fails.
            EXPECT_EQ(0u, raised.find(c.raised)) << raised;
            EXPECT_TRUE(g_Sent.empty());
        }
    }

    TEST_F(AnalyticsEventTrackerTest, EachLifecycleMomentFiresOnlyOnItsOwnMessage)
    {
        // Ordered by the numbers of the moments and not by the order of the calls below, so moment
        // 4 maps to steps[3], "disable". A new moment needs its entry at the matching place.
        const char* steps[] = {"awake", "start", "enable", "disable", "pause", "resume", "destroy"};
        for (int32_t moment = 0; moment <= 7; ++moment)
        {
            SCOPED_TRACE("moment " + std::to_string(moment));
            g_Sent.clear();
            Trigger().m_LifecycleMoment = va::LifecycleMoment(moment);
            std::vector<std::string> firedAt;
            // Records the step if anything was sent since the previous note, then clears the list
            // so that each event is credited to a single step.
            auto note = [&](const char* step) {
                if (!g_Sent.empty())
                    firedAt.push_back(step);
                g_Sent.clear();
            };
            // Awake and OnEnable run as the component loads; the enable is noted with the awake.
            va::AnalyticsEventTracker* back = Load();
            // Events sent while loading are counted apart, because at that point Awake and
            // OnEnable cannot be told from each other by step.
            const size_t atLoad = g_Sent.size();
            g_Sent.clear();
            // Awake has already run during Load, so it is invoked a second time to give the
            // "awake" step an event of its own.
            CallMessage(back, "Awake");
            note("awake");
            RunFrame();
            note("start");
            // The component is enabled after loading, so it must be disabled first for the enable
            // that follows to be a change and send its message.
            loaded->SetEnabled(false);
            note("disable");
            loaded->SetEnabled(true);
            note("enable");
            CallPause(back, true);
            note("pause");
            CallPause(back, false);
            note("resume");
            // The moment for disabling expects the "disable" step alone, so this call must bring
            // the destroy message without another disable message.
            loaded->WillDestroyComponent();
            note("destroy");
            if (moment == 0)
            {
                EXPECT_EQ(0u, atLoad);
                EXPECT_TRUE(firedAt.empty());
                continue;
            }
            // Moments 1 and 3, Awake and OnEnable, have each sent one event during Load; the
            // others have sent none by then.
            EXPECT_EQ(moment == 1 || moment == 3 ? 1u : 0u, atLoad);
            EXPECT_EQ(std::vector<std::string>{steps[moment - 1]}, firedAt);
            // The timer kind never fires on a message.
            g_Sent.clear();
            // Changed on the loaded tracker, whose lifecycle moment stays set, so the kind alone
            // must keep the messages from sending.
            back->m_Trigger->m_Kind = va::TriggerKind::Timer;
            CallMessage(back, "Awake");
            CallPause(back, true);
            CallPause(back, false);
            EXPECT_TRUE(g_Sent.empty());
        }
    }

    TEST_F(AnalyticsEventTrackerTest, TheEventCarriesThePayloadsParametersAndAnUnnamedEventIsRefused)
    {
        va::TrackerParamList* parameters = va::TrackerPayload_get_parameters(tracker->m_Payload);
        auto* parameter = static_cast<va::TrackerParam*>(managed::ObjectNew(managed::ClassOf<va::TrackerParam>()));
        va::TrackerParam_ctorName(parameter, managed::StringNew("x"));
        parameter->m_RequirementType = va::kTrackerParamRequired;
        va::TrackedValue* value = NewValue("System.Int32", nullptr);
        // Switched from fixed text to the live member, so the parameter's value is read from the
        // target when the event is sent.
        value->m_ValueSource = int32_t(va::ValueSource::TrackedMember);
        value->m_Target->m_Target = target;
        value->m_Target->m_Path = managed::StringNew("whole");
        parameter->m_Value = value;
        // The raw add takes the address of the element, which for a list of references is the
        // address of the pointer.
        managed::ListAddRaw(parameters->m_Parameters, &parameter);
        va::AnalyticsEventTracker* back = Load();
        va::AnalyticsEventTracker_TriggerEvent(back);
        EXPECT_EQ(std::vector<std::string>{"tracked_event x=5"}, g_Sent);

        // Changes the loaded tracker's payload, not the stored one, so the same component that has
        // just sent now raises.
        va::TrackerPayload_set_name(va::AnalyticsEventTracker_get_payload(back), managed::StringEmpty());
        const std::string raised = ManagedRaisedText([&] { va::AnalyticsEventTracker_TriggerEvent(back); });
        EXPECT_NE(std::string::npos, raised.find(va::kTrackerPayloadNoNameMessage)) << raised;
        // Still the one event from before: the missing name is noticed before anything is sent.
        EXPECT_EQ(1u, g_Sent.size());
    }

    TEST_F(AnalyticsEventTrackerTest, RulesAreAddedAndRemovedByIndex)
    {
        va::TrackerTrigger* trigger = va::TrackerTrigger_New();
        (void)va::TrackerTrigger_AddRule(trigger);
        va::TrackerRule* second = va::TrackerTrigger_AddRule(trigger);
        // The defaults of a fresh rule: no target and the operator Equal. AddRule in the fixture
        // builds on the missing target for recipes without a path.
        EXPECT_EQ(nullptr, second->m_Target);
        EXPECT_EQ(va::RuleOperator::Equal, second->m_Operator);
        va::TrackerTrigger_RemoveRule(trigger, 0);
        ASSERT_EQ(1, trigger->m_Rules->m_Rules->m_Size);
        // The remaining rule moves down to index 0 and is the same object, not a copy.
        EXPECT_EQ(second, trigger->m_Rules->m_Rules->m_Items->Elements<va::TrackerRule*>()[0]);
        // One rule is left, so index 1 is just past the end and must raise.
        EXPECT_EQ(0u, ManagedRaisedText([&] { va::TrackerTrigger_RemoveRule(trigger, 1); }).find("System.ArgumentOutOfRangeException"));
        // A range rule without a second value at all.
        managed::ListClearRaw(Trigger().m_Rules->m_Rules);
        // Tested on the stored tracker without a round trip, so m_Value2 is still null and raises
        // a null reference. After Load the same rule has an empty second value and raises a format
        // error instead, as the test of unparsable values shows.
        AddRule({"whole", va::RuleOperator::BetweenOrEqual, "System.Int32", "1"});
        va::TrackerRule* range = Trigger().m_Rules->m_Rules->m_Items->Elements<va::TrackerRule*>()[0];
        EXPECT_EQ(0u, ManagedRaisedText([&] { (void)va::TrackerRule_Test(range); }).find("System.NullReferenceException"));
    }
}
