#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    void GUILayoutOption_ctor(GUILayoutOption* self, int32_t type, managed::Object* value)
    {
        self->type = type;
        self->value = value;
    }
    GUILayoutOption* GUILayoutOption_NewFloat(GUILayoutOptionType, float) { return nullptr; }
    GUILayoutOption* GUILayoutOption_NewInt(GUILayoutOptionType, int32_t) { return nullptr; }
    managed::Class* GUILayoutOptionClass() { return nullptr; }
    managed::Array* GUILayoutOption_NewArray(std::initializer_list<GUILayoutOption*>) { return nullptr; }

    RectOffset* GUILayoutEntry::GetMargin() { return nullptr; }
    void GUILayoutEntry::CalcWidth() {}
    void GUILayoutEntry::CalcHeight() {}
    void GUILayoutEntry::SetHorizontal(float x, float width)
    {
        rect.x = x;
        rect.width = width;
    }
    void GUILayoutEntry::SetVertical(float y, float height)
    {
        rect.y = y;
        rect.height = height;
    }
    void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style) { m_Style = style; }
    void GUILayoutEntry::ApplyOptions(managed::Array*) {}
    managed::String* GUILayoutEntry::DebugText() { return nullptr; }
    void GUILayoutEntry_ctor(GUILayoutEntry*, float, float, float, float, GUIStyle*) {}
    void GUILayoutEntry_ctor(GUILayoutEntry*, float, float, float, float, GUIStyle*, managed::Array*) {}
    GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self) { return self->m_Style; }
    void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* style) { self->ApplyStyleSettings(style); }
    GUILayoutEntry* GUILayoutEntry_New(float, float, float, float, GUIStyle*, managed::Array*) { return nullptr; }
    managed::Class* GUILayoutEntryClass() { return nullptr; }

    RectOffset* GUILayoutGroup::GetMargin() { return m_Margin; }
    void GUILayoutGroup::CalcWidth() {}
    void GUILayoutGroup::CalcHeight() {}
    void GUILayoutGroup::SetHorizontal(float x, float width) { GUILayoutEntry::SetHorizontal(x, width); }
    void GUILayoutGroup::SetVertical(float y, float height) { GUILayoutEntry::SetVertical(y, height); }
    void GUILayoutGroup::ApplyStyleSettings(GUIStyle* style) { GUILayoutEntry::ApplyStyleSettings(style); }
    void GUILayoutGroup::ApplyOptions(managed::Array*) {}
    managed::String* GUILayoutGroup::DebugText() { return nullptr; }
    void GUILayoutGroup_ctor(GUILayoutGroup*) {}
    GUILayoutGroup* GUILayoutGroup_New() { return nullptr; }
    void GUILayoutGroup_Add(GUILayoutGroup*, GUILayoutEntry*) {}
    void GUILayoutGroup_ResetCursor(GUILayoutGroup* self) { self->m_Cursor = 0; }
    GUILayoutEntry* GUILayoutGroup_GetNext(GUILayoutGroup*) { return nullptr; }
    Rect GUILayoutGroup_GetLast(GUILayoutGroup*) { return kLayoutPlaceholderRect; }
    int32_t GUILayoutGroup_Count(GUILayoutGroup*) { return 0; }
    GUILayoutEntry* GUILayoutGroup_EntryAt(GUILayoutGroup*, int32_t) { return nullptr; }
    managed::Class* GUILayoutGroupClass() { return nullptr; }

    void GUIScrollGroup::CalcWidth() {}
    void GUIScrollGroup::CalcHeight() {}
    void GUIScrollGroup::SetHorizontal(float, float) {}
    void GUIScrollGroup::SetVertical(float, float) {}
    void GUIScrollGroup_ctor(GUIScrollGroup*) {}
    GUIScrollGroup* GUIScrollGroup_New() { return nullptr; }
    managed::Class* GUIScrollGroupClass() { return nullptr; }

    void GUIWrappedTextEntry::CalcWidth() {}
    void GUIWrappedTextEntry::CalcHeight() {}
    void GUIWrappedTextEntry_ctor(GUIWrappedTextEntry*, GUIContent*, GUIStyle*, managed::Array*) {}
    GUIWrappedTextEntry* GUIWrappedTextEntry_New(GUIContent*, GUIStyle*, managed::Array*) { return nullptr; }
    managed::Class* GUIWrappedTextEntryClass() { return nullptr; }

    float LayoutRoundToEven(float value) { return value; }
}

void DeclareGUILayoutEntryClasses(managed::Image*) {}
