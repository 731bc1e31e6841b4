// PlayerTests.AnalyticsScript: at Awake it subscribes to AnalyticsSessionInfo.sessionStateChanged
// (logging "AnalyticsScript: session <state> <id> <elapsed> <changed>") and to RemoteSettings.updated
// (logging "AnalyticsScript: prefs greeting <text>", the remote setting "greeting" of the connect
// client's "prefs" store). At Start it sends Analytics.CustomEvent("level_done", {score: 42, mode:
// "timed"}) and logs "AnalyticsScript: Ok" when the answer is Ok ("AnalyticsScript: result <code>"
// otherwise). Every tenth Update logs "AnalyticsScript: update <n> at <ms>" (milliseconds since
// Awake); once the run time has passed, or the stop file its test makes is there (AnalyticsScript.h),
// it logs "AnalyticsScript: done" and quits.
// At Awake it logs "AnalyticsScript: awake at <ms>", the steady clock's milliseconds, which other
// processes of the machine read on the same clock.
#include "Testing/PlayerScripts/AnalyticsScript.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kAnalyticsPrefix = "AnalyticsScript: ";
        void AnalyticsScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew((kAnalyticsPrefix + message).c_str())); }

        // Holds the state of one script: Awake sets all three fields, and Update relies on that,
        // comparing with m_RunMs and testing m_Done from its first call. The start time and the
        // stop file's name are C++ values, so they live outside the managed object, in the two
        // variables below.
        class AnalyticsScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_RunMs;
            bool m_Done;
        };

        // Shared by every instance of the script: a second Awake would move the start time and
        // replace the stop file of the first. Until Awake has set it, AnalyticsScriptMs counts
        // from the clock's own epoch.
        std::chrono::steady_clock::time_point s_AnalyticsAwakeAt;
        std::string s_AnalyticsStopFile;

        // The steady clock never steps back, so a change of the system's time neither ends the run
        // early nor prolongs it. The cast drops fractions: 1999.9 ms gives 1999.
        int64_t AnalyticsScriptMs()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_AnalyticsAwakeAt).count();
        }

        // A slash in the name separates a nested class from the class around it, as in
        // "RemoteSettings/UpdatedHandler". Awake checks the result for null before it builds a
        // delegate from it.
        managed::Class* AnalyticsConnectClass(const char* nameSpace, const char* name)
        {
            return managed::ClassFromName(managed::ImageFromName(VeltoEngine::kVeltoConnectModuleImageName), nameSpace, name);
        }

        // Static for the managed side: it takes no script object, and its four parameters are the
        // count by which Awake looks it up. Change both together.
        void AnalyticsScriptOnSession(int32_t state, int64_t sessionId, int64_t elapsed, bool changed)
        {
            AnalyticsScriptLog("session " + std::to_string(state) + " " + std::to_string(sessionId) + " " + std::to_string(elapsed) + " " +
                               (changed ? "true" : "false"));
        }

        void AnalyticsScriptOnUpdated()
        {
            std::string greeting = "<none>";
            VeltoConnectClient* client = GetVeltoConnectClientPtr();
            VeltoEngine::Analytics::RemoteSettingValue value;
            if (client != nullptr && client->m_RemoteSettings != nullptr && client->m_RemoteSettings->GetValue("greeting", value))
                greeting = value.text.c_str();
            AnalyticsScriptLog("prefs greeting " + greeting);
        }

        void AnalyticsScriptAwake(AnalyticsScript* self)
        {
            // Taken once and before anything else, so that "awake at" and the later update times
            // share one origin: awake at 5000 and "update 10 at 160" put that update at 5160 on
            // the machine's steady clock.
            s_AnalyticsAwakeAt = std::chrono::steady_clock::now();
            AnalyticsScriptLog("awake at " +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(s_AnalyticsAwakeAt.time_since_epoch()).count()));
            self->m_Updates = 0;
            self->m_Done = false;
            // Must come before the run limit, which is worked out with the stop file's name.
            s_AnalyticsStopFile = StopFileFromEnvironment("VELTO_TEST_ANALYTICS_STOP");
            self->m_RunMs = RunLimitMs("VELTO_TEST_ANALYTICS_MS", kAnalyticsScriptDefaultRunMs, kAnalyticsScriptStopFileLimitMs, s_AnalyticsStopFile);
            managed::Class* own = managed::ObjectGetClass(self);
            managed::Class* sessionHandler = AnalyticsConnectClass("VeltoEngine.Analytics", "AnalyticsSessionInfo/SessionStateChangedHandler");
            managed::Class* updatedHandler = AnalyticsConnectClass("VeltoEngine", "RemoteSettings/UpdatedHandler");
            // Leaves without subscribing to either event. The run limit is already set by now, so
            // Update still counts, logs "done" and quits instead of leaving the player running.
            if (sessionHandler == nullptr || updatedHandler == nullptr)
            {
                AnalyticsScriptLog("the analytics classes are missing");
                return;
            }
            // The target is null because both handlers are static. They are found by the name and
            // parameter count under which DeclareAnalyticsScript registers them; a rename there
            // has to be repeated here.
            VeltoEngine::Analytics::AnalyticsSessionInfo_add_sessionStateChanged(
                managed::DelegateNew(sessionHandler, nullptr, managed::ClassGetMethodFromName(own, "OnSession", 4)));
            VeltoEngine::RemoteSettings_add_updated(managed::DelegateNew(updatedHandler, nullptr, managed::ClassGetMethodFromName(own, "OnUpdated", 0)));
        }

        void AnalyticsScriptStart(AnalyticsScript*)
        {
            // "Dictionary`2" is the open generic class with two type parameters; filling them with
            // String and Object gives the Dictionary<string, object> that the event data is passed
            // as.
            managed::Class* definition = managed::GetCoreClass("System.Collections.Generic", "Dictionary`2");
            managed::Class* arguments[] = {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Object")};
            managed::KeyedStoreObject* data = managed::DictionaryNew(managed::ClassInflate(definition, arguments, 2), 2, nullptr);
            int32_t score = 42;
            // The dictionary holds object references, so the integer has to be boxed first; the
            // string "timed" below is a reference already and goes in as it is.
            managed::DictionaryAddRef(data, managed::StringNew("score"), managed::ValueBox(managed::GetCoreClass("System", "Int32"), &score));
            managed::DictionaryAddRef(data, managed::StringNew("mode"), managed::StringNew("timed"));
            const VeltoEngine::Analytics::AnalyticsResult result = VeltoEngine::Analytics::Analytics_CustomEventWithData(managed::StringNew("level_done"), data);
            if (result == VeltoEngine::Analytics::AnalyticsResult::Ok)
                AnalyticsScriptLog("Ok");
            else
                AnalyticsScriptLog("result " + std::to_string(int(result)));
        }

        void AnalyticsScriptUpdate(AnalyticsScript* self)
        {
            // Should further frames run after the quit request, they end here, which keeps "done"
            // to a single line.
            if (self->m_Done)
                return;
            const int32_t update = ++self->m_Updates;
            // Read once, so the logged time and the one compared with the limit are the same.
            const int64_t ms = AnalyticsScriptMs();
            if (update % 10 == 0)
                AnalyticsScriptLog("update " + std::to_string(update) + " at " + std::to_string(ms));
            const bool stopped = StopFileExists(s_AnalyticsStopFile);
            // Whichever comes first ends the run. With a limit of 6000, an update at 5999 goes on
            // and the next one, say at 6015, ends it: the run overshoots by up to a frame.
            if (stopped || ms >= self->m_RunMs)
            {
                self->m_Done = true;
                AnalyticsScriptLog("done");
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareAnalyticsScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<AnalyticsScript>(image, "PlayerTests", "AnalyticsScript", ClassOf<VeltoEngine::MonoBehaviour>());
        // Not serialized, so no values for these come from the scene data; Awake supplies them.
        script.Field("m_Updates", &AnalyticsScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_RunMs", &AnalyticsScript::m_RunMs, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &AnalyticsScript::m_Done, kFieldPrivate | kFieldNotSerialized);
        // The engine finds Awake, Start and Update by these names.
        script.InstanceMethod<&AnalyticsScriptAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&AnalyticsScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&AnalyticsScriptUpdate>("Update", kMethodPrivate);
        // Registered with Method, not InstanceMethod, since the two handlers take no script
        // object; this matches the null target of their delegates.
        script.Method<&AnalyticsScriptOnSession>("OnSession", kMethodPrivate);
        script.Method<&AnalyticsScriptOnUpdated>("OnUpdated", kMethodPrivate);
    }
}
