/*
 * Adds the EGL entries to the installed graphics records, through a function registered by a
 * static object.
 */
#include "Platform/EGL/EGLShell.h"

#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallEGLLayer()
{
    // Starting from the current records keeps entries FillEGLLayer does not set.
    GfxDeviceServices gfx = GetGfxDeviceServices();
    GLESServices gles = GetGLESServices();
    FillEGLLayer(gfx, gles);
    InstallGfxDeviceServices(gfx);
    InstallGLESServices(gles);
}

namespace
{
    LayerRegistration s_EGLLayer({"VeltoEGL", &InstallEGLLayer, nullptr, nullptr});
}
