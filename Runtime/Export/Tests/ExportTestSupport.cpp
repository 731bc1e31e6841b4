#include "Runtime/Export/Tests/ExportTestSupport.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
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

        void Record(MonoBehaviour* self, const char* method)
        {
            VeltoEngine::GameObject* gameObject = VeltoEngine::Component_get_gameObject(self);
            Calls().push_back(NativeText(VeltoEngine::Object_GetName(gameObject)) + "." + method);
        }
        void Fire(MonoBehaviour* self) { Record(self, "Fire"); }
        void FireLower(MonoBehaviour* self) { Record(self, "fire"); }
        void FireAll(MonoBehaviour* self) { Record(self, "FireAll"); }
        void Ping(MonoBehaviour* self) { Record(self, "Ping"); }
        void DestroyOnPing(MonoBehaviour* self)
        {
            Record(self, "DestroyOnPing");
            VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(self));
        }
        void DestroyOnDisable(MonoBehaviour* self)
        {
            Record(self, "OnDisable");
            VeltoEngine::Object_DestroyImmediate(VeltoEngine::Component_get_gameObject(self));
        }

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
            destroyer.InstanceMethod<&DestroyOnPing>("Ping");
            auto disableDestroyer = DeclareDerivedClass(image, "ExportTests", "DisableDestroyer", ClassOf<MonoBehaviour>());
            disableDestroyer.InstanceMethod<&DestroyOnDisable>("OnDisable");
            g_DisableDestroyerClass = disableDestroyer.Get();
        }
    }

    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    ScriptingClassPtr ReceiverClass() { return g_ReceiverClass; }
    ScriptingClassPtr DisableDestroyerClass() { return g_DisableDestroyerClass; }
}

void ExportTestEnvironment::BeforeEngineClasses()
{
    ScriptComponentTestEnvironment::BeforeEngineClasses();
    ProvideEngineClassImplementation(ClassID::Light, ConcreteClassImplementation<EngineBehaviourDouble>());
}

void ExportTestEnvironment::AfterEngineClasses()
{
    InstallExportLayerServices();
    ScriptComponentTestEnvironment::AfterEngineClasses();
    // After the core module: the receivers derive from its MonoBehaviour.
    managed::RegisterImageContents("Assembly-CSharp.dll", &export_fixtures::DeclareReceivers);
    // Destroying goes through the engine's rules, as in the player.
    InstallComponentRulesLayerServices();
    RegisterStaticModules();  // the modules' component requirements, as at engine start
}

managed::String* ManagedText(const char* text) { return managed::StringNew(text); }

std::string NativeText(managed::String* string)
{
    if (string == nullptr)
        return "<null>";
    char* text = managed::StringToUtf8(string);
    std::string result = text;
    managed::FreeText(text);
    return result;
}
