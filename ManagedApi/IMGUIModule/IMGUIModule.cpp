#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUI.h"

#include <deque>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        std::deque<GUIEventRecord> g_Queue;
    }

    GUIEventRecord GUIKeyEvent(int32_t keyCode, char16_t character, int32_t modifiers)
    {
        GUIEventRecord record;
        record.rawType = record.type = GUIEventType::KeyDown;
        record.keyCode = keyCode;
        record.character = character;
        record.modifiers = modifiers;
        return record;
    }

    GUIEventRecord GUICommandEvent(GUIEventType type, const char* name)
    {
        GUIEventRecord record;
        record.rawType = record.type = type;
        for (const char* c = name; *c != 0; ++c)
            record.commandName.push_back(char16_t(static_cast<unsigned char>(*c)));
        record.hasCommandName = true;
        return record;
    }

    void GUIEventQueue_Push(const GUIEventRecord& record) { g_Queue.push_back(record); }
    void GUIEventQueue_Clear() { g_Queue.clear(); }
    int GUIEventQueue_Count() { return int(g_Queue.size()); }

    bool GUIEventQueue_PopInto(GUIEventRecord& out)
    {
        if (g_Queue.empty())
            return false;
        out = std::move(g_Queue.front());
        g_Queue.pop_front();
        return true;
    }
}

namespace
{
    void DeclareIMGUIModule(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine;
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine's classes are not there
        DeclareEventClasses(image);
        DeclareGUIUtilityClasses(image);
        DeclareGUIContentClasses(image);
        DeclareGUIStyleClasses(image);
        DeclareGUISkinClasses(image);
        DeclareGUIClasses(image);
        DeclareGUILayoutEntryClasses(image);
        DeclareGUILayoutUtilityClasses(image);
    }
}

void RegisterIMGUIModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents(VeltoEngine::kIMGUIModuleImageName, &DeclareIMGUIModule);
}
