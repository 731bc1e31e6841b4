// Resolves, mipmaps, the three texture copies and the final blit of the Metal device. Blit work
// ends the open render pass; the next draw opens a pass on the same targets again.
#include "Runtime/GfxDevice/Metal/MetalCopies.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/Logging/LogAssert.h"

namespace metal
{
    // Each vertex is one float4 with the clip position in xy and the texture coordinate in zw. The
    // function names, attribute 0 and texture 0 must agree with CreateMetalFinalBlitPipeline and
    // TextureViewBlit. The sampler is part of the source, so none has to be bound.
    const char* const kFinalBlitSource =
        "#include <metal_stdlib>\n"
        "using namespace metal;\n"
        "struct AppData { float4 in_pos [[attribute(0)]]; };\n"
        "struct VProgOutput { float4 out_pos [[position]]; float2 texcoord; };\n"
        "struct FShaderOutput { half4 frag_data [[color(0)]]; };\n"
        "vertex VProgOutput vprog(AppData input [[stage_in]])\n"
        "{\n"
        "    VProgOutput out;\n"
        "    out.out_pos = float4(input.in_pos.xy, 0.0, 1.0);\n"
        "    out.texcoord = input.in_pos.zw;\n"
        "    return out;\n"
        "}\n"
        "constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);\n"
        "fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]])\n"
        "{\n"
        "    FShaderOutput out = { tex.sample(blit_tex_sampler, input.texcoord) };\n"
        "    return out;\n"
        "}\n";

    // Tells MakeTextureViewPair which destination formats are not to be viewed in another format.
    // Copies into these go through a draw unless the formats match or the caller forces a view.
    bool IsViewExemptFormat(uint32_t pixelFormat)
    {
        static const uint32_t kFormats[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 554};
        return std::find(std::begin(kFormats), std::end(kFormats), pixelFormat) != std::end(kFormats);
    }

    namespace
    {
        // A cube counts as 6 slices, array types give their array length, and other types count as
        // 1. SlicesOf further down follows the same rule, so change both together.
        int SliceCountOf(const mtl::Texture& texture)
        {
            switch (texture.GetTextureType())
            {
                case mtl::kTextureTypeCube: return 6;
                case mtl::kTextureType1DArray:
                case mtl::kTextureType2DArray: return texture.ArrayLength();
                default: return 1;
            }
        }
    }

    // Resolves both ids and decides how a copy between them can run. Equal formats copy directly.
    // Otherwise the destination is viewed in the source's format, or the pair is marked for a
    // draw. The pair stays invalid when either texture is missing, and callers must test that
    // before using its pointers.
    TextureViewPair MakeTextureViewPair(TextureID sourceId, TextureID destinationId, bool forceView)
    {
        TextureViewPair pair;
        TextureMetal* source = FindTextureMetal(sourceId);
        TextureMetal* destination = FindTextureMetal(destinationId);
        if (source == nullptr || destination == nullptr || source->texture == nullptr || destination->texture == nullptr)
            return pair;
        // The second texture, when there is one, is the one read. The slice count, format and
        // block size below all come from this choice.
        pair.source = source->second != nullptr ? source->second : source->texture;
        pair.destination = destination->texture;
        pair.sourceSlices = SliceCountOf(*pair.source);
        // The smaller of the two level counts, since a level must exist on both sides to be
        // copied.
        pair.mipCount = std::max(0, std::min(pair.source->MipmapLevelCount(), pair.destination->MipmapLevelCount()));
        pair.blitCopyPossible = true;
        const mtl::PixelFormat format = pair.source->Format();
        if (format != pair.destination->Format())
        {
            // A blit copies raw bits and needs matching formats, so the view gives the destination
            // the source's format without converting anything.
            if (forceView || !IsViewExemptFormat((uint32_t)pair.destination->Format()))
            {
                mtl::TextureRef view;
                if (GetGraphicsCaps().metal.hasTextureSliceViews)
                {
                    const bool fewer = SliceCountOf(*pair.destination) < pair.sourceSlices;
                    const mtl::Texture& shape = fewer ? *pair.source : *pair.destination;
                    view = pair.destination->NewTextureView(format, shape.GetTextureType(), mtl::Range{0, (size_t)pair.mipCount},
                                                            mtl::Range{0, (size_t)SliceCountOf(shape)});
                }
                else
                {
                    view = pair.destination->NewTextureView(format);
                }
                if (view != nullptr)
                    pair.destination = view;
            }
            else
            {
                // CopyTextureCore reads this and draws the source with the blit shader, which
                // converts between the formats.
                pair.blitCopyPossible = false;
            }
        }
        const mtl::PixelFormatLayout layout = mtl::FormatLayout(format);
        // At least 1, because InsideTexture divides by it and CopyTextureCore uses it as the
        // smallest copy size.
        pair.blockWidth = std::max(1, layout.blockWidth);
        pair.valid = true;
        return pair;
    }

