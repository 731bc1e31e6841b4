#pragma once
// The player settings (class 129, manager slot 0): what the project's author chose for the player:
// identity and cloud project data, screen orientation and display buffers, the application's
// background and audio-session behaviour, stack-trace logging, colour space and gamuts, the engine
// splash screen and the VR device options, and many settings of other platforms that are read and
// kept. The first manager loaded; never written by the player.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/Settings/SettingsFieldTypes.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class PlayerSettings;

struct SplashScreenLogo
{
    SpriteRef logo;
    float duration = 2.0f;  // seconds

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

// The engine splash screen's settings, stored inline in the player settings.
struct SplashScreenSettings
{
    explicit SplashScreenSettings(PlayerSettings* owner);
    void Reset();
    // The 17 fields; the type-tree-matched read of data stored at version 12 or lower replaces the
    // former default background colour by the current one.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetOverlayOpacity() const { return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity; }

    PlayerSettings* owner;
    bool m_ShowVeltoSplashScreen;
    bool m_ShowVeltoSplashLogo;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    SettingsRect m_SplashScreenBackgroundLandscapeUvs;
    SettingsRect m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    Texture2DRef m_SplashScreenBackgroundLandscape;
    Texture2DRef m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    Texture2DRef m_VirtualRealitySplashScreen;
};

// The splash colour that data stored before version 13 carries as its default, and the current one.
extern const ColorRGBAf kFormerSplashBackgroundColor;
extern const ColorRGBAf kSplashBackgroundColor;

// The VR devices' options: read and kept, no device exists in this player.
struct VRSettings
{
    struct DeviceNone
    {
        static const char* GetTypeString() { return "DeviceNone"; }
        template<class TransferFunction>
        void Transfer(TransferFunction&) {}
    };
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
            transfer.Align();
        }
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Transfer(enableVideoLayer, "enableVideoLayer");
            transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
            transfer.Align();
            transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
            transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
            transfer.Align();
        }
    };
    struct HoloLens
    {
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = false;
        static const char* GetTypeString() { return "HoloLens"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
            transfer.Align();
        }
    };
    struct Oculus
    {
        bool sharedDepthBuffer = false;
        bool dashSupport = false;
        static const char* GetTypeString() { return "Oculus"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
            transfer.Transfer(dashSupport, "dashSupport");
            transfer.Align();
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    bool enable360StereoCapture = false;
    Oculus oculus;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Transfer(daydream, "daydream");
        transfer.Transfer(hololens, "hololens");
        transfer.Transfer(enable360StereoCapture, "enable360StereoCapture");
        transfer.Align();
        transfer.Transfer(oculus, "oculus");
        transfer.Align();
    }
};

// The five aspect-ratio switches, stored as "AspectRatios".
struct SupportedAspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// The plain values of the player settings, with their defaults (what reset restores).
struct PlayerSettingsValues
{
    bool AndroidProfiler = false;
    bool AndroidFilterTouchesWhenObscured = false;
    bool AndroidEnableSustainedPerformanceMode = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    Texture2DRef defaultCursor;
    Vector2f cursorHotspot = Vector2f(0.0f, 0.0f);
    Texture2DRef m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_StereoRenderingPath = 0;
    int32_t m_ActiveColorSpace = 0;  // 0 gamma, 1 linear
    bool m_MTRendering = true;
    bool mobileMTRenderingBaked = false;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t tizenShowActivityIndicatorOnLoading = -1;
    int32_t iosAppInBackgroundBehavior = 0;
    int32_t displayResolutionDialog = 1;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool preserveFramebufferAlpha = false;
    bool disableDepthAndStencilBuffers = false;
    int32_t androidBlitType = 0;
    bool defaultIsNativeResolution = true;
    bool macRetinaSupport = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false;
    bool forceIOSSpeakersWhenRecording = false;
    int32_t deferSystemGesturesMode = 0;
    bool hideHomeButton = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool keepLoadedShadersAlive = false;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = true;
    bool allowFullscreenSwitch = true;
    int32_t graphicsJobMode = 0;
    int32_t fullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool metalFramebufferOnly = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneSResolution = 0;
    int32_t xboxOneXResolution = 3;
    int32_t xboxOneMonoLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 1;
    bool xboxOneDisableEsram = false;
    uint32_t xboxOnePresentImmediateThreshold = 0;
    int32_t switchQueueCommandMemory = 0;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    SupportedAspectRatios m_SupportedAspectRatios;
    int32_t metroInputSource = 0;
    bool wsaTransparentSwapchain = false;
    bool m_HolographicPauseOnTrackingLoss = true;
    bool xboxOneDisableKinectGpuReservation = false;
    bool xboxOneEnable7thCore = false;
    VRSettings vrSettings;
    bool protectGraphicsMemory = false;
    bool useHDRDisplay = false;
    int32_t targetPixelDensity = 0;
    int32_t resolutionScalingMode = 0;
    int32_t androidSupportedAspectRatio = 1;
    float androidMaxAspectRatio = 2.1f;
    bool cloudEnabled = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
};

