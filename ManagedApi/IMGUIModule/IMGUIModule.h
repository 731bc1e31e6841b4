#pragma once
// "VeltoEngine.IMGUIModule.dll": the managed immediate-mode GUI. Each class group declares itself
// (Event.h, GUIUtility.h, GUIContent.h, GUIStyle.h, GUISkin.h, GUI.h, the layout headers); the
// image's contents run them in order. The UI toolkit's text entry reads input events through
// VeltoEngine.Event (Event.PopEvent takes the engine's queued input events) and the clipboard
// through GUIUtility.systemCopyBuffer.
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    inline constexpr const char* kIMGUIModuleImageName = "VeltoEngine.IMGUIModule.dll";
}

// Compiles "VeltoEngine.IMGUIModule.dll" in, before or after the runtime starts; later calls do
// nothing. The UI toolkit registers it with its own image.
void RegisterIMGUIModuleImage();
