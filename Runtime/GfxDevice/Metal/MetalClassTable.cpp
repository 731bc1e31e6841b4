/*
 * Keeps one class reference per descriptor kind in a static table that LookUpMetalClasses fills by
 * name and NewDescriptor later reads through GetMetalClass. Names and slots share one index, and
 * the look-up must run before the first descriptor is made.
 */
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"

namespace metal
{
    namespace
    {
        // The order must match MetalClass entry for entry; with a swapped pair GetMetalClass would
        // return another class than the one asked for.
        const char* const kNames[kMetalClassCount] = {
            "MTLDepthStencilDescriptor",
            "MTLStencilDescriptor",
            "MTLRenderPipelineDescriptor",
            "MTLComputePipelineDescriptor",
            "MTLRenderPipelineColorAttachmentDescriptor",
            "MTLRenderPassDescriptor",
            "MTLRenderPassAttachmentDescriptor",
            "MTLRenderPassColorAttachmentDescriptor",
            "MTLRenderPassDepthAttachmentDescriptor",
            "MTLRenderPassStencilAttachmentDescriptor",
            "MTLSamplerDescriptor",
            "MTLVertexDescriptor",
            "MTLVertexAttributeDescriptor",
            "MTLVertexBufferLayoutDescriptor",
            "MTLTextureDescriptor",
            "MTLCompileOptions",
            "MTLStageInputOutputDescriptor",
            "MTLBufferLayoutDescriptor",
            "MTLAttributeDescriptor",
        };
        mtl::ClassRef s_Classes[kMetalClassCount];
    }

    const char* MetalClassName(int index) { return index >= 0 && index < kMetalClassCount ? kNames[index] : nullptr; }

    int LookUpMetalClasses(const mtl::Bundle& bundle)
    {
        int found = 0;
        for (int i = 0; i < kMetalClassCount; ++i)
        {
            // Every slot is overwritten, also with null, so a repeated look-up leaves nothing from
            // an earlier bundle.
            s_Classes[i] = bundle.ClassNamed(kNames[i]);
            if (s_Classes[i] != nullptr)
                ++found;
        }
        return found;
    }

    const mtl::ClassRef& GetMetalClass(MetalClass index) { return s_Classes[index]; }

    void ClearMetalClasses()
    {
        for (mtl::ClassRef& cls : s_Classes)
            cls.reset();
    }
}
