/*
 * Stores explicit layout sizes, a priority and an ignore flag for one UI object, and asks the
 * layout system for a rebuild when they change. Setters go through one template that stores the
 * value and then calls LayoutElement_SetDirty, which drops the request while the element is
 * inactive. Enabling, disabling, reparenting and animation lead to the same call.
 * DeclareUILayoutElement registers the class with the managed runtime under its managed names, and
 * has to run before LayoutElementClass returns anything but null.
 */
#include "ManagedApi/UI/LayoutElement.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareUILayoutElement fills it in; that function is the only writer in this
        // code.
        managed::Class* g_LayoutElementClass = nullptr;

        // T is deduced from both the field and the value, so their types must match exactly:
        // passing an int for a float field does not compile. The field is taken by reference so
        // that SetStruct can write to it, and a false result skips the rebuild request.
        template <class T>
        void SetElementValue(LayoutElement* self, T& field, T value)
        {
            if (SetPropertyUtility_SetStruct(field, value))
                LayoutElement_SetDirty(self);
        }

        // Marking here also picks up values set while the element was inactive, since SetDirty
        // ignored those changes at the time.
        void ElementOnEnable(LayoutElement* self)
        {
            UIBehaviour_Hook(self);
            LayoutElement_SetDirty(self);
        }
        void ElementOnDisable(LayoutElement* self)
        {
            // Marks before the base hook, the reverse of enabling. SetDirty still applies its
            // active check here, so a rebuild is requested only if the element counts as active at
            // this point.
            LayoutElement_SetDirty(self);
            UIBehaviour_Hook(self);
        }
        // The element's own input passes: its values are its fields.
        void ElementCalculateInput(LayoutElement*) {}
    }

    managed::Class* LayoutElementClass() { return g_LayoutElementClass; }

    // Writes the fields directly instead of calling the setters, so construction never requests a
    // rebuild. The six sizes start at -1, which keeps 0 available as an explicit size.
    void LayoutElement_ctor(LayoutElement* self)
    {
        self->m_IgnoreLayout = false;
        self->m_MinWidth = -1.0f;
        self->m_MinHeight = -1.0f;
        self->m_PreferredWidth = -1.0f;
        self->m_PreferredHeight = -1.0f;
        self->m_FlexibleWidth = -1.0f;
        self->m_FlexibleHeight = -1.0f;
        self->m_LayoutPriority = 1;
    }

    // The accessors neither clamp nor validate: a negative size is stored and returned as given.
    // They read and write the fields without virtual dispatch, so native callers do not reach a
    // managed subclass's override.
    bool LayoutElement_get_ignoreLayout(LayoutElement* self) { return self->m_IgnoreLayout; }
    void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value) { SetElementValue(self, self->m_IgnoreLayout, value); }
    float LayoutElement_get_minWidth(LayoutElement* self) { return self->m_MinWidth; }
    void LayoutElement_set_minWidth(LayoutElement* self, float value) { SetElementValue(self, self->m_MinWidth, value); }
    float LayoutElement_get_minHeight(LayoutElement* self) { return self->m_MinHeight; }
    void LayoutElement_set_minHeight(LayoutElement* self, float value) { SetElementValue(self, self->m_MinHeight, value); }
    float LayoutElement_get_preferredWidth(LayoutElement* self) { return self->m_PreferredWidth; }
    void LayoutElement_set_preferredWidth(LayoutElement* self, float value) { SetElementValue(self, self->m_PreferredWidth, value); }
    float LayoutElement_get_preferredHeight(LayoutElement* self) { return self->m_PreferredHeight; }
    void LayoutElement_set_preferredHeight(LayoutElement* self, float value) { SetElementValue(self, self->m_PreferredHeight, value); }
    float LayoutElement_get_flexibleWidth(LayoutElement* self) { return self->m_FlexibleWidth; }
    void LayoutElement_set_flexibleWidth(LayoutElement* self, float value) { SetElementValue(self, self->m_FlexibleWidth, value); }
    float LayoutElement_get_flexibleHeight(LayoutElement* self) { return self->m_FlexibleHeight; }
    void LayoutElement_set_flexibleHeight(LayoutElement* self, float value) { SetElementValue(self, self->m_FlexibleHeight, value); }
    int32_t LayoutElement_get_layoutPriority(LayoutElement* self) { return self->m_LayoutPriority; }
    void LayoutElement_set_layoutPriority(LayoutElement* self, int32_t value) { SetElementValue(self, self->m_LayoutPriority, value); }

    void LayoutElement_SetDirty(LayoutElement* self)
    {
        // A change made while inactive stays in its field but requests no rebuild; ElementOnEnable
        // makes the request later.
        if (!UIBehaviour_IsActive(self))
            return;
        // The rebuild works on a RectTransform, which the RequireComponent attribute declared
        // below demands on the same object.
        LayoutRebuilder_MarkLayoutForRebuild(CastAs<RectTransform>(Component_get_transform(self)));
    }
}

