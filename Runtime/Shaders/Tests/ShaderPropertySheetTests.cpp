/*
 * Tests the property sheet that stores shader values by name id, and the functions around it for
 * texture bindings, saved values and copy on write. A sheet keeps its entries grouped by type
 * (floats, vectors, matrices, textures, then buffers) with a descriptor each, while the values lie
 * in a separate byte block addressed by offset. An added property can therefore shift indices but
 * leaves offsets alone, and much of the testing rests on that difference. Names become ids through
 * the property name registry and colours are converted through the installed math services, so the
 * fixture prepares both first. The last part compares lookups with a plain scan after every kind
 * of change.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Kept at namespace scope because the reader is a plain function pointer without a context
    // argument. A test changes it to switch the colour space that the sheet sees.
    int32_t s_ColorSpace = 0;
    bool ReadColorSpace(int32_t* out)
    {
        *out = s_ColorSpace;
        return true;
    }

    // Gives each test an empty sheet, a fresh name registry and a controllable colour space. The
    // sheet is a member and so is constructed before SetUp runs; an empty one must not need any
    // name id.
    class ShaderPropertySheetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
            MathServices services;
            services.activeColorSpaceReader = &ReadColorSpace;
            InstallMathServices(services);
            s_ColorSpace = 0;
        }
        // Removes the reader again, so that tests outside this fixture do not depend on the
        // variable above.
        void TearDown() override { ResetMathServices(); }

        ShaderPropertySheet sheet{kMemShader};
    };

    // Registers the name when it is new, so the same call serves for setting a property and for
    // looking it up later in the test.
    int32_t SheetId(const char* name) { return ShaderPropertyNameToID(name); }

    // Stores each log message separately while it lives; the tests check both the number and the
    // exact wording.
    struct SheetLogCapture
    {
        SheetLogCapture()
        {
            InstallMiscLayer();  // the log hands its entries to the list
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
        }
        ~SheetLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            const_cast<SheetLogCapture*>(static_cast<const SheetLogCapture*>(self))->messages.push_back(entry.message);
        }
        std::vector<std::string> messages;
    };

    // A texture whose answers all differ, so that a result shows which of them the sheet used: the
    // sampling id is the own id plus 1000, and the data size of 60 x 30 differs from the GPU size
    // of 64 x 32.
    class FakeTexture : public ShaderTextureSource
    {
    public:
        FakeTexture(int32_t id, int32_t dimension) : m_ID(id), m_Dimension(dimension) {}
        int32_t GetOwnTextureID() const override { return m_ID; }
        int32_t GetSamplingTextureID() const override { return m_ID + 1000; }
        int32_t GetDimension() const override { return m_Dimension; }
        int32_t GetGPUWidth() const override { return 64; }
        int32_t GetGPUHeight() const override { return 32; }
        int32_t GetDataWidth() const override { return 60; }
        int32_t GetDataHeight() const override { return 30; }
        float GetTexelSizeX() const override { return 1.0f / 64; }
        float GetTexelSizeY() const override { return 1.0f / 32; }
        Vector4f GetHDRDecodeValues(bool linear) const override { return Vector4f(2, linear ? 1.0f : 0.0f, 0, 0); }

    private:
        int32_t m_ID;
        int32_t m_Dimension;
    };

    // Reads the stored vector, without conversion back from linear space. A missing property is
    // reported and gives -9 in each component, so that the caller's comparison fails instead of a
    // null or invalid element being read.
    Vector4f VectorNamed(const ShaderPropertySheet& sheet, const char* name)
    {
        const int index = sheet.FindPropertyIndex(SheetId(name), kShaderPropertyVector);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? *sheet.GetVectorValue(index) : Vector4f(-9, -9, -9, -9);
    }

    // The default tolerance of 0 demands exact equality, which suits values that are stored
    // without any arithmetic.
    void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 0.0f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
        EXPECT_NEAR(expected.w, actual.w, tolerance);
    }
}

TEST_F(ShaderPropertySheetTest, AddingAFloatShiftsLaterIndicesButNoOffsetOrCompanion)
{
    sheet.AddTexture(ShaderTexturePropertyNames(SheetId("_MainTex")), nullptr);
    sheet.SetVector(SheetId("_Color"), Vector4f(1, 2, 3, 4), 0);
    sheet.SetMatrix(SheetId("_M"), Matrix4x4f::identity, 0);
    // An index is the position among the entries grouped by type, an offset the place of the value
    // in the byte block. Both are noted here to compare them after the insertion.
    const int colorIndex = sheet.FindPropertyIndex(SheetId("_Color"), kShaderPropertyVector);
    const int colorOffset = sheet.FindVectorProperty(SheetId("_Color"));
    const int textureOffset = sheet.FindTextureProperty(SheetId("_MainTex"));
    const int matrixIndex = sheet.FindPropertyIndex(SheetId("_M"), kShaderPropertyMatrix);
    // Copied by value, since adding a property may reallocate the byte block and leave a pointer
    // into it dangling.
    const ShaderTextureRecord before = *reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + textureOffset);
    EXPECT_EQ(0, before.companions[0]);

    // Floats come first in the order of types, so this one takes index 0 and pushes every other
    // entry up by one.
    sheet.SetFloat(SheetId("_Cutoff"), 0, 0.5f);

    EXPECT_EQ(0, sheet.FindPropertyIndex(SheetId("_Cutoff"), kShaderPropertyFloat));
    EXPECT_EQ(colorIndex + 1, sheet.FindPropertyIndex(SheetId("_Color"), kShaderPropertyVector));
    EXPECT_EQ(matrixIndex + 1, sheet.FindPropertyIndex(SheetId("_M"), kShaderPropertyMatrix));
    EXPECT_EQ(colorOffset, sheet.FindVectorProperty(SheetId("_Color")));
    EXPECT_EQ(textureOffset, sheet.FindTextureProperty(SheetId("_MainTex")));
    const ShaderTextureRecord after = *reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + textureOffset);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(before.companions[c], after.companions[c]);
    // Companions are numbered from the start of the vector entries, not from the start of the
    // sheet. That is why a new float leaves them unchanged: only the type's begin moves, here from
    // 0 to 1.
    const int st = sheet.GetTypeBegin(kShaderPropertyVector) + after.companions[kTextureCompanionST];
    EXPECT_EQ(SheetId("_MainTex_ST"), sheet.GetName(st));
    EXPECT_NE(0u, sheet.GetDescriptor(st) & kShaderPropertyCompanionFlag);
    ExpectVector(Vector4f(1, 2, 3, 4), VectorNamed(sheet, "_Color"));
    // The texture brings three companion vectors, so 4 entries come from it, plus _Color, _M and
    // _Cutoff.
    EXPECT_EQ(7, sheet.GetPropertyCount());
}

TEST_F(ShaderPropertySheetTest, ColoursAreKeptInTheActiveSpaceAndReadBack)
{
    struct Case { float in, out; };
    // Between 0 and 1 the sRGB curve applies, so 0.5 gives 0.21404. Above 1 it is the power 2.2,
    // so 2 gives about 4.59, and negative input follows the straight segment, so -1 gives about
    // -0.077.
    const Case conversions[] = {{1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}, {0.0f, 0.0f}, {-1.0f, -1.0f / 12.92f}, {0.5f, 0.21404f}};
    for (const Case& c : conversions)
        EXPECT_NEAR(c.out, GammaToLinearSpaceValue(c.in), 1e-5f) << c.in;

    s_ColorSpace = kLinearColorSpace;
    sheet.SetVector(SheetId("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
    int index = sheet.FindPropertyIndex(SheetId("_Color"), kShaderPropertyVector);
    // Alpha is not a colour channel and stays 0.5 while the other three are converted.
    ExpectVector(Vector4f(0.214f, 0.214f, 0.214f, 0.5f), *sheet.GetVectorValue(index), 1e-3f);
    // GetVector converts back to the space the caller wrote in, GetVectorValue shows what is
    // stored.
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), sheet.GetVector(index), 1e-5f);
    // The flag stays: a later write without it converts too.
    sheet.SetVector(SheetId("_Color"), Vector4f(2, 1, 0, 2), 0);
    // Red 2 becomes about 4.59 while alpha 2 stays 2, which shows both the kept flag and the
    // untouched alpha.
    ExpectVector(Vector4f(std::pow(2.0f, 2.2f), 1, 0, 2), *sheet.GetVectorValue(index), 1e-5f);
    sheet.SetFloat(SheetId("_Glow"), kShaderPropertyFlagColor, 0.5f);
    EXPECT_NEAR(0.214f, *sheet.GetFloatValue(0), 1e-3f);
    EXPECT_NEAR(0.5f, sheet.GetFloat(0), 1e-5f);
    // Adding the float _Glow moved the vectors up, so the index from before no longer fits and is
    // looked up again.
    index = sheet.FindPropertyIndex(SheetId("_Color"), kShaderPropertyVector);
    // Component 3 is alpha, so writing it alone stores 0.5 exactly even though the property is a
    // colour.
    sheet.SetVectorComponent(SheetId("_Color"), 3, Vector4f(0, 0, 0, 0), 0, 0.5f);
    EXPECT_EQ(0.5f, sheet.GetVectorValue(index)->w);

    s_ColorSpace = kGammaColorSpace;
    sheet.SetVector(SheetId("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
    // In gamma space nothing is converted in either direction, so the comparison can be exact.
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), *sheet.GetVectorValue(index));
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), sheet.GetVector(index));
}

TEST_F(ShaderPropertySheetTest, ArraysAreCappedAtTheLimitAndAtTheirFirstSize)
{
    SheetLogCapture log;
    std::vector<float> values(2000, 7.0f);
    // A size of 0 is refused with -1 and creates no property; it also logs nothing, as the message
    // count at the end confirms.
    EXPECT_EQ(-1, sheet.SetArray(SheetId("_Big"), kShaderPropertyFloat, values.data(), 0));
    EXPECT_EQ(0, sheet.GetPropertyCount());

    const int big = sheet.SetArray(SheetId("_Big"), kShaderPropertyFloat, values.data(), 2000);
    EXPECT_EQ(1023, ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(big)));
    // Room is taken for the capped size only: 1023 floats of 4 bytes.
    EXPECT_EQ(1023u * 4, sheet.GetValueByteCount());

    // Null data with a size reserves the array without values; this first size of 10 is binding
    // for all later writes.
    const int small = sheet.SetArray(SheetId("_Small"), kShaderPropertyVector, nullptr, 10);
    const size_t bytes = sheet.GetValueByteCount();
    std::vector<Vector4f> vectors(1023, Vector4f(1, 2, 3, 4));
    // 1023 elements respect the general limit but not the size of 10, so just the first ten are
    // copied. Writing more would run into whatever value follows in the byte block; the unchanged
    // byte count shows that the array did not grow.
    EXPECT_EQ(small, sheet.SetArray(SheetId("_Small"), kShaderPropertyVector, vectors.data(), 1023));
    EXPECT_EQ(bytes, sheet.GetValueByteCount());
    ExpectVector(Vector4f(1, 2, 3, 4), sheet.GetVectorValue(small)[9]);

    ASSERT_EQ(2u, log.messages.size());
    EXPECT_EQ("Property (_Big) exceeds maximum allowed array size (2000). Cap to (1023).", log.messages[0]);
    EXPECT_EQ("Property (_Small) exceeds previous array size (1023 vs 10). Cap to previous size.", log.messages[1]);
}

TEST_F(ShaderPropertySheetTest, TexturesBindWithTheirCompanionsAndReportDimensionMismatches)
{
    SheetLogCapture log;
    const ShaderTexturePropertyNames main(SheetId("_MainTex"));
    // Setting null on an unknown property still creates it, with texture id 0 and neutral
    // companions: a scale of 1 and an offset of 0 in _ST, and ones in _TexelSize.
    sheet.SetTexture(main, nullptr);
    const ShaderTextureRecord* record = reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + sheet.FindTextureProperty(SheetId("_MainTex")));
    EXPECT_EQ(0, record->textureID);
    ExpectVector(Vector4f(1, 1, 1, 1), VectorNamed(sheet, "_MainTex_TexelSize"));
    ExpectVector(Vector4f(1, 1, 0, 0), VectorNamed(sheet, "_MainTex_HDR"));
    ExpectVector(Vector4f(1, 1, 0, 0), VectorNamed(sheet, "_MainTex_ST"));

    const FakeTexture texture2D(5, kTexDim2D);
    sheet.SetTextureForSampling(main, &texture2D);
    // The record is looked up again after each change, because a pointer into the value bytes
    // holds only until the sheet grows.
    record = reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + sheet.FindTextureProperty(SheetId("_MainTex")));
    // Binding for sampling takes the sampling id, 5 + 1000, not the texture's own id.
    EXPECT_EQ(1005, record->textureID);
    // The first two components come from the texel size functions, the last two from the data size
    // and not from the GPU size.
    ExpectVector(Vector4f(1.0f / 64, 1.0f / 32, 60, 30), VectorNamed(sheet, "_MainTex_TexelSize"));
    EXPECT_TRUE(log.messages.empty());

    // Unlike _MainTex above, this property declares a dimension, and only then is there something
    // a texture can mismatch.
    const ShaderTextureDefault declared2D{SheetId("white"), kTexDim2D};
    const ShaderTexturePropertyNames bump(SheetId("_BumpMap"));
    sheet.AddTexture(bump, &declared2D);
    const FakeTexture cube(9, kTexDimCube);
    sheet.SetTexture(bump, &cube);
    // Clearing the texture is no mismatch, so the count below stays at the one message from the
    // cube map.
    sheet.SetTexture(bump, nullptr);
    record = reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + sheet.FindTextureProperty(SheetId("_BumpMap")));
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property '_BumpMap': Dimensions must match", log.messages[0]);
    // Binding and clearing leave the declared default name in place.
    EXPECT_EQ(SheetId("white"), record->defaultNameID);

    ShaderTextureRecord binding;
    binding.declaredDimension = kTexDim2D;
    // Called on a bare record, without a sheet. The mismatch is reported, yet the binding is
    // written all the same: the id and the cube dimension are both stored.
    WriteTextureBinding(binding, 9, kTexDimCube, 3, 1, "_Probe");
    EXPECT_EQ(9, binding.textureID);
    EXPECT_EQ(kTexDimCube, binding.dimension);
    EXPECT_EQ(1, binding.multisampled);
    EXPECT_EQ(2u, log.messages.size());
}

TEST_F(ShaderPropertySheetTest, ScaleAndOffsetSnapToIdentity)
{
    struct Case { Vector2f scale, offset; Vector4f stored; };
    // Scale and offset snap as pairs, each on its own: 1.0000005 becomes 1 when the other scale is
    // 1 as well, but is kept next to a 2. In the same way 1e-7 becomes 0 only if the other offset
    // is near 0 too.
    const Case cases[] = {
        {Vector2f(1.0000005f, 1), Vector2f(0, 0), Vector4f(1, 1, 0, 0)},
        {Vector2f(1.0000005f, 2), Vector2f(0, 0), Vector4f(1.0000005f, 2, 0, 0)},
        {Vector2f(1, 1), Vector2f(1e-7f, -1e-7f), Vector4f(1, 1, 0, 0)},
        {Vector2f(1, 1), Vector2f(1e-7f, 0.5f), Vector4f(1, 1, 1e-7f, 0.5f)},
    };
    const ShaderTexturePropertyNames names(SheetId("_MainTex"));
    for (const Case& c : cases)
    {
        sheet.SetTextureScaleOffset(names, c.scale, c.offset);
        ExpectVector(c.stored, VectorNamed(sheet, "_MainTex_ST"));
    }
    // Components count through scale x, scale y, offset x and offset y, so 2 is offset x. The 0.5
    // beside it is left over from the last case of the table.
    sheet.SetTextureScaleOffsetComponent(names, 2, 0.25f);
    ExpectVector(Vector4f(1, 1, 0.25f, 0.5f), VectorNamed(sheet, "_MainTex_ST"));
}

TEST_F(ShaderPropertySheetTest, HashesAndTheFlatFormAreExact)
{
    // An empty sheet hashes to 0, so other code can tell it apart without looking at the contents.
    EXPECT_EQ(0u, sheet.ComputeHash());
    ShaderPropertySheet same(kMemShader), reordered(kMemShader);
    for (ShaderPropertySheet* s : {&sheet, &same})
    {
        s->SetFloat(SheetId("_A"), 0, 1.0f);
        s->SetFloat(SheetId("_B"), 0, 2.0f);
        s->AddTexture(ShaderTexturePropertyNames(SheetId("_T")), nullptr);
    }
    // The same properties and values added in another order give another hash, because the hash
    // follows the order of the entries.
    reordered.SetFloat(SheetId("_B"), 0, 2.0f);
    reordered.SetFloat(SheetId("_A"), 0, 1.0f);
    reordered.AddTexture(ShaderTexturePropertyNames(SheetId("_T")), nullptr);
    EXPECT_EQ(sheet.ComputeHash(), same.ComputeHash());
    EXPECT_NE(sheet.ComputeHash(), reordered.ComputeHash());
    EXPECT_NE(0u, sheet.GetLayoutHash());

    std::vector<uint8_t> flat(sheet.GetFlatSize());
    // The flat form has 32 fixed bytes and 8 for each property, followed by the values. There are
    // six properties: two floats, the texture and its three companions.
    EXPECT_EQ(sheet.GetValueByteCount() + 8 * 6 + 32, flat.size());
    sheet.WriteFlat(flat.data());
    ShaderPropertySheet copy(kMemShader);
    ASSERT_TRUE(copy.ReadFlat(flat.data(), flat.size()));
    // The bounds have one element more than there are types, since the last one closes the final
    // type; hence the inclusive comparison.
    for (int t = 0; t <= kShaderPropertyTypeCount; ++t)
        EXPECT_EQ(sheet.GetBounds()[t], copy.GetBounds()[t]);
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        EXPECT_EQ(sheet.GetName(i), copy.GetName(i));
        EXPECT_EQ(sheet.GetDescriptor(i), copy.GetDescriptor(i));
    }
    ASSERT_EQ(sheet.GetValueByteCount(), copy.GetValueByteCount());
    EXPECT_EQ(0, std::memcmp(sheet.GetValueBytes(), copy.GetValueBytes(), sheet.GetValueByteCount()));
    EXPECT_EQ(sheet.GetValueHash(), copy.GetValueHash());
    EXPECT_EQ(sheet.GetLayoutHash(), copy.GetLayoutHash());

    // A form too short for its own property count is refused.
    EXPECT_FALSE(copy.ReadFlat(flat.data(), 24 + 8 * 6));
    // The refused read leaves the sheet as it was, still with the six properties from the
    // successful one. The length passed, 24 + 48 = 72 bytes, does not even cover the 80 bytes
    // before the values.
    EXPECT_EQ(6, copy.GetPropertyCount());
}

TEST_F(ShaderPropertySheetTest, SavedValuesFlowBothWaysWithoutCompanionColours)
{
    sheet.SetFloat(SheetId("_Gloss"), 0, 0.25f);
    sheet.AddTexture(ShaderTexturePropertyNames(SheetId("_MainTex")), nullptr);
    sheet.SetTextureScaleOffset(ShaderTexturePropertyNames(SheetId("_MainTex")), Vector2f(2, 3), Vector2f(0.5f, 0));

    SavedShaderProperties saved;
    saved.floats[SheetId("_Gloss")] = 0.75f;
    // Only what the saved set lacks is added, here the texture; the result tells whether anything
    // was added, so the second call below gives false.
    EXPECT_TRUE(sheet.AddMissingSavedProperties(saved));
    // The companion vectors are skipped: _MainTex_ST is saved as the texture's scale and offset,
    // not as a colour.
    EXPECT_TRUE(saved.colors.empty());
    EXPECT_EQ(0.75f, saved.floats[SheetId("_Gloss")]);
    ASSERT_EQ(1u, saved.textures.size());
    EXPECT_EQ(2.0f, saved.textures[SheetId("_MainTex")].scale.x);
    EXPECT_EQ(0.5f, saved.textures[SheetId("_MainTex")].offset.x);
    EXPECT_FALSE(sheet.AddMissingSavedProperties(saved));

    SavedShaderProperties other;
    other.floats[SheetId("_Gloss")] = 0.1f;
    other.colors[SheetId("_Unknown")] = Vector4f(1, 1, 1, 1);
    // Merging adds _Unknown but keeps the existing _Gloss of 0.75 over the other set's 0.1.
    // Repeating it changes nothing and returns false.
    EXPECT_TRUE(MergeSavedShaderProperties(saved, other));
    EXPECT_FALSE(MergeSavedShaderProperties(saved, other));
    EXPECT_EQ(0.75f, saved.floats[SheetId("_Gloss")]);
    sheet.ApplySavedProperties(saved, nullptr);
    EXPECT_EQ(0.75f, sheet.GetFloat(sheet.FindPropertyIndex(SheetId("_Gloss"), kShaderPropertyFloat)));
    // Saved values are applied only to properties the sheet already has; a name it does not know
    // creates no entry.
    EXPECT_EQ(-1, sheet.FindVectorProperty(SheetId("_Unknown")));
}

TEST_F(ShaderPropertySheetTest, PendingPropertiesAreInsertedInOnePassWithoutMovingValues)
{
    DynamicPropertySheet dynamic(kMemShader);
    dynamic.SetFloat(SheetId("_Old"), 0, 1.0f);
    dynamic.SetTextureParams(SheetId("_Tex"), 4, kTexDim2D, 0);
    EXPECT_FALSE(dynamic.HasDynamicProperties());
    // A commit with nothing pending leaves the sheet as it is.
    dynamic.CommitPending();
    // SetTextureParams adds the texture alone, without companions, so there are two entries and
    // not five.
    EXPECT_EQ(2, dynamic.GetPropertyCount());

    // AddPending reserves the value's bytes at once and returns their offset; the name is entered
    // only by the commit.
    const int first = dynamic.AddPending(kShaderPropertyFloat, SheetId("_New1"), false);
    const int second = dynamic.AddPending(kShaderPropertyFloat, SheetId("_New2"), false);
    EXPECT_TRUE(dynamic.HasDynamicProperties());
    // This is the position within the pending list, not an offset. The type has to match as well,
    // as the next check shows.
    EXPECT_EQ(1, dynamic.FindPending(SheetId("_New2"), kShaderPropertyFloat));
    EXPECT_EQ(-1, dynamic.FindPending(SheetId("_New2"), kShaderPropertyVector));
    // A pending value can be written before the commit. These four bytes are 2.0f on a
    // little-endian machine, and the commit must leave them where they are.
    std::memcpy(dynamic.GetValueBytesForWrite() + first, "\0\0\0@", 4);
    const int textureOffset = dynamic.FindTextureProperty(SheetId("_Tex"));

    dynamic.CommitPending();
    EXPECT_FALSE(dynamic.HasDynamicProperties());
    EXPECT_EQ(SheetId("_Old"), dynamic.GetName(0));
    EXPECT_EQ(SheetId("_New1"), dynamic.GetName(1));
    EXPECT_EQ(SheetId("_New2"), dynamic.GetName(2));
    EXPECT_EQ(SheetId("_Tex"), dynamic.GetName(3));
    EXPECT_EQ(3, dynamic.GetTypeEnd(kShaderPropertyFloat));
    EXPECT_EQ(3, dynamic.GetTypeBegin(kShaderPropertyTexture));
    // A type without entries is an empty range: the buffers begin and end at 4, the total count.
    EXPECT_EQ(4, dynamic.GetTypeEnd(kShaderPropertyBuffer));
    // The offsets handed out before the commit stay valid after it, so a caller may go on using
    // them.
    EXPECT_EQ(first, dynamic.FindFloatProperty(SheetId("_New1")));
    EXPECT_EQ(second, dynamic.FindFloatProperty(SheetId("_New2")));
    EXPECT_EQ(2.0f, *dynamic.GetFloatValue(1));
    EXPECT_EQ(textureOffset, dynamic.FindTextureProperty(SheetId("_Tex")));

    // A mix: each type's pending records follow its old entries.
    dynamic.AddPending(kShaderPropertyMatrix, SheetId("_PM"), false);
    dynamic.AddPending(kShaderPropertyVector, SheetId("_PV"), true);
    dynamic.AddPending(kShaderPropertyFloat, SheetId("_PF"), false);
    dynamic.CommitPending();
    const int32_t expected[] = {SheetId("_Old"), SheetId("_New1"), SheetId("_New2"), SheetId("_PF"), SheetId("_PV"), SheetId("_PM"), SheetId("_Tex")};
    ASSERT_EQ(7, dynamic.GetPropertyCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], dynamic.GetName(i)) << i;
    // Entry 4 is _PV, the only one added with true, so the commit carried the flag over to the
    // right descriptor.
    EXPECT_NE(0u, dynamic.GetDescriptor(4) & kShaderPropertyGammaFlag);
}

TEST_F(ShaderPropertySheetTest, UnsharingCopiesOnlyASharedSheet)
{
    // A new sheet starts with one reference. The AddRef below adds a second, which stands for
    // another owner.
    ShaderPropertySheet* shared = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    shared->SetFloat(SheetId("_A"), 0, 3.0f);
    shared->AddRef();
    ShaderPropertySheet* mine = shared;
    // With two owners, the slot is given a copy and the slot's reference to the shared sheet is
    // dropped, which brings that count from 2 to 1.
    EXPECT_NE(shared, UnshareShaderPropertySheet(mine, kMemShader));
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(3.0f, *mine->GetFloatValue(0));
    ShaderPropertySheet* same = mine;
    // The copy has one owner, so it is returned as it is and no new sheet is made.
    EXPECT_EQ(same, UnshareShaderPropertySheet(mine, kMemShader));
    // The two sheets are now independent, and each needs its own release.
    mine->Release();
    shared->Release();

    // An empty slot gets a sheet of its own instead of a null dereference.
    ShaderPropertySheet* empty = nullptr;
    ShaderPropertySheet* made = UnshareShaderPropertySheet(empty, kMemShader);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, empty);
    EXPECT_EQ(1, made->GetRefCount());
    made->Release();
}

namespace
{
    // The first index of the name among the type's entries, by reading the names one by one.
    int FirstIndexByScan(const ShaderPropertySheet& sheet, int32_t name, int type)
    {
        for (int i = sheet.GetTypeBegin(type); i < sheet.GetTypeEnd(type); ++i)
            if (sheet.GetName(i) == name)
                return i;
        return -1;
    }

    // Every name of the pool under every type is found where a scan finds it, with its descriptor's
    // offset and array size.
    void ExpectFindsAsAScan(const ShaderPropertySheet& sheet, const std::vector<int32_t>& pool, const char* stage)
    {
        for (int32_t name : pool)
            for (int type = 0; type < kShaderPropertyTypeCount; ++type)
            {
                const int expected = FirstIndexByScan(sheet, name, type);
                const ShaderPropertySheet::Location found = sheet.LocateProperty(name, type);
                const int index = found.index;
                // The layout returned with the index must agree with the descriptor, as it lets a
                // caller reach the value without a second lookup.
                const uint32_t layout = found.layout;
                ASSERT_EQ(expected, index) << stage << ": name " << name << ", type " << type;
                ASSERT_EQ(expected, sheet.FindPropertyIndex(name, type)) << stage;
                if (index >= 0)
                {
                    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index)), ShaderPropertySheet::GetOffset(layout)) << stage;
                    EXPECT_EQ(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(index)), ShaderPropertySheet::GetArraySize(layout)) << stage;
                }
            }
    }
}

TEST_F(ShaderPropertySheetTest, LookupsOfLargeSheetsFindTheFirstEntryThroughEveryChange)
{
    std::vector<int32_t> pool;
    for (int i = 0; i < 48; ++i)
        pool.push_back(SheetId(("_P" + std::to_string(i)).c_str()));
    // Never set in any sheet, so each stage also covers a lookup that must fail.
    pool.push_back(SheetId("_Absent"));

    // Grown one property at a time across the small and the large sheet sizes, with the same names
    // under several types, a name added twice without search (the first entry stays the one found)
    // and arrays (their size is part of what the lookup gives).
    for (int i = 0; i < 40; ++i)
    {
        switch (i % 4)
        {
            case 0: sheet.SetFloat(pool[size_t(i)], 0, float(i)); break;
            case 1: sheet.SetVector(pool[size_t(i)], Vector4f(float(i), 0, 0, 0), 0); break;
            case 2: sheet.SetArray(pool[size_t(i)], kShaderPropertyMatrix, nullptr, 3); break;
            default: sheet.SetBuffer(pool[size_t(i)], i, 0); break;
        }
        // Puts earlier names under float as well: at i = 5 the vector _P5 is joined by the float
        // _P2. Each name comes up twice here, and the second write finds the existing entry.
        sheet.SetFloat(pool[size_t(i / 2)], 0, 1.0f);
        // The flag skips the search, so _P0 gets a second float entry although it already has one.
        if (i == 20)
            sheet.SetFloat(pool[0], kShaderPropertyFlagNoSearch, 2.0f);
        // Checked after every step, so a lookup that goes wrong at one particular sheet size is
        // caught there.
        ExpectFindsAsAScan(sheet, pool, "growing");
    }
    sheet.SetTextureParams(pool[44], 3, kTexDim2D, 0);
    ExpectFindsAsAScan(sheet, pool, "texture");
    // The first _P0 float is still the one found, despite the duplicate added at step 20.
    EXPECT_EQ(0, sheet.FindPropertyIndex(pool[0], kShaderPropertyFloat));

    ShaderPropertySheet copy(sheet, kMemShader);
    ExpectFindsAsAScan(copy, pool, "copy");

    std::vector<uint8_t> flat(sheet.GetFlatSize());
    sheet.WriteFlat(flat.data());
    ShaderPropertySheet read(kMemShader);
    ASSERT_TRUE(read.ReadFlat(flat.data(), flat.size()));
    // The flat form is read into an empty sheet, so whatever the lookup needs has to be rebuilt
    // from the data.
    ExpectFindsAsAScan(read, pool, "flat form");

    // Cleared with its memory kept, then refilled with other types for the same names.
    sheet.Clear(true);
    // Every lookup must now fail; anything remembered from before the clear would show up here as
    // a stale index.
    ExpectFindsAsAScan(sheet, pool, "cleared");
    // Goes backwards from _P47 to _P36. Of these, _P36 to _P39 were in the sheet before the clear,
    // _P36 as a float, so old and new types of one name would clash if anything were left over.
    for (int i = 0; i < 12; ++i)
        sheet.SetVector(pool[size_t(47 - i)], Vector4f(1, 1, 1, 1), 0);
    ExpectFindsAsAScan(sheet, pool, "refilled");

    // Pending properties inserted in one pass into a large dynamic sheet.
    DynamicPropertySheet dynamic(kMemShader);
    for (int i = 0; i < 10; ++i)
        dynamic.SetMatrix(pool[size_t(i)], Matrix4x4f::identity, 0);
    // The types alternate from record to record, so the single commit has to distribute them over
    // three groups and move the ten matrices already present.
    for (int i = 10; i < 30; ++i)
        dynamic.AddPending(i % 3, pool[size_t(i)], false);
    // _P10 is already pending from the loop, so one name occurs in two pending records of the same
    // commit.
    dynamic.AddPending(kShaderPropertyFloat, pool[10], false);
    dynamic.CommitPending();
    ExpectFindsAsAScan(dynamic, pool, "committed");
}
