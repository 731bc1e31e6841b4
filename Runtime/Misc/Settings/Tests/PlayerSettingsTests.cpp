// The player settings with their splash-screen and VR records: stored form, old names and versions,
// reset, consistency, awake and the values the shell and the subsystems act upon.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

namespace
{
    // Objects are kept by their common base, because one test also makes quality settings through
    // the same Make.
    class PlayerSettingsTest : public SettingsServicesFixture
    {
    protected:
        void TearDown() override
        {
            for (Object* object : m_Created)
                DeleteEngineObject(object);
            SettingsServicesFixture::TearDown();
        }
        template<class T = PlayerSettings>
        T* Make()
        {
            // Reset follows creation, so both the objects to write and the objects to read into
            // start from the class defaults.
            T* settings = CreateObjectOfType<T>();
            settings->Reset();
            m_Created.push_back(settings);
            return settings;
        }
        std::vector<Object*> m_Created;
    };

    // Player settings as an older version stored them: the audio switch under its old name, the
    // splash colour, and no VR record.
    struct OlderPlayerSettings
    {
        int version = 12;
        // The value is true so that it can be told from the default false when it arrives in
        // muteOtherAudioSources under the new name.
        bool overrideIPodMusic = true;
        ColorRGBAf splashColor = kFormerSplashBackgroundColor;
        int32_t colorSpace = 1;

        // The type name is that of the real class, so the converted read treats this small record
        // as a stored PlayerSettings object.
        static const char* GetTypeString() { return "PlayerSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version is put on the transfer ahead of the fields, as the splash colour's
            // conversion depends on it.
            transfer.SetVersion(version);
            transfer.Transfer(splashColor, "m_SplashScreenBackgroundColor");
            transfer.Transfer(colorSpace, "m_ActiveColorSpace");
            transfer.Transfer(overrideIPodMusic, "Override IPod Music");
            // The bool takes one byte, so the data is padded here to the alignment boundary as the
            // stored form expects.
            transfer.Align();
        }
    };

    // Strips the types from the stored fields, leaving names to compare. The cut is at the last
    // colon, so "cursorHotspot:Vector2f" becomes "cursorHotspot".
    std::vector<std::string> PlayerSettingsFieldNames(Object& object)
    {
        std::vector<std::string> names;
        for (const std::string& field : StoredFieldsOf(object))
            names.push_back(field.substr(0, field.rfind(':')));
        return names;
    }
}

