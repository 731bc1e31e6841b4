/*
 * Registers the module's image by name together with the callback that fills it with classes.
 * Registering declares nothing itself; the runtime calls DeclareIMGUIModule with the image. The
 * class groups are declared in a fixed order because some look up classes of earlier ones.
 */
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIScrollView.h"
#include "ManagedApi/IMGUIModule/GUISlider.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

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
        // Has to follow the style and skin groups: the window members declared from here use the
        // GUIStyle and GUISkin classes as parameter types.
        DeclareGUIClasses(image);
        DeclareGUISliderClasses(image);
        DeclareGUIScrollViewClasses(image);
        DeclareGUILayoutEntryClasses(image);
        DeclareGUILayoutUtilityClasses(image);
        DeclareGUILayoutClasses(image);
        DeclareTextEditorClasses(image);
    }
}

void RegisterIMGUIModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before registering, so a call made from within the registration returns at once.
    s_Registered = true;
    managed::RegisterImageContents(VeltoEngine::kIMGUIModuleImageName, &DeclareIMGUIModule);
}
