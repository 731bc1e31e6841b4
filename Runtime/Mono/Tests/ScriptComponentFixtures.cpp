/*
 * Builds the managed classes the tests use as scripts, out of native functions bound to managed
 * method names. RegisterImages hands the runtime one declaring function per fixture image;
 * DeclareScripts then fills g_ScriptClasses, which tests read through GetClasses, so the handles
 * are null until it has run. Most methods report by appending "Class.Message" to Log(), while the
 * argument methods write LastArgument() and the high-volume ones count in Ticks(). Two coroutines
 * and the operation wait work the other way round: they yield whatever object the test has put
 * into SharedCoroutine() or SharedOperation().
 */
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"

#include <limits>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace script_fixtures
{
    namespace
    {
        using VeltoEngine::MonoBehaviour;
        // Written by DeclareScripts. Besides the tests, the coroutine Parent reads it to look up
        // its Child method.
        Classes g_ScriptClasses;

        class EngineEntryClass : public managed::Object
        {
        public:
            int32_t m_Value;
        };
        // Has no MonoBehaviour base, which makes it a class that cannot serve as a component's
        // script.
        class ScriptPlain : public managed::Object
        {
        public:
            int32_t m_Value;
        };
        // Empty on purpose: what makes the managed class generic is the parameter count passed
        // when it is declared.
        class GenericBehaviour : public MonoBehaviour
        {
        };
        class SettingsObject : public VeltoEngine::ScriptableObject
        {
        };

        // The prefix is the class of the object and not the class that declares the method. A
        // DerivedScript instance running the method inherited from BaseScript therefore logs
        // "DerivedScript.BaseOnEnable".
        void Record(managed::Object* self, const char* message)
        {
            Log().push_back(std::string(managed::ClassGetName(managed::ObjectGetClass(self))) + "." + message);
        }

        // InstanceMethod takes the function as a template argument, which leaves no place for a
        // message at run time. Making the message a template parameter gives each one a function
        // of its own.
        template<const char* Message>
        void Recorder(MonoBehaviour* self)
        {
            Record(self, Message);
        }
        // The same for scriptable objects, whose self pointer has a different type.
        template<const char* Message>
        void ObjectRecorder(SettingsObject* self)
        {
            Record(self, Message);
        }

        // Named arrays are required here: a string literal cannot be a template argument, but the
        // address of an object with static storage can.
        constexpr char kAwake[] = "Awake";
        constexpr char kOnEnable[] = "OnEnable";
        constexpr char kStart[] = "Start";
        constexpr char kUpdate[] = "Update";
        constexpr char kLateUpdate[] = "LateUpdate";
        constexpr char kFixedUpdate[] = "FixedUpdate";
        constexpr char kOnDisable[] = "OnDisable";
        constexpr char kOnDestroy[] = "OnDestroy";
        constexpr char kOnGUI[] = "OnGUI";
        // These three texts differ from the method names they are bound to, so the log shows
        // whether the base or the derived method ran.
        constexpr char kBaseOnEnable[] = "BaseOnEnable";
        constexpr char kBaseAwake[] = "BaseAwake";
        constexpr char kDerivedAwake[] = "DerivedAwake";

        // Bound as "Update" although it has a parameter. The distinct text "Update(int)" would
        // show up in the log if the method were run.
        void UpdateWithInt(MonoBehaviour* self, int32_t) { Record(self, "Update(int)"); }
        // The co_return makes the function a coroutine although it never yields, so LateUpdate has
        // an iterator as its return value.
        managed::Iterator LateUpdateEnumerator(MonoBehaviour* self)
        {
            Record(self, "LateUpdate");
            co_return;
        }
        // Split by a yield, so the log tells a Start that was merely begun ("Start.step1") from
        // one that was resumed ("Start.step2").
        managed::Iterator StartEnumerator(MonoBehaviour* self)
        {
            Record(self, "Start.step1");
            co_yield nullptr;
            Record(self, "Start.step2");
        }
        void OnRenderImageOne(MonoBehaviour* self, managed::Object*) { Record(self, "OnRenderImage"); }

        // Records before raising, so the log proves that Awake was entered even though it did not
        // complete.
        void ThrowInAwake(MonoBehaviour* self)
        {
            Record(self, "Awake");
            managed::RaiseByName("System", "InvalidOperationException", "awake failed");
        }
        void DisableInAwake(MonoBehaviour* self)
        {
            Record(self, "Awake");
            // The managed object reaches its native component through m_CachedPtr. The leading ::
            // matters, since the plain name means the managed class here.
            static_cast<::MonoBehaviour*>(self->m_CachedPtr)->SetEnabled(false);
        }

        // The type is written in front of the value, so a test can tell which method received the
        // argument: 5 gives "int 5" here and "long 5" in TakeLong.
        void TakeInt(MonoBehaviour*, int32_t value) { LastArgument() = "int " + std::to_string(value); }
        void TakeLong(MonoBehaviour*, int64_t value) { LastArgument() = "long " + std::to_string(value); }
        void TakeString(MonoBehaviour*, managed::String* value)
        {
            char* text = managed::StringToUtf8(value);
            LastArgument() = std::string("string ") + text;
            // The converted text belongs to the caller and is released once it has been copied
            // into the string.
            managed::FreeText(text);
        }
        void NoArguments(MonoBehaviour*) { LastArgument() = "none"; }

        // Coroutines: each step records "name:n".
        managed::Iterator YieldNull(MonoBehaviour* self)
        {
            Record(self, "YieldNull:1");
            co_yield nullptr;
            Record(self, "YieldNull:2");
            co_yield nullptr;
            Record(self, "YieldNull:3");
        }
        managed::Iterator WaitOneSecond(MonoBehaviour* self)
        {
            Record(self, "WaitOneSecond:1");
            co_yield VeltoEngine::NewWaitForSeconds(1.0f);
            Record(self, "WaitOneSecond:2");
        }
        // An ordering comparison with NaN is false, so a due time computed from this delay can be
        // neither before nor after the clock. The second entry shows whether the wait ended
        // regardless.
        managed::Iterator WaitNaN(MonoBehaviour* self)
        {
            Record(self, "WaitNaN:1");
            co_yield VeltoEngine::NewWaitForSeconds(std::numeric_limits<float>::quiet_NaN());
            Record(self, "WaitNaN:2");
        }
        managed::Iterator WaitFixed(MonoBehaviour* self)
        {
            Record(self, "WaitFixed:1");
            co_yield VeltoEngine::NewWaitForFixedUpdate();
            Record(self, "WaitFixed:2");
        }
        managed::Iterator WaitEnd(MonoBehaviour* self)
        {
            Record(self, "WaitEnd:1");
            co_yield VeltoEngine::NewWaitForEndOfFrame();
            Record(self, "WaitEnd:2");
        }
        // Ends in its first step: the co_return alone makes it a coroutine, and there is no yield
        // to resume from.
        managed::Iterator EndsAtOnce(MonoBehaviour* self)
        {
            Record(self, "EndsAtOnce:1");
            co_return;
        }
        managed::Iterator Child(MonoBehaviour* self)
        {
            Record(self, "Child:1");
            co_yield nullptr;
            Record(self, "Child:2");
        }
        managed::Iterator Parent(MonoBehaviour* self)
        {
            Record(self, "Parent:1");
            // Child is invoked by name on the same object and its iterator is yielded as it is,
            // without being started as a coroutine first. Whether "Parent:2" comes after "Child:2"
            // in the log shows if the parent waited for it.
            co_yield managed::RuntimeInvoke(managed::ClassGetMethodFromName(g_ScriptClasses.coroutines, "Child", 0), self, nullptr, nullptr);
            Record(self, "Parent:2");
        }
        // Raises in the second step, after the yield, so the exception comes out of a resume and
        // not out of the start.
        managed::Iterator Throws(MonoBehaviour* self)
        {
            Record(self, "Throws:1");
            co_yield nullptr;
            managed::RaiseByName("System", "InvalidOperationException", "step failed");
        }
        managed::Iterator WaitOnShared(MonoBehaviour* self)
        {
            Record(self, "WaitOnShared:1");
            // The slot is read when this step runs, so a test has to fill it before then.
            co_yield SharedCoroutine();
            Record(self, "WaitOnShared:2");
        }
        // Counts each yield and logs once at the end; a log entry per yield would add 100000
        // strings. The slot is read anew for each yield.
        managed::Iterator WaitOnSharedOften(MonoBehaviour* self)
        {
            for (int i = 0; i < kSharedCoroutineYields; ++i)
            {
                ++Ticks();
                co_yield SharedCoroutine();
            }
            Record(self, "WaitOnSharedOften:end");
        }
        managed::Iterator WaitOnOperation(MonoBehaviour* self)
        {
            Record(self, "WaitOnOperation:1");
            co_yield SharedOperation();
            Record(self, "WaitOnOperation:2");
        }
        managed::Iterator TakesArgument(MonoBehaviour* self, int32_t value)
        {
            // The temporary string lives until the end of the statement and Record copies it, so
            // passing its c_str is enough. The value 7 is logged as "Coroutines.TakesArgument:7".
            Record(self, ("TakesArgument:" + std::to_string(value)).c_str());
            co_yield nullptr;
        }

        constexpr char kOnWillRenderObject[] = "OnWillRenderObject";
        constexpr char kOnRenderObject[] = "OnRenderObject";
        constexpr char kOnPreCull[] = "OnPreCull";
        constexpr char kOnPreRender[] = "OnPreRender";
        constexpr char kOnPostRender[] = "OnPostRender";
        // A message method in coroutine form: the second entry appears only if the returned
        // iterator is resumed after its yield.
        managed::Iterator BecameVisibleEnumerator(MonoBehaviour* self)
        {
            Record(self, "OnBecameVisible:1");
            co_yield nullptr;
            Record(self, "OnBecameVisible:2");
        }
        void OnApplicationPause(MonoBehaviour* self, bool paused) { Record(self, paused ? "OnApplicationPause(true)" : "OnApplicationPause(false)"); }
        // Takes a string and ignores it; the entry appears in the log only if the method is called
        // in spite of that parameter.
        void OnJointBreakWrongType(MonoBehaviour* self, managed::String*) { Record(self, "OnJointBreak"); }

        // Counts without logging, so a test can run many frames without growing the log.
        void Tick(MonoBehaviour*) { ++Ticks(); }

        void DeclareEngineEntry(managed::Image* image) { managed::DeclareClass<EngineEntryClass>(image, "VeltoEngine", "EngineEntry"); }

        // Each class is built, given its methods and then stored in g_ScriptClasses. A new fixture
        // needs a field in Classes as well as its declaration here. The strings given to
        // InstanceMethod are the names managed lookups use, whatever the native function is
        // called.
        void DeclareScripts(managed::Image* image)
        {
            using namespace managed;
            Classes& c = g_ScriptClasses;
            Class* behaviourBase = ClassOf<MonoBehaviour>();

            auto lifecycle = DeclareDerivedClass(image, "Game", "Lifecycle", behaviourBase);
            lifecycle.InstanceMethod<&Recorder<kAwake>>("Awake");
            lifecycle.InstanceMethod<&Recorder<kOnEnable>>("OnEnable");
            lifecycle.InstanceMethod<&Recorder<kStart>>("Start");
            lifecycle.InstanceMethod<&Recorder<kUpdate>>("Update");
            lifecycle.InstanceMethod<&Recorder<kLateUpdate>>("LateUpdate");
            lifecycle.InstanceMethod<&Recorder<kFixedUpdate>>("FixedUpdate");
            lifecycle.InstanceMethod<&Recorder<kOnDisable>>("OnDisable");
            lifecycle.InstanceMethod<&Recorder<kOnDestroy>>("OnDestroy");
            c.lifecycle = lifecycle;

            // Early and Late differ in name and in this attribute's argument alone, with -5 and 5
            // on either side of zero, so the sequence of their Update entries reflects the order
            // value.
            Class* order = VeltoEngine::DefaultExecutionOrderClass();
            auto early = DeclareDerivedClass(image, "Game", "Early", behaviourBase);
            early.InstanceMethod<&Recorder<kUpdate>>("Update");
            early.Attribute(order, {-5});
            c.early = early;
            auto late = DeclareDerivedClass(image, "Game", "Late", behaviourBase);
            late.InstanceMethod<&Recorder<kUpdate>>("Update");
            late.Attribute(order, {5});
            c.late = late;

            auto rulebreaker = DeclareDerivedClass(image, "Game", "Rulebreaker", behaviourBase);
            rulebreaker.InstanceMethod<&UpdateWithInt>("Update");
            rulebreaker.InstanceMethod<&LateUpdateEnumerator>("LateUpdate");
            rulebreaker.InstanceMethod<&StartEnumerator>("Start");
            rulebreaker.InstanceMethod<&OnRenderImageOne>("OnRenderImage");
            c.rulebreaker = rulebreaker;

            auto base = DeclareDerivedClass(image, "Game", "BaseScript", behaviourBase);
            // DerivedScript declares no OnEnable, so this private method is the one to be found
            // for it, and only by a search that includes the private methods of base classes.
            base.InstanceMethod<&Recorder<kBaseOnEnable>>("OnEnable", kMethodPrivate);
            base.InstanceMethod<&Recorder<kBaseAwake>>("Awake");
            c.base = base;
            auto derived = DeclareDerivedClass(image, "Game", "DerivedScript", base.Get());
            // Has the same name as the base method, so a derived instance should log
            // "DerivedAwake" and not "BaseAwake".
            derived.InstanceMethod<&Recorder<kDerivedAwake>>("Awake");
            c.derived = derived;

            c.abstractScript = DeclareDerivedClass(image, "Game", "AbstractScript", behaviourBase, kClassPublic | kClassAbstract);
            // In .NET metadata the name of a generic class ends in a backtick and its number of
            // type parameters; the suffix and the final argument must agree, here on 1.
            c.genericScript = DeclareClass<GenericBehaviour>(image, "Game", "GenericScript`1", behaviourBase, kClassPublic, nullptr, 1);
            c.plain = DeclareClass<ScriptPlain>(image, "Game", "Plain");

            auto throwing = DeclareDerivedClass(image, "Game", "ThrowingAwake", behaviourBase);
            throwing.InstanceMethod<&ThrowInAwake>("Awake");
            // The later messages are recorded too, so the log shows which of them still reach an
            // instance whose Awake raised.
            throwing.InstanceMethod<&Recorder<kOnEnable>>("OnEnable");
            throwing.InstanceMethod<&Recorder<kStart>>("Start");
            throwing.InstanceMethod<&Recorder<kOnDisable>>("OnDisable");
            c.throwingAwake = throwing;

            auto settings = DeclareClass<SettingsObject>(image, "Game", "Settings", ClassOf<VeltoEngine::ScriptableObject>());
            settings.InstanceMethod<&ObjectRecorder<kAwake>>("Awake");
            settings.InstanceMethod<&ObjectRecorder<kOnEnable>>("OnEnable");
            settings.InstanceMethod<&ObjectRecorder<kOnDisable>>("OnDisable");
            c.settings = settings;

            auto caller = DeclareDerivedClass(image, "Game", "Caller", behaviourBase);
            caller.InstanceMethod<&TakeInt>("TakeInt");
            caller.InstanceMethod<&TakeLong>("TakeLong");
            caller.InstanceMethod<&TakeString>("TakeString");
            caller.InstanceMethod<&NoArguments>("NoArguments");
            c.caller = caller;

            auto coroutines = DeclareDerivedClass(image, "Game", "Coroutines", behaviourBase);
            coroutines.InstanceMethod<&YieldNull>("YieldNull");
            coroutines.InstanceMethod<&WaitOneSecond>("WaitOneSecond");
            coroutines.InstanceMethod<&WaitNaN>("WaitNaN");
            coroutines.InstanceMethod<&WaitFixed>("WaitFixed");
            coroutines.InstanceMethod<&WaitEnd>("WaitEnd");
            coroutines.InstanceMethod<&EndsAtOnce>("EndsAtOnce");
            // Parent looks this method up by exactly this name and with no parameters.
            coroutines.InstanceMethod<&Child>("Child");
            coroutines.InstanceMethod<&Parent>("Parent");
            coroutines.InstanceMethod<&Throws>("Throws");
            coroutines.InstanceMethod<&TakesArgument>("TakesArgument");
            coroutines.InstanceMethod<&WaitOnShared>("WaitOnShared");
            coroutines.InstanceMethod<&WaitOnSharedOften>("WaitOnSharedOften");
            coroutines.InstanceMethod<&WaitOnOperation>("WaitOnOperation");
            c.coroutines = coroutines;

            auto gui = DeclareDerivedClass(image, "Game", "GuiScript", behaviourBase);
            gui.InstanceMethod<&Recorder<kOnGUI>>("OnGUI");
            c.onGUI = gui;

            auto messages = DeclareDerivedClass(image, "Game", "Receiver", behaviourBase);
            messages.InstanceMethod<&Recorder<kOnWillRenderObject>>("OnWillRenderObject");
            messages.InstanceMethod<&Recorder<kOnRenderObject>>("OnRenderObject");
            messages.InstanceMethod<&Recorder<kOnPreCull>>("OnPreCull");
            messages.InstanceMethod<&Recorder<kOnPreRender>>("OnPreRender");
            messages.InstanceMethod<&Recorder<kOnPostRender>>("OnPostRender");
            messages.InstanceMethod<&BecameVisibleEnumerator>("OnBecameVisible");
            messages.InstanceMethod<&OnApplicationPause>("OnApplicationPause");
            messages.InstanceMethod<&OnJointBreakWrongType>("OnJointBreak");
            c.messages = messages;

            auto ticker = DeclareDerivedClass(image, "Game", "Ticker", behaviourBase);
            ticker.InstanceMethod<&Tick>("Update");
            c.ticker = ticker;

            auto disabling = DeclareDerivedClass(image, "Game", "DisablingAwake", behaviourBase);
            disabling.InstanceMethod<&DisableInAwake>("Awake");
            // With both messages recorded, the log shows what a component receives when its own
            // Awake has switched it off.
            disabling.InstanceMethod<&Recorder<kOnEnable>>("OnEnable");
            disabling.InstanceMethod<&Recorder<kOnDisable>>("OnDisable");
            c.disablingAwake = disabling;
        }
    }

    const Classes& GetClasses() { return g_ScriptClasses; }
    std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    // ScriptComponentTest::SetUp clears Log() and LastArgument() but leaves this count alone, so a
    // test has to reset it or compare against a starting value.
    int64_t& Ticks()
    {
        static int64_t ticks = 0;
        return ticks;
    }
    // The fixture's SetUp and TearDown do not reset these two slots. An object left in one stays
    // reachable for the collector, so a test that fills a slot should set it back to null.
    ScriptingObjectPtr g_SharedCoroutine = nullptr;
    ScriptingObjectPtr g_SharedOperation = nullptr;
    ScriptingObjectPtr& SharedOperation() { return g_SharedOperation; }
    ScriptingObjectPtr& SharedCoroutine() { return g_SharedCoroutine; }
    std::string& LastArgument()
    {
        static std::string argument;
        return argument;
    }

    void RegisterImages()
    {
        RegisterCoreModuleImage();
        // The two image names must match entries in the assembly table that
        // CreateWokenScriptManager fills.
        managed::RegisterImageContents("VeltoEngine.dll", &DeclareEngineEntry);
        managed::RegisterImageContents("Assembly-CSharp.dll", &DeclareScripts);
    }
}
