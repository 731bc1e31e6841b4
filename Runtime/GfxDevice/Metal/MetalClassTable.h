#pragma once
// The nineteen Metal descriptor classes, looked up by name in the Metal framework bundle when the
// device is created and kept for the run; every descriptor the device makes comes from one of them.
#include "Platform/Metal/MetalLayer.h"

namespace metal
{
    enum MetalClass
    {
        kClassDepthStencilDescriptor,
        kClassStencilDescriptor,
        kClassRenderPipelineDescriptor,
        kClassComputePipelineDescriptor,
        kClassRenderPipelineColorAttachmentDescriptor,
        kClassRenderPassDescriptor,
        kClassRenderPassAttachmentDescriptor,
        kClassRenderPassColorAttachmentDescriptor,
        kClassRenderPassDepthAttachmentDescriptor,
        kClassRenderPassStencilAttachmentDescriptor,
        kClassSamplerDescriptor,
        kClassVertexDescriptor,
        kClassVertexAttributeDescriptor,
        kClassVertexBufferLayoutDescriptor,
        kClassTextureDescriptor,
        kClassCompileOptions,
        kClassStageInputOutputDescriptor,
        kClassBufferLayoutDescriptor,
        kClassAttributeDescriptor,
        kMetalClassCount,
    };

    // The class names, in table order.
    const char* MetalClassName(int index);
    // Looks every class up in the bundle (a class the bundle lacks stays null); the count found.
    int LookUpMetalClasses(const mtl::Bundle& bundle);
    // The class of the table, null before the look-up or when the bundle lacked it.
    const mtl::ClassRef& GetMetalClass(MetalClass index);
    // Forgets the table (device tests).
    void ClearMetalClasses();

    // A new descriptor of the class (null when the class is missing or is not T's).
    template<class T>
    std::shared_ptr<T> NewDescriptor(MetalClass index)
    {
        const mtl::ClassRef& cls = GetMetalClass(index);
        return cls != nullptr ? cls->New<T>() : nullptr;
    }
}
