// The shared light record: counting and copy on write, clamps, derived values, the falloff function
// and table.
#include <cmath>
#include <map>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    class SharedLightDataTest : public LightingFixture
    {
    protected:
        SharedLightData* NewRecord()
        {
            // The caller owns the one reference the new record starts with and ends with
            // Release(). Reset() gives it the defaults the tests count on, such as white colour, a
            // range of 10 and a 30 degree spot angle.
            SharedLightData* data = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
            data->Reset();
            return data;
        }
        TextureDouble* NewTexture(int width, int height, int dimension)
        {
            // Cookies are held as instance IDs, so the texture is created as a real object whose
            // ID can be put into a record.
            TextureDouble* texture = CreateObjectOfType<TextureDouble>();
            texture->width = width;
            texture->height = height;
            texture->dimension = dimension;
            return texture;
        }
    };
}

TEST_F(SharedLightDataTest, AttenuationFalloffFollowsTheCurveAndFadesOutPastTheKnee)
{
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(0.0f), 1.0f);
    // Up to the knee the curve is 1 / (1 + 25x), so 0.5 gives 1 / 13.5 and 0.64 gives 1 / 17.
    EXPECT_NEAR(LightAttenuationFalloff(0.5f), 1.0f / 13.5f, 1e-7f);
    EXPECT_NEAR(LightAttenuationFalloff(0.64f), 0.0588235f, 1e-6f);  // 0.64 is just below the knee
    // Past the knee the curve is also multiplied by (1 - x) / 0.36. At 0.8 that is 1 / 21 * 0.2 /
    // 0.36, about 0.026455, and it reaches exactly 0 at 1.
    EXPECT_NEAR(LightAttenuationFalloff(0.8f), 0.026455f, 1e-6f);
    EXPECT_EQ(LightAttenuationFalloff(1.0f), 0.0f);
    EXPECT_EQ(LightAttenuationFalloff(2.0f), 0.0f);

    float table[kLightFalloffTableSize];
    FillLightFalloffTable(table);
    // The table runs from dark to bright. From entry 2 on the values equal 14i / (375 - 11i):
    // entry 2 is 28 / 353 and entry 15 is 210 / 210. Entry 1 is 0, although the same formula would
    // give 0.038.
    const float expected[kLightFalloffTableSize] = {0, 0, 0.07932f, 0.122807f, 0.169184f, 0.21875f, 0.271845f, 0.328859f,
                                                    0.390244f, 0.456522f, 0.528302f, 0.606299f, 0.691358f, 0.784483f, 0.886878f, 1.0f};
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        EXPECT_NEAR(table[i], expected[i], 2e-6f) << i;
}

TEST_F(SharedLightDataTest, ColorSpaceConversionsUseTheLightingBreakpoints)
{
    // Each check lies in a different piece of the function: negative input gives 0, 0.002 is
    // multiplied by 12.92, 0.2 follows the sRGB curve, 1 stays exact, and above 1 a plain power of
    // 1 / 2.2 takes over.
    EXPECT_EQ(LinearToGammaSpaceValue(-1.0f), 0.0f);
    EXPECT_NEAR(LinearToGammaSpaceValue(0.002f), 0.02584f, 1e-6f);
    EXPECT_NEAR(LinearToGammaSpaceValue(0.2f), 0.4845f, 1e-4f);
    EXPECT_EQ(LinearToGammaSpaceValue(1.0f), 1.0f);
    EXPECT_NEAR(LinearToGammaSpaceValue(1.5f), std::pow(1.5f, 1.0f / 2.2f), 1e-6f);
    // The way back has its own pieces: 0.04 is still on the straight part, 0.5 on the curve, and
    // 2.0 uses the plain power of 2.2.
    EXPECT_NEAR(GammaToLinearSpaceValue(0.04f), 0.04f / 12.92f, 1e-7f);
    EXPECT_NEAR(GammaToLinearSpaceValue(0.5f), 0.214041f, 1e-5f);
    EXPECT_NEAR(GammaToLinearSpaceValue(2.0f), std::pow(2.0f, 2.2f), 1e-5f);
}

