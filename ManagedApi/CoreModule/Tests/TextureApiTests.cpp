// The texture members' defaults, as the engine calls receive them: stand-ins record what each call
// is given. (The members over the real engine calls are tested with the engine's bindings.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    struct Recorded
    {
        int32_t ints[6] = {};
        intptr_t handle = -1;
        float rect[4] = {};
        int calls = 0;
    };
    Recorded s_Last;

    int32_t Create(managed::Object*, int32_t width, int32_t height, int32_t format, int32_t mipChain, int32_t linear, intptr_t handle)
    {
        // The new record is complete before it is assigned, so s_Last.calls is still the old count
        // when 1 is added to it.
        s_Last = Recorded{{width, height, format, mipChain, linear, 0}, handle, {}, s_Last.calls + 1};
        return 1;
    }
    // The rectangle arrives by address, as four floats in the order x, y, width, height.
    void ReadPixels(managed::Object*, const void* rect, int32_t x, int32_t y, int32_t recalculate)
    {
        s_Last = Recorded{{x, y, recalculate, 0, 0, 0}, 0, {}, s_Last.calls + 1};
        // Must come after the assignment above, which sets the rectangle back to zero.
        std::memcpy(s_Last.rect, rect, sizeof s_Last.rect);
    }
    // Reports the texture as readable, so that members which ask first go on to the call under
    // test.
    int32_t Readable(managed::Object*) { return 1; }
    void Apply(managed::Object*, int32_t updateMipmaps, int32_t makeNoLongerReadable)
    {
        s_Last = Recorded{{updateMipmaps, makeNoLongerReadable, 0, 0, 0, 0}, 0, {}, s_Last.calls + 1};
    }
    // The data array is ignored, which lets the tests pass null for it; the returned 1 reaches the
    // caller as true.
    int32_t LoadImage(managed::Object*, managed::Array*, int32_t markNonReadable)
    {
        s_Last = Recorded{{markNonReadable, 0, 0, 0, 0, 0}, 0, {}, s_Last.calls + 1};
        return 1;
    }
    // Returns no pixels, since the tests look only at the region and level asked for.
    managed::Array* GetPixels(managed::Object*, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
    {
        s_Last = Recorded{{x, y, width, height, mip, 0}, 0, {}, s_Last.calls + 1};
        return nullptr;
    }
    // Width and height differ, so swapped sizes would show, and the height reaches the lower limit
    // of 1 at an earlier level than the width.
    int32_t Width(managed::Object*) { return 256; }
    int32_t Height(managed::Object*) { return 64; }

    class TextureDefaultsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            managed::AddInternalCall("VeltoEngine.Texture2D::Internal_CreateImpl", reinterpret_cast<const void*>(&Create));
            managed::AddInternalCall("VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels", reinterpret_cast<const void*>(&ReadPixels));
            managed::AddInternalCall("VeltoEngine.Texture2D::IsReadable", reinterpret_cast<const void*>(&Readable));
            managed::AddInternalCall("VeltoEngine.Texture2D::ApplyImpl", reinterpret_cast<const void*>(&Apply));
            managed::AddInternalCall("VeltoEngine.ImageConversion::LoadImage", reinterpret_cast<const void*>(&LoadImage));
            managed::AddInternalCall("VeltoEngine.Texture2D::GetPixels", reinterpret_cast<const void*>(&GetPixels));
            managed::AddInternalCall("VeltoEngine.Texture::GetDataWidth", reinterpret_cast<const void*>(&Width));
            managed::AddInternalCall("VeltoEngine.Texture::GetDataHeight", reinterpret_cast<const void*>(&Height));
            // Allocated without running a constructor; the tests call the constructor functions on
            // it themselves, several times on the same object.
            texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
        }
        ve::Texture2D* texture = nullptr;
    };
}

TEST_F(TextureDefaultsTest, ShortFormsPassTheirDefaults)
{
    ve::Texture2D_ctor(texture, 8, 4);
    // In the order width, height, format, mip chain, linear: the short form fills in format 4, a
    // mip chain and no linear flag. The sixth entry is unused and left out.
    EXPECT_EQ((std::vector<int32_t>{8, 4, 4, 1, 0}), std::vector<int32_t>(s_Last.ints, s_Last.ints + 5));
    EXPECT_EQ(0, s_Last.handle);
    ve::Texture2D_ctor(texture, 8, 4, 3, false);
    EXPECT_EQ((std::vector<int32_t>{8, 4, 3, 0, 0}), std::vector<int32_t>(s_Last.ints, s_Last.ints + 5));
    ve::Texture2D_ctor(texture, 8, 4, 5, true, true, 77);
    EXPECT_EQ((std::vector<int32_t>{8, 4, 5, 1, 1}), std::vector<int32_t>(s_Last.ints, s_Last.ints + 5));
    EXPECT_EQ(77, s_Last.handle);

    ve::Texture2D_ReadPixels(texture, ve::Rect{1, 2, 30, 40}, 5, 6);
    EXPECT_EQ(1, s_Last.ints[2]) << "recalculates mipmaps";
    EXPECT_EQ(5, s_Last.ints[0]);
    // The last float is the height, so a match shows that the rectangle was passed through to its
    // end.
    EXPECT_FLOAT_EQ(40.0f, s_Last.rect[3]);
    ve::Texture2D_ReadPixels(texture, ve::Rect{1, 2, 30, 40}, 5, 6, false);
    EXPECT_EQ(0, s_Last.ints[2]);

    ve::Texture2D_Apply(texture);
    // By default the mipmaps are updated and the texture stays readable.
    EXPECT_EQ(1, s_Last.ints[0]);
    EXPECT_EQ(0, s_Last.ints[1]);

    EXPECT_TRUE(ve::ImageConversion_LoadImage(texture, nullptr));
    EXPECT_EQ(0, s_Last.ints[0]);
    EXPECT_TRUE(ve::ImageConversion_LoadImage(texture, nullptr, true));
    EXPECT_EQ(1, s_Last.ints[0]);
}

// Each size is shifted right by the level and then raised to at least 1. Level 2 gives 256 >> 2 =
// 64 and 64 >> 2 = 16; level 7 gives 2 and 0, and the 0 becomes 1.
TEST_F(TextureDefaultsTest, WholeLevelReadsAskForTheShiftedSizeClampedToOne)
{
    struct Case
    {
        int32_t level, width, height;
    };
    // 256 by 64: the shift is taken modulo 32, so level 32 is level 0 and level 33 is level 1.
    for (const Case& c : {Case{0, 256, 64}, Case{2, 64, 16}, Case{7, 2, 1}, Case{9, 1, 1}, Case{31, 1, 1}, Case{32, 256, 64}, Case{33, 128, 32}})
    {
        (void)ve::Texture2D_GetPixels(texture, c.level);
        // The region starts at 0, 0 and the level is handed on as given: 33 is recorded as 33,
        // although its size is that of level 1.
        EXPECT_EQ((std::vector<int32_t>{0, 0, c.width, c.height, c.level}), std::vector<int32_t>(s_Last.ints, s_Last.ints + 5)) << c.level;
    }
    // The type name is 29 characters long, so only it is compared and whatever message follows is
    // ignored.
    EXPECT_EQ("System.NullReferenceException", coremoduletests::RaisedBy([] { (void)ve::Texture2D_GetPixels(nullptr, 0); }).substr(0, 29));
}
