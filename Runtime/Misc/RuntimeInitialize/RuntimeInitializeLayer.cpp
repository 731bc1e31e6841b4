/*
 * Registers a start-up layer whose install step takes the current loading services, lets this
 * module fill in its after-load hook and installs the changed record.
 */
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"

#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallRuntimeInitializeLayer()
{
    LoadingServices services = GetLoadingServices();
    FillRuntimeInitializeLayer(services);
    InstallLoadingServices(services);
}

namespace
{
    LayerRegistration s_RuntimeInitializeLayer({"VeltoRuntimeInitialize", &InstallRuntimeInitializeLayer, nullptr, nullptr});
}
