/*
 * Keeps a stack of clip rectangles and a GUI matrix, and turns both into local mouse coordinates,
 * a visible rectangle and repaint matrices. Push, Pop, SetMatrix and BeginOnGUI change the stack
 * or the matrix and then call Apply, which derives the combined matrices and the visible rectangle
 * before refreshing the event's mouse values and, on repaint, the device's projection. Mouse
 * values are computed afresh from the absolute positions BeginOnGUI saved, so nested clips do not
 * accumulate errors. BeginOnGUI therefore has to see an event with absolute coordinates, and
 * EndOnGUI puts those back for the next round.
 */
#include "Modules/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
    constexpr float kGUIClipDegenerateSize = 1e-5f;
    constexpr float kGUIClipProjectiveEpsilon = 1e-7f;
    // Event types are compared as plain integers here, so these two numbers have to match what
    // InputEvent::type carries.
    constexpr int kGUIClipScrollWheelEvent = 6;
    constexpr int kGUIClipRepaintEvent = 7;

    // Covers -10000 to 30000 on both axes. It has finite bounds because it is sent through
    // matrices and used in subtractions.
    const Rectf kGUIClipUnboundedRect(kGUIClipUnboundedOrigin, kGUIClipUnboundedOrigin, kGUIClipUnboundedSize, kGUIClipUnboundedSize);

    const GUIClipRecord& GUIClipDefaultTopRecord()
    {
        // Built on first use. The scroll offset of 10000 cancels the origin of -10000, so the sum
        // of the two is 0 and local coordinates equal absolute GUI coordinates when nothing is
        // pushed.
        static const GUIClipRecord record = [] {
            GUIClipRecord r;
            r.physicalRect = kGUIClipUnboundedRect;
            r.unclippedRect = kGUIClipUnboundedRect;
            r.scrollOffset = Vector2f(10000.0f, 10000.0f);
            return r;
        }();
        return record;
    }

    // The point through the matrix with the division by w; (0, 0) when w is about 0.
    Vector2f GUIClipProjectPoint(const Matrix4x4f& m, const Vector2f& p)
    {
        const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
        const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
        const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
        // Points close to the plane w = 0 would divide into huge or infinite coordinates, which
        // would then spread into the mouse position and the projection.
        if (std::fabs(w) <= kGUIClipProjectiveEpsilon)
            return Vector2f(0, 0);
        return Vector2f(x / w, y / w);
    }

    // The axis-aligned bounds of the rectangle's four corners through the matrix.
    Rectf GUIClipTransformBounds(const Matrix4x4f& m, const Rectf& r)
    {
        // Four corners are needed because a rotation can make any of them the extreme one. A 10 by
        // 10 square at the origin turned by 90 degrees yields bounds from -10 to 0 on one axis.
        const Vector3f corners[4] = {m.MultiplyPoint3(Vector3f(r.x, r.y, 0)), m.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0)),
                                     m.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0)),
                                     m.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0))};
        float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
        for (const Vector3f& c : corners)
        {
            left = std::min(left, c.x);
            right = std::max(right, c.x);
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        return Rectf(left, top, right - left, bottom - top);
    }

    // The left and top edges count as inside, the right and bottom ones do not, so two clips that
    // share an edge do not both claim a point on it.
    bool GUIClipContains(const Rectf& r, const Vector2f& p)
    {
        return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
    }

    // Rectangles that do not overlap give a size of 0 instead of a negative one, and
    // GUIClipContains then rejects every point.
    Rectf GUIClipIntersect(const Rectf& a, const Rectf& b)
    {
        const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
        const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
        return Rectf(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
    }

    // The length of a column is the scale along that axis and is unaffected by rotation: a matrix
    // that rotates and scales by 2 still gives 2.
    float GUIClipColumnLength(const Matrix4x4f& m, int column)
    {
        const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
        return std::sqrt(x * x + y * y + z * z);
    }
}

// Apply has not run yet at this point, so the visible rectangle and the mouse state mean nothing
// until BeginOnGUI is called.
GUIClipState::GUIClipState()
    : m_ClipStack(kMemEditorGui), m_ParentMatrices(kMemEditorGui), m_GUIMatrix(Matrix4x4f::identity), m_InverseGUIMatrix(Matrix4x4f::identity),
      m_CombinedMatrix(Matrix4x4f::identity), m_CombinedInverse(Matrix4x4f::identity)
{
}

// The reference may point into the stack's storage, so do not hold it across a Push or Pop.
const GUIClipRecord& GUIClipState::GetTopRecord() const
{
    return m_ClipStack.empty() ? GUIClipDefaultTopRecord() : m_ClipStack.back();
}

