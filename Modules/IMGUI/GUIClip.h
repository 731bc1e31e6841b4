#pragma once
// The GUI clip stack and GUI matrix of one display: the clip records pushed by groups, scroll
// views and windows, the GUI matrix that scales or rotates all GUI drawing, the visible part of
// the current clip and the absolute mouse values saved at the start of OnGUI. Every change of the
// stack or the matrix makes the current event's mouse position and delta local to the innermost
// clip again and, on repaint, loads the projection and the clip-texture matrix the GUI shaders cut
// drawing off with.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"

struct InputEvent;

// One pushed clip. GUI rectangles have their origin at the top left.
struct GUIClipRecord
{
    Rectf physicalRect;           // absolute GUI coordinates, already cut by the parent
    Rectf unclippedRect;          // as pushed, in the parent's coordinates
    Vector2f scrollOffset{0, 0};  // corrected by what the parent cut off at the left and top
    Vector2f globalScrollOffset{0, 0};
    Vector2f renderOffset{0, 0};
};

// The rectangle that clips nothing.
inline constexpr float kGUIClipUnboundedOrigin = -10000.0f;
inline constexpr float kGUIClipUnboundedSize = 40000.0f;

class GUIClipState
{
public:
    GUIClipState();

    // Pushes a clip: rect in the parent's coordinates, scroll offset (rewritten when resetOffset
    // undoes the GUI matrix's scale), render offset.
    void Push(InputEvent& event, const Rectf& rect, Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    // Removes the innermost clip; an empty stack logs "Invalid GUIClip stack popping".
    void Pop(InputEvent& event);
    // Sets the GUI matrix; a matrix that cannot be inverted is refused with an error.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);

    // Around every OnGUI and every window: saves the absolute mouse, resets matrices and stacks.
    void BeginOnGUI(InputEvent& event);
    // Checks the stack is balanced (not for ignored and used events) and gives the event its
    // absolute mouse position back.
    void EndOnGUI(InputEvent& event);
    // Clears the stack without checks after an exception left OnGUI.
    void EndThroughException();

    const Matrix4x4f& GetMatrix() const { return m_GUIMatrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseGUIMatrix; }
    const Matrix4x4f& GetCombinedMatrix() const { return m_CombinedMatrix; }
    const Matrix4x4f& GetCombinedInverseMatrix() const { return m_CombinedInverse; }

    // The part of the current clip that can be seen, in its local coordinates.
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    float GetGUIScale() const { return m_GUIScale; }
    // Non-zero when the mouse lies inside the visible area of the current clip.
    int32_t GetMouseInside() const { return m_MouseInside; }

    size_t GetClipCount() const { return m_ClipStack.size(); }
    // The innermost record, or the default top record when the stack is empty.
    const GUIClipRecord& GetTopRecord() const;

    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    Vector2f GetAbsoluteLastMousePosition() const { return m_AbsoluteLastMousePosition; }

private:
    struct ParentMatrix
    {
        Matrix4x4f matrix;
        Matrix4x4f inverse;
        Rectf clipRect;
    };

    void Apply(InputEvent& event);
    void CalculateMouseValues(InputEvent& event);
    void LoadRepaintProjection(const InputEvent& event);
    Vector2f ToLocal(const Vector2f& absolute) const;

    dynamic_array<GUIClipRecord> m_ClipStack;
    dynamic_array<ParentMatrix> m_ParentMatrices; // never pushed: the parent level is the identity
    Matrix4x4f m_GUIMatrix;
    Matrix4x4f m_InverseGUIMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_CombinedInverse;
    Vector2f m_AbsoluteMousePosition{0, 0};
    Vector2f m_AbsoluteLastMousePosition{0, 0};
    Rectf m_VisibleRect;
    float m_GUIScale = 1.0f;
    int32_t m_MouseInside = 0;
};

// Makes rect (snapped to pixels) the clip rectangle of the GUI shaders: the built-in matrix
// velto_GUIClipTextureMatrix maps it onto the inner texels of the clip texture.
void SetGUIClipRect(const Rectf& rect);
// The clip-texture matrix SetGUIClipRect loads for the rectangle.
Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect);
