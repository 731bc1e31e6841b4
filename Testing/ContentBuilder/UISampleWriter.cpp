#include "Testing/ContentBuilder/UISampleWriter.h"

#include "Modules/UI/Canvas.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    bool AddUISampleCanvas(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                           std::string& error)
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
        level.AddObject(*canvasObject, localID++);
        for (size_t i = 0; i < canvasObject->GetComponentCount(); ++i)
            level.AddObject(*canvasObject->GetComponentPtrAtIndex(i), localID++);
        return true;
    }
}
