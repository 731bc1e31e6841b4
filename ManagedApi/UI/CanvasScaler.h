#pragma once
// VeltoEngine.UI.CanvasScaler, in "VeltoEngine.UI.dll": on a root canvas, sets the canvas's scale
// factor and reference pixels per unit every frame, from a constant factor, from the screen (or
// the canvas's display) against a reference resolution, or from the screen's physical resolution;
// world-space canvases take the dynamic pixels per unit. Only a changed value reaches the canvas;
// disabling the scaler returns the canvas to factor 1 and 100 reference pixels per unit. A scaler
// on a nested canvas does nothing.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Canvas;
}

namespace VeltoEngine::UI
{
    enum class ScaleMode : int32_t
    {
        FixedPixelSize = 0,
        ScaleWithScreen = 1,
        FixedPhysicalSize = 2,
    };
    enum class ScreenMatchMode : int32_t
    {
        BlendWidthHeight = 0,
        Expand = 1,
        Shrink = 2,
    };
    enum class PhysicalUnit : int32_t
    {
        Centimeters = 0,
        Millimeters = 1,
        Inches = 2,
        Points = 3,
        Picas = 4,
    };

    class CanvasScaler : public UIBehaviour
    {
    public:
        ScaleMode m_UiScaleMode;
        float m_ReferencePixelsPerUnit;
        float m_ScaleFactor;
        Vector2 m_ReferenceResolution;
        ScreenMatchMode m_ScreenMatchMode;
        float m_MatchWidthOrHeight;
        PhysicalUnit m_PhysicalUnit;
        float m_FallbackScreenDPI;
        float m_DefaultSpriteDPI;
        float m_DynamicPixelsPerUnit;
        Canvas* m_Canvas;
        float m_PrevScaleFactor;
        float m_PrevReferencePixelsPerUnit;
    };

    // The smallest magnitude a reference resolution component keeps.
    inline constexpr float kMinReferenceResolution = 0.00001f;

    void CanvasScaler_ctor(CanvasScaler* self);
    ScaleMode CanvasScaler_get_uiScaleMode(CanvasScaler* self);
    void CanvasScaler_set_uiScaleMode(CanvasScaler* self, ScaleMode value);
    float CanvasScaler_get_referencePixelsPerUnit(CanvasScaler* self);
    void CanvasScaler_set_referencePixelsPerUnit(CanvasScaler* self, float value);
    float CanvasScaler_get_scaleFactor(CanvasScaler* self);
    void CanvasScaler_set_scaleFactor(CanvasScaler* self, float value);  // at least 0.01
    Vector2 CanvasScaler_get_referenceResolution(CanvasScaler* self);
    // A component within 0.00001 of 0 becomes 0.00001 with its sign (0 becomes +0.00001).
    void CanvasScaler_set_referenceResolution(CanvasScaler* self, Vector2 value);
    ScreenMatchMode CanvasScaler_get_screenMatchMode(CanvasScaler* self);
    void CanvasScaler_set_screenMatchMode(CanvasScaler* self, ScreenMatchMode value);
    float CanvasScaler_get_matchWidthOrHeight(CanvasScaler* self);
    void CanvasScaler_set_matchWidthOrHeight(CanvasScaler* self, float value);
    PhysicalUnit CanvasScaler_get_physicalUnit(CanvasScaler* self);
    void CanvasScaler_set_physicalUnit(CanvasScaler* self, PhysicalUnit value);
    float CanvasScaler_get_fallbackScreenDPI(CanvasScaler* self);
    void CanvasScaler_set_fallbackScreenDPI(CanvasScaler* self, float value);
    float CanvasScaler_get_defaultSpriteDPI(CanvasScaler* self);
    void CanvasScaler_set_defaultSpriteDPI(CanvasScaler* self, float value);  // at least 1
    float CanvasScaler_get_dynamicPixelsPerUnit(CanvasScaler* self);
    void CanvasScaler_set_dynamicPixelsPerUnit(CanvasScaler* self, float value);
    // The virtual, dispatched.
    void CanvasScaler_Refresh(CanvasScaler* self);
    void CanvasScaler_SetScaleFactor(CanvasScaler* self, float scaleFactor);
    void CanvasScaler_SetReferencePixelsPerUnit(CanvasScaler* self, float referencePixelsPerUnit);

    managed::Class* CanvasScalerClass();
}

void DeclareUICanvasScaler(managed::Image* image);
