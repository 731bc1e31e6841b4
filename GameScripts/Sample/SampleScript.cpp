#include "GameScripts/Sample/SampleScript.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace Sample
{
    namespace
    {
        class SampleScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void Log(const char* message) { VeltoEngine::Debug_Log(managed::StringNew(message)); }

        void Awake(SampleScript*) { Log("SampleScript: Awake"); }
        void Start(SampleScript*) { Log("SampleScript: Start"); }
        // Each Update moves the object half a unit along forward turned a quarter about y (to the
        // right) and logs where it stands; the third logs whether it has arrived at (1.5, 0, 0).
        void Update(SampleScript* self)
        {
            using namespace VeltoEngine;
            Log("SampleScript: Update");
            Transform* transform = Component_get_transform(self);
            const Vector3 step = Vector3_op_Multiply(Quaternion_op_MultiplyVector(Quaternion_Euler(0, 90, 0), Vector3_get_forward()), 0.5f);
            Vector3 position = Vector3_op_Addition(Transform_get_position(transform), step);
            Transform_set_position(transform, position);
            Debug_Log(Vector3_ToString(&position));
            if (++self->m_Updates == 3)
                Log(Vector3_op_Equality(Transform_get_position(transform), Vector3{1.5f, 0, 0}) ? "True" : "False");
        }
        void OnApplicationFocus(SampleScript*, bool focus) { Log(focus ? "SampleScript: OnApplicationFocus(True)" : "SampleScript: OnApplicationFocus(False)"); }
        void OnApplicationPause(SampleScript*, bool paused) { Log(paused ? "SampleScript: OnApplicationPause(True)" : "SampleScript: OnApplicationPause(False)"); }

        void DeclareSampleAssembly(managed::Image* image)
        {
            auto script = managed::DeclareClass<SampleScript>(image, "Sample", "SampleScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
            script.Field("m_Updates", &SampleScript::m_Updates, managed::kFieldPrivate);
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
