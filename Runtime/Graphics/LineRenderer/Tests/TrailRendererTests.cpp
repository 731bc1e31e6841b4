// Trail renderers: point recording as the transform moves, expiry and autodestruction, the ring's age
// order as it grows, the strip from the current position back through the points, old data and the
// width binding both renderers register with the animation module.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Graphics/LineRenderer/Tests/LineRenderersTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    class TrailRendererTest : public LineRenderersFixture
    {
    protected:
        // Pass goOut when the test has to move the object or look it up later.
        TrailRenderer* NewTrail(GameObject** goOut = nullptr)
        {
            GameObject* go = NewGameObject("Trail");
            if (goOut != nullptr)
                *goOut = go;
            return AddRenderer<TrailRenderer>(*go);
        }
        static std::vector<float> TimesFromNewest(const TrailRenderer& trail)
        {
            // Age 0 is the newest point, so the list doesn't depend on which ring slot holds which
            // point.
            std::vector<float> times;
            for (int age = 0; age < trail.GetPointCount(); ++age)
                times.push_back(trail.GetPointFromNewest(age).time);
            return times;
        }
    };

    // The five colours and two widths a trail kept before its parameter block.
    struct OldColors
    {
        ColorRGBA32 colors[5];
        static const char* GetTypeString() { return "DeprecatedColors"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Each colour is a field with its own name, not an element of a stored array, so the
            // names have to match exactly.
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };
    struct OldTrail
    {
        TrailRenderer* renderer = nullptr;
        // Read back as a multiplier of 2 and curve keys of 2 / 2 = 1 and 0.5 / 2 = 0.25.
        float startWidth = 2.0f;
        float endWidth = 0.5f;
        OldColors colors;
        static const char* GetTypeString() { return "TrailRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            renderer->Renderer::Transfer(transfer);
            transfer.SetVersion(1);
            // Both differ from a new trail's 5 s and 0.1, so the test can tell stored values from
            // defaults.
            float time = 3.0f, minDistance = 0.25f;
            bool autodestruct = false;
            transfer.Transfer(time, "m_Time");
            // A default parameter block is stored along with the old widths and colours. The
            // reader has to let the old fields win: the block's multiplier is 1, and the test
            // expects 2.
            transfer.Transfer(renderer->GetWritableParameters(), "m_Parameters");
            transfer.Transfer(minDistance, "m_MinVertexDistance");
            transfer.Transfer(autodestruct, "m_Autodestruct");
            transfer.Align();
            transfer.Transfer(startWidth, "m_StartWidth");
            transfer.Transfer(endWidth, "m_EndWidth");
            transfer.Transfer(colors, "m_Colors");
        }
    };
}

TEST_F(TrailRendererTest, AMovingTrailRecordsAPointOnlyFartherThanTheMinimumDistance)
{
    // Through the renderer-update pass: 0.06 a frame against the default 0.1 records every other frame.
    GameObject* go = nullptr;
    TrailRenderer* trail = NewTrail(&go);
    Transform* transform = go->QueryComponent<Transform>();
    std::vector<int> counts;
    for (int frame = 0; frame < 7; ++frame)
    {
        // The distance counts from the last recorded point, not from the last frame. Frame 1 is
        // 0.06 from the point at 0 and is skipped, frame 2 is 0.12 from it and is recorded, and
        // frames 4 and 6 follow in the same way.
        transform->SetPosition(Vector3f(0.06f * float(frame), 0, 0));
        GetRendererUpdateManager().ProcessAllChangedTransforms(GetRendererScene());
        counts.push_back(trail->GetPointCount());
    }
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 3, 3, 4}), counts);
    const AABB& bounds = trail->GetWorldBounds();
    // The points run from x = 0 to 0.06 * 6 = 0.36, so centre and half length are both 0.18.
    EXPECT_NEAR(0.18f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(0.18f + 0.5f, bounds.m_Extent.x, 1e-5f) << "points and current position, grown by half the width";

    // The distance is compared squared and must be strictly greater.
    TrailRenderer* direct = NewTrail();
    direct->SetMinVertexDistance(0.5f);
    direct->AddPoint(Vector3f(0, 0, 0), 0);
    // 0.5 squared is exactly 0.25 on both sides, so the comparison is for equality and not blurred
    // by rounding.
    direct->AddPoint(Vector3f(0, 0.5f, 0), 0);
    EXPECT_EQ(1, direct->GetPointCount()) << "exactly the minimum distance";
    // The refused point didn't become the new reference: measured from the origin, the square is
    // 0.25 + 0.0001, just above the limit.
    direct->AddPoint(Vector3f(0, 0.5f, 0.01f), 0);
    EXPECT_EQ(2, direct->GetPointCount());
}