void DeclareUILayoutElement(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    // The core module's image must already be registered, because SerializeField is looked up in
    // it by name.
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");

    auto element = DeclareClass<LayoutElement>(image, "VeltoEngine.UI", "LayoutElement", ClassOf<UIBehaviour>());
    // Published before the members are added, so LayoutElementClass already returns the class
    // during the rest of the declaration.
    g_LayoutElementClass = element.Get();
    element.Attribute(ExecuteInEditModeClass());
    element.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<RectTransform>())});
    element.Implements(ILayoutElementClass()).Implements(ILayoutIgnorerClass());
    // The fields are private to managed code, so the SerializeField attribute is what opts each
    // one into serialization. A new setting that must be saved needs it too.
    element.Field("m_IgnoreLayout", &LayoutElement::m_IgnoreLayout, kFieldPrivate).Attribute(serializeField);
    element.Field("m_MinWidth", &LayoutElement::m_MinWidth, kFieldPrivate).Attribute(serializeField);
    element.Field("m_MinHeight", &LayoutElement::m_MinHeight, kFieldPrivate).Attribute(serializeField);
    element.Field("m_PreferredWidth", &LayoutElement::m_PreferredWidth, kFieldPrivate).Attribute(serializeField);
    element.Field("m_PreferredHeight", &LayoutElement::m_PreferredHeight, kFieldPrivate).Attribute(serializeField);
    element.Field("m_FlexibleWidth", &LayoutElement::m_FlexibleWidth, kFieldPrivate).Attribute(serializeField);
    element.Field("m_FlexibleHeight", &LayoutElement::m_FlexibleHeight, kFieldPrivate).Attribute(serializeField);
    element.Field("m_LayoutPriority", &LayoutElement::m_LayoutPriority, kFieldPrivate).Attribute(serializeField);
    element.InstanceMethod<&LayoutElement_ctor>(".ctor");
    // Registered as virtual so that managed subclasses can override each property and the
    // interfaces declared above can be satisfied. The name strings must match the interface
    // members.
    DeclareVirtual<&LayoutElement_get_ignoreLayout>(element, "get_ignoreLayout");
    DeclareVirtual<&LayoutElement_set_ignoreLayout>(element, "set_ignoreLayout");
    DeclareVirtual<&LayoutElement_get_minWidth>(element, "get_minWidth");
    DeclareVirtual<&LayoutElement_set_minWidth>(element, "set_minWidth");
    DeclareVirtual<&LayoutElement_get_minHeight>(element, "get_minHeight");
    DeclareVirtual<&LayoutElement_set_minHeight>(element, "set_minHeight");
    DeclareVirtual<&LayoutElement_get_preferredWidth>(element, "get_preferredWidth");
    DeclareVirtual<&LayoutElement_set_preferredWidth>(element, "set_preferredWidth");
    DeclareVirtual<&LayoutElement_get_preferredHeight>(element, "get_preferredHeight");
    DeclareVirtual<&LayoutElement_set_preferredHeight>(element, "set_preferredHeight");
    DeclareVirtual<&LayoutElement_get_flexibleWidth>(element, "get_flexibleWidth");
    DeclareVirtual<&LayoutElement_set_flexibleWidth>(element, "set_flexibleWidth");
    DeclareVirtual<&LayoutElement_get_flexibleHeight>(element, "get_flexibleHeight");
    DeclareVirtual<&LayoutElement_set_flexibleHeight>(element, "set_flexibleHeight");
    DeclareVirtual<&LayoutElement_get_layoutPriority>(element, "get_layoutPriority");
    DeclareVirtual<&LayoutElement_set_layoutPriority>(element, "set_layoutPriority");
    // Both passes share one empty function, so work meant for a single axis needs a function of
    // its own or it would run for both.
    DeclareVirtual<&ElementCalculateInput>(element, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&ElementCalculateInput>(element, "CalculateLayoutInputVertical");
    // These two bind to wrappers instead of SetDirty itself because they also have to run the
    // UIBehaviour hook.
    DeclareVirtual<&ElementOnEnable>(element, "OnEnable");
    DeclareVirtual<&ElementOnDisable>(element, "OnDisable");
    // The transform's parent changes (before and after) and animated values only mark.
    for (const char* hook : {"OnTransformParentChanged", "OnBeforeTransformParentChanged", "OnDidApplyAnimationProperties"})
        DeclareVirtual<&LayoutElement_SetDirty>(element, hook);
    // The same function also serves the three hooks above, so a change to SetDirty affects them as
    // well. This entry is registered as a plain instance method, not as a virtual.
    element.InstanceMethod<&LayoutElement_SetDirty>("SetDirty");
}
