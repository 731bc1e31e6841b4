// The binding cache over script components: the script component's test environment with the
// managed runtime, the script field serialization and the test scripts of "AnimatedScripts.dll"
// declared here: "Props" (a float, a bool, an int, an enum, a serializable struct with a float, a plain
// byte and a component reference) and "Plain" (one float).
#include <gtest/gtest.h>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

using namespace jorvane;

// The body double of the root-motion test (ControllerBehaviourTests.cpp): its class before the engine
// classes start, its message handler after.
void ProvideControllerBehaviourTestClasses();
void RegisterControllerBehaviourTestHandlers();

namespace
{
    // Used both to register the image contents and to name the assembly for the fixture. The two
    // have to agree for the script classes to be found.
    constexpr const char* kAssembly = "AnimatedScripts.dll";

    // Embedded by value in Props, so its members are reached through dotted paths such as
    // settings.speed, at an address inside the script instance.
    struct Settings
    {
        float speed;
        int32_t level;
    };
    // Stored as a 32-bit integer, which is why a binding to such a field reports the int type
    // while its bind type is the enum one.
    enum class Mode : int32_t
    {
        kWalk = 0,
        kRun = 1,
    };
    // The tests view a managed instance through this struct, and DeclareScripts takes the fields
    // from its member pointers. A new member needs an entry there before it can be found by name.
    class Props : public VeltoEngine::MonoBehaviour
    {
    public:
        float speed;
        bool flag;
        int32_t count;
        Mode mode;
        Settings settings;
        // A byte is not among the field types that can be animated, so this one serves as the
        // refused case.
        uint8_t raw;
        // Holds the managed wrapper and not the native component. A test has to compare it with
        // the result of GetOrCreateScriptingWrapper.
        VeltoEngine::Component* target;
    };
    class Plain : public VeltoEngine::MonoBehaviour
    {
    public:
        float speed;
    };

    // These class pointers are null until DeclareScripts has run. The fixture passes two of them
    // on when it creates its scripts.
    managed::Class* g_Props = nullptr;
    managed::Class* g_Plain = nullptr;
    managed::Class* g_Receiver = nullptr;

    // Receives animation events: each method logs what it got.
    class Receiver : public VeltoEngine::MonoBehaviour
    {
    };
    // One log shared by the event handlers and the dirty delegate. It lives for the whole run, so
    // a test has to clear it before it compares the contents.
    std::vector<std::string>& Received()
    {
        static std::vector<std::string> received;
        return received;
    }
    void OnNone(Receiver*) { Received().push_back("none"); }
    // std::to_string prints a float with six decimals, so 2.5 is logged as "float 2.500000".
    void OnFloat(Receiver*, float value) { Received().push_back("float " + std::to_string(value)); }
    void OnInt(Receiver*, int32_t value) { Received().push_back("int " + std::to_string(value)); }
    // The number is logged and not a name, because events can deliver values without an
    // enumerator, such as 7.
    void OnMode(Receiver*, Mode value) { Received().push_back("mode " + std::to_string(int32_t(value))); }
    void OnText(Receiver*, managed::String* text)
    {
        // The text is allocated by the runtime. It is copied into the log entry before FreeText
        // releases it.
        char* utf8 = managed::StringToUtf8(text);
        Received().push_back(std::string("text ") + utf8);
        managed::FreeText(utf8);
    }
    void OnObject(Receiver*, VeltoEngine::Object* object) { Received().push_back(object != nullptr ? "object" : "object null"); }
    void OnEvent(Receiver*, VeltoEngine::AnimationEvent* event)
    {
        // Writes two fields, so the test can tell that the event object was filled from the fired
        // event and not merely created.
        Received().push_back(event != nullptr ? "event " + std::to_string(event->m_IntParameter) + " source " + std::to_string(event->m_Source) : "event null");
    }
    // This and OnGameObject have signatures that events cannot serve. An entry from either would
    // mean that a refused call went through.
    void OnTwo(Receiver*, int32_t, int32_t) { Received().push_back("two"); }
    void OnGameObject(Receiver*, VeltoEngine::GameObject*) { Received().push_back("game object"); }
    // The dirty delegate of an override controller's script side.
    void OnControllerDirty() { Received().push_back("dirty"); }

