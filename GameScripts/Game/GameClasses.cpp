/*
 * Registers the game's script classes with the managed runtime: RegisterGameScripts runs the
 * engine modules' registrations, then hands the runtime GameDeclareClasses as the function that
 * fills the game's image. The engine's modules come first because the scripts derive from their
 * classes and have fields of those types. A static flag makes a repeated call return at once.
 */
#include "GameScripts/Game/GameScripts.h"

#include "GameScripts/Game/Core/GameEvents.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/Movers.h"
#include "GameScripts/Game/Core/PersistAcrossScenes.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Core/SmallComponents.h"
#include "GameScripts/Game/Core/TestPanels.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Core/WobbleSphere.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/Launcher.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/DebugPanel.h"
#include "GameScripts/Game/Flow/LevelEndScreen.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One line per file of the game's scripts.
    void GameDeclareClasses(managed::Image* image)
    {
        // All groups declare into the same image, and a new group of scripts needs its own line in
        // this list before the runtime knows its classes.
        DeclareLogToolClasses(image);
        DeclareTimeScalerClasses(image);
        DeclareGameEventClasses(image);
        DeclarePersistAcrossScenesClasses(image);
        DeclareMoverClasses(image);
        DeclareWobbleSphereClasses(image);
        DeclareSmallComponentClasses(image);
        DeclareResourceRegistryClasses(image);
        DeclareWebTransferClasses(image);
        DeclareSaveDataClasses(image);
        DeclareGameDefinitionClasses(image);
        DeclareDataStoreClasses(image);
        DeclareDataCloudSyncClasses(image);
        DeclareAnalyticsFacadeClasses(image);
        DeclareLauncherClasses(image);
        DeclareGameDirectorClasses(image);
        DeclareRunModeClasses(image);
        DeclareTargetRunClasses(image);
        DeclareResumeCountdownClasses(image);
        DeclareMenuShortcutClasses(image);
        DeclareAchievementTrackerClasses(image);
        DeclareSocialNetworkClasses(image);
        DeclarePushSchedulerClasses(image);
        // Also fills the class pointers that the AuthSocial constructors use for their lists, so
        // no AuthSocial can be constructed before this has run. It takes MonoBehaviour as a base
        // class, which the core module must have declared by then.
        DeclareAuthSocialClasses(image);
        DeclareSocialProfileClasses(image);
        DeclareTestPanelClasses(image);
        DeclareOptionsPauseClasses(image);
        DeclareDebugPanelClasses(image);
        DeclareLevelEndScreenClasses(image);
    }
}

void RegisterGameScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the registrations run, so a call made from inside one of them returns instead of
    // starting over.
    s_Registered = true;
    RegisterCoreModuleImage();  // the engine's base classes and events are declared first
    // The run's flow has fields of the animation, particle, physics, audio and UI classes.
    RegisterAnimationModuleImage();
    RegisterParticleSystemModuleImage();
    RegisterPhysicsModuleImage();
    RegisterAudioModuleImage();
    RegisterUIToolkitImage();
    RegisterGameCenterModuleImage();  // the leaderboards' social platform
    RegisterWebRequestModuleImage();  // the social network's forms and requests
    // Comes last so that the engine's images are registered by the time the runtime fills this
    // one. Only the function's address is passed; the runtime supplies the image that
    // GameDeclareClasses receives.
    managed::RegisterImageContents("Assembly-CSharp.dll", &GameDeclareClasses);
}
