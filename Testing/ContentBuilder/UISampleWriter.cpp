#include "Testing/ContentBuilder/UISampleWriter.h"

#include <string>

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
    bool AddUISampleCanvas(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                           std::string& error, Transform** canvasTransform)
    {
        GameObject* canvasObject = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        RectTransform* rect = static_cast<RectTransform*>(make(TYPEOF(RectTransform)));
        UI::Canvas* canvas = static_cast<UI::Canvas*>(make(UI::Canvas::GetClassTypeRecord()));
        if (canvasObject == nullptr || rect == nullptr || canvas == nullptr)
        {
            error = "the canvas classes are not registered";
            return false;
        }
        canvasObject->SetName(kUISampleCanvasName);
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
        canvasObject->SetActiveFlagInternal(true);
        if (canvasTransform != nullptr)
            *canvasTransform = rect;
        level.AddObject(*canvasObject, localID++);
        for (size_t i = 0; i < canvasObject->GetComponentCount(); ++i)
            level.AddObject(*canvasObject->GetComponentPtrAtIndex(i), localID++);
        return true;
    }

    const std::vector<UISampleScript>& UISampleScripts()
    {
        static const std::vector<UISampleScript> scripts = {
            {&UISampleControls::imageScript, kSampleNamespace, kSampleImageClass, kSampleAssembly, kSampleImageScriptLocalID},
            {&UISampleControls::labelScript, kSampleNamespace, kSampleLabelClass, kSampleAssembly, kSampleLabelScriptLocalID},
            {&UISampleControls::eventSystemScript, "VeltoEngine.UI", "EventSystem", "VeltoEngine.UI.dll", kEventSystemScriptLocalID},
            {&UISampleControls::inputModuleScript, "VeltoEngine.UI", "StandaloneInputModule", "VeltoEngine.UI.dll", kInputModuleScriptLocalID},
            {&UISampleControls::raycasterScript, kSampleNamespace, kSampleRaycasterClass, kSampleAssembly, kSampleRaycasterScriptLocalID},
            {&UISampleControls::triggerScript, "VeltoEngine.UI", "EventTrigger", "VeltoEngine.UI.dll", kEventTriggerScriptLocalID},
        };
        return scripts;
    }

    namespace
    {
        char* MemberOf(managed::Object* object, const char* name)
        {
            managed::Field* member = managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name);
            return member != nullptr ? reinterpret_cast<char*>(object) + managed::FieldGetOffset(member) : nullptr;
        }
    }

    managed::Object* AddStoredCall(managed::Object* event, managed::Object* target, const char* methodName, int32_t mode)
    {
        managed::Class* recordClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine.Events", "PersistentCall");
        char* storedListeners = event != nullptr ? MemberOf(event, "m_StoredListeners") : nullptr;
        if (recordClass == nullptr || storedListeners == nullptr)
            return nullptr;
        managed::Object* exception = nullptr;
        managed::Object* record = managed::ObjectNewAndConstruct(recordClass, &exception);
        if (exception != nullptr || record == nullptr)
            return nullptr;
        *reinterpret_cast<managed::Object**>(MemberOf(record, "m_TargetObject")) = target;
        *reinterpret_cast<managed::String**>(MemberOf(record, "m_MethodName")) = managed::StringNew(methodName);
        *reinterpret_cast<int32_t*>(MemberOf(record, "m_Mode")) = mode;
        managed::Object* records = *reinterpret_cast<managed::Object**>(MemberOf(*reinterpret_cast<managed::Object**>(storedListeners), "m_ListenerRecords"));
        void* args[] = {record};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::ObjectGetClass(records), "Add", 1), records, args, &exception);
        return exception == nullptr ? record : nullptr;
    }

    namespace
    {
        // The field of the script instance, by name (null without it).
        void* FieldOf(ScriptingObjectPtr instance, const char* name)
        {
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
            if (go == nullptr || rect == nullptr || renderer == nullptr || behaviour == nullptr)
                return nullptr;
            go->SetName(name);
            go->SetLayer(5);  // "UI"
            rect->Reset();
            go->AddComponentInternal(rect);
            rect->SetAnchorMin(corner);
            rect->SetAnchorMax(corner);
            rect->SetPivot(corner);
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
            renderer->Reset();
            go->AddComponentInternal(renderer);
            behaviour->Reset();
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            go->AddComponentInternal(behaviour);
            go->SetActiveFlagInternal(true);
            rect->SetParentInternal(&canvas);
            canvas.GetChildrenInternal().push_back(rect);
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            return behaviour;
        }

        MonoBehaviour* NewBehaviour(const std::function<Object*(const TypeRecord*)>& make, GameObject& go, MonoScript& script)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
            if (behaviour == nullptr)
                return nullptr;
            behaviour->Reset();
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            go.AddComponentInternal(behaviour);
            return behaviour;
        }

        // The trigger's one entry: the pointer-down id 2, calling the image script's OnPressed with
        // the event's record. False when the toolkit's classes are not compiled in.
        bool StoreTriggerEntry(MonoBehaviour& trigger, MonoBehaviour& image)
        {
            managed::Object* instance = trigger.GetInstance();
            managed::Field* delegates = instance != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), "m_Delegates") : nullptr;
            if (delegates == nullptr)
                return false;
            managed::Class* listClass = managed::ClassFromType(managed::FieldGetType(delegates));
            managed::Class* entryClass = managed::ClassGetGenericArgument(listClass, 0);
            managed::Object* exception = nullptr;
            managed::Object* list = managed::ObjectNewAndConstruct(listClass, &exception);
            managed::Object* entry = managed::ObjectNewAndConstruct(entryClass, &exception);
            if (exception != nullptr || list == nullptr || entry == nullptr)
                return false;
            *reinterpret_cast<int32_t*>(MemberOf(entry, "eventID")) = 2;  // pointer down
            if (AddStoredCall(*reinterpret_cast<managed::Object**>(MemberOf(entry, "callback")), image.GetInstance(), "OnPressed", 0) == nullptr)
                return false;
            void* args[] = {entry};
            (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(listClass, "Add", 1), list, args, &exception);
            *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(instance) + managed::FieldGetOffset(delegates)) = list;
            return exception == nullptr;
        }

        // "EventSystem": a transform, the event system, the standalone module and the sample raycaster.
        bool AddEventSystem(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                            const UISampleControls& controls)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
                return false;
            go->SetName(kUISampleEventSystemName);
            transform->Reset();
            go->AddComponentInternal(transform);
            for (MonoScript* script : {controls.eventSystemScript, controls.inputModuleScript, controls.raycasterScript})
                if (NewBehaviour(make, *go, *script) == nullptr)
                    return false;
            go->SetActiveFlagInternal(true);
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            return true;
        }
    }

    bool AddUISampleControls(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                             const UISampleControls& controls, std::string& error)
    {
        if (controls.canvas == nullptr || controls.imageScript == nullptr || controls.labelScript == nullptr || controls.eventSystemScript == nullptr ||
            controls.inputModuleScript == nullptr || controls.raycasterScript == nullptr || controls.triggerScript == nullptr)
        {
            error = "the UI sample's canvas or scripts are missing";
            return false;
        }
        Transform& canvas = *controls.canvas;
        MonoBehaviour* image = AddControl(make, level, localID, canvas, "Image", *controls.imageScript, Vector2f(0, 0),
                                          Vector2f(kSampleImageSize, kSampleImageSize), Vector2f(kSampleImageX, kSampleImageY));
        MonoBehaviour* label = AddControl(make, level, localID, canvas, "Label", *controls.labelScript, Vector2f(0, 1),
                                          Vector2f(kSampleLabelWidth, kSampleLabelHeight), Vector2f(kSampleLabelX, kSampleLabelY));
        MonoBehaviour* trigger = image != nullptr ? NewBehaviour(make, image->GetGameObject(), *controls.triggerScript) : nullptr;
        if (image == nullptr || label == nullptr || trigger == nullptr || !AddEventSystem(make, level, localID, controls))
        {
            error = "the UI sample's control classes are not registered";
            return false;
        }
        level.AddObject(*trigger, localID++);
        // The scripts' fields on their instances, written with them; without the game's assembly
        // compiled in there are no instances, and the controls are written with their scripts only.
        if (image->GetInstance() == nullptr || label->GetInstance() == nullptr)
            return true;
        auto** texture = static_cast<ScriptingObjectPtr*>(FieldOf(image->GetInstance(), "texture"));
        auto** font = static_cast<ScriptingObjectPtr*>(FieldOf(label->GetInstance(), "font"));
        auto** text = static_cast<managed::String**>(FieldOf(label->GetInstance(), "text"));
        auto* size = static_cast<int32_t*>(FieldOf(label->GetInstance(), "fontSize"));
        auto* color = static_cast<float*>(FieldOf(label->GetInstance(), "color"));
        if (texture == nullptr || font == nullptr || text == nullptr || size == nullptr || color == nullptr)
        {
            error = "the UI sample's scripts are not compiled in";
            return false;
        }
        if (!StoreTriggerEntry(*trigger, *image))
        {
            error = "the UI toolkit's event trigger is not compiled in";
            return false;
        }
        *texture = GetOrCreateScriptingWrapper(controls.texture);
        *font = GetOrCreateScriptingWrapper(controls.font);
        *text = managed::StringNew("Velto");
        *size = kSampleLabelFontSize;
        for (int i = 0; i < 4; ++i)
            color[i] = 1.0f;
        return true;
    }
}
