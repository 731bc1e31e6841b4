/*
 * Computes a scale factor and a reference pixels-per-unit value for a root canvas and pushes them
 * to it when they change. Enabling looks up the canvas and refreshes; each later Update refreshes
 * again, so the property setters only store values and need not apply them. A refresh picks one
 * Apply method from the canvas render mode and the scale mode, and that method ends in the two Set
 * functions, which compare with the last pushed values. Disabling pushes the defaults back.
 * DeclareUICanvasScaler must run first, since it fills the method handles that the virtual calls
 * go through.
 */
#include "ManagedApi/UI/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_CanvasScalerClass = nullptr;
        // Handles for the calls made through CallVirtual, so that an override in a derived managed
        // class runs in place of the function here. They are null until DeclareUICanvasScaler has
        // run.
        managed::Method* g_ScalerRefresh = nullptr;
        managed::Method* g_ApplyWorldSpace = nullptr;
        managed::Method* g_ApplyFixedPixelSize = nullptr;
        managed::Method* g_ApplyScaleWithScreen = nullptr;
        managed::Method* g_ApplyFixedPhysicalSize = nullptr;

        constexpr int32_t kWorldSpaceRenderMode = 2;
        // Shared by the constructor and ScalerOnDisable: it is the starting setting, the assumed
        // last pushed value and the value restored on disable, and these need to agree.
        constexpr float kDefaultReferencePixelsPerUnit = 100.0f;

        // Clamps t, so a match setting outside 0 to 1 acts as the nearer end: from 0 to 1 with t =
        // 1.5 gives 1, not 1.5.
        float ScalerLerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

        // Moves a value that lies strictly inside the minimum to the minimum of the same sign;
        // larger magnitudes pass unchanged. The sign bit decides, so 0.0 becomes the positive
        // minimum and -0.0 the negative one. The result serves as a divisor in
        // ScalerApplyScaleWithScreen.
        float KeepAwayFromZero(float value)
        {
            if (value > -kMinReferenceResolution && value < kMinReferenceResolution)
                return std::signbit(value) ? -kMinReferenceResolution : kMinReferenceResolution;
            return value;
        }

        void ScalerOnEnable(CanvasScaler* self)
        {
            UIBehaviour_Hook(self);
            // The lookup must come before the refresh, which returns at once without a live
            // canvas. The pointer is then reused by later updates and is looked up again only on
            // the next enable.
            self->m_Canvas = Component_GetComponent<Canvas>(self);
            CanvasScaler_Refresh(self);
        }
        void ScalerOnDisable(CanvasScaler* self)
        {
            // Goes through the comparing setters, so a canvas this scaler never changed is not
            // written. It also returns the remembered values to 1 and 100, so the next enable
            // pushes its results again wherever they differ from these.
            CanvasScaler_SetScaleFactor(self, 1.0f);
            CanvasScaler_SetReferencePixelsPerUnit(self, kDefaultReferencePixelsPerUnit);
            UIBehaviour_Hook(self);
        }
        void ScalerUpdate(CanvasScaler* self) { CanvasScaler_Refresh(self); }

        void ScalerRefreshOwn(CanvasScaler* self)
        {
            // A nested canvas is left alone; only a root canvas receives values from here.
            if (!Alive(self->m_Canvas) || !Canvas_get_isRootCanvas(self->m_Canvas))
                return;
            // Tested before the scale mode, so in world space m_UiScaleMode has no effect.
            if (Canvas_get_renderMode(self->m_Canvas) == kWorldSpaceRenderMode)
            {
                CallVirtual<void>(g_ApplyWorldSpace, self);
                return;
            }
            switch (self->m_UiScaleMode)
            {
            case ScaleMode::FixedPixelSize:
                CallVirtual<void>(g_ApplyFixedPixelSize, self);
                break;
            case ScaleMode::ScaleWithScreen:
                CallVirtual<void>(g_ApplyScaleWithScreen, self);
                break;
            case ScaleMode::FixedPhysicalSize:
                CallVirtual<void>(g_ApplyFixedPhysicalSize, self);
                break;
            // With a mode outside the three, nothing is pushed and the canvas keeps its last
            // values.
            default:
                break;
            }
        }

        void ScalerApplyWorldSpace(CanvasScaler* self)
        {
            // In world space the dynamic pixels per unit take the place of the scale factor, and
            // m_ScaleFactor is not read.
            CanvasScaler_SetScaleFactor(self, self->m_DynamicPixelsPerUnit);
            CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
        }
        void ScalerApplyFixedPixelSize(CanvasScaler* self)
        {
            CanvasScaler_SetScaleFactor(self, self->m_ScaleFactor);
            CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
        }
        // Derives the scale from the ratio of screen size to reference resolution. A 1600 by 900
        // screen with the default 800 by 600 reference gives w = 2 and h = 1.5, from which the
        // match mode picks or blends one scale for both axes.
        void ScalerApplyScaleWithScreen(CanvasScaler* self)
        {
            Vector2 screen{float(Screen_get_width()), float(Screen_get_height())};
            const int32_t display = Canvas_get_targetDisplay(self->m_Canvas);
            managed::Array* displays = Display_get_displays();
            // Display 0 keeps the Screen size read above. A higher index uses that display's
            // rendering size if the array has such an entry; otherwise the Screen size stands.
            // Testing for a positive index first keeps a negative one from turning into a huge
            // size_t.
            if (display > 0 && displays != nullptr && size_t(display) < managed::ArrayGetLength(displays))
            {
                Display* target = displays->Elements<Display*>()[display];
                screen = Vector2{float(Display_get_renderingWidth(target)), float(Display_get_renderingHeight(target))};
            }
            const float w = screen.x / self->m_ReferenceResolution.x;
            const float h = screen.y / self->m_ReferenceResolution.y;
            float scale = 0.0f;
            switch (self->m_ScreenMatchMode)
            {
            case ScreenMatchMode::BlendWidthHeight:
                // Blends in log space so that doubling one axis and halving the other cancel out:
                // w = 2, h = 0.5 and a match of 0.5 give logs 1 and -1, mean 0 and scale 1, where
                // a plain average would give 1.25. A match of 0 follows the width, 1 the height.
                scale = std::pow(2.0f, ScalerLerp(std::log2(w), std::log2(h), self->m_MatchWidthOrHeight));
                break;
            case ScreenMatchMode::Expand:
                // The smaller ratio keeps the whole reference area on screen: at 1.5, a 1600 by
                // 900 screen spans about 1067 by 600 units, no less than 800 by 600 on either
                // axis.
                scale = std::min(w, h);
                break;
            case ScreenMatchMode::Shrink:
                // The larger ratio never spans more than the reference: at 2, the same screen is
                // 800 by 450 units.
                scale = std::max(w, h);
                break;
            default:
                break;
            }
            CanvasScaler_SetScaleFactor(self, scale);
            CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
        }
        void ScalerApplyFixedPhysicalSize(CanvasScaler* self)
        {
            const float reported = Screen_get_dpi();
            // A reported dpi of 0 would make the scale factor 0, so the fallback setting replaces
            // it.
            const float dpi = reported == 0.0f ? self->m_FallbackScreenDPI : reported;
            // How many of the chosen units make one inch. It stays at 1, the same as inches, for a
            // value outside the enum.
            float unit = 1.0f;
            switch (self->m_PhysicalUnit)
            {
            case PhysicalUnit::Centimeters:
                unit = 2.54f;
                break;
            case PhysicalUnit::Millimeters:
                unit = 25.4f;
                break;
            case PhysicalUnit::Inches:
                unit = 1.0f;
                break;
            case PhysicalUnit::Points:
                unit = 72.0f;
                break;
            case PhysicalUnit::Picas:
                unit = 6.0f;
                break;
            default:
                break;
            }
            // Pixels per physical unit: at 96 dpi with points, 96 / 72 gives about 1.33.
            CanvasScaler_SetScaleFactor(self, dpi / unit);
            // Converts the reference from sprite pixels to physical units: with the defaults, 100
            // * 72 / 96 = 75. The divisor is why the property setter holds the sprite DPI at 1 or
            // more.
            CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit * unit / self->m_DefaultSpriteDPI);
        }
    }

    managed::Class* CanvasScalerClass() { return g_CanvasScalerClass; }

    void CanvasScaler_ctor(CanvasScaler* self)
    {
        self->m_UiScaleMode = ScaleMode::FixedPixelSize;
        self->m_ReferencePixelsPerUnit = kDefaultReferencePixelsPerUnit;
        self->m_ScaleFactor = 1.0f;
        self->m_ReferenceResolution = Vector2{800.0f, 600.0f};
        self->m_ScreenMatchMode = ScreenMatchMode::BlendWidthHeight;
        self->m_MatchWidthOrHeight = 0.0f;
        self->m_PhysicalUnit = PhysicalUnit::Points;
        self->m_FallbackScreenDPI = 96.0f;
        self->m_DefaultSpriteDPI = 96.0f;
        self->m_DynamicPixelsPerUnit = 1.0f;
        self->m_Canvas = nullptr;
        // The remembered values start at what the default settings produce, so a scaler left at
        // its defaults compares equal on each refresh and writes nothing to the canvas.
        self->m_PrevScaleFactor = 1.0f;
        self->m_PrevReferencePixelsPerUnit = kDefaultReferencePixelsPerUnit;
    }

    ScaleMode CanvasScaler_get_uiScaleMode(CanvasScaler* self) { return self->m_UiScaleMode; }
    void CanvasScaler_set_uiScaleMode(CanvasScaler* self, ScaleMode value) { self->m_UiScaleMode = value; }
    float CanvasScaler_get_referencePixelsPerUnit(CanvasScaler* self) { return self->m_ReferencePixelsPerUnit; }
    void CanvasScaler_set_referencePixelsPerUnit(CanvasScaler* self, float value) { self->m_ReferencePixelsPerUnit = value; }
    float CanvasScaler_get_scaleFactor(CanvasScaler* self) { return self->m_ScaleFactor; }
    // Anything below 0.01, including zero and negative values, is stored as 0.01. The new factor
    // reaches the canvas on the next refresh, and only in the fixed pixel size mode.
    void CanvasScaler_set_scaleFactor(CanvasScaler* self, float value) { self->m_ScaleFactor = std::max(0.01f, value); }
    Vector2 CanvasScaler_get_referenceResolution(CanvasScaler* self) { return self->m_ReferenceResolution; }
    void CanvasScaler_set_referenceResolution(CanvasScaler* self, Vector2 value)
    {
        // Each axis is corrected on its own, so a value of (0, 600) changes only the width.
        self->m_ReferenceResolution = Vector2{KeepAwayFromZero(value.x), KeepAwayFromZero(value.y)};
    }
    ScreenMatchMode CanvasScaler_get_screenMatchMode(CanvasScaler* self) { return self->m_ScreenMatchMode; }
    void CanvasScaler_set_screenMatchMode(CanvasScaler* self, ScreenMatchMode value) { self->m_ScreenMatchMode = value; }
    float CanvasScaler_get_matchWidthOrHeight(CanvasScaler* self) { return self->m_MatchWidthOrHeight; }
    // Stored as given; the limit is applied in ScalerLerp when blending. A value of 3 therefore
    // reads back as 3 but blends as 1.
    void CanvasScaler_set_matchWidthOrHeight(CanvasScaler* self, float value) { self->m_MatchWidthOrHeight = value; }
    PhysicalUnit CanvasScaler_get_physicalUnit(CanvasScaler* self) { return self->m_PhysicalUnit; }
    void CanvasScaler_set_physicalUnit(CanvasScaler* self, PhysicalUnit value) { self->m_PhysicalUnit = value; }
    float CanvasScaler_get_fallbackScreenDPI(CanvasScaler* self) { return self->m_FallbackScreenDPI; }
    void CanvasScaler_set_fallbackScreenDPI(CanvasScaler* self, float value) { self->m_FallbackScreenDPI = value; }
    float CanvasScaler_get_defaultSpriteDPI(CanvasScaler* self) { return self->m_DefaultSpriteDPI; }
    // The floor of 1 keeps the division in ScalerApplyFixedPhysicalSize away from zero.
    void CanvasScaler_set_defaultSpriteDPI(CanvasScaler* self, float value) { self->m_DefaultSpriteDPI = std::max(1.0f, value); }
    float CanvasScaler_get_dynamicPixelsPerUnit(CanvasScaler* self) { return self->m_DynamicPixelsPerUnit; }
    void CanvasScaler_set_dynamicPixelsPerUnit(CanvasScaler* self, float value) { self->m_DynamicPixelsPerUnit = value; }

    // Dispatches through the handle, so both enable and Update reach a derived class's Refresh.
    void CanvasScaler_Refresh(CanvasScaler* self) { CallVirtual<void>(g_ScalerRefresh, self); }

    void CanvasScaler_SetScaleFactor(CanvasScaler* self, float scaleFactor)
    {
        // Refreshes repeat on every Update, so the canvas is written only when the result differs
        // from the last one pushed. The comparison is with the remembered value, not with the
        // canvas: a factor set on the canvas by other code stays until the computed value changes.
        if (scaleFactor == self->m_PrevScaleFactor)
            return;
        Canvas_set_scaleFactor(self->m_Canvas, scaleFactor);
        self->m_PrevScaleFactor = scaleFactor;
    }
    void CanvasScaler_SetReferencePixelsPerUnit(CanvasScaler* self, float referencePixelsPerUnit)
    {
        // Tracked apart from the scale factor, so a change in one does not rewrite the other.
        if (referencePixelsPerUnit == self->m_PrevReferencePixelsPerUnit)
            return;
        Canvas_set_referencePixelsPerUnit(self->m_Canvas, referencePixelsPerUnit);
        self->m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
    }
}

