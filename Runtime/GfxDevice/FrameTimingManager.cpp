/*
 * Owns the process's single frame-timing manager through one file-local pointer: creating does
 * nothing while one exists, destroying does nothing without one, and the pointer is nulled after
 * deletion so a later start-up can create another.
 */
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    FrameTimingManager* s_FrameTimingManager = nullptr;
}

FrameTimingManager* GetFrameTimingManager() { return s_FrameTimingManager; }

void CreateFrameTimingManager()
{
    if (s_FrameTimingManager == nullptr)
        s_FrameTimingManager = VELTO_NEW(FrameTimingManager, kMemGfxDevice);
}

void DestroyFrameTimingManager()
{
    if (s_FrameTimingManager == nullptr)
        return;
    VELTO_DELETE(s_FrameTimingManager, kMemGfxDevice);
    s_FrameTimingManager = nullptr;
}

void CreateFrameManagers()
{
    (void)GetDynamicScaleManager();
    CreateFrameTimingManager();
}
