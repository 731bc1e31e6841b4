/*
 * Loads, corrects and applies the player settings. Transfer moves the values in their stored
 * order, with the splash screen's fields embedded in the same stream; CheckConsistency then brings
 * selected values into range, and AwakeAfterLoad passes the cursor and stack trace modes on to the
 * engine. The query methods turn stored numbers into the codes that the platform layer takes,
 * falling back to a default for values they do not accept. Renamed fields depend on
 * InitializeClass having registered their old names before older data is read. Engine calls go
 * through the services table, whose entries may be null.
 */
#include "Runtime/Misc/Settings/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

// Kept only so that Transfer can recognise the old default in stored data; new settings never
// receive it.
const ColorRGBAf kFormerSplashBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
const ColorRGBAf kSplashBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);

// ---------------------------------------------------------------------------------------------------
// Splash screen

SplashScreenSettings::SplashScreenSettings(PlayerSettings* inOwner) : owner(inOwner), m_SplashScreenLogos(kMemDynamicArray)
{
    // The initialiser list sets just the owner and the logo list's memory label, so Reset supplies
    // the starting values.
    Reset();
}

// The owner pointer is left alone, so a reset splash screen still belongs to the same
// PlayerSettings.
void SplashScreenSettings::Reset()
{
    m_ShowVeltoSplashScreen = true;
    m_ShowVeltoSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = SettingsRect();
    m_SplashScreenBackgroundPortraitUvs = SettingsRect();
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = Texture2DRef();
    m_SplashScreenBackgroundPortrait = Texture2DRef();
    m_SplashScreenBackgroundColor = kSplashBackgroundColor;
    m_VirtualRealitySplashScreen = Texture2DRef();
}

// PlayerSettings::Transfer calls this in the middle of its own fields and after its SetVersion
// call. The version tested below is therefore that of the player settings, not a separate splash
// screen version.
template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    // The upgrade check has to follow this line directly, because DidReadLastProperty refers to
    // the property transferred last. A colour other than the former default is taken as chosen and
    // kept.
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    // The default colour changed with version 13: data that still carries the former default gets
    // the current one.
    if (transfer.IsSafeRead() && transfer.DidReadLastProperty() && transfer.IsOldVersion(12) &&
        m_SplashScreenBackgroundColor == kFormerSplashBackgroundColor)
        m_SplashScreenBackgroundColor = kSplashBackgroundColor;
    transfer.Transfer(m_ShowVeltoSplashScreen, "m_ShowVeltoSplashScreen");
    transfer.Transfer(m_ShowVeltoSplashLogo, "m_ShowVeltoSplashLogo");
    // Padding is part of the stored layout: a reader that goes by position would find the
    // following fields shifted if an Align were moved or dropped.
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    // The list has a variable length, so the Align after it brings the texture references back to
    // a fixed boundary.
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}

// ---------------------------------------------------------------------------------------------------
// Player settings

namespace
{
    const char kDefaultMacAppStoreCategory[] = "public.app-category.games";

    // Fields stored under other names by older versions.
    const char* const kPlayerSettingsRenamedFields[][2] = {
        { "defaultWebScreenWidth", "defaultScreenWidthWeb" },
        { "defaultWebScreenHeight", "defaultScreenHeightWeb" },
        { "iPhoneBundleVersion", "bundleVersion" },
        { "enableHWStatistics", "submitAnalytics" },
        { "preloadShaders", "keepLoadedShadersAlive" },
        { "Override IPod Music", "muteOtherAudioSources" },
        { "singlePassStereoRendering", "m_StereoRenderingPath" },
    };

    // Brings the list to exactly one entry per log type. Existing entries keep their values,
    // missing ones become 1 and surplus ones are cut off the end.
    void ResizeStackTraceTypes(dynamic_array<int32_t>& types)
    {
        // Growing by push_back gives new entries a defined value; the resize below then only ever
        // has to shorten the list. An empty list ends up as all ones.
        while (types.size() < size_t(PlayerSettings::kStackTraceTypeCount))
            types.push_back(1);
        types.resize(PlayerSettings::kStackTraceTypeCount);
    }
}

