/*
 * Starts the game from the launch scene: settles a quality level, hands over to the cloud save,
 * and loads the first scene in a routine run on a host behaviour. Launcher_Start either connects
 * the cloud save and returns, leaving the load to a later call of Launcher_LoadFirstScene, or
 * makes that call itself when there is no cloud save. The quality choice comes first on both
 * paths, so it is settled before a scene load is requested. The declaring function at the end
 * makes these free functions callable as methods of the managed class.
 */
#include "GameScripts/Game/Flow/Launcher.h"

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace ve = VeltoEngine;

namespace
{
    // One asynchronous single-mode load of the scene, yielded once; the engine resumes the routine
    // after the load completed, which ends it.
    managed::Iterator LauncherLoadScene(const char* sceneName)
    {
        // The routine holds the pointer, not a copy of the text, so the name must outlive it; the
        // callers here pass GameNames constants.
        co_yield ve::SceneManager_LoadSceneAsync(managed::StringNew(sceneName));
    }

    managed::Object* Launcher_LoadMenuScene(Launcher*) { return LauncherLoadScene(GameNames::kMenuScene).Get(); }
    managed::Object* Launcher_LoadTutorialScene(Launcher*) { return LauncherLoadScene(GameNames::kTutorialScene).Get(); }
}

bool IsSoftwareRendererName(const char* deviceName)
{
    // A null name becomes an empty one, which contains none of the words and gives false.
    std::string name = deviceName != nullptr ? deviceName : "";
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes outside ASCII.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // One word anywhere in the lowered name is enough: "Mesa LLVMpipe" becomes "mesa llvmpipe" and
    // gives true.
    for (const char* word : {"llvmpipe", "softpipe", "software"})
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

int32_t Launcher_ChooseQualityLevel()
{
    bool software = false;
    // With a stored preference the device is not looked at and software stays false, so the plain
    // log text is used even on a software renderer.
    if (!ve::PlayerPrefs_HasKey(managed::StringNew(GameData::kGraphicsQualityKey)))
    {
        // The converted text belongs to this function and is released right after the test, so
        // name must not be used below that.
        char* name = managed::StringToUtf8(ve::SystemInfo_get_graphicsDeviceName());
        software = IsSoftwareRendererName(name);
        managed::FreeText(name);
        // Setting the level stores it in the preference: later starts keep it until the player
        // chooses another on the options screen.
        if (software)
            ve::QualitySettings_SetQualityLevel(GameFlow::kSoftwareRendererQualityLevel, false);
    }
    // Read back after the possible change, so the log and the result both give the level in
    // effect.
    const int32_t level = ve::QualitySettings_GetQualityLevel();
    char text[96];
    std::snprintf(text, sizeof text, software ? GameData::kLauncherSoftwareQualityText : GameData::kLauncherQualityText, int(level));
    LogTool_Log(text, 3, 18);
    return level;
}

void Launcher_Start(Launcher* self)
{
    LogTool_Log(GameData::kLauncherStartText, 3, 18);
    (void)Launcher_ChooseQualityLevel();
    DataCloudSync* cloud = DataCloudSync::GetInstance();
    if (!ve::Object_op_Implicit(cloud))
    {
        // Without a cloud save nothing would end the wait: the first scene loads now.
        ve::Debug_LogError(managed::StringNew(GameData::kLauncherNoCloudText));
        Launcher_LoadFirstScene(self);
        return;
    }
    DataCloudSync_Connect(cloud);
}

void Launcher_LoadFirstScene(ve::MonoBehaviour* host)
{
    if (!ve::Object_op_Implicit(host))
        managed::RaiseNullReference("the first scene needs a host to load on");
    // A missing preference counts as 0 and leads to the tutorial, and so does any value other than
    // 1, such as 2.
    const int32_t done = ve::PlayerPrefs_GetInt(managed::StringNew(GameNames::kTutorialDoneKey), 0);
    if (done == 1)
    {
        (void)ve::MonoBehaviour_StartCoroutine(host, LauncherLoadScene(GameNames::kMenuScene).Get());
        return;
    }
    LogTool_LogPlain(GameData::kLauncherTutorialText);
    (void)ve::MonoBehaviour_StartCoroutine(host, LauncherLoadScene(GameNames::kTutorialScene).Get());
}

void DeclareLauncherClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    auto launcher = DeclareClass<Launcher>(image, "", "Launcher", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(launcher);
    // The functions registered through InstanceMethod take the Launcher as their first parameter;
    // LoadFirstScene takes a host behaviour instead, which need not be a Launcher.
    launcher.InstanceMethod<&Launcher_Start>("Start", kMethodPrivate);
    launcher.Method<&Launcher_LoadFirstScene>("LoadFirstScene");
    launcher.InstanceMethod<&Launcher_LoadMenuScene>("LoadMenuScene", kMethodPrivate).Returns(enumerator);
    launcher.InstanceMethod<&Launcher_LoadTutorialScene>("LoadTutorialScene", kMethodPrivate).Returns(enumerator);
}
