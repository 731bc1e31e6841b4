// The lightning bolt on a real line renderer with a material (its points, its cells of the texture
// sheet, its manual and automatic timing) and the blob shadow on a real projector.
#include <cmath>
#include <vector>

#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Effects/World/BlobShadow.h"
#include "GameScripts/Effects/World/LightningBolt.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace ve = VeltoEngine;
using ve::Vector3;

namespace
{
    // The main camera the bolt sees: none, or one that answers orthographic as set.
    ve::Object* g_BoltMainCamera = nullptr;
    bool g_BoltOrthographic = false;
    managed::Object* BoltMainCamera() { return g_BoltMainCamera; }
    bool BoltCameraOrthographic(managed::Object*) { return g_BoltOrthographic; }

    class WorldEffectsTest : public EffectsWorldTest
    {
    protected:
        void SetUp() override
        {
            EffectsWorldTest::SetUp();
            g_BoltMainCamera = nullptr;
            g_BoltOrthographic = false;
            m_Main = std::make_unique<CallDouble>("VeltoEngine.Camera::get_main()", reinterpret_cast<const void*>(&BoltMainCamera));
            m_Orthographic = std::make_unique<CallDouble>("VeltoEngine.Camera::get_orthographic()", reinterpret_cast<const void*>(&BoltCameraOrthographic));
            shader = CreateObjectOfType<Shader>();
            shader->AwakeAfterLoad(kDidLoadFromDisk);
            material = Material::CreateMaterial(shader, 0);
        }
        void TearDown() override
        {
            m_Main.reset();
            m_Orthographic.reset();
            EffectsWorldTest::TearDown();
        }
        // A bolt on an inactive object with a line renderer; the test sets its fields, then Begin.
        LightningBolt* NewBolt()
        {
            GameObject* go = NewGameObject("Bolt", false);
            line = CreateObjectOfType<LineRenderer>();
            line->Reset();
            go->AddComponentInternal(line);
            line->SetMaterialCount(1);
            line->SetMaterial(0, material->GetInstanceID());
            return AddGameScript<LightningBolt>("LightningBolt", go);
        }
        // Activates the bolt and runs its first frame (Start, then the first Update).
        void Begin(LightningBolt* bolt, float delta = 0.01f)
        {
            ve::GameObject_SetActive(ve::Component_get_gameObject(bolt), true);
            Step(delta);
        }
        std::vector<Vector3> Points()
        {
            std::vector<Vector3> points;
            for (int i = 0; i < line->GetPositionsCount(); ++i)
            {
                const Vector3f& p = line->GetPosition(i);
                points.push_back(Vector3{p.x, p.y, p.z});
            }
            return points;
        }
        // The texture offset and scale of the line's own material.
        Vector4f ScaleAndOffset()
        {
            ve::Material* instance = ve::Renderer_get_material(Wrap<ve::LineRenderer>(line));
            Material* own = ScriptingObjectGetCachedPtr<Material>(reinterpret_cast<ScriptingObjectPtr>(instance));
            return own->GetTextureScaleAndOffsetFromScript(ve::Shader_PropertyToID(managed::StringNew(ve::kMainTexturePropertyName)));
        }

        Shader* shader = nullptr;
        Material* material = nullptr;
        LineRenderer* line = nullptr;

    private:
        std::unique_ptr<CallDouble> m_Main, m_Orthographic;
    };

    float DistanceToSegment(Vector3 p, Vector3 a, Vector3 b)
    {
        const Vector3 ab = ve::Vector3_op_Subtraction(b, a);
        const float t = ve::Vector3_Dot(ve::Vector3_op_Subtraction(p, a), ab) / ve::Vector3_Dot(ab, ab);
        return ve::Vector3_Distance(p, ve::Vector3_op_Addition(a, ve::Vector3_op_Multiply(ab, t)));
    }
}

