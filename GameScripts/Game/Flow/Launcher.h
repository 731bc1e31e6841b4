#pragma once
// Launcher ("Assembly-CSharp.dll", global namespace): the launch scene's manager. Start connects
// the cloud save; when the cloud save's wait ends it calls LoadFirstScene, which loads "Menu" for a
// player who finished the tutorial (preference GameNames::kTutorialDoneKey exactly 1) and "Tutorial" otherwise,
// asynchronously and in place of the launch scene. Without a cloud save Start logs an error and
// loads the first scene itself. Before that, Start chooses the quality level when the player has
// chosen none yet (no "VeltoGraphicsQuality" preference): the software-renderer level on a device
// whose graphics are drawn by the processor, the level the bundle holds otherwise; it logs the level.
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace GameData
{
    inline constexpr const char* kLauncherStartText = "Launcher: start, connecting the cloud save";
    inline constexpr const char* kLauncherTutorialText = "Launcher: the tutorial is not done, loading the tutorial";
    inline constexpr const char* kLauncherNoCloudText = "Launcher: no cloud save manager, loading the first scene";
    inline constexpr const char* kLauncherQualityText = "Launcher: quality level %d";
    inline constexpr const char* kLauncherSoftwareQualityText = "Launcher: quality level %d, the software renderer's";
    inline constexpr const char* kGraphicsQualityKey = "VeltoGraphicsQuality";
}

class Launcher : public SingletonBehaviour<Launcher>
{
};
void Launcher_Start(Launcher* self);
// Whether a graphics device of this name draws on the processor (a software rasterizer).
bool IsSoftwareRendererName(const char* deviceName);
// Chooses the start's quality level as Start does and logs it; the level in use.
int32_t Launcher_ChooseQualityLevel();
// Starts the first scene's load as a routine on the host.
void Launcher_LoadFirstScene(VeltoEngine::MonoBehaviour* host);

void DeclareLauncherClasses(managed::Image* image);