TEST_F(PlayerSettingsTest, StoresItsItemsWithTheSplashRecordInlineInOrder)
{
    // The order is the layout of data without type trees, so a field that is moved or inserted
    // shifts all that follow it. Names with spaces, such as "Prepare IOS For Recording", are
    // stored names too and must keep their exact spelling.
    const std::vector<std::string> expected = {
        "productGUID", "AndroidProfiler", "AndroidFilterTouchesWhenObscured", "AndroidEnableSustainedPerformanceMode",
        "defaultScreenOrientation", "targetDevice", "useOnDemandResources", "accelerometerFrequency", "companyName",
        "productName", "defaultCursor", "cursorHotspot",
        // the splash-screen record, inline
        "m_SplashScreenBackgroundColor", "m_ShowVeltoSplashScreen", "m_ShowVeltoSplashLogo", "m_SplashScreenOverlayOpacity",
        "m_SplashScreenAnimation", "m_SplashScreenLogoStyle", "m_SplashScreenDrawMode", "m_SplashScreenBackgroundAnimationZoom",
        "m_SplashScreenLogoAnimationZoom", "m_SplashScreenBackgroundLandscapeAspect", "m_SplashScreenBackgroundPortraitAspect",
        "m_SplashScreenBackgroundLandscapeUvs", "m_SplashScreenBackgroundPortraitUvs", "m_SplashScreenLogos",
        "m_SplashScreenBackgroundLandscape", "m_SplashScreenBackgroundPortrait", "m_VirtualRealitySplashScreen",
        // item 14 on
        "m_HolographicTrackingLossScreen", "defaultScreenWidth", "defaultScreenHeight", "defaultScreenWidthWeb",
        "defaultScreenHeightWeb", "m_StereoRenderingPath", "m_ActiveColorSpace", "m_MTRendering", "m_StackTraceTypes",
        "iosShowActivityIndicatorOnLoading", "androidShowActivityIndicatorOnLoading", "tizenShowActivityIndicatorOnLoading",
        "iosAppInBackgroundBehavior", "displayResolutionDialog", "iosAllowHTTPDownload", "allowedAutorotateToPortrait",
        "allowedAutorotateToPortraitUpsideDown", "allowedAutorotateToLandscapeRight", "allowedAutorotateToLandscapeLeft",
        "useOSAutorotation", "use32BitDisplayBuffer", "preserveFramebufferAlpha", "disableDepthAndStencilBuffers",
        "androidBlitType", "defaultIsNativeResolution", "macRetinaSupport", "runInBackground", "captureSingleScreen",
        "muteOtherAudioSources", "Prepare IOS For Recording", "Force IOS Speakers When Recording", "deferSystemGesturesMode",
        "hideHomeButton", "submitAnalytics", "usePlayerLog", "bakeCollisionMeshes", "forceSingleInstance", "resizableWindow",
        "keepLoadedShadersAlive", "macAppStoreCategory", "gpuSkinning", "graphicsJobs", "xboxPIXTextureCapture",
        "xboxEnableAvatar", "xboxEnableKinect", "xboxEnableKinectAutoTracking", "xboxEnableFitness", "visibleInBackground",
        "allowFullscreenSwitch", "graphicsJobMode", "fullscreenMode", "xboxSpeechDB", "xboxEnableHeadOrientation",
        "xboxEnableGuest", "xboxEnablePIXSampling", "metalFramebufferOnly", "n3dsDisableStereoscopicView",
        "n3dsEnableSharedListOpt", "n3dsEnableVSync", "xboxOneResolution", "xboxOneSResolution", "xboxOneXResolution",
        "xboxOneMonoLoggingLevel", "xboxOneLoggingLevel", "xboxOneDisableEsram", "xboxOnePresentImmediateThreshold",
        "switchQueueCommandMemory", "videoMemoryForVertexBuffers", "psp2PowerMode", "psp2AcquireBGM",
        "m_SupportedAspectRatios", "bundleVersion", "preloadedAssets", "metroInputSource", "wsaTransparentSwapchain",
        "m_HolographicPauseOnTrackingLoss", "xboxOneDisableKinectGpuReservation", "xboxOneEnable7thCore", "vrSettings",
        "protectGraphicsMemory", "useHDRDisplay", "m_ColorGamuts", "targetPixelDensity", "resolutionScalingMode",
        "androidSupportedAspectRatio", "androidMaxAspectRatio", "cloudProjectId", "projectName", "organizationId",
        "cloudEnabled", "enableNativePlatformBackendsForNewInputSystem", "disableOldInputManagerSupport",
    };
    PlayerSettings* settings = Make();
    // 106 items, the splash record's 17 fields counted as one, "mobileMTRenderingBaked" undescribed.
    EXPECT_EQ(expected.size(), size_t(106 - 1 + 17 - 1));
    EXPECT_EQ(PlayerSettingsFieldNames(*settings), expected);

    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    // A sample of nodes with their types; a dotted path leads into a nested record. Cardboard and
    // daydream are separate fields that share the type "Google".
    const struct { const char* path; const char* type; } types[] = {
        { "productGUID", "GUID" }, { "cursorHotspot", "Vector2f" }, { "defaultCursor", "PPtr<Texture2D>" },
        { "m_SplashScreenBackgroundColor", "ColorRGBA" }, { "m_SplashScreenBackgroundLandscapeUvs", "Rectf" },
        { "m_SupportedAspectRatios", "AspectRatios" }, { "vrSettings", "VRSettings" }, { "vrSettings.cardboard", "Google" },
        { "vrSettings.daydream", "Google" }, { "vrSettings.hololens", "HoloLens" }, { "vrSettings.oculus", "Oculus" },
        { "vrSettings.none", "DeviceNone" }, { "xboxSpeechDB", "unsigned int" }, { "androidMaxAspectRatio", "float" },
    };
    for (const auto& t : types)
    {
        const TypeTreeIterator node = tree.Root().FindChild(t.path);
        // An unknown path gives a null node, so the check has to stop the test before the type is
        // read from it.
        ASSERT_FALSE(node.IsNull()) << t.path;
        EXPECT_STREQ(node.Type(), t.type) << t.path;
    }
    // "none" has no children: the next node is its sibling "cardboard".
    const TypeTreeIterator none = tree.Root().FindChild("vrSettings.none");
    // The nodes lie in one flat array with children straight after their parent. A next node on
    // the same level therefore means that "none" has no children.
    EXPECT_EQ(tree.Nodes()[none.GetIndex() + 1].m_Level, none.GetNode().m_Level);
    // The mask leaves out any other flags on the node, so only the vector flag is tested.
    EXPECT_EQ(tree.Root().FindChild("cursorHotspot").GetNode().m_MetaFlag & kMetaFlagVectorValue, kMetaFlagVectorValue);
}

