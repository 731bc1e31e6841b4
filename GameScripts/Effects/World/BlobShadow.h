#pragma once
// The holder of the projector that casts the player's round shadow ("Assembly-CSharp.dll", global
// namespace). The player stretches the shadow as it turns by handing a new aspect ratio every
// frame; the component passes it on unchanged.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"

struct GameServices;

class BlobShadow : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Projector* shadowProjector;
};

void BlobShadow_SetAspectRatio(BlobShadow* self, float ratio);

// The blob shadow's member of the game's service record.
void FillBlobShadowServices(GameServices& services);

void DeclareBlobShadowClasses(managed::Image* image);
