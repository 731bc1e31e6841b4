#include "Modules/IMGUI/IMGUILayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallIMGUILayer()
{
}

namespace
{
    LayerRegistration s_IMGUILayer({"VeltoIMGUI", &InstallIMGUILayer, nullptr, nullptr});
}
