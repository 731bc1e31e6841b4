#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Misc/Player/PlayerServices.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallEngineEntryLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillEngineEntryLayer(loop);
    InstallPlayerLoopServices(loop);
    SettingsServices settings = GetSettingsServices();
    FillScreenSettingsServices(settings);
    InstallSettingsServices(settings);
    CameraServices cameras = GetCameraServices();
    ExportSystemServices exports = GetExportSystemServices();
    FillDisplayServices(cameras, exports);
    InstallCameraServices(cameras);
    InstallExportSystemServices(exports);

    InputServices input = GetInputServices();
    input.getTouchCount = &GetTouchCount;
    input.getTouchCountExcludingEnded = &GetTouchCountExcludingEnded;
    input.getTouch = &GetTouch;
    InstallInputServices(input);
    PlayerServices player = GetPlayerServices();
    player.releaseTouches = &InputCleanup;
    InstallPlayerServices(player);
    ExportSystemServices system = GetExportSystemServices();
    system.getAcceleration = &GetAcceleration;
    system.getDeviceOrientation = &GetDeviceOrientation;
    InstallExportSystemServices(system);
}

namespace
{
    LayerRegistration s_EngineEntryLayer({"VeltoEngineEntry", &InstallEngineEntryLayer, &CreateIPhoneScreenManager, &ReleaseScreenManager});
}
