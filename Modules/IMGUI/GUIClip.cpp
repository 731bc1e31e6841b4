#include "Modules/IMGUI/GUIClip.h"

#include "Runtime/Input/InputEvent.h"

namespace
{
    const GUIClipRecord& GUIClipDefaultTopRecord()
    {
        static const GUIClipRecord record = [] {
            GUIClipRecord r;
            r.physicalRect = Rectf(kGUIClipUnboundedOrigin, kGUIClipUnboundedOrigin, kGUIClipUnboundedSize, kGUIClipUnboundedSize);
            r.unclippedRect = r.physicalRect;
            r.scrollOffset = Vector2f(10000.0f, 10000.0f);
            return r;
        }();
        return record;
    }
}

GUIClipState::GUIClipState()
    : m_GUIMatrix(Matrix4x4f::identity), m_InverseGUIMatrix(Matrix4x4f::identity),
      m_CombinedMatrix(Matrix4x4f::identity), m_CombinedInverse(Matrix4x4f::identity)
{
}

const GUIClipRecord& GUIClipState::GetTopRecord() const
{
    return m_ClipStack.empty() ? GUIClipDefaultTopRecord() : m_ClipStack.back();
}

void GUIClipState::Push(InputEvent&, const Rectf&, Vector2f&, const Vector2f&, bool) {}
void GUIClipState::Pop(InputEvent&) {}
void GUIClipState::SetMatrix(InputEvent&, const Matrix4x4f&) {}
void GUIClipState::BeginOnGUI(InputEvent&) {}
void GUIClipState::EndOnGUI(InputEvent&) {}
void GUIClipState::EndThroughException() { m_ClipStack.clear(); }
void GUIClipState::Apply(InputEvent&) {}
void GUIClipState::CalculateMouseValues(InputEvent&) {}
void GUIClipState::LoadRepaintProjection() {}
Vector2f GUIClipState::ToLocal(const Vector2f& absolute) const { return absolute; }

void SetGUIClipRect(const Rectf&) {}