TEST_F(SharedLightDataTest, UnsharingARecordHeldOnlyByItsLightKeepsIt)
{
    Light* light = NewLight(kLightPoint);
    SharedLightData* before = light->GetSharedLightData();
    light->UnshareLightData();
    // The pointer is compared, not the contents, since an equal copy would hide a needless
    // allocation.
    EXPECT_EQ(light->GetSharedLightData(), before);
    EXPECT_EQ(before->GetRefCount(), 1);
}

TEST_F(SharedLightDataTest, AColourChangeWhileAJobHoldsTheRecordGivesTheLightAPrivateCopy)
{
    Light* light = NewLight(kLightPoint);
    SharedLightData* held = light->GetSharedLightData();
    // With the count at 2 the light may no longer write into the record, because the other holder
    // could be reading it.
    held->AddRef();  // a culling job
    light->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(light->GetSharedLightData(), held);
    EXPECT_EQ(light->GetSharedLightData()->GetRefCount(), 1);
    EXPECT_EQ(light->GetSharedLightData()->m_Color, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // The light gave up its reference on the old record when it took the copy. What remains is the
    // reference taken above, so this test has to release it. The old record still shows the white
    // it had before the change.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->m_Color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    held->Release();
}

TEST_F(SharedLightDataTest, ACopyHoldsItsOwnReferenceOnTheFalloffTable)
{
    // Static, because the lambda below captures nothing and so cannot reach an ordinary local
    // variable.
    static LightFalloffTable* table = nullptr;
    table = new LightFalloffTable();  // the manager's count
    LightingServices services = MakeLightingServiceDoubles();
    services.acquireFalloffTable = [] {
        // The service hands out a counted reference, so the count goes from the manager's 1 to 2
        // once the record has its table.
        table->Retain();
        return table;
    };
    InstallLightingServices(services);
    SharedLightData* first = NewRecord();
    EXPECT_EQ(first->GetFalloffTable(), table);
    EXPECT_EQ(table->RefCount(), 2);
    SharedLightData* copy = VELTO_NEW(SharedLightData, kMemDefault, *first);
    EXPECT_EQ(copy->GetRefCount(), 1);
    // The copy takes a reference of its own, so either record can go first. Releasing both brings
    // the count from 3 back to 1.
    EXPECT_EQ(table->RefCount(), 3);
    copy->Release();
    first->Release();
    EXPECT_EQ(table->RefCount(), 1);
    table->Release();
}

namespace
{
    // References on command buffers as the command buffers' layer counts them: per buffer, retains
    // minus releases.
    std::map<const RenderingCommandBuffer*, int> s_BufferReferences;
    // Buffers are told apart by address only, so the counting works without a real command buffer
    // behind the pointer.
    void RetainBuffer(RenderingCommandBuffer& buffer) { ++s_BufferReferences[&buffer]; }
    void ReleaseBuffer(RenderingCommandBuffer& buffer) { --s_BufferReferences[&buffer]; }
}

TEST_F(SharedLightDataTest, EveryCommandBufferEntryHoldsAReferenceAlsoInACopy)
{
    s_BufferReferences.clear();
    // Camera services are global, so the previous table is kept here and installed again at the
    // end for the tests that follow.
    const CameraServices saved = GetCameraServices();
    CameraServices services = saved;
    services.retainCommandBuffer = &RetainBuffer;
    services.releaseCommandBuffer = &ReleaseBuffer;
    InstallCameraServices(services);
    // No command buffer is constructed here: the storage only provides two distinct, aligned
    // addresses for the counters.
    alignas(8) static char storage[2][8];
    RenderingCommandBuffer* a = reinterpret_cast<RenderingCommandBuffer*>(storage[0]);
    RenderingCommandBuffer* b = reinterpret_cast<RenderingCommandBuffer*>(storage[1]);

    SharedLightData* first = NewRecord();
    first->AddCommandBuffer(0, a);
    first->AddCommandBuffer(0, b);
    first->AddCommandBuffer(0, a);
    first->AddCommandBuffer(5, a);
    // The refused event must not take a reference either: buffer a is counted twice in event 0 and
    // once in event 5, which makes 3.
    first->AddCommandBuffer(6, a);  // no such event
    EXPECT_EQ(s_BufferReferences[a], 3);
    SharedLightData* copy = VELTO_NEW(SharedLightData, kMemDefault, *first);
    // The copy retains each of its three entries again, so 3 becomes 6.
    EXPECT_EQ(s_BufferReferences[a], 6);
    EXPECT_EQ(copy->m_CommandBuffers[0].size(), 3u);

    // One removal drops every appearance in the event, keeping the others in order.
    copy->RemoveCommandBuffer(0, a);
    // Both entries of event 0 are released, 6 - 2 = 4, while the copy's entry in event 5 stays.
    // Releasing the copy then takes one and releasing the first record takes three, which ends at
    // 0.
    EXPECT_EQ(s_BufferReferences[a], 4);
    ASSERT_EQ(copy->m_CommandBuffers[0].size(), 1u);
    EXPECT_EQ(copy->m_CommandBuffers[0][0], b);
    copy->Release();
    first->Release();
    EXPECT_EQ(s_BufferReferences[a], 0);
    EXPECT_EQ(s_BufferReferences[b], 0);
    InstallCameraServices(saved);
}

TEST_F(SharedLightDataTest, WithoutAGlobalIlluminationManagerTheFalloffTableStaysNull)
{
    SharedLightData* data = NewRecord();
    // A null table is a regular result that users of GetFalloffTable() have to expect.
    EXPECT_EQ(data->GetFalloffTable(), nullptr);
    data->Release();
}

TEST_F(SharedLightDataTest, ClampingDropsCookiesOfTheWrongShapeAndKeepsValuesInRange)
{
    LightingLogCapture log;
    SharedLightData* data = NewRecord();
    // The owner's ID travels with the warning, so the message can be traced to its light. The
    // captured entry is checked for this 77.
    data->m_OwnerInstanceID = 77;
    data->m_Type = kLightSpot;
    data->m_Cookie = NewTexture(128, 64, 2)->GetInstanceID();
    data->ClampSettings();
    EXPECT_EQ(data->m_Cookie, 0);
    ASSERT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), 1);
    EXPECT_EQ(log.entries.back().second, 77);

    const int square = NewTexture(64, 64, 2)->GetInstanceID();
    data->m_Cookie = square;
    data->ClampSettings();
    EXPECT_EQ(data->m_Cookie, square);

    data->m_Type = kLightPoint;  // a 2D cookie on a point light goes without a word
    data->ClampSettings();
    EXPECT_EQ(data->m_Cookie, 0);
    data->m_Type = kLightDirectional;
    // A texture of dimension 4 is dropped on a directional light too, again without a message. The
    // final count covers all the cases so far and still finds only the spot light's warning.
    data->m_Cookie = NewTexture(64, 64, 4)->GetInstanceID();
    data->ClampSettings();
    EXPECT_EQ(data->m_Cookie, 0);
    EXPECT_EQ(log.entries.size(), 1u);

    const struct
    {
        // Spot angles are kept within 1 to 179 degrees, and values inside that span pass
        // unchanged.
        float angle, expected;
    } angles[] = {{0.0f, 1.0f}, {200.0f, 179.0f}, {45.0f, 45.0f}};
    for (const auto& c : angles)
    {
        data->m_SpotAngle = c.angle;
        data->ClampSettings();
        EXPECT_EQ(data->m_SpotAngle, c.expected) << c.angle;
    }
    data->m_Range = 5.0f;
    data->m_Shadows.m_NearPlane = 0.001f;
    data->ClampSettings();
    // The lower limit depends on the range: with a range of 5 it is 0.05, a hundredth of it. The
    // upper limit tested below is 10.
    EXPECT_FLOAT_EQ(data->m_Shadows.m_NearPlane, 0.05f);
    // Several fields are put out of range at once, because one call has to bring all of them back.
    data->m_Shadows.m_NearPlane = 20.0f;
    data->m_Intensity = -2.0f;
    data->m_Type = 7;
    data->m_Lightmapping = 3;
    data->ClampSettings();
    EXPECT_EQ(data->m_Shadows.m_NearPlane, 10.0f);
    EXPECT_EQ(data->m_Intensity, 0.0f);
    EXPECT_EQ(data->m_Type, kLightArea);
    EXPECT_EQ(data->m_Lightmapping, 2);  // area lights are baked
    data->Release();
}

