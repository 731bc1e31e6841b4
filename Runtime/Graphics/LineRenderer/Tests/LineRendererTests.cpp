// Line renderers: the defaults of a new line, the position and width setters and their errors,
// copy-on-write sharing with duplicates and running strip jobs, bounds, the stored form and old data,
// and the strips of a camera's lines in one dynamic-buffer chunk with their render nodes.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Graphics/LineRenderer/Tests/LineRenderersTestSupport.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    class LineRendererTest : public LineRenderersFixture
    {
    protected:
        // The line starts with the two points that Reset gives it, so a test that needs other
        // points has to replace them.
        LineRenderer* NewLine(const Vector3f& at = Vector3f(0, 0, 0)) { return AddRenderer<LineRenderer>(*NewGameObject("Line", at)); }
        static void SetPositions(LineRenderer& line, const std::vector<Vector3f>& positions)
        {
            // The count goes first, because SetPosition refuses an index at or past it. An empty
            // list leaves the line with no points, not with its default two.
            line.SetPositionsCount(int(positions.size()));
            for (size_t i = 0; i < positions.size(); ++i)
                line.SetPosition(int(i), positions[i]);
        }
        static void Schedule(std::vector<LineRenderer*> lines)
        {
            // An array of LineRenderer pointers can't stand in for an array of BaseRenderer
            // pointers, so the pointers are converted one by one. This only schedules: the
            // vertices can be read once FinishStrips has run.
            std::vector<BaseRenderer*> list(lines.begin(), lines.end());
            LineRenderer::ScheduleGeometry(list.data(), int(list.size()), CameraAtOrigin());
        }
        static std::vector<Vector3f> Positions(const LineRenderer& line)
        {
            std::vector<Vector3f> out;
            for (int i = 0; i < line.GetPositionsCount(); ++i)
                out.push_back(line.GetPosition(i));
            return out;
        }
    };

    // A queue with room for nodes and a page cursor.
    struct NodeQueue
    {
        // Members are destroyed in reverse order, so the page cursor goes before the queue whose
        // allocator it draws from. Keep the queue declared first.
        RenderNodeQueue queue{kMemTempAlloc};
        PerThreadPageAllocator pages;
        int used = 0;
        NodeQueue()
        {
            pages.Initialize(queue.GetPageAllocator());
            // Room for four nodes, which Add doesn't check. The entries are uninitialized memory
            // until FillRenderNode writes them, and used counts the written ones.
            queue.ReserveNodes(4);
            queue.GetNodeArray().resize_uninitialized(4);
        }
        int Add(Renderer& renderer)
        {
            RenderNodeAddContext context;
            context.nodeIndex = used;
            context.pages = &pages;
            // The renderer writes into the next free slot and returns its index, or -1 when it has
            // nothing to draw. On -1 the slot stays free and the next renderer gets it.
            const int index = renderer.FillRenderNode(queue, context);
            if (index != -1)
                ++used;
            return index;
        }
        ~NodeQueue()
        {
            // Entries from used onwards were never written, so the array is cut to the filled ones
            // before the nodes are released. The last resize then leaves it empty for the queue's
            // own destructor.
            queue.GetNodeArray().resize_uninitialized(size_t(used));
            queue.ReleaseNodes();
            queue.GetNodeArray().resize_uninitialized(0);
        }
    };

    // A line as older data stored it, with "m_WorldSpace" for "m_UseWorldSpace"; the renderer part
    // comes from a real renderer.
    struct OldLine
    {
        LineRenderer* renderer = nullptr;
        std::vector<Vector3f> positions;
        bool worldSpace = false;
        static const char* GetTypeString() { return "LineRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The qualified call writes the base renderer's fields alone. The line's own fields
            // follow by hand, in the old order and under the old names. The same function
            // generates the type tree and writes the bytes, so the two can't drift apart.
            renderer->Renderer::Transfer(transfer);
            transfer.Transfer(positions, "m_Positions");
            transfer.Align();
            LineParameters& parameters = renderer->GetWritableParameters();
            transfer.Transfer(parameters, "m_Parameters");
            transfer.Transfer(worldSpace, "m_WorldSpace");
            bool loop = false;
            transfer.Transfer(loop, "m_Loop");
        }
    };

    template<class T>
    serializedwriter::RawObject RawObjectOf(T& old, int32_t classID)
    {
        // The returned object points at this tree, so it has to outlive the call. There is one
        // tree per T and each call resets it: write the object out before asking for another of
        // the same type.
        static TypeTree tree;
        tree = TypeTree();
        GenerateTypeTreeOf(old, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, 0);
        TransferRoot(transfer, old);
        serializedwriter::RawObject raw;
        // The tests ask WriteAndReadBack for this same ID, 1.
        raw.localID = 1;
        raw.classID = classID;
        // The bytes are copied out, as the array they were written to ends with this function.
        raw.data.assign(bytes.begin(), bytes.end());
        raw.tree = &tree;
        return raw;
    }
}

