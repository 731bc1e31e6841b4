#include "AppShell/AppShellLayer.h"

#include "AppShell/DeviceInfo.h"
#include "AppShell/DisplayManager.h"
#include "AppShell/FontCatalogue.h"
#include "AppShell/InputDelivery.h"
#include "AppShell/Keyboard.h"
#include "AppShell/Sensors.h"
#include "AppShell/VeltoAppController.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellSystem.h"
#include "Modules/TextRendering/TextRenderingServices.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    float ShellScreenRefreshRate() { return float(MainScreenRefreshRate()); }

    void ControllerQuit()
    {
        if (VeltoAppController* controller = VeltoAppController::Get())
            controller->Quit();
    }
    void ControllerDestroyDisplayLink()
    {
        if (VeltoAppController* controller = VeltoAppController::Get())
            controller->DestroyDisplayLink();
    }
    bool DisplaySystemResolution(void* screen, int32_t* width, int32_t* height)
    {
        return DisplayManager::Instance().SystemResolution(screen, width, height);
    }
    bool DisplayRenderingResolution(void* screen, int32_t* width, int32_t* height)
    {
        return DisplayManager::Instance().RenderingResolution(screen, width, height);
    }
    // The device presents: the shell shows the frame (its statistics are not read here).
    void DevicePresented() { VeltoNotifyPresent(nullptr); }

    void ControllerScreenRequested()
    {
        if (VeltoAppController* controller = VeltoAppController::Get())
            controller->ApplyScreenRequest();
    }

    std::shared_ptr<PlatformView> MainView() { return ShellMainView(); }
    void StartMotionSensors() { GetShellSensors().StartMotionSensors(); }
    void PollDeviceMotion() { GetShellSensors().PollDeviceMotion(); }
    void PollAccelerometer() { GetShellSensors().PollAccelerometer(); }
    void PollGameControllers() { GetShellSensors().PollGameControllers(); }
    bool GyroAvailable() { return GetShellSensors().IsGyroAvailable(); }
}

// The system language's font names; no system font catalogue on this platform.
static void InstallShellFontServices()
{
    TextRenderingServices text = GetTextRenderingServices();
    text.getLanguageStringTable = &GetLanguageStringTable;
    InstallTextRenderingServices(text);
}

void InstallAppShellLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.getTimeSinceStartup = &GetTimeSinceStartup;
    loop.getScreenRefreshRate = &ShellScreenRefreshRate;
    loop.onTargetFrameRateChanged = &VeltoNotifyFramerateChange;
    InstallPlayerLoopServices(loop);

    EngineEntryServices entry = GetEngineEntryServices();
    entry.quit = &ControllerQuit;
    entry.destroyDisplayLink = &ControllerDestroyDisplayLink;
    entry.screenRequested = &ControllerScreenRequested;
    entry.getDisplaySystemResolution = &DisplaySystemResolution;
    entry.getDisplayRenderingResolution = &DisplayRenderingResolution;
    entry.getMainView = &MainView;
    entry.startMotionSensors = &StartMotionSensors;
    entry.pollDeviceMotion = &PollDeviceMotion;
    entry.pollAccelerometer = &PollAccelerometer;
    entry.pollGameControllers = &PollGameControllers;
    InstallEngineEntryServices(entry);

    GLESServices gles = GetGLESServices();
    gles.reportGfxDeviceStatsToAppShell = &DevicePresented;
    InstallGLESServices(gles);

    ExportSystemServices system = GetExportSystemServices();
    system.touchKeyboard = &GetShellTouchKeyboard();
    system.getSystemName = &VeltoSystemName;
    system.getSystemVersion = &VeltoSystemVersion;
    system.getDeviceModel = &VeltoDeviceModel;
    system.getDeviceName = &VeltoDeviceName;
    system.getVendorIdentifier = &VeltoVendorIdentifier;
    system.getPhysicalMemoryMB = &VeltoPhysicalMemoryMB;
    system.isGyroAvailable = &GyroAvailable;
    InstallExportSystemServices(system);
    LoadingServices loading = GetLoadingServices();
    loading.keyboardLostFocus = &VeltoKeyboardLostFocus;
    InstallLoadingServices(loading);
    InstallShellFontServices();
}

namespace
{
    LayerRegistration s_AppShellLayer({"VeltoAppShell", &InstallAppShellLayer, nullptr, nullptr});
}