TEST_F(SharedLightDataTest, DerivedValuesOfColourSpotConeAndAreaRange)
{
    SharedLightData* data = NewRecord();
    data->m_Intensity = 2.0f;
    data->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    data->ComputeFinalColor(false);
    // The intensity multiplies alpha as well: 0.5 * 2 = 1 for the colours and 1 * 2 = 2 for alpha.
    EXPECT_EQ(data->m_FinalColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 2.0f));
    data->m_UseColorTemperature = true;
    data->ComputeFinalColor(true);
    const ColorRGBAf t = ColorTemperatureToRGB(data->m_ColorTemperature);
    // In linear mode the colour is converted first, 0.5 to about 0.214, and then multiplied by the
    // temperature's colour and by the intensity of 2.
    EXPECT_NEAR(data->m_FinalColor.r, t.r * GammaToLinearSpaceValue(0.5f) * 2.0f, 1e-6f);

    // The colour, intensity and temperature settings from above are cleared, so the values below
    // come from the defaults.
    data->Reset();
    data->m_Type = kLightArea;
    data->UpdateDerivedValues();
    EXPECT_NEAR(data->m_AreaRange, 7.0533681f, 1e-5f);
    // Cotangent and secant are taken of half the default angle, 15 degrees. They are filled in
    // here although the record is an area light.
    EXPECT_NEAR(data->m_SpotCotangent, 3.7320507f, 1e-5f);
    EXPECT_NEAR(data->m_SpotSecant, 1.0352762f, 1e-6f);
    data->Release();
}