TEST_F(PlayerSettingsTest, ResetGivesTheDefaultsAndKeepsTheIdentity)
{
    PlayerSettings* settings = Make();
    settings->GetCompanyName() = "Company";
    settings->GetCloudProjectId() = "cloud";
    settings->GetProductGUID() = GUID{{1, 2, 3, 4}};
    settings->Values().accelerometerFrequency = 10;
    settings->Values().cloudEnabled = true;
    settings->GetColorGamuts().push_back(3);
    settings->GetPreloadedAssets().push_back(AnyObjectRef{ 5 });
    // Index 0 exists without a push because a new object already has six stack-trace entries.
    settings->GetStackTraceTypes()[0] = 2;
    settings->GetBundleVersion() = "9";
    settings->GetSplashScreen().m_SplashScreenLogos.push_back(SplashScreenLogo());
    settings->Values().vrSettings.hololens.depthFormat = 7;
    settings->Reset();

    const PlayerSettingsValues& v = settings->Values();
    EXPECT_STREQ(settings->GetCompanyName().c_str(), "Company");
    EXPECT_STREQ(settings->GetCloudProjectId().c_str(), "cloud");
    EXPECT_TRUE(settings->GetProductGUID() == (GUID{{1, 2, 3, 4}}));
    // The cloud project id counts as identity and survives, but the switch that says whether the
    // cloud is enabled goes back to off.
    EXPECT_FALSE(v.cloudEnabled);
    EXPECT_EQ(v.defaultScreenOrientation, 4);
    EXPECT_EQ(v.accelerometerFrequency, 60);
    EXPECT_EQ(v.defaultScreenWidth, 1024);
    EXPECT_EQ(v.iosShowActivityIndicatorOnLoading, -1);
    EXPECT_TRUE(v.m_MTRendering);
    EXPECT_EQ(v.fullscreenMode, 1);
    EXPECT_EQ(v.xboxOneXResolution, 3);
    EXPECT_EQ(v.androidMaxAspectRatio, 2.1f);
    EXPECT_TRUE(v.m_SupportedAspectRatios.ratio16x9);
    // Reset leaves the density at 0, whereas CheckConsistency would raise it to 30, so a reset
    // alone doesn't apply the limits.
    EXPECT_EQ(v.targetPixelDensity, 0);
    EXPECT_STREQ(settings->GetBundleVersion().c_str(), "1.0");
    EXPECT_STREQ(settings->GetMacAppStoreCategory().c_str(), "public.app-category.games");
    // Existing stack-trace entries stay; a new object has six entries of 1.
    EXPECT_EQ(std::vector<int32_t>(settings->GetStackTraceTypes().begin(), settings->GetStackTraceTypes().end()),
              (std::vector<int32_t>{ 2, 1, 1, 1, 1, 1 }));
    PlayerSettings* fresh = Make();
    EXPECT_EQ(std::vector<int32_t>(fresh->GetStackTraceTypes().begin(), fresh->GetStackTraceTypes().end()),
              (std::vector<int32_t>(6, 1)));
    // The list is cut back to a single gamut of 0 and not emptied, so the 3 added above is gone.
    ASSERT_EQ(settings->GetColorGamuts().size(), 1u);
    EXPECT_EQ(settings->GetColorGamuts()[0], 0);
    EXPECT_TRUE(settings->GetPreloadedAssets().empty());

    const SplashScreenSettings& splash = settings->GetSplashScreen();
    // The splash record points back to the settings that hold it, and the link must still be right
    // after the reset has replaced the record's values.
    EXPECT_EQ(splash.owner, settings);
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    EXPECT_TRUE(splash.m_SplashScreenBackgroundColor == kSplashBackgroundColor);
    EXPECT_TRUE(splash.m_ShowVeltoSplashScreen);
    EXPECT_EQ(splash.m_SplashScreenAnimation, 1);
    EXPECT_EQ(splash.m_SplashScreenDrawMode, 0);
    EXPECT_TRUE(splash.m_SplashScreenBackgroundPortraitUvs == (SettingsRect{ 0, 0, 1, 1 }));
    EXPECT_EQ(v.vrSettings.hololens.depthFormat, 1);
    EXPECT_EQ(v.vrSettings.daydream.maximumSupportedHeadTracking, 1);
}