// With an empty stack the rectangle is taken as absolute. Otherwise it is moved into absolute
// coordinates and cut. Example: parent at x 100, width 200, no scroll; a child at x -20, width 50
// starts at 80, is cut to 100 with its scroll at -20, and ends at 130, so it is 30 wide.
void GUIClipState::Push(InputEvent& event, const Rectf& rect, Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset)
{
    float x = rect.x, y = rect.y;
    float right = rect.x + rect.width, bottom = rect.y + rect.height;
    Vector2f scroll = scrollOffset;
    Vector2f parentGlobalScroll(0, 0), parentRenderOffset(0, 0);
    if (!m_ClipStack.empty())
    {
        // Cut by the parent: a left or top edge moved inwards takes the scroll offset along, so the
        // content stays where it was.
        const GUIClipRecord& parent = m_ClipStack.back();
        const Rectf& p = parent.physicalRect;
        // The parent's physical position plus its scroll offset is where its local (0, 0) lies in
        // absolute coordinates.
        x += p.x + parent.scrollOffset.x;
        if (p.x > x)
        {
            scroll.x += x - p.x;
            x = p.x;
        }
        y += p.y + parent.scrollOffset.y;
        if (p.y > y)
        {
            scroll.y += y - p.y;
            y = p.y;
        }
        // The far edges start from the uncut rectangle, so trimming the left or top does not push
        // them outwards.
        bottom = std::min(bottom + p.y + parent.scrollOffset.y, p.y + p.height);
        right = std::min(right + p.x + parent.scrollOffset.x, p.x + p.width);
        // A child wholly outside its parent would end before it starts. Raising the far edge to
        // the near one makes it an empty clip with size 0.
        right = std::max(x, right);
        bottom = std::max(y, bottom);
        parentGlobalScroll = parent.globalScrollOffset;
        parentRenderOffset = parent.renderOffset;
    }
    const float width = right - x, height = bottom - y;

    GUIClipRecord record;
    record.unclippedRect = rect;
    if (!resetOffset)
    {
        record.physicalRect = Rectf(x, y, width, height);
        record.scrollOffset = scroll;
        record.globalScrollOffset = Vector2f(parentGlobalScroll.x + scroll.x, parentGlobalScroll.y + scroll.y);
        record.renderOffset = Vector2f(parentRenderOffset.x + renderOffset.x, parentRenderOffset.y + renderOffset.y);
    }
    else
    {
        // The GUI matrix's scale undone: the clip is drawn at the size it has on screen.
        const float kx = 1.0f / (m_GUIMatrix.Get(0, 0) + 0.000001f);
        // The small addend avoids dividing by zero when the diagonal element is exactly 0, as it
        // can be after a quarter turn.
        const float ky = 1.0f / (m_GUIMatrix.Get(1, 1) + 0.000001f);
        record.scrollOffset = Vector2f(m_GUIMatrix.Get(0, 3) * kx, m_GUIMatrix.Get(1, 3) * ky);
        // Written back through the reference, so the caller goes on with the offset taken from the
        // matrix instead of the one it passed in.
        scrollOffset = record.scrollOffset;
        // Shrinks or grows about the centre. At scale 2, kx is about 0.5, so a width of 100
        // becomes 50 and x moves right by 25.
        record.physicalRect = Rectf(x + width * (1.0f - kx) * 0.5f, y + height * (1.0f - ky) * 0.5f, width * kx, height * ky);
        record.globalScrollOffset = Vector2f(parentGlobalScroll.x + record.scrollOffset.x, parentGlobalScroll.y + record.scrollOffset.y);
        // The parent's render offset is not added here, unlike in the other branch; the clip's own
        // position goes in instead.
        record.renderOffset = Vector2f(renderOffset.x + record.scrollOffset.x + record.physicalRect.x,
                                       renderOffset.y + record.scrollOffset.y + record.physicalRect.y);
    }
    m_ClipStack.push_back(record);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    // The event and the matrices stay as they were, since Apply is not reached.
    if (m_ClipStack.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_ClipStack.pop_back();
    Apply(event);
}

// The inverse goes into a local first, so a refused matrix leaves the old matrix and its old
// inverse together as a matching pair.
void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_GUIMatrix = matrix;
    m_InverseGUIMatrix = inverse;
    Apply(event);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    // Must be saved before Apply below, which overwrites the event's position and delta with local
    // values.
    m_AbsoluteMousePosition = Vector2f(event.mousePositionX, event.mousePositionY);
    m_AbsoluteLastMousePosition = Vector2f(event.mousePositionX - event.deltaX, event.mousePositionY - event.deltaY);
    m_GUIMatrix = m_InverseGUIMatrix = m_CombinedMatrix = m_CombinedInverse = Matrix4x4f::identity;
    m_ClipStack.clear();
    m_ParentMatrices.clear();
    SetGUIMatrix(Matrix4x4f::identity, Matrix4x4f::identity);
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Ignored and used events may leave clips on the stack without an error; the next BeginOnGUI
    // clears them.
    if (event.type != kInputEventIgnore && event.type != kInputEventUsed && !m_ClipStack.empty())
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        m_ClipStack.clear_dealloc();
    }
    m_GUIScale = 1.0f;
    event.mousePositionX = m_AbsoluteMousePosition.x;
    event.mousePositionY = m_AbsoluteMousePosition.y;
    // Subtracting the two saved positions gives back the delta the event came with, apart from
    // rounding. This also holds for the scroll wheel, whose delta was folded into the saved last
    // position.
    event.deltaX = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
    event.deltaY = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
}

