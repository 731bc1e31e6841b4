#pragma once
// The standard assets' activation, scene and diagnostics tools, in "Assembly-CSharp.dll" (global
// namespace):
// - TriggerActivator: a collider entering its trigger counts down remainingTriggers; the trigger
//   that reaches 0 (or every one, with fireEveryTime) broadcasts, replaces, activates, enables,
//   plays or deactivates its target (its own object when the target is empty).
// - MobileShaderReplacer: at start gives every renderer's materials of a listed shader copies with
//   the replacement shader, one copy per material, and logs what it did.
// - TimedActionList: at awake schedules each entry: activate, deactivate or destroy its target, or
//   reload the first scene, after the entry's delay.
// - CyclingActivatorMenu: shows one of its objects at a time and its name in the label; ShowNext
//   moves on, back to the first after the last.
// - PlatformContentSwitch: on enable switches its content, behaviours (and children) on for the
//   current platform's group, off for the other platforms'.
// - EventSystemEnsurer: at awake adds an event system with a forced-active standalone input module
//   when the scene has none.
// - SceneResetButton: the virtual button reloads the first scene.
// - FrameRateDisplay: counts frames over half-second periods of real time and shows the rate.
// - AlphaHitFilter: lets the UI raycaster hit its image only where the texture's alpha is above 0.1.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class Camera;
    class Collider;
    class GUIText;
    class Shader;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}

namespace StandardAssets
{
    // The activator's broadcast message (a receiver required).
    inline constexpr const char* kTriggerActivatedMessage = "OnTriggerActivated";
    // The shader replacer's log texts: "<n><found>", then per slot "<replacing><object><slot><k><with>
    // <material>", the totals "<n><slots>" and "<n><made>", then per material
    // "<old>( <shader>)<became><new>( <shader>)" with kReplacedOpen and kReplacedClose around the shaders.
    inline constexpr const char* kReplacerFoundText = " renderers found for shader replacement";
    inline constexpr const char* kReplacerReplacingText = "Replacing the material of ";
    inline constexpr const char* kReplacerSlotText = " at slot ";
    inline constexpr const char* kReplacerWithText = " with ";
    inline constexpr const char* kReplacerSlotsText = " material slots replaced";
    inline constexpr const char* kReplacerMadeText = " replacement materials made";
    inline constexpr const char* kReplacedOpen = " (";
    inline constexpr const char* kReplacedBecame = ") became ";
    inline constexpr const char* kReplacedClose = ")";
    // The reset button's virtual button.
    inline constexpr const char* kSceneResetButtonName = "ResetScene";
    // The frame rate display's composite format (the rate is argument 0) and period.
    inline constexpr const char* kFrameRateFormat = "{0} FPS";
    inline constexpr float kFrameRatePeriod = 0.5f;
    // The hit filter's error when its image has no readable texture.
    inline constexpr const char* kAlphaHitFilterUnreadableText = "AlphaHitFilter needs an image whose sprite texture is readable.";
    inline constexpr float kAlphaHitThreshold = 0.1f;
    // The object the ensurer adds (as the touch controls' root names its own).
    inline constexpr const char* kEnsuredEventSystemName = "EventSystem";
}

enum class TriggerAction : int32_t
{
    Broadcast = 0,
    Replace = 1,
    Activate = 2,
    EnableBehaviour = 3,
    PlayAnimation = 4,
    Deactivate = 5,
};

class TriggerActivator : public VeltoEngine::MonoBehaviour
{
public:
    TriggerAction action;
    VeltoEngine::Object* target;
    VeltoEngine::GameObject* source;
    int32_t remainingTriggers;
    bool fireEveryTime;
};
void TriggerActivator_OnTriggerEnter(TriggerActivator* self, VeltoEngine::Collider* other);
void TriggerActivator_Fire(TriggerActivator* self);

class ShaderReplacement : public managed::Object
{
public:
    VeltoEngine::Shader* fromShader;
    VeltoEngine::Shader* toShader;
};
class ShaderReplacementList : public managed::Object
{
public:
    managed::Array* items;  // ShaderReplacement[]
};
class MobileShaderReplacer : public VeltoEngine::MonoBehaviour
{
public:
    ShaderReplacementList* replacements;
};
void MobileShaderReplacer_Start(MobileShaderReplacer* self);

enum class TimedAction : int32_t
{
    Activate = 0,
    Deactivate = 1,
    Destroy = 2,
    ReloadScene = 3,
    DoNothing = 4,
};
class TimedEntry : public managed::Object
{
public:
    VeltoEngine::GameObject* target;
    TimedAction action;
    float delay;
};
class TimedEntrySet : public managed::Object
{
public:
    managed::Array* list;  // TimedEntry[]
};
class TimedActionList : public VeltoEngine::MonoBehaviour
{
public:
    TimedEntrySet* entries;
};
void TimedActionList_Awake(TimedActionList* self);

class CyclingActivatorMenu : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::GUIText* label;
    managed::Array* objects;  // GameObject[]
    int32_t currentIndex;
};
void CyclingActivatorMenu_OnEnable(CyclingActivatorMenu* self);
void CyclingActivatorMenu_ShowNext(CyclingActivatorMenu* self);

enum class PlatformGroup : int32_t
{
    OtherPlatforms = 0,
    CurrentPlatform = 1,
};
class PlatformContentSwitch : public VeltoEngine::MonoBehaviour
{
public:
    PlatformGroup platformGroup;
    managed::Array* content;     // GameObject[]
    managed::Array* behaviours;  // MonoBehaviour[]
    bool includeChildren;
};
void PlatformContentSwitch_OnEnable(PlatformContentSwitch* self);
void PlatformContentSwitch_ApplyContentState(PlatformContentSwitch* self, bool active);

class EventSystemEnsurer : public VeltoEngine::MonoBehaviour
{
};
void EventSystemEnsurer_Awake(EventSystemEnsurer* self);

class SceneResetButton : public VeltoEngine::MonoBehaviour
{
};
void SceneResetButton_Update(SceneResetButton* self);

class FrameRateDisplay : public VeltoEngine::MonoBehaviour
{
public:
    int32_t framesInPeriod;
    float periodEnd;
    int32_t currentRate;
    VeltoEngine::UI::Text* text;
};
void FrameRateDisplay_Start(FrameRateDisplay* self);
void FrameRateDisplay_Update(FrameRateDisplay* self);

class AlphaHitFilter : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* image;
};
void AlphaHitFilter_Start(AlphaHitFilter* self);
// The raycast filter's test (the interface's IsRaycastLocationValid).
bool AlphaHitFilter_IsHitValid(AlphaHitFilter* self, VeltoEngine::Vector2 screenPoint, VeltoEngine::Camera* eventCamera);

void DeclareActivationUtilityClasses(managed::Image* image);