TEST_F(PlayerSettingsTest, ConsistencyLimitsTheValues)
{
    // Colour space is held to 0 and 1, density to 30 and 1000, and the threshold to at most 100.
    // The last row lies inside all limits and must come through unchanged.
    const struct { int colorSpace, expectColorSpace, density, expectDensity; uint32_t threshold, expectThreshold; } cases[] = {
        { 7, 1, 0, 30, 500, 100 },
        { -3, 0, 5000, 1000, 100, 100 },
        { 1, 1, 400, 400, 7, 7 },
    };
    for (const auto& c : cases)
    {
        PlayerSettings* settings = Make();
        settings->Values().m_ActiveColorSpace = c.colorSpace;
        settings->Values().targetPixelDensity = c.density;
        settings->Values().xboxOnePresentImmediateThreshold = c.threshold;
        settings->CheckConsistency();
        EXPECT_EQ(settings->Values().m_ActiveColorSpace, c.expectColorSpace);
        EXPECT_EQ(settings->Values().targetPixelDensity, c.expectDensity);
        EXPECT_EQ(settings->Values().xboxOnePresentImmediateThreshold, c.expectThreshold);
    }
    // The list has to end with exactly six entries: a short one keeps its values and is filled
    // with 1, a long one loses its tail, and an empty one becomes six times 1.
    const struct { std::vector<int32_t> stored, expected; } traces[] = {
        { { 0, 2, 0, 2 }, { 0, 2, 0, 2, 1, 1 } },
        { { 2, 2, 2, 2, 2, 2, 0, 0 }, { 2, 2, 2, 2, 2, 2 } },
        { {}, { 1, 1, 1, 1, 1, 1 } },
    };
    for (const auto& t : traces)
    {
        PlayerSettings* settings = Make();
        // The six default entries have to go first, or the stored ones would be added after them
        // and cut off again.
        settings->GetStackTraceTypes().clear();
        for (int32_t type : t.stored)
            settings->GetStackTraceTypes().push_back(type);
        settings->CheckConsistency();
        EXPECT_EQ(std::vector<int32_t>(settings->GetStackTraceTypes().begin(), settings->GetStackTraceTypes().end()), t.expected);
    }
}

TEST_F(PlayerSettingsTest, StoredStackTraceTypesBecomeSixAndSetTheLogModes)
{
    PlayerSettings* written = Make();
    written->GetStackTraceTypes().clear();
    for (int32_t type : { 0, 2, 0, 2 })
        written->GetStackTraceTypes().push_back(type);
    PlayerSettings* read = Make();
    ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
    // The count is already six after the read and before the awake call, so the correction belongs
    // to loading and awake can rely on a full list.
    ASSERT_EQ(read->GetStackTraceTypes().size(), 6u);
    // Only the awake call passes the types on to the logging system; reading alone just fills the
    // list.
    read->AwakeAfterLoad(kDidLoadFromDisk);
    // The stored 0 maps to none, 1 to script only and 2 to full. The first four come from the file
    // and the last two from the entries of 1 that filled the list.
    const StackTraceLogType expected[6] = { StackTraceLogType_None, StackTraceLogType_Full, StackTraceLogType_None,
                                            StackTraceLogType_Full, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly };
    // The position in the list is the log type, so entry 0 sets the mode of LogType 0 and so on up
    // to 5.
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(GetStackTraceLogType(LogType(type)), expected[type]) << type;
}