    // This record and the copy record are separate so that each keeps its own pipeline and target.
    // With one shared record, a copy into another format would replace the pipeline that the final
    // blit uses.
    FinalBlitRecord& GetShellFinalBlit()
    {
        static FinalBlitRecord record;
        return record;
    }
    FinalBlitRecord& GetCopyFinalBlit()
    {
        static FinalBlitRecord record;
        return record;
    }
}

namespace
{
    bool IsPVRTC(mtl::PixelFormat format) { return format >= 160 && format <= 167; }

    // The copy covers the whole level of the side from its origin.
    bool IsSubregion(const mtl::Texture& texture, int level, int x, int y, int width, int height)
    {
        const mtl::Size size = texture.LevelSize(level);
        // True when part of the level is left out. A size larger than the level still counts as
        // whole, which happens on small levels: a 2-wide level with a block width of 4 is copied
        // with width 4.
        return x != 0 || y != 0 || width < size.width || height < size.height;
    }
}

// Prepares a record for drawing into the target and must run before TextureViewBlit, which draws
// into the record's target. Shader functions, quad and vertex layout are made once; the pipeline
// is made again when the target's format changes. The result tells whether the vertex function was
// found.
bool CreateMetalFinalBlitPipeline(metal::FinalBlitRecord& record, const mtl::TextureRef& target)
{
    const mtl::DeviceRef& device = GetMetalDevice();
    if (device == nullptr || target == nullptr)
        return false;
    if (!record.built)
    {
        // Set before the work starts, so a library that fails to build is not compiled again on
        // each call.
        record.built = true;
        const std::string source = metal::kFinalBlitSource;
        mtl::LibraryRef library = BuildMetalLibrary(source.data(), source.size(), true, kMetalNoRemapKey);
        if (library != nullptr)
        {
            record.vertexFunction = library->NewFunctionWithName("vprog");
            record.fragmentFunction = library->NewFunctionWithName("fshader");
        }
        // Four corners as position and texture coordinate: the top left (-1, 1) reads (0, 0) and
        // the bottom right (1, -1) reads (1, 1). The vertical direction flips because clip space
        // points up while texture rows run down.
        const float quad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        record.quadVertices = device->NewBuffer(quad, sizeof(quad), 0);
        record.quadIndices = device->NewBuffer(indices, sizeof(indices), 0);
        record.vertexDescriptor = metal::NewDescriptor<mtl::VertexDescriptor>(metal::kClassVertexDescriptor);
        if (record.vertexDescriptor == nullptr)
            record.vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
        record.vertexDescriptor->Attribute(0)->format = mtl::kVertexFormatFloat4;
        record.vertexDescriptor->Attribute(0)->offset = 0;
        record.vertexDescriptor->Attribute(0)->bufferIndex = 0;
        // Four floats of 4 bytes, the size of one row of the quad.
        record.vertexDescriptor->Layout(0)->stride = 16;
        record.vertexDescriptor->Layout(0)->stepFunction = mtl::kVertexStepFunctionPerVertex;
        record.vertexDescriptor->Layout(0)->stepRate = 1;
    }
    // Of the target, only its pixel format goes into the pipeline, so another texture of the same
    // format reuses it. A pipeline that failed to build is null and fails this test, so the next
    // call tries again.
    if (record.pipeline != nullptr && record.target != nullptr && record.target->Format() == target->Format())
    {
        // The pipeline stays but the target may be a different texture, and TextureViewBlit takes
        // its attachment from here.
        record.target = target;
        return record.vertexFunction != nullptr;
    }
    mtl::RenderPipelineDescriptorRef descriptor = metal::NewDescriptor<mtl::RenderPipelineDescriptor>(metal::kClassRenderPipelineDescriptor);
    if (descriptor == nullptr)
        descriptor = std::make_shared<mtl::RenderPipelineDescriptor>();
    descriptor->sampleCount = 1;
    // Metal requires the pipeline's colour format to match the attachment it draws into.
    descriptor->ColorAttachment(0)->pixelFormat = target->Format();
    descriptor->ColorAttachment(0)->blendingEnabled = false;
    descriptor->vertexFunction = record.vertexFunction;
    descriptor->fragmentFunction = record.fragmentFunction;
    descriptor->vertexDescriptor = record.vertexDescriptor;
    descriptor->label = "Final Blit";
    mtl::ErrorRef error;
    record.pipeline = device->NewRenderPipelineState(descriptor, &error);
    ++record.pipelinesMade;
    if (record.pipeline == nullptr && error != nullptr)
        LogPrintf("Metal: Error creating pipeline state: %s\n%s\n", error->LocalizedDescription().c_str(), error->LocalizedFailureReason().c_str());
    record.target = target;
    return record.vertexFunction != nullptr;
}

