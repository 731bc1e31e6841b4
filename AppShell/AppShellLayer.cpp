/*
 * Connects the engine to the desktop shell: InstallAppShellLayer fills the engine's service
 * records with function pointers, and the small functions in the unnamed namespace adapt shell
 * calls to the signatures those records take. A record is fetched, changed in the shell's own
 * entries and installed again, so entries the shell does not set keep their values. Control later
 * comes back through the pointers: a presenting device, for instance, calls DevicePresented, which
 * gathers one frame's statistics and passes them to the shell. The state kept here is the bundle
 * folder, which SetAppShellBundleFolder stores and ShellBundleFolder reads on each call.
 */
#include "AppShell/AppShellLayer.h"

#include "AppShell/DeviceFolders.h"
#include "AppShell/DeviceInfo.h"
#include "AppShell/DisplayManager.h"
#include "AppShell/FontCatalogue.h"
#include "AppShell/InputDelivery.h"
#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "AppShell/Keyboard.h"
#include "AppShell/NativeDialog.h"
#include "AppShell/PlatformServices.h"
#include "AppShell/Sensors.h"
#include "AppShell/SystemFonts.h"
#include "AppShell/VeltoAppController.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellInput.h"
#include "Platform/Shell/ShellSystem.h"
#include "ManagedApi/IMGUIModule/IMGUIServices.h"
#include "Modules/TextRendering/TextRenderingServices.h"
#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Files/FilesServices.h"
#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/LayerRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
    // Empty means that no folder was chosen, which sends ShellBundleFolder to the executable's
    // path.
    std::string g_ShellBundleFolder;

    // The folder main chose; before it chose one, the executable's own folder.
    core::string ShellBundleFolder()
    {
        if (!g_ShellBundleFolder.empty())
            return core::string(g_ShellBundleFolder.c_str());
        char buffer[4096];
        // readlink does not write a terminator, so one byte of the buffer is held back for it and
        // set below from the returned length.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        // A failed call gives -1. Both that and an empty link answer an empty folder, and the
        // check must come before length is used as an index.
        if (length <= 0)
            return core::string();
        buffer[length] = '\0';
        // Cutting at the last slash leaves the folder: "/opt/game/player" becomes "/opt/game",
        // without a slash at the end.
        if (char* slash = std::strrchr(buffer, '/'))
            *slash = '\0';
        return core::string(buffer);
    }

    float ShellScreenRefreshRate() { return float(MainScreenRefreshRate()); }

    // The controller is looked up at each call instead of being kept, so the installed pointer
    // stays usable when the controller appears later, changes or goes away.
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
    // The service record holds plain function pointers, so this and the next function stand
    // between it and the member functions of the one DisplayManager. The screen handle, the two
    // output pointers and the result pass through unchanged.
    bool DisplaySystemResolution(void* screen, int32_t* width, int32_t* height)
    {
        return DisplayManager::Instance().SystemResolution(screen, width, height);
    }
    bool DisplayRenderingResolution(void* screen, int32_t* width, int32_t* height)
    {
        return DisplayManager::Instance().RenderingResolution(screen, width, height);
    }
    // The device presents: the shell shows the frame, handed its statistics.
    void DevicePresented()
    {
        // The record lives on this stack frame, so the pointer given to VeltoNotifyPresent is good
        // only during that call. One call here takes one frame's timing, so a second call for the
        // same present would put the statistics out of step with the frames.
        VeltoFrameStats stats;
        FillPresentedFrameStats(stats);
        VeltoNotifyPresent(&stats);
    }

    mtl::DeviceRef ShellMetalDevice() { return VeltoGetMetalDevice(); }
    mtl::BundleRef ShellMetalBundle() { return VeltoGetMetalBundle(); }
    // The layer's device answers both capability questions old systems lack (supportsTextureSampleCount:,
    // the texture descriptor's usage): nothing is added.
    void AddMetalCapabilityShims(const mtl::DeviceRef&) {}
    // The system version "major.minor.patch" packed as major x 10000 + minor x 100 + patch.
    int ShellOSVersionPacked()
    {
        int major = 0, minor = 0, patch = 0;
        // Parts the text lacks keep their 0, and scanning stops at the first character that does
        // not fit: "6.8.0-45-generic" gives 6, 8 and 0, packed as 60800, and "6.8" gives the same.
        // Text that does not start with a number answers 0. A minor or patch number of 100 or more
        // would run into the next field, so packed values compare in order only below that.
        if (std::sscanf(VeltoSystemVersion(), "%d.%d.%d", &major, &minor, &patch) < 1)
            return 0;
        return major * 10000 + minor * 100 + patch;
    }
    // A quarter of the physical memory rounded up to a power of two.
    float ShellVideoMemoryMB()
    {
        const int32_t physical = VeltoPhysicalMemoryMB();
        // 64 bits leave room for the doubling to pass the largest 32-bit size: it can reach
        // 2147483648, which an int32_t cannot hold.
        int64_t rounded = 1;
        while (rounded < physical)
            rounded <<= 1;
        // With 16000 MB the loop stops at 16384 and the answer is 4096; an exact 8192 is not
        // raised and gives 2048. VeltoPhysicalMemoryMB answers 0 when the size is unknown, and
        // then a fixed 256 MB is reported.
        return physical > 0 ? float(rounded / 4) : 256.0f;
    }
    // The engine hands the surface over as an untyped pointer. The cast is not checked, so the
    // caller must pass a VeltoDisplaySurfaceMTL.
    mtl::TextureRef ShellNextDrawable(void* surface) { return VeltoMetalNextDrawable(static_cast<VeltoDisplaySurfaceMTL*>(surface)); }

    void ControllerScreenRequested()
    {
        if (VeltoAppController* controller = VeltoAppController::Get())
            controller->ApplyScreenRequest();
    }

    std::shared_ptr<PlatformView> MainView() { return ShellMainView(); }
    // These forwarders fetch the sensors object at each call and keep no state of their own, so
    // starting and polling act on the same object.
    void StartMotionSensors() { GetShellSensors().StartMotionSensors(); }
    void PollDeviceMotion() { GetShellSensors().PollDeviceMotion(); }
    void PollAccelerometer() { GetShellSensors().PollAccelerometer(); }
    void PollGameControllers() { GetShellSensors().PollGameControllers(); }
    bool GyroAvailable() { return GetShellSensors().IsGyroAvailable(); }
    // The desktop shell always takes keys: from the window system's keyboard in a window, and from
    // the events in SDL's queue without one.
    bool ShellHasKeyboard() { return true; }

    // The debugger-wait dialog: its completion runs once the dialog is dismissed.
    void DebuggerDialog(const char* message, void (*completion)())
    {
        // The message goes out first and the completion, which may be null, is called on this same
        // thread after ShowNativeDialog has returned.
        ShowNativeDialog(message, nullptr);
        if (completion != nullptr)
            completion();
    }
    void OpenURLText(const char* url) { OpenURL(url); }

    // The shell answers null for a folder it cannot name, while the file layer's record takes
    // strings. Null becomes an empty string here, so the three path functions below need no check
    // of their own.
    core::string ShellFolderString(const char* path) { return path != nullptr ? core::string(path) : core::string(); }
    core::string ShellLibraryPath() { return ShellFolderString(appshell::VeltoLibraryPath()); }
    core::string ShellCachesPath() { return ShellFolderString(appshell::VeltoCachesPath()); }
    core::string ShellDocumentsPath() { return ShellFolderString(appshell::VeltoDocumentsPath()); }

    // Taking the array by reference keeps its size in the type, so sizeof gives 256 and not the
    // size of a pointer. At most 255 bytes are copied and the terminator follows: a 300-byte name
    // keeps its first 255 bytes, cut by bytes and not by characters.
    void ShellFontCopy(char (&to)[256], const std::string& from)
    {
        const size_t size = std::min(from.size(), sizeof to - 1);
        std::memcpy(to, from.data(), size);
        to[size] = 0;
    }
    // The text renderer's record of an installed face. A path that does not fit the record would
    // name another file: such a face has no path (the renderer then treats it as not installed).
    TextRendering::SystemFontDescriptor ShellFindSystemFont(const char* family, bool bold, bool italic)
    {
        const SystemFontFace face = FindSystemFont(family, bold, italic);
        TextRendering::SystemFontDescriptor descriptor;
        // The comparison is strict because the terminator needs a byte too: a path of 255 bytes
        // fits, one of 256 does not and leaves the descriptor's initial path in place. The three
        // names below may be shortened, since they do not open a file.
        if (face.path.size() < sizeof descriptor.path)
            ShellFontCopy(descriptor.path, face.path);
        ShellFontCopy(descriptor.fontName, face.fontName);
        ShellFontCopy(descriptor.familyName, face.familyName);
        ShellFontCopy(descriptor.styleName, face.styleName);
        descriptor.bold = face.bold;
        descriptor.italic = face.italic;
        return descriptor;
    }
}

