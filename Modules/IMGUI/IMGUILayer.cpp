#include "Modules/IMGUI/IMGUILayer.h"

#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

// The module object, the GUI manager with its player-loop step and repaint hook come with the module
// registry's initialise pass (IMGUIModule.cpp); the layer brings the managed classes they call and
// the GUI texture drawing of the export layer.
void InstallIMGUILayer()
{
    RegisterIMGUIModuleImage();
    ExportServices exports = GetExportServices();
    exports.drawGUITexture = &DrawScriptGUITexture;
    InstallExportServices(exports);
}

namespace
{
    LayerRegistration s_IMGUILayer({"VeltoIMGUI", &InstallIMGUILayer, nullptr, nullptr});
}
