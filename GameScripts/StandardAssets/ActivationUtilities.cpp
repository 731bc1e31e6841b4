/*
 * Implements a set of small scene helpers: triggers and timers that switch objects, a cycling
 * menu, a platform switch, a shader replacer, a scene reset, a frame rate counter, an event system
 * fallback and an alpha hit test. Each is a free function over a managed object's fields, and
 * DeclareActivationUtilityClasses binds it to the name by which the engine or a scene calls it.
 * Their state lives in those fields; the constructors set defaults. The helpers work
 * independently, apart from the scene reload that the timed list and the reset button share.
 */
#include "GameScripts/StandardAssets/ActivationUtilities.h"

#include <string>

#include "GameScripts/StandardAssets/VirtualInput.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Goes through a C string, so the text ends at its first zero byte.
    managed::String* ActivationText(const std::string& text) { return managed::StringNew(text.c_str()); }
    // Copies the text into a std::string so that the runtime's buffer can be freed here and
    // callers have nothing to release.
    std::string ActivationUtf8(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    std::string NameOf(ve::Object* object) { return ActivationUtf8(ve::Object_get_name(object)); }

    // With these defaults an untouched activator activates its target on the first trigger and
    // then stays quiet.
    void ActivatorCtor(TriggerActivator* self)
    {
        self->action = TriggerAction::Activate;
        self->remainingTriggers = 1;
    }
    // An empty array instead of null, so a new list has zero items to walk.
    void ReplacementListCtor(ShaderReplacementList* self) { self->items = managed::ArrayNew(managed::ClassOf<ShaderReplacement>(), 0); }
    void ReplacerCtor(MobileShaderReplacer* self)
    {
        // The nested object's constructor is called by hand after the allocation; it is what gives
        // the list its empty array.
        self->replacements = static_cast<ShaderReplacementList*>(managed::ObjectNew(managed::ClassOf<ShaderReplacementList>()));
        ReplacementListCtor(self->replacements);
    }
    void EntrySetCtor(TimedEntrySet* self) { self->list = managed::ArrayNew(managed::ClassOf<TimedEntry>(), 0); }
    void TimedListCtor(TimedActionList* self)
    {
        // Built in the same two steps as the replacer's list: allocate, then construct.
        self->entries = static_cast<TimedEntrySet*>(managed::ObjectNew(managed::ClassOf<TimedEntrySet>()));
        EntrySetCtor(self->entries);
    }
    // Both lists start empty, so a switch with nothing assigned changes nothing unless
    // includeChildren is set.
    void SwitchCtor(PlatformContentSwitch* self)
    {
        self->content = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
        self->behaviours = managed::ArrayNew(managed::ClassOf<ve::MonoBehaviour>(), 0);
    }

    // Loads, by name and alone, the first of the loaded scenes.
    void ReloadFirstScene()
    {
        ve::Scene first = ve::SceneManager_GetSceneAt(0);
        // A Single load closes the other loaded scenes too, so whatever was added beside the first
        // scene is gone afterwards.
        ve::SceneManager_LoadSceneMode(ve::Scene_get_name(&first), ve::LoadSceneMode_Single);
    }

    // The parameters are taken by value because the coroutine outlives its caller: its frame keeps
    // the copies across the wait.
    managed::Iterator TimedSetActive(ve::GameObject* target, float delay, bool active)
    {
        // WaitForSeconds runs on scaled time, so a paused time scale holds the action back.
        co_yield ve::NewWaitForSeconds(delay);
        ve::GameObject_SetActive(target, active);
    }
    managed::Iterator TimedReload(float delay)
    {
        co_yield ve::NewWaitForSeconds(delay);
        ReloadFirstScene();
    }

    // The index of the material in the list, -1 when absent.
    int32_t ReplacedIndex(managed::Array* list, size_t count, managed::Object* material)
    {
        // Compares references, so two materials with equal contents count as different. The count
        // is passed in and the search stops there.
        for (size_t i = 0; i < count; ++i)
            if (managed::ArrayGetRef(list, i) == material)
                return int32_t(i);
        return -1;
    }
}

