/*
 * Checks how a shader property id is resolved to a value: first in a local sheet, then in a global
 * one, then in defaults, while built-in ids read the device's own block. Results carry the value
 * together with its source, index and count, so the tests can tell a fallback from a real hit. The
 * fixture supplies a device, two empty sheets and a default texture service with recognizable ids.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // The id encodes the dimension asked for: a 2D request gives 902, so a test can see both that
    // the default was used and for which dimension.
    int32_t DefaultTextureDouble(int dimension, int) { return 900 + dimension; }

    class ShaderPropertyLookupTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The name registry is process-wide and isn't torn down by this fixture, so only the
            // first test that finds it missing creates it.
            if (!IsShaderPropertyNameRegistryCreated())
                InitializeShaderPropertyNames();
            // Replaces one service in a copy of the current set; TearDown then resets the whole
            // set.
            GfxDeviceServices services = GetGfxDeviceServices();
            services.getDefaultTextureID = &DefaultTextureDouble;
            InstallGfxDeviceServices(services);
        }
        void TearDown() override { ResetGfxDeviceServices(); }

        TestGfxDevice device{kGfxRendererOpenGLES3x};
        const BuiltinShaderParamValues& builtins() { return device.GetBuiltinParamValues(); }
        ShaderPropertySheet local{kMemShader};
        ShaderPropertySheet global{kMemShader};
    };

    int32_t LookupId(const char* name) { return ShaderPropertyNameToID(name); }

    bool IsIdentityMatrix(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != Matrix4x4f::identity[i])
                return false;
        return true;
    }
}

TEST_F(ShaderPropertyLookupTest, UserIdsReadTheLocalSheetThenTheGlobalThenDefaults)
{
    // Both sheets hold the name with different values, so the value read shows which sheet won.
    local.SetFloat(LookupId("_Both"), 0, 1.0f);
    global.SetFloat(LookupId("_Both"), 0, 2.0f);
    global.SetVector(LookupId("_GlobalOnly"), Vector4f(1, 2, 3, 4), 0);

    ShaderPropertyLookupResult r = LookupFloat(&local, &global, LookupId("_Both"), builtins());
    EXPECT_EQ(1.0f, *r.AsFloats());
    EXPECT_EQ(kShaderPropertySourceLocal, r.source);
    EXPECT_EQ(2.0f, *LookupFloat(nullptr, &global, LookupId("_Both"), builtins()).AsFloats());
    r = LookupVector(&local, &global, LookupId("_GlobalOnly"), builtins());
    EXPECT_EQ(Vector4f(1, 2, 3, 4), *r.AsVector());
    EXPECT_EQ(kShaderPropertySourceGlobal, r.source);
    // The global sheet already holds _Both, so the vector gets index 1 although it is the sheet's
    // only vector.
    EXPECT_EQ(1, r.index);

    struct Case { int32_t id; int source; };
    // An id of -1 stands for no property at all and reports Unset. _Nowhere has a valid id but no
    // entry in either sheet and reports NotFound. The value is the same default in both cases, so
    // only the source separates them.
    const Case missing[] = {{-1, kShaderPropertySourceUnset}, {LookupId("_Nowhere"), kShaderPropertySourceNotFound}};
    for (const Case& c : missing)
    {
        r = LookupFloat(&local, &global, c.id, builtins());
        EXPECT_EQ(0.0f, *r.AsFloats());
        EXPECT_EQ(c.source, r.source);
        EXPECT_EQ(-1, r.index);
        EXPECT_EQ(1, r.count);
        r = LookupVector(&local, &global, c.id, builtins());
        EXPECT_EQ(Vector4f(0, 0, 0, 0), *r.AsVector());
        EXPECT_EQ(c.source, r.source);
        r = LookupMatrix(&local, &global, c.id, builtins());
        EXPECT_TRUE(IsIdentityMatrix(*r.AsMatrix()));
        EXPECT_EQ(c.source, r.source);
    }
}

TEST_F(ShaderPropertyLookupTest, BuiltinIdsReadTheDevicesBlockWithTheirCounts)
{
    // Takes the first entry, one in between and the last, which covers both ends of the table.
    for (int index : {0, 8, kBuiltinVectorCount - 1})
    {
        const int32_t id = LookupId(GetBuiltinVectorParamName(index));
        ASSERT_EQ(kShaderPropBuiltinVectorMask, id & kShaderPropBuiltinKindMask);
        const ShaderPropertyLookupResult r = LookupVector(&local, &global, id, builtins());
        // Compares addresses: the result points into the device's block instead of holding a copy,
        // so it is valid only as long as the device.
        EXPECT_EQ(&builtins().vectors[index], r.AsVector());
        EXPECT_EQ(GetBuiltinVectorParamArraySize(index), r.count);
        EXPECT_EQ(kShaderPropertySourceBuiltin, r.source);
    }
    for (int index : {0, kBuiltinMatrixCount - 1})
    {
        const ShaderPropertyLookupResult r = LookupMatrix(&local, &global, LookupId(GetBuiltinMatrixParamName(index)), builtins());
        EXPECT_EQ(&builtins().matrices[index], r.AsMatrix());
        EXPECT_EQ(GetBuiltinMatrixParamArraySize(index), r.count);
        EXPECT_EQ(kShaderPropertySourceBuiltin, r.source);
    }
}

TEST_F(ShaderPropertyLookupTest, TexturesOfTheWrongDimensionFallThroughToTheDefault)
{
    local.SetTextureParams(LookupId("_MainTex"), 11, kTexDimCube, 0);
    global.SetTextureParams(LookupId("_MainTex"), 22, kTexDim2D, 0);

    // The local sheet has the name but as a cube texture, so a 2D request passes over it to the
    // global 22. With any dimension allowed the local 11 wins.
    ShaderTextureLookupResult r = LookupTexture(&local, &global, LookupId("_MainTex"), kTexDim2D, 0, builtins());
    EXPECT_EQ(22, r.textureID);
    EXPECT_EQ(kShaderPropertySourceGlobal, r.source);
    r = LookupTexture(&local, &global, LookupId("_MainTex"), kShaderLookupAnyDimension, 0, builtins());
    EXPECT_EQ(11, r.textureID);
    EXPECT_EQ(kShaderPropertySourceLocal, r.source);
    r = LookupTexture(&local, nullptr, LookupId("_MainTex"), kTexDim2D, 0, builtins());
    EXPECT_EQ(902, r.textureID);
    EXPECT_EQ(kShaderPropertySourceNotFound, r.source);

    // An unbound property made from a declared default falls back to the device's built-in texture.
    const int32_t builtinName = LookupId(GetBuiltinTextureParamName(3));
    // The first word is the texture id and the second its dimension; a lookup has to match the
    // dimension here too.
    device.GetBuiltinParamValues().textures[3].words[0] = 77;
    device.GetBuiltinParamValues().textures[3].words[1] = kTexDim2D;
    const ShaderTextureDefault declared{builtinName, kTexDim2D};
    // Adds the property with no texture bound, just a declared default that names the built-in
    // entry. The lookup follows that name to id 77.
    local.AddTexture(ShaderTexturePropertyNames(LookupId("_Detail")), &declared);
    r = LookupTexture(&local, &global, LookupId("_Detail"), kTexDim2D, 0, builtins());
    EXPECT_EQ(77, r.textureID);
    EXPECT_EQ(kShaderPropertySourceBuiltin, r.source);
    r = LookupTexture(&local, &global, builtinName, kTexDim2D, 0, builtins());
    EXPECT_EQ(77, r.textureID);
    // The built-in entry is 2D, so a 3D request doesn't take it and gets the service's default for
    // 3D.
    EXPECT_EQ(kTexDim3D + 900, LookupTexture(&local, &global, builtinName, kTexDim3D, 0, builtins()).textureID);
}

TEST_F(ShaderPropertyLookupTest, MultisampleMismatchesBindTheDefaultTexture)
{
    struct Case { int32_t textureID; int32_t multisampled; bool sampler; int32_t bound; const char* message; };
    // The flag of the texture and the kind of the sampler have to agree. A mismatch in either
    // direction logs and binds 902, while a texture id of 0 gets the same default without a
    // message.
    const Case cases[] = {
        {5, 1, false, 902, "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader."},
        {5, 0, true, 902, "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture."},
        {5, 1, true, 5, nullptr},
        {0, 0, false, 902, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each row, so a message from an earlier row can't satisfy or spoil
        // this one.
        GfxLogCapture log;
        const ShaderTextureLookupResult texture{c.textureID, kTexDim2D, 0, c.multisampled, 0, kShaderPropertySourceLocal};
        ShaderTextureLookupResult binding{};
        CheckTextureBinding(texture, c.sampler, binding);
        EXPECT_EQ(c.bound, binding.textureID);
        // The flag comes from the texture looked up, even when the default texture has taken its
        // place.
        EXPECT_EQ(c.multisampled, binding.multisampled);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_TRUE(log.Text().empty()) << log.Text();
    }
}

TEST_F(ShaderPropertyLookupTest, BuffersSkipNullHandles)
{
    // A handle of 0 counts as nothing bound, so the entry doesn't hide the global 42.
    local.SetBuffer(LookupId("_Data"), 0, 0);
    global.SetBuffer(LookupId("_Data"), 42, 0);
    ShaderPropertyLookupResult r = LookupBuffer(&local, &global, LookupId("_Data"));
    EXPECT_EQ(42, *r.AsBuffer());
    EXPECT_EQ(kShaderPropertySourceGlobal, r.source);
    r = LookupBuffer(&local, nullptr, LookupId("_Data"));
    // The local entry exists, but its null handle is reported as NotFound with index -1, the same
    // as a missing name.
    EXPECT_EQ(0, *r.AsBuffer());
    EXPECT_EQ(-1, r.index);
    EXPECT_EQ(kShaderPropertySourceNotFound, r.source);
}