// The system language's font names and the installed system fonts.
static void InstallShellFontServices()
{
    // The current record is read first so that the text services not set here survive the
    // installation.
    TextRenderingServices text = GetTextRenderingServices();
    text.getLanguageStringTable = &GetLanguageStringTable;
    text.findSystemFont = &ShellFindSystemFont;
    InstallTextRenderingServices(text);
}

// The application's folders under the XDG folders, the backup attribute, the native dialog, the
// system language and the clipboard.
static void InstallShellPlatformServices()
{
    FilesServices files = GetFilesServices();
    // The entries are functions, not finished strings, so a bundle folder set after this
    // installation is still the one the file layer gets when it asks.
    files.dataBundlePath = &ShellBundleFolder;
    files.libraryPath = &ShellLibraryPath;
    files.cachesPath = &ShellCachesPath;
    files.documentsPath = &ShellDocumentsPath;
    files.setFileExcludedFromBackup = &VeltoSetExcludeFromBackup;
    InstallFilesServices(files);

    MiscServices misc = GetMiscServices();
    misc.showNativeDialog = &DebuggerDialog;
    // This answer is worked out at its first call and then kept, so a later change of the
    // environment's language does not reach the engine.
    misc.getSystemLanguage = &GetSystemLanguageCodeCached;
    InstallMiscServices(misc);

    IMGUIServices gui = GetIMGUIServices();
    gui.getSystemCopyBuffer = &GetSystemCopyBuffer;
    gui.setSystemCopyBuffer = &SetSystemCopyBuffer;
    InstallIMGUIServices(gui);
}

