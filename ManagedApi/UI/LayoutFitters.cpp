/*
 * Gives a rect transform a size taken from its own content or from an aspect ratio, and declares
 * the two component classes that do so to the managed runtime. The content fitter only marks the
 * layout when something changes; its size is written later, when the rebuild calls its
 * SetLayoutHorizontal and SetLayoutVertical. The aspect fitter works the other way round: it
 * writes its size directly in AspectRatioFitter_UpdateRect, and its layout passes are empty. Both
 * reach their rect transform through a cache in the component. DeclareUILayoutFitters fills the
 * class pointers, so it has to run before the class accessors are of use.
 */
#include "ManagedApi/UI/LayoutFitters.h"

#include <algorithm>
#include <vector>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_ContentSizeFitterClass = nullptr;
        managed::Class* g_AspectRatioFitterClass = nullptr;

        // The cache is taken by reference, so a lookup writes its result back into the component's
        // m_Rect. The lookup runs again whenever the cached object is no longer alive, which also
        // covers the null the constructors leave there.
        RectTransform* FitterRect(RectTransform*& cache, Component* self)
        {
            if (!Alive(cache))
                cache = Component_GetComponent<RectTransform>(self);
            return cache;
        }

        // ---- ContentSizeFitter ----
        void ContentFitAlongAxis(ContentSizeFitter* self, int32_t axis)
        {
            // Axis 0 is horizontal and any other value counts as vertical; the two callers pass 0
            // and 1.
            const FitMode fit = axis == 0 ? self->m_HorizontalFit : self->m_VerticalFit;
            // An unconstrained axis is left as it is, so a size set by hand or by a parent's
            // layout stays.
            if (fit == FitMode::Unconstrained)
                return;
            RectTransform* rect = FitterRect(self->m_Rect, self);
            // MinSize is the one mode tested by name; what is left after the test above takes the
            // preferred size.
            const float size = fit == FitMode::MinSize ? LayoutUtility_GetMinSize(rect, axis) : LayoutUtility_GetPreferredSize(rect, axis);
            // The cast needs RectTransformAxis to number its axes as the axis argument does, 0 for
            // horizontal and 1 for vertical.
            RectTransform_SetSizeWithCurrentAnchors(rect, RectTransformAxis(axis), size);
        }
        void ContentOnEnable(ContentSizeFitter* self)
        {
            UIBehaviour_Hook(self);
            // Enabling sizes nothing by itself. It asks for a rebuild, and the control passes of
            // that rebuild apply the fit.
            ContentSizeFitter_SetDirty(self);
        }
        void ContentOnDisable(ContentSizeFitter* self)
        {
            // The mark is made directly, not through ContentSizeFitter_SetDirty, because that one
            // tests whether the component is active and could drop the request while the component
            // is being disabled.
            LayoutRebuilder_MarkLayoutForRebuild(FitterRect(self->m_Rect, self));
            UIBehaviour_Hook(self);
        }
        RectTransform* ContentRectTransform(ContentSizeFitter* self) { return FitterRect(self->m_Rect, self); }

        // ---- AspectRatioFitter ----
        // The fitters whose fit is running. The rect transform reports each size it is given at
        // once, so a fit would otherwise answer its own writes and never end.
        std::vector<AspectRatioFitter*> s_FittingNow;
        // Searches by object identity. The list holds just the fits now on the call stack, so it
        // stays short.
        bool AspectIsFitting(AspectRatioFitter* self) { return std::find(s_FittingNow.begin(), s_FittingNow.end(), self) != s_FittingNow.end(); }
        // Enters a fitter in s_FittingNow for the lifetime of a local variable. Scopes end in the
        // reverse order of their start, so removing the last entry removes the scope's own one,
        // also when an exception leaves the fit early.
        class AspectFitScope
        {
        public:
            explicit AspectFitScope(AspectRatioFitter* self) { s_FittingNow.push_back(self); }
            ~AspectFitScope() { s_FittingNow.pop_back(); }
            // A copied scope would remove a second entry on destruction and so end the guard of an
            // outer fit.
            AspectFitScope(const AspectFitScope&) = delete;
            AspectFitScope& operator=(const AspectFitScope&) = delete;
        };
        // The test is made per object. A different fitter whose rect changes in the course of this
        // fit is not in the list, so it runs its own fit nested in this one.
        void AspectOnRectTransformDimensionsChange(AspectRatioFitter* self)
        {
            if (!AspectIsFitting(self))
                AspectRatioFitter_UpdateRect(self);
        }
        void AspectOnEnable(AspectRatioFitter* self)
        {
            UIBehaviour_Hook(self);
            // The flag is consumed by AspectRatioFitter_Update, so enabling more than once before
            // the next Update still leads to a single fit.
            self->m_DelayedSetDirty = true;
        }
        void AspectOnDisable(AspectRatioFitter* self)
        {
            // The last fitted size is not undone; the mark lets the surrounding layout be computed
            // again.
            LayoutRebuilder_MarkLayoutForRebuild(FitterRect(self->m_Rect, self));
            UIBehaviour_Hook(self);
        }
        // The layout's control passes: the fitter sizes itself outside them.
        void AspectSetLayout(AspectRatioFitter*) {}
        RectTransform* AspectRectTransform(AspectRatioFitter* self) { return FitterRect(self->m_Rect, self); }
        Vector2 AspectParentSize(AspectRatioFitter* self) { return RectTransform_GetParentSize(FitterRect(self->m_Rect, self)); }
        // Turns a wanted size into the sizeDelta that produces it: the part of the parent the
        // anchors already span is subtracted. With a parent 800 wide, anchors at 0 and 1 and a
        // wanted width of 600 the result is -200; with both anchors at one point it is 600 itself.
        float AspectSizeDeltaForSize(AspectRatioFitter* self, float size, int32_t axis)
        {
            RectTransform* rect = FitterRect(self->m_Rect, self);
            const Vector2 parent = AspectParentSize(self);
            const Vector2 anchorMin = RectTransform_get_anchorMin(rect);
            const Vector2 anchorMax = RectTransform_get_anchorMax(rect);
            return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
        }
    }

    // Null until DeclareUILayoutFitters has run, as is the accessor below.
    managed::Class* ContentSizeFitterClass() { return g_ContentSizeFitterClass; }
    managed::Class* AspectRatioFitterClass() { return g_AspectRatioFitterClass; }

    // A new fitter constrains neither axis, so it changes no size until a fit mode is set. The
    // null rect makes the first FitterRect call look the transform up.
    void ContentSizeFitter_ctor(ContentSizeFitter* self)
    {
        self->m_HorizontalFit = FitMode::Unconstrained;
        self->m_VerticalFit = FitMode::Unconstrained;
        self->m_Rect = nullptr;
    }
    FitMode ContentSizeFitter_get_horizontalFit(ContentSizeFitter* self) { return self->m_HorizontalFit; }
    void ContentSizeFitter_set_horizontalFit(ContentSizeFitter* self, FitMode value)
    {
        // Setting the value already held marks nothing, which spares a layout rebuild.
        if (SetPropertyUtility_SetStruct(self->m_HorizontalFit, value))
            ContentSizeFitter_SetDirty(self);
    }
    FitMode ContentSizeFitter_get_verticalFit(ContentSizeFitter* self) { return self->m_VerticalFit; }
    void ContentSizeFitter_set_verticalFit(ContentSizeFitter* self, FitMode value)
    {
        if (SetPropertyUtility_SetStruct(self->m_VerticalFit, value))
            ContentSizeFitter_SetDirty(self);
    }
    void ContentSizeFitter_SetLayoutHorizontal(ContentSizeFitter* self) { ContentFitAlongAxis(self, 0); }
    void ContentSizeFitter_SetLayoutVertical(ContentSizeFitter* self) { ContentFitAlongAxis(self, 1); }
    // Also bound as the handler for size changes of the rect. A size written by the fit itself
    // therefore comes back as another mark and not as a nested fit.
    void ContentSizeFitter_SetDirty(ContentSizeFitter* self)
    {
        if (UIBehaviour_IsActive(self))
            LayoutRebuilder_MarkLayoutForRebuild(FitterRect(self->m_Rect, self));
    }

    void AspectRatioFitter_ctor(AspectRatioFitter* self)
    {
        self->m_AspectMode = AspectMode::Off;
        self->m_AspectRatio = 1.0f;
        self->m_Rect = nullptr;
        self->m_DelayedSetDirty = false;
    }
    AspectMode AspectRatioFitter_get_aspectMode(AspectRatioFitter* self) { return self->m_AspectMode; }
    void AspectRatioFitter_set_aspectMode(AspectRatioFitter* self, AspectMode value)
    {
        // A new mode is applied at once instead of through a layout mark. On an inactive fitter
        // the call returns without effect, and the fit requested by the next enabling picks the
        // new mode up.
        if (SetPropertyUtility_SetStruct(self->m_AspectMode, value))
            AspectRatioFitter_UpdateRect(self);
    }
    float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self) { return self->m_AspectRatio; }
    void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value)
    {
        if (SetPropertyUtility_SetStruct(self->m_AspectRatio, value))
            AspectRatioFitter_UpdateRect(self);
    }

    void AspectRatioFitter_Update(AspectRatioFitter* self)
    {
        if (!self->m_DelayedSetDirty)
            return;
        // Lowered before the fit runs, so a request raised during the fit is kept for the
        // following Update instead of being wiped.
        self->m_DelayedSetDirty = false;
        AspectRatioFitter_UpdateRect(self);
    }

    // Applies the mode to the rect in one go. It serves the setters, the delayed fit, the size
    // change handler and the managed SetDirty.
    void AspectRatioFitter_UpdateRect(AspectRatioFitter* self)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        // Has to stand before the first write to the rect, since each write is reported back
        // immediately. It lasts until the function returns.
        AspectFitScope fitting(self);
        RectTransform* rect = FitterRect(self->m_Rect, self);
        const float ratio = self->m_AspectRatio;
        switch (self->m_AspectMode)
        {
        case AspectMode::WidthDrivesHeight:
            // The ratio is width divided by height: a rect 200 wide at ratio 2 becomes 100 high.
            RectTransform_SetSizeWithCurrentAnchors(rect, RectTransformAxis::Vertical, RectTransform_get_rect(rect).width / ratio);
            break;
        case AspectMode::HeightDrivesWidth:
            // The inverse of the case above: a height of 100 at ratio 1.5 gives a width of 150.
            RectTransform_SetSizeWithCurrentAnchors(rect, RectTransformAxis::Horizontal, RectTransform_get_rect(rect).height * ratio);
            break;
        case AspectMode::InsideParent:
        case AspectMode::CoverParent:
        {
            // The rect is first stretched over the whole parent, with no offset. From there one
            // side already has the parent's length and the other is corrected through sizeDelta.
            RectTransform_set_anchorMin(rect, Vector2{0.0f, 0.0f});
            RectTransform_set_anchorMax(rect, Vector2{1.0f, 1.0f});
            RectTransform_set_anchoredPosition(rect, Vector2{0.0f, 0.0f});
            RectTransform_set_sizeDelta(rect, Vector2{0.0f, 0.0f});
            const Vector2 parent = AspectParentSize(self);
            // The comparison tells whether the parent is wider than the ratio asks for, and the
            // mode decides which side follows. For a parent of 800 by 400 at ratio 1, 400 < 800
            // holds: InsideParent takes the else branch and sets the width to 400 (delta -400),
            // while CoverParent sets the height to 800 (delta 400).
            if ((parent.y * ratio < parent.x) != (self->m_AspectMode == AspectMode::InsideParent))
                RectTransform_set_sizeDelta(rect, Vector2{0.0f, AspectSizeDeltaForSize(self, parent.x / ratio, 1)});
            else
                RectTransform_set_sizeDelta(rect, Vector2{AspectSizeDeltaForSize(self, parent.y * ratio, 0), 0.0f});
            break;
        }
        // Off and values outside the enum leave the rect untouched.
        default:
            break;
        }
    }
}

