#include "ManagedApi/UIModule/UIModule.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void DeclareUIModule(managed::Image*)
    {
    }
}

void RegisterUIModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents(kUIModuleImageName, &DeclareUIModule);
}
