// The projector's settings: the consistency rules and its stored form, old field names included.
#include <cstring>

#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // An object reference in its stored form. The id of 0 is the null reference, which is why the
    // projector loaded from it ends up without a material.
    struct ProjectorPointerField
    {
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(id, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    // Nests the mask one level down, so that it is stored as a BitField holding m_Bits and not as
    // a bare integer under the field's own name.
    struct ProjectorBitField
    {
        uint32_t bits = 0;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(bits, "m_Bits");
        }
    };

    // A projector as older players stored it, under the names of the time.
    struct StoredOldProjector
    {
        // The values here differ from what Reset gives a projector (near 0.1, far 100, field of
        // view 60, aspect 1), so a field that is skipped on loading keeps its default and fails
        // the test.
        float nearClip = 0.5f, farClip = 40.0f, fieldOfView = 30.0f, aspect = 2.0f;
        bool orthographic = true;
        float orthographicSize = 3.5f;
        ProjectorBitField ignoreLayers{0x30u};

        static const char* GetTypeString() { return "Projector"; }
        template<class T>
        void Transfer(T& t)
        {
            ProjectorPointerField gameObject;
            t.Transfer(gameObject, "m_GameObject");
            uint8_t enabled = 1;
            t.Transfer(enabled, "m_Enabled");
            // The flag takes a single byte; the padding brings the floats that follow back to an
            // aligned offset.
            t.Align();
            t.Transfer(nearClip, "m_NearClipPlane");
            t.Transfer(farClip, "m_FarClipPlane");
            t.Transfer(fieldOfView, "m_FieldOfView");
            t.Transfer(aspect, "m_AspectRatio");
            // The capital G here and in m_OrthoGraphicSize is the old spelling under test; with
            // either name changed the test would no longer cover the old form.
            t.Transfer(orthographic, "m_IsOrthoGraphic");
            t.Align();
            t.Transfer(orthographicSize, "m_OrthoGraphicSize");
            ProjectorPointerField material;
            t.Transfer(material, "m_Material");
            t.Transfer(ignoreLayers, "m_IgnoreLayers");
        }
    };

    class ProjectorFileTest : public LightingFixture
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first and the read manager last, after the file system;
            // TearDown takes the three down in reverse.
            LightingFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            LightingFixture::TearDown();
        }
    };
}

// A perspective near plane of 0 is raised to 0.01, and a perspective far plane that is not beyond
// near is put at near + 0.01: 0 and 0 become 0.01 and 0.02. An orthographic near plane may stay at
// 0, and its far plane may lie below near: 4.995 against 5 is too close, so it moves away on its
// own side to 4.99.
TEST(ProjectorSettingsTest, DegenerateFrustaAreCorrected)
{
    // Inputs first, then the expected results in the same order: near, far, field of view, aspect,
    // size.
    struct Case
    {
        const char* what;
        bool orthographic;
        float nearClip, farClip, fieldOfView, aspect, size;
        float wantNear, wantFar, wantFieldOfView, wantAspect, wantSize;
    };
    // Field of view, aspect and size have a smallest magnitude of 1e-8 that keeps the sign, so
    // -1e-9 becomes -1e-8. Negative zero counts as positive: a size of -0.0 becomes +1e-8.
    const Case cases[] = {
        {"perspective near 0 and far 0", false, 0.0f, 0.0f, 60.0f, 1.0f, 10.0f, 0.01f, 0.02f, 60.0f, 1.0f, 10.0f},
        {"perspective far before near", false, 2.0f, 1.0f, 60.0f, 1.0f, 10.0f, 2.0f, 2.01f, 60.0f, 1.0f, 10.0f},
        {"orthographic near 5 and far 5", true, 5.0f, 5.0f, 60.0f, 1.0f, 10.0f, 5.0f, 5.01f, 60.0f, 1.0f, 10.0f},
        {"orthographic far just below near", true, 5.0f, 4.995f, 60.0f, 1.0f, 10.0f, 5.0f, 4.99f, 60.0f, 1.0f, 10.0f},
        {"orthographic near 0 is kept", true, 0.0f, 3.0f, 60.0f, 1.0f, 10.0f, 0.0f, 3.0f, 60.0f, 1.0f, 10.0f},
        {"field of view 0", false, 0.1f, 100.0f, 0.0f, 1.0f, 10.0f, 0.1f, 100.0f, 1e-8f, 1.0f, 10.0f},
        {"field of view -1e-9", false, 0.1f, 100.0f, -1e-9f, 1.0f, 10.0f, 0.1f, 100.0f, -1e-8f, 1.0f, 10.0f},
        {"aspect and size 0", true, 0.1f, 100.0f, 60.0f, 0.0f, -0.0f, 0.1f, 100.0f, 60.0f, 1e-8f, 1e-8f},
    };
    for (const Case& c : cases)
    {
        ProjectorSettings s;
        s.orthographic = c.orthographic;
        s.nearClipPlane = c.nearClip;
        s.farClipPlane = c.farClip;
        s.fieldOfView = c.fieldOfView;
        s.aspectRatio = c.aspect;
        s.orthographicSize = c.size;
        s.MakeConsistent();
        EXPECT_FLOAT_EQ(s.nearClipPlane, c.wantNear) << c.what;
        EXPECT_FLOAT_EQ(s.farClipPlane, c.wantFar) << c.what;
        // The float comparison is relative to the size of the values, so it still tells 1e-8 from
        // 0 and from -1e-8, where a fixed tolerance might not.
        EXPECT_FLOAT_EQ(s.fieldOfView, c.wantFieldOfView) << c.what;
        EXPECT_FLOAT_EQ(s.aspectRatio, c.wantAspect) << c.what;
        EXPECT_FLOAT_EQ(s.orthographicSize, c.wantSize) << c.what;
    }
}

