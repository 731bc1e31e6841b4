// The scripts of the player's process tests, "VeltoPlayerTests.dll": only bundles the tests write
// name them. The assembly registers itself when the program starts (the player links this library
// whole), so nothing in the engine or the shell refers to it.
//   PlayerTests.PrefsScript: at Start, logs the preferences and quality level it finds, stores new
//     ones and quits: a second run logs what the first stored.
//   PlayerTests.SystemInfoScript: at Start, logs the graphics device's answers through SystemInfo.
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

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

        void DeclarePlayerTestAssembly(managed::Image* image)
        {
            using namespace managed;
            auto prefs = DeclareClass<PrefsScript>(image, "PlayerTests", "PrefsScript", ClassOf<VeltoEngine::MonoBehaviour>());
            prefs.InstanceMethod<&PrefsStart>("Start", kMethodPrivate);
            auto info = DeclareClass<SystemInfoScript>(image, "PlayerTests", "SystemInfoScript", ClassOf<VeltoEngine::MonoBehaviour>());
            info.InstanceMethod<&SystemInfoStart>("Start", kMethodPrivate);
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