// Generations 0 and 6 give 2 and 65 points from start to end; a generation count outside 0 to 8
// (set from code) gives none.
TEST_F(WorldEffectsTest, TheBoltHasTwoToThePowerOfItsGenerationsSegments)
{
    const struct
    {
        int32_t generations;
        int positions;
    } cases[] = {{0, 2}, {6, 65}, {8, 257}, {9, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        LightningBolt* bolt = NewBolt();
        bolt->generations = c.generations;
        bolt->StartPosition = Vector3{0.0f, 0.0f, 0.0f};
        bolt->EndPosition = Vector3{4.0f, 0.0f, 0.0f};
        Begin(bolt);
        const std::vector<Vector3> points = Points();
        ASSERT_EQ(size_t(c.positions), points.size()) << c.generations;
        if (c.positions > 0)
        {
            EXPECT_NEAR(0.0f, ve::Vector3_Distance(points.front(), bolt->StartPosition), 1e-5f) << c.generations;
            EXPECT_NEAR(0.0f, ve::Vector3_Distance(points.back(), bolt->EndPosition), 1e-5f) << c.generations;
        }
        EXPECT_EQ(0, LightningBolt_SegmentCount(bolt)) << "the segment list is empty between bolts";
    }
}

// Chaos 0 keeps every point on the straight segment; equal ends put every point at that end; the
// ends follow their objects plus the offsets.
TEST_F(WorldEffectsTest, NoChaosIsAStraightLineAndEqualEndsAPoint)
{
    LightningBolt* straight = NewBolt();
    straight->chaosFactor = 0.0f;
    GameObject* from = NewGameObject("From");
    ve::Transform_set_position(TransformOf(from), Vector3{1.0f, 1.0f, 1.0f});
    straight->StartObject = ve::Component_get_gameObject(TransformOf(from));
    straight->StartPosition = Vector3{0.0f, 1.0f, 0.0f};
    straight->EndPosition = Vector3{5.0f, -3.0f, 2.0f};
    Begin(straight);
    const Vector3 start{1.0f, 2.0f, 1.0f};
    std::vector<Vector3> points = Points();
    ASSERT_EQ(65u, points.size());
    EXPECT_NEAR(0.0f, ve::Vector3_Distance(points.front(), start), 1e-5f);
    for (const Vector3& p : points)
        EXPECT_NEAR(0.0f, DistanceToSegment(p, start, straight->EndPosition), 1e-4f);

    LightningBolt* dot = NewBolt();
    dot->StartPosition = dot->EndPosition = Vector3{2.0f, 3.0f, 4.0f};
    Begin(dot);
    points = Points();
    ASSERT_EQ(65u, points.size());
    for (const Vector3& p : points)
        EXPECT_NEAR(0.0f, ve::Vector3_Distance(p, dot->StartPosition), 1e-5f);

    // With chaos the points leave the line but keep their order from start to end.
    LightningBolt* wild = NewBolt();
    wild->chaosFactor = 0.5f;
    wild->EndPosition = Vector3{10.0f, 0.0f, 0.0f};
    Begin(wild);
    points = Points();
    float farthest = 0.0f;
    for (const Vector3& p : points)
        farthest = std::max(farthest, DistanceToSegment(p, Vector3{0, 0, 0}, wild->EndPosition));
    EXPECT_GT(farthest, 0.1f);
}

// With an orthographic main camera every point lies at the nearer end's depth.
TEST_F(WorldEffectsTest, AnOrthographicViewKeepsTheBoltAtTheSmallerDepth)
{
    // A camera component stands for the main camera (on an inactive object: nothing renders here).
    GameObject* eye = NewGameObject("Main Camera", false);
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    eye->AddComponentInternal(camera);
    g_BoltMainCamera = Wrap<ve::Object>(camera);
    g_BoltOrthographic = true;
    LightningBolt* bolt = NewBolt();
    bolt->chaosFactor = 0.6f;
    bolt->StartPosition = Vector3{0.0f, 0.0f, 5.0f};
    bolt->EndPosition = Vector3{6.0f, 4.0f, 2.0f};
    Begin(bolt);
    ASSERT_TRUE(bolt->orthographic);
    const std::vector<Vector3> points = Points();
    ASSERT_EQ(65u, points.size());
    bool displaced = false;
    for (const Vector3& p : points)
    {
        EXPECT_FLOAT_EQ(2.0f, p.z);
        displaced = displaced || DistanceToSegment(Vector3{p.x, p.y, 2.0f}, Vector3{0, 0, 2}, Vector3{6, 4, 2}) > 0.01f;
    }
    EXPECT_TRUE(displaced) << "pushed within the view plane";
}

// PerpendicularOf: the zero vector gives (1, 0, 0); every other direction a unit vector at a right
// angle to it.
TEST_F(WorldEffectsTest, PerpendicularOfGivesAUnitVectorAtARightAngle)
{
    EXPECT_TRUE(ve::Vector3_op_Equality(Vector3{1.0f, 0.0f, 0.0f}, LightningBolt_PerpendicularOf(Vector3{0.0f, 0.0f, 0.0f})));
    const Vector3 directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {0.3f, -0.8f, 0.52f}, {2, 2, 2}, {-0.1f, 0.2f, -3}};
    for (const Vector3& d : directions)
    {
        const Vector3 side = LightningBolt_PerpendicularOf(ve::Vector3_NormalizeValue(d));
        EXPECT_NEAR(1.0f, ve::Vector3_Magnitude(side), 1e-5f) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(0.0f, ve::Vector3_Dot(side, ve::Vector3_NormalizeValue(d)), 1e-5f) << d.x << " " << d.y << " " << d.z;
    }
}

