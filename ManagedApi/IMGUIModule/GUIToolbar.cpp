#include "ManagedApi/IMGUIModule/GUIToolbar.h"

#include "ManagedApi/IMGUIModule/GUI.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine
{
    int32_t GUI_Toolbar(Rect position, int32_t selected, managed::Array* contents, GUIStyle* style, ButtonSizing sizing)
    {
        return GUI_Toolbar(position, selected, contents, nullptr, style, sizing);
    }
    int32_t GUI_Toolbar(Rect, int32_t selected, managed::Array*, managed::Array*, GUIStyle*, ButtonSizing) { return selected; }
    void GUI_FindSegmentStyles(GUIStyle*& style, GUIStyle*& firstStyle, GUIStyle*& midStyle, GUIStyle*& lastStyle, managed::String*, managed::String*,
                               managed::String*)
    {
        firstStyle = midStyle = lastStyle = style;
    }
    int32_t GUI_DoButtonGrid(Rect, int32_t selected, managed::Array*, managed::Array*, int32_t, GUIStyle*, GUIStyle*, GUIStyle*, GUIStyle*, ButtonSizing)
    {
        return selected;
    }
    int32_t GUI_CalcSegmentSpacing(int32_t, GUIStyle*, GUIStyle*, GUIStyle*, GUIStyle*) { return 0; }
    managed::Array* GUI_CalcButtonRects(Rect, managed::Array*, int32_t, float, float, GUIStyle*, GUIStyle*, GUIStyle*, GUIStyle*, bool, ButtonSizing)
    {
        return nullptr;
    }
}

void DeclareGUIToolbarMembers(managed::ClassBuilder<void>& gui) { (void)gui; }