TEST_F(PlayerSettingsTest, ReadsBackWithAndWithoutTypeTrees)
{
    for (bool typeTrees : { true, false })
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        PlayerSettings* written = Make();
        PlayerSettingsValues& v = written->Values();
        written->GetProductGUID() = GUID{{9, 8, 7, 6}};
        written->GetProductName() = "Runner";
        written->GetOrganizationId() = "org";
        v.defaultScreenOrientation = 2;
        v.cursorHotspot = Vector2f(3.5f, 4.5f);
        v.m_ActiveColorSpace = 1;
        // Set to true on purpose. The field isn't kept in the stored form, so it has to come back
        // as false while its neighbour m_MTRendering keeps its true.
        v.mobileMTRenderingBaked = true;
        v.allowedAutorotateToPortraitUpsideDown = false;
        v.muteOtherAudioSources = true;
        v.deferSystemGesturesMode = 15;
        v.keepLoadedShadersAlive = true;
        // The value lies above the signed 32-bit range and would turn into -2 if it were handled
        // as an int.
        v.xboxSpeechDB = 0xFFFFFFFEu;
        v.psp2AcquireBGM = false;
        v.m_SupportedAspectRatios.ratio5x4 = false;
        v.vrSettings.daydream.minimumSupportedHeadTracking = 2;
        v.vrSettings.oculus.dashSupport = true;
        v.targetPixelDensity = 200;
        v.androidMaxAspectRatio = 1.9f;
        v.disableOldInputManagerSupport = true;
        // Reset has left one gamut of 0 in the list, so this becomes the second entry, and two are
        // expected after the read.
        written->GetColorGamuts().push_back(3);
        SplashScreenSettings& splash = written->GetSplashScreen();
        splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        splash.m_SplashScreenLogos.push_back(SplashScreenLogo{ SpriteRef{}, 3.0f });  // a null sprite stays
        splash.m_SplashScreenBackgroundPortraitUvs = SettingsRect{ 0.25f, 0, 0.5f, 1 };
        splash.m_SplashScreenDrawMode = 1;

        PlayerSettings* read = Make();
        ASSERT_TRUE(WriteAndReadBack(*written, *read, typeTrees));
        const PlayerSettingsValues& r = read->Values();
        EXPECT_TRUE(read->GetProductGUID() == (GUID{{9, 8, 7, 6}}));
        EXPECT_STREQ(read->GetProductName().c_str(), "Runner");
        EXPECT_STREQ(read->GetOrganizationId().c_str(), "org");
        EXPECT_EQ(r.defaultScreenOrientation, 2);
        EXPECT_EQ(r.cursorHotspot.y, 4.5f);
        EXPECT_EQ(r.m_ActiveColorSpace, 1);
        EXPECT_TRUE(r.m_MTRendering);
        EXPECT_FALSE(r.mobileMTRenderingBaked);  // the padding byte of the player's own writer
        EXPECT_FALSE(r.allowedAutorotateToPortraitUpsideDown);
        EXPECT_TRUE(r.muteOtherAudioSources);
        EXPECT_EQ(r.deferSystemGesturesMode, 15);
        EXPECT_TRUE(r.keepLoadedShadersAlive);
        EXPECT_EQ(r.xboxSpeechDB, 0xFFFFFFFEu);
        EXPECT_FALSE(r.psp2AcquireBGM);
        EXPECT_FALSE(r.m_SupportedAspectRatios.ratio5x4);
        // Only the 5x4 ratio was switched off. The others flag shows that the remaining ratios
        // keep their own bytes and aren't overwritten with it.
        EXPECT_TRUE(r.m_SupportedAspectRatios.others);
        EXPECT_EQ(r.vrSettings.daydream.minimumSupportedHeadTracking, 2);
        EXPECT_TRUE(r.vrSettings.oculus.dashSupport);
        EXPECT_EQ(r.targetPixelDensity, 200);
        EXPECT_EQ(r.androidMaxAspectRatio, 1.9f);
        EXPECT_TRUE(r.disableOldInputManagerSupport);
        ASSERT_EQ(read->GetColorGamuts().size(), 2u);
        EXPECT_EQ(read->GetColorGamuts()[1], 3);
        const SplashScreenSettings& back = read->GetSplashScreen();
        EXPECT_TRUE(back.m_SplashScreenBackgroundColor == ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        ASSERT_EQ(back.m_SplashScreenLogos.size(), 1u);
        EXPECT_EQ(back.m_SplashScreenLogos[0].logo.instanceID, 0);
        EXPECT_EQ(back.m_SplashScreenLogos[0].duration, 3.0f);
        EXPECT_TRUE(back.m_SplashScreenBackgroundPortraitUvs == (SettingsRect{ 0.25f, 0, 0.5f, 1 }));
        EXPECT_EQ(back.m_SplashScreenDrawMode, 1);
    }
}