TEST_F(LineRendererTest, ANewLineDrawsOneWorldSpaceSegmentFromTheOriginToUnitZ)
{
    // The object stands away from the origin so that world space and local space give different
    // strips.
    LineRenderer* line = NewLine(Vector3f(5, 0, 0));
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(0, 0, 1)}), Positions(*line));
    EXPECT_TRUE(line->GetUseWorldSpace());
    EXPECT_FALSE(line->GetLoop());
    // One mask covers the two-bit motion vector field and both probe usage fields, so a nonzero
    // value in any of the three fails.
    EXPECT_EQ(0u, line->GetRendererData().flags & ((3u << kRendererMotionVectorsShift) | kRendererReflectionProbeUsageMask | kRendererLightProbeUsageMask))
        << "lines use no motion vectors or probes by default";

    Schedule({line});
    FinishStrips();
    const std::vector<LineVertex> strip = ReadStrip(line->GetGeometry());
    ASSERT_EQ(4u, strip.size());
    // Vertices come in pairs, one pair per point: 0 and 1 at the first point, 2 and 3 at the
    // second. So z and u change from pair to pair, while v alternates between the two sides of the
    // strip.
    const float z[] = {0, 0, 1, 1}, u[] = {0, 0, 1, 1}, v[] = {1, 0, 1, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(z[i], strip[i].position.z, 1e-5f) << "world space, not the transform's";
        EXPECT_FLOAT_EQ(u[i], strip[i].uv.x);
        EXPECT_FLOAT_EQ(v[i], strip[i].uv.y);
    }
    // Each pair is one width (1) across, centred on its point.
    EXPECT_NEAR(1.0f, Magnitude(strip[0].position - strip[1].position), 1e-5f);
    // A strip built in local space would have its middle at x = 5, where the object stands. This
    // is the check that tells the two apart, as z is the same in both.
    EXPECT_NEAR(0.0f, (strip[0].position.x + strip[1].position.x) * 0.5f, 1e-5f);
}

