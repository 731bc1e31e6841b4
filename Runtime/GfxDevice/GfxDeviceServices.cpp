/*
 * Routes shell queries and texture steps through the installed service record, falling back to
 * this machine's figures or to doing nothing.
 */
#include "Runtime/GfxDevice/GfxDeviceServices.h"

#include <unistd.h>

#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(GfxDeviceServices)

int64_t QueryGfxShell(GfxShellQuery query)
{
    // A hook's answer is final, even 0; the machine is not asked again.
    if (GetGfxDeviceServices().queryShell != nullptr)
        return GetGfxDeviceServices().queryShell(query);
    return MachineGfxShellAnswer(query);
}

int64_t MachineGfxShellAnswer(GfxShellQuery query)
{
    switch (query)
    {
        case GfxShellQuery::ProcessorCount:
            return UsableProcessorCount();
        case GfxShellQuery::PhysicalMemoryMB:
        {
            long pages = sysconf(_SC_PHYS_PAGES);
            long pageSize = sysconf(_SC_PAGESIZE);
            // sysconf returns -1 on failure, reported here as 0 for unknown.
            if (pages <= 0 || pageSize <= 0)
                return 0;
            // Widened before multiplying, since a 32-bit long would overflow: 1048576 pages of
            // 4096 bytes give 4096.
            return (int64_t)pages * pageSize / (1024 * 1024);
        }
        case GfxShellQuery::SelectedRenderingAPI:
        case GfxShellQuery::NotifyGfxInited:
            break;
    }
    return 0;
}

void RunGfxTextureService(GfxTextureService service)
{
    // Without a hook the step is skipped silently; callers cannot tell.
    if (GetGfxDeviceServices().runTextureService != nullptr)
        GetGfxDeviceServices().runTextureService(service);
}
