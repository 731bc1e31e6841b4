// PlayerTests.XRStepsScript, on "Sample": at Awake it attaches counters to the XR engine callbacks
// of the three XR steps, as an XR provider would; in its tenth Update it logs how often each step
// ran and whether the wind step moved the tree wind's update time on, detaches and quits:
// "XRStepsScript: XREarlyUpdate <n> XRUpdate <n> XRFixedUpdate <n> WindUpdate <ran|idle>".
#include "Testing/PlayerScripts/XRStepsScript.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Modules/Wind/TreeWind.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        int s_XRStepsEarlyUpdates = 0;
        int s_XRStepsUpdates = 0;
        int s_XRStepsFixedUpdates = 0;
        void XRStepsCountEarlyUpdate() { ++s_XRStepsEarlyUpdates; }
        void XRStepsCountUpdate() { ++s_XRStepsUpdates; }
        void XRStepsCountFixedUpdate() { ++s_XRStepsFixedUpdates; }

        class XRStepsScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void XRStepsScriptAwake(XRStepsScript* self)
        {
            self->m_Updates = 0;
            XREngineCallbacks& callbacks = GetXREngineCallbacks();
            (void)callbacks.earlyUpdate.Register(&XRStepsCountEarlyUpdate);
            (void)callbacks.update.Register(&XRStepsCountUpdate);
            (void)callbacks.fixedUpdate.Register(&XRStepsCountFixedUpdate);
        }

        void XRStepsScriptUpdate(XRStepsScript* self)
        {
            if (++self->m_Updates != 10)
                return;
            const TreeWindService* wind = GetTreeWindService();
            const bool windRan = wind != nullptr && wind->lastUpdateTime > 0.0f && wind->globalWindTime >= 0.0f;
            const std::string line = "XRStepsScript: XREarlyUpdate " + std::to_string(s_XRStepsEarlyUpdates) + " XRUpdate " +
                                     std::to_string(s_XRStepsUpdates) + " XRFixedUpdate " + std::to_string(s_XRStepsFixedUpdates) +
                                     " WindUpdate " + (windRan ? "ran" : "idle");
            VeltoEngine::Debug_Log(managed::StringNew(line.c_str()));
            XREngineCallbacks& callbacks = GetXREngineCallbacks();
            callbacks.earlyUpdate.Unregister(&XRStepsCountEarlyUpdate);
            callbacks.update.Unregister(&XRStepsCountUpdate);
            callbacks.fixedUpdate.Unregister(&XRStepsCountFixedUpdate);
            VeltoEngine::Application_Quit();
        }
    }

    void DeclareXRStepsScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<XRStepsScript>(image, "PlayerTests", "XRStepsScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &XRStepsScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&XRStepsScriptAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&XRStepsScriptUpdate>("Update", kMethodPrivate);
    }
}
