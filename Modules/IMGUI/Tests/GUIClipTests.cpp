// The GUI clip stack and GUI matrix without a device: records cut by their parents, the event's
// mouse made local and given back, refused matrices and unbalanced stacks; pixel snapping through
// the GUI matrix, the clip-texture matrix and the vertices of GUI texture quads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Modules/IMGUI/Tests/GUILogCapture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

namespace
{
    // The clip state's messages; the log needs the misc layer's services.
    class GUIClipLogCapture : public GUILogCapture
    {
    public:
        GUIClipLogCapture() { InstallMiscLayer(); }
    };

    InputEvent GUIClipEvent(int type, float x, float y, float dx = 0, float dy = 0)
    {
        InputEvent event;
        event.Init(0);
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        event.deltaX = dx;
        event.deltaY = dy;
        return event;
    }

    // Pushes without resetting the offset. The scroll is a by-value copy, so a test that needs the
    // written-back scroll has to call Push itself.
    void GUIClipPush(GUIClipState& state, InputEvent& event, const Rectf& rect, Vector2f scroll = Vector2f(0, 0))
    {
        state.Push(event, rect, scroll, Vector2f(0, 0), false);
    }

    // The depth scale defaults to 1 to keep the matrix invertible; passing 0 makes a singular one.
    Matrix4x4f GUIClipScale(float x, float y, float z = 1.0f)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    void ExpectRect(const Rectf& expected, const Rectf& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.width, actual.width);
        EXPECT_FLOAT_EQ(expected.height, actual.height);
    }
}