// The cell each bolt shows: a 2 x 2 sheet in ping-pong goes 0, 1, 2, 3, 2, 1, 0, 1; loop wraps;
// random stays on the sheet; a 1 x 1 sheet always shows cell 0.
TEST_F(WorldEffectsTest, EachBoltShowsTheCellItsAnimationModePicks)
{
    const auto offsetOfCell = [](int cell, int columns, int rows) {
        return std::pair<float, float>{float(cell % columns) / float(columns), float(cell / columns) / float(rows)};
    };
    const struct
    {
        int32_t mode, rows, columns;
        std::vector<int> cells;  // -1: any cell of the sheet
    } cases[] = {
        {LightningBoltDefaults::kModePingPong, 2, 2, {0, 1, 2, 3, 2, 1, 0, 1}},
        {LightningBoltDefaults::kModeLoop, 2, 2, {0, 1, 2, 3, 0, 1}},
        {LightningBoltDefaults::kModeNone, 2, 2, {0, 0, 0}},
        {LightningBoltDefaults::kModeRandom, 2, 3, {-1, -1, -1, -1, -1, -1}},
        {LightningBoltDefaults::kModePingPong, 1, 1, {0, 0, 0, 0}},
        {LightningBoltDefaults::kModeLoop, 1, 1, {0, 0, 0}},
        {LightningBoltDefaults::kModeRandom, 1, 1, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        LightningBolt* bolt = NewBolt();
        bolt->animationMode = c.mode;
        bolt->rows = c.rows;
        bolt->columns = c.columns;
        bolt->ManualMode = true;
        Begin(bolt);
        const Vector4f start = ScaleAndOffset();
        EXPECT_FLOAT_EQ(1.0f / float(c.columns), start.x) << "the cell size";
        EXPECT_FLOAT_EQ(1.0f / float(c.rows), start.y);
        for (size_t i = 0; i < c.cells.size(); ++i)
        {
            LightningBolt_Trigger(bolt);
            const Vector4f shown = ScaleAndOffset();
            if (c.cells[i] < 0)
            {
                bool onSheet = false;
                for (int cell = 0; cell < c.rows * c.columns; ++cell)
                {
                    const auto [x, y] = offsetOfCell(cell, c.columns, c.rows);
                    onSheet = onSheet || (std::fabs(shown.z - x) < 1e-6f && std::fabs(shown.w - y) < 1e-6f);
                }
                EXPECT_TRUE(onSheet) << "mode " << c.mode << " bolt " << i;
                continue;
            }
            const auto [x, y] = offsetOfCell(c.cells[i], c.columns, c.rows);
            EXPECT_FLOAT_EQ(x, shown.z) << "mode " << c.mode << " " << c.rows << "x" << c.columns << " bolt " << i;
            EXPECT_FLOAT_EQ(y, shown.w) << "mode " << c.mode << " " << c.rows << "x" << c.columns << " bolt " << i;
        }
    }
}

// Manual mode shows a bolt only after Trigger and empties the line one duration later; automatic
// mode makes a new bolt every duration, an overshoot shortening the next.
TEST_F(WorldEffectsTest, ManualBoltsLastOneDurationAndAutomaticOnesRenewEveryDuration)
{
    LightningBolt* manual = NewBolt();
    manual->ManualMode = true;
    manual->duration = 0.1f;
    manual->EndPosition = Vector3{1.0f, 0.0f, 0.0f};
    Begin(manual, 0.04f);
    for (int frame = 0; frame < 5; ++frame)
    {
        Step(0.04f);
        ASSERT_EQ(0, line->GetPositionsCount()) << "no bolt before Trigger";
    }
    LightningBolt_Trigger(manual);
    EXPECT_EQ(65, line->GetPositionsCount());
    Step(0.04f);
    Step(0.04f);
    EXPECT_EQ(65, line->GetPositionsCount());
    Step(0.04f);  // 0.12 s: the duration ran out at the end of the last frame
    Step(0.04f);
    EXPECT_EQ(0, line->GetPositionsCount());

    LightningBolt* automatic = NewBolt();
    automatic->duration = 0.1f;
    automatic->EndPosition = Vector3{1.0f, 0.0f, 0.0f};
    Begin(automatic, 0.07f);  // the first bolt at once
    EXPECT_EQ(65, line->GetPositionsCount());
    EXPECT_NEAR(0.1f - 0.07f, automatic->timer, 1e-5f);
    Step(0.07f);  // not yet out: 0.03 left before this frame
    EXPECT_NEAR(-0.04f, automatic->timer, 1e-5f);
    Step(0.07f);  // a new bolt, 0.04 s shorter
    EXPECT_NEAR(0.1f - 0.04f - 0.07f, automatic->timer, 1e-5f);
}

// SetAspectRatio hands the value to the projector unchanged.
TEST_F(WorldEffectsTest, TheBlobShadowPassesTheAspectRatioToItsProjector)
{
    GameObject* go = NewGameObject("Shadow");
    Projector* projector = static_cast<Projector*>(CreateAndAddComponentUnchecked(*go, TYPEOF(Projector)));
    auto* shadow = AddGameScript<BlobShadow>("BlobShadow", go);
    shadow->shadowProjector = Wrap<ve::Projector>(projector);
    BlobShadow_SetAspectRatio(shadow, 1.7f);
    EXPECT_FLOAT_EQ(1.7f, projector->GetSettings().aspectRatio);
    GetGameServices().blobShadowSetAspectRatio(shadow, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, projector->GetSettings().aspectRatio);
}