TEST_F(PlayerSettingsTest, OlderDataIsConvertedByNameAndVersion)
{
    // The old default colour is replaced only when it comes from version 11 or 12. A colour picked
    // by the user, here red, stays even then, and at version 15 the old default counts as a
    // deliberate choice.
    const struct { int version; ColorRGBAf stored; ColorRGBAf expected; } cases[] = {
        { 12, kFormerSplashBackgroundColor, kSplashBackgroundColor },
        { 11, kFormerSplashBackgroundColor, kSplashBackgroundColor },
        { 12, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1) },
        { 15, kFormerSplashBackgroundColor, kFormerSplashBackgroundColor },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        OlderPlayerSettings older;
        older.version = c.version;
        older.splashColor = c.stored;
        TypeTree tree;
        PlayerSettings* read = Make();
        read->Values().vrSettings.hololens.depthFormat = 1;
        // The record holds just three fields. All others must keep what the freshly reset object
        // had, which the checks on the VR record and the stack traces confirm.
        ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::PlayerSettings, tree), *read));
        EXPECT_TRUE(read->GetSplashScreen().m_SplashScreenBackgroundColor == c.expected);
        EXPECT_TRUE(read->Values().muteOtherAudioSources);  // stored as "Override IPod Music"
        EXPECT_EQ(read->Values().m_ActiveColorSpace, 1);
        // Without a stored VR record its defaults stay.
        EXPECT_EQ(read->Values().vrSettings.hololens.depthFormat, 1);
        EXPECT_EQ(read->Values().vrSettings.daydream.maximumSupportedHeadTracking, 1);
        // No stack-trace list was stored at all, and there are still six entries, so code that
        // indexes by log type works for old data too.
        EXPECT_EQ(read->GetStackTraceTypes().size(), 6u);
    }
    // The constants must equal the byte values divided by 255 exactly, since the colour
    // comparisons above use plain equality.
    EXPECT_EQ(kSplashBackgroundColor.r, 35.0f / 255.0f);
    EXPECT_EQ(kSplashBackgroundColor.g, 31.0f / 255.0f);
    EXPECT_EQ(kSplashBackgroundColor.b, 32.0f / 255.0f);
}

TEST_F(PlayerSettingsTest, OrientationsOutsideTheFourAreRefusedWithAnError)
{
    PlayerSettings* settings = Make();
    settings->Values().allowedAutorotateToLandscapeRight = false;
    // Orientation 2 is landscape right, the one switched off above. The other three are allowed by
    // default.
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(settings->IsOrientationAllowed(orientation), orientation != 2) << orientation;
    SettingsLogRecorder log;
    // 4 is a valid stored default orientation, but this method answers only for the four fixed
    // ones from 0 to 3, so it is refused just like -1.
    EXPECT_FALSE(settings->IsOrientationAllowed(4));
    EXPECT_FALSE(settings->IsOrientationAllowed(-1));
    // Each refused call logs its own error, and the four valid calls log none because the recorder
    // started after them.
    EXPECT_EQ(log.Count("orientation out of range"), 2u);
}