// The collider is not looked at: anything that enters counts as a trigger.
void TriggerActivator_OnTriggerEnter(TriggerActivator* self, ve::Collider*) { TriggerActivator_Fire(self); }
void TriggerActivator_Fire(TriggerActivator* self)
{
    // Raises the null-reference error before the counter is touched.
    ve::RequireReceiver(self);
    // Counts every call, including those that do nothing. Starting from 3 the calls leave 2, 1 and
    // 0, and the third one acts; later calls go negative and return. With fireEveryTime set each
    // call acts, the first ones included.
    --self->remainingTriggers;
    if (self->remainingTriggers != 0 && !self->fireEveryTime)
        return;
    // A plain reference check: an assigned target counts even when the engine destroyed it.
    ve::Object* target = self->target != nullptr ? self->target : ve::Component_get_gameObject(self);
    // The target may be a behaviour or a game object. A behaviour stands for its own object in the
    // actions that need one; a target of any other kind leaves both pointers null and no action
    // takes effect.
    ve::Behaviour* behaviour = ve::CastAs<ve::Behaviour>(target);
    ve::GameObject* object = behaviour != nullptr ? ve::Component_get_gameObject(behaviour) : ve::CastAs<ve::GameObject>(target);
    // Tested once for all the actions; unlike the reference check above, it also fails for a
    // destroyed object.
    const bool objectAlive = ve::Object_op_Implicit(object);
    switch (self->action)
    {
        // Reaches the object and its children; with RequireReceiver the engine reports an error
        // when nothing handles the message.
        case TriggerAction::Broadcast:
            if (objectAlive)
                ve::GameObject_BroadcastMessage(object, ActivationText(StandardAssets::kTriggerActivatedMessage), nullptr,
                                                int32_t(ve::SendMessageOptions::RequireReceiver));
            break;
        case TriggerAction::Replace:
            if (objectAlive && ve::Object_op_Implicit(self->source))
            {
                // The position and rotation are read while the old object still exists. Its parent
                // and scale are not passed on, so the copy keeps the scale of the source.
                ve::Transform* place = ve::GameObject_get_transform(object);
                (void)ve::Object_Instantiate(self->source, ve::Transform_get_position(place), ve::Transform_get_rotation(place));
                // Destruction takes effect at the end of the frame, so the old object and its
                // replacement exist together until then.
                ve::Object_Destroy(object);
            }
            break;
        case TriggerAction::Activate:
            if (objectAlive)
                ve::GameObject_SetActive(object, true);
            break;
        // Needs a behaviour as target. With no target, or with a game object, the behaviour is
        // null and nothing happens.
        case TriggerAction::EnableBehaviour:
            if (ve::Object_op_Implicit(behaviour))
                ve::Behaviour_set_enabled(behaviour, true);
            break;
        // Plays the default clip of the object's Animation component, which the object must carry.
        case TriggerAction::PlayAnimation:
            if (objectAlive)
                (void)ve::Animation_Play(ve::GameObject_GetComponent<ve::Animation>(object));
            break;
        // Without a target this switches off the activator's own object.
        case TriggerAction::Deactivate:
            if (objectAlive)
                ve::GameObject_SetActive(object, false);
            break;
    }
}

