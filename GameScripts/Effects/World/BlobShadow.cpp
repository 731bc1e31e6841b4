/*
 * Hands an aspect ratio to the shadow's projector, reached directly, through the managed method or
 * through the service record, whose wrapper ends in the same setter.
 */
#include "GameScripts/Effects/World/BlobShadow.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void BlobShadowServiceSetAspectRatio(VeltoEngine::MonoBehaviour* shadow, float ratio)
    {
        // The record passes only the base class and the cast is unchecked, so the caller must hand
        // in a BlobShadow.
        BlobShadow_SetAspectRatio(static_cast<BlobShadow*>(shadow), ratio);
    }
}

void BlobShadow_SetAspectRatio(BlobShadow* self, float ratio)
{
    VeltoEngine::RequireReceiver(self);
    VeltoEngine::Projector_set_aspectRatio(self->shadowProjector, ratio);
}

void FillBlobShadowServices(GameServices& services) { services.blobShadowSetAspectRatio = &BlobShadowServiceSetAspectRatio; }

void DeclareBlobShadowClasses(managed::Image* image)
{
    using namespace managed;
    auto shadow = DeclareClass<BlobShadow>(image, "", "BlobShadow", ClassOf<VeltoEngine::MonoBehaviour>());
    shadow.Field("shadowProjector", &BlobShadow::shadowProjector);
    shadow.InstanceMethod<&BlobShadow_SetAspectRatio>("SetAspectRatio");
}
