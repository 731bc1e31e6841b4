#include "Testing/ContentBuilder/UISampleWriter.h"

#include <string>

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
    }

    bool AddUISampleControls(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                             const UISampleControls& controls, std::string& error)
    {
        if (controls.canvas == nullptr || controls.imageScript == nullptr || controls.labelScript == nullptr)
        {
            error = "the UI sample's canvas or scripts are missing";
            return false;
        }
        Transform& canvas = *controls.canvas;
        MonoBehaviour* image = AddControl(make, level, localID, canvas, "Image", *controls.imageScript, Vector2f(0, 0),
                                          Vector2f(kSampleImageSize, kSampleImageSize), Vector2f(kSampleImageX, kSampleImageY));
        MonoBehaviour* label = AddControl(make, level, localID, canvas, "Label", *controls.labelScript, Vector2f(0, 1),
                                          Vector2f(kSampleLabelWidth, kSampleLabelHeight), Vector2f(kSampleLabelX, kSampleLabelY));
        if (image == nullptr || label == nullptr)
        {
            error = "the UI sample's control classes are not registered";
            return false;
        }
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
        *texture = GetOrCreateScriptingWrapper(controls.texture);
        *font = GetOrCreateScriptingWrapper(controls.font);
        *text = managed::StringNew("Velto");
        *size = kSampleLabelFontSize;
        for (int i = 0; i < 4; ++i)
            color[i] = 1.0f;
        return true;
    }
}
