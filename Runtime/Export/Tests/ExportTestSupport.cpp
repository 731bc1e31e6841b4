/*
 * Declares the managed test scripts and installs the engine parts they run on. The environment's
 * hooks provide native class implementations first, then install the export layer and run the base
 * start-up, and then register DeclareReceivers as the contents of the script image.
 * DeclareReceivers builds the classes and leaves pointers to them in file-level variables, which
 * the accessor functions hand to the tests; until it has run, those answer null. The script
 * methods report into one shared list in the order in which they run, and nothing here clears it
 * between tests.
 */
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "Runtime/Animation/AnimationClip.h"

#include <map>
#include <utility>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ExportLayer.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace export_fixtures
{
    namespace
    {
        using VeltoEngine::MonoBehaviour;
        managed::Class* g_ReceiverClass = nullptr;
        managed::Class* g_DisableDestroyerClass = nullptr;
        managed::Class* g_AbstractScriptClass = nullptr;
        managed::Class* g_GenericScriptClass = nullptr;
        managed::Class* g_SelfDestroyerClass = nullptr;

        // Ping on a game object named "Root" adds "Root.Ping". The name is read through self and
        // its game object, so both must still be alive when this is called.
        void Record(MonoBehaviour* self, const char* method)
        {
            VeltoEngine::GameObject* gameObject = VeltoEngine::Component_get_gameObject(self);
            Calls().push_back(NativeText(VeltoEngine::Object_GetName(gameObject)) + "." + method);
        }
        void Fire(MonoBehaviour* self) { Record(self, "Fire"); }
        // Differs from Fire only in case, so the recorded entry shows which of the two methods a
        // lookup by name has picked.
        void FireLower(MonoBehaviour* self) { Record(self, "fire"); }
        void FireAll(MonoBehaviour* self) { Record(self, "FireAll"); }
        void Ping(MonoBehaviour* self) { Record(self, "Ping"); }
        void DestroyOnPing(MonoBehaviour* self)
        {
            // Recorded before the destruction, because the entry needs the game object's name.
            Record(self, "DestroyOnPing");
            VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(self));
        }
        void DestroyOnDisable(MonoBehaviour* self)
        {
            Record(self, "OnDisable");
            VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(self));
        }

        // Scripts that destroy themselves or their game object from one early life-cycle message
        // and record every message they get by its name alone.
        constexpr char kAwake[] = "Awake";
        constexpr char kOnEnable[] = "OnEnable";
        constexpr char kStart[] = "Start";
        constexpr char kUpdate[] = "Update";
        constexpr char kOnDisable[] = "OnDisable";
        constexpr char kOnDestroy[] = "OnDestroy";
        // Keyed by the message's text and by whether the whole game object is destroyed. The key
        // holds a string rather than a pointer, so a caller's own "Awake" finds the entry made
        // from kAwake.
        std::map<std::pair<std::string, bool>, managed::Class*> g_EarlyDestroyers;

        // The message is part of the type, which gives each message its own plain function to
        // register. A string literal can't be a template argument of this kind, hence the named
        // arrays above.
        template<const char* Message>
        void RecordMessage(MonoBehaviour*)
        {
            Calls().push_back(Message);
        }
        template<const char* Message, bool WholeGameObject>
        void DestroyIn(MonoBehaviour* self)
        {
            // Uses nothing of self, and comes before the destruction so that the entry is there
            // whatever the destruction sets off.
            Calls().push_back(Message);
            if (WholeGameObject)
                VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(self));
            else
                VeltoEngine::Object_DestroyImmediate(self);
        }
        template<const char* Message, const char* Destroying, bool WholeGameObject, class Builder>
        void DeclareLifeMessage(Builder& klass)
        {
            // Compares the addresses of the arrays, not their text, so both arguments must name
            // the same constant. With kStart as Destroying, "Start" gets the destroying method and
            // the other five messages get the recording one.
            if constexpr (Message == Destroying)
                klass.template InstanceMethod<&DestroyIn<Message, WholeGameObject>>(Message);
            else
                klass.template InstanceMethod<&RecordMessage<Message>>(Message);
        }
        template<const char* Destroying, bool WholeGameObject>
        void DeclareEarlyDestroyer(managed::Image* image)
        {
            // kAwake with true gives "DestroysGameObjectInAwake"; with false,
            // "DestroysSelfInAwake".
            const std::string name = std::string(WholeGameObject ? "DestroysGameObjectIn" : "DestroysSelfIn") + Destroying;
            auto klass = managed::DeclareDerivedClass(image, "ExportTests", name.c_str(), managed::ClassOf<MonoBehaviour>());
            // The messages after the destroying one are declared too, so that the list also shows
            // whether any of them still arrives.
            DeclareLifeMessage<kAwake, Destroying, WholeGameObject>(klass);
            DeclareLifeMessage<kOnEnable, Destroying, WholeGameObject>(klass);
            DeclareLifeMessage<kStart, Destroying, WholeGameObject>(klass);
            DeclareLifeMessage<kUpdate, Destroying, WholeGameObject>(klass);
            DeclareLifeMessage<kOnDisable, Destroying, WholeGameObject>(klass);
            DeclareLifeMessage<kOnDestroy, Destroying, WholeGameObject>(klass);
            g_EarlyDestroyers[{Destroying, WholeGameObject}] = klass.Get();
        }

        void DestroySelfOnDestroy(MonoBehaviour* self)
        {
            Record(self, "OnDestroy");
            // Asks for the destruction of the behaviour from within its own OnDestroy, so the
            // destroying code is entered a second time for the same object.
            VeltoEngine::Object_DestroyImmediate(self);
        }

        // A script's custom wait: keeps waiting while the countdown is above zero, counting it down
        // at each check.
        class CountdownWait : public VeltoEngine::CustomYieldInstruction
        {
        };
        // Shared by all CountdownWait objects, which hold no state of their own: two waits running
        // at once would use up the same count.
        int32_t g_Countdown = 0;
        // The count drops even on the check that ends the wait. From 2 the checks answer true,
        // true, false and leave 1, 0, -1; from 0 the first check already answers false.
        bool CountdownKeepWaiting(CountdownWait*) { return g_Countdown-- > 0; }
        managed::Iterator WaitForCountdown(MonoBehaviour* self)
        {
            // The entry below is added only when the coroutine is resumed after the wait, so its
            // absence means the wait is still going on.
            co_yield managed::ObjectNew(managed::ClassOf<CountdownWait>());
            Record(self, "WaitForCountdown");
        }
        ScriptingClassPtr g_WaiterClass = nullptr;
        ScriptingClassPtr g_RequiredPartClass = nullptr;
        ScriptingClassPtr g_NeedsPartClass = nullptr;

        void DeclareReceivers(managed::Image* image)
        {
            using namespace managed;
            auto receiver = DeclareDerivedClass(image, "ExportTests", "Receiver", ClassOf<MonoBehaviour>());
            receiver.InstanceMethod<&Fire>("Fire");
            receiver.InstanceMethod<&FireLower>("fire");
            receiver.InstanceMethod<&FireAll>("FireAll");
            receiver.InstanceMethod<&Ping>("Ping");
            g_ReceiverClass = receiver.Get();
            auto destroyer = DeclareDerivedClass(image, "ExportTests", "Destroyer", ClassOf<MonoBehaviour>());
            // Answers to "Ping" like the receiver but records "DestroyOnPing", so the entries of
            // the two scripts can be told apart when both get the message.
            destroyer.InstanceMethod<&DestroyOnPing>("Ping");
            auto disableDestroyer = DeclareDerivedClass(image, "ExportTests", "DisableDestroyer", ClassOf<MonoBehaviour>());
            disableDestroyer.InstanceMethod<&DestroyOnDisable>("OnDisable");
            g_DisableDestroyerClass = disableDestroyer.Get();
            // Only these three messages have destroying classes, each in both forms; for any other
            // message EarlyDestroyerClass answers null.
            DeclareEarlyDestroyer<kAwake, false>(image);
            DeclareEarlyDestroyer<kAwake, true>(image);
            DeclareEarlyDestroyer<kOnEnable, false>(image);
            DeclareEarlyDestroyer<kOnEnable, true>(image);
            DeclareEarlyDestroyer<kStart, false>(image);
            DeclareEarlyDestroyer<kStart, true>(image);
            g_AbstractScriptClass = DeclareDerivedClass(image, "ExportTests", "AbstractScript", ClassOf<MonoBehaviour>(), kClassPublic | kClassAbstract).Get();
            // The `1 suffix is the .NET way of naming a generic type with one type parameter.
            g_GenericScriptClass = DeclareClass<MonoBehaviour>(image, "ExportTests", "GenericScript`1", ClassOf<MonoBehaviour>(), kClassPublic, nullptr, 1).Get();
            auto selfDestroyer = DeclareDerivedClass(image, "ExportTests", "SelfDestroyer", ClassOf<MonoBehaviour>());
            selfDestroyer.InstanceMethod<&DestroySelfOnDestroy>("OnDestroy");
            g_SelfDestroyerClass = selfDestroyer.Get();
            auto wait = DeclareClass<CountdownWait>(image, "ExportTests", "CountdownWait", ClassOf<VeltoEngine::CustomYieldInstruction>());
            // Declared under the property getter's name and as virtual, so that code which knows
            // only the base CustomYieldInstruction can reach this version.
            wait.InstanceMethod<&CountdownKeepWaiting>("get_keepWaiting", kMethodPublic | kMethodVirtual);
            auto waiter = DeclareDerivedClass(image, "ExportTests", "Waiter", ClassOf<MonoBehaviour>());
            waiter.InstanceMethod<&WaitForCountdown>("WaitForCountdown");
            g_WaiterClass = waiter.Get();
            // NeedsPart requires a RequiredPart on its game object.
            g_RequiredPartClass = DeclareDerivedClass(image, "ExportTests", "RequiredPart", ClassOf<MonoBehaviour>()).Get();
            Class* requireComponent = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "RequireComponent");
            // The attribute takes the value of g_RequiredPartClass at this point, so RequiredPart
            // has to be declared first.
            g_NeedsPartClass = DeclareDerivedClass(image, "ExportTests", "NeedsPart", ClassOf<MonoBehaviour>())
                                   .Attribute(requireComponent, {g_RequiredPartClass})
                                   .Get();
        }
    }

    std::vector<std::string>& Calls()
    {
        // Built on the first call and kept until the program ends. Callers get the list itself,
        // not a copy, so clearing it through the reference clears it for all the scripts.
        static std::vector<std::string> calls;
        return calls;
    }

    ScriptingClassPtr ReceiverClass() { return g_ReceiverClass; }
    ScriptingClassPtr DisableDestroyerClass() { return g_DisableDestroyerClass; }
    ScriptingClassPtr EarlyDestroyerClass(const char* message, bool wholeGameObject)
    {
        // A lookup with find leaves the map unchanged when the class is missing, where the index
        // operator would add a null entry.
        auto found = g_EarlyDestroyers.find({message, wholeGameObject});
        return found != g_EarlyDestroyers.end() ? found->second : nullptr;
    }
    ScriptingClassPtr AbstractScriptClass() { return g_AbstractScriptClass; }
    ScriptingClassPtr GenericScriptClass() { return g_GenericScriptClass; }
    ScriptingClassPtr SelfDestroyerClass() { return g_SelfDestroyerClass; }
    ScriptingClassPtr WaiterClass() { return g_WaiterClass; }
    ScriptingClassPtr RequiredPartClass() { return g_RequiredPartClass; }
    ScriptingClassPtr NeedsPartClass() { return g_NeedsPartClass; }
    // Set this before the wait starts, since a finished wait leaves the count at -1 and the next
    // one would end at its first check.
    void SetCountdown(int32_t checks) { g_Countdown = checks; }
    int32_t Countdown() { return g_Countdown; }
}

