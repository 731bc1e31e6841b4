#include "Modules/UI/UILayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallUILayer()
{
}

namespace
{
    LayerRegistration s_UILayer({"VeltoUI", &InstallUILayer, nullptr, nullptr});
}

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"

void ProvideUIClassImplementations()
{
    UI::ProvideCanvasClassImplementation();
    UI::ProvideCanvasGroupClassImplementation();
}
