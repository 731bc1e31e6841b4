// The render-texture descriptor's rules, the supported rendering features the engine asks for, and
// the classes and entries of the render-pipeline hooks (their loop runs in the render loop's tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "ManagedApi/CoreModule/RenderPipelineApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;

namespace
{
    // Gives whatever the lookup finds, so a test that needs a certain class has to check the
    // result itself.
    managed::Class* RenderingClass(const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine.Experimental.Rendering", name);
    }

    // The descriptor as a script makes it: through the managed constructor.
    RenderTextureDescriptor NewDescriptor(int32_t width, int32_t height, int32_t format, int32_t depthBits)
    {
        managed::Class* klass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "RenderTextureDescriptor");
        // Starts zeroed, so a default that isn't zero must come from the constructor. The
        // descriptor is a value type, and the call gets the address of this struct rather than a
        // box.
        RenderTextureDescriptor descriptor{};
        // The invoke takes the address of each argument, in the order of the constructor's
        // parameters.
        void* arguments[] = {&width, &height, &format, &depthBits};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, ".ctor", 4), &descriptor, arguments, nullptr);
        return descriptor;
    }

    // Fresh features with the constructor's values, restored after each test.
    class SupportedRenderingFeaturesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Drops whatever an earlier test left active. The next get_active then has to supply a
            // new object with the constructor's values.
            SupportedRenderingFeatures_set_active(nullptr);
            features = SupportedRenderingFeatures_get_active();
            // A fatal failure in SetUp keeps the test body from running, so the tests can use
            // features without a null check.
            ASSERT_NE(features, nullptr);
        }
        // The active features are shared by the process. Masks changed by one test would otherwise
        // still apply in the next.
        void TearDown() override { SupportedRenderingFeatures_set_active(nullptr); }
        static int32_t Fallback()
        {
            // -1 is not a mode, so an entry that wrote nothing would be noticed.
            int32_t mode = -1;
            SupportedRenderingFeatures_FallbackMixedLightingModeByRef(&mode);
            return mode;
        }

        // The active object itself. The static queries read from it, so a test changes their
        // answers by writing its fields.
        SupportedRenderingFeatures* features = nullptr;
    };
}

TEST(RenderTextureDescriptorApi, DepthBitsReadBackAsTheFormatTheyChoose)
{
    RenderTextureDescriptor descriptor = NewDescriptor(64, 32, 0, 0);
    // Requested bits and what is read back: 0 or less means no depth buffer, 1 to 16 gives 16, and
    // anything above gives 24. So 8 reads back as 16, and 32 as only 24.
    const std::pair<int32_t, int32_t> cases[] = {{8, 16}, {1, 16}, {16, 16}, {17, 24}, {24, 24}, {32, 24}, {0, 0}, {-5, 0}};
    for (auto [bits, readBack] : cases)
    {
        RenderTextureDescriptor_set_depthBufferBits(&descriptor, bits);
        EXPECT_EQ(readBack, RenderTextureDescriptor_get_depthBufferBits(&descriptor)) << bits;
    }
    // An index the setter never writes reads as no depth buffer, not past the table.
    descriptor._depthBufferBits = 7;
    // The field holds an index, not a bit count, so 7 has to be checked against the table's size
    // before the lookup.
    EXPECT_EQ(0, RenderTextureDescriptor_get_depthBufferBits(&descriptor));
}

TEST(RenderTextureDescriptorApi, ANewDescriptorHasTheDefaultsAndTheFlagSettersTouchOneBit)
{
    RenderTextureDescriptor descriptor = NewDescriptor(256, 128, 7, 24);
    EXPECT_EQ(256, RenderTextureDescriptor_get_width(&descriptor));
    EXPECT_EQ(128, RenderTextureDescriptor_get_height(&descriptor));
    EXPECT_EQ(1, RenderTextureDescriptor_get_msaaSamples(&descriptor));
    EXPECT_EQ(1, RenderTextureDescriptor_get_volumeDepth(&descriptor));
    EXPECT_EQ(0, descriptor._mipCount);
    EXPECT_EQ(7, descriptor._colorFormat);
    EXPECT_EQ(24, RenderTextureDescriptor_get_depthBufferBits(&descriptor));
    EXPECT_EQ(2, descriptor._dimension);
    EXPECT_EQ(2, descriptor._shadowSamplingMode);
    EXPECT_EQ(0, descriptor._vrUsage);
    // 0x82 is bits 0x80 and 0x02, both set by the constructor. The setters below must leave them
    // alone.
    EXPECT_EQ(0x82, descriptor._flags);
    EXPECT_EQ(0, descriptor._memoryless);

    RenderTextureDescriptor_set_sRGB(&descriptor, true);
    // sRGB is bit 0x04: 0x82 | 0x04 = 0x86.
    EXPECT_EQ(0x86, descriptor._flags);
    RenderTextureDescriptor_set_createdFromScript(&descriptor, true);
    RenderTextureDescriptor_set_useDynamicScale(&descriptor, true);
    // Created-from-script adds 0x20 and dynamic scale 0x400: 0x86 + 0x20 + 0x400 = 0x4A6.
    EXPECT_EQ(0x4A6, descriptor._flags);
    RenderTextureDescriptor_set_sRGB(&descriptor, false);
    RenderTextureDescriptor_set_useDynamicScale(&descriptor, false);
    // Clearing 0x04 and 0x400 leaves 0xA2, the constructor's 0x82 plus the 0x20 that nobody
    // cleared.
    EXPECT_EQ(0xA2, descriptor._flags);
}

