/*
 * Connects the canvas module to the layers below by filling in function pointers they call, so
 * those layers need not include canvas code. A static registration names InstallUILayer as the
 * layer's install function; running it registers the managed UI image and adds four canvas hooks
 * to the camera services. Class registration is a separate entry point that passes on to the
 * canvas and canvas group classes.
 */
#include "Modules/UI/UILayer.h"

#include "ManagedApi/UIModule/UIModule.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Declared ahead because InstallUILayer calls it before its definition. Both anonymous
    // namespaces are the same one within this source file.
    void InstallCanvasManagerHooks();
}

void InstallUILayer()
{
    InstallCanvasManagerHooks();
}

namespace
{
    LayerRegistration s_UILayer({"VeltoUI", &InstallUILayer, nullptr, nullptr});
}

// ---- The canvas manager's side: the UI module's managed image, the canvas-update hooks of a
// script's camera render, and the counting and buffers of the canvas buffer pairs that batch
// renderers hold. ------------------------------------------------------------------------------------
namespace
{
    void InvokeCanvasRenderHooks()
    {
        // Either hook may be unset. The table is read at each call, so hooks set after
        // installation still run.
        const PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
        if (hooks.beforeCanvasUpdate != nullptr)
            hooks.beforeCanvasUpdate();
        if (hooks.afterCanvasUpdate != nullptr)
            hooks.afterCanvasUpdate();
    }

    void RetainCanvasBuffers(UI::CanvasBuffers& buffers) { buffers.AddRef(); }
    void ReleaseCanvasBuffers(UI::CanvasBuffers& buffers) { buffers.Release(); }
    void GetCanvasBufferPair(const UI::CanvasBuffers& buffers, GfxBuffer*& vertexBuffer, GfxBuffer*& indexBuffer)
    {
        // The pointers are handed out without a reference being added. A holder keeps the pair
        // alive through the retain and release hooks.
        vertexBuffer = buffers.vertexBuffer;
        indexBuffer = buffers.indexBuffer;
    }

    void InstallCanvasManagerHooks()
    {
        RegisterUIModuleImage();
        // The current table is copied, four entries are changed and the whole is installed again,
        // which keeps the camera hooks set by others.
        CameraServices camera = GetCameraServices();
        camera.invokeCanvasRenderHooks = &InvokeCanvasRenderHooks;
        camera.retainCanvasBuffers = &RetainCanvasBuffers;
        camera.releaseCanvasBuffers = &ReleaseCanvasBuffers;
        camera.getCanvasBuffers = &GetCanvasBufferPair;
        InstallCameraServices(camera);
    }
}

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"

void ProvideUIClassImplementations()
{
    UI::ProvideCanvasClassImplementation();
    UI::ProvideCanvasGroupClassImplementation();
}