void MobileShaderReplacer_Start(MobileShaderReplacer* self)
{
    // Finds the renderers of active objects at this moment; ones that are activated or created
    // later keep their shaders.
    managed::Array* renderers = ve::Object_FindObjectsOfType(ve::TypeOf<ve::Renderer>());
    const size_t rendererCount = managed::ArrayGetLengthOrZero(renderers);
    ve::Debug_Log(ActivationText(std::to_string(rendererCount) + StandardAssets::kReplacerFoundText));
    managed::Class* materialClass = managed::ClassOf<ve::Material>();
    // The replaced materials and their copies, parallel; one copy per material whatever its uses.
    managed::Array* replaced = managed::ArrayNew(materialClass, 0);
    // Element n here is the copy of element n in the list above, so both must grow together.
    managed::Array* made = managed::ArrayNew(materialClass, 0);
    // The first counts distinct materials replaced, the second the renderer slots that received a
    // copy.
    size_t materialCount = 0, instanceCount = 0;
    // Managed arrays have a fixed length, so adding means a new array one longer, the old
    // references copied over and the value put last. The caller must store the returned array.
    auto grow = [materialClass](managed::Array* list, size_t count, managed::Object* value) {
        managed::Array* larger = managed::ArrayNew(materialClass, count + 1);
        for (size_t i = 0; i < count; ++i)
            managed::ArraySetRef(larger, i, managed::ArrayGetRef(list, i));
        managed::ArraySetRef(larger, count, value);
        return larger;
    };
    // A missing list counts as an empty one: the loop is skipped and the totals are logged as
    // zero.
    managed::Array* items = self->replacements != nullptr ? self->replacements->items : nullptr;
    // The entries apply in order, and a later one sees what an earlier one changed: with A to B
    // followed by B to C, a material of shader A ends up with C.
    for (size_t r = 0; r < managed::ArrayGetLengthOrZero(items); ++r)
    {
        auto* replacement = static_cast<ShaderReplacement*>(managed::ArrayGetRef(items, r));
        for (size_t n = 0; n < rendererCount; ++n)
        {
            auto* renderer = static_cast<ve::Renderer*>(managed::ArrayGetRef(renderers, n));
            // The shared materials are the identities by which copies are reused, and reading them
            // creates no instances.
            managed::Array* shared = ve::Renderer_get_sharedMaterials(renderer);
            managed::Array* copied = nullptr;
            for (size_t k = 0; k < managed::ArrayGetLengthOrZero(shared); ++k)
            {
                auto* material = static_cast<ve::Material*>(managed::ArrayGetRef(shared, k));
                // Skips empty slots and slots whose shader is not the one this entry replaces.
                if (!ve::Object_op_Implicit(material) || !ve::Object_op_Equality(ve::Material_get_shader(material), replacement->fromShader))
                    continue;
                // Fetched at the first match only, because reading a renderer's materials gives it
                // instances of its own; renderers without a match keep sharing. The shared array
                // was taken earlier, so its remaining slots still name the originals.
                if (copied == nullptr)
                    copied = ve::Renderer_get_materials(renderer);
                int32_t index = ReplacedIndex(replaced, materialCount, material);
                // A material met before reuses its copy: one material on two renderers gives one
                // copy and two slots.
                if (index < 0)
                {
                    auto* copy = static_cast<ve::Material*>(ve::Object_Instantiate(material));
                    // The shader changes on the copy, so the original material stays as it was.
                    ve::Material_set_shader(copy, replacement->toShader);
                    replaced = grow(replaced, materialCount, material);
                    made = grow(made, materialCount, copy);
                    // Both lists have been extended at the old count, so that count is the new
                    // pair's index and rises only now.
                    index = int32_t(materialCount++);
                }
                auto* copy = static_cast<ve::Material*>(managed::ArrayGetRef(made, size_t(index)));
                ve::Debug_Log(ActivationText(std::string(StandardAssets::kReplacerReplacingText) + NameOf(ve::Component_get_gameObject(renderer)) +
                                             StandardAssets::kReplacerSlotText + std::to_string(k) + StandardAssets::kReplacerWithText + NameOf(copy)));
                // Changes the local array only; the renderer takes it over in the set call after
                // the slot loop.
                managed::ArraySetRef(copied, k, copy);
                ++instanceCount;
            }
            // Written back once per renderer, after all its matching slots are filled.
            if (copied != nullptr)
                ve::Renderer_set_materials(renderer, copied);
        }
    }
    ve::Debug_Log(ActivationText(std::to_string(instanceCount) + StandardAssets::kReplacerSlotsText));
    ve::Debug_Log(ActivationText(std::to_string(materialCount) + StandardAssets::kReplacerMadeText));
    // The originals kept their shaders, so each line can show the shader before and after.
    for (size_t n = 0; n < materialCount; ++n)
    {
        auto* from = static_cast<ve::Material*>(managed::ArrayGetRef(replaced, n));
        auto* to = static_cast<ve::Material*>(managed::ArrayGetRef(made, n));
        ve::Debug_Log(ActivationText(NameOf(from) + StandardAssets::kReplacedOpen + NameOf(ve::Material_get_shader(from)) + StandardAssets::kReplacedBecame +
                                     NameOf(to) + StandardAssets::kReplacedOpen + NameOf(ve::Material_get_shader(to)) + StandardAssets::kReplacedClose));
    }
}

