#include "Modules/IMGUI/IMGUILayer.h"

#include "Modules/IMGUI/GUITexture.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallIMGUILayer()
{
    ExportServices exports = GetExportServices();
    exports.drawGUITexture = &DrawScriptGUITexture;
    InstallExportServices(exports);
}

namespace
{
    LayerRegistration s_IMGUILayer({"VeltoIMGUI", &InstallIMGUILayer, nullptr, nullptr});
}
