#pragma once
// The two layout self-controllers of "VeltoEngine.UI.dll", which size their own rect transform:
// - ContentSizeFitter: per axis, the minimum or preferred size the layout utility computes for
//   the object's content (or nothing), applied in the layout rebuild's control passes.
// - AspectRatioFitter: one side from the other at a width-to-height ratio, or the whole rect fitted
//   inside or covering its parent at that ratio. It fits in the first Update after it is enabled,
//   on every size change of its rect and on every changed setting; the size changes its own fit
//   makes do not start another fit.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    enum class FitMode : int32_t
    {
        Unconstrained = 0,
        MinSize = 1,
        PreferredSize = 2,
    };
    class ContentSizeFitter : public UIBehaviour
    {
    public:
        FitMode m_HorizontalFit;
        FitMode m_VerticalFit;
        RectTransform* m_Rect;
    };

    enum class AspectMode : int32_t
    {
        Off = 0,
        WidthDrivesHeight = 1,
        HeightDrivesWidth = 2,
        InsideParent = 3,
        CoverParent = 4,
    };
    class AspectRatioFitter : public UIBehaviour
    {
    public:
        AspectMode m_AspectMode;
        float m_AspectRatio;
        RectTransform* m_Rect;
        bool m_DelayedSetDirty;  // a fit is due in the next Update
    };

    void ContentSizeFitter_ctor(ContentSizeFitter* self);
    FitMode ContentSizeFitter_get_horizontalFit(ContentSizeFitter* self);
    void ContentSizeFitter_set_horizontalFit(ContentSizeFitter* self, FitMode value);
    FitMode ContentSizeFitter_get_verticalFit(ContentSizeFitter* self);
    void ContentSizeFitter_set_verticalFit(ContentSizeFitter* self, FitMode value);
    void ContentSizeFitter_SetLayoutHorizontal(ContentSizeFitter* self);
    void ContentSizeFitter_SetLayoutVertical(ContentSizeFitter* self);
    void ContentSizeFitter_SetDirty(ContentSizeFitter* self);

    void AspectRatioFitter_ctor(AspectRatioFitter* self);
    AspectMode AspectRatioFitter_get_aspectMode(AspectRatioFitter* self);
    void AspectRatioFitter_set_aspectMode(AspectRatioFitter* self, AspectMode value);
    float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self);
    void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value);
    void AspectRatioFitter_UpdateRect(AspectRatioFitter* self);
    void AspectRatioFitter_Update(AspectRatioFitter* self);

    managed::Class* ContentSizeFitterClass();
    managed::Class* AspectRatioFitterClass();
}

void DeclareUILayoutFitters(managed::Image* image);