// What the audio manager hands to the audio kit's output set-up.
struct AudioSessionSettings
{
    int32_t session;       // 4 recording, 2 solo (others muted), 1 mixed
    bool forceSpeakers;
    bool mixWithOthers;    // exactly when other audio is not muted
};

class PlayerSettings : public GlobalGameManager
{
public:
    enum { kStackTraceTypeCount = 6 };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(PlayerSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(PlayerSettings); }

    // Every default; the product GUID and the five identity strings keep their values.
    void Reset() override;
    // Limits the colour space, the pixel density and the present threshold; six stack-trace types.
    void CheckConsistency() override;
    // Hands the default cursor over (loaded data, graphics device present) and sets the log's
    // stack-trace modes.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PlayerSettingsValues& Values() { return m_Values; }
    const PlayerSettingsValues& Values() const { return m_Values; }
    SplashScreenSettings& GetSplashScreen() { return m_SplashScreen; }
    const SplashScreenSettings& GetSplashScreen() const { return m_SplashScreen; }
    dynamic_array<int32_t>& GetStackTraceTypes() { return m_StackTraceTypes; }
    dynamic_array<int32_t>& GetColorGamuts() { return m_ColorGamuts; }
    const dynamic_array<int32_t>& GetColorGamuts() const { return m_ColorGamuts; }
    dynamic_array<AnyObjectRef>& GetPreloadedAssets() { return m_PreloadedAssets; }
    GUID& GetProductGUID() { return m_ProductGUID; }
    core::string& GetCompanyName() { return m_CompanyName; }
    core::string& GetProductName() { return m_ProductName; }
    core::string& GetCloudProjectId() { return m_CloudProjectId; }
    core::string& GetProjectName() { return m_ProjectName; }
    core::string& GetOrganizationId() { return m_OrganizationId; }
    core::string& GetBundleVersion() { return m_BundleVersion; }
    core::string& GetMacAppStoreCategory() { return m_MacAppStoreCategory; }

    // Orientation 0 portrait, 1 upside down, 2 landscape right, 3 landscape left; any other logs
    // "orientation out of range" and answers false.
    bool IsOrientationAllowed(int orientation) const;
    int32_t GetActiveColorSpace() const { return m_Values.m_ActiveColorSpace; }
    // 0 to 2 as stored, anything else 1.
    int32_t GetFullscreenMode() const;
    AudioSessionSettings GetAudioSessionSettings() const;
    // The content scale the view takes for the screen's density and native scale, or -1 for none.
    float GetContentScaleOverride(float screenDensity, float nativeScale) const;
    // The first stored colour gamut the device takes (0 always, 3 with wide colour), else 0.
    int32_t GetBackBufferColorGamut(bool wideColorSupported) const;
    // The shell's start-up orientation request: the allowed orientations, then the default one.
    void ApplyStartupOrientation() const;
    // Hands the default cursor and its hotspot to the cursor state.
    void ApplyDefaultCursor() const;

    // Class hooks: the old field names; the default cursor once the graphics device exists.
    static void InitializeClass();
    static void PostInitializeClass();

private:
    GUID m_ProductGUID = GUID{{0, 0, 0, 0}};
    core::string m_CloudProjectId;
    core::string m_ProjectName;
    core::string m_OrganizationId;
    core::string m_CompanyName;
    core::string m_ProductName;
    SplashScreenSettings m_SplashScreen;
    PlayerSettingsValues m_Values;
    dynamic_array<int32_t> m_StackTraceTypes;
    core::string m_MacAppStoreCategory;
    core::string m_BundleVersion;
    dynamic_array<AnyObjectRef> m_PreloadedAssets;
    dynamic_array<int32_t> m_ColorGamuts;
};

// The manager in slot 0, or null before the first manager load.
PlayerSettings* GetPlayerSettingsPtr();