    // Declares the script classes in order of use: Settings and Mode come before Props because its
    // fields refer to their classes, and Mode also before the receiver's OnMode. The base classes
    // are looked up by name, so the core module image must already be registered.
    void DeclareScripts(managed::Image* image)
    {
        using namespace managed;
        Image* module = ImageFromName("VeltoEngine.CoreModule.dll");
        Class* monoBehaviour = ClassFromName(module, "VeltoEngine", "MonoBehaviour");
        Class* component = ClassFromName(module, "VeltoEngine", "Component");
        auto settings = DeclareValueType<Settings>(image, "Anim", "Settings", kClassPublic | kClassSealed | kClassSerializable);
        settings.Field("speed", &Settings::speed);
        settings.Field("level", &Settings::level);
        auto mode = DeclareEnum<Mode>(image, "Anim", "Mode");
        auto props = DeclareClass<Props>(image, "Anim", "Props", monoBehaviour);
        props.Field("speed", &Props::speed);
        props.Field("flag", &Props::flag);
        props.Field("count", &Props::count);
        // FieldOf gets the managed type spelled out. That is needed for the enum, the struct and
        // the component reference, where the declared class matters and not just the C++ member.
        props.FieldOf("mode", &Props::mode, TypeRef{mode.Get()});
        props.FieldOf("settings", &Props::settings, TypeRef{settings.Get()});
        props.Field("raw", &Props::raw);
        props.FieldOf("target", &Props::target, TypeRef{component});
        auto plain = DeclareClass<Plain>(image, "Anim", "Plain", monoBehaviour);
        plain.Field("speed", &Plain::speed);
        g_Props = props.Get();
        g_Plain = plain.Get();
        auto receiver = DeclareClass<Receiver>(image, "Anim", "Receiver", monoBehaviour);
        receiver.InstanceMethod<&OnNone>("OnNone");
        receiver.InstanceMethod<&OnFloat>("OnFloat");
        receiver.InstanceMethod<&OnInt>("OnInt");
        // Param names the managed class of the argument. The event code chooses what to pass by
        // the parameter's type, so this has to be the enum's own class.
        receiver.InstanceMethod<&OnMode>("OnMode").Param(0, mode.Get());
        receiver.InstanceMethod<&OnText>("OnText");
        receiver.InstanceMethod<&OnObject>("OnObject").Param(0, ClassFromName(module, "VeltoEngine", "Object"));
        // AnimationEvent lives in the animation module, so that image has to be registered before
        // these contents are declared.
        receiver.InstanceMethod<&OnEvent>("OnEvent").Param(0, ClassFromName(ImageFromName("VeltoEngine.AnimationModule.dll"), "VeltoEngine", "AnimationEvent"));
        receiver.InstanceMethod<&OnTwo>("OnTwo");
        receiver.InstanceMethod<&OnGameObject>("OnGameObject").Param(0, ClassFromName(module, "VeltoEngine", "GameObject"));
        g_Receiver = receiver.Get();
        // Registered with Method and not InstanceMethod, since the function takes no receiver. The
        // dirty delegate can therefore be created without a target.
        receiver.Method<&OnControllerDirty>("OnControllerDirty");
    }