// The event keeps its local mouse values and the GUI scale is not reset, unlike after EndOnGUI.
void GUIClipState::EndThroughException() { m_ClipStack.clear(); }

Vector2f GUIClipState::ToLocal(const Vector2f& absolute) const
{
    // The matrix is undone first because the clip's rectangle is in unscaled GUI coordinates. At
    // scale 2, a mouse x of 300 becomes 150; with the clip at 100 and scrolled by -20, the local x
    // is 150 - 80 = 70.
    Vector2f local = GUIClipProjectPoint(m_InverseGUIMatrix, absolute);
    if (!m_ClipStack.empty())
    {
        const GUIClipRecord& top = m_ClipStack.back();
        local.x -= top.physicalRect.x + top.scrollOffset.x;
        local.y -= top.physicalRect.y + top.scrollOffset.y;
    }
    return local;
}

void GUIClipState::Apply(InputEvent& event)
{
    // The parent level is always the identity with the unbounded rectangle.
    m_CombinedMatrix = m_GUIMatrix;
    m_CombinedInverse = m_InverseGUIMatrix;
    // The mean of both axes: scales of 1 and 3 give a GUI scale of 2.
    m_GUIScale = (GUIClipColumnLength(m_CombinedMatrix, 0) + GUIClipColumnLength(m_CombinedMatrix, 1)) * 0.5f;

    // The unbounded rectangle is brought back through the inverse so that it can be compared with
    // the clip in GUI coordinates.
    const Rectf parentClip = GUIClipTransformBounds(m_CombinedInverse, kGUIClipUnboundedRect);
    if (!m_ClipStack.empty())
    {
        const GUIClipRecord& top = m_ClipStack.back();
        const Rectf& physical = top.physicalRect;
        // A scroll offset of -20 means the first visible content sits at local coordinate 20,
        // hence the negated offset as origin.
        m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, physical.width, physical.height);
        if (physical.width > kGUIClipDegenerateSize && physical.height > kGUIClipDegenerateSize && parentClip.width > kGUIClipDegenerateSize &&
            parentClip.height > kGUIClipDegenerateSize)
        {
            const float left = std::max(-top.scrollOffset.x, parentClip.x - (physical.x + top.scrollOffset.x));
            const float upper = std::max(-top.scrollOffset.y, parentClip.y - (physical.y + top.scrollOffset.y));
            const float right = std::min(parentClip.x + parentClip.width, physical.width - top.scrollOffset.x);
            const float lower = std::min(parentClip.y + parentClip.height, physical.height - top.scrollOffset.y);
            m_VisibleRect = Rectf(left, upper, right - left, lower - upper);
        }
        else
            m_VisibleRect = Rectf(0, 0, 0, 0);
    }
    else
        m_VisibleRect = parentClip;

    // Has to follow the visible rectangle, which the mouse test reads when no clip is pushed.
    CalculateMouseValues(event);
    if (event.type == kGUIClipRepaintEvent)
        LoadRepaintProjection(event);
}

void GUIClipState::CalculateMouseValues(InputEvent& event)
{
    const Vector2f position = ToLocal(m_AbsoluteMousePosition);
    event.mousePositionX = position.x;
    event.mousePositionY = position.y;

    // The inside test works in absolute GUI coordinates, the space of physicalRect, so the clip's
    // position and scroll are not subtracted.
    const Vector2f unscaled = GUIClipProjectPoint(m_InverseGUIMatrix, m_AbsoluteMousePosition);
    if (!m_ClipStack.empty())
        m_MouseInside = GUIClipContains(m_ClipStack.back().physicalRect, unscaled) ? 1 : 0;
    else
        m_MouseInside = GUIClipContains(GUIClipIntersect(m_VisibleRect, kGUIClipUnboundedRect), unscaled) ? 1 : 0;

    // A scroll-wheel event's delta is the wheel's amount, not a movement.
    if (event.type != kGUIClipScrollWheelEvent)
    {
        // Taking both points to local space scales the movement as well: at GUI scale 2, a move of
        // 10 pixels becomes a delta of 5. The clip's offset cancels out.
        const Vector2f last = ToLocal(m_AbsoluteLastMousePosition);
        event.deltaX = position.x - last.x;
        event.deltaY = position.y - last.y;
    }
}

