/*
 * Registers a callback that declares the canvas classes in the UI module's image, or nothing when
 * the core module's image is absent.
 */
#include "ManagedApi/UIModule/UIModule.h"

#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void DeclareUIModule(managed::Image* image)
    {
        if (managed::ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine classes are not there to derive from
        DeclareCanvasEventClass(image);
        DeclareCanvasRendererClasses(image);
    }
}

void RegisterUIModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set on the first call, so a repeated call cannot register the contents twice.
    s_Registered = true;
    managed::RegisterImageContents(kUIModuleImageName, &DeclareUIModule);
}