void TimedActionList_Awake(TimedActionList* self)
{
    managed::Array* list = self->entries != nullptr ? self->entries->list : nullptr;
    // The delays all run from Awake side by side: entries of 2 and 5 seconds act at 2 and 5, not
    // at 2 and 7.
    for (size_t i = 0; i < managed::ArrayGetLengthOrZero(list); ++i)
    {
        auto* entry = static_cast<TimedEntry*>(managed::ArrayGetRef(list, i));
        switch (entry->action)
        {
            case TimedAction::Activate:
            // One coroutine serves both actions, with the comparison giving the state to set. It
            // runs on this behaviour, so deactivating or destroying the list's object ends the
            // waits still pending.
            case TimedAction::Deactivate:
                (void)ve::MonoBehaviour_StartCoroutine(self, TimedSetActive(entry->target, entry->delay, entry->action == TimedAction::Activate).Get());
                break;
            // Uses the engine's own delayed destruction instead of a coroutine, so it goes on even
            // if this object is deactivated meanwhile.
            case TimedAction::Destroy: ve::Object_Destroy(entry->target, entry->delay); break;
            case TimedAction::ReloadScene: (void)ve::MonoBehaviour_StartCoroutine(self, TimedReload(entry->delay).Get()); break;
            case TimedAction::DoNothing: break;
        }
    }
}

namespace
{
    // Shows exactly the object at the index and its name in the label.
    void MenuShow(CyclingActivatorMenu* self, int32_t index)
    {
        const size_t count = managed::ArrayGetLengthOrZero(self->objects);
        // Switches every object, so whatever was active before is corrected: with three objects
        // and index 1 they become off, on, off.
        for (size_t i = 0; i < count; ++i)
            ve::GameObject_SetActive(static_cast<ve::GameObject*>(managed::ArrayGetRef(self->objects, i)), int32_t(i) == index);
        // The index must lie inside the list, since the label below takes its name from that
        // element.
        self->currentIndex = index;
        ve::GUIText_set_text(self->label, ve::Object_get_name(static_cast<ve::Object*>(managed::ArrayGetRef(self->objects, size_t(index)))));
    }
}

void CyclingActivatorMenu_OnEnable(CyclingActivatorMenu* self)
{
    // The menu needs one object at least: without a list it raises the null-reference error, with an
    // empty one the array's index error.
    ve::RequireReceiver(self->objects);
    // Resets the index and the label but switches no object: until the first ShowNext the visible
    // objects are those the scene or an earlier call left active.
    self->currentIndex = 0;
    ve::GUIText_set_text(self->label, ve::Object_get_name(static_cast<ve::Object*>(managed::ArrayGetRef(self->objects, 0))));
}
void CyclingActivatorMenu_ShowNext(CyclingActivatorMenu* self)
{
    ve::RequireReceiver(self);
    ve::RequireReceiver(self->objects);
    // Steps forward and wraps: with three objects the index goes 0, 1, 2, 0. An empty list also
    // gives 0, and MenuShow then raises the index error.
    int32_t next = self->currentIndex + 1;
    if (next >= int32_t(managed::ArrayGetLengthOrZero(self->objects)))
        next = 0;
    MenuShow(self, next);
}