void GUIClipState::LoadRepaintProjection(const InputEvent& event)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const GUIClipRecord& top = GetTopRecord();
    const Rectf& physical = top.physicalRect;

    int targetWidth = 0, targetHeight = 0;
    // An active render texture sets the target size; the display's screen size is used when there
    // is none.
    if (RenderTexture* active = RenderTexture::GetActive(0))
    {
        targetWidth = active->GetWidth();
        targetHeight = active->GetHeight();
    }
    else if (const auto getScreenSize = GetCameraServices().getScreenSize)
        getScreenSize(event.displayIndex, targetWidth, targetHeight);
    // Without a size there is nothing to divide by, so the projection already loaded stays in
    // place.
    if (targetWidth <= 0 || targetHeight <= 0)
        return;

    // This factor cancels against the width of the orthographic range below. With a clip 800 wide,
    // a target of 1600 and 2 pixels per point, x 100 scales to 50, and 50 of a range of 400 lands
    // on pixel 200.
    const Vector3f scale(std::max(physical.width, 0.0f) / float(targetWidth), std::max(physical.height, 0.0f) / float(targetHeight), 1.0f);
    const Vector2f origin = GUIClipProjectPoint(m_CombinedMatrix, Vector2f(physical.x - top.renderOffset.x, physical.y - top.renderOffset.y));
    Matrix4x4f offset;
    // The translation is multiplied by the scale beforehand, so that both it and the drawn points
    // shrink by the same factor.
    offset.SetTranslate(Vector3f(scale.x * origin.x, scale.y * origin.y, 0.0f));
    offset.Scale(scale);

    // The viewport spans the whole target; the cut to the visible rectangle is left to the
    // clip-texture matrix loaded at the end.
    SetViewportFromRect(device, Rectf(0, 0, float(targetWidth), float(targetHeight)));
    const Vector2f scrolled = GUIClipProjectPoint(m_CombinedMatrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float left = scale.x * scrolled.x, upper = scale.y * scrolled.y;
    const float pixelsPerPoint = GUIStatesExist() ? GetCurrentGUIState().pixelsPerPoint : 1.0f;
    Matrix4x4f projection;
    // The larger y is passed as the bottom and the smaller as the top, which makes y grow
    // downwards as GUI coordinates do.
    projection.SetOrtho(left, left + physical.width / pixelsPerPoint, upper + physical.height / pixelsPerPoint, upper, -1.0f, 100.0f);
    projection *= offset;
    // Vertices meet the matrices from right to left: the GUI matrix first, then the offset, then
    // the orthographic projection. Another order would move rotated content to the wrong place.
    projection *= m_CombinedMatrix;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    SetGUIClipRect(m_VisibleRect);
}

void SetGUIClipRect(const Rectf& rect)
{
    // Nothing is loaded when there is no device or the parameter is not registered.
    int matrixIndex = -1;
    if (!IsGfxDeviceCreated() || !FindBuiltinMatrixParam("velto_GUIClipTextureMatrix", &matrixIndex))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetMatrix(matrixIndex, CalculateGUIClipTextureMatrix(rect));
}

Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect)
{
    // The rectangle lands on texture coordinates 0.0625 to 0.9375 of the clip texture. An empty
    // axis maps every point to coordinate 0, on the transparent ring: an infinite scale would meet
    // the origin as 0 times infinity and give the shader undefined coordinates.
    const Rectf r = RoundRectToPixels(rect);
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The test uses the rounded rectangle, so a sliver that rounds to width 0 counts as empty too.
    const float scaleX = r.width > 0.0f ? 0.875f / r.width : 0.0f;
    const float scaleY = r.height > 0.0f ? 0.875f / r.height : 0.0f;
    matrix.Get(0, 0) = scaleX;
    matrix.Get(1, 1) = scaleY;
    matrix.Get(2, 2) = 0.0f;
    // For x 100 and width 350 the scale is 0.0025 and the offset -0.1875, so 100 maps to 0.0625
    // and 450 maps to 0.9375.
    matrix.Get(0, 3) = r.width > 0.0f ? 0.0625f - r.x * scaleX : 0.0f;
    matrix.Get(1, 3) = r.height > 0.0f ? 0.0625f - r.y * scaleY : 0.0f;
    // With the z scale at 0 above, this fixes the third coordinate at 1 whatever the input depth.
    matrix.Get(2, 3) = 1.0f;
    return matrix;
}