// Physical rectangles are absolute and cut by the parent, while the unclipped rectangle stays as
// it was passed. For "cut left", x -20 in a parent at 10 spans -10 to 40; the cut leaves 10 to 40,
// a width of 30, and the scroll of -20 records what was lost, so the content still starts at 10 -
// 20 = -10. A child wholly outside gets a size of zero on that axis, never a negative one.
TEST(GUIClipStateTest, AChildCutAtItsParentsEdgeKeepsItsContentInPlaceAndOneOutsideHasNoSize)
{
    struct Case
    {
        const char* name;
        Rectf child;
        Rectf physical;
        Vector2f scroll;
    };
    // Parent (10, 10, 100, 100).
    const Case cases[] = {
        {"inside", Rectf(5, 5, 20, 20), Rectf(15, 15, 20, 20), Vector2f(0, 0)},
        {"cut left", Rectf(-20, 5, 50, 30), Rectf(10, 15, 30, 30), Vector2f(-20, 0)},
        {"cut top and right", Rectf(90, -5, 50, 30), Rectf(100, 10, 10, 25), Vector2f(0, -5)},
        {"right of the parent", Rectf(200, 0, 50, 50), Rectf(210, 10, 0, 50), Vector2f(0, 0)},
        {"left of the parent", Rectf(-100, 0, 50, 50), Rectf(10, 10, 0, 50), Vector2f(-100, 0)},
        {"below the parent", Rectf(0, 150, 50, 50), Rectf(10, 160, 50, 0), Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIClipState state;
        InputEvent event = GUIClipEvent(kInputEventMouseDown, 15, 20);
        state.BeginOnGUI(event);
        GUIClipPush(state, event, Rectf(10, 10, 100, 100));
        GUIClipPush(state, event, c.child);
        const GUIClipRecord& record = state.GetTopRecord();
        ExpectRect(c.physical, record.physicalRect);
        ExpectRect(c.child, record.unclippedRect);
        EXPECT_FLOAT_EQ(c.scroll.x, record.scrollOffset.x);
        EXPECT_FLOAT_EQ(c.scroll.y, record.scrollOffset.y);
        // The mouse is where the uncut child would put it: (15, 20) minus the parent's and the
        // child's origins.
        EXPECT_FLOAT_EQ(15 - 10 - c.child.x, event.mousePositionX);
        // For "cut top and right" this gives 20 - 10 + 5 = 15. The same follows from the record:
        // 20 minus the physical top 10 minus the scroll of -5.
        EXPECT_FLOAT_EQ(20 - 10 - c.child.y, event.mousePositionY);
        state.Pop(event);
        state.Pop(event);
        state.EndOnGUI(event);
    }
}

TEST(GUIClipStateTest, TheVisibleRectangleIsThePartOfTheClipThatCanBeSeenInLocalCoordinates)
{
    GUIClipState state;
    InputEvent event = GUIClipEvent(kInputEventMouseDown, 0, 0);
    state.BeginOnGUI(event);
    // With no clip pushed there is still a visible rectangle, a very large one from -10000 to
    // 30000 on both axes.
    ExpectRect(Rectf(-10000, -10000, 40000, 40000), state.GetVisibleRect());
    GUIClipPush(state, event, Rectf(10, 10, 100, 100));
    ExpectRect(Rectf(0, 0, 100, 100), state.GetVisibleRect());
    GUIClipPush(state, event, Rectf(-20, 5, 50, 30));
    // The child's own origin lies 20 to the left of the parent's edge, so the visible part starts
    // at local x 20 and keeps 30 of the 50 units.
    ExpectRect(Rectf(20, 0, 30, 30), state.GetVisibleRect());
    GUIClipPush(state, event, Rectf(200, 0, 10, 10));
    // This grandchild starts at absolute x -10 + 200 = 190, past the visible end at 40. The whole
    // rectangle becomes zero, even though its vertical span lies inside the parent.
    ExpectRect(Rectf(0, 0, 0, 0), state.GetVisibleRect());
    // Three clips are still pushed here; this call drops them all without matching pops.
    state.EndThroughException();
    EXPECT_EQ(0u, state.GetClipCount());
}

TEST(GUIClipStateTest, MouseValuesAreLocalWhileTheWheelKeepsItsDeltaAndEndOnGUIGivesTheAbsoluteMouseBack)
{
    // Both types have their position made local, but only the drag has its delta divided by the
    // matrix scale; type 6 keeps its delta.
    for (const int type : {int(kInputEventMouseDrag), 6})
    {
        SCOPED_TRACE(type);
        GUIClipState state;
        InputEvent event = GUIClipEvent(type, 50, 60, 4, 3);
        state.BeginOnGUI(event);
        state.SetMatrix(event, GUIClipScale(2, 2));
        GUIClipPush(state, event, Rectf(10, 20, 100, 100));
        // The inverse matrix is applied before the clip origin is subtracted: 50 / 2 - 10 = 15,
        // and 60 / 2 - 20 = 10 below.
        EXPECT_FLOAT_EQ(15, event.mousePositionX);
        EXPECT_FLOAT_EQ(10, event.mousePositionY);
        if (type == 6)
        {
            EXPECT_FLOAT_EQ(4, event.deltaX);
            EXPECT_FLOAT_EQ(3, event.deltaY);
        }
        else
        {
            EXPECT_FLOAT_EQ(2, event.deltaX);
            EXPECT_FLOAT_EQ(1.5f, event.deltaY);
        }
        EXPECT_FLOAT_EQ(2.0f, state.GetGUIScale());
        state.Pop(event);
        state.EndOnGUI(event);
        // The values from before BeginOnGUI return exactly, the drag's halved delta included, and
        // the GUI scale falls back to 1.
        EXPECT_FLOAT_EQ(50, event.mousePositionX);
        EXPECT_FLOAT_EQ(60, event.mousePositionY);
        EXPECT_FLOAT_EQ(4, event.deltaX);
        EXPECT_FLOAT_EQ(3, event.deltaY);
        EXPECT_FLOAT_EQ(1.0f, state.GetGUIScale());
    }
}

TEST(GUIClipStateTest, TheMouseIsInsideAClipFromItsLeftAndTopEdgesToBeforeItsRightAndBottomEdges)
{
    struct Case
    {
        float x, y;
        int inside;
    };
    // The clip spans x 10 to 60 and y 20 to 50. The corner (10, 20) counts as inside, while x 60
    // or y 50 does not, so two clips that share an edge never both claim the mouse.
    const Case cases[] = {{10, 20, 1}, {59.5f, 49.5f, 1}, {60, 30, 0}, {30, 50, 0}, {9.9f, 30, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        GUIClipState state;
        InputEvent event = GUIClipEvent(kInputEventMouseDown, c.x, c.y);
        state.BeginOnGUI(event);
        // Before the push there is no clip to be outside of, so each of these points counts as
        // inside.
        EXPECT_EQ(1, state.GetMouseInside());
        GUIClipPush(state, event, Rectf(10, 20, 50, 30));
        EXPECT_EQ(c.inside, state.GetMouseInside());
        state.EndThroughException();
    }
}

TEST(GUIClipStateTest, ASingularMatrixIsRefusedAndTheMatrixInForceStays)
{
    GUIClipLogCapture log;
    GUIClipState state;
    InputEvent event = GUIClipEvent(kInputEventMouseDown, 40, 40);
    state.BeginOnGUI(event);
    state.SetMatrix(event, GUIClipScale(2, 2));
    // The x and y scales are usable, but the zero depth scale alone makes the determinant zero, so
    // the matrix has no inverse to localise the mouse with.
    state.SetMatrix(event, GUIClipScale(3, 3, 0));
    EXPECT_EQ(1, log.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"));
    EXPECT_FLOAT_EQ(2, state.GetMatrix().Get(0, 0));
    EXPECT_FLOAT_EQ(0.5f, state.GetInverseMatrix().Get(0, 0));
    // Still 40 / 2 from the accepted matrix; the refused one must not move the mouse.
    EXPECT_FLOAT_EQ(20, event.mousePositionX);
    // The next OnGUI starts from the identity again.
    state.EndOnGUI(event);
    state.BeginOnGUI(event);
    EXPECT_TRUE(state.GetMatrix().IsIdentity());
    // EndOnGUI gave back the absolute 40, so the new run does not start from the halved value.
    EXPECT_FLOAT_EQ(40, event.mousePositionX);
}

TEST(GUIClipStateTest, PoppingAnEmptyStackAndLeavingClipsPushedAreReportedButNotForIgnoredAndUsedEvents)
{
    GUIClipLogCapture log;
    GUIClipState state;
    InputEvent event = GUIClipEvent(kInputEventMouseDown, 0, 0);
    state.BeginOnGUI(event);
    // Popping with nothing pushed is reported and leaves the count at zero instead of wrapping
    // round.
    state.Pop(event);
    EXPECT_EQ(1, log.Count("Invalid GUIClip stack popping"));
    EXPECT_EQ(0u, state.GetClipCount());

    const char* const unbalanced = "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
    struct Case
    {
        int type;
        int errors;
    };
    for (const Case c : {Case{kInputEventMouseDown, 1}, Case{kInputEventLayout, 1}, Case{kInputEventIgnore, 0}, Case{kInputEventUsed, 0}})
    {
        SCOPED_TRACE(c.type);
        // Each case gets a capture of its own, so reports from earlier cases do not add to its
        // count.
        GUIClipLogCapture endLog;
        event.type = c.type;
        state.BeginOnGUI(event);
        GUIClipPush(state, event, Rectf(0, 0, 10, 10));
        state.EndOnGUI(event);
        EXPECT_EQ(c.errors, endLog.Count(unbalanced));
        // A reported imbalance also empties the stack, while ignored and used events leave the
        // clip in place. The used case follows the ignored one and still counts 1, so BeginOnGUI
        // has to drop what the previous run left behind.
        EXPECT_EQ(c.errors != 0 ? 0u : 1u, state.GetClipCount());
    }
}

TEST(GUIClipStateTest, AResetOffsetUndoesTheGUIMatricesScaleAndWritesTheScrollBack)
{
    GUIClipState state;
    InputEvent event = GUIClipEvent(kInputEventMouseDown, 0, 0);
    state.BeginOnGUI(event);
    // Different scales and translations per axis make a mix-up of x and y show.
    Matrix4x4f matrix = GUIClipScale(2, 4);
    matrix.Get(0, 3) = 10;
    matrix.Get(1, 3) = 20;
    state.SetMatrix(event, matrix);
    // The starting 7 is none of the expected results, so a scroll that was not written back would
    // be noticed.
    Vector2f scroll(7, 7);
    state.Push(event, Rectf(0, 0, 100, 100), scroll, Vector2f(1, 2), true);
    const GUIClipRecord& record = state.GetTopRecord();
    // The divisors carry a tiny addition to the scales 2 and 4, and the expected values have to
    // include it.
    const float kx = 1.0f / 2.000001f, ky = 1.0f / 4.000001f;
    EXPECT_FLOAT_EQ(10 * kx, scroll.x);
    EXPECT_FLOAT_EQ(20 * ky, scroll.y);
    EXPECT_FLOAT_EQ(scroll.x, record.scrollOffset.x);
    // The scroll is the translation divided by the scale, about (5, 5). The 100 by 100 rectangle
    // shrinks to about 50 by 25 around its centre, which puts its origin near (25, 37.5).
    ExpectRect(Rectf(100 * (1 - kx) * 0.5f, 100 * (1 - ky) * 0.5f, 100 * kx, 100 * ky), record.physicalRect);
    // The render offset sums the one passed in, the new scroll and the physical origin: about 1 +
    // 5 + 25 = 31, and 2 + 5 + 37.5 = 44.5 for y.
    EXPECT_FLOAT_EQ(1 + scroll.x + record.physicalRect.x, record.renderOffset.x);
    EXPECT_FLOAT_EQ(2 + scroll.y + record.physicalRect.y, record.renderOffset.y);
    state.EndThroughException();
}

TEST(GUIClipTextureMatrixTest, TheRectangleMapsOntoTheInnerTexelsAndAnEmptyOneOntoTheTransparentRing)
{
    const Matrix4x4f m = CalculateGUIClipTextureMatrix(Rectf(10, 20, 100, 50));
    // The near corner lands one sixteenth in from the texture's edge and the far corner (110, 70)
    // at fifteen sixteenths. The depth of 5 does not carry through: the result has z 1.
    const Vector3f first = m.MultiplyPoint3(Vector3f(10, 20, 5));
    const Vector3f last = m.MultiplyPoint3(Vector3f(110, 70, 5));
    EXPECT_FLOAT_EQ(0.0625f, first.x);
    EXPECT_FLOAT_EQ(0.0625f, first.y);
    EXPECT_FLOAT_EQ(1.0f, first.z);
    EXPECT_FLOAT_EQ(0.9375f, last.x);
    EXPECT_FLOAT_EQ(0.9375f, last.y);
    // Zero width at the origin: every x lands on coordinate 0, a finite number.
    const Matrix4x4f empty = CalculateGUIClipTextureMatrix(Rectf(0, 0, 0, 10));
    for (const float x : {-5.0f, 0.0f, 5.0f})
    {
        const Vector3f p = empty.MultiplyPoint3(Vector3f(x, 5, 0));
        EXPECT_EQ(0.0f, p.x) << x;
        // Only the width is empty, so y still maps normally: 5 is the middle of the height 10 and
        // lands midway between 0.0625 and 0.9375.
        EXPECT_FLOAT_EQ(0.5f, p.y);
    }
}

TEST(GUIPixelSnappingTest, RectanglesSnapTheirOriginAndFarCornerThroughTheGUIMatrix)
{
    struct Case
    {
        float scale;
        Rectf in, out;
    };
    // Both corners are rounded and the size is their difference; the size is not rounded by
    // itself. From 0.4 with width 1.2 the corners 0.4 and 1.6 become 0 and 2, so the width grows
    // to 2. A height of 0.1 from 2.5 collapses, since 2.5 and 2.6 both give 3. At scale 2, 0.3
    // becomes 0.6, rounds to 1 and returns as 0.5.
    const Case cases[] = {
        {1, Rectf(0.5f, 0.5f, 1, 1), Rectf(1, 1, 1, 1)},
        {1, Rectf(0.49f, 0.49f, 1, 1), Rectf(0, 0, 1, 1)},
        {1, Rectf(0.4f, 0.4f, 1.2f, 1.2f), Rectf(0, 0, 2, 2)},
        {1, Rectf(-0.6f, 2.5f, 3, 0.1f), Rectf(-1, 3, 3, 0)},
        // Snapped in the space the matrix makes: half-point steps.
        {2, Rectf(0.3f, 0.3f, 1, 1), Rectf(0.5f, 0.5f, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.x << " scale " << c.scale);
        SetGUIMatrix(GUIClipScale(c.scale, c.scale), GUIClipScale(1 / c.scale, 1 / c.scale));
        EXPECT_EQ(c.scale == 1, IsGUIMatrixIdentity());
        ExpectRect(c.out, RoundRectToPixels(c.in));
    }
    // The GUI matrix is shared state outside the test, so the identity goes back for the check
    // below and for later tests.
    SetGUIMatrix(Matrix4x4f::identity, Matrix4x4f::identity);
    // Halves round towards positive infinity, not away from zero: 1.5 gives 2 and -1.5 gives -1.
    const Vector2f p = SnapPointToPixel(Vector2f(1.5f, -1.5f));
    EXPECT_EQ(2.0f, p.x);
    EXPECT_EQ(-1.0f, p.y);
}

TEST(GUITextureGeometryTest, QuadsAndNineSlicesAsTables)
{
    const ColorRGBA32 colour(10, 20, 30, 40);
    // Sized for the nine-slice case: a 4 by 4 vertex grid and nine cells of six indices, 54 in
    // all.
    GUIQuadVertex v[16];
    uint16_t indices[54];
    int indexCount = 0;

    // Without borders: the bottom row takes the source's first texture row.
    ASSERT_EQ(4, BuildGUITextureGeometry(Rectf(0.4f, 1.6f, 10, 20), Vector2f(1, 1), Vector2f(0.25f, 0.25f), Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 0,
                                         colour, 1.0f, v, indices, indexCount));
    ASSERT_EQ(6, indexCount);
    // Positions are snapped: x 0.4 to 10.4 becomes 0 to 10, and y 1.6 to 21.6 becomes 2 to 22. The
    // larger y comes first, paired with the smaller v.
    const float quad[4][4] = {{0, 22, 0.25f, 0.5f}, {10, 22, 0.75f, 0.5f}, {0, 2, 0.25f, 0.75f}, {10, 2, 0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(quad[i][0], v[i].x);
        EXPECT_FLOAT_EQ(quad[i][1], v[i].y);
        EXPECT_EQ(0.0f, v[i].z);
        EXPECT_FLOAT_EQ(quad[i][2], v[i].u);
        EXPECT_FLOAT_EQ(quad[i][3], v[i].v);
        EXPECT_EQ(colour, v[i].color);
    }
    EXPECT_EQ(std::vector<uint16_t>({0, 2, 1, 1, 2, 3}), std::vector<uint16_t>(indices, indices + 6));

    // Borders left 2, right 3, top 4, bottom 5 on a 16-texel texture, border texel scale 2.
    ASSERT_EQ(16, BuildGUITextureGeometry(Rectf(0, 0, 32, 32), Vector2f(1, 1), Vector2f(1.0f / 16, 1.0f / 16), Rectf(0, 0, 1, 1), 2, 3, 4, 5, colour,
                                          2.0f, v, indices, indexCount));
    ASSERT_EQ(54, indexCount);
    // Border positions are plain points, untouched by the texel scale: the right border starts at
    // 32 - 3 = 29 and the bottom one at 32 - 5 = 27.
    const float rows[4] = {32, 27, 4, 0}, columns[4] = {0, 2, 29, 32};
    // Only the texture side uses the scale: left 2 * 2 = 4 texels, right 6, bottom 10 and top 8.
    // The last two exceed the 16 texels together, so the second v, 0.625, lies above the third,
    // 0.5; nothing is clamped.
    const float vs[4] = {0, 10.0f / 16, 1 - 8.0f / 16, 1}, us[4] = {0, 4.0f / 16, 1 - 6.0f / 16, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            SCOPED_TRACE(testing::Message() << row << ", " << column);
            const GUIQuadVertex& vertex = v[row * 4 + column];
            EXPECT_FLOAT_EQ(columns[column], vertex.x);
            EXPECT_FLOAT_EQ(rows[row], vertex.y);
            EXPECT_FLOAT_EQ(us[column], vertex.u);
            EXPECT_FLOAT_EQ(vs[row], vertex.v);
        }
    // Cell (1, 2): top-left vertex 6.
    EXPECT_EQ(std::vector<uint16_t>({6, 10, 7, 7, 10, 11}), std::vector<uint16_t>(indices + 30, indices + 36));
    // Cells are stored row by row, six indices each. Cell (1, 2) is number 1 * 3 + 2 = 5 and
    // starts at index 30; the last, (2, 2), is number 8, starts at 48 and has 2 * 4 + 2 = 10 as
    // its first vertex.
    EXPECT_EQ(std::vector<uint16_t>({10, 14, 11, 11, 14, 15}), std::vector<uint16_t>(indices + 48, indices + 54));
}