TEST_F(TrailRendererTest, ExpiredPointsAreDroppedAndAnAutodestructTrailDestroysItsObject)
{
    DelayedCallManager* delayedCalls = CreateObjectOfType<DelayedCallManager>();
    // Autodestruction goes through this manager, so it has to be in its slot before a trail
    // expires.
    SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls);
    // Destroying the game object takes its components with it, as in the player.
    ObjectServices objects = GetObjectServices();
    // Only this one service is replaced; the rest of the installed set is kept.
    objects.delayedDestroy = [](Object* object) { (void)DestroyObjectChecked(object, false); };
    InstallObjectServices(objects);
    for (bool autodestruct : {false, true})
    {
        SCOPED_TRACE(autodestruct ? "autodestruct" : "kept");
        GameObject* go = nullptr;
        TrailRenderer* trail = NewTrail(&go);
        // The ID is taken now because the pointer can't be used once the object may be gone.
        const int32_t goID = go->GetInstanceID();
        trail->SetAutodestruct(autodestruct);
        trail->AddPoint(Vector3f(0, 0, 0), 0);
        trail->AddPoint(Vector3f(1, 0, 0), 1);
        // At 5.5 s the ages are 5.5 and 4.5, so only the first point goes. One point is left, so
        // nothing is destroyed yet.
        trail->RemoveExpiredPoints(1, 5.5f);
        EXPECT_EQ((std::vector<float>{1}), TimesFromNewest(*trail)) << "older than 5 s at 5.5 s";
        // The last point is now 6 s old and is dropped, but with 0 as the first argument no
        // destruction is queued, even for an autodestruct trail.
        trail->RemoveExpiredPoints(0, 7.0f);
        EXPECT_EQ(0, trail->GetPointCount());
        EXPECT_EQ(0u, delayedCalls->GetCallCount()) << "the renderer-update pass never destroys";
        // The trail is already empty here, so the call drops nothing and must queue the
        // destruction all the same. Tying it to a point expiring in the same call would lose the
        // case where the other pass removed the last one.
        trail->RemoveExpiredPoints(1, 7.0f);
        EXPECT_EQ(autodestruct ? 1u : 0u, delayedCalls->GetCallCount());
        // Until this update the destruction is only queued and the object still exists.
        delayedCalls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(autodestruct, FindRegisteredObject(goID) == nullptr);
    }
    // Clears the hook, so that it doesn't stay installed for the tests that follow.
    objects.delayedDestroy = nullptr;
    InstallObjectServices(objects);
}

TEST_F(TrailRendererTest, GrowingTheRingKeepsTheAgeOrderWhenTheOldestIsNotInSlotZero)
{
    TrailRenderer* trail = NewTrail();
    for (int i = 0; i < 3; ++i)
        trail->AddPoint(Vector3f(float(i), 0, 0), float(i));
    trail->RemoveExpiredPoints(0, 5.5f);  // drops the point of time 0: the oldest is in slot 1
    trail->AddPoint(Vector3f(3, 0, 0), 3);  // into the free slot 0: the ring is full
    ASSERT_EQ(3, trail->GetRingCapacity());
    // The slots hold times 3, 1, 2 when the ring has to grow. Copying them as they lie and
    // appending 4 would read 4, 2, 1, 3 from the newest, so growth has to put the points in age
    // order.
    trail->AddPoint(Vector3f(4, 0, 0), 4);
    EXPECT_EQ(4, trail->GetRingCapacity());
    EXPECT_EQ((std::vector<float>{4, 3, 2, 1}), TimesFromNewest(*trail));
    // Each point's x equals its time, so this shows that positions moved together with their
    // times.
    for (int age = 0; age < 4; ++age)
        EXPECT_EQ(float(4 - age), trail->GetPointFromNewest(age).position.x);
}

TEST_F(TrailRendererTest, OneRecordedPointDrawsATwoPointStripFromTheObject)
{
    GameObject* go = nullptr;
    TrailRenderer* trail = NewTrail(&go);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 3));
    // No update pass runs in this test, so this is the only recorded point and the object's own
    // position is not in the ring.
    trail->AddPoint(Vector3f(1, 0, 3), 0);
    TrailRenderer* empty = NewTrail();
    // The empty trail comes first to show that it gets no strip, despite having a current
    // position, and doesn't stop the next one.
    BaseRenderer* list[] = {empty, trail};
    TrailRenderer::ScheduleGeometry(list, 2, CameraAtOrigin());
    FinishStrips();
    EXPECT_EQ(0u, empty->GetGeometry().vertexCount);
    const std::vector<LineVertex> strip = ReadStrip(trail->GetGeometry());
    ASSERT_EQ(4u, strip.size());
    EXPECT_NEAR(0.0f, (strip[0].position.x + strip[1].position.x) * 0.5f, 1e-5f) << "the object first";
    EXPECT_NEAR(1.0f, (strip[2].position.x + strip[3].position.x) * 0.5f, 1e-5f) << "then the point";
    // u runs from 0 at the object to 1 at the oldest point.
    EXPECT_FLOAT_EQ(0.0f, strip[0].uv.x);
    EXPECT_FLOAT_EQ(1.0f, strip[3].uv.x);
}

