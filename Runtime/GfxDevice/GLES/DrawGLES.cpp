// The OpenGL ES device's draw path: making programs current, binding vertex attributes and
// issuing draws.
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

void GLRenderStateCache::UseProgram(uint32_t program, bool usesTessellation, int patchVertices, uint32_t clipDistanceMask)
{
    if (program != api->GetProgram())
        api->UseProgram(program, usesTessellation);
    if (usesTessellation && (GetGraphicsCaps().shaderCaps & 0x20000u) != 0)
        api->SetPatchVertices(patchVertices);
    api->SetClipDistances(clipDistanceMask);
    matricesDirty = true;
}