// Draws one slice and level of the source over one slice and level of the record's target, in a
// render pass of its own. With fit set, the source keeps its aspect ratio and the rest of the
// level is black; otherwise it is stretched to fill the level.
void GfxDeviceMetal::TextureViewBlit(metal::FinalBlitRecord& record, mtl::TextureRef source, int sourceSlice, int sourceLevel, int destinationSlice,
                                     int destinationLevel, bool fit)
{
    if (source == nullptr || record.target == nullptr)
        return;
    // The shader takes a plain 2D texture and the draw gives it no slice or level, so anything
    // else is narrowed to a single-level, single-slice 2D view first.
    if (sourceSlice != 0 || sourceLevel != 0 || source->GetTextureType() != mtl::kTextureType2D)
    {
        if (!GetGraphicsCaps().metal.hasTextureSliceViews)
        {
            LogPrintf("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
            return;
        }
        source = source->NewTextureView(source->Format(), mtl::kTextureType2D, mtl::Range{(size_t)sourceLevel, 1}, mtl::Range{(size_t)sourceSlice, 1});
        if (source == nullptr)
            return;
    }
    // A command buffer can have one open encoder at a time, so the current pass must end before
    // this one begins.
    if (m_RenderEncoder != nullptr)
    {
        EndRenderEncoder();
        m_RenderPassOpen = false;
    }
    const mtl::Size targetSize = record.target->LevelSize(destinationLevel);
    mtl::Viewport viewport{0, 0, (double)targetSize.width, (double)targetSize.height, 0, 1};
    bool needsClear = false;
    if (fit && source->Height() > 0 && targetSize.height > 0)
    {
        const double sourceAspect = (double)source->Width() / source->Height();
        const double targetAspect = (double)targetSize.width / targetSize.height;
        if (sourceAspect < targetAspect)
        {
            // The source is narrower than the target, so bars go left and right. A 1600x1200
            // source on 1920x1080 gets a width of 1440 and starts at x 240.
            viewport.width = targetSize.height * sourceAspect;
            viewport.originX = (targetSize.width - viewport.width) * 0.5;
        }
        else
        {
            // The source is at least as wide in proportion, so bars go above and below. A
            // 1920x1080 source on 1024x768 gets a height of 576 and starts at y 96.
            viewport.height = targetSize.width / sourceAspect;
            viewport.originY = (targetSize.height - viewport.height) * 0.5;
        }
        needsClear = viewport.width != targetSize.width || viewport.height != targetSize.height;
    }
    mtl::RenderPassColorAttachmentDescriptorRef attachment =
        metal::NewDescriptor<mtl::RenderPassColorAttachmentDescriptor>(metal::kClassRenderPassColorAttachmentDescriptor);
    if (attachment == nullptr)
        attachment = std::make_shared<mtl::RenderPassColorAttachmentDescriptor>();
    attachment->texture = record.target;
    attachment->slice = destinationSlice;
    attachment->level = destinationLevel;
    // Without bars the quad covers the whole level, so the old contents need not be loaded. With
    // bars the clear is what paints them black.
    attachment->loadAction = needsClear ? mtl::kLoadActionClear : mtl::kLoadActionDontCare;
    attachment->clearColor = mtl::ClearColor{0, 0, 0, 1};
    attachment->storeAction = mtl::kStoreActionStore;
    mtl::RenderPassDescriptorRef pass = metal::NewDescriptor<mtl::RenderPassDescriptor>(metal::kClassRenderPassDescriptor);
    if (pass == nullptr)
        pass = std::make_shared<mtl::RenderPassDescriptor>();
    pass->SetColorAttachment(0, attachment);
    BeginRenderEncoder(pass);
    InvalidateState();
    if (m_RenderEncoder == nullptr)
        return;
    // A new encoder's viewport already covers the whole attachment, so it is set just for the case
    // with bars.
    if (needsClear)
        m_RenderEncoder->SetViewport(viewport);
    if (record.pipeline != nullptr)
        m_RenderEncoder->SetRenderPipelineState(record.pipeline);
    // Makes the quad visible whatever its winding order.
    m_RenderEncoder->SetCullMode(mtl::kCullModeNone);
    // Stage 1 is the vertex stage, and index 0 matches the buffer index in the vertex descriptor.
    // Going through BindBuffer keeps the device's record of bound buffers in step with this
    // encoder.
    BindBuffer(1, record.quadVertices, 0, 0);
    m_RenderEncoder->SetFragmentTexture(source, 0);
    m_RenderEncoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, 6, mtl::kIndexTypeUInt16, record.quadIndices, 0);
    // The pass is closed at once, and the flag below records that no pass is open any more.
    EndRenderEncoder();
    m_RenderPassOpen = false;
}

