#pragma once
// "VeltoEngine.IMGUIModule.dll": what the UI toolkit's text entry reads of the immediate-mode GUI.
// VeltoEngine.Event is a reusable event object: Event.PopEvent moves the next queued GUI event into
// it (false when the queue is empty) and its getters read the raw type, type, modifiers, character,
// key code and command name. VeltoEngine.GUIUtility.systemCopyBuffer is the clipboard text, held by
// the process. The queue is native: GUIEventQueue_Push appends to it; nothing in the player fills it
// yet (it waits for the imgui-core module), so tests push the events a keyboard would.
#include <cstdint>
#include <string>

#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    inline constexpr const char* kIMGUIModuleImageName = "VeltoEngine.IMGUIModule.dll";

    using GUIEventType = EventType;

    // One queued event as the GUI layer hands it over.
    struct GUIEventRecord
    {
        GUIEventType rawType = GUIEventType::Ignore;
        GUIEventType type = GUIEventType::Ignore;
        int32_t modifiers = 0;
        char16_t character = 0;
        int32_t keyCode = 0;
        std::u16string commandName;
        bool hasCommandName = false;  // false: the command name reads null
    };

    // A key press: raw type and type key-down.
    GUIEventRecord GUIKeyEvent(int32_t keyCode, char16_t character, int32_t modifiers = 0);
    // A command event (validate or execute) of the name.
    GUIEventRecord GUICommandEvent(GUIEventType type, const char* name);

    // The queue Event.PopEvent reads, first in first out. Waits for the imgui-core module: nothing
    // in the player pushes yet.
    void GUIEventQueue_Push(const GUIEventRecord& record);
    void GUIEventQueue_Clear();
    int GUIEventQueue_Count();

}

// Compiles "VeltoEngine.IMGUIModule.dll" in, before or after the runtime starts; later calls do
// nothing. The UI toolkit registers it with its own image.
void RegisterIMGUIModuleImage();