TEST(ProjectorSettingsTest, MatricesMapTheFrustumOntoTextureSpaceAndDepthRanges)
{
    ProjectorSettings s;
    s.orthographic = true;
    // Half the height of the box: with aspect 1 it spans -2..2 in x and y, so texture x is (x + 2)
    // / 4.
    s.orthographicSize = 2.0f;
    s.aspectRatio = 1.0f;
    s.nearClipPlane = 1.0f;
    s.farClipPlane = 11.0f;
    Matrix4x4f view;
    // A zero translation makes the view the identity, so the points below are in projector space
    // and their z is the depth.
    view.SetTranslate(Vector3f(0, 0, 0));
    const ProjectorMatrices m = CalculateProjectorMatrices(s, view);
    // Looking along +Z: the frustum's corner (-2, -2) maps to texture (0, 0), its centre to (0.5, 0.5).
    const Vector3f corner = m.projector.MultiplyPoint3(Vector3f(-2, -2, 6));
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-5f);
    const Vector3f centre = m.projector.MultiplyPoint3(Vector3f(0, 0, 6));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // Distance runs from the projector itself to the far plane: 5.5 / 11 = 0.5. The point lies off
    // the axis, so x or y leaking into the result would show.
    EXPECT_NEAR(m.distance.MultiplyPoint3(Vector3f(1, 1, 5.5f)).x, 0.5f, 1e-5f);
    // Clip runs from the near plane to the far plane instead: (6 - 1) / (11 - 1) = 0.5.
    EXPECT_NEAR(m.clip.MultiplyPoint3(Vector3f(1, 1, 6.0f)).x, 0.5f, 1e-5f);
    // In front of the projector the culling clip depth lies within -1..1; behind it, outside.
    EXPECT_LT(std::fabs(m.cullingViewProjection.MultiplyPoint3(Vector3f(0, 0, 6)).z), 1.0f);
    // The absolute value keeps both checks independent of the direction in which clip depth runs.
    EXPECT_GT(std::fabs(m.cullingViewProjection.MultiplyPoint3(Vector3f(0, 0, -6)).z), 1.0f);
}

TEST_F(LightingFixture, ProjectorDefaultsAndScriptedAspectRatio)
{
    Projector* projector = CreateObjectOfType<Projector>();
    projector->Reset();
    const ProjectorSettings& s = projector->GetSettings();
    EXPECT_EQ(s.nearClipPlane, 0.1f);
    EXPECT_EQ(s.farClipPlane, 100.0f);
    EXPECT_EQ(s.fieldOfView, 60.0f);
    EXPECT_EQ(s.aspectRatio, 1.0f);
    EXPECT_FALSE(s.orthographic);
    EXPECT_EQ(s.orthographicSize, 10.0f);
    EXPECT_EQ(projector->GetIgnoreLayers(), 0u);
    EXPECT_TRUE(projector->GetEnabled());
    // The setter applies the same lower limit as MakeConsistent, so a script cannot leave an
    // aspect of 0 behind; 1.5 passes through unchanged.
    projector->SetAspectRatio(0.0f);
    EXPECT_EQ(projector->GetSettings().aspectRatio, 1e-8f);
    projector->SetAspectRatio(1.5f);
    EXPECT_EQ(projector->GetSettings().aspectRatio, 1.5f);
    DeleteEngineObject(projector);
}

TEST_F(ProjectorFileTest, OldOrthographicFieldNamesLoad)
{
    StoredOldProjector stored;
    Projector* read = CreateObjectOfType<Projector>();
    read->Reset();
    // A failed read ends the test here, since the checks below would only compare the defaults
    // left by Reset.
    ASSERT_TRUE(ReadStoredObject(stored, "Projector", ClassID::Projector, *read));
    const ProjectorSettings& s = read->GetSettings();
    EXPECT_EQ(s.nearClipPlane, 0.5f);
    EXPECT_EQ(s.farClipPlane, 40.0f);
    EXPECT_EQ(s.fieldOfView, 30.0f);
    EXPECT_EQ(s.aspectRatio, 2.0f);
    EXPECT_TRUE(s.orthographic);
    EXPECT_EQ(s.orthographicSize, 3.5f);
    EXPECT_EQ(read->GetIgnoreLayers(), 0x30u);
    EXPECT_EQ(read->GetMaterial(), nullptr);
    DeleteEngineObject(read);
}
