/*
 * Checks how a camera's view matrix becomes billboard parameters: the basis and angle, the three
 * built-in vectors at 107 to 109, and the keyword that switches with them. Further tests cover the
 * saver, which puts such state back, and the names and vertex format registered at start-up.
 * Start-up order matters in the fixture: keywords and built-in parameter names are registered
 * before the billboards are initialised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BillboardParameters.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    class BillboardTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Has to be read before the registration below fills the map. An empty map means that
            // this fixture starts it and must clean it up; otherwise TearDown leaves it alone.
            startedKeywords = ShaderKeywordMap::GetCount() == 0;
            RegisterBuiltinShaderKeywords();
            InitBuiltinShaderParamNames();
            InitializeBillboards();
            builtins.SetDefaults();
        }
        void TearDown() override
        {
            CleanupBillboards();
            if (startedKeywords)
                CleanupShaderKeywordMap();
        }
        bool startedKeywords = false;
        ShaderKeywordSet keywords;
        BuiltinShaderParamValues builtins;
    };

    Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetZero();
        m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = m.Get(3, 3) = 1.0f;
        return m;
    }

    // A world-to-camera matrix whose rows 0 and 2 are the camera's right and forward axes.
    Matrix4x4f ViewWithAxes(const Vector3f& right, const Vector3f& up, const Vector3f& forward)
    {
        Matrix4x4f m = Identity();
        const Vector3f rows[3] = {right, up, forward};
        for (int r = 0; r < 3; ++r)
        {
            m.Get(r, 0) = rows[r].x;
            m.Get(r, 1) = rows[r].y;
            m.Get(r, 2) = rows[r].z;
        }
        return m;
    }

    void ExpectVector(const Vector4f& expected, const Vector4f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-6f);
        EXPECT_NEAR(expected.y, actual.y, 1e-6f);
        EXPECT_NEAR(expected.z, actual.z, 1e-6f);
        EXPECT_NEAR(expected.w, actual.w, 1e-6f);
    }
}

TEST_F(BillboardTest, TheIdentityViewFacesAlongZAndThePositionAndAngleGoToTheCameraParams)
{
    const int keyword = GetBillboardKeywordIndex();
    ASSERT_GE(keyword, 0);
    const float angle = SetBillboardParameters(keywords, builtins, true, Identity(), Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(1.5707964f, angle);
    EXPECT_TRUE(builtins.dirty);
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    // With the identity view, right is (1, 0, 0) and forward is (0, 0, 1). Vector 108 is right
    // reversed, vector 107 is forward, and the angle is a quarter turn, which goes into w of
    // vector 109 behind the position.
    ExpectVector(Vector4f(-1, 0, 0, 0), builtins.vectors[108]);
    ExpectVector(Vector4f(0, 0, 1, 0), builtins.vectors[107]);
    ExpectVector(Vector4f(1, 2, 3, 1.5707964f), builtins.vectors[109]);
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("velto_BillboardNormal", &index));
    EXPECT_EQ(107, index);
    ASSERT_TRUE(FindBuiltinVectorParam("velto_BillboardCameraParams", &index));
    EXPECT_EQ(109, index);

    // The same call with false has to switch the keyword off again, not merely leave it unset.
    SetBillboardParameters(keywords, builtins, false, Identity(), Vector3f(0, 0, 0));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
}

TEST_F(BillboardTest, LookingStraightDownTakesTheRightAxisAndEveryAngleIsBelowTwoPi)
{
    // Forward (0, -1, 0) has no horizontal part to build a basis from, so the right axis is taken
    // as it stands. Its length of 0.5 shows whether it was rescaled.
    const BillboardBasis down = CalculateBillboardBasis(ViewWithAxes(Vector3f(0.5f, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
    EXPECT_FLOAT_EQ(0.5f, down.tangent.x);  // not normalised
    EXPECT_FLOAT_EQ(0.0f, down.tangent.z);

    for (int step = 0; step < 720; ++step)
    {
        // 720 steps of half a degree go once round the circle. The extra 0, 1e-7 or 2e-7 moves two
        // of every three samples slightly off the regular angles, where rounding could push a
        // result over a limit.
        const float a = float(step) * 0.00872664626f + 1e-7f * float(step % 3);
        const Vector3f forward(std::sin(a), 0.0f, std::cos(a));
        const Vector3f right(std::cos(a), 0.0f, -std::sin(a));
        const BillboardBasis basis = CalculateBillboardBasis(ViewWithAxes(right, Vector3f(0, 1, 0), forward));
        EXPECT_GE(basis.angle, 0.0f) << step;
        // The upper bound is strict: a full turn has to come out as 0, not as 2 pi.
        EXPECT_LT(basis.angle, 6.2831855f) << step;
        EXPECT_NEAR(1.0f, Magnitude(basis.normal), 1e-5f);
    }
}

TEST_F(BillboardTest, TheSaverPutsBackOnlyWhatItsSetChanged)
{
    const int keyword = GetBillboardKeywordIndex();
    SetBillboardParameters(keywords, builtins, true, Identity(), Vector3f(4, 5, 6));
    const Vector4f before[3] = {builtins.vectors[107], builtins.vectors[108], builtins.vectors[109]};

    BillboardStateSaver unarmed;
    unarmed.Save(keywords, builtins);
    // Cleared so that a write by Restore would show up as a new dirty flag.
    builtins.dirty = false;
    unarmed.Restore();  // no Set: nothing changes
    EXPECT_FALSE(builtins.dirty);

    BillboardStateSaver saver;
    saver.Save(keywords, builtins);
    // Changes both the keyword and the vectors, so Restore has something to undo in each.
    saver.Set(false, ViewWithAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)), Vector3f(7, 8, 9));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(7.0f, builtins.vectors[109].x);
    // Clears the flag that Set may have raised; a true value after Restore then comes from Restore
    // itself.
    builtins.dirty = false;
    saver.Restore();
    EXPECT_TRUE(builtins.dirty);
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    for (int i = 0; i < 3; ++i)
        ExpectVector(before[i], builtins.vectors[107 + i]);
}

TEST_F(BillboardTest, StartUpRegistersTheNamesTheKeywordAndTheVertexFormat)
{
    const char* const names[6] = {"velto_BillboardTangent", "velto_BillboardNormal", "velto_BillboardCameraParams",
                                  "velto_BillboardInfo", "velto_BillboardSize", "velto_BillboardImageTexCoords"};
    // The IDs must come in the order of the names above, since the loop compares the two by
    // position.
    const int* ids = GetBillboardPropertyNameIDs();
    for (int i = 0; i < 6; ++i)
    {
        FastPropertyName name;
        name.Init(names[i]);
        // Looking the name up afresh must give the index stored at start-up, which ties the ID to
        // this very name.
        EXPECT_EQ(name.index, ids[i]) << names[i];
        EXPECT_NE(-1, ids[i]) << names[i];
    }
    EXPECT_STREQ("BILLBOARD_FACE_CAMERA_POS", ShaderKeywordMap::GetKeywordName(GetBillboardKeywordIndex()));
    EXPECT_EQ(36, GetBillboardVertexStride());
    EXPECT_NE(nullptr, GetBillboardVertexFormat());
}