// Draws the first slice and level of the texture into the record's current target, so the record
// must be prepared first. An unknown id draws nothing.
void GfxDeviceMetal::FinalBlitById(metal::FinalBlitRecord& record, TextureID id, bool fit)
{
    TextureMetal* texture = FindTextureMetal(id);
    if (texture != nullptr)
        TextureViewBlit(record, texture->texture, 0, 0, 0, 0, fit);
}

// ---- Resolves and mipmaps ----------------------------------------------------------------------

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* sourceBase, RenderSurfaceBase* destinationBase)
{
    if (sourceBase == nullptr || destinationBase == nullptr)
        return;
    RenderSurfaceMetal& source = *ToMetal(sourceBase);
    RenderSurfaceMetal& destination = *ToMetal(destinationBase);
    // No pixels are copied: the destination takes over a reference to the source's resolve texture
    // or, without one, to its main texture. Both surfaces then share the same storage.
    destination.texture = source.resolveOrStencil != nullptr ? source.resolveOrStencil : source.texture;
    // Registers the texture under the destination's id again, so that lookups by id find the new
    // one.
    if (destination.texture != nullptr)
        (void)RegisterTextureMetal(destination.textureID, destination.texture);
}

// Copies from the current depth target, not from the first argument. It covers slice 0 and level 0
// at the full size of that target.
void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destinationBase)
{
    RenderSurfaceBase* depthBase = m_Targets.depth;
    if (depthBase == nullptr || destinationBase == nullptr || ToMetal(depthBase)->texture == nullptr || ToMetal(destinationBase)->texture == nullptr)
        return;
    // A blit encoder can't be opened while the render encoder is still encoding.
    if (m_RenderEncoder != nullptr)
        EndRenderEncoder();
    mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
    if (blit != nullptr)
    {
        blit->CopyFromTexture(ToMetal(depthBase)->texture, 0, 0, mtl::Origin{0, 0, 0}, mtl::Size{depthBase->width, depthBase->height, 1},
                              ToMetal(destinationBase)->texture, 0, 0, mtl::Origin{0, 0, 0});
        blit->EndEncoding();
    }
    // Cleared even when no blit encoder was available, because the render encoder was ended before
    // that was known.
    m_RenderPassOpen = false;
}