TEST_F(PlayerSettingsTest, StartupOrientationPassesTheAllowedMasksAndTheRequest)
{
    // Pairs the stored orientation with the value requested from the system. The mapping isn't a
    // plain offset: 0 gives 1 and 2 gives 4, but 3 gives 3. For 6 and -1 the -1 means that no
    // request is made.
    const struct { int stored; int requested; } cases[] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 3 }, { 4, 5 }, { 6, -1 }, { -1, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        PlayerSettings* settings = Make();
        settings->Values().allowedAutorotateToPortraitUpsideDown = false;
        settings->Values().allowedAutorotateToLandscapeLeft = false;
        settings->Values().defaultScreenOrientation = c.stored;
        // The recorded calls are shared between the rounds, so they are cleared just before the
        // call under test.
        Double().calls.clear();
        settings->ApplyStartupOrientation();
        // Each call carries a mask and whether it is allowed. Masks 2 and 4 are off because
        // upside-down portrait and landscape left were disabled above. All four are sent, even for
        // a stored orientation that leads to no request.
        std::vector<std::string> expected = { "allow 1 1", "allow 2 0", "allow 8 1", "allow 4 0" };
        if (c.requested >= 0)
            expected.push_back("orientation " + std::to_string(c.requested));
        EXPECT_EQ(Double().calls, expected);
    }
}

TEST_F(PlayerSettingsTest, AwakeHandsTheDefaultCursorOverOnlyWithAGraphicsDevice)
{
    PlayerSettings* settings = Make();
    settings->Values().defaultCursor.instanceID = 77;
    settings->Values().cursorHotspot = Vector2f(2, 3);
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    // The call holds the cursor's id followed by both hotspot coordinates, so a swap of 2 and 3
    // would be noticed.
    EXPECT_EQ(Double().calls, std::vector<std::string>{ "cursor 77 2.000000 3.000000" });
    Double().calls.clear();
    // Without a graphics device both awake modes have to leave the cursor alone, though the
    // settings still refer to cursor 77.
    Double().graphicsReady = false;
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(Double().calls.empty());
}

TEST_F(PlayerSettingsTest, AudioSessionFollowsTheRecordingAndMutingSwitches)
{
    // Recording decides the session first and gives 4 with or without muting. Otherwise muting
    // gives 2 and its absence 1. Mixing with others depends on muting alone: the last row records
    // and still mixes.
    const struct { bool recording, mute, speakers; int session; bool mix; } cases[] = {
        { false, false, false, 1, true },
        { false, true, false, 2, false },
        { true, true, true, 4, false },
        { true, false, false, 4, true },
    };
    // One object serves all rows, which works because each round sets all three switches anew.
    PlayerSettings* settings = Make();
    for (const auto& c : cases)
    {
        settings->Values().prepareIOSForRecording = c.recording;
        settings->Values().muteOtherAudioSources = c.mute;
        settings->Values().forceIOSSpeakersWhenRecording = c.speakers;
        const AudioSessionSettings session = settings->GetAudioSessionSettings();
        EXPECT_EQ(session.session, c.session);
        EXPECT_EQ(session.mixWithOthers, c.mix);
        EXPECT_EQ(session.forceSpeakers, c.speakers);
    }
}