// Describes both fitters to the runtime: attributes, interfaces, nested enums, fields and methods.
// The name strings are what managed code and the runtime's callbacks find the native functions by.
void DeclareUILayoutFitters(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* rectTransform = ClassOf<RectTransform>();

    // ---- ContentSizeFitter ----
    auto content = DeclareClass<ContentSizeFitter>(image, ns, "ContentSizeFitter", ClassOf<UIBehaviour>());
    // Stored before the enum is declared, because FitMode is nested in this class and takes the
    // pointer as its declaring class.
    g_ContentSizeFitterClass = content.Get();
    content.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass());
    content.Attribute(RequireComponentClass(), {AttributeArgument(rectTransform)});
    content.Implements(ILayoutSelfControllerClass());
    auto fit = DeclareEnum<FitMode>(image, ns, "FitMode", kClassNestedPublic | kClassSealed, g_ContentSizeFitterClass);
    // The order must match the values of FitMode, since the loop turns the index into the
    // constant: index 1 pairs "MinSize" with FitMode::MinSize.
    const char* fits[] = {"Unconstrained", "MinSize", "PreferredSize"};
    for (int32_t i = 0; i < 3; ++i)
        fit.Constant(fits[i], FitMode(i), fit.Get());
    content.Field("m_HorizontalFit", &ContentSizeFitter::m_HorizontalFit, kFieldFamily).Attribute(serializeField);
    content.Field("m_VerticalFit", &ContentSizeFitter::m_VerticalFit, kFieldFamily).Attribute(serializeField);
    // A cache that FitterRect can refill, so it is kept out of the saved data.
    content.FieldOf("m_Rect", &ContentSizeFitter::m_Rect, TypeRef{rectTransform}, kFieldPrivate | kFieldNotSerialized);
    content.InstanceMethod<&ContentSizeFitter_ctor>(".ctor");
    content.InstanceMethod<&ContentSizeFitter_get_horizontalFit>("get_horizontalFit");
    content.InstanceMethod<&ContentSizeFitter_set_horizontalFit>("set_horizontalFit");
    content.InstanceMethod<&ContentSizeFitter_get_verticalFit>("get_verticalFit");
    content.InstanceMethod<&ContentSizeFitter_set_verticalFit>("set_verticalFit");
    content.InstanceMethod<&ContentRectTransform>("get_rectTransform", kMethodPrivate);
    DeclareVirtual<&ContentOnEnable>(content, "OnEnable");
    DeclareVirtual<&ContentOnDisable>(content, "OnDisable");
    // A size change of the rect does no more than mark the layout here, unlike the aspect fitter's
    // handler.
    DeclareVirtual<&ContentSizeFitter_SetDirty>(content, "OnRectTransformDimensionsChange");
    DeclareVirtual<&ContentSizeFitter_SetLayoutHorizontal>(content, "SetLayoutHorizontal");
    DeclareVirtual<&ContentSizeFitter_SetLayoutVertical>(content, "SetLayoutVertical");
    content.InstanceMethod<&ContentSizeFitter_SetDirty>("SetDirty");

    // ---- AspectRatioFitter ----
    auto aspect = DeclareClass<AspectRatioFitter>(image, ns, "AspectRatioFitter", ClassOf<UIBehaviour>());
    g_AspectRatioFitterClass = aspect.Get();
    aspect.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass());
    aspect.Attribute(RequireComponentClass(), {AttributeArgument(rectTransform)});
    aspect.Implements(ILayoutSelfControllerClass());
    auto mode = DeclareEnum<AspectMode>(image, ns, "AspectMode", kClassNestedPublic | kClassSealed, g_AspectRatioFitterClass);
    // Paired by index with the values 0 to 4 of AspectMode; a new mode needs its name at the
    // matching place and a larger loop bound.
    const char* modes[] = {"Off", "WidthDrivesHeight", "HeightDrivesWidth", "InsideParent", "CoverParent"};
    for (int32_t i = 0; i < 5; ++i)
        mode.Constant(modes[i], AspectMode(i), mode.Get());
    aspect.Field("m_AspectMode", &AspectRatioFitter::m_AspectMode, kFieldPrivate).Attribute(serializeField);
    aspect.Field("m_AspectRatio", &AspectRatioFitter::m_AspectRatio, kFieldPrivate).Attribute(serializeField);
    aspect.FieldOf("m_Rect", &AspectRatioFitter::m_Rect, TypeRef{rectTransform}, kFieldPrivate | kFieldNotSerialized);
    aspect.Field("m_DelayedSetDirty", &AspectRatioFitter::m_DelayedSetDirty, kFieldPrivate | kFieldNotSerialized);
    aspect.InstanceMethod<&AspectRatioFitter_ctor>(".ctor");
    aspect.InstanceMethod<&AspectRatioFitter_get_aspectMode>("get_aspectMode");
    aspect.InstanceMethod<&AspectRatioFitter_set_aspectMode>("set_aspectMode");
    aspect.InstanceMethod<&AspectRatioFitter_get_aspectRatio>("get_aspectRatio");
    aspect.InstanceMethod<&AspectRatioFitter_set_aspectRatio>("set_aspectRatio");
    aspect.InstanceMethod<&AspectRectTransform>("get_rectTransform", kMethodPrivate);
    DeclareVirtual<&AspectOnEnable>(aspect, "OnEnable");
    DeclareVirtual<&AspectOnDisable>(aspect, "OnDisable");
    DeclareVirtual<&AspectRatioFitter_Update>(aspect, "Update");
    // Bound to the guarded handler and not to AspectRatioFitter_UpdateRect itself, which would
    // call itself through its own size writes.
    DeclareVirtual<&AspectOnRectTransformDimensionsChange>(aspect, "OnRectTransformDimensionsChange");
    aspect.InstanceMethod<&AspectRatioFitter_UpdateRect>("UpdateRect", kMethodPrivate);
    aspect.InstanceMethod<&AspectParentSize>("ParentSize", kMethodPrivate);
    aspect.InstanceMethod<&AspectSizeDeltaForSize>("SizeDeltaForSize", kMethodPrivate);
    // The interface asks for both passes, so both names share the one empty function.
    DeclareVirtual<&AspectSetLayout>(aspect, "SetLayoutHorizontal");
    DeclareVirtual<&AspectSetLayout>(aspect, "SetLayoutVertical");
    // For this class, being marked dirty means fitting immediately.
    DeclareVirtual<&AspectRatioFitter_UpdateRect>(aspect, "SetDirty");
}