void ExportTestEnvironment::BeforeEngineClasses()
{
    ScriptComponentTestEnvironment::BeforeEngineClasses();
    // Lights created in this environment are the double, whose manager hooks do nothing, so a test
    // can switch one on and off without any real light behind it.
    ProvideEngineClassImplementation(ClassID::Light, ConcreteClassImplementation<EngineBehaviourDouble>());
    ProvideCameraClassImplementation();
    ProvideAnimationClassImplementations();
}

void ExportTestEnvironment::AfterEngineClasses()
{
    InstallExportLayer();
    ScriptComponentTestEnvironment::AfterEngineClasses();
    // After the core module: the receivers derive from its MonoBehaviour.
    managed::RegisterImageContents("Assembly-CSharp.dll", &export_fixtures::DeclareReceivers);
    RegisterAnimationModuleImage();
    // Destroying goes through the engine's rules, as in the player.
    InstallComponentRulesLayer();
    RegisterStaticModules();  // the modules' component requirements, as at engine start
}

managed::String* ManagedText(const char* text) { return managed::StringNew(text); }

std::string NativeText(managed::String* string)
{
    // The marker keeps a null string apart from an empty one, which gives "".
    if (string == nullptr)
        return "<null>";
    // The converted buffer has to be released here, so the text is copied into the result before
    // FreeText.
    char* text = managed::StringToUtf8(string);
    std::string result = text;
    managed::FreeText(text);
    return result;
}