TEST_F(PlayerSettingsTest, ContentScaleGamutAndFullScreenMode)
{
    PlayerSettings* settings = Make();
    settings->Values().targetPixelDensity = 200;
    // A result of -1 means that the screen's own scale isn't overridden. In mode 0 the target
    // density of 200 has no effect.
    EXPECT_EQ(settings->GetContentScaleOverride(400, 2), -1.0f);  // mode 0
    settings->Values().resolutionScalingMode = 1;
    EXPECT_EQ(settings->GetContentScaleOverride(400, 2), 1.0f);   // 200 / 400 * 2
    // A target of 200 on a screen of 150 would mean scaling up, so no override is given.
    EXPECT_EQ(settings->GetContentScaleOverride(150, 2), -1.0f);  // the screen is not denser

    QualitySettings* quality = Make<QualitySettings>();
    // The factor of the current quality level multiplies the target density: 200 * 1.5 = 300. The
    // checks above ran without quality settings in the slot and used the plain 200.
    quality->GetLevels()[size_t(quality->GetCurrentIndex())].resolutionScalingFixedDPIFactor = 1.5f;
    SetManagerInSlot(kQualitySettingsSlot, quality);
    EXPECT_EQ(settings->GetContentScaleOverride(600, 3), 1.5f);   // 300 / 600 * 3
    // The slot has to be emptied here, because the fixture deletes the quality settings after the
    // test and the slot would be left pointing at a deleted object.
    SetManagerInSlot(kQualitySettingsSlot, nullptr);

    settings->GetColorGamuts().clear();
    settings->GetColorGamuts().push_back(3);
    // The flag decides whether the listed gamut may be used. With only 3 in the list, false still
    // gives 0, and true gives the 3.
    EXPECT_EQ(settings->GetBackBufferColorGamut(false), 0);
    EXPECT_EQ(settings->GetBackBufferColorGamut(true), 3);
    settings->GetColorGamuts().push_back(0);
    EXPECT_EQ(settings->GetBackBufferColorGamut(false), 0);
    settings->GetColorGamuts().clear();
    // An empty list gives 0 as well, so the method doesn't depend on there being a first entry.
    EXPECT_EQ(settings->GetBackBufferColorGamut(true), 0);

    for (int mode : { -1, 0, 1, 2, 3 })
    {
        settings->Values().fullscreenMode = mode;
        // Modes 0 to 2 are passed through. Anything outside, here -1 and 3, falls back to 1, which
        // is also the mode that Reset sets.
        EXPECT_EQ(settings->GetFullscreenMode(), mode >= 0 && mode <= 2 ? mode : 1) << mode;
    }
    settings->GetSplashScreen().m_SplashScreenOverlayOpacity = -0.5f;
    // The limit is applied when the opacity is asked for. The field was written directly and no
    // consistency check has run.
    EXPECT_EQ(settings->GetSplashScreen().GetOverlayOpacity(), 0.0f);
}

namespace
{
    // Notes each pointer id it is asked about and answers with the id plus 1000, so one pass shows
    // both the order of the visits and whether the answers were written back.
    class PlayerSettingsRemapRecorder : public GenerateIDFunctor
    {
    public:
        std::vector<int32_t> seen;
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
    };
}

TEST_F(PlayerSettingsTest, PointerRemappingVisitsCursorSplashHolographicAndPreloadedInOrder)
{
    PlayerSettings* settings = Make();
    // The ids 1 to 9 are given out in the order in which the fields should be visited, so the
    // expected result is simply an ascending list. Every id is different, which makes a skipped or
    // repeated field easy to spot.
    settings->Values().defaultCursor.instanceID = 1;
    SplashScreenSettings& splash = settings->GetSplashScreen();
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{ SpriteRef{ 2 }, 2.0f });
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{ SpriteRef{ 3 }, 2.0f });
    splash.m_SplashScreenBackgroundLandscape.instanceID = 4;
    splash.m_SplashScreenBackgroundPortrait.instanceID = 5;
    splash.m_VirtualRealitySplashScreen.instanceID = 6;
    settings->Values().m_HolographicTrackingLossScreen.instanceID = 7;
    settings->GetPreloadedAssets().push_back(AnyObjectRef{ 8 });
    settings->GetPreloadedAssets().push_back(AnyObjectRef{ 9 });

    PlayerSettingsRemapRecorder recorder;
    PPtrRemapTransfer transfer(0, true);
    // The transfer is given the recorder's address, so the recorder has to live at least as long
    // as the remapping does. It is declared first and thus destroyed last.
    transfer.SetGenerateIDFunctor(&recorder);
    settings->TransferRemapPPtrs(transfer);
    // The list must match in full, so a further pointer field that gets remapped has to be added
    // here at its place in the order.
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{ 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // One single field, one entry of the logo list and one preloaded asset are sampled: 1, 3 and 9
    // must have become 1001, 1003 and 1009 in the settings themselves.
    EXPECT_EQ(settings->Values().defaultCursor.instanceID, 1001);
    EXPECT_EQ(splash.m_SplashScreenLogos[1].logo.instanceID, 1003);
    EXPECT_EQ(settings->GetPreloadedAssets()[1].instanceID, 1009);
}
