/*
 * Passes the image layer's resample requests to ResizeImage and plugs that path into the image
 * services. The layer registration names InstallImageResamplerLayer, which stores
 * ResampleImageRequest in the services table; each request is then copied field by field into a
 * ResizeRequest.
 */
#include "Runtime/ImageResampler/ImageResamplerLayer.h"

#include "Runtime/Graphics/Image/ImageServices.h"
#include "Runtime/ImageResampler/ImageResampler.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The image layer's allocator takes its user data first; the resampler's last.
    void* AllocateForImageLayer(size_t size, void* user)
    {
        const ImageResampleAllocator* allocator = static_cast<const ImageResampleAllocator*>(user);
        return allocator->allocate(allocator->user, (uint64_t)size);
    }
    void FreeForImageLayer(void* block, void* user)
    {
        const ImageResampleAllocator* allocator = static_cast<const ImageResampleAllocator*>(user);
        allocator->free(allocator->user, block);
    }
}

int ResampleImageRequest(const ImageResampleRequest& request)
{
    // ResizeImage is handed the adapters, whose addresses are never null, so a missing callback
    // has to be caught here.
    if (request.allocator.allocate == nullptr || request.allocator.free == nullptr)
        return 0;
    // Zeroed so that transform, not set below, stays null and the region's fractions choose the
    // input.
    ResizeRequest resize{};
    // Points into the request, which must outlive the resize. The cast only drops const to fit
    // void*; both adapters put it back.
    resize.allocator = ResizeAllocator{&AllocateForImageLayer, &FreeForImageLayer, const_cast<ImageResampleAllocator*>(&request.allocator)};
    resize.inputPixels = request.source;
    resize.inputWidth = request.sourceWidth;
    resize.inputHeight = request.sourceHeight;
    resize.inputStride = request.sourceRowBytes;
    resize.outputPixels = request.destination;
    resize.outputWidth = request.destinationWidth;
    resize.outputHeight = request.destinationHeight;
    resize.outputStride = request.destinationRowBytes;
    resize.s0 = request.regionX0;
    resize.t0 = request.regionY0;
    resize.s1 = request.regionX1;
    resize.t1 = request.regionY1;
    resize.channelCount = request.channelCount;
    resize.alphaChannel = request.alphaChannel;
    resize.flags = request.flags;
    resize.dataType = request.sampleType;
    resize.horizontalFilter = request.filterX;
    resize.verticalFilter = request.filterY;
    resize.horizontalEdge = request.edgeModeX;
    resize.verticalEdge = request.edgeModeY;
    resize.colorSpace = request.colorSpace;
    return ResizeImage(resize) ? 1 : 0;
}

void InstallImageResamplerLayer()
{
    // Starts from the installed table and changes one entry, so the other services stay as they
    // were.
    ImageServices services = GetImageServices();
    services.resampleImage = &ResampleImageRequest;
    InstallImageServices(services);
}

namespace
{
    LayerRegistration s_VeltoImageResamplerLayer({"VeltoImageResampler", &InstallImageResamplerLayer, nullptr, nullptr});
}