TEST_F(SupportedRenderingFeaturesTest, TheConstructorsFeaturesSupportEveryMixedModeAndFallBackToTheThird)
{
    // 0 means that no default is preferred, so the fallback has to choose from the supported
    // modes.
    EXPECT_EQ(0, SupportedRenderingFeatures_get_defaultMixedLightingMode(features));
    // One bit for each mode: 7 = 1 | 2 | 4 stands for modes 0, 1 and 2.
    EXPECT_EQ(7, SupportedRenderingFeatures_get_supportedMixedLightingModes(features));
    EXPECT_EQ(7, SupportedRenderingFeatures_get_supportedLightmapBakeTypes(features));
    EXPECT_EQ(1, SupportedRenderingFeatures_get_supportedLightmapsModes(features));
    // With no preferred default the highest supported mode wins, here mode 2.
    EXPECT_EQ(2, Fallback());
    for (int32_t mode : {0, 1, 2})
        EXPECT_TRUE(SupportedRenderingFeatures_IsMixedLightingModeSupported(mode)) << mode;
    // Mode 3 would need bit 8, which the mask 7 lacks. A negative mode has no bit and has to be
    // refused as well.
    EXPECT_FALSE(SupportedRenderingFeatures_IsMixedLightingModeSupported(3));
    EXPECT_FALSE(SupportedRenderingFeatures_IsMixedLightingModeSupported(-1));
    // Bake types are passed as the flag values themselves, while mixed modes are passed as an
    // index and shifted into a flag.
    for (int32_t type : {1, 2, 4})
        EXPECT_TRUE(SupportedRenderingFeatures_IsLightmapBakeTypeSupported(type)) << type;
    bool supported = false;
    SupportedRenderingFeatures_IsLightmapsModeSupportedByRef(1, &supported);
    EXPECT_TRUE(supported);
    // supported is still true from the call before, so the entry has to write false and not just
    // leave it.
    SupportedRenderingFeatures_IsLightmapsModeSupportedByRef(2, &supported);
    EXPECT_FALSE(supported);
}

TEST_F(SupportedRenderingFeaturesTest, MixedBakingNeedsBakedLightmapsAndAMixedMode)
{
    // The bake types still include 1, yet type 1 is refused because no mixed mode is left to bake
    // with.
    features->m_SupportedMixedLightingModes = 0;
    EXPECT_FALSE(SupportedRenderingFeatures_IsLightmapBakeTypeSupported(1));
    EXPECT_FALSE(SupportedRenderingFeatures_IsMixedLightingModeSupported(0));
    // 0 is also the answer when no mode is supported, so a caller can't take it as proof that mode
    // 0 works.
    EXPECT_EQ(0, Fallback());

    features->m_SupportedMixedLightingModes = 2;  // mode 1 only
    EXPECT_EQ(1, Fallback());
    // 1 | 4 = 5 lacks flag 2, which type 1 depends on. Mode 1 is now refused although its own mask
    // still allows it, and the fallback drops back to 0.
    features->m_SupportedLightmapBakeTypes = 1 | 4;  // no baked lightmaps
    EXPECT_FALSE(SupportedRenderingFeatures_IsLightmapBakeTypeSupported(1));
    EXPECT_FALSE(SupportedRenderingFeatures_IsMixedLightingModeSupported(1));
    EXPECT_EQ(0, Fallback());
}

TEST_F(SupportedRenderingFeaturesTest, ASupportedDefaultModeIsTheFallback)
{
    // The default is stored as a flag but returned as an index: 1 becomes 0, 2 becomes 1 and 4
    // becomes 2. All three modes are supported here, so without a preference the answer would be
    // 2; the first two rows show that the preference wins.
    const std::pair<int32_t, int32_t> cases[] = {{1, 0}, {2, 1}, {4, 2}};
    for (auto [preferred, mode] : cases)
    {
        features->m_DefaultMixedLightingMode = preferred;
        EXPECT_EQ(mode, Fallback()) << preferred;
    }
    // A default the pipeline does not support is passed over.
    features->m_SupportedMixedLightingModes = 1 | 2;
    // Flag 4 is missing from the mask 3, so the search starts from the highest mode that is
    // supported, which is 1.
    features->m_DefaultMixedLightingMode = 4;
    EXPECT_EQ(1, Fallback());
}

TEST(RenderPipelineManagerApi, TheEngineFindsItsEntriesAndTheInterfacesHaveTheirOperations)
{
    managed::Class* manager = RenderingClass("RenderPipelineManager");
    // The lookups below search this class, so a null ends the test here.
    ASSERT_NE(nullptr, manager);
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(manager, "DoRenderLoop_Internal", 3));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(manager, "CleanupRenderPipeline", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(manager, "get_currentPipeline", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(RenderingClass("IRenderPipelineAsset"), "CreatePipeline", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(RenderingClass("IRenderPipelineAsset"), "DestroyCreatedInstances", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(RenderingClass("IRenderPipeline"), "get_disposed", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(RenderingClass("IRenderPipeline"), "Render", 2));
    EXPECT_TRUE(managed::ClassIsValueType(RenderingClass("ScriptableRenderContext")));
    managed::Class* features = RenderingClass("SupportedRenderingFeatures");
    // Each of these takes the value to test and the bool to write, hence 2 parameters. The
    // fallback entry only writes its result and has 1.
    for (const char* entry : {"IsMixedLightingModeSupportedByRef", "IsLightmapBakeTypeSupportedByRef", "IsLightmapsModeSupportedByRef"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(features, entry, 2)) << entry;
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(features, "FallbackMixedLightingModeByRef", 1));
    EXPECT_NE(nullptr, managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine.Experimental.U2D", "SpriteBone"));
}