TEST_F(TrailRendererTest, OldDataGetsAWidthCurveAndFiveColourKeysAtEvenSteps)
{
    OldTrail old;
    old.renderer = CreateObjectOfType<TrailRenderer>();
    // Red rises from 0 to 200 while alpha falls from 255 to 51, so swapped keys or channels would
    // show.
    for (int i = 0; i < 5; ++i)
        old.colors.colors[i] = ColorRGBA32(uint8_t(i * 50), 255, 0, uint8_t(255 - i * 51));
    serializedwriter::SerializedFileWriter writer;
    static TypeTree tree;
    GenerateTypeTreeOf(old, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter stream(bytes);
    StreamWriteTransfer transfer(stream, 0);
    TransferRoot(transfer, old);
    serializedwriter::RawObject raw;
    raw.localID = 1;
    raw.classID = 96;
    raw.data.assign(bytes.begin(), bytes.end());
    raw.tree = &tree;
    writer.AddRawObject(raw);
    TrailRenderer* read = CreateObjectOfType<TrailRenderer>();
    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));

    EXPECT_FLOAT_EQ(3.0f, read->GetTime());
    EXPECT_FLOAT_EQ(0.25f, read->GetMinVertexDistance());
    const LineParameters& parameters = read->GetParameters();
    EXPECT_FLOAT_EQ(2.0f, parameters.widthMultiplier);
    ASSERT_EQ(2, parameters.widthCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, parameters.widthCurve.GetKey(0).value);
    EXPECT_FLOAT_EQ(0.25f, parameters.widthCurve.GetKey(1).value);
    const Gradient& gradient = parameters.colorGradient;
    ASSERT_EQ(5, gradient.GetNumColorKeys());
    ASSERT_EQ(5, gradient.GetNumAlphaKeys());
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        // Key times are 16-bit fractions, rounded by adding 0.5 and cutting off: the five steps
        // give 0, 16384, 32768, 49151 and 65535.
        EXPECT_EQ(uint16_t(float(i) * 0.25f * 65535.0f + 0.5f), gradient.GetColorKeyTime(i));
        EXPECT_EQ(gradient.GetColorKeyTime(i), gradient.GetAlphaKeyTime(i));
        EXPECT_FLOAT_EQ(float(i * 50) / 255.0f, gradient.GetKey(i).r);
        EXPECT_FLOAT_EQ(1.0f, gradient.GetKey(i).g);
        EXPECT_FLOAT_EQ(float(255 - i * 51) / 255.0f, gradient.GetKey(i).a);
    }
    DeleteEngineObject(read);
}

TEST_F(TrailRendererTest, BothRenderersBindTheirWidthMultiplierForAnimation)
{
    LineRenderer* line = AddRenderer<LineRenderer>(*NewGameObject("Line"));
    TrailRenderer* trail = NewTrail();
    const struct
    {
        const char* name;
        Object* bound;
        const TypeRecord* type;
        int kind;
        // A function and not a stored reference, because the write below gives the renderer
        // another block and a reference would still show the old one.
        std::function<const LineParameters&()> parameters;
    } cases[] = {
        {"line", line, TYPEOF(LineRenderer), 29, [&]() -> const LineParameters& { return line->GetParameters(); }},
        {"trail", trail, TYPEOF(TrailRenderer), 30, [&]() -> const LineParameters& { return trail->GetParameters(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IAnimationBinding* binding = GetLineAnimationDouble().Find(c.type, c.kind);
        ASSERT_NE(nullptr, binding);
        GenericPropertyBindingRecord record;
        // The same name is refused with the flag set, and another parameter is refused without it.
        // Only then does the accepted call fill the record used below.
        EXPECT_FALSE(binding->GenerateBinding("m_Parameters.widthMultiplier", true, record));
        EXPECT_FALSE(binding->GenerateBinding("m_Parameters.numCapVertices", false, record));
        ASSERT_TRUE(binding->GenerateBinding("m_Parameters.widthMultiplier", false, record));
        BoundCurve bound;
        bound.targetObject = c.bound;
        // Fills the custom index of the bound curve, so it has to come before the value is set or
        // read.
        EXPECT_EQ(TYPEOF_BUILTIN(float), binding->BindValue(*c.bound, record, bound.customIndex));
        const LineParameters* before = &c.parameters();
        // With a second reference on the block the renderer may not write in place, which forces
        // the copy that the checks below look for.
        before->AddRef();  // held elsewhere, as by a running strip job
        binding->SetFloatValue(bound, -2.0f);
        EXPECT_FLOAT_EQ(-2.0f, binding->GetFloatValue(bound)) << "stored unclamped";
        EXPECT_NE(before, &c.parameters()) << "written to a private copy";
        EXPECT_FLOAT_EQ(1.0f, before->widthMultiplier);
        // The renderer has moved to its copy, so this is the last reference and the block must not
        // be read after it.
        before->Release();
    }
}