// Surfaces without flag bit 0x2 are left alone, and the open pass then continues untouched.
void GfxDeviceMetal::GenerateMips(RenderSurfaceBase* surfaceBase)
{
    if (surfaceBase == nullptr || (surfaceBase->flags & 0x2) == 0 || ToMetal(surfaceBase)->texture == nullptr)
        return;
    if (m_RenderEncoder != nullptr)
        EndRenderEncoder();
    mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
    if (blit != nullptr)
    {
        blit->GenerateMipmapsForTexture(ToMetal(surfaceBase)->texture);
        blit->EndEncoding();
    }
    m_RenderPassOpen = false;
}

// ---- Copies ------------------------------------------------------------------------------------

void GfxDeviceMetal::CopyTextureCore(const metal::TextureViewPair& pair, int sourceElement, int sourceMip, int sourceX, int sourceY, int destinationElement,
                                     int destinationMip, int destinationX, int destinationY, int elementCount, int mipCount, int width, int height, int depth)
{
    if (pair.destination == nullptr)
        return;
    if (m_RenderEncoder != nullptr)
        EndRenderEncoder();
    m_RenderPassOpen = false;
    const mtl::TextureRef& source = pair.source;
    const mtl::TextureRef& destination = pair.destination;
    const int minimum = pair.blockWidth;
    // PVRTC data can be copied by whole levels only. Each side is tested against its own level, as
    // the two may differ in format and size.
    if ((IsPVRTC(source->Format()) && IsSubregion(*source, sourceMip, sourceX, sourceY, width, height)) ||
        (IsPVRTC(destination->Format()) && IsSubregion(*destination, destinationMip, destinationX, destinationY, width, height)))
    {
        LogPrintf("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    // The formats differ and no view may bridge them, so the copy becomes one draw for each slice
    // and level. Fit is off, so each draw fills its destination level without bars.
    if (!pair.blitCopyPossible)
    {
        metal::FinalBlitRecord& record = metal::GetCopyFinalBlit();
        if (!CreateMetalFinalBlitPipeline(record, destination))
            return;
        for (int i = 0; i < elementCount; ++i)
            for (int j = 0; j < mipCount; ++j)
                TextureViewBlit(record, source, sourceElement + i, sourceMip + j, destinationElement + i, destinationMip + j, false);
        return;
    }
    // Limits the count to the levels left on both sides: a source with 10 levels read from level 8
    // has 2 to give. A result of zero or less copies nothing.
    mipCount = std::min({mipCount, source->MipmapLevelCount() - sourceMip, destination->MipmapLevelCount() - destinationMip});
    mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
    if (blit == nullptr)
        return;
    for (int i = 0; i < elementCount; ++i)
    {
        for (int j = 0; j < mipCount; ++j)
        {
            // The size halves with each level but stays at one block or more. A width of 16 with a
            // block width of 4 gives 16, 8, 4 and 4.
            const mtl::Size size{std::max(width >> j, minimum), std::max(height >> j, minimum), std::max(depth >> j, 1)};
            // The origins halve along with the size, so x 64 on the first level becomes 16 two
            // levels down.
            blit->CopyFromTexture(source, sourceElement + i, sourceMip + j, mtl::Origin{sourceX >> j, sourceY >> j, 0}, size, destination, destinationElement + i,
                                  destinationMip + j, mtl::Origin{destinationX >> j, destinationY >> j, 0});
        }
    }
    // Must end here so that the next draw or copy can open an encoder of its own.
    blit->EndEncoding();
}

namespace
{
    // The element and mip exist and the rectangle lies inside that level (rounded up to whole
    // blocks at the level's edge).
    bool InsideTexture(const mtl::Texture& texture, int slices, int element, int mip, int x, int y, int width, int height, int block)
    {
        if (element < 0 || element >= slices || mip < 0 || mip >= texture.MipmapLevelCount() || x < 0 || y < 0 || width <= 0 || height <= 0)
            return false;
        const mtl::Size size = texture.LevelSize(mip);
        // Rounds up to whole blocks: a level 10 wide with a block of 4 counts as 12, so a copy of
        // its last, partly filled block is accepted.
        const int levelWidth = (size.width + block - 1) / block * block;
        const int levelHeight = (size.height + block - 1) / block * block;
        // Subtracts the size instead of adding it to the origin. Both numbers are positive here,
        // so the difference can't overflow, while the sum could for very large arguments.
        return x <= levelWidth - width && y <= levelHeight - height;
    }
    // Gives InsideTexture its limit for the element index.
    int SlicesOf(const mtl::Texture& texture)
    {
        const int type = texture.GetTextureType();
        return type == mtl::kTextureTypeCube ? 6 : (type == mtl::kTextureType1DArray || type == mtl::kTextureType2DArray) ? texture.ArrayLength() : 1;
    }
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    const metal::TextureViewPair pair = metal::MakeTextureViewPair(source, destination, false);
    if (!pair.valid)
        return;
    // Copies each slice of the source but the top level alone, so a cube takes six copies and its
    // lower levels are not touched.
    CopyTextureCore(pair, 0, 0, 0, 0, 0, 0, 0, 0, pair.sourceSlices, 1, pair.source->Width(), pair.source->Height(), pair.source->Depth());
}

void GfxDeviceMetal::CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                           int destinationMip)
{
    const metal::TextureViewPair pair = metal::MakeTextureViewPair(source, destination, false);
    if (!pair.valid)
        return;
    // The shift is clamped because the level has not been checked yet, and shifting by a negative
    // amount or by 32 and more is undefined. InsideTexture below then rejects the bad level
    // itself. A width of 256 at level 3 gives 32.
    const int width = std::max(pair.source->Width() >> std::clamp(sourceMip, 0, 31), pair.blockWidth);
    const int height = std::max(pair.source->Height() >> std::clamp(sourceMip, 0, 31), pair.blockWidth);
    // The source level's size is tested against both textures, so the destination level must be
    // large enough to hold it at its origin.
    if (!InsideTexture(*pair.source, SlicesOf(*pair.source), sourceElement, sourceMip, 0, 0, width, height, pair.blockWidth) ||
        !InsideTexture(*pair.destination, SlicesOf(*pair.destination), destinationElement, destinationMip, 0, 0, width, height, pair.blockWidth))
    {
        ErrorString("Metal: CopyTextureElementMip element or mip lies outside a texture; nothing is copied");
        return;
    }
    CopyTextureCore(pair, sourceElement, sourceMip, 0, 0, destinationElement, destinationMip, 0, 0, 1, 1, width, height, pair.source->Depth());
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                                       TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    const metal::TextureViewPair pair = metal::MakeTextureViewPair(source, destination, false);
    if (!pair.valid)
        return;
    // Coordinates and size are in texels of the chosen levels, not of level 0. The check runs
    // before CopyTextureCore ends the open pass, so a refused copy leaves rendering undisturbed.
    if (!InsideTexture(*pair.source, SlicesOf(*pair.source), sourceElement, sourceMip, sourceX, sourceY, width, height, pair.blockWidth) ||
        !InsideTexture(*pair.destination, SlicesOf(*pair.destination), destinationElement, destinationMip, destinationX, destinationY, width, height,
                       pair.blockWidth))
    {
        ErrorString("Metal: CopyTextureRegion element, mip or rectangle lies outside a texture; nothing is copied");
        return;
    }
    CopyTextureCore(pair, sourceElement, sourceMip, sourceX, sourceY, destinationElement, destinationMip, destinationX, destinationY, 1, 1, width, height, 1);
}
