#include "ManagedApi/AudioModule/AudioModule.h"

#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        managed::Class* g_ChangeHandlerClass = nullptr;
        // The event's handlers. Static data is a root of the collector, so the delegate stays alive.
        managed::Delegate* g_OnAudioConfigurationChanged = nullptr;

        // Invoke of the handler class: each single delegate in order, as the class library's delegates run.
        void InvokeHandler(managed::Method*, void* target, void** args, void*)
        {
            auto* delegate = static_cast<managed::Delegate*>(static_cast<managed::Object*>(target));
            std::vector<managed::Delegate*> singles;
            if (delegate->m_InvocationList == nullptr)
                singles.push_back(delegate);
            else
                for (size_t i = 0; i < delegate->m_InvocationList->Length(); ++i)
                    singles.push_back(delegate->m_InvocationList->Elements<managed::Delegate*>()[i]);
            for (managed::Delegate* single : singles)
                (void)managed::RuntimeInvoke(single->m_Method, single->m_Target, args, nullptr);  // an exception leaves Invoke
        }

        void ConstructHandler(managed::Delegate* self, managed::Object* target, void* method)
        {
            self->m_Target = target;
            self->m_Method = static_cast<managed::Method*>(method);
        }

        void DeclareAudioModule(managed::Image* image)
        {
            using namespace managed;
            Class* systemObject = GetCoreClass("System", "Object");
            auto settings = DeclareDerivedClass(image, "VeltoEngine", "AudioSettings", systemObject, kClassPublic | kClassSealed);

            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "";
            definition.name = "AudioConfigurationChangeHandler";
            definition.declaringClass = settings.Get();
            definition.parent = GetCoreClass("System", "MulticastDelegate");
            definition.flags = kClassPublic | kClassSealed;
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            ClassBuilder<Delegate> handler(DefineClass(definition));
            handler.InstanceMethod<&ConstructHandler>(".ctor");
            handler.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeHandler, {TypeRef{GetCoreClass("System", "Boolean")}},
                              TypeRef{GetCoreClass("System", "Void")});
            g_ChangeHandlerClass = handler.Get();

            settings.StaticFieldOf("OnAudioConfigurationChanged", &g_OnAudioConfigurationChanged, TypeRef{g_ChangeHandlerClass}, kFieldPrivate);
            settings.Method<&AudioSettings_add_OnAudioConfigurationChanged>("add_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_remove_OnAudioConfigurationChanged>("remove_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged", kMethodPrivate);
            settings.Method<&AudioSettings_InvokeOnAudioManagerUpdate>("InvokeOnAudioManagerUpdate", kMethodPrivate);
        }
    }

    managed::Class* AudioConfigurationChangeHandlerClass() { return g_ChangeHandlerClass; }

    void AudioSettings_add_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateCombine(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_remove_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateRemove(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        managed::Delegate* handlers = g_OnAudioConfigurationChanged;
        if (handlers == nullptr)
            return;
        void* args[] = {&deviceWasChanged};
        (void)managed::DelegateInvoke(handlers, args, nullptr);
    }

    void AudioSettings_InvokeOnAudioManagerUpdate() {}
}

void RegisterAudioModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents("VeltoEngine.AudioModule.dll", &VeltoEngine::DeclareAudioModule);
}
