// PlayerTests.PluginMessageScript, on "Sample": at Start a thread of its own finds the player's
// exported VeltoSendMessage, as a native plugin does, and sends "hello" to the method
// OnPluginMessage of "Sample". The receiver logs "PluginMessageScript: received <message>" and quits;
// after 100 frames without a message the script logs "PluginMessageScript: nothing received" and
// quits.
#include "Testing/PlayerScripts/PluginMessageScript.h"

#include <dlfcn.h>

#include <string>
#include <thread>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        void PluginMessageScriptLog(const std::string& message)
        {
            VeltoEngine::Debug_Log(managed::StringNew(("PluginMessageScript: " + message).c_str()));
        }

        // Both fields are set in Start. m_Done marks that one of the two outcomes, message or
        // timeout, has been logged.
        class PluginMessageScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            bool m_Done;
        };

        // dlsym returns an untyped address, so this signature has to match the exported function
        // by hand; the compiler can't check it.
        typedef void (*PluginSendMessage)(const char* objectName, const char* methodName, const char* message);

        // Sends from a second thread but waits for it, so the send has returned before Start ends.
        // The send must therefore not wait for this thread, or both would hang.
        void PluginMessageScriptStart(PluginMessageScript* self)
        {
            self->m_Updates = 0;
            self->m_Done = false;
            bool found = false;
            std::thread plugin([&found] {
                // RTLD_DEFAULT searches the symbols already loaded into the process, so no library
                // name is needed; null means the export wasn't found.
                auto send = reinterpret_cast<PluginSendMessage>(dlsym(RTLD_DEFAULT, "VeltoSendMessage"));
                found = send != nullptr;
                if (send != nullptr)
                    send("Sample", "OnPluginMessage", "hello");
            });
            // The join must come before found is read: it makes the thread's write visible here
            // and keeps the captured local alive while the thread runs.
            plugin.join();
            // This only logs. The run still ends through Update's timeout.
            if (!found)
                PluginMessageScriptLog("the player does not export VeltoSendMessage");
        }

        void PluginMessageScriptReceive(PluginMessageScript* self, managed::String* message)
        {
            char* utf8 = managed::StringToUtf8(message);
            PluginMessageScriptLog(std::string("received ") + utf8);
            // The text was copied into the log string above, so it can be freed here.
            managed::FreeText(utf8);
            // Keeps an Update that still runs after the quit request from logging the timeout.
            self->m_Done = true;
            VeltoEngine::Application_Quit();
        }

        void PluginMessageScriptUpdate(PluginMessageScript* self)
        {
            // Counts 1 to 99 return here and the 100th goes on; once m_Done is set, counting
            // stops.
            if (self->m_Done || ++self->m_Updates < 100)
                return;
            self->m_Done = true;
            PluginMessageScriptLog("nothing received");
            VeltoEngine::Application_Quit();
        }
    }

    void DeclarePluginMessageScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<PluginMessageScript>(image, "PlayerTests", "PluginMessageScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &PluginMessageScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &PluginMessageScript::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&PluginMessageScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&PluginMessageScriptUpdate>("Update", kMethodPrivate);
        // This name must stay equal to the method name that Start sends to.
        script.InstanceMethod<&PluginMessageScriptReceive>("OnPluginMessage", kMethodPrivate);
    }
}
