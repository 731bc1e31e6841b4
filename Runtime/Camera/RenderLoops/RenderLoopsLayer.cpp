#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Utilities/LayerRegistry.h"

void FillRenderLoopsCameraServices(CameraServices& camera)
{
    camera.setSingleProbeInterpolation = &SetSingleProbeInterpolation;
}

void InstallRenderLoopsLayer()
{
    CameraServices camera = GetCameraServices();
    FillRenderLoopsCameraServices(camera);
    InstallCameraServices(camera);
}

namespace
{
    LayerRegistration s_RenderLoopsLayer({"VeltoRenderLoops", &InstallRenderLoopsLayer, nullptr, nullptr});
}