TEST_F(SharedLightDataTest, LightVectorsCarryTheGammaColourUnlessTheProjectIsLinear)
{
    SharedLightData* data = NewRecord();
    data->m_Type = kLightSpot;
    // The final colour is written directly, past ComputeFinalColor, to hit two pieces of the gamma
    // conversion: 0.002 on the straight part and 1.5 above 1.
    data->m_FinalColor = ColorRGBAf(0.002f, 1.5f, 0.0f, 0.5f);
    data->ComputeLightVectors();
    EXPECT_NEAR(data->m_LightVectors.v[8], 0.02584f, 1e-6f);
    EXPECT_NEAR(data->m_LightVectors.v[9], std::pow(1.5f, 1.0f / 2.2f), 1e-6f);
    // Alpha is passed on as it is, without gamma encoding.
    EXPECT_EQ(data->m_LightVectors.v[11], 0.5f);
    EXPECT_FLOAT_EQ(data->m_LightVectors.v[13], 0.25f);  // range 10
    EXPECT_EQ(data->m_LightVectors.v[14], 30.0f);
    EXPECT_EQ(data->m_LightVectors.v[15], 0.0f);
    // The setting is read when the vectors are computed, so the same record gives the plain 0.002
    // after a second call.
    SetColorSpace(1);
    data->ComputeLightVectors();
    EXPECT_EQ(data->m_LightVectors.v[8], 0.002f);
    data->Release();
}
