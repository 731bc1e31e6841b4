#include "GameScripts/Sample/SampleScript.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace Sample
{
    namespace
    {
        class SampleScript : public VeltoEngine::MonoBehaviour
        {
        };

        void Log(const char* message) { VeltoEngine::Debug_Log(managed::StringNew(message)); }

        void Awake(SampleScript*) { Log("SampleScript: Awake"); }
        void Start(SampleScript*) { Log("SampleScript: Start"); }
        void Update(SampleScript*) { Log("SampleScript: Update"); }
        void OnApplicationFocus(SampleScript*, bool focus) { Log(focus ? "SampleScript: OnApplicationFocus(True)" : "SampleScript: OnApplicationFocus(False)"); }
        void OnApplicationPause(SampleScript*, bool paused) { Log(paused ? "SampleScript: OnApplicationPause(True)" : "SampleScript: OnApplicationPause(False)"); }

        void DeclareSampleAssembly(managed::Image* image)
        {
            auto script = managed::DeclareClass<SampleScript>(image, "Sample", "SampleScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
            script.InstanceMethod<&Awake>("Awake", managed::kMethodPrivate);
            script.InstanceMethod<&Start>("Start", managed::kMethodPrivate);
            script.InstanceMethod<&Update>("Update", managed::kMethodPrivate);
            script.InstanceMethod<&OnApplicationFocus>("OnApplicationFocus", managed::kMethodPrivate);
            script.InstanceMethod<&OnApplicationPause>("OnApplicationPause", managed::kMethodPrivate);
        }
    }
}

void RegisterSampleScripts()
{
    RegisterCoreModuleImage();  // the base classes are declared first
    managed::RegisterImageContents("Assembly-CSharp.dll", &Sample::DeclareSampleAssembly);
}