// Content for the current platform is switched on, and any other group is switched off.
void PlatformContentSwitch_OnEnable(PlatformContentSwitch* self) { PlatformContentSwitch_ApplyContentState(self, self->platformGroup == PlatformGroup::CurrentPlatform); }
void PlatformContentSwitch_ApplyContentState(PlatformContentSwitch* self, bool active)
{
    ve::RequireReceiver(self);
    // Empty entries are skipped here, unlike in the behaviours list below.
    for (size_t i = 0; i < managed::ArrayGetLengthOrZero(self->content); ++i)
        if (auto* object = static_cast<ve::GameObject*>(managed::ArrayGetRef(self->content, i)); object != nullptr)
            ve::GameObject_SetActive(object, active);
    // Switches the direct children and leaves this object itself active; deeper objects follow
    // their parents.
    if (self->includeChildren)
    {
        ve::Transform* own = ve::Component_get_transform(self);
        for (int32_t i = 0; i < ve::Transform_get_childCount(own); ++i)
            ve::GameObject_SetActive(ve::Component_get_gameObject(ve::Transform_GetChild(own, i)), active);
    }
    // Every behaviour entry must be set: an empty one raises the null-reference error.
    for (size_t i = 0; i < managed::ArrayGetLengthOrZero(self->behaviours); ++i)
        ve::Behaviour_set_enabled(static_cast<ve::Behaviour*>(managed::ArrayGetRef(self->behaviours, i)), active);
}

void EventSystemEnsurer_Awake(EventSystemEnsurer*)
{
    // Keeps the scene at one event system: if several ensurers wake, the later ones find the
    // holder made by the first. The search sees active objects only.
    if (ve::Object_op_Implicit(ve::Object_FindObjectOfType<ve::UI::EventSystem>()))
        return;
    ve::GameObject* holder = ve::GameObject_New(ActivationText(StandardAssets::kEnsuredEventSystemName));
    (void)ve::GameObject_AddComponent<ve::UI::EventSystem>(holder);
    // The flag makes the input module count as usable without its own check of the device.
    if (auto* module = ve::GameObject_AddComponent<ve::UI::StandaloneInputModule>(holder); module != nullptr)
        module->m_ForceModuleActive = true;
}

void SceneResetButton_Update(SceneResetButton*)
{
    // Asked every frame, since the virtual button has no callback here.
    if (VirtualInputManager_GetButtonDown(ActivationText(StandardAssets::kSceneResetButtonName)))
        ReloadFirstScene();
}

namespace
{
    void ShowFrameRate(FrameRateDisplay* self)
    {
        // The format must contain {0}: without it the search returns npos and replace throws.
        std::string shown = StandardAssets::kFrameRateFormat;
        shown.replace(shown.find("{0}"), 3, std::to_string(self->currentRate));
        ve::UI::Text_set_text(self->text, ActivationText(shown));
    }
}

void FrameRateDisplay_Start(FrameRateDisplay* self)
{
    // Uses real time, so slowing or pausing the game's time scale does not change the measured
    // rate.
    self->periodEnd = ve::Time_get_realtimeSinceStartup() + StandardAssets::kFrameRatePeriod;
    // The class declaration requires a Text beside this component, so the lookup has one to find.
    self->text = static_cast<ve::UI::Text*>(ve::Component_GetComponent(self, managed::ClassGetSystemType(ve::UI::TextClass())));
}
void FrameRateDisplay_Update(FrameRateDisplay* self)
{
    // The frame that closes a period is counted in that period.
    ++self->framesInPeriod;
    if (ve::Time_get_realtimeSinceStartup() > self->periodEnd)
    {
        // Divides by the nominal period, not by the time that really passed, and drops the
        // fraction: with a period of half a second, 31 frames show as 62.
        self->currentRate = int32_t(float(self->framesInPeriod) / StandardAssets::kFrameRatePeriod);
        // Each catch-up frame after a stall therefore counts as a single frame; with a period of
        // half a second it would show 2.
        self->framesInPeriod = 0;
        // The next period follows this one, whenever the frame came: after a stall a few frames in
        // a row each close one.
        self->periodEnd += StandardAssets::kFrameRatePeriod;
        ShowFrameRate(self);
    }
}