void FillPresentedFrameStats(VeltoFrameStats& stats)
{
    // Clearing comes first because the function may return before the counters are filled in; they
    // then read as the record's initial values and not as leftovers from an earlier frame.
    stats = VeltoFrameStats();
    // The timing is taken even when there is no device, so each present uses up its timing record
    // and the following call gets the next frame's.
    const PresentFrameStats timing = GetPresentFrameStats();
    stats.frameNumber = timing.frameNumber;
    stats.presentTime = timing.presentTime;
    stats.previousPresentTime = timing.previousPresentTime;
    stats.frameInterval = timing.frameInterval;
    stats.frameStartTime = timing.frameStartTime;
    stats.mainThreadRenderTime = timing.mainThreadRenderTime;
    stats.workerRenderTime = timing.workerRenderTime;
    stats.displaysRendered = int32_t(timing.displaysRendered);
    // The counters of the device that draws: the worker's record when a client is in front of it.
    GfxDevice* device = GetRealGfxDevicePointer();
    // Without a device there are no counters to read, and the caller gets a record with timing
    // alone.
    if (device == nullptr)
        return;
    const GfxDeviceStats& counters = device->GetFrameStats();
    stats.screenMemoryBytes = uint64_t(counters.screen.totalBytes);
    // Three separate byte counters are added up: static vertices, indices and dynamic vertices.
    // With 1000, 200 and 300 bytes the record shows 1500. The upload counts further down stay
    // separate for vertices and indices.
    stats.uploadBytes = uint64_t(counters.vertexUploadBytes + counters.indexUploadBytes + counters.dynamicVertexUploadBytes);
    stats.drawCalls = counters.drawCalls;
    stats.triangles = uint64_t(counters.triangles);
    stats.batches = counters.batches;
    stats.setPassCalls = counters.setPassCalls;
    stats.dynamicBatchedDrawCalls = counters.dynamicBatchedDrawCalls;
    stats.vertices = uint64_t(counters.vertices);
    stats.instancedBatchedDrawCalls = counters.instancedBatchedDrawCalls;
    stats.grabs = counters.grabs;
    stats.shadowCasters = counters.shadowCasters;
    stats.dynamicBatches = counters.dynamicBatches;
    stats.dynamicBatchedMeshes = counters.dynamicBatchedMeshes;
    stats.renderTargetChanges = counters.state.renderTargetChanges;
    stats.vertexUploads = counters.vertexUploads;
    stats.indexUploads = counters.indexUploads;
}

