#include "Modules/IMGUI/GUIStyle.h"

#include "Runtime/Misc/IMGUIModuleInterface.h"

void GUIStyle::InitNative(GUIStyle& style) { style = GUIStyle(); }

void GUIStyle::AssignNative(GUIStyle& destination, const GUIStyle& source)
{
    if (&destination != &source)
        destination = source;
}

GUIContent& GetGUIContentFromManaged(ScriptingObjectPtr managedContent)
{
    static GUIContent s_Content;
    FillGUIContentFromManaged(managedContent, s_Content);
    return s_Content;
}
void FillGUIContentFromManaged(ScriptingObjectPtr, GUIContent&) {}

void GUIStyle::Draw(GUIState&, const Rectf&, GUIContent&, bool, bool, bool, bool) const {}
void GUIStyle::DrawWithTextSelection(GUIState&, const Rectf&, GUIContent&, bool, bool, bool, bool, bool, int, int, const ColorRGBAf&, const ColorRGBAf&) const {}
void GUIStyle::DrawCursor(GUIState&, const Rectf&, GUIContent&, int, const ColorRGBAf&) const {}
const GUIStyleState& GUIStyle::ChooseStateRecord(GUIState&, bool, bool, bool, bool) const { return m_States[kNormal]; }
void GUIStyle::DrawBackground(GUIState&, const Rectf&, const GUIStyleState&) const {}
void GUIStyle::DrawContent(GUIState&, const Rectf&, GUIContent&, const GUIStyleState&) const {}
GUIStyle::ContentRects GUIStyle::CalcContentRects(const Rectf&, Vector2f, Vector2f) const { return {}; }
void GUIStyle::SetMouseTooltip(GUIState&, const UTF16String*, const Rectf&) {}
TextRendering::Font* GUIStyle::GetCurrentFont() const { return nullptr; }
float GUIStyle::GetLineHeight() const { return 0.0f; }
TextMeshGenerator* GUIStyle::GetTextGenerator(GUIState&, const Rectf&, const GUIContent&) const { return nullptr; }
TextMeshGenerator* GUIStyle::GetTextGenerator(GUIState&, const Rectf&, const GUIContent&, ColorRGBA32) const { return nullptr; }
Vector2f GUIStyle::CalcSize(GUIState&, const GUIContent&, Vector2f) const { return Vector2f(0.0f, 0.0f); }
float GUIStyle::CalcHeight(GUIState&, const GUIContent&, float) const { return 0.0f; }
void GUIStyle::CalcMinMaxWidth(GUIState&, const GUIContent&, float& minWidth, float& maxWidth) const { minWidth = maxWidth = 0.0f; }
Vector2f GUIStyle::GetCursorPixelPosition(GUIState&, const Rectf&, const GUIContent&, int) const { return Vector2f(0.0f, 0.0f); }
int GUIStyle::GetCursorStringIndex(GUIState&, const Rectf&, const GUIContent&, Vector2f) const { return 0; }

void DrawWithControlID(GUIState&, const GUIStyle&, const Rectf&, GUIContent&, int, bool) {}
bool DoButton(GUIState&, const Rectf&, GUIContent&, const GUIStyle&) { return false; }
void DoLabel(GUIState&, const Rectf&, GUIContent&, const GUIStyle&) {}
Vector2f GetAlignmentAnchor(int, float, const Rectf&) { return Vector2f(0.0f, 0.0f); }
Vector2f GetAlignmentAnchor(const TextMeshGenerator&, const Rectf&) { return Vector2f(0.0f, 0.0f); }
void GUIStyleToData(const GUIStyle&, GUIStyleData&) {}
void GUIStyleFromData(GUIStyle&, const GUIStyleData&) {}