void AlphaHitFilter_Start(AlphaHitFilter* self)
{
    self->image = static_cast<ve::UI::ImageGraphic*>(ve::Component_GetComponent(self, managed::ClassGetSystemType(ve::UI::ImageClass())));
    // Each step is checked before the next, so a missing image, sprite or texture ends as "not
    // readable" and not as an error here.
    ve::Sprite* sprite = ve::Object_op_Implicit(self->image) ? ve::UI::Image_get_sprite(self->image) : nullptr;
    ve::Texture2D* texture = ve::Object_op_Implicit(sprite) ? ve::Sprite_get_texture(sprite) : nullptr;
    bool readable = ve::Object_op_Implicit(texture);
    if (readable)
    {
        // The pixels are thrown away: the read is a test, since a texture whose pixels the CPU
        // cannot reach raises an engine exception.
        try
        {
            (void)ve::Texture2D_GetPixels32(texture, 0);
        }
        catch (const managed::Raised& raised)
        {
            // Looked up on the first failure and kept for later ones.
            static managed::Class* s_EngineException = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "VeltoException");
            managed::Object* exception = raised.GetException();
            // Only the engine's own exception means an unreadable texture; any other passes on, as
            // does everything if that class is not found.
            if (s_EngineException == nullptr || !managed::ObjectIsInstanceOf(exception, s_EngineException))
                throw;
            ve::Debug_LogError(managed::ExceptionGetMessage(exception));
            readable = false;
        }
    }
    // Logged for a missing texture as well, and after the engine's own message when the read
    // failed. Start only reports: it stores no flag for AlphaHitFilter_IsHitValid.
    if (!readable)
        ve::Debug_LogError(ActivationText(StandardAssets::kAlphaHitFilterUnreadableText));
}

bool AlphaHitFilter_IsHitValid(AlphaHitFilter* self, ve::Vector2 screenPoint, ve::Camera* eventCamera)
{
    // Depends on the image that AlphaHitFilter_Start stored, and on its having a sprite with a
    // texture.
    ve::RectTransform* rect = ve::UI::Graphic_get_rectTransform(self->image);
    // Receives the point in the rect's own units, measured from its pivot; the call's success flag
    // is not used.
    ve::Vector2 local{0.0f, 0.0f};
    (void)ve::RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, screenPoint, eventCamera, local);
    const ve::Vector2 pivot = ve::RectTransform_get_pivot(rect);
    const ve::Rect bounds = ve::RectTransform_get_rect(rect);
    // Adding the pivot moves the origin to the lower left corner, as a fraction of the size: pivot
    // 0.5, width 200 and local x -50 give 0.25. This takes the sprite as stretched over the whole
    // rect.
    const float nx = pivot.x + local.x / bounds.width;
    const float ny = pivot.y + local.y / bounds.height;
    ve::Sprite* sprite = ve::UI::Image_get_sprite(self->image);
    ve::Texture2D* texture = ve::Sprite_get_texture(sprite);
    const ve::Rect area = ve::Sprite_get_rect(sprite);
    // The sprite may be one part of a larger texture, so the fraction is placed inside its area
    // first. With 0.25, an area starting at 64 and 128 wide, and a texture 256 wide, the result is
    // (64 + 32) / 256 = 0.375.
    const float u = (area.x + nx * area.width) / float(ve::Texture_get_width(texture));
    const float v = (area.y + ny * area.height) / float(ve::Texture_get_height(texture));
    // The alpha is blended from neighbouring pixels and must exceed the threshold; an equal value
    // is no hit.
    return ve::Texture2D_GetPixelBilinear(texture, u, v).a > StandardAssets::kAlphaHitThreshold;
}

void DeclareActivationUtilityClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    // For run-time state: kept out of the scene data, so it starts fresh in a loaded scene.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    // Each enum is declared before the class that has a field of its type, because that field
    // needs the finished class.
    auto triggerAction = DeclareEnum<TriggerAction>(image, "", "TriggerAction");
    for (auto [name, value] : {std::pair{"Broadcast", TriggerAction::Broadcast}, std::pair{"Replace", TriggerAction::Replace},
                               std::pair{"Activate", TriggerAction::Activate}, std::pair{"EnableBehaviour", TriggerAction::EnableBehaviour},
                               std::pair{"PlayAnimation", TriggerAction::PlayAnimation}, std::pair{"Deactivate", TriggerAction::Deactivate}})
        triggerAction.Constant(name, value, triggerAction.Get());
    auto activator = DeclareClass<TriggerActivator>(image, "", "TriggerActivator", behaviour);
    activator.FieldOf("action", &TriggerActivator::action, TypeRef{triggerAction.Get()});
    activator.Field("target", &TriggerActivator::target);
    activator.Field("source", &TriggerActivator::source);
    activator.Field("remainingTriggers", &TriggerActivator::remainingTriggers);
    activator.Field("fireEveryTime", &TriggerActivator::fireEveryTime);
    // Registered as the managed constructor, so the defaults are in place before stored scene
    // values replace them.
    activator.InstanceMethod<&ActivatorCtor>(".ctor");
    // Private is enough for engine messages such as this one, which are found by name.
    activator.InstanceMethod<&TriggerActivator_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    activator.InstanceMethod<&TriggerActivator_Fire>("Fire");

    // Plain data, not a behaviour; the serializable flag lets it be stored inside the replacer.
    // Entry, list and replacer are declared in this order because each one's field needs the class
    // before it.
    auto replacement = DeclareClass<ShaderReplacement>(image, "", "ShaderReplacement", nullptr, kClassPublic | kClassSerializable);
    replacement.Field("fromShader", &ShaderReplacement::fromShader);
    replacement.Field("toShader", &ShaderReplacement::toShader);
    auto replacementList = DeclareClass<ShaderReplacementList>(image, "", "ShaderReplacementList", nullptr, kClassPublic | kClassSerializable);
    replacementList.FieldOf("items", &ShaderReplacementList::items, ArrayOf(replacement.Get()));
    replacementList.InstanceMethod<&ReplacementListCtor>(".ctor");
    auto replacer = DeclareClass<MobileShaderReplacer>(image, "", "MobileShaderReplacer", behaviour);
    replacer.FieldOf("replacements", &MobileShaderReplacer::replacements, TypeRef{replacementList.Get()});
    replacer.InstanceMethod<&ReplacerCtor>(".ctor");
    replacer.InstanceMethod<&MobileShaderReplacer_Start>("Start", kMethodPrivate);

    auto timedAction = DeclareEnum<TimedAction>(image, "", "TimedAction");
    for (auto [name, value] : {std::pair{"Activate", TimedAction::Activate}, std::pair{"Deactivate", TimedAction::Deactivate},
                               std::pair{"Destroy", TimedAction::Destroy}, std::pair{"ReloadScene", TimedAction::ReloadScene},
                               std::pair{"DoNothing", TimedAction::DoNothing}})
        timedAction.Constant(name, value, timedAction.Get());
    // Follows the same pattern as the shader classes: entry, then set, then the behaviour that
    // holds it.
    auto entry = DeclareClass<TimedEntry>(image, "", "TimedEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("target", &TimedEntry::target);
    entry.FieldOf("action", &TimedEntry::action, TypeRef{timedAction.Get()});
    entry.Field("delay", &TimedEntry::delay);
    auto entrySet = DeclareClass<TimedEntrySet>(image, "", "TimedEntrySet", nullptr, kClassPublic | kClassSerializable);
    entrySet.FieldOf("list", &TimedEntrySet::list, ArrayOf(entry.Get()));
    entrySet.InstanceMethod<&EntrySetCtor>(".ctor");
    auto timed = DeclareClass<TimedActionList>(image, "", "TimedActionList", behaviour);
    timed.FieldOf("entries", &TimedActionList::entries, TypeRef{entrySet.Get()});
    timed.InstanceMethod<&TimedListCtor>(".ctor");
    timed.InstanceMethod<&TimedActionList_Awake>("Awake", kMethodPrivate);

    auto menu = DeclareClass<CyclingActivatorMenu>(image, "", "CyclingActivatorMenu", behaviour);
    menu.Field("label", &CyclingActivatorMenu::label);
    menu.FieldOf("objects", &CyclingActivatorMenu::objects, ArrayOf(ClassOf<ve::GameObject>()));
    // Not stored with the scene, as OnEnable sets it to 0 anyway.
    menu.Field("currentIndex", &CyclingActivatorMenu::currentIndex, kState);
    menu.InstanceMethod<&CyclingActivatorMenu_OnEnable>("OnEnable", kMethodPrivate);
    menu.InstanceMethod<&CyclingActivatorMenu_ShowNext>("ShowNext");

    auto group = DeclareEnum<PlatformGroup>(image, "", "PlatformGroup");
    group.Constant("OtherPlatforms", PlatformGroup::OtherPlatforms, group.Get());
    group.Constant("CurrentPlatform", PlatformGroup::CurrentPlatform, group.Get());
    auto platformSwitch = DeclareClass<PlatformContentSwitch>(image, "", "PlatformContentSwitch", behaviour);
    platformSwitch.FieldOf("platformGroup", &PlatformContentSwitch::platformGroup, TypeRef{group.Get()});
    platformSwitch.FieldOf("content", &PlatformContentSwitch::content, ArrayOf(ClassOf<ve::GameObject>()));
    platformSwitch.FieldOf("behaviours", &PlatformContentSwitch::behaviours, ArrayOf(ClassOf<ve::MonoBehaviour>()));
    platformSwitch.Field("includeChildren", &PlatformContentSwitch::includeChildren);
    platformSwitch.InstanceMethod<&SwitchCtor>(".ctor");
    platformSwitch.InstanceMethod<&PlatformContentSwitch_OnEnable>("OnEnable", kMethodPrivate);
    platformSwitch.InstanceMethod<&PlatformContentSwitch_ApplyContentState>("ApplyContentState");

    auto ensurer = DeclareClass<EventSystemEnsurer>(image, "", "EventSystemEnsurer", behaviour);
    ensurer.InstanceMethod<&EventSystemEnsurer_Awake>("Awake", kMethodPrivate);

    // The reset button stands on an on-screen image.
    auto reset = DeclareClass<SceneResetButton>(image, "", "SceneResetButton", behaviour);
    // Makes the engine add an Image along with this component, although the code here does not
    // read it.
    reset.Attribute(ve::RequireComponentClass(), {AttributeArgument(ve::UI::ImageClass())});
    reset.InstanceMethod<&SceneResetButton_Update>("Update", kMethodPrivate);

    auto rate = DeclareClass<FrameRateDisplay>(image, "", "FrameRateDisplay", behaviour);
    rate.Attribute(ve::RequireComponentClass(), {AttributeArgument(ve::UI::TextClass())});
    rate.Field("framesInPeriod", &FrameRateDisplay::framesInPeriod, kState);
    rate.Field("periodEnd", &FrameRateDisplay::periodEnd, kState);
    rate.Field("currentRate", &FrameRateDisplay::currentRate, kState);
    rate.FieldOf("text", &FrameRateDisplay::text, TypeRef{ve::UI::TextClass()}, kState);
    rate.InstanceMethod<&FrameRateDisplay_Start>("Start", kMethodPrivate);
    rate.InstanceMethod<&FrameRateDisplay_Update>("Update", kMethodPrivate);

    auto filter = DeclareClass<AlphaHitFilter>(image, "", "AlphaHitFilter", behaviour);
    // Canvas raycasts ask components with this interface whether a point counts, so without it the
    // alpha test would not be called.
    filter.Implements(ve::ICanvasRaycastFilterClass());
    filter.FieldOf("image", &AlphaHitFilter::image, TypeRef{ve::UI::ImageClass()}, kState);
    filter.InstanceMethod<&AlphaHitFilter_Start>("Start", kMethodPrivate);
    // The managed name is the interface's and differs from the native one; it must be public and
    // virtual to fill the interface's slot.
    filter.InstanceMethod<&AlphaHitFilter_IsHitValid>("IsRaycastLocationValid", kMethodPublic | kMethodVirtual);
}