// The splash screen receives this object while it is still under construction. That works because
// its constructor only stores the pointer and fills its own fields. The stack trace and colour
// gamut lists start empty here and get their defaults in Reset.
PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CloudProjectId(kMemString)
    , m_ProjectName(kMemString)
    , m_OrganizationId(kMemString)
    , m_CompanyName(kMemString)
    , m_ProductName(kMemString)
    , m_SplashScreen(this)
    , m_StackTraceTypes(kMemDynamicArray)
    , m_MacAppStoreCategory(kDefaultMacAppStoreCategory, kMemString)
    , m_BundleVersion("1.0", kMemString)
    , m_PreloadedAssets(kMemDynamicArray)
    , m_ColorGamuts(kMemDynamicArray)
{
}

PlayerSettings::~PlayerSettings() {}

// Restores defaults for the value block, the splash screen, the gamuts, the preloaded assets, the
// store category and the bundle version. The product GUID, the company and product names and the
// cloud project strings are not touched.
void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    // Assigning a fresh object resets every plain value at once, so a field added to
    // PlayerSettingsValues with a default initialiser is covered without a change here.
    m_Values = PlayerSettingsValues();
    m_SplashScreen.Reset();
    // This fixes the length only: entries already in the list keep their modes.
    ResizeStackTraceTypes(m_StackTraceTypes);
    // The list ends with the single entry 0, the gamut that GetBackBufferColorGamut accepts on any
    // display.
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    m_PreloadedAssets.clear();
    m_MacAppStoreCategory.assign(kDefaultMacAppStoreCategory);
    m_BundleVersion.assign("1.0");
}

void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Each stored value out of its range is corrected, with a warning.
    auto correct = [this](auto& value, auto corrected, const char* field) {
        // Values already in range leave here, so valid settings produce no warning.
        if (value == corrected)
            return;
        // Logged before the assignment, while the value still holds what was stored. Both are
        // converted to double so that one log function serves signed and unsigned fields.
        LogCorrectedValue(field, double(value), double(corrected));
        value = corrected;
    };
    // A stored 5 becomes 1 and a stored -1 becomes 0.
    correct(m_Values.m_ActiveColorSpace, std::clamp(m_Values.m_ActiveColorSpace, 0, 1), "m_ActiveColorSpace");
    // The lower bound of 30 also keeps the density positive for GetContentScaleOverride: a stored
    // 0 becomes 30, and 2000 becomes 1000.
    correct(m_Values.targetPixelDensity, std::clamp(m_Values.targetPixelDensity, 30, 1000), "targetPixelDensity");
    // The length is handled apart from the lambda because correcting it means resizing the list,
    // not assigning a number. The old count is logged before the resize changes it.
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
    {
        LogCorrectedValue("m_StackTraceTypes count", double(m_StackTraceTypes.size()), double(kStackTraceTypeCount));
        ResizeStackTraceTypes(m_StackTraceTypes);
    }
    // The field is unsigned, so an upper limit is enough: 150 becomes 100, and 0 is allowed.
    correct(m_Values.xboxOnePresentImmediateThreshold, std::min(m_Values.xboxOnePresentImmediateThreshold, 100u),
            "xboxOnePresentImmediateThreshold");
}

void PlayerSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    const SettingsServices& services = GetSettingsServices();
    // The mode is a set of bits, hence the mask. The cursor is applied here only after a load from
    // disk with the graphics device ready; PostInitializeClass applies it without these
    // conditions.
    if ((mode & kDidLoadFromDisk) != 0 && services.isGraphicsDeviceReady != nullptr && services.isGraphicsDeviceReady())
        ApplyDefaultCursor();
    // The second bound covers a list shorter than the number of log types: types without an entry
    // keep the log's present setting. Surplus entries are ignored.
    for (int type = 0; type < kStackTraceTypeCount && size_t(type) < m_StackTraceTypes.size(); ++type)
    {
        // Stored values outside the three modes would index past the log's tables: full traces.
        const int32_t stored = m_StackTraceTypes[size_t(type)];
        // Only the value handed to the log is replaced. The list keeps what was stored, so a later
        // write saves the same number again.
        const StackTraceLogType setting = stored >= StackTraceLogType_None && stored <= StackTraceLogType_Full
                                              ? StackTraceLogType(stored)
                                              : StackTraceLogType_Full;
        // The position in the list is the log type, so the order of the entries carries meaning.
        SetStackTraceLogType(LogType(type), setting);
    }
}

