#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Memory/MemoryLabels.h"

// Until shadow map jobs exist no light gets a map.
ShadowMapJobHeader::ShadowMapJobHeader(SharedLightData& light, const MinMaxAABB* receivers)
    : lightData(&light), receiverBounds(receivers), casterQueue(kMemTempJobAlloc)
{
    light.AddRef();
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    if (lightData != nullptr)
        lightData->Release();
}

int ChooseShadowMapSize(const ShadowCullingInput&, int, const Vector2f&, int, int) { return 0; }
int GetShadowMapSizeLimit(int, int, int) { return 0; }
ShadowCasterCullRecord* CullShadowCasters(CullResults&, const CulledLight&, const MinMaxAABB&) { return nullptr; }
void ReleaseShadowCasterCulling(ShadowCasterCullRecord*) {}
ShadowMapJobHeader* PrepareShadowMapJob(CullResults&, const CulledLight&, ShadowCasterCullRecord&, const MinMaxAABB&) { return nullptr; }
void ShadowMapJob(ShadowMapJobHeader*) {}