// Declares the class, then its nested enums, then fields and methods. The class handle has to be
// stored early because the enum declarations take it as their enclosing class.
void DeclareUICanvasScaler(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");

    auto scaler = DeclareClass<CanvasScaler>(image, ns, "CanvasScaler", ClassOf<UIBehaviour>());
    g_CanvasScalerClass = scaler.Get();
    scaler.Attribute(ExecuteInEditModeClass());
    // Requiring a Canvas on the same object is what lets ScalerOnEnable expect its component
    // lookup to find one.
    scaler.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<Canvas>())});
    auto scaleMode = DeclareEnum<ScaleMode>(image, ns, "ScaleMode", kClassNestedPublic | kClassSealed, g_CanvasScalerClass);
    const char* scaleModes[] = {"FixedPixelSize", "ScaleWithScreen", "FixedPhysicalSize"};
    // The array position becomes the constant's value, so the names must stay in the order of the
    // C++ enum. The same holds for the two loops below.
    for (int32_t i = 0; i < 3; ++i)
        scaleMode.Constant(scaleModes[i], ScaleMode(i), scaleMode.Get());
    auto matchMode = DeclareEnum<ScreenMatchMode>(image, ns, "ScreenMatchMode", kClassNestedPublic | kClassSealed, g_CanvasScalerClass);
    const char* matchModes[] = {"BlendWidthHeight", "Expand", "Shrink"};
    for (int32_t i = 0; i < 3; ++i)
        matchMode.Constant(matchModes[i], ScreenMatchMode(i), matchMode.Get());
    // Managed code sees this enum as Unit, nested in CanvasScaler, while the C++ type is
    // PhysicalUnit.
    auto unit = DeclareEnum<PhysicalUnit>(image, ns, "Unit", kClassNestedPublic | kClassSealed, g_CanvasScalerClass);
    const char* units[] = {"Centimeters", "Millimeters", "Inches", "Points", "Picas"};
    for (int32_t i = 0; i < 5; ++i)
        unit.Constant(units[i], PhysicalUnit(i), unit.Get());

    FieldBuilder settings[] = {
        scaler.Field("m_UiScaleMode", &CanvasScaler::m_UiScaleMode, kFieldFamily),
        scaler.Field("m_ReferencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit, kFieldFamily),
        scaler.Field("m_ScaleFactor", &CanvasScaler::m_ScaleFactor, kFieldFamily),
        scaler.Field("m_ReferenceResolution", &CanvasScaler::m_ReferenceResolution, kFieldFamily),
        scaler.Field("m_ScreenMatchMode", &CanvasScaler::m_ScreenMatchMode, kFieldFamily),
        scaler.Field("m_MatchWidthOrHeight", &CanvasScaler::m_MatchWidthOrHeight, kFieldFamily),
        scaler.Field("m_PhysicalUnit", &CanvasScaler::m_PhysicalUnit, kFieldFamily),
        scaler.Field("m_FallbackScreenDPI", &CanvasScaler::m_FallbackScreenDPI, kFieldFamily),
        scaler.Field("m_DefaultSpriteDPI", &CanvasScaler::m_DefaultSpriteDPI, kFieldFamily),
        scaler.Field("m_DynamicPixelsPerUnit", &CanvasScaler::m_DynamicPixelsPerUnit, kFieldFamily),
    };
    // These ten settings are declared with family access, so the attribute is what marks them for
    // serialization.
    for (FieldBuilder& setting : settings)
        setting.Attribute(serializeField);
    // The canvas pointer and the two remembered values describe the running state only. Keeping
    // them out of serialization prevents a loaded scaler from treating a saved value as already
    // pushed.
    scaler.FieldOf("m_Canvas", &CanvasScaler::m_Canvas, TypeRef{ClassOf<Canvas>()}, kFieldPrivate | kFieldNotSerialized);
    scaler.Field("m_PrevScaleFactor", &CanvasScaler::m_PrevScaleFactor, kFieldPrivate | kFieldNotSerialized);
    scaler.Field("m_PrevReferencePixelsPerUnit", &CanvasScaler::m_PrevReferencePixelsPerUnit, kFieldPrivate | kFieldNotSerialized);
    scaler.InstanceMethod<&CanvasScaler_ctor>(".ctor");
    scaler.InstanceMethod<&CanvasScaler_get_uiScaleMode>("get_uiScaleMode");
    scaler.InstanceMethod<&CanvasScaler_set_uiScaleMode>("set_uiScaleMode");
    scaler.InstanceMethod<&CanvasScaler_get_referencePixelsPerUnit>("get_referencePixelsPerUnit");
    scaler.InstanceMethod<&CanvasScaler_set_referencePixelsPerUnit>("set_referencePixelsPerUnit");
    scaler.InstanceMethod<&CanvasScaler_get_scaleFactor>("get_scaleFactor");
    scaler.InstanceMethod<&CanvasScaler_set_scaleFactor>("set_scaleFactor");
    scaler.InstanceMethod<&CanvasScaler_get_referenceResolution>("get_referenceResolution");
    scaler.InstanceMethod<&CanvasScaler_set_referenceResolution>("set_referenceResolution");
    scaler.InstanceMethod<&CanvasScaler_get_screenMatchMode>("get_screenMatchMode");
    scaler.InstanceMethod<&CanvasScaler_set_screenMatchMode>("set_screenMatchMode");
    scaler.InstanceMethod<&CanvasScaler_get_matchWidthOrHeight>("get_matchWidthOrHeight");
    scaler.InstanceMethod<&CanvasScaler_set_matchWidthOrHeight>("set_matchWidthOrHeight");
    scaler.InstanceMethod<&CanvasScaler_get_physicalUnit>("get_physicalUnit");
    scaler.InstanceMethod<&CanvasScaler_set_physicalUnit>("set_physicalUnit");
    scaler.InstanceMethod<&CanvasScaler_get_fallbackScreenDPI>("get_fallbackScreenDPI");
    scaler.InstanceMethod<&CanvasScaler_set_fallbackScreenDPI>("set_fallbackScreenDPI");
    scaler.InstanceMethod<&CanvasScaler_get_defaultSpriteDPI>("get_defaultSpriteDPI");
    scaler.InstanceMethod<&CanvasScaler_set_defaultSpriteDPI>("set_defaultSpriteDPI");
    scaler.InstanceMethod<&CanvasScaler_get_dynamicPixelsPerUnit>("get_dynamicPixelsPerUnit");
    scaler.InstanceMethod<&CanvasScaler_set_dynamicPixelsPerUnit>("set_dynamicPixelsPerUnit");
    DeclareVirtual<&ScalerOnEnable>(scaler, "OnEnable");
    DeclareVirtual<&ScalerOnDisable>(scaler, "OnDisable");
    DeclareVirtual<&ScalerUpdate>(scaler, "Update");
    // For Refresh and the four Apply methods the declared method is kept, because the C++ code
    // calls them virtually. The three declared above them are not called from here, so no handle
    // is stored.
    g_ScalerRefresh = DeclareVirtual<&ScalerRefreshOwn>(scaler, "Refresh").Get();
    g_ApplyWorldSpace = DeclareVirtual<&ScalerApplyWorldSpace>(scaler, "ApplyWorldSpace").Get();
    g_ApplyFixedPixelSize = DeclareVirtual<&ScalerApplyFixedPixelSize>(scaler, "ApplyFixedPixelSize").Get();
    g_ApplyScaleWithScreen = DeclareVirtual<&ScalerApplyScaleWithScreen>(scaler, "ApplyScaleWithScreen").Get();
    g_ApplyFixedPhysicalSize = DeclareVirtual<&ScalerApplyFixedPhysicalSize>(scaler, "ApplyFixedPhysicalSize").Get();
    // The two setters are plain instance methods: a derived class can call them from its own Apply
    // override but cannot replace the comparison they make.
    scaler.InstanceMethod<&CanvasScaler_SetScaleFactor>("SetScaleFactor");
    scaler.InstanceMethod<&CanvasScaler_SetReferencePixelsPerUnit>("SetReferencePixelsPerUnit");
}