// One routine serves reading, writing and describing the layout, so the sequence of calls defines
// the format. Apart from mobileMTRenderingBaked, each field is transferred in all directions. A
// new field needs a place in this order and, where old data must be told apart, a higher version
// number.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // Must come before the splash screen's transfer, which tests for data older than version 13.
    transfer.SetVersion(15);
    // A reference and not a copy, so values that are read land directly in m_Values.
    PlayerSettingsValues& v = m_Values;
    GUIDField productGUID{ m_ProductGUID };
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(v.AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(v.AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Transfer(v.AndroidEnableSustainedPerformanceMode, "AndroidEnableSustainedPerformanceMode");
    transfer.Align();
    transfer.Transfer(v.defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(v.targetDevice, "targetDevice");
    transfer.Transfer(v.useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(v.accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(v.defaultCursor, "defaultCursor");
    transfer.Transfer(v.cursorHotspot, "cursorHotspot", kMetaFlagVectorValue);
    // Called directly, without a field name, so the splash screen's fields lie flat among the
    // player settings and not in a nested structure.
    m_SplashScreen.Transfer(transfer);
    transfer.Transfer(v.m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(v.defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(v.defaultScreenHeight, "defaultScreenHeight");
    // Older data calls this field defaultWebScreenWidth; the conversion registered in
    // InitializeClass leads it here. The same mechanism serves the other renamed fields.
    transfer.Transfer(v.defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(v.defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(v.m_StereoRenderingPath, "m_StereoRenderingPath");
    // Stored as it comes: the range 0 to 1 is enforced by CheckConsistency, not during the
    // transfer.
    transfer.Transfer(v.m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(v.m_MTRendering, "m_MTRendering");
    // Read by both readers, written by neither writer nor described: data written by the player
    // itself reads the padding byte here.
    if (transfer.IsReading())
        transfer.Transfer(v.mobileMTRenderingBaked, "mobileMTRenderingBaked");
    // Writing leaves one flag before this point and reading takes two, yet both end on the same
    // boundary. That is why the extra read does not shift the stack trace list that follows.
    transfer.Align();
    // The count comes from the data and may differ from the number of log types; CheckConsistency
    // corrects it, and AwakeAfterLoad checks the size again.
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Align();
    transfer.Transfer(v.iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(v.androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(v.tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(v.iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(v.displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(v.iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(v.allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(v.allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(v.allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(v.allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(v.useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(v.use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(v.preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(v.disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(v.androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(v.defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(v.macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(v.runInBackground, "runInBackground");
    transfer.Transfer(v.captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(v.muteOtherAudioSources, "muteOtherAudioSources");
    // This stored name and the next contain spaces and differ from their members. They are the
    // keys by which data is matched by name, so renaming a member must not change the string.
    transfer.Transfer(v.prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(v.forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(v.deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(v.hideHomeButton, "hideHomeButton");
    transfer.Transfer(v.submitAnalytics, "submitAnalytics");
    transfer.Transfer(v.usePlayerLog, "usePlayerLog");
    transfer.Transfer(v.bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(v.forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(v.resizableWindow, "resizableWindow");
    transfer.Transfer(v.keepLoadedShadersAlive, "keepLoadedShadersAlive");
    transfer.Align();
    transfer.Transfer(m_MacAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(v.gpuSkinning, "gpuSkinning");
    transfer.Transfer(v.graphicsJobs, "graphicsJobs");
    transfer.Transfer(v.xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(v.xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(v.xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(v.xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(v.xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(v.visibleInBackground, "visibleInBackground");
    transfer.Transfer(v.allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(v.graphicsJobMode, "graphicsJobMode");
    // The raw number is stored, even outside 0 to 2; GetFullscreenMode replaces such a value when
    // it is asked for.
    transfer.Transfer(v.fullscreenMode, "fullscreenMode");
    transfer.Align();
    transfer.Transfer(v.xboxSpeechDB, "xboxSpeechDB");
    // From here, three flags in a row are each padded on their own instead of sharing one group.
    // Merging them would move every field that follows.
    transfer.Transfer(v.xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(v.xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(v.xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(v.metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(v.n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(v.n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(v.n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(v.xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(v.xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(v.xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(v.xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(v.xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(v.xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    // Values above 100 are accepted here and reduced later by CheckConsistency.
    transfer.Transfer(v.xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(v.switchQueueCommandMemory, "switchQueueCommandMemory");
    transfer.Transfer(v.videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(v.psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(v.psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(v.m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(m_BundleVersion, "bundleVersion");
    transfer.Transfer(m_PreloadedAssets, "preloadedAssets");
    transfer.Align();
    transfer.Transfer(v.metroInputSource, "metroInputSource");
    transfer.Transfer(v.wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(v.m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(v.xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(v.xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(v.vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(v.protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(v.useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    // The order of this list is kept because it expresses preference: GetBackBufferColorGamut
    // takes the first usable entry.
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Align();
    transfer.Transfer(v.targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(v.resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(v.androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(v.androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(m_CloudProjectId, "cloudProjectId");
    transfer.Transfer(m_ProjectName, "projectName");
    transfer.Transfer(m_OrganizationId, "organizationId");
    // The last three flags have no Align after them; the fields of this class end with the flag
    // itself.
    transfer.Transfer(v.cloudEnabled, "cloudEnabled");
    transfer.Transfer(v.enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(v.disableOldInputManagerSupport, "disableOldInputManagerSupport");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(PlayerSettings)

bool PlayerSettings::IsOrientationAllowed(int orientation) const
{
    // The index runs portrait, upside down, landscape right, landscape left.
    // ApplyStartupOrientation uses different numbers for the same four flags, with 8 for landscape
    // right and 4 for landscape left, so this index cannot be shifted into that mask directly.
    switch (orientation)
    {
        case 0: return m_Values.allowedAutorotateToPortrait;
        case 1: return m_Values.allowedAutorotateToPortraitUpsideDown;
        case 2: return m_Values.allowedAutorotateToLandscapeRight;
        case 3: return m_Values.allowedAutorotateToLandscapeLeft;
        default:
            // An index outside 0 to 3 is reported and counts as not allowed.
            ErrorString("orientation out of range");
            return false;
    }
}

int32_t PlayerSettings::GetFullscreenMode() const
{
    // Values outside 0 to 2 read as 1, so both -1 and 3 give 1. The stored field is left as it is.
    return m_Values.fullscreenMode >= 0 && m_Values.fullscreenMode <= 2 ? m_Values.fullscreenMode : 1;
}

AudioSessionSettings PlayerSettings::GetAudioSessionSettings() const
{
    AudioSessionSettings settings;
    // Preparing for recording takes precedence over muting. With both switched on, the session is
    // 4 while mixWithOthers is still false, because that flag depends on muting alone.
    settings.session = m_Values.prepareIOSForRecording ? 4 : (m_Values.muteOtherAudioSources ? 2 : 1);
    settings.forceSpeakers = m_Values.forceIOSSpeakersWhenRecording;
    settings.mixWithOthers = !m_Values.muteOtherAudioSources;
    return settings;
}

// Returns the scale that brings the screen down to the wanted density, or -1 for no override. With
// a target of 200, a factor of 1, a screen density of 400 and a native scale of 2, the result is
// 200 / 400 * 2 = 1.
float PlayerSettings::GetContentScaleOverride(float screenDensity, float nativeScale) const
{
    // The override applies in scaling mode 1 alone. The density is tested as well, so a value of 0
    // or less means no override even if CheckConsistency has not run.
    if (m_Values.resolutionScalingMode != 1 || m_Values.targetPixelDensity <= 0)
        return -1.0f;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The level count is checked before GetCurrent, so an empty quality list is never asked for
    // its current level. Without quality settings the factor is 1 and the target density counts
    // unchanged.
    const float factor = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().resolutionScalingFixedDPIFactor : 1.0f;
    const float wanted = float(m_Values.targetPixelDensity) * factor;
    // A screen at or below the wanted density keeps its own scale, so the result never exceeds
    // nativeScale. For a factor of 0 or more this also keeps the divisor below above zero.
    if (screenDensity <= wanted)
        return -1.0f;
    return wanted / screenDensity * nativeScale;
}

int32_t PlayerSettings::GetBackBufferColorGamut(bool wideColorSupported) const
{
    // The first usable entry wins. The list {3, 0} gives 3 with wide colour support and 0 without
    // it, while {0, 3} gives 0 in both cases. Other codes are passed over.
    for (int32_t gamut : m_ColorGamuts)
        if (gamut == 0 || (gamut == 3 && wideColorSupported))
            return gamut;
    // Reached when the list is empty or holds nothing usable.
    return 0;
}

void PlayerSettings::ApplyStartupOrientation() const
{
    const SettingsServices& services = GetSettingsServices();
    if (services.setAllowedOrientation != nullptr)
    {
        // All four are sent whether true or false, so a disallowed orientation is explicitly
        // switched off. They go out before the orientation request below, so the allowed set is
        // already in place when the request is made.
        services.setAllowedOrientation(1, m_Values.allowedAutorotateToPortrait);
        services.setAllowedOrientation(2, m_Values.allowedAutorotateToPortraitUpsideDown);
        services.setAllowedOrientation(8, m_Values.allowedAutorotateToLandscapeRight);
        services.setAllowedOrientation(4, m_Values.allowedAutorotateToLandscapeLeft);
    }
    // Indexed by the stored value, and not an ascending sequence: stored 2 requests 4 and stored 3
    // requests 3. For the first four entries, the masks above are 1 shifted left by the request
    // minus one, so request 4 goes with mask 8.
    static const int32_t kRequestedOrientation[] = { 1, 2, 4, 3, 5 };
    const int32_t stored = m_Values.defaultScreenOrientation;
    // The range check protects the table of five entries. A stored value outside 0 to 4 makes no
    // request, though the allowed orientations have still been set.
    if (stored >= 0 && stored <= 4 && services.requestOrientation != nullptr)
        services.requestOrientation(kRequestedOrientation[stored]);
}

// The call is made even when the cursor's instance id is 0, so the service is also told when no
// cursor is assigned.
void PlayerSettings::ApplyDefaultCursor() const
{
    const SettingsServices& services = GetSettingsServices();
    if (services.setDefaultCursor != nullptr)
        services.setDefaultCursor(m_Values.defaultCursor.instanceID, m_Values.cursorHotspot.x, m_Values.cursorHotspot.y);
}

void PlayerSettings::InitializeClass()
{
    // Each pair gives the old name first and the current one second. The current name must match
    // the string used in Transfer exactly, so renaming a field there means updating its row as
    // well. A further rename needs a new row for the name being given up.
    for (const auto& names : kPlayerSettingsRenamedFields)
        RegisterAllowNameConversion("PlayerSettings", names[0], names[1]);
}

void PlayerSettings::PostInitializeClass()
{
    // Does nothing when no player settings are loaded. Otherwise it sets the cursor even if
    // AwakeAfterLoad skipped it because the graphics device was not ready.
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

// The slot's content is cast without a type check, and an empty slot gives null, so callers have
// to test the result as PostInitializeClass does.
PlayerSettings* GetPlayerSettingsPtr() { return static_cast<PlayerSettings*>(GetManagerInSlot(kPlayerSettingsSlot)); }