    // Prepares the process for the tests in two stages: implementations have to be provided before
    // the engine classes start, while images and handlers are registered once those classes exist.
    class ScriptFieldBindingEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            // The controllers and clips of the controller playable's behaviour tests, and the override
            // controller's script side.
            ProvideAnimationClassImplementations();
            ProvideControllerBehaviourTestClasses();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            // Comes before the script image because the receiver's OnEvent refers to a class from
            // this module.
            RegisterAnimationModuleImage();
            // Passes the function that declares the classes, and with it fills the three class
            // pointers used by the tests.
            managed::RegisterImageContents(kAssembly, &DeclareScripts);
            InitializeManagedSerialization();
            RegisterControllerBehaviourTestHandlers();
        }
        void TearDown() override
        {
            // Undone in reverse order: the serialization goes first, while what the base
            // environment set up still exists.
            CleanupManagedSerialization();
            ScriptComponentTestEnvironment::TearDown();
        }
    };

    // Gives each test a new binding cache and one game object carrying two different scripts, so
    // bindings have to pick the right component by script and not by type alone.
    class ScriptFieldBindingTest : public ScriptComponentTest
    {
    protected:
        ScriptFieldBindingTest() : ScriptComponentTest({kAssembly, "VeltoEngine.AnimationModule.dll"}) {}
        void SetUp() override
        {
            // The base fixture goes first. The cache and the objects below are built on what it
            // prepares.
            ScriptComponentTest::SetUp();
            CreateGenericBindingCache();
            cache = GetGenericBindingCache();
            propsScript = CreateMonoScriptForClass(g_Props);
            plainScript = CreateMonoScriptForClass(g_Plain);
            animated = NewGameObject("Animated");
            props = Script(animated, g_Props, propsScript);
            plain = Script(animated, g_Plain, plainScript);
        }
        void TearDown() override
        {
            // The cache is dropped before the base fixture tears down, because its tables refer to
            // script classes.
            DestroyGenericBindingCache();
            ScriptComponentTest::TearDown();
        }
        // Adds the component and then assigns the script asset. The asset's instance id is what a
        // GenericBinding stores, so without the second step no curve would find this component.
        MonoBehaviour* Script(GameObject* gameObject, managed::Class* klass, MonoScript* script)
        {
            MonoBehaviour* behaviour = AddScript(gameObject, klass);
            behaviour->SetScript(script->GetInstanceID());
            return behaviour;
        }
        // Views the managed instance as the struct declared above. Valid only for g_Props
        // instances and only while the component has one.
        Props& PropsFields() const { return *reinterpret_cast<Props*>(props->GetInstance()); }
        Transform& At() const { return *static_cast<Transform*>(animated->GetTransformComponent()); }
        // The empty path means the transform handed to Bind is itself the target. The script id
        // tells the two MonoBehaviours on the object apart, and pptr asks for an object-reference
        // curve instead of a float one.
        GenericBinding PropsBinding(const char* attribute, bool pptr = false) const
        {
            return CreateGenericBinding("", TYPEOF(MonoBehaviour), propsScript->GetInstanceID(), attribute, pptr);
        }

        GenericBindingCache* cache = nullptr;
        MonoScript* propsScript = nullptr;
        MonoScript* plainScript = nullptr;
        GameObject* animated = nullptr;
        MonoBehaviour* props = nullptr;
        MonoBehaviour* plain = nullptr;
    };

    // The script's fields bind by their dotted paths with their types, and values go through the
    // field in the managed instance.
    TEST_F(ScriptFieldBindingTest, ScriptFieldsBindByTheirPathsAndTypes)
    {
        // Checked before PropsFields, which would otherwise form a reference from a null instance.
        ASSERT_NE(nullptr, props->GetInstance());
        struct Case
        {
            const char* attribute;
            int32_t bindType;
            const TypeRecord* type;
            void* address;
        };
        Props& fields = PropsFields();
        // Bind returns the value type, or null if nothing is bound. For the unbound rows the
        // address and the target object have to be null as well. A struct such as settings does
        // not bind as a whole, only its members do.
        const Case cases[] = {
            {"speed", kBoundFloat, TYPEOF_BUILTIN(float), &fields.speed},
            {"flag", kBoundBool, TYPEOF_BUILTIN(bool), &fields.flag},
            {"count", kBoundInt, TYPEOF_BUILTIN(int), &fields.count},
            {"mode", kBoundEnum, TYPEOF_BUILTIN(int), &fields.mode},
            {"settings.speed", kBoundFloat, TYPEOF_BUILTIN(float), &fields.settings.speed},
            {"settings.level", kBoundInt, TYPEOF_BUILTIN(int), &fields.settings.level},
            {"raw", kUnbound, nullptr, nullptr},
            {"settings", kUnbound, nullptr, nullptr},
            {"missing", kUnbound, nullptr, nullptr},
            {"target", kUnbound, nullptr, nullptr},  // an object reference needs an object-reference curve
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            // Declared inside the loop so that a result from the previous case cannot pass for
            // this one.
            BoundCurve out;
            EXPECT_EQ(c.type, cache->Bind(PropsBinding(c.attribute), At(), out));
            EXPECT_EQ(c.bindType, out.bindType);
            // Comparing addresses shows that the curve points straight into the managed instance,
            // at the exact member.
            EXPECT_EQ(c.address, out.targetAddress);
            EXPECT_EQ(c.type != nullptr ? props : nullptr, out.targetObject);
        }
        // The ten lookups above, including those that failed, used one script class and so built
        // one table.
        EXPECT_EQ(1u, cache->GetScriptTableCount()) << "every curve of one script class shares its table";

        BoundCurve speed, flag, count;
        ASSERT_NE(nullptr, cache->Bind(PropsBinding("settings.speed"), At(), speed));
        ASSERT_NE(nullptr, cache->Bind(PropsBinding("count"), At(), count));
        ASSERT_NE(nullptr, cache->Bind(PropsBinding("flag"), At(), flag));
        // Written through the curve and read back in two ways, from the field itself and through
        // the binding.
        EXPECT_TRUE(SetBoundFloatValue(speed, 4.5f));
        EXPECT_EQ(4.5f, fields.settings.speed);
        EXPECT_EQ(4.5f, GetBoundFloatValue(speed));
        // Halves are rounded upwards: 2.5 becomes 3 and -2.5 becomes -2. The value -0.4 becomes 0,
        // which neither flooring nor rounding away from zero would give.
        const std::pair<float, int32_t> counts[] = {{2.5f, 3}, {-2.5f, -2}, {-0.4f, 0}};
        for (const auto& [value, stored] : counts)
        {
            (void)SetBoundFloatValue(count, value);
            EXPECT_EQ(stored, fields.count) << value;
        }
        (void)SetBoundFloatValue(flag, -0.002f);
        // A bool is set by the size of the value and not its sign: -0.002 counts as true, while
        // 0.0005 is close enough to zero to be false.
        EXPECT_TRUE(fields.flag);
        (void)SetBoundFloatValue(flag, 0.0005f);
        EXPECT_FALSE(fields.flag);

        // The other script on the game object has its own table, and its curve its own script.
        BoundCurve other;
        // Same attribute name as a field of Props. Only the script id differs, so it alone must
        // decide which component is bound.
        const GenericBinding plainSpeed = CreateGenericBinding("", TYPEOF(MonoBehaviour), plainScript->GetInstanceID(), "speed", false);
        ASSERT_NE(nullptr, cache->Bind(plainSpeed, At(), other));
        EXPECT_EQ(plain, other.targetObject);
        EXPECT_EQ(2u, cache->GetScriptTableCount());
        // A script id that names no script, or a script the game object lacks, binds nothing.
        const GenericBinding unknown = CreateGenericBinding("", TYPEOF(MonoBehaviour), 987654, "speed", false);
        EXPECT_EQ(nullptr, cache->Bind(unknown, At(), other));
        GameObject* bare = NewGameObject("Bare");
        EXPECT_EQ(nullptr, cache->Bind(PropsBinding("speed"), *static_cast<Transform*>(bare->GetTransformComponent()), other));
        // The curve was bound to the other script earlier, so a failed Bind has to reset it and
        // not leave the old target in place.
        EXPECT_EQ(kUnbound, other.bindType);
    }

    // Only the enum field's curves are discrete; object-reference curves never are.
    TEST_F(ScriptFieldBindingTest, TheEnumFieldIsDiscrete)
    {
        // The flag is set when the binding is created, and the enum type can be learned only
        // through the script. With script id 0 there is no class to ask, so the same name yields
        // 0.
        EXPECT_EQ(1, PropsBinding("mode").isDiscrete);
        EXPECT_EQ(0, PropsBinding("mode", true).isDiscrete);
        EXPECT_EQ(0, PropsBinding("count").isDiscrete);
        EXPECT_EQ(0, PropsBinding("settings.speed").isDiscrete);
        EXPECT_EQ(0, CreateGenericBinding("", TYPEOF(MonoBehaviour), 0, "mode", false).isDiscrete) << "no script";
        BoundCurve mode;
        ASSERT_NE(nullptr, cache->Bind(PropsBinding("mode"), At(), mode));
        EXPECT_TRUE(SetBoundFloatValue(mode, 1.0f));
        // The float 1.0 is stored as the integer 1, which is kRun.
        EXPECT_EQ(Mode::kRun, PropsFields().mode);
    }

    // The object field takes the wrapper of the object with the id and answers whether it changed; an
    // object its class cannot hold leaves it null.
    TEST_F(ScriptFieldBindingTest, TheObjectFieldIsSetByInstanceID)
    {
        BoundCurve target;
        // The answer is the general Object type, although the field is declared as Component. The
        // narrower class is checked when a value is set.
        ASSERT_EQ(TYPEOF(Object), cache->Bind(PropsBinding("target", true), At(), target));
        EXPECT_EQ(kBoundObjectReference, target.bindType);
        Component* transform = static_cast<Component*>(animated->GetTransformComponent());
        EXPECT_TRUE(SetObjectValue(target, transform->GetInstanceID()));
        // Setting by instance id has to store the same wrapper that the engine returns for that
        // component, not a second one.
        EXPECT_EQ(GetOrCreateScriptingWrapper(transform), reinterpret_cast<ScriptingObjectPtr>(PropsFields().target));
        EXPECT_EQ(transform->GetInstanceID(), GetObjectValue(target));
        EXPECT_FALSE(SetObjectValue(target, transform->GetInstanceID())) << "the same object again";
        // The result is true because the field changed from the transform to null. It does not say
        // that the given object was accepted.
        EXPECT_TRUE(SetObjectValue(target, animated->GetInstanceID())) << "a game object is no component";
        EXPECT_EQ(nullptr, PropsFields().target);
        EXPECT_EQ(0, GetObjectValue(target));
        EXPECT_TRUE(SetObjectValue(target, plain->GetInstanceID()));
        EXPECT_EQ(plain->GetInstanceID(), GetObjectValue(target));
        // Id 0 clears the field. Clearing it a second time changes nothing and so answers false.
        EXPECT_TRUE(SetObjectValue(target, 0));
        EXPECT_EQ(nullptr, PropsFields().target);
        EXPECT_FALSE(SetObjectValue(target, 0));
        // A float curve on the object field, or an object-reference curve on a float, binds nothing.
        EXPECT_EQ(nullptr, cache->Bind(PropsBinding("speed", true), At(), target));
    }

    // The script component's own handler (kind 24, "m_Enabled") answers through the cache once
    // registered with it.
    TEST_F(ScriptFieldBindingTest, TheScriptComponentsEnabledHandlerBindsThroughTheCache)
    {
        // The record is what the component registered for its own handler. It is entered by hand
        // here because each test has a newly created cache.
        const AnimationBindingRecord& record = RegisteredAnimationBinding();
        ASSERT_NE(nullptr, record.binding);
        cache->RegisterBindingHandler(record.type, record.kind, record.binding);
        // Created after the registration, since the custom type is looked up at creation. A
        // binding made earlier would not carry 24.
        const GenericBinding enabled = PropsBinding("m_Enabled");
        EXPECT_EQ(24, enabled.customType);
        EXPECT_EQ(0, PropsBinding("speed").customType) << "a field the handler does not take";
        BoundCurve out;
        ASSERT_EQ(TYPEOF_BUILTIN(bool), cache->Bind(enabled, At(), out));
        EXPECT_EQ(props, out.targetObject);
        // For a handler's curve the bind type is the handler's kind, which leads later reads and
        // writes back to that handler and not to a field address.
        EXPECT_EQ(24, out.bindType);
        (void)SetBoundFloatValue(out, 0.0f);
        EXPECT_FALSE(props->GetEnabled());
        EXPECT_TRUE(plain->GetEnabled()) << "the other script keeps its switch";
        EXPECT_EQ(0.0f, GetBoundFloatValue(out));
        (void)SetBoundFloatValue(out, 1.0f);
        EXPECT_TRUE(props->GetEnabled());
        cache->UnregisterBinding(record.type, record.kind);
    }

    // Animation events reach every script of the game object whose class has the method, with the
    // argument its one parameter asks for.
    TEST_F(ScriptFieldBindingTest, AnimationEventsCallEachSignatureWithItsValue)
    {
        ScriptLogCapture log;
        // Two receivers on one object, so a delivered event appears twice in the log. The Props
        // and Plain scripts beside them lack these methods and add nothing.
        MonoBehaviour* first = Script(animated, g_Receiver, CreateMonoScriptForClass(g_Receiver));
        MonoBehaviour* second = Script(animated, g_Receiver, CreateMonoScriptForClass(g_Receiver));
        ASSERT_NE(nullptr, first->GetInstance());
        ASSERT_NE(nullptr, second->GetInstance());
        // The refused flag marks methods that exist but have an unsuitable signature. A missing
        // method is a different case: nothing is called and no refusal is logged.
        struct Case
        {
            const char* function;
            std::vector<std::string> received;
            bool refused;
        } cases[] = {
            {"OnNone", {"none", "none"}, false},
            {"OnFloat", {"float 2.500000", "float 2.500000"}, false},
            {"OnInt", {"int 7", "int 7"}, false},
            {"OnMode", {"mode 7", "mode 7"}, false},
            {"OnText", {"text half", "text half"}, false},
            {"OnObject", {"object", "object"}, false},
            {"OnEvent", {"event 7 source 0", "event 7 source 0"}, false},
            {"OnTwo", {}, true},
            {"OnGameObject", {}, true},
            {"Missing", {}, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.function);
            // Both logs are emptied for each case, because the comparisons below cover the whole
            // log and an exact count.
            Received().clear();
            log.messages.clear();
            // Each parameter is filled in every round, so a handler that receives the wrong one
            // logs a recognisable value: "half", 2.5 or 7.
            AnimationEvent event;
            event.functionName = c.function;
            event.data = "half";
            event.floatParameter = 2.5f;
            event.intParameter = 7;
            // The reference is the transform: an Object, but no GameObject.
            event.objectReferenceParameter = PPtr<Object>(At().GetInstanceID());
            // True also for refused and missing methods. The result tells that the event went to
            // an active object, not that a script handled it.
            EXPECT_TRUE(FireAnimationEvent(event, &At(), nullptr, nullptr, nullptr));
            EXPECT_EQ(c.received, Received());
            const std::string refusal = std::string("Failed to call AnimationEvent ") + c.function + " of class Receiver.\n" +
                                        "The function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.";
            // The count is 2 because both receivers have the method and each reports it.
            EXPECT_EQ(c.refused ? 2 : 0, log.Count(refusal)) << "each script that has the method logs it";
        }
        animated->SetActiveFlagInternal(false);
        Received().clear();
        AnimationEvent event;
        event.functionName = "OnNone";
        EXPECT_FALSE(FireAnimationEvent(event, &At(), nullptr, nullptr, nullptr)) << "an inactive game object gets nothing";
        EXPECT_TRUE(Received().empty());
        // Restores the state that the other scripts on the object were created in.
        animated->SetActiveFlagInternal(true);
    }

    // An override controller that becomes dirty tells its script side, which runs the dirty delegate
    // when one is set; a controller without a managed object has no one to tell.
    TEST_F(ScriptFieldBindingTest, AnInvalidatedOverrideControllerRunsItsScriptsDirtyDelegate)
    {
        AnimatorOverrideController* controller = CreateObjectOfType<AnimatorOverrideController>();
        ASSERT_NE(nullptr, controller);
        Received().clear();
        // No managed object exists yet, so the call has to return without reaching for one.
        controller->Invalidate();
        // Creates the managed side. From here on Invalidate has an object to tell, but its
        // delegate field is still null.
        auto* wrapper = reinterpret_cast<VeltoEngine::AnimatorOverrideController*>(GetOrCreateScriptingWrapper(controller));
        ASSERT_NE(nullptr, wrapper);
        controller->Invalidate();
        EXPECT_TRUE(Received().empty()) << "no delegate is set";

        managed::Class* scriptClass = managed::ObjectGetClass(reinterpret_cast<managed::Object*>(wrapper));
        // The delegate type is fetched by index 0 below, so it must be the only nested type of the
        // class.
        ASSERT_EQ(1, managed::ClassGetNestedTypeCount(scriptClass));
        // The target is null because the method is static, and the last argument asks for the
        // overload without parameters.
        wrapper->OnOverrideControllerDirty = managed::DelegateNew(managed::ClassGetNestedType(scriptClass, 0), nullptr,
                                                                  managed::ClassGetMethodFromName(g_Receiver, "OnControllerDirty", 0));
        controller->Invalidate();
        // The log was cleared at the start, so exactly one entry also shows that the two earlier
        // calls left nothing behind.
        EXPECT_EQ(std::vector<std::string>{"dirty"}, Received());
        DeleteEngineObject(controller);
    }

    // The property evaluator binds the bool, float and nested float fields of the script's class and
    // skips the others; one key writes its value at any time; a null object gets nothing.
    TEST_F(ScriptFieldBindingTest, ThePropertyEvaluatorWritesBoolFloatAndNestedFields)
    {
        auto curve = [](std::initializer_list<std::pair<float, float>> keys) {
            AnimationCurve c;
            for (const auto& key : keys)
                (void)c.AddKey(Keyframe(key.first, key.second));
            return c;
        };
        // Six curves, three of them usable: speed, flag and settings.speed. The int count, the
        // object target and the unknown name have to be passed over without stopping the rest.
        AnimatedPropertyCurveList list;
        list.curves.push_back({"speed", curve({{0.0f, 1.0f}, {1.0f, 3.0f}})});
        list.curves.push_back({"count", curve({{0.0f, 5.0f}})});
        list.curves.push_back({"target", curve({{0.0f, 5.0f}})});
        list.curves.push_back({"flag", curve({{0.0f, -0.002f}})});
        list.curves.push_back({"settings.speed", curve({{0.0f, 7.5f}})});
        list.curves.push_back({"missing", curve({{0.0f, 1.0f}})});
        // Without a list there is nothing to bind, so no evaluator is created.
        EXPECT_EQ(nullptr, CreateAnimatedPropertyEvaluator(nullptr, g_Props));
        IAnimatedPropertyEvaluator* evaluator = CreateAnimatedPropertyEvaluator(&list, g_Props);
        ASSERT_NE(nullptr, evaluator);
        EXPECT_EQ(3u, static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetPropertyCount());
        Props& fields = PropsFields();
        // Differs from the 5 of the count curve, so a write to the skipped field would show.
        fields.count = 2;
        evaluator->Evaluate(nullptr, 0.5f);
        // Takes the bare instance and not the component. The evaluator was built for g_Props, so
        // the object has to be of that class.
        evaluator->Evaluate(&fields, 0.5f);
        // Halfway between the keys 1.0 at time 0 and 3.0 at time 1. The small tolerance allows for
        // rounding in the curve evaluation.
        EXPECT_NEAR(2.0f, fields.speed, 1e-4f);
        EXPECT_TRUE(fields.flag);
        EXPECT_EQ(7.5f, fields.settings.speed);
        EXPECT_EQ(2, fields.count);
        // Far past the only key at time 0, whose value has to hold.
        evaluator->Evaluate(&fields, 20.0f);
        EXPECT_EQ(7.5f, fields.settings.speed);
        // Takes the address of the pointer and sets it to null, so the second call below finds
        // null and does nothing.
        DestroyAnimatedPropertyEvaluator(&evaluator);
        EXPECT_EQ(nullptr, evaluator);
        DestroyAnimatedPropertyEvaluator(&evaluator);
    }
}

// The fixture depends on this environment, since the script classes it creates are declared by the
// callback registered there.
VELTO_TEST_ENVIRONMENT(ScriptFieldBindingEnvironment);
