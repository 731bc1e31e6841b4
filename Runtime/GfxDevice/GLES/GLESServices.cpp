/*
 * Asks the shell for its current context and reports a missing callback or a zero result alike as
 * kGLESNoContext.
 */
#include "Runtime/GfxDevice/GLES/GLESServices.h"

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(GLESServices)

int64_t GetShellCurrentContextGLES()
{
    intptr_t context = GetGLESServices().getCurrentContext != nullptr ? GetGLESServices().getCurrentContext() : 0;
    return context != 0 ? (int64_t)context : kGLESNoContext;
}
