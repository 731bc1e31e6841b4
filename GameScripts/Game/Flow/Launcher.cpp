#include "GameScripts/Game/Flow/Launcher.h"

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"

namespace ve = VeltoEngine;

namespace
{
    // One asynchronous single-mode load of the scene, yielded once; the engine resumes the routine
    // after the load completed, which ends it.
    managed::Iterator LauncherLoadScene(const char* sceneName)
    {
        co_yield ve::SceneManager_LoadSceneAsync(managed::StringNew(sceneName));
    }

    managed::Object* Launcher_LoadMenuScene(Launcher*) { return LauncherLoadScene(GameNames::kMenuScene).Get(); }
    managed::Object* Launcher_LoadTutorialScene(Launcher*) { return LauncherLoadScene(GameNames::kTutorialScene).Get(); }
}

void Launcher_Start(Launcher* self)
{
    LogTool_Log(GameData::kLauncherStartText, 3, 18);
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
    launcher.InstanceMethod<&Launcher_Start>("Start", kMethodPrivate);
    launcher.Method<&Launcher_LoadFirstScene>("LoadFirstScene");
    launcher.InstanceMethod<&Launcher_LoadMenuScene>("LoadMenuScene", kMethodPrivate).Returns(enumerator);
    launcher.InstanceMethod<&Launcher_LoadTutorialScene>("LoadTutorialScene", kMethodPrivate).Returns(enumerator);
}