TEST_F(LineRendererTest, PositionSettersRefuseNegativeCountsAndIndicesOutOfRange)
{
    const Vector3f zero(0, 0, 0), a(1, 2, 3);
    const struct
    {
        const char* name;
        int startCount;
        std::function<void(LineRenderer&)> call;
        // Null means that the call must succeed and log nothing at all.
        const char* error;
        // A refused index leaves the positions as they were, but a negative count empties the
        // line: the case of -3 starts with two points and expects none.
        std::vector<Vector3f> expected;
    } cases[] = {
        {"count -3", 2, [](LineRenderer& l) { l.SetPositionsCount(-3); }, "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", {}},
        {"count 3 from 1", 1, [](LineRenderer& l) { l.SetPositionsCount(3); }, nullptr, {a, zero, zero}},
        {"index 5 of 5", 5, [&](LineRenderer& l) { l.SetPosition(5, Vector3f(9, 9, 9)); }, "LineRenderer.SetPosition index out of bounds!", {a, zero, zero, zero, zero}},
        {"index -1", 2, [&](LineRenderer& l) { l.SetPosition(-1, Vector3f(9, 9, 9)); }, "LineRenderer.SetPosition index out of bounds!", {a, zero}},
        {"index 1 of 2", 2, [&](LineRenderer& l) { l.SetPosition(1, a); }, nullptr, {a, a}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineRenderer* line = NewLine();
        // Dropping to zero first removes the default points. Without it, a start count of 2 would
        // keep the default (0, 0, 1) at index 1, where the cases expect the zero that a newly
        // added position gets.
        line->SetPositionsCount(0);
        line->SetPositionsCount(c.startCount);
        // Needs a start count of at least 1, which holds for the cases above.
        line->SetPosition(0, a);
        // Capturing starts after the setup, so the log holds messages of the tested call alone.
        GraphicsLogCapture log;
        c.call(*line);
        EXPECT_EQ(c.expected, Positions(*line));
        if (c.error != nullptr)
            EXPECT_EQ(1, log.Count(c.error)) << log.Text();
        else
            EXPECT_EQ("", log.Text());
    }
}

TEST_F(LineRendererTest, WidthSettersWriteTheCurveKeysInUnitsOfTheMultiplier)
{
    // Pairs of key time and key value.
    typedef std::vector<std::pair<float, float>> Keys;
    const struct
    {
        const char* name;
        float multiplier;
        Keys before;
        bool start;
        float width;
        // The setters store width / multiplier, so that the drawn width is the one asked for:
        // width 1 over a multiplier of 2 gives a key of 0.5. The start goes to the first key and
        // the end to the last; the end adds a key at time 1 if there are fewer than two, so the
        // start isn't overwritten.
        Keys after;
    } cases[] = {
        {"start on the default key", 1, {{0, 1}}, true, 0.25f, {{0, 0.25f}}},
        {"start over a multiplier of 2", 2, {{0, 1}, {1, 1}}, true, 1, {{0, 0.5f}, {1, 1}}},
        {"start on a curve without keys", 2, {}, true, 3, {{0, 1.5f}}},
        {"end on one key adds (1, w)", 1, {{0, 1}}, false, 0.5f, {{0, 1}, {1, 0.5f}}},
        {"end on a curve without keys", 4, {}, false, 2, {{1, 0.5f}}},
        {"end on three keys sets the last", 2, {{0, 1}, {0.5f, 1}, {1, 1}}, false, 1, {{0, 1}, {0.5f, 1}, {1, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineRenderer* line = NewLine();
        LineParameters& parameters = line->GetWritableParameters();
        parameters.widthMultiplier = c.multiplier;
        std::vector<AnimationCurve::Keyframe> keys;
        for (const auto& key : c.before)
            keys.push_back(AnimationCurve::Keyframe(key.first, key.second));
        // For the cases without keys the range is empty, which removes the default key too.
        parameters.widthCurve.Assign(keys.data(), keys.data() + keys.size());
        if (c.start)
            line->SetStartWidth(c.width);
        else
            line->SetEndWidth(c.width);
        Keys after;
        // Fetched again after the setter, since a write may move the line to another parameter
        // block and leave an earlier reference behind.
        const AnimationCurve& curve = line->GetParameters().widthCurve;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            after.emplace_back(curve.GetKey(i).time, curve.GetKey(i).value);
        // Compares floats exactly. That works because the expected values, such as 0.25, 0.5 and
        // 1.5, have exact binary forms; a new case with a width like 0.1 may need a tolerance.
        EXPECT_EQ(c.after, after);
        EXPECT_FLOAT_EQ(c.after.front().second, curve.Evaluate(c.after.front().first)) << "the curve's cache follows the change";
    }
}

TEST_F(LineRendererTest, ADuplicateSharesItsBlocksUntilItWritesAndARunningStripKeepsItsOwn)
{
    LineRenderer* original = NewLine();
    SetPositions(*original, {Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    LineRenderer* duplicate = NewLine();
    // The duplicate gives up the blocks it was created with and refers to the original's. The
    // checks below compare addresses, as equal contents would not prove sharing.
    duplicate->ShareLineOf(*original);
    EXPECT_EQ(&original->GetPositionsBlock(), &duplicate->GetPositionsBlock());
    EXPECT_EQ(&original->GetParameters(), &duplicate->GetParameters());

    // Positions and parameters are separate blocks, so it takes one write to each to part the
    // duplicate from the original completely.
    duplicate->SetPosition(1, Vector3f(0, 3, 0));
    duplicate->SetStartWidth(0.5f);
    EXPECT_NE(&original->GetPositionsBlock(), &duplicate->GetPositionsBlock());
    EXPECT_EQ(Vector3f(2, 0, 0), original->GetPosition(1));
    EXPECT_EQ(Vector3f(0, 3, 0), duplicate->GetPosition(1));
    EXPECT_FLOAT_EQ(1.0f, original->GetParameters().widthCurve.GetKey(0).value);
    // A count of 1 means that the duplicate let go of the old block when it took its private copy.
    EXPECT_EQ(1, original->GetPositionsBlock().GetRefCount());

    // A strip scheduled before a change is built from the positions it was handed.
    Schedule({original});
    original->SetPosition(1, Vector3f(7, 0, 0));
    // The job holds the parameter block as well. The strip must still end at x = 2 and be 1 wide,
    // although the line now ends at x = 7 with a multiplier of 4.
    original->GetWritableParameters().widthMultiplier = 4;
    FinishStrips();
    const std::vector<LineVertex> strip = ReadStrip(original->GetGeometry());
    ASSERT_EQ(4u, strip.size());
    EXPECT_NEAR(2.0f, (strip[2].position.x + strip[3].position.x) * 0.5f, 1e-5f);
    EXPECT_NEAR(1.0f, Magnitude(strip[2].position - strip[3].position), 1e-5f);
    EXPECT_EQ(1, original->GetPositionsBlock().GetRefCount()) << "the job dropped its reference";
}

TEST_F(LineRendererTest, BoundsSpanThePositionsGrownByHalfTheWidth)
{
    const struct
    {
        const char* name;
        std::vector<Vector3f> positions;
        bool worldSpace;
        // Centre and half size. The points span x from 0 to 2, so the centre is 1 and the half
        // size 1 + 0.5 = 1.5; y and z have only the half width of 0.5. In local space the object's
        // position is added: 1 + 3 = 4 in x.
        AABB expected;
    } cases[] = {
        {"no positions: a point at the transform", {}, true, AABB(Vector3f(3, 4, 5), Vector3f(0, 0, 0))},
        {"world space", {Vector3f(0, 0, 0), Vector3f(2, 0, 0)}, true, AABB(Vector3f(1, 0, 0), Vector3f(1.5f, 0.5f, 0.5f))},
        {"local space, moved with the transform", {Vector3f(0, 0, 0), Vector3f(2, 0, 0)}, false, AABB(Vector3f(4, 4, 5), Vector3f(1.5f, 0.5f, 0.5f))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineRenderer* line = NewLine(Vector3f(3, 4, 5));
        // With an empty list there is nothing to span, so the bounds fall back to the object's
        // position even though the line is in world space.
        SetPositions(*line, c.positions);
        line->SetUseWorldSpace(c.worldSpace);
        // Runs after the setters and before the bounds are read, so that the pass sees the new
        // positions and space.
        GetRendererUpdateManager().ProcessAllChangedTransforms(GetRendererScene());
        const AABB& bounds = line->GetWorldBounds();
        EXPECT_EQ(c.expected.m_Center, bounds.m_Center);
        EXPECT_EQ(c.expected.m_Extent, bounds.m_Extent);
    }
}

TEST_F(LineRendererTest, TheStoredFormReadsBackAndOldDataWithWorldSpaceOffLoadsAsLocal)
{
    LineRenderer* source = NewLine();
    SetPositions(*source, {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)});
    // The values set here differ from those of a new line, such as world space on, loop off and a
    // multiplier of 1. A field that is lost in storage then shows up as its default.
    source->SetUseWorldSpace(false);
    source->SetLoop(true);
    source->GetWritableParameters().widthMultiplier = 0.5f;
    source->GetWritableParameters().numCornerVertices = 3;
    // Reading with a stored layout and reading without one are different paths, and the second
    // depends on writer and reader agreeing on the field order.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with layout" : "without layout");
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(*source, 1);
        LineRenderer* read = CreateObjectOfType<LineRenderer>();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
        EXPECT_EQ(Positions(*source), Positions(*read));
        EXPECT_FALSE(read->GetUseWorldSpace());
        EXPECT_TRUE(read->GetLoop());
        EXPECT_FLOAT_EQ(0.5f, read->GetParameters().widthMultiplier);
        EXPECT_EQ(3, read->GetParameters().numCornerVertices);
        // This object was never attached to a game object, so the test has to delete it itself.
        DeleteEngineObject(read);
    }

    OldLine old;
    old.renderer = CreateObjectOfType<LineRenderer>();
    old.positions = {Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    // A new line has world space on, so reading back false proves that the value came from the old
    // field and wasn't just left at its default.
    old.worldSpace = false;
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(RawObjectOf(old, 120));
    LineRenderer* read = CreateObjectOfType<LineRenderer>();
    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
    EXPECT_FALSE(read->GetUseWorldSpace());
    EXPECT_EQ(old.positions, Positions(*read));
    DeleteEngineObject(read);
}

TEST_F(LineRendererTest, ALoopAddsAClosingPairAndShortLinesOrTooManyVerticesDrawNothing)
{
    // Sides of at least two widths: no short-segment easing, mitres within their limit.
    const std::vector<Vector3f> triangle = {Vector3f(0, 0, 20), Vector3f(10, 0, 20), Vector3f(0, 10, 20)};
    LineRenderer* open = NewLine();
    SetPositions(*open, triangle);
    LineRenderer* loop = NewLine();
    SetPositions(*loop, triangle);
    loop->SetLoop(true);
    LineRenderer* single = NewLine();
    // Cuts the two default points to one, which has no segment to draw.
    single->SetPositionsCount(1);
    // 90 corner vertices on 100,000 positions: about 1.4 GiB of strip.
    LineRenderer* huge = NewLine();
    huge->SetPositionsCount(100000);
    huge->GetWritableParameters().numCornerVertices = 90;
    GraphicsLogCapture log;
    // All four go in one batch, so this also shows that a line refused for its size doesn't keep
    // the others from being drawn.
    Schedule({open, loop, single, huge});
    FinishStrips();
    // Two vertices per point: 3 points give 6, and the loop's closing pair makes it 8.
    EXPECT_EQ(6u, open->GetGeometry().vertexCount);
    EXPECT_EQ(8u, loop->GetGeometry().vertexCount);
    EXPECT_EQ(0u, single->GetGeometry().vertexCount);
    EXPECT_EQ(0u, huge->GetGeometry().vertexCount);
    EXPECT_EQ(1, log.Count("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count.")) << log.Text();
    const std::vector<LineVertex> strip = ReadStrip(loop->GetGeometry());
    ASSERT_EQ(8u, strip.size());
    // Vertex 6 has to meet vertex 0, and 7 meet 1. A closing pair with its sides swapped would
    // twist the strip and fail here.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(0.0f, Magnitude(strip[size_t(6 + i)].position - strip[size_t(i)].position), 1e-5f) << "the loop closes on its first pair";
}

TEST_F(LineRendererTest, ACamerasLinesShareOneChunkAndDrawTheirOwnRanges)
{
    LineRenderer* first = NewLine();
    LineRenderer* lit = NewLine();
    lit->GetWritableParameters().generateLightingData = true;
    SetPositions(*lit, {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 1)});
    LineRenderer* empty = NewLine();
    empty->SetPositionsCount(0);
    // FinishStrips isn't called in this test. Chunk, offsets and vertex counts are known as soon
    // as scheduling returns; the vertices themselves are waited for in the draw callback below.
    Schedule({first, lit, empty});
    // One request serves the whole batch, even though the two strips have different vertex sizes.
    EXPECT_EQ(1, device.chunkRequests);
    EXPECT_EQ(first->GetGeometry().chunk.chunkIndex, lit->GetGeometry().chunk.chunkIndex);
    // 4 vertices of 24 bytes, then the lit strip at the next multiple of 52.
    EXPECT_EQ(0u, first->GetGeometry().vertexOffset);
    // The first strip ends at 4 * 24 = 96 bytes and the next multiple of 52 is 104. Starting there
    // lets the offset be given as a whole number of vertices.
    EXPECT_EQ(104u, lit->GetGeometry().vertexOffset);

    NodeQueue nodes;
    // Added first to show that a renderer without a node uses up no slot: the next one still gets
    // index 0.
    EXPECT_EQ(-1, nodes.Add(*empty)) << "nothing built, no node";
    ASSERT_EQ(0, nodes.Add(*first));
    ASSERT_EQ(1, nodes.Add(*lit));
    const RenderNode& plain = nodes.queue.GetNode(0);
    const RenderNode& litNode = nodes.queue.GetNode(1);
    EXPECT_EQ(14u, plain.batchKey);
    EXPECT_EQ(15u, litNode.batchKey);
    EXPECT_EQ(uint32_t(kRenderNodeDynamicBatchable), plain.batchFlags);
    const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(litNode.nodeData);
    ASSERT_NE(nullptr, data);
    // 104 bytes / 52 bytes per vertex = 2.
    EXPECT_EQ(2u, data->vertexOffset) << "in vertices of its stride";
    EXPECT_EQ(6u, data->vertexCount);
    EXPECT_EQ(1, data->hasLightingData);

    uint32_t channels = 25;
    plain.drawCallback(nodes.queue.GetNodes(), 0, 0, &channels);
    ASSERT_EQ(1u, device.draws.size()) << "the strip jobs were finished and the chunk released before drawing";
    ASSERT_EQ(1u, device.draws[0].ranges.size());
    EXPECT_EQ(kPrimitiveTriangleStrip, device.draws[0].ranges[0].topology);
    // The first line's 4 vertices only. The lit strip's 6 lie in the same chunk but are not part
    // of this draw.
    EXPECT_EQ(4u, device.draws[0].ranges[0].vertexCount);
}