// Each block follows the same steps: get a record, set the shell's entries, install it. Changing
// the local copy has no effect until the matching Install call, so a new entry must be set before
// that call.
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
    // Screen requests go to whichever controller exists when the engine makes them, through
    // ApplyScreenRequest.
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
    // The OpenGL ES and the Metal record get the same present callback, so the shell receives one
    // kind of statistics whichever device draws.
    gles.reportGfxDeviceStatsToAppShell = &DevicePresented;
    InstallGLESServices(gles);

    MetalServices metal = GetMetalServices();
    metal.getMetalDevice = &ShellMetalDevice;
    metal.getMetalBundle = &ShellMetalBundle;
    // The function does nothing, but the entry is still set, which replaces whatever the record
    // held before.
    metal.addMetalCapabilityShims = &AddMetalCapabilityShims;
    metal.initMainDisplayRendering = &VeltoInitMainDisplayRendering;
    metal.getOSVersionPacked = &ShellOSVersionPacked;
    metal.estimateVideoMemoryMB = &ShellVideoMemoryMB;
    metal.mainDisplayCommandQueue = &VeltoMainDisplayCommandQueue;
    metal.mainDisplayColorSurface = &VeltoMainDisplayColorSurface;
    metal.mainDisplayDepthSurface = &VeltoMainDisplayDepthSurface;
    metal.metalNextDrawable = &ShellNextDrawable;
    metal.endFrameRendering = &VeltoEndFrameRendering;
    metal.startFrameRendering = &VeltoStartFrameRendering;
    metal.reportGfxDeviceStatsToAppShell = &DevicePresented;
    metal.rebindMainDisplayBackBuffer = &VeltoRebindMainDisplayBackBuffer;
    metal.getWideColorRequested = &VeltoGetWideColorRequested;
    InstallMetalServices(metal);

    ExportSystemServices system = GetExportSystemServices();
    // This entry is the address of an object and not of a function. GetShellTouchKeyboard
    // therefore runs during the installation, and the object it refers to must live as long as the
    // engine may use the record.
    system.touchKeyboard = &GetShellTouchKeyboard();
    system.getSystemName = &VeltoSystemName;
    system.getSystemVersion = &VeltoSystemVersion;
    system.getDeviceModel = &VeltoDeviceModel;
    system.getDeviceName = &VeltoDeviceName;
    system.getVendorIdentifier = &VeltoVendorIdentifier;
    system.getPhysicalMemoryMB = &VeltoPhysicalMemoryMB;
    system.isGyroAvailable = &GyroAvailable;
    system.openURL = &OpenURLText;
    InstallExportSystemServices(system);
    LoadingServices loading = GetLoadingServices();
    loading.keyboardLostFocus = &VeltoKeyboardLostFocus;
    InstallLoadingServices(loading);

    // No cloud platform serves the player: its progress copies go to a local database.
    GamePlatformServices gamePlatform = GetGamePlatformServices();
    // The three fill calls work on one local record, which is installed once after them, so the
    // engine does not see it half filled.
    GamePlatform::FillLocalCloudDatabase(gamePlatform);
    // No social network or push service either: their stand-ins answer as a signed-out device.
    FillSocialNetworkStandIns(gamePlatform);
    FillPushStandIns(gamePlatform);
    // Set after the fill calls, so the shell's own keyboard and touch answers are the ones that
    // stay.
    gamePlatform.hasKeyboard = &ShellHasKeyboard;
    gamePlatform.hasTouchScreen = &ShellHasTouchScreen;
    InstallGamePlatformServices(gamePlatform);
    InstallShellFontServices();
    InstallShellPlatformServices();
}

namespace
{
    // Constructed during static initialisation, which hands over the layer's name and its
    // installer; the installer is only passed as a pointer here and is not run.
    LayerRegistration s_AppShellLayer({"VeltoAppShell", &InstallAppShellLayer, nullptr, nullptr});
}

// Stores a copy, so the caller's string may go away. An empty folder brings back the executable's
// own folder, and paths already handed out do not change.
void SetAppShellBundleFolder(const std::string& folder) { g_ShellBundleFolder = folder; }
