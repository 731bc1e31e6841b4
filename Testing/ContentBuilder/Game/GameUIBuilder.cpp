/*
 * Builds UI objects in two stages. First, rects, images, texts, buttons and sliders are appended
 * to the scene description, and callers refer to them by the index they get back. References
 * between objects cannot be set at that point, so buttons, sliders and event triggers leave a link
 * function that looks up the made objects by those same indexes and writes managed fields through
 * native layouts or field offsets. The colour pass then works on made objects: it reads the
 * graphic colours already stored in the instances and derives the highlight and press tints from
 * them. Where the toolkit's classes are not compiled in, the links and the colour pass do nothing
 * and report no failure.
 */
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Navigation.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The button's target graphic and, with a receiver, its click call (one with an int
        // argument when the argument is not negative).
        bool WireButton(managed::Object* button, managed::Object* image, managed::Object* receiver, const char* method, int32_t intArgument,
                        const std::string& name, std::string& error)
        {
            // Both fields are looked up before anything is written, so a class lacking either one
            // leaves the button untouched.
            managed::Field* graphicField = managed::ClassGetFieldFromName(managed::ObjectGetClass(button), "m_TargetGraphic");
            managed::Field* clickField = managed::ClassGetFieldFromName(managed::ObjectGetClass(button), "m_OnClick");
            if (graphicField == nullptr || clickField == nullptr)
            {
                error = "the button class has no target graphic or click event";
                return false;
            }
            // Field offsets count from the start of the managed object, so the base address plus
            // the offset is the field's own slot.
            char* base = reinterpret_cast<char*>(button);
            *reinterpret_cast<managed::Object**>(base + managed::FieldGetOffset(graphicField)) = image;
            // Without a receiver the button still gets its target graphic, which is what its tints
            // are shown on; the click event stays as it was.
            if (receiver == nullptr)
                return true;
            managed::Object* click = *reinterpret_cast<managed::Object**>(base + managed::FieldGetOffset(clickField));
            // Mode 1 stores a call without an argument, mode 3 one with an int. So intArgument -1
            // gives mode 1, while 0 gives mode 3 and is passed on as a real argument.
            auto* call = reinterpret_cast<ve::Events::PersistentCall*>(AddStoredCall(click, receiver, method, intArgument < 0 ? 1 : 3));
            // The argument holder matters only for an int call, so a call without an argument is
            // accepted even if it has none.
            if (call == nullptr || (intArgument >= 0 && call->m_Arguments == nullptr))
            {
                error = "cannot store the click call of " + name;
                return false;
            }
            if (intArgument >= 0)
                call->m_Arguments->m_IntArgument = intArgument;
            return true;
        }

        // The event trigger's entries, one per event id, each calling the target's method without an
        // argument.
        bool StoreTriggerEntries(managed::Object* trigger, managed::Object* target, const std::vector<std::pair<int32_t, const char*>>& calls)
        {
            // A null trigger takes the same exit as a class without the field, so callers need not
            // test for it first.
            managed::Field* delegates = trigger != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(trigger), "m_Delegates") : nullptr;
            if (delegates == nullptr)
                return false;
            // The list's class comes from the field's declared type and the entry's class from its
            // generic argument, so both fit the field without being named here.
            managed::Class* listClass = managed::ClassFromType(managed::FieldGetType(delegates));
            managed::Class* entryClass = managed::ClassGetGenericArgument(listClass, 0);
            managed::Object* exception = nullptr;
            // The list stays local until all entries are in it. A failure on the way returns
            // before the trigger's field is written, so the trigger never holds half a list.
            managed::Object* list = managed::ObjectNewAndConstruct(listClass, &exception);
            if (exception != nullptr || list == nullptr)
                return false;
            for (const auto& [id, method] : calls)
            {
                managed::Object* entry = managed::ObjectNewAndConstruct(entryClass, &exception);
                managed::Field* idField = entry != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(entry), "eventID") : nullptr;
                managed::Field* callbackField = entry != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(entry), "callback") : nullptr;
                // The exception is tested together with the fields: a constructor that threw must
                // not have its entry filled.
                if (exception != nullptr || idField == nullptr || callbackField == nullptr)
                    return false;
                char* base = reinterpret_cast<char*>(entry);
                *reinterpret_cast<int32_t*>(base + managed::FieldGetOffset(idField)) = id;
                // The callback event is read out of the entry just constructed, and the call is
                // added to that event in place.
                if (AddStoredCall(*reinterpret_cast<managed::Object**>(base + managed::FieldGetOffset(callbackField)), target, method, 1) == nullptr)
                    return false;
                // An entry is a reference type, so the argument array holds the object pointer
                // itself rather than the address of a variable holding it.
                void* args[] = {entry};
                (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(listClass, "Add", 1), list, args, &exception);
                if (exception != nullptr)
                    return false;
            }
            *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(trigger) + managed::FieldGetOffset(delegates)) = list;
            return true;
        }

        // The object is (under) the HUD's screen.
        bool UnderHud(GameObject* go)
        {
            const std::string hud = std::string(GameNames::kHudScreen) + "Screen";
            // The walk starts at the object itself, so the screen's root counts as under the HUD
            // too, and ends after the topmost parent. The match is on the whole name.
            for (Transform* t = go->QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
                if (hud == t->GetGameObject().GetName())
                    return true;
            return false;
        }

        // The event trigger's ids of a pointer press and release.
        constexpr int32_t kPointerDownEvent = 2;
        constexpr int32_t kPointerUpEvent = 3;
    }

    // Divides the wanted look by the graphic's own colour, because the tint is multiplied with it.
    // Red 0.5 should show 0.5 + (1 - 0.5) * 0.7 = 0.85, so its highlight tint is 1.7 and its
    // pressed tint 1.02. Red 0.05 would reach 0.715 but is capped at 0.05 * 8 = 0.4, a tint of 8.
    GameSelectionTints GameSelectionTintsOf(const float graphic[3])
    {
        GameSelectionTints tints{};
        for (int c = 0; c < 3; ++c)
        {
            // The limit 0.02 is the one GameHighlightedChannel uses and must stay equal to it. It
            // also keeps a zero channel out of the division; such a channel gets the neutral tint
            // 1.
            tints.highlighted[c] = graphic[c] > 0.02f ? GameHighlightedChannel(graphic[c], c) / graphic[c] : 1.0f;
            tints.pressed[c] = tints.highlighted[c] * kGamePressedShade;
        }
        return tints;
    }

    // Reads each graphic's colour from its instance, so the scripts' fields must have been set
    // before this runs. Running it again gives the same result, since the tints come from the
    // graphic's colour and not from the earlier colour block.
    void GiveGameSelectionColours(const GameSceneObjects& made)
    {
        managed::Class* selectableClass = ve::UI::SelectableClass();
        if (selectableClass == nullptr)
            return;  // the toolkit's classes are not compiled into this builder
        for (GameObject* go : made.gameObjects)
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
            {
                // The component list mixes engine components with scripts, so this test has to
                // come before the cast to MonoBehaviour.
                if (!MonoBehaviour::IsObjectMonoBehaviour(go->GetComponentPtrAtIndex(i)))
                    continue;
                managed::Object* instance = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i))->GetInstance();
                // A script component can be without an instance. The subclass test also guards the
                // cast below, which is valid only for objects laid out as a Selectable.
                if (instance == nullptr || !managed::ClassIsSubclassOf(managed::ObjectGetClass(instance), selectableClass))
                    continue;
                auto* selectable = reinterpret_cast<ve::UI::Selectable*>(instance);
                auto* graphic = selectable->m_TargetGraphic;
                if (graphic == nullptr)
                    graphic = reinterpret_cast<ve::UI::Graphic*>(GameScriptInstanceOn(go, "Image"));
                // With no graphic at all the control counts as white, which highlights to 1, 0.86
                // and 0.44.
                const float own[3] = {graphic != nullptr ? graphic->m_Color.r : 1.0f, graphic != nullptr ? graphic->m_Color.g : 1.0f,
                                      graphic != nullptr ? graphic->m_Color.b : 1.0f};
                const GameSelectionTints tints = GameSelectionTintsOf(own);
                ve::UI::ColorBlock colours = ve::UI::ColorBlock_get_defaultColorBlock();
                colours.m_NormalColor = ve::Color{1, 1, 1, 1};
                // Channels above 1 are intended here: they brighten a dark graphic, and clamping
                // them to 1 would lose the highlight.
                colours.m_HighlightedColor = ve::Color{tints.highlighted[0], tints.highlighted[1], tints.highlighted[2], 1};
                colours.m_PressedColor = ve::Color{tints.pressed[0], tints.pressed[1], tints.pressed[2], 1};
                selectable->m_Colors = colours;
                // The HUD's controls are pressed, not selected: the run's keys steer rather than
                // move a selection, and a tapped button would otherwise stay lit in the gold.
                if (UnderHud(go))
                    selectable->m_Navigation.m_Mode = ve::UI::NavigationMode::None;
            }
    }

    // Both anchors are set to one point, replacing GameRect's stretched default, so size is the
    // plain width and height; the default middle pivot makes x and y the rect's centre. In a
    // parent 750 wide, x = 375 is the middle, and with centred set x = 0 is.
    int GameUIBuilder::Rect(int parent, const std::string& name, float x, float y, float width, float height, bool active, bool centred)
    {
        GameSceneObject object;
        object.name = name;
        object.parent = parent;
        object.rect = true;
        object.rectPlaced = true;
        const float anchor = centred ? 0.5f : 0.0f;
        object.rectPlace.anchorMin = object.rectPlace.anchorMax = Vector2f(anchor, anchor);
        object.rectPlace.size = Vector2f(width, height);
        object.rectPlace.position = Vector2f(x, y);
        object.active = active;
        return m_Scene.Add(object);
    }

    int GameUIBuilder::Image(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], bool raycast,
                             bool active, bool centred)
    {
        const int index = Rect(parent, name, x, y, width, height, active, centred);
        // Looked up after Rect has added the object. Adding another object can move the list's
        // elements, so a reference from At must not be kept across a further add.
        GameSceneObject& object = At(index);
        object.canvasRenderer = true;
        GameScript image = GameScriptOf(m_Assets, "VeltoEngine.UI.Image");
        // The colour is copied into a value here because the function below runs later, when the
        // caller's array may be gone.
        const ve::Color c = {colour[0], colour[1], colour[2], colour[3]};
        // Runs only when the script's class is loaded, which is why the instance is used without a
        // null test.
        image.fields = [c, raycast](MonoBehaviour& behaviour) {
            auto* graphic = reinterpret_cast<ve::UI::Graphic*>(behaviour.GetInstance());
            graphic->m_Color = c;
            graphic->m_RaycastTarget = raycast;
        };
        object.scripts.push_back(image);
        return index;
    }

    int GameUIBuilder::Text(int parent, const std::string& name, float x, float y, float width, float height, bool active)
    {
        const int index = Rect(parent, name, x, y, width, height, active);
        GameSceneObject& object = At(index);
        object.canvasRenderer = true;
        object.scripts.push_back(GameLabelScript(m_Assets));
        return index;
    }

    // Forwards to the overload with an alignment, so the two differ in nothing but the fixed
    // middle alignment.
    int GameUIBuilder::Words(int parent, const std::string& name, float x, float y, float width, float height, const std::string& words, int32_t size,
                             const float* colour)
    {
        return Words(parent, name, x, y, width, height, words, size, colour, ve::TextAnchor::MiddleCenter);
    }

    int GameUIBuilder::Words(int parent, const std::string& name, float x, float y, float width, float height, const std::string& words, int32_t size,
                             const float* colour, ve::TextAnchor alignment)
    {
        const int index = Rect(parent, name, x, y, width, height);
        GameSceneObject& object = At(index);
        object.canvasRenderer = true;
        // A colour that is given must have four channels, alpha included. It is copied here, so
        // the pointer need not outlive the call.
        const ve::Color tint = colour != nullptr ? ve::Color{colour[0], colour[1], colour[2], colour[3]} : ve::Color{1, 1, 1, 1};
        object.scripts.push_back(GameWordsScript(m_Assets, words, size, alignment, tint));
        return index;
    }

    // No words are passed to the script, just the size and alignment; unlike Words, it can be
    // added inactive.
    int GameUIBuilder::Figure(int parent, const std::string& name, float x, float y, float width, float height, int32_t size, ve::TextAnchor alignment,
                              bool active)
    {
        const int index = Rect(parent, name, x, y, width, height, active);
        GameSceneObject& object = At(index);
        object.canvasRenderer = true;
        object.scripts.push_back(GameSizedLabelScript(m_Assets, size, alignment));
        return index;
    }

    // First adds the words with a rect of size zero, then stretches the anchors to the parent's
    // corners. Size counts as an addition to the anchored span, so zero means exactly the parent's
    // rect: in a button of 200 by 80 the caption is 200 by 80 and follows later changes of that
    // size.
    int GameUIBuilder::Caption(int parent, const std::string& words, int32_t size, const float* colour)
    {
        // The name is joined into a new string before the object is added, so it does not depend
        // on the parent's place in the list.
        const int index = Words(parent, At(parent).name + "Caption", 0, 0, 0, 0, words, size, colour);
        GameRect& place = At(index).rectPlace;
        place.anchorMin = Vector2f(0, 0);
        place.anchorMax = Vector2f(1, 1);
        return index;
    }

    int GameUIBuilder::Button(int parent, const std::string& name, float x, float y, float width, float height, const float colour[4], int target,
                              const char* targetClass, const char* method, int32_t intArgument)
    {
        const int index = Image(parent, name, x, y, width, height, colour, true);
        // The button's own index exists only once Image has returned, so kOwnObject is resolved
        // here and the link sees a plain index.
        if (target == kOwnObject)
            target = index;
        GameSceneObject& object = At(index);
        object.scripts.push_back(GameScriptOf(m_Assets, "VeltoEngine.UI.Button"));
        const std::string buttonName = name;
        // The link runs after the description is complete and does not use the builder. The name
        // is copied, but targetClass and method are kept as bare pointers, so they must stay valid
        // until then, as string literals do.
        object.link = [index, target, targetClass, method, buttonName, intArgument](const GameSceneObjects& made, GameObject&, std::string& error) {
            GameObject* go = made.gameObjects[size_t(index)];
            managed::Object* button = GameScriptInstanceOn(go, "Button");
            managed::Object* image = GameScriptInstanceOn(go, "Image");
            if (button == nullptr || image == nullptr)
                return true;  // the toolkit's classes are not compiled into this builder
            // kNoReceiver is the negative target left after kOwnObject was resolved; this exit
            // also keeps it from being used as an index below.
            if (target < 0)
                return WireButton(button, image, nullptr, nullptr, intArgument, buttonName, error);
            managed::Object* receiver = GameScriptInstanceOn(made.gameObjects[size_t(target)], targetClass);
            if (receiver == nullptr)
            {
                error = "the button " + buttonName + " has no " + targetClass + " to call";
                return false;
            }
            return WireButton(button, image, receiver, method, intArgument, buttonName, error);
        };
        return index;
    }

    // Works on an object already in the list and keeps the link it has, so it can follow Button on
    // the same index. The target must be a real index, since kOwnObject and kNoReceiver are
    // resolved in Button alone. The class and method names must stay valid until the link runs.
    void GameUIBuilder::PressAndRelease(int index, int target, const char* targetClass, const char* pressMethod, const char* releaseMethod)
    {
        At(index).scripts.push_back(GameScriptOf(m_Assets, "VeltoEngine.UI.EventTrigger"));
        const std::string name = At(index).name;
        // Moved out first because the new link takes its place. An object without a link gives an
        // empty function, which is tested before the call.
        auto before = std::move(At(index).link);
        At(index).link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
            // The earlier link goes first, and its failure and reason are passed on unchanged.
            if (before && !before(made, go, error))
                return false;
            managed::Object* trigger = GameScriptInstanceOn(made.gameObjects[size_t(index)], "EventTrigger");
            if (trigger == nullptr)
                return true;  // the toolkit's classes are not compiled into this builder
            managed::Object* receiver = GameScriptInstanceOn(made.gameObjects[size_t(target)], targetClass);
            if (receiver == nullptr || !StoreTriggerEntries(trigger, receiver, {{kPointerDownEvent, pressMethod}, {kPointerUpEvent, releaseMethod}}))
            {
                error = "cannot store the press and release calls of " + name;
                return false;
            }
            return true;
        };
    }

    int GameUIBuilder::Slider(int parent, const std::string& name, float x, float y, float width, float height, float minimum, float maximum,
                              float value, int target, const char* targetClass, const char* method)
    {
        static const float kTrack[4] = {0.25f, 0.25f, 0.3f, 1};
        static const float kHandle[4] = {0.8f, 0.8f, 0.85f, 1};
        const int index = Image(parent, name, x, y, width, height, kTrack, true);
        // Positions count from the track's bottom left, so half its width and height is its
        // middle: on a 400 by 40 track the handle sits at 200, 20 and is 20 wide and 40 high. It
        // does not take the pointer, so presses land on the track's image.
        const int handle = Image(index, name + "Handle", width * 0.5f, height * 0.5f, height * 0.5f, height, kHandle);
        // The track is looked up afresh because adding the handle may have moved the list.
        At(index).scripts.push_back(GameScriptOf(m_Assets, "VeltoEngine.UI.Slider"));
        const std::string sliderName = name;
        // Captures by value, including both indexes and the bare class and method name pointers,
        // which must outlive the description's links. The target must be a real index here.
        At(index).link = [=](const GameSceneObjects& made, GameObject&, std::string& error) {
            GameObject* go = made.gameObjects[size_t(index)];
            auto* slider = reinterpret_cast<ve::UI::Slider*>(GameScriptInstanceOn(go, "Slider"));
            managed::Object* image = GameScriptInstanceOn(go, "Image");
            if (slider == nullptr || image == nullptr)
                return true;  // the toolkit's classes are not compiled into this builder
            managed::Object* receiver = GameScriptInstanceOn(made.gameObjects[size_t(target)], targetClass);
            if (receiver == nullptr)
            {
                error = "the slider " + sliderName + " has no " + targetClass + " to call";
                return false;
            }
            // The slider's field holds a managed reference, so the native transform is passed
            // through its scripting wrapper. The cast to a rect transform holds because the handle
            // was added through Rect.
            slider->m_HandleRect = reinterpret_cast<ve::RectTransform*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(handle)]->QueryComponent<Transform>()));
            slider->m_Direction = ve::UI::SliderDirection::LeftToRight;
            // The fields are written directly, so no setter clamps the value or raises the change
            // event; the caller has to pass a value between minimum and maximum.
            slider->m_MinValue = minimum;
            slider->m_MaxValue = maximum;
            slider->m_Value = value;
            slider->m_TargetGraphic = reinterpret_cast<ve::UI::Graphic*>(image);
            // Mode 1 again: the method is called without being handed the slider's new value.
            if (AddStoredCall(reinterpret_cast<managed::Object*>(slider->m_OnValueChanged), receiver, method, 1) == nullptr)
            {
                error = "cannot store the value call of " + sliderName;
                return false;
            }
            return true;
        };
        return index;
    }
}
