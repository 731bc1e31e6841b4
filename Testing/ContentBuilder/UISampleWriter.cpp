/*
 * Builds a sample UI level from native objects that a caller-supplied factory makes: canvases,
 * plain controls, masks, a layout panel with input controls, and an event system. Each building
 * helper assembles a game object, links it under its parent and hands it and its components to the
 * level under consecutive ids from one shared counter. AddUISampleControls drives the work: it
 * needs an existing canvas, adds a second one for the layout, and after the hierarchy stands it
 * fills the managed fields of the script instances by name, through raw addresses. Parents gain
 * children and behaviours gain field values after AddObject took them, so the code counts on the
 * level reading their content later than that call.
 */
#include "Testing/ContentBuilder/UISampleWriter.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Runtime/Transform/Transform.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // Writes one canvas object and advances localID by one for each object written. With localID
    // 100 on entry the game object gets 100, the rect transform 101 and the canvas 102, and the
    // caller continues at 103. canvasTransform may be null; otherwise it receives the rect
    // transform under which controls can be parented.
    bool AddUISampleCanvas(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                           std::string& error, Transform** canvasTransform, const char* name)
    {
        GameObject* canvasObject = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        RectTransform* rect = static_cast<RectTransform*>(make(TYPEOF(RectTransform)));
        UI::Canvas* canvas = static_cast<UI::Canvas*>(make(UI::Canvas::GetClassTypeRecord()));
        // Tested before anything reaches the level, so a failure here leaves both the level and
        // localID as they were.
        if (canvasObject == nullptr || rect == nullptr || canvas == nullptr)
        {
            error = "the canvas classes are not registered";
            return false;
        }
        canvasObject->SetName(name);
        canvasObject->SetLayer(5);  // "UI"
        rect->Reset();
        canvasObject->AddComponentInternal(rect);
        // A screen-space overlay canvas of scale factor 1: its rect follows the screen from the first
        // frame on.
        canvas->Reset();
        canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        canvas->SetScaleFactor(1.0f);
        canvas->SetEnabledFlagInternal(true);
        canvasObject->AddComponentInternal(canvas);
        // Set once the components are in place. A component added to an already active object
        // would be woken at that moment, which is what NewBehaviour avoids as well.
        canvasObject->SetActiveFlagInternal(true);
        if (canvasTransform != nullptr)
            *canvasTransform = rect;
        level.AddObject(*canvasObject, localID++);
        // Covers the components present at this moment. A behaviour attached to the canvas
        // afterwards, such as a raycaster or a scaler, has no id yet and needs its own AddObject
        // call.
        for (size_t i = 0; i < canvasObject->GetComponentCount(); ++i)
            level.AddObject(*canvasObject->GetComponentPtrAtIndex(i), localID++);
        return true;
    }

    // Ties each script slot of UISampleControls to the class that fills it. A row starts with a
    // pointer to member, so a caller can loop over the table and assign the slots without naming
    // them one by one; then come namespace, class, assembly and the script's local id. A new
    // script slot needs a row here and, where it is required, a null test in the function that
    // uses it.
    const std::vector<UISampleScript>& UISampleScripts()
    {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid.
        static const std::vector<UISampleScript> scripts = {
            {&UISampleControls::imageScript, kSampleNamespace, kSampleImageClass, kSampleAssembly, kSampleImageScriptLocalID},
            {&UISampleControls::labelScript, kSampleNamespace, kSampleLabelClass, kSampleAssembly, kSampleLabelScriptLocalID},
            {&UISampleControls::eventSystemScript, "VeltoEngine.UI", "EventSystem", "VeltoEngine.UI.dll", kEventSystemScriptLocalID},
            {&UISampleControls::inputModuleScript, "VeltoEngine.UI", "StandaloneInputModule", "VeltoEngine.UI.dll", kInputModuleScriptLocalID},
            {&UISampleControls::raycasterScript, "VeltoEngine.UI", "GraphicRaycaster", "VeltoEngine.UI.dll", kGraphicRaycasterScriptLocalID},
            {&UISampleControls::triggerScript, "VeltoEngine.UI", "EventTrigger", "VeltoEngine.UI.dll", kEventTriggerScriptLocalID},
            {&UISampleControls::graphicImageScript, "VeltoEngine.UI", "Image", "VeltoEngine.UI.dll", kImageScriptLocalID},
            {&UISampleControls::rawImageScript, "VeltoEngine.UI", "RawImage", "VeltoEngine.UI.dll", kRawImageScriptLocalID},
            {&UISampleControls::maskScript, "VeltoEngine.UI", "Mask", "VeltoEngine.UI.dll", kMaskScriptLocalID},
            {&UISampleControls::rectMaskScript, "VeltoEngine.UI", "RectMask2D", "VeltoEngine.UI.dll", kRectMaskScriptLocalID},
            {&UISampleControls::sampleScript, kSampleNamespace, kUISampleScriptClass, kSampleAssembly, kUISampleScriptLocalID},
            {&UISampleControls::textScript, "VeltoEngine.UI", "Text", "VeltoEngine.UI.dll", kTextScriptLocalID},
            {&UISampleControls::verticalGroupScript, "VeltoEngine.UI", "VerticalLayoutGroup", "VeltoEngine.UI.dll", kVerticalLayoutGroupScriptLocalID},
            {&UISampleControls::contentFitterScript, "VeltoEngine.UI", "ContentSizeFitter", "VeltoEngine.UI.dll", kContentSizeFitterScriptLocalID},
            {&UISampleControls::canvasScalerScript, "VeltoEngine.UI", "CanvasScaler", "VeltoEngine.UI.dll", kCanvasScalerScriptLocalID},
            {&UISampleControls::buttonScript, "VeltoEngine.UI", "Button", "VeltoEngine.UI.dll", kButtonScriptLocalID},
            {&UISampleControls::toggleScript, "VeltoEngine.UI", "Toggle", "VeltoEngine.UI.dll", kToggleScriptLocalID},
            {&UISampleControls::sliderScript, "VeltoEngine.UI", "Slider", "VeltoEngine.UI.dll", kSliderScriptLocalID},
            {&UISampleControls::layoutElementScript, "VeltoEngine.UI", "LayoutElement", "VeltoEngine.UI.dll", kLayoutElementScriptLocalID},
            {&UISampleControls::scrollRectScript, "VeltoEngine.UI", "ScrollRect", "VeltoEngine.UI.dll", kScrollRectScriptLocalID},
            {&UISampleControls::scrollbarScript, "VeltoEngine.UI", "Scrollbar", "VeltoEngine.UI.dll", kScrollbarScriptLocalID},
            {&UISampleControls::inputFieldScript, "VeltoEngine.UI", "InputField", "VeltoEngine.UI.dll", kInputFieldScriptLocalID},
        };
        return scripts;
    }

    namespace
    {
        // Gives the address of a field inside a managed object, or null when its class has no
        // field of that name. The offset counts from the start of the object, so a field at offset
        // 24 lies at object + 24. The object itself must not be null; FieldOf further down is the
        // variant that accepts null. Callers cast the address to the field's type, and nothing
        // checks that the two agree.
        char* MemberOf(managed::Object* object, const char* name)
        {
            managed::Field* member = managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name);
            return member != nullptr ? reinterpret_cast<char*>(object) + managed::FieldGetOffset(member) : nullptr;
        }
    }

    // Appends a persistent call to a managed event: a new record with target, method name and mode
    // goes into the event's listener list. Returns the record, or null when the event is null, the
    // class or the list holder is missing, or managed code throws. The callers below use mode 0 to
    // pass the event's own value on to the method and mode 1 for a call without an argument.
    managed::Object* AddStoredCall(managed::Object* event, managed::Object* target, const char* methodName, int32_t mode)
    {
        managed::Class* recordClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine.Events", "PersistentCall");
        // This is the address of the field, not the object in it; the field is dereferenced
        // further down to reach the listener group.
        char* storedListeners = event != nullptr ? MemberOf(event, "m_StoredListeners") : nullptr;
        if (recordClass == nullptr || storedListeners == nullptr)
            return nullptr;
        managed::Object* exception = nullptr;
        // The constructor runs before the fields are written, so the target, name and mode set
        // below replace whatever defaults it stored.
        managed::Object* record = managed::ObjectNewAndConstruct(recordClass, &exception);
        if (exception != nullptr || record == nullptr)
            return nullptr;
        *reinterpret_cast<managed::Object**>(MemberOf(record, "m_TargetObject")) = target;
        *reinterpret_cast<managed::String**>(MemberOf(record, "m_MethodName")) = managed::StringNew(methodName);
        *reinterpret_cast<int32_t*>(MemberOf(record, "m_Mode")) = mode;
        // Two references are followed here: the event's m_StoredListeners field leads to the group
        // object, and the group's m_ListenerRecords field leads to the list that takes the record.
        managed::Object* records = *reinterpret_cast<managed::Object**>(MemberOf(*reinterpret_cast<managed::Object**>(storedListeners), "m_ListenerRecords"));
        // The parameter of Add is a reference type, so the argument array holds the object pointer
        // itself and not the address of a variable that contains it.
        void* args[] = {record};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::ObjectGetClass(records), "Add", 1), records, args, &exception);
        // The variable is known to be null after the constructor check, so a value here can come
        // only from Add.
        return exception == nullptr ? record : nullptr;
    }

    namespace
    {
        // The field of the script instance, by name (null without it).
        void* FieldOf(ScriptingObjectPtr instance, const char* name)
        {
            // A null instance is accepted and yields null, as does an unknown name. Callers can
            // therefore look up several fields in a row and test all the results together, which
            // also covers the case where the script has no managed instance.
            managed::Field* field = instance != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), name) : nullptr;
            return field != nullptr ? reinterpret_cast<char*>(instance) + managed::FieldGetOffset(field) : nullptr;
        }

        // A child of the canvas with a rect transform, a canvas renderer and the script, at the
        // anchor and pivot, the size and the anchored position.
        MonoBehaviour* AddControl(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                                  Transform& canvas, const char* name, MonoScript& script, const Vector2f& corner, const Vector2f& size,
                                  const Vector2f& position)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            RectTransform* rect = static_cast<RectTransform*>(make(TYPEOF(RectTransform)));
            UI::CanvasRenderer* renderer = static_cast<UI::CanvasRenderer*>(make(UI::CanvasRenderer::GetClassTypeRecord()));
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
            // Nothing has been written or linked yet at this point, so null means that neither the
            // level, localID nor the parent has changed.
            if (go == nullptr || rect == nullptr || renderer == nullptr || behaviour == nullptr)
                return nullptr;
            go->SetName(name);
            go->SetLayer(5);  // "UI"
            rect->Reset();
            go->AddComponentInternal(rect);
            // Both anchors and the pivot share one point, so the rect does not stretch with its
            // parent: the size delta is the plain size, and the position is the distance between
            // that point of the control and the same point of the parent. With corner (0, 1), size
            // (100, 50) and position (0, 0) the control fills the 100 by 50 units at the parent's
            // top left.
            rect->SetAnchorMin(corner);
            rect->SetAnchorMax(corner);
            rect->SetPivot(corner);
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
            renderer->Reset();
            go->AddComponentInternal(renderer);
            behaviour->Reset();
            // The script is referred to by its instance id, and it is set after Reset so that the
            // reset cannot clear it.
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            go->AddComponentInternal(behaviour);
            go->SetActiveFlagInternal(true);
            // The hierarchy is linked from both ends by hand: the parent on the child, and the
            // child in the parent's list. Leaving out either half would give the two objects
            // different views of the tree. The push also decides the order among siblings, which
            // the rows' panel depends on.
            rect->SetParentInternal(&canvas);
            canvas.GetChildrenInternal().push_back(rect);
            // Takes four ids: game object, rect transform, canvas renderer, behaviour. Starting
            // from 200 these are 200 to 203 and localID ends at 204. Behaviours added to the
            // object later are not covered by this loop.
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            return behaviour;
        }

        // Attaches one more script to an existing object but does not write it, unlike AddControl.
        // The caller has to pass the result to AddObject itself, or the game object would list a
        // component that has no entry in the level. Null leaves the object unchanged.
        MonoBehaviour* NewBehaviour(const std::function<Object*(const TypeRecord*)>& make, GameObject& go, MonoScript& script)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
            if (behaviour == nullptr)
                return nullptr;
            behaviour->Reset();
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            // Added to an active object the behaviour would be woken here, where no player runs.
            const bool active = go.IsActive();
            go.SetActiveFlagInternal(false);
            go.AddComponentInternal(behaviour);
            // Puts back the state found on entry, so the same call works for a finished, active
            // control and for an object that is still being assembled.
            go.SetActiveFlagInternal(active);
            return behaviour;
        }

        // The trigger's one entry: the pointer-down id 2, calling the image script's OnPressed with
        // the event's record. False when the toolkit's classes are not compiled in.
        bool StoreTriggerEntry(MonoBehaviour& trigger, MonoBehaviour& image)
        {
            managed::Object* instance = trigger.GetInstance();
            // The field itself is kept, not just its address, because its declared type is needed
            // below to build the list.
            managed::Field* delegates = instance != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), "m_Delegates") : nullptr;
            if (delegates == nullptr)
                return false;
            // The list's class is taken from the declared type of the field, and the entry's class
            // from the list's first generic argument. Neither has to be looked up by name, and the
            // two are bound to match what the field accepts.
            managed::Class* listClass = managed::ClassFromType(managed::FieldGetType(delegates));
            managed::Class* entryClass = managed::ClassGetGenericArgument(listClass, 0);
            managed::Object* exception = nullptr;
            managed::Object* list = managed::ObjectNewAndConstruct(listClass, &exception);
            managed::Object* entry = managed::ObjectNewAndConstruct(entryClass, &exception);
            // One test covers both constructions, and it has to stand before the entry's fields
            // are addressed, because MemberOf does not accept a null object.
            if (exception != nullptr || list == nullptr || entry == nullptr)
                return false;
            *reinterpret_cast<int32_t*>(MemberOf(entry, "eventID")) = 2;  // pointer down
            // The callback is the event object that the entry's constructor is expected to have
            // created. If it is null, AddStoredCall returns null and the whole entry is given up.
            if (AddStoredCall(*reinterpret_cast<managed::Object**>(MemberOf(entry, "callback")), image.GetInstance(), "OnPressed", 0) == nullptr)
                return false;
            // The entry is put into a list made here, and that list replaces whatever m_Delegates
            // held before, so the trigger ends up with this single entry.
            void* args[] = {entry};
            (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(listClass, "Add", 1), list, args, &exception);
            *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(instance) + managed::FieldGetOffset(delegates)) = list;
            return exception == nullptr;
        }

        // "EventSystem": a transform, the event system, the standalone module and the sample's hit
        // logger (returned through sampleScript).
        bool AddEventSystem(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                            const UISampleControls& controls, MonoBehaviour*& sampleScript)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            // A plain transform and not a rect transform: this object is not placed under a canvas
            // and has no rectangle to lay out.
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
                return false;
            go->SetName(kUISampleEventSystemName);
            transform->Reset();
            go->AddComponentInternal(transform);
            // sampleScript is overwritten on each pass and so ends as the behaviour of the last
            // script in the list. controls.sampleScript has to stay last, or the caller would
            // receive another component and look for the sample's fields on it. The scripts are
            // dereferenced untested; the caller has checked all three.
            for (MonoScript* script : {controls.eventSystemScript, controls.inputModuleScript, controls.sampleScript})
                if ((sampleScript = NewBehaviour(make, *go, *script)) == nullptr)
                    return false;
            go->SetActiveFlagInternal(true);
            // Takes five ids: the game object, its transform and the three behaviours in the order
            // of the list above.
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            return true;
        }
    }

    namespace
    {
        // The managed field of the behaviour's instance, typed (null without it).
        template <class T>
        T* InstanceField(MonoBehaviour& behaviour, const char* name)
        {
            // T has to be the in-memory form of the managed field: float, bool, int32_t for an
            // enum, or a pointer for a reference. The cast is unchecked, and a wider T would
            // overwrite the neighbouring field. For a struct of floats the result points at the
            // first of them, so a colour or a two-component vector can be indexed like an array.
            return static_cast<T*>(FieldOf(behaviour.GetInstance(), name));
        }

        // A graphic's colour (the graphic's "m_Color").
        bool SetGraphicColour(MonoBehaviour& graphic, const float (&rgba)[4])
        {
            // The colour is four floats in a row: red, green, blue, alpha. False means that the
            // behaviour has no instance or its class has no such field, and nothing is written
            // then.
            float* colour = InstanceField<float>(graphic, "m_Color");
            if (colour == nullptr)
                return false;
            for (int i = 0; i < 4; ++i)
                colour[i] = rgba[i];
            return true;
        }
    }

    namespace
    {
        // A rect child of the parent carrying the scripts (with a canvas renderer when it draws), at
        // the anchors, pivot, size and anchored position; its behaviours in script order.
        struct RectChild
        {
            // object and rect stay null until the child is complete and written, so they are the
            // test for success. A filled behaviours list is no such sign, because a failure
            // halfway through the scripts leaves the earlier ones in it.
            GameObject* object = nullptr;
            RectTransform* rect = nullptr;
            // Indexed by position in the script list passed to AddRectChild; the rect transform
            // and the renderer are not counted. For a list of image, button and layout element,
            // [0] is the image, [1] the button and [2] the layout element.
            std::vector<MonoBehaviour*> behaviours;
            // The index is not checked, so the child has to be known as complete first.
            MonoBehaviour& operator[](size_t i) const { return *behaviours[i]; }
        };
        // The general form of AddControl: the two anchors and the pivot are separate, the renderer
        // is optional and the number of scripts is free, including none for a pure layout area.
        // The script pointers are dereferenced without a test, so callers check them beforehand. A
        // failed child is returned with null object and rect, and is neither linked to the parent
        // nor written.
        RectChild AddRectChild(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                               Transform& parent, const char* name, std::initializer_list<MonoScript*> scripts, bool draws, const Vector2f& anchorMin,
                               const Vector2f& anchorMax, const Vector2f& pivot, const Vector2f& size, const Vector2f& position)
        {
            RectChild child;
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            RectTransform* rect = static_cast<RectTransform*>(make(TYPEOF(RectTransform)));
            if (go == nullptr || rect == nullptr)
                return child;
            go->SetName(name);
            go->SetLayer(5);  // "UI"
            rect->Reset();
            go->AddComponentInternal(rect);
            // Where the anchors differ, the size is added to the stretched span instead of being
            // the size itself. Anchors (0, 0) and (1, 1) with size (0, 0) cover the parent
            // exactly; with size (-20, 0) the child is 20 narrower than the parent.
            rect->SetAnchorMin(anchorMin);
            rect->SetAnchorMax(anchorMax);
            rect->SetPivot(pivot);
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
            // The renderer goes in before the scripts, and so gets the id right after the rect
            // transform.
            if (draws)
            {
                auto* renderer = static_cast<UI::CanvasRenderer*>(make(UI::CanvasRenderer::GetClassTypeRecord()));
                if (renderer == nullptr)
                    return child;
                renderer->Reset();
                go->AddComponentInternal(renderer);
            }
            for (MonoScript* script : scripts)
            {
                auto* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
                if (behaviour == nullptr)
                    return child;
                behaviour->Reset();
                behaviour->SetScript(script->GetInstanceID());
                behaviour->SetEnabledFlagInternal(true);
                go->AddComponentInternal(behaviour);
                child.behaviours.push_back(behaviour);
            }
            // As in AddControl, activation waits until the last component is attached.
            go->SetActiveFlagInternal(true);
            rect->SetParentInternal(&parent);
            parent.GetChildrenInternal().push_back(rect);
            // The number of ids depends on the arguments: game object, rect transform, one more if
            // it draws, and one per script. A drawing child with three scripts takes six, a bare
            // area takes two.
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            // Filled in last on purpose: from here on the child counts as built.
            child.object = go;
            child.rect = rect;
            return child;
        }

        // The input controls of the rows' panel, built before the sample script exists and wired to
        // it afterwards.
        struct InputControls
        {
            // The helper areas around the fill and the handles are not kept, because no setting
            // refers to them. What is kept here is what WireInputControls needs for colours,
            // references and stored calls.
            RectChild button, toggle, toggleBackground, checkmark, slider, sliderBackground, fill, handle;
            RectChild scrollView, viewport, content, scrollbar, scrollHandle;
            // Entry i is the row named "Row i+1".
            std::vector<RectChild> scrollRows;
        };

        // "Scroll View": a dark image with the scroll rect over "Viewport" (a rect mask, the width
        // less the bar's) holding "Content" (a vertical layout group under a content-size fitter of
        // the preferred height) of the ten text rows, and "Scrollbar Vertical" (bottom to top, 20
        // wide at the right) with its "Scroll Handle" in "Sliding Area".
        bool AddScrollView(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                           const UISampleControls& controls, Transform& panel, InputControls& out)
        {
            // Tests just the two scripts that are needed here for the first time. The image, mask,
            // text, group, fitter and layout element scripts have been checked by AddInputControls
            // or by AddUISampleControls before it.
            if (controls.scrollRectScript == nullptr || controls.scrollbarScript == nullptr)
                return false;
            MonoScript* image = controls.graphicImageScript;
            // Anchor coordinates run from the lower left (0, 0) to the upper right (1, 1), so (0,
            // 1) is the top left.
            const Vector2f topLeft(0, 1), zero(0, 0), one(1, 1), centre(0.5f, 0.5f);
            // The order of the scripts is relied on later: WireInputControls takes [0] as the
            // image, [1] as the scroll rect and [2] as the layout element.
            out.scrollView = AddRectChild(make, level, localID, panel, kUISampleScrollViewName,
                                          {image, controls.scrollRectScript, controls.layoutElementScript}, true, topLeft, topLeft, topLeft,
                                          Vector2f(kControlWidth, kScrollViewHeight), zero);
            if (out.scrollView.rect == nullptr)
                return false;
            // The viewport stretches over the whole view, and its width delta is minus the bar's
            // width. With the pivot at the top left and position zero the left edge stays put and
            // the right edge gives way: in a view 300 wide with a bar of 20 the viewport covers 0
            // to 280.
            out.viewport = AddRectChild(make, level, localID, *out.scrollView.rect, "Viewport", {controls.rectMaskScript}, false, zero, one, topLeft,
                                        Vector2f(-kScrollbarWidth, 0), zero);
            // Anchored along the viewport's top edge, so the width follows the viewport while the
            // height starts at zero and is left to the fitter. The pivot at the top makes added
            // height extend downwards.
            if (out.viewport.rect != nullptr)
                out.content = AddRectChild(make, level, localID, *out.viewport.rect, "Content", {controls.verticalGroupScript, controls.contentFitterScript},
                                           false, topLeft, one, topLeft, zero, zero);
            // The condition on the content's rect skips the rows altogether when the content could
            // not be built, which the count test at the end then reports.
            for (int i = 0; i < kScrollRowCount && out.content.rect != nullptr; ++i)
            {
                const std::string name = "Row " + std::to_string(i + 1);
                out.scrollRows.push_back(AddRectChild(make, level, localID, *out.content.rect, name.c_str(), {controls.textScript}, true, topLeft,
                                                      topLeft, topLeft, Vector2f(100, 30), zero));
            }
            // Both anchors lie on the right edge, from bottom to top, and the pivot is the top
            // right corner. The bar therefore keeps its width, sits inside the view's right edge
            // and follows the view's height.
            out.scrollbar = AddRectChild(make, level, localID, *out.scrollView.rect, "Scrollbar Vertical", {image, controls.scrollbarScript}, true,
                                         Vector2f(1, 0), one, one, Vector2f(kScrollbarWidth, 0), zero);
            // An area without scripts or renderer that only spans the bar; an empty RectChild
            // stands in when there is no bar to hold it.
            RectChild slidingArea = out.scrollbar.rect != nullptr ? AddRectChild(make, level, localID, *out.scrollbar.rect, "Sliding Area", {}, false,
                                                                                 zero, one, centre, zero, zero)
                                                                  : RectChild{};
            if (slidingArea.rect != nullptr)
                out.scrollHandle = AddRectChild(make, level, localID, *slidingArea.rect, "Scroll Handle", {image}, true, zero, one, centre, zero, zero);
            // Testing the end of a chain covers what lies above it: there is no content without a
            // viewport, and no handle without the sliding area and the bar.
            return out.content.object != nullptr && out.scrollRows.size() == size_t(kScrollRowCount) && out.scrollRows.back().object != nullptr &&
                   out.scrollHandle.object != nullptr;
        }

        // Adds the button, the toggle, the slider and the scroll view to the panel, in that order,
        // which is also their order as siblings. The settings and stored calls are not made here,
        // because the sample script they point to does not exist yet; `out` carries the pieces
        // over to WireInputControls.
        bool AddInputControls(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                              const UISampleControls& controls, Transform& panel, InputControls& out)
        {
            if (controls.buttonScript == nullptr || controls.toggleScript == nullptr || controls.sliderScript == nullptr ||
                controls.layoutElementScript == nullptr)
                return false;
            MonoScript* image = controls.graphicImageScript;
            const Vector2f topLeft(0, 1), zero(0, 0), one(1, 1), centre(0.5f, 0.5f);
            // Carries a layout element as its last script, like the other controls placed directly
            // in the panel. Its preferred size is filled in later with the same width and height
            // as given here.
            out.button = AddRectChild(make, level, localID, panel, kUISampleButtonName, {image, controls.buttonScript, controls.layoutElementScript}, true,
                                      topLeft, topLeft, topLeft, Vector2f(kControlWidth, kButtonHeight), zero);
            // The toggle draws nothing itself and so has no renderer; its Background and Checkmark
            // children are the visible parts. Without an image in the list, [0] is the toggle and
            // [1] the layout element.
            out.toggle = AddRectChild(make, level, localID, panel, kUISampleToggleName, {controls.toggleScript, controls.layoutElementScript}, false,
                                      topLeft, topLeft, topLeft, Vector2f(kControlWidth, kToggleHeight), zero);
            // A square as high as the toggle, at its left end.
            if (out.toggle.rect != nullptr)
                out.toggleBackground = AddRectChild(make, level, localID, *out.toggle.rect, "Background", {image}, true, topLeft, topLeft, topLeft,
                                                    Vector2f(kToggleHeight, kToggleHeight), zero);
            // Centred and 12 smaller than the box in both directions, which leaves a margin of 6
            // on every side. In a box of 30 the mark is 18 wide.
            if (out.toggleBackground.rect != nullptr)
                out.checkmark = AddRectChild(make, level, localID, *out.toggleBackground.rect, "Checkmark", {image}, true, centre, centre, centre,
                                             Vector2f(kToggleHeight - 12, kToggleHeight - 12), zero);
            // Built like the toggle: no image of its own, so [0] is the slider and [1] the layout
            // element.
            out.slider = AddRectChild(make, level, localID, panel, kUISampleSliderName, {controls.sliderScript, controls.layoutElementScript}, false,
                                      topLeft, topLeft, topLeft, Vector2f(kControlWidth, kSliderHeight), zero);
            // The slider's rect is dereferenced as the parent of the three children below, so a
            // failure has to end here.
            if (out.slider.rect == nullptr)
                return false;
            // The fill and the handle move inside areas as large as the slider: the handle's centre
            // stands where the fill ends.
            out.sliderBackground = AddRectChild(make, level, localID, *out.slider.rect, "Background", {image}, true, zero, one, centre, zero, zero);
            RectChild fillArea = AddRectChild(make, level, localID, *out.slider.rect, "Fill Area", {}, false, zero, one, centre, zero, zero);
            if (fillArea.rect != nullptr)
                out.fill = AddRectChild(make, level, localID, *fillArea.rect, "Fill", {image}, true, zero, one, centre, zero, zero);
            RectChild handleArea = AddRectChild(make, level, localID, *out.slider.rect, "Handle Slide Area", {}, false, zero, one, centre, zero, zero);
            // Both anchors lie on the area's left edge, from bottom to top, so the handle has the
            // area's height and a fixed width. With the pivot in its middle, the handle's centre
            // stands on the left edge, which fits the value 0 that is set later.
            if (handleArea.rect != nullptr)
                out.handle = AddRectChild(make, level, localID, *handleArea.rect, "Handle", {image}, true, zero, Vector2f(0, 1), centre,
                                          Vector2f(kSliderHandleWidth, 0), zero);
            // The scroll view is the last operand, so it is built only after the other controls
            // have passed. It also becomes the last of these four children of the panel.
            return out.button.object != nullptr && out.checkmark.object != nullptr && out.fill.object != nullptr && out.handle.object != nullptr &&
                   AddScrollView(make, level, localID, controls, panel, out);
        }

        // Both fields are found before either is written, so a missing one leaves the element
        // unchanged.
        bool SetPreferredSize(MonoBehaviour& element, float width, float height)
        {
            float* preferredWidth = InstanceField<float>(element, "m_PreferredWidth");
            float* preferredHeight = InstanceField<float>(element, "m_PreferredHeight");
            if (preferredWidth == nullptr || preferredHeight == nullptr)
                return false;
            *preferredWidth = width;
            *preferredHeight = height;
            return true;
        }

        // Writes one field of the instance and reports whether it was there. Callers name T
        // explicitly so that it matches the managed field: an enum is written as int32_t, and a
        // literal such as 2 must not decide the width by itself.
        template <class T>
        bool SetField(MonoBehaviour& behaviour, const char* name, T value)
        {
            T* field = InstanceField<T>(behaviour, name);
            if (field == nullptr)
                return false;
            *field = value;
            return true;
        }
        // For native objects such as a rect transform: what the managed field receives is the
        // object's scripting wrapper, fetched or created here.
        bool SetReference(MonoBehaviour& behaviour, const char* name, Object* target)
        {
            return SetField<ScriptingObjectPtr>(behaviour, name, GetOrCreateScriptingWrapper(target));
        }
        // For script behaviours the reference is the script's own managed instance. Overload
        // resolution picks this version for a MonoBehaviour pointer, since an exact match beats
        // the conversion to Object. The target must not be null, and a target without an instance
        // counts as a failure instead of storing a null reference.
        bool SetReference(MonoBehaviour& behaviour, const char* name, MonoBehaviour* target)
        {
            return target->GetInstance() != nullptr && SetField<ScriptingObjectPtr>(behaviour, name, target->GetInstance());
        }
        // Adds a call of the sample script to the event held in the named field of the control.
        // The event object has to exist on the instance already; a null one makes the result false
        // and is not created here.
        bool StoreCall(MonoBehaviour& control, const char* event, MonoBehaviour& sampleScript, const char* method, int32_t mode)
        {
            auto** object = InstanceField<managed::Object*>(control, event);
            return object != nullptr && *object != nullptr && AddStoredCall(*object, sampleScript.GetInstance(), method, mode) != nullptr;
        }

        // The controls' settings and their persistent calls of the sample script: the button's click
        // without an argument (its event stored under its former name "onClick"), the toggle's and the
        // slider's with the event's value.
        bool WireInputControls(serializedwriter::SerializedFileWriter& level, const InputControls& c, MonoBehaviour& sampleScript)
        {
            const float kButtonGrey[4] = {0.85f, 0.85f, 0.85f, 1}, kWhite[4] = {1, 1, 1, 1}, kCheck[4] = {0, 0.8f, 0, 1};
            const float kTrack[4] = {kSliderTrackColour[0], kSliderTrackColour[1], kSliderTrackColour[2], 1};
            const float kFill[4] = {kSliderFillColour[0], kSliderFillColour[1], kSliderFillColour[2], 1};
            MonoBehaviour& slider = c.slider[0];
            // One chain of tests and writes: the first failure stops it, and the settings after
            // that are not made. The indices follow the script lists in AddInputControls, so a
            // change of order there has to be repeated here. The events are wired last, after
            // colours, sizes, references and the value range.
            const bool set = SetGraphicColour(c.button[0], kButtonGrey) && SetGraphicColour(c.toggleBackground[0], kWhite) &&
                             SetGraphicColour(c.checkmark[0], kCheck) && SetGraphicColour(c.sliderBackground[0], kTrack) &&
                             SetGraphicColour(c.fill[0], kFill) && SetGraphicColour(c.handle[0], kWhite) &&
                             SetPreferredSize(c.button[2], kControlWidth, kButtonHeight) && SetPreferredSize(c.toggle[1], kControlWidth, kToggleHeight) &&
                             SetPreferredSize(c.slider[1], kControlWidth, kSliderHeight) &&
                             SetReference(c.button[1], "m_TargetGraphic", &c.button[0]) &&
                             SetReference(c.toggle[0], "m_TargetGraphic", &c.toggleBackground[0]) &&
                             SetReference(c.toggle[0], "graphic", &c.checkmark[0]) && SetReference(slider, "m_TargetGraphic", &c.handle[0]) &&
                             SetReference(slider, "m_FillRect", c.fill.rect) && SetReference(slider, "m_HandleRect", c.handle.rect) &&
                             SetField<float>(slider, "m_MinValue", 0.0f) && SetField<float>(slider, "m_MaxValue", 1.0f) &&
                             SetField<float>(slider, "m_Value", 0.0f) && StoreCall(c.button[1], "m_OnClick", sampleScript, "OnClicked", 1) &&
                             StoreCall(c.toggle[0], "onValueChanged", sampleScript, "OnToggle", 0) &&
                             StoreCall(slider, "m_OnValueChanged", sampleScript, "OnSlider", 0);
            // The scroll view: vertical only, its bar permanent; the content's rows white, size 24, their
            // font left to the sample script; the content laid out from the top at its preferred height.
            const float kView[4] = {0.15f, 0.15f, 0.2f, 1}, kBar[4] = {0.3f, 0.3f, 0.3f, 1}, kKnob[4] = {0.8f, 0.8f, 0.8f, 1};
            // The scroll view's list starts with its image, so the scroll rect is at [1].
            MonoBehaviour& scroll = c.scrollView[1];
            // The same kind of chain for the scroll view, run whether or not the first one
            // succeeded. In the content's list [0] is the vertical group and [1] the fitter; in
            // the scrollbar's list [0] is the image and [1] the bar. The last link gives the
            // content's rect to the sample script.
            bool scrolls = SetGraphicColour(c.scrollView[0], kView) && SetPreferredSize(c.scrollView[2], kControlWidth, kScrollViewHeight) &&
                           SetReference(scroll, "m_Content", c.content.rect) && SetReference(scroll, "m_Viewport", c.viewport.rect) &&
                           SetReference(scroll, "m_VerticalScrollbar", &c.scrollbar[1]) && SetField<bool>(scroll, "m_Horizontal", false) &&
                           SetField<bool>(scroll, "m_Vertical", true) && SetField<int32_t>(scroll, "m_VerticalScrollbarVisibility", 0) &&
                           SetGraphicColour(c.scrollbar[0], kBar) && SetGraphicColour(c.scrollHandle[0], kKnob) &&
                           SetReference(c.scrollbar[1], "m_HandleRect", c.scrollHandle.rect) &&
                           SetReference(c.scrollbar[1], "m_TargetGraphic", &c.scrollHandle[0]) && SetField<int32_t>(c.scrollbar[1], "m_Direction", 2) &&
                           SetField<bool>(c.content[0], "m_ChildForceExpandHeight", false) && SetField<int32_t>(c.content[1], "m_VerticalFit", 2) &&
                           SetReference(sampleScript, "scrollContent", c.content.rect);
            const float kWhite4[4] = {1, 1, 1, 1};
            // `scrolls` is part of the condition, so the loop does not start after a failed
            // setting and ends at the first row that cannot be set up.
            for (size_t i = 0; i < c.scrollRows.size() && scrolls; ++i)
            {
                auto** text = InstanceField<managed::String*>(c.scrollRows[i][0], "m_Text");
                auto** fontData = InstanceField<managed::Object*>(c.scrollRows[i][0], "m_FontData");
                // The font size is not a field of the text component: it lives in a separate
                // managed object that m_FontData refers to, so that reference has to be non-null
                // before the size can be addressed.
                int32_t* fontSize = fontData != nullptr && *fontData != nullptr ? static_cast<int32_t*>(FieldOf(*fontData, "m_FontSize")) : nullptr;
                scrolls = text != nullptr && fontSize != nullptr && SetGraphicColour(c.scrollRows[i][0], kWhite4);
                if (scrolls)
                {
                    *text = managed::StringNew(("Row " + std::to_string(i + 1)).c_str());
                    *fontSize = kScrollRowFontSize;
                }
            }
            // Registers the name under which the button's click event is stored, for this one
            // behaviour, identified by its instance id. The field on the instance keeps its own
            // name m_OnClick.
            if (set)
                level.StoreFieldUnder(c.button[1].GetInstanceID(), "m_OnClick", "onClick");
            return set && scrolls;
        }
    }

    namespace
    {
        // The layout sample's settings on the instances, and the rows handed to the sample script.
        bool SetLayoutSample(MonoBehaviour& sampleScript, MonoBehaviour& scaler, MonoBehaviour& group, MonoBehaviour& fitter, MonoBehaviour* const (&rows)[3],
                             std::string& error)
        {
            // All the fields are looked up before the first one is written, so a toolkit without
            // one of them leaves the scaler, group and fitter unchanged.
            int32_t* scaleMode = InstanceField<int32_t>(scaler, "m_UiScaleMode");
            float* reference = InstanceField<float>(scaler, "m_ReferenceResolution");
            float* match = InstanceField<float>(scaler, "m_MatchWidthOrHeight");
            float* spacing = InstanceField<float>(group, "m_Spacing");
            int32_t* horizontalFit = InstanceField<int32_t>(fitter, "m_HorizontalFit");
            int32_t* verticalFit = InstanceField<int32_t>(fitter, "m_VerticalFit");
            if (scaleMode == nullptr || reference == nullptr || match == nullptr || spacing == nullptr || horizontalFit == nullptr || verticalFit == nullptr)
            {
                error = "the UI toolkit's layout components are not compiled in";
                return false;
            }
            *scaleMode = 1;  // scale with the screen
            // The reference resolution is a vector of two floats, so the pointer to it is indexed:
            // [0] is the width and [1] the height.
            reference[0] = kScalerReferenceWidth;
            reference[1] = kScalerReferenceHeight;
            *match = kScalerMatch;
            *spacing = kRowsSpacing;
            *horizontalFit = *verticalFit = 2;  // the preferred size
            // The names match the rows by index: rows[0] goes into row1, rows[1] into row2 and
            // rows[2] into row3.
            const char* rowFields[3] = {"row1", "row2", "row3"};
            const float kWhite[4] = {1, 1, 1, 1};
            for (int i = 0; i < 3; ++i)
            {
                auto** text = InstanceField<managed::String*>(*rows[i], "m_Text");
                auto** fontData = InstanceField<managed::Object*>(*rows[i], "m_FontData");
                auto** row = InstanceField<ScriptingObjectPtr>(sampleScript, rowFields[i]);
                int32_t* fontSize = fontData != nullptr && *fontData != nullptr ? static_cast<int32_t*>(FieldOf(*fontData, "m_FontSize")) : nullptr;
                // The colour is the last operand, so it is written only when the pointers used
                // below are known to be there.
                if (text == nullptr || fontSize == nullptr || row == nullptr || !SetGraphicColour(*rows[i], kWhite))
                {
                    error = "the UI toolkit's text or the sample's script is not compiled in";
                    return false;
                }
                *text = managed::StringNew(kUISampleRowTexts[i]);
                *fontSize = kRowFontSize;
                *row = rows[i]->GetInstance();
            }
            // The rows' font is not set here; the sizes and texts are.
            return true;
        }
    }

    namespace
    {
        // The input field at the end of the rows' panel, its texts and its end-edit call to the sample
        // script.
        bool AddSampleInputField(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                                 const UISampleControls& controls, Transform& rows, MonoBehaviour& sampleScript, std::string& error)
        {
            // These two scripts are tested here because the function is the first to use the input
            // field script. The image and text scripts were tested by AddUISampleControls before
            // any object was made.
            if (controls.inputFieldScript == nullptr || controls.layoutElementScript == nullptr)
            {
                error = "the UI sample's input field scripts are missing";
                return false;
            }
            const Vector2f topLeft(0, 1);
            // The field's own image is the background. Its position is zero because the panel's
            // layout group places its children.
            MonoBehaviour* background = AddControl(make, level, localID, rows, kUISampleInputFieldName, *controls.graphicImageScript, topLeft,
                                                   Vector2f(kInputFieldWidth, kInputFieldHeight), Vector2f(0, 0));
            // The input field and the layout element join the background's object after AddControl
            // has written it, so they have no ids yet; they are added further down.
            MonoBehaviour* field = background != nullptr ? NewBehaviour(make, background->GetGameObject(), *controls.inputFieldScript) : nullptr;
            MonoBehaviour* element = background != nullptr ? NewBehaviour(make, background->GetGameObject(), *controls.layoutElementScript) : nullptr;
            if (field == nullptr || element == nullptr)
            {
                error = "the UI sample's input field classes are not registered";
                return false;
            }
            // The object carries a rect transform, which the query for the base type Transform
            // finds. The dereference relies on AddControl having attached it.
            Transform& fieldTransform = *background->GetGameObject().QueryComponent<Transform>();
            MonoBehaviour* texts[2] = {};
            const char* names[2] = {"Placeholder", "Text"};
            for (int i = 0; i < 2; ++i)
            {
                // Inset by (10, 6) at the bottom left and (10, 7) at the top right.
                texts[i] = AddControl(make, level, localID, fieldTransform, names[i], *controls.textScript, Vector2f(0.5f, 0.5f), Vector2f(-20, -13),
                                      Vector2f(0, -0.5f));
                if (texts[i] == nullptr)
                {
                    error = "the UI sample's text class is not registered";
                    return false;
                }
                RectTransform* rect = texts[i]->GetGameObject().QueryComponent<RectTransform>();
                // AddControl placed the text at a single centre point; spreading the anchors over
                // the whole field turns its negative size into an inset. The text becomes 20
                // narrower and 13 shorter than the field, and the shift of -0.5 splits the 13 into
                // 6 below and 7 above. A field of 200 by 40 leaves 180 by 27 for the text.
                rect->SetAnchorMin(Vector2f(0, 0));
                rect->SetAnchorMax(Vector2f(1, 1));
            }
            // Supplies the ids that AddControl could not give. They come after the ids of the two
            // texts: 4 for the background's object, 4 for each text, then these 2, which makes 14
            // for the whole field.
            for (MonoBehaviour* added : {field, element})
                level.AddObject(*added, localID++);
            if (field->GetInstance() == nullptr)
                return true;  // without the toolkit's assembly the scripts are written alone
            float* width = InstanceField<float>(*element, "m_PreferredWidth");
            float* height = InstanceField<float>(*element, "m_PreferredHeight");
            auto** textComponent = InstanceField<ScriptingObjectPtr>(*field, "m_TextComponent");
            auto** placeholder = InstanceField<ScriptingObjectPtr>(*field, "m_Placeholder");
            // Points to the field that holds the event. The event itself may still be null;
            // AddStoredCall tests for that below.
            auto** endEdit = InstanceField<managed::Object*>(*field, "m_OnEndEdit");
            if (width == nullptr || height == nullptr || textComponent == nullptr || placeholder == nullptr || endEdit == nullptr)
            {
                error = "the UI toolkit's input field or layout element is not compiled in";
                return false;
            }
            *width = kInputFieldWidth;
            *height = kInputFieldHeight;
            // The same dark grey, 50 of 255 or about 0.196 in each channel, serves for both texts;
            // the placeholder differs by its alpha of one half.
            const float kGrey[4] = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
            const float kHalfGrey[4] = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 0.5f};
            // Index 0 is the placeholder and index 1 the text being typed, as in the names array
            // above; the tests on i below choose between the two.
            for (int i = 0; i < 2; ++i)
            {
                auto** text = InstanceField<managed::String*>(*texts[i], "m_Text");
                auto** fontData = InstanceField<managed::Object*>(*texts[i], "m_FontData");
                // With no font data the three lookups below give null as well, so the single test
                // after them covers this case too.
                managed::Object* data = fontData != nullptr ? *fontData : nullptr;
                auto** font = data != nullptr ? static_cast<ScriptingObjectPtr*>(FieldOf(data, "m_Font")) : nullptr;
                auto* size = data != nullptr ? static_cast<int32_t*>(FieldOf(data, "m_FontSize")) : nullptr;
                auto* style = data != nullptr ? static_cast<int32_t*>(FieldOf(data, "m_FontStyle")) : nullptr;
                if (text == nullptr || font == nullptr || size == nullptr || style == nullptr || !SetGraphicColour(*texts[i], i == 0 ? kHalfGrey : kGrey))
                {
                    error = "the UI toolkit's text is not compiled in";
                    return false;
                }
                *text = managed::StringNew(i == 0 ? kUISampleInputPlaceholder : "");
                *font = GetOrCreateScriptingWrapper(controls.font);
                *size = kInputFieldFontSize;
                *style = i == 0 ? 2 : 0;  // the placeholder in italics
            }
            *textComponent = texts[1]->GetInstance();
            *placeholder = texts[0]->GetInstance();
            // Mode 0, as for the toggle and the slider: the method receives the event's own value.
            if (AddStoredCall(*endEdit, sampleScript.GetInstance(), "OnInputEndEdit", 0) == nullptr)
            {
                error = "the input field's end-edit event takes no stored call";
                return false;
            }
            return true;
        }
    }

    // Works in two phases: first the whole hierarchy is built and handed to the level, then the
    // managed fields are filled, because they refer to objects from all over the hierarchy. On
    // failure the error says which group of classes or scripts was at fault. A failure after the
    // first control can leave objects in the level and localID advanced, as nothing is taken back.
    bool AddUISampleControls(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                             const UISampleControls& controls, std::string& error)
    {
        // Covers the scripts of the first canvas and the event system. The layout scripts are
        // tested before the second canvas is made, and the input controls' scripts in the
        // functions that use them.
        if (controls.canvas == nullptr || controls.imageScript == nullptr || controls.labelScript == nullptr || controls.eventSystemScript == nullptr ||
            controls.inputModuleScript == nullptr || controls.raycasterScript == nullptr || controls.triggerScript == nullptr ||
            controls.graphicImageScript == nullptr || controls.rawImageScript == nullptr || controls.maskScript == nullptr ||
            controls.rectMaskScript == nullptr || controls.sampleScript == nullptr)
        {
            error = "the UI sample's canvas or scripts are missing";
            return false;
        }
        Transform& canvas = *controls.canvas;
        const Vector2f lowerLeft(0, 0), centre(0.5f, 0.5f);
        // "Image": the raw image draws the texture, the sample script receives the clicks.
        MonoBehaviour* picture = AddControl(make, level, localID, canvas, "Image", *controls.rawImageScript, lowerLeft,
                                            Vector2f(kSampleImageSize, kSampleImageSize), Vector2f(kSampleImageX, kSampleImageY));
        // The null tests are carried along from control to control, so one check after the last of
        // them can report a failure anywhere.
        MonoBehaviour* image = picture != nullptr ? NewBehaviour(make, picture->GetGameObject(), *controls.imageScript) : nullptr;
        MonoBehaviour* label = AddControl(make, level, localID, canvas, "Label", *controls.labelScript, Vector2f(0, 1),
                                          Vector2f(kSampleLabelWidth, kSampleLabelHeight), Vector2f(kSampleLabelX, kSampleLabelY));
        // The trigger sits on the same object as the raw image and the sample's image script, so
        // pointer events on the picture reach both scripts.
        MonoBehaviour* trigger = image != nullptr ? NewBehaviour(make, image->GetGameObject(), *controls.triggerScript) : nullptr;
        MonoBehaviour* red = AddControl(make, level, localID, canvas, "Red", *controls.graphicImageScript, lowerLeft,
                                        Vector2f(kRedImageSize, kRedImageSize), Vector2f(kRedImageX, kRedImageY));
        MonoBehaviour* rectMask = AddControl(make, level, localID, canvas, "Rect Mask", *controls.rectMaskScript, lowerLeft,
                                             Vector2f(kRectMaskWidth, kRectMaskHeight), Vector2f(kRectMaskX, kRectMaskY));
        // As large as the mask but shifted right by half its width, so that half of it lies
        // outside. With a mask 200 wide the texture spans 100 to 300, and the part from 200 on is
        // clipped.
        MonoBehaviour* masked = rectMask != nullptr ? AddControl(make, level, localID, *rectMask->GetGameObject().QueryComponent<Transform>(), "Masked Texture",
                                                                 *controls.rawImageScript, lowerLeft, Vector2f(kRectMaskWidth, kRectMaskHeight),
                                                                 Vector2f(kRectMaskWidth * 0.5f, 0))
                                                    : nullptr;
        MonoBehaviour* maskImage = AddControl(make, level, localID, canvas, "Mask", *controls.graphicImageScript, lowerLeft, Vector2f(kMaskSize, kMaskSize),
                                              Vector2f(kMaskX, kMaskY));
        // The mask script joins the object that already carries an image, because a mask takes its
        // shape from the graphic beside it.
        MonoBehaviour* mask = maskImage != nullptr ? NewBehaviour(make, maskImage->GetGameObject(), *controls.maskScript) : nullptr;
        MonoBehaviour* green = maskImage != nullptr ? AddControl(make, level, localID, *maskImage->GetGameObject().QueryComponent<Transform>(), "Green",
                                                                 *controls.graphicImageScript, centre, Vector2f(kGreenImageSize, kGreenImageSize),
                                                                 Vector2f(0, 0))
                                                    : nullptr;
        GameObject* canvasObject = canvas.GetGameObjectPtr();
        // Attached to the canvas, whose own entry the caller made earlier. It is left out of the
        // list of added behaviours further down and written separately.
        MonoBehaviour* raycaster = canvasObject != nullptr ? NewBehaviour(make, *canvasObject, *controls.raycasterScript) : nullptr;
        // picture, rectMask and maskImage need no test of their own: image, masked and mask are
        // null whenever the object they depend on is.
        if (image == nullptr || label == nullptr || trigger == nullptr || red == nullptr || masked == nullptr || mask == nullptr || green == nullptr ||
            raycaster == nullptr)
        {
            error = "the UI sample's control classes are not registered";
            return false;
        }
        // The layout sample: its canvas with the scaler, the rows' panel with its group and fitter,
        // the three texts.
        Transform* layoutCanvas = nullptr;
        // The canvas is the last operand, so it is written only when the four scripts exist. The
        // error it may have set is replaced by the more general one below.
        if (controls.textScript == nullptr || controls.verticalGroupScript == nullptr || controls.contentFitterScript == nullptr ||
            controls.canvasScalerScript == nullptr || !AddUISampleCanvas(make, level, localID, error, &layoutCanvas, kUISampleLayoutCanvasName))
        {
            error = "the UI sample's layout scripts or canvas are missing";
            return false;
        }
        // The layout canvas is already in the level, so this behaviour and the raycaster after it
        // wait for the list of added behaviours below to get their ids.
        MonoBehaviour* scaler = NewBehaviour(make, *layoutCanvas->GetGameObjectPtr(), *controls.canvasScalerScript);
        // The layout canvas's own raycaster: its controls take the pointer.
        MonoBehaviour* layoutRaycaster = NewBehaviour(make, *layoutCanvas->GetGameObjectPtr(), *controls.raycasterScript);
        // The size of 100 by 100 is a starting value; the fitter on this object is set to the
        // preferred size in both directions later. The top left pivot keeps that corner in place
        // when the size changes.
        MonoBehaviour* group = AddControl(make, level, localID, *layoutCanvas, "Rows", *controls.verticalGroupScript, Vector2f(0, 1), Vector2f(100, 100),
                                          Vector2f(kRowsX, kRowsY));
        MonoBehaviour* fitter = group != nullptr ? NewBehaviour(make, group->GetGameObject(), *controls.contentFitterScript) : nullptr;
        MonoBehaviour* rows[3] = {};
        for (int i = 0; i < 3 && group != nullptr; ++i)
            rows[i] = AddControl(make, level, localID, *group->GetGameObject().QueryComponent<Transform>(), kUISampleRowTexts[i], *controls.textScript,
                                 Vector2f(0, 1), Vector2f(100, 50), Vector2f(0, 0));
        if (scaler == nullptr || fitter == nullptr || rows[2] == nullptr)
        {
            error = "the UI sample's layout classes are not registered";
            return false;
        }
        // The input controls below the rows.
        InputControls inputs;
        // Called after the three texts were added, since the order of the panel's children is the
        // order in which they were pushed. `inputs` has to outlive the call, because the wiring
        // follows once the sample script exists.
        if (!AddInputControls(make, level, localID, controls, *group->GetGameObject().QueryComponent<Transform>(), inputs))
        {
            error = "the UI sample's input control scripts are missing";
            return false;
        }
        if (layoutRaycaster == nullptr)
        {
            error = "the UI sample's raycaster class is not registered";
            return false;
        }
        // These came from NewBehaviour, which attaches without writing, so this is where they get
        // their ids. A further behaviour added that way has to be listed here, or the level would
        // lack it.
        for (MonoBehaviour* added : {image, trigger, mask, scaler, layoutRaycaster, fitter})
            level.AddObject(*added, localID++);
        MonoBehaviour* sampleScript = nullptr;
        // Has to run before the fields are filled: it returns the sample script that the rows, the
        // stored calls and the raycaster reference are tied to.
        if (!AddEventSystem(make, level, localID, controls, sampleScript))
        {
            error = "the UI sample's control classes are not registered";
            return false;
        }
        // The canvas's raycaster after the event system: the sample script's reference to it points
        // forward in the file.
        level.AddObject(*raycaster, localID++);
        // The scripts' fields on their instances, written with them; without the game's assembly
        // compiled in there are no instances, and the controls are written with their scripts only.
        if (image->GetInstance() == nullptr || label->GetInstance() == nullptr)
            return true;
        // The label is the sample's own script, with plain field names and the font size directly
        // on it, unlike the toolkit's text, which keeps font and size in its font data.
        auto** font = static_cast<ScriptingObjectPtr*>(FieldOf(label->GetInstance(), "font"));
        auto** text = static_cast<managed::String**>(FieldOf(label->GetInstance(), "text"));
        auto* size = static_cast<int32_t*>(FieldOf(label->GetInstance(), "fontSize"));
        auto* color = static_cast<float*>(FieldOf(label->GetInstance(), "color"));
        auto** raycasterField = InstanceField<ScriptingObjectPtr>(*sampleScript, "raycaster");
        auto** target = InstanceField<ScriptingObjectPtr>(*sampleScript, "target");
        if (font == nullptr || text == nullptr || size == nullptr || color == nullptr || raycasterField == nullptr || target == nullptr)
        {
            error = "the UI sample's scripts are not compiled in";
            return false;
        }
        // Joins the trigger to the image script's instance, which is known to exist after the
        // instance test above.
        if (!StoreTriggerEntry(*trigger, *image))
        {
            error = "the UI toolkit's event trigger is not compiled in";
            return false;
        }
        *font = GetOrCreateScriptingWrapper(controls.font);
        *text = managed::StringNew("Velto");
        *size = kSampleLabelFontSize;
        for (int i = 0; i < 4; ++i)
            color[i] = 1.0f;
        *raycasterField = raycaster->GetInstance();
        *target = GetOrCreateScriptingWrapper(red->GetGameObject().QueryComponent<Transform>());

        // The graphics: textures and sprites stored under their former names, colours, the hidden mask.
        for (MonoBehaviour* rawImage : {picture, masked})
        {
            // The raw image on the picture and the one under the rect mask share the same texture.
            auto** texture = InstanceField<ScriptingObjectPtr>(*rawImage, "m_Texture");
            if (texture == nullptr)
            {
                error = "the UI toolkit's raw image is not compiled in";
                return false;
            }
            *texture = GetOrCreateScriptingWrapper(controls.texture);
            // Sets the stored name for this behaviour alone, by instance id; on the instance the
            // field is still reached as m_Texture, as in the lookup above.
            level.StoreFieldUnder(rawImage->GetInstanceID(), "m_Texture", "m_Tex");
        }
        const float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1};
        bool* showGraphic = InstanceField<bool>(*mask, "m_ShowMaskGraphic");
        // The colours are written while the condition is evaluated, and the mask's flag is changed
        // only after all three tests have passed.
        if (!SetGraphicColour(*red, kRed) || !SetGraphicColour(*green, kGreen) || showGraphic == nullptr)
        {
            error = "the UI toolkit's image or mask is not compiled in";
            return false;
        }
        *showGraphic = false;
        // The three images are assigned no sprite here; just the stored name of the field is set.
        for (MonoBehaviour* graphic : {red, maskImage, green})
            level.StoreFieldUnder(graphic->GetInstanceID(), "m_Sprite", "m_Frame");
        // Sets its own error text, so the result is passed on as it is; the wiring call after it
        // has no error parameter and gets its message here.
        if (!SetLayoutSample(*sampleScript, *scaler, *group, *fitter, rows, error))
            return false;
        if (!WireInputControls(level, inputs, *sampleScript))
        {
            error = "the UI toolkit's button, toggle, slider or layout element is not compiled in";
            return false;
        }
        // Comes last for two reasons: the field becomes the panel's final child, below the scroll
        // view, and its end-edit call needs the sample script's instance.
        return AddSampleInputField(make, level, localID, controls, *group->GetGameObject().QueryComponent<Transform>(), *sampleScript, error);
    }
}
