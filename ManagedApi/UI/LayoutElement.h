#pragma once
// VeltoEngine.UI.LayoutElement, in "VeltoEngine.UI.dll": the sizes an object reports to its
// parent's layout, overriding the ones its other layout elements report (a negative value is not
// set and leaves them theirs), or the object taken out of the layout altogether (ignoreLayout; the
// parent group reads it whether or not the element is enabled). A changed value marks the layout
// of the element's rect transform; enabling, disabling, reparenting and animating it do too.
#include <cstdint>

#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class LayoutElement : public UIBehaviour
    {
    public:
        bool m_IgnoreLayout;
        float m_MinWidth;
        float m_MinHeight;
        float m_PreferredWidth;
        float m_PreferredHeight;
        float m_FlexibleWidth;
        float m_FlexibleHeight;
        int32_t m_LayoutPriority;
    };

    void LayoutElement_ctor(LayoutElement* self);
    bool LayoutElement_get_ignoreLayout(LayoutElement* self);
    void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value);
    float LayoutElement_get_minWidth(LayoutElement* self);
    void LayoutElement_set_minWidth(LayoutElement* self, float value);
    float LayoutElement_get_minHeight(LayoutElement* self);
    void LayoutElement_set_minHeight(LayoutElement* self, float value);
    float LayoutElement_get_preferredWidth(LayoutElement* self);
    void LayoutElement_set_preferredWidth(LayoutElement* self, float value);
    float LayoutElement_get_preferredHeight(LayoutElement* self);
    void LayoutElement_set_preferredHeight(LayoutElement* self, float value);
    float LayoutElement_get_flexibleWidth(LayoutElement* self);
    void LayoutElement_set_flexibleWidth(LayoutElement* self, float value);
    float LayoutElement_get_flexibleHeight(LayoutElement* self);
    void LayoutElement_set_flexibleHeight(LayoutElement* self, float value);
    int32_t LayoutElement_get_layoutPriority(LayoutElement* self);
    void LayoutElement_set_layoutPriority(LayoutElement* self, int32_t value);
    // Marks the layout of the element's rect transform when the element is active.
    void LayoutElement_SetDirty(LayoutElement* self);

    managed::Class* LayoutElementClass();
}

void DeclareUILayoutElement(managed::Image* image);
