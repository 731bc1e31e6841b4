// The scripts of the player's process tests, "VeltoPlayerTests.dll": only bundles the tests write
// name them. The assembly registers itself when the program starts (the player links this library
// whole), so nothing in the engine or the shell refers to it.
//   PlayerTests.PrefsScript: at Start, logs the preferences and quality level it finds, stores new
//     ones and quits: a second run logs what the first stored.
//   PlayerTests.SystemInfoScript: at Start, logs the graphics device's answers through SystemInfo.
//   PlayerTests.QuitScript: logs its Awake, OnApplicationQuit, the managed quit notice
//     (Application.quitting), OnDisable and OnDestroy, and quits in its third Update; its Awake
//     registers two runtime clean-ups (orders 5 and -5) that print "QuitScript: runtime clean-up
//     <order>" when the core shuts down.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace PlayerTests
{
    namespace
    {
        using managed::StringNew;

        void Log(const std::string& message) { VeltoEngine::Debug_Log(StringNew(message.c_str())); }

        std::string Text(managed::String* string)
        {
            char* utf8 = managed::StringToUtf8(string);
            std::string text = utf8;
            managed::FreeText(utf8);
            return text;
        }

        class PrefsScript : public VeltoEngine::MonoBehaviour
        {
        };

        void PrefsStart(PrefsScript*)
        {
            using namespace VeltoEngine;
            char line[512];
            std::snprintf(line, sizeof line, "PrefsScript: read int=%d float=%g string=%s quality=%d",
                          PlayerPrefs_GetInt(StringNew("test.int"), -1), double(PlayerPrefs_GetFloat(StringNew("test.float"), -1.0f)),
                          Text(PlayerPrefs_GetString(StringNew("test.string"), StringNew("none"))).c_str(), QualitySettings_GetQualityLevel());
            Log(line);
            PlayerPrefs_SetInt(StringNew("test.int"), 42);
            PlayerPrefs_SetFloat(StringNew("test.float"), 2.5f);
            PlayerPrefs_SetString(StringNew("test.string"), StringNew("wired player"));
            QualitySettings_SetQualityLevel(2, false);
            Log("PrefsScript: stored");
            Application_Quit();
        }

        class SystemInfoScript : public VeltoEngine::MonoBehaviour
        {
        };

        void SystemInfoStart(SystemInfoScript*)
        {
            using namespace VeltoEngine;
            char line[1024];
            std::snprintf(line, sizeof line, "SystemInfoScript: device=%s type=%d maxTextureSize=%d renderTargets=%d",
                          Text(SystemInfo_get_graphicsDeviceName()).c_str(), SystemInfo_get_graphicsDeviceType(),
                          SystemInfo_get_maxTextureSize(), SystemInfo_get_supportedRenderTargetCount());
            Log(line);
        }

        class QuitScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void OnQuitting() { Log("QuitScript: quitting"); }

        // The log may be gone when the core's clean-ups run: they print directly.
        void PrintRuntimeCleanup(void* order)
        {
            std::printf("QuitScript: runtime clean-up %d\n", int(reinterpret_cast<intptr_t>(order)));
            std::fflush(stdout);
        }

        void QuitAwake(QuitScript*)
        {
            Log("QuitScript: Awake");
            VeltoEngine::Application_add_quitting(&OnQuitting);
            for (intptr_t order : {5, -5})
                (void)RegisterRuntimeInitializeAndCleanup::Register(nullptr, &PrintRuntimeCleanup, int(order), reinterpret_cast<void*>(order));
        }
        void QuitUpdate(QuitScript* self)
        {
            if (++self->m_Updates != 3)
                return;
            Log("QuitScript: Quit");
            VeltoEngine::Application_Quit();
        }
        void QuitOnApplicationQuit(QuitScript*) { Log("QuitScript: OnApplicationQuit"); }
        void QuitOnDisable(QuitScript*) { Log("QuitScript: OnDisable"); }
        void QuitOnDestroy(QuitScript*) { Log("QuitScript: OnDestroy"); }

        void DeclarePlayerTestAssembly(managed::Image* image)
        {
            using namespace managed;
            auto prefs = DeclareClass<PrefsScript>(image, "PlayerTests", "PrefsScript", ClassOf<VeltoEngine::MonoBehaviour>());
            prefs.InstanceMethod<&PrefsStart>("Start", kMethodPrivate);
            auto info = DeclareClass<SystemInfoScript>(image, "PlayerTests", "SystemInfoScript", ClassOf<VeltoEngine::MonoBehaviour>());
            info.InstanceMethod<&SystemInfoStart>("Start", kMethodPrivate);
            auto quit = DeclareClass<QuitScript>(image, "PlayerTests", "QuitScript", ClassOf<VeltoEngine::MonoBehaviour>());
            quit.Field("m_Updates", &QuitScript::m_Updates, kFieldPrivate);
            quit.InstanceMethod<&QuitAwake>("Awake", kMethodPrivate);
            quit.InstanceMethod<&QuitUpdate>("Update", kMethodPrivate);
            quit.InstanceMethod<&QuitOnApplicationQuit>("OnApplicationQuit", kMethodPrivate);
            quit.InstanceMethod<&QuitOnDisable>("OnDisable", kMethodPrivate);
            quit.InstanceMethod<&QuitOnDestroy>("OnDestroy", kMethodPrivate);
        }

        struct PlayerTestAssemblyRegistration
        {
            PlayerTestAssemblyRegistration()
            {
                RegisterCoreModuleImage();  // the base classes are declared first
                managed::RegisterImageContents("VeltoPlayerTests.dll", &DeclarePlayerTestAssembly);
            }
        };
        const PlayerTestAssemblyRegistration s_Registration;
    }
}
