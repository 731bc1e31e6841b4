/*
 * Turns a pipeline key into a Metal render pipeline state and makes the vertex declarations such
 * keys point at. A lookup goes through the vertex program's cache, with CreateRenderPipelineState
 * as its builder. The builder takes the attachment formats from the current device's format-set
 * table, blending from the key's blend state and the vertex layout from one of three sources. The
 * small mapping functions translate engine numbers and shader types, and answer out-of-range input
 * with a fallback value. Declarations live in a cache that the device creates on first use and
 * DestroyVertexDeclarationsMetal empties and deletes.
 */
#include "Runtime/GfxDevice/Metal/MetalPipelines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/Logging/LogAssert.h"

// Copies the twelve records and derives which streams they read. Only a record with a nonzero
// dimension counts, since an unused record is all zeros and would otherwise claim stream 0.
// Records {0,0,0,3} and {1,12,2,4} give mask 3, that is streams 0 and 1. The test for streams
// below 4 also keeps the shift in range, as the stream is a whole byte.
VertexDeclarationMetal::VertexDeclarationMetal(const uint8_t (&source)[12][4])
{
    std::memcpy(channels, source, sizeof(channels));
    uint32_t mask = 0;
    for (const auto& channel : channels)
    {
        if ((channel[3] & 7) != 0 && channel[0] < 4)
            mask |= 1u << channel[0];
    }
    SetStreamMask(mask);
}

namespace metal
{
    PipeKey MakeEmptyPipeKey()
    {
        PipeKey key;
        std::memset(&key, 0, sizeof(key));
        key.fragmentRemapKey = 0x0123456701234567ull;
        // Zero already means a constant stream, so the cleared value cannot stand for "no stream".
        // With 255 the builder declares no layout for the stream until a caller sets a real
        // stride.
        for (uint8_t& stride : key.streamStrides)
            stride = 255;
        return key;
    }

    // The engine's number is the index, so the order of the table is the mapping. Ordinary alpha
    // blending, source 5 and destination 10, becomes SourceAlpha and OneMinusSourceAlpha. Numbers
    // outside 0 to 10 give Zero.
    mtl::BlendFactor BlendFactorToMetal(int factor)
    {
        static const mtl::BlendFactor kTable[11] = {
            mtl::kBlendFactorZero,
            mtl::kBlendFactorOne,
            mtl::kBlendFactorDestinationColor,
            mtl::kBlendFactorSourceColor,
            mtl::kBlendFactorOneMinusDestinationColor,
            mtl::kBlendFactorSourceAlpha,
            mtl::kBlendFactorOneMinusSourceColor,
            mtl::kBlendFactorDestinationAlpha,
            mtl::kBlendFactorOneMinusDestinationAlpha,
            mtl::kBlendFactorSourceAlphaSaturated,
            mtl::kBlendFactorOneMinusSourceAlpha,
        };
        return factor >= 0 && factor < 11 ? kTable[factor] : mtl::kBlendFactorZero;
    }

    // Indexed by the engine's number like the factors: 2 gives ReverseSubtract and 4 gives Max.
    // Anything outside 0 to 4 falls back to Add.
    mtl::BlendOperation BlendOperationToMetal(int operation)
    {
        static const mtl::BlendOperation kTable[5] = {mtl::kBlendOperationAdd, mtl::kBlendOperationSubtract, mtl::kBlendOperationReverseSubtract,
                                                      mtl::kBlendOperationMin, mtl::kBlendOperationMax};
        return operation >= 0 && operation < 5 ? kTable[operation] : mtl::kBlendOperationAdd;
    }

    // The cases are Metal pixel format values, as the format set stores them. A format that is not
    // listed counts as unable to blend, so a new blendable target format has to be added here or
    // its blend settings are dropped with a log line.
    bool CanBlendPixelFormat(uint32_t format)
    {
        switch (format)
        {
            case 10: case 11: case 20: case 25: case 30: case 31: case 40: case 41: case 42: case 55: case 60: case 65: case 70: case 71:
            case 80: case 81: case 90: case 92: case 93: case 105: case 110: case 115: case 552: case 554:
                return true;
            default:
                return false;
        }
    }

    // The row is the engine's channel format and the column is the dimension minus one, so format
    // 0 with dimension 3 gives Float3. Only the 32-bit rows (0, 11 and 12) have a one-component
    // entry; format 2 with dimension 1 gives Invalid.
    mtl::VertexFormat VertexFormatOfChannel(int channelFormat, int dimension)
    {
        using namespace mtl;
        // Checked before the table is read: an unused channel has dimension 0, which would index
        // column -1, and the three bits the caller passes can reach 7.
        if (dimension < 1 || dimension > 4)
            return kVertexFormatInvalid;
        static const VertexFormat kTable[13][4] = {
            {kVertexFormatFloat, kVertexFormatFloat2, kVertexFormatFloat3, kVertexFormatFloat4},
            {kVertexFormatInvalid, kVertexFormatHalf2, kVertexFormatHalf3, kVertexFormatHalf4},
            {kVertexFormatInvalid, kVertexFormatUChar2Normalized, kVertexFormatUChar3Normalized, kVertexFormatUChar4Normalized},
            {kVertexFormatInvalid, kVertexFormatUChar2Normalized, kVertexFormatUChar3Normalized, kVertexFormatUChar4Normalized},
            {kVertexFormatInvalid, kVertexFormatChar2Normalized, kVertexFormatChar3Normalized, kVertexFormatChar4Normalized},
            {kVertexFormatInvalid, kVertexFormatUShort2Normalized, kVertexFormatUShort3Normalized, kVertexFormatUShort4Normalized},
            {kVertexFormatInvalid, kVertexFormatShort2Normalized, kVertexFormatShort3Normalized, kVertexFormatShort4Normalized},
            {kVertexFormatInvalid, kVertexFormatUChar2, kVertexFormatUChar3, kVertexFormatUChar4},
            {kVertexFormatInvalid, kVertexFormatChar2, kVertexFormatChar3, kVertexFormatChar4},
            {kVertexFormatInvalid, kVertexFormatUShort2, kVertexFormatUShort3, kVertexFormatUShort4},
            {kVertexFormatInvalid, kVertexFormatShort2, kVertexFormatShort3, kVertexFormatShort4},
            {kVertexFormatUInt, kVertexFormatUInt2, kVertexFormatUInt3, kVertexFormatUInt4},
            {kVertexFormatInt, kVertexFormatInt2, kVertexFormatInt3, kVertexFormatInt4},
        };
        return channelFormat >= 0 && channelFormat < 13 ? kTable[channelFormat][dimension - 1] : kVertexFormatInvalid;
    }

    // The result serves as both size and alignment. Three-component types take the room of four,
    // as in Metal shader structs, so Float3 takes 16 bytes and UChar3 takes 4. The caller skips a
    // type that gives 0.
    int TessellationAttributeSize(mtl::DataType type)
    {
        using namespace mtl;
        switch (type)
        {
            case kDataTypeFloat: case kDataTypeInt: case kDataTypeUInt: return 4;
            case kDataTypeFloat2: case kDataTypeInt2: case kDataTypeUInt2: return 8;
            case kDataTypeFloat3: case kDataTypeFloat4: case kDataTypeInt3: case kDataTypeInt4: case kDataTypeUInt3: case kDataTypeUInt4: return 16;
            case kDataTypeHalf: return 2;
            case kDataTypeHalf2: case kDataTypeUChar3: case kDataTypeUChar4: return 4;
            case kDataTypeHalf3: case kDataTypeHalf4: case kDataTypeUShort3: case kDataTypeUShort4: return 8;
            case kDataTypeUShort2: return 4;
            case kDataTypeUChar2: return 2;
            default: return 0;
        }
    }

    // Integer types keep their integer values here: UChar4 stays UChar4, while channel format 2
    // with dimension 4 becomes UChar4Normalized. A type added for tessellation needs an entry both
    // here and in TessellationAttributeSize.
    mtl::VertexFormat VertexFormatOfDataType(mtl::DataType type)
    {
        using namespace mtl;
        switch (type)
        {
            case kDataTypeFloat: return kVertexFormatFloat;
            case kDataTypeFloat2: return kVertexFormatFloat2;
            case kDataTypeFloat3: return kVertexFormatFloat3;
            case kDataTypeFloat4: return kVertexFormatFloat4;
            case kDataTypeHalf2: return kVertexFormatHalf2;
            case kDataTypeHalf3: return kVertexFormatHalf3;
            case kDataTypeHalf4: return kVertexFormatHalf4;
            case kDataTypeInt: return kVertexFormatInt;
            case kDataTypeInt2: return kVertexFormatInt2;
            case kDataTypeInt3: return kVertexFormatInt3;
            case kDataTypeInt4: return kVertexFormatInt4;
            case kDataTypeUInt: return kVertexFormatUInt;
            case kDataTypeUInt2: return kVertexFormatUInt2;
            case kDataTypeUInt3: return kVertexFormatUInt3;
            case kDataTypeUInt4: return kVertexFormatUInt4;
            case kDataTypeUShort2: return kVertexFormatUShort2;
            case kDataTypeUShort3: return kVertexFormatUShort3;
            case kDataTypeUShort4: return kVertexFormatUShort4;
            case kDataTypeUChar2: return kVertexFormatUChar2;
            case kDataTypeUChar3: return kVertexFormatUChar3;
            case kDataTypeUChar4: return kVertexFormatUChar4;
            default: return kVertexFormatInvalid;
        }
    }

    // The cache searched belongs to the program passed in, but the builder reads the program named
    // in the key, so both must be the same one.
    const mtl::RenderPipelineStateRef& GetRenderPipelineState(GpuProgramMetal& vertexProgram, const PipeKey& key)
    {
        return vertexProgram.GetPipelineCache().Get(key, &CreateRenderPipelineState);
    }

    namespace
    {
        // True for a record that just overwrites the target: source One, destination Zero, Add,
        // and all four channels written. Such a target can keep the descriptor's defaults. A
        // record with these factors but write mask 7 is not default and has its settings copied.
        bool IsDefaultBlend(const GfxRenderTargetBlendState& record)
        {
            return record.srcBlend == 1 && record.dstBlend == 0 && record.srcBlendAlpha == 1 && record.dstBlendAlpha == 0 && record.blendOp == 0 &&
                   record.blendOpAlpha == 0 && record.writeMask == 15;
        }
    }

    // Fills a descriptor in the order formats, blending, functions, vertex layout, tessellation,
    // then asks the Metal device for the state. The functions must be fetched before the layout,
    // because two of the three layout cases read the vertex function's attributes. A tessellated
    // build also writes its strides into the vertex program.
    mtl::RenderPipelineStateRef CreateRenderPipelineState(const PipeKey& key)
    {
        GfxDeviceMetal* device = GetCurrentGfxDeviceMetal();
        // The set index is tested here because At does no range check of its own.
        if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr || device == nullptr || GetMetalDevice() == nullptr ||
            key.renderTargetSet >= device->GetFormatSets().Size())
            return nullptr;
        // The key holds const pointers, but the tessellation case below stores its strides in the
        // vertex program.
        GpuProgramMetal& vertex = const_cast<GpuProgramMetal&>(*key.vertexProgram);
        GpuProgramMetal& fragment = const_cast<GpuProgramMetal&>(*key.fragmentProgram);
        const FormatSignature& set = device->GetFormatSets().At(key.renderTargetSet);

        mtl::RenderPipelineDescriptorRef descriptor = NewDescriptor<mtl::RenderPipelineDescriptor>(kClassRenderPipelineDescriptor);
        // A plain object stands in when the class gives none, so the code below can fill the
        // descriptor without null tests. The colour attachments and the vertex descriptor do the
        // same.
        if (descriptor == nullptr)
            descriptor = std::make_shared<mtl::RenderPipelineDescriptor>();
        descriptor->depthAttachmentPixelFormat = (mtl::PixelFormat)set.depthFormat;
        descriptor->stencilAttachmentPixelFormat = (mtl::PixelFormat)set.stencilFormat;
        descriptor->sampleCount = set.sampleCount;
        // Alpha to coverage turns alpha into a sample mask, so it is asked for only with two or
        // more samples; a single-sampled set ignores the blend state's flag.
        descriptor->alphaToCoverageEnabled = set.sampleCount >= 2 && key.blendState != nullptr && key.blendState->alphaToMask != 0;
        // The count is a byte, while the signature has room for eight formats, hence the second
        // limit.
        for (int i = 0; i < set.colorCount && i < 8; ++i)
        {
            mtl::RenderPipelineColorAttachmentDescriptorRef attachment =
                NewDescriptor<mtl::RenderPipelineColorAttachmentDescriptor>(kClassRenderPipelineColorAttachmentDescriptor);
            if (attachment == nullptr)
                attachment = std::make_shared<mtl::RenderPipelineColorAttachmentDescriptor>();
            attachment->pixelFormat = (mtl::PixelFormat)set.colorFormats[i];
            if (set.colorFormats[i] != 0 && key.blendState != nullptr)
            {
                // Without separate blending, record 0 applies to every target. With it, target 2
                // uses record 2.
                const GfxRenderTargetBlendState& record = key.blendState->targets[key.blendState->separateMRTBlend != 0 ? i : 0];
                if (!IsDefaultBlend(record))
                {
                    if (CanBlendPixelFormat(set.colorFormats[i]))
                    {
                        attachment->blendingEnabled = true;
                        attachment->rgbBlendOperation = BlendOperationToMetal(record.blendOp);
                        attachment->alphaBlendOperation = BlendOperationToMetal(record.blendOpAlpha);
                        attachment->sourceRGBBlendFactor = BlendFactorToMetal(record.srcBlend);
                        attachment->destinationRGBBlendFactor = BlendFactorToMetal(record.dstBlend);
                        attachment->sourceAlphaBlendFactor = BlendFactorToMetal(record.srcBlendAlpha);
                        attachment->destinationAlphaBlendFactor = BlendFactorToMetal(record.dstBlendAlpha);
                        attachment->writeMask = record.writeMask;
                    }
                    else
                    {
                        // The pipeline is still built; this target just does not get the record's
                        // settings.
                        LogPrintf("Metal: Blending not supported for format %d\n", (int)set.colorFormats[i]);
                    }
                }
            }
            descriptor->SetColorAttachment(i, attachment);
        }
        descriptor->vertexFunction = vertex.GetFunction(kMetalNoRemapKey);
        // The remap key is part of the pipeline key, so one fragment program can supply different
        // functions to different pipelines. The vertex function is fetched without a remap.
        descriptor->fragmentFunction = fragment.GetFunction(key.fragmentRemapKey);
        // The pipeline carries the fragment program's label, whereas the error message further
        // down names the vertex program.
        if (!fragment.label.empty())
            descriptor->label = fragment.label;

        mtl::VertexDescriptorRef vertexDescriptor = NewDescriptor<mtl::VertexDescriptor>(kClassVertexDescriptor);
        if (vertexDescriptor == nullptr)
            vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
        const VertexDeclarationMetal* declaration = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration);
        if (declaration != nullptr && key.tessellation != 0 && descriptor->vertexFunction != nullptr)
        {
            // The control points and the patch data the compute stage wrote, laid out from the
            // function's stage-input attributes.
            const std::vector<mtl::FunctionAttribute>& inputs = descriptor->vertexFunction->StageInputAttributes();
            uint32_t strides[2] = {0, 0};
            // Kind 0 gathers the control-point attributes and kind 1 the per-patch ones. Each kind
            // has its own buffer, at firstVertexBuffer and the slot after it.
            for (int kind = 0; kind < 2; ++kind)
            {
                const int bufferIndex = key.firstVertexBuffer + kind;
                int offset = 0, alignment = 1;
                for (const mtl::FunctionAttribute& input : inputs)
                {
                    if ((kind == 0 && !input.isPatchControlPointData) || (kind == 1 && !input.isPatchData))
                        continue;
                    const int size = TessellationAttributeSize(input.attributeType);
                    mtl::VertexAttributeDescriptorRef attribute = vertexDescriptor->Attribute(input.attributeIndex);
                    if (attribute == nullptr || size == 0)
                        continue;
                    // Rounds up to a multiple of the attribute's size. A Float at 0 followed by a
                    // Float3 puts the second at (4 + 15) / 16 * 16 = 16, and a Half2 after it
                    // lands at 32. Attributes are placed in the order the function lists them, so
                    // that order decides the offsets.
                    offset = (offset + size - 1) / size * size;
                    attribute->format = VertexFormatOfDataType(input.attributeType);
                    attribute->offset = offset;
                    attribute->bufferIndex = bufferIndex;
                    offset += size;
                    alignment = std::max(alignment, size);
                }
                // The stride is padded to the largest alignment so that the next element starts
                // aligned too: the example above ends at 36 and gets stride 48. With no attributes
                // it stays 0 and no layout is declared.
                strides[kind] = (uint32_t)((offset + alignment - 1) / alignment * alignment);
                if (strides[kind] == 0)
                    continue;
                mtl::VertexBufferLayoutDescriptorRef layout = vertexDescriptor->Layout(bufferIndex);
                if (layout == nullptr)
                    continue;
                layout->stride = (int)strides[kind];
                layout->stepFunction = kind == 0 ? mtl::kVertexStepFunctionPerPatchControlPoint : mtl::kVertexStepFunctionPerPatch;
                layout->stepRate = 1;
            }
            // Left on the program for use outside this function. The values follow from the vertex
            // function's attributes, not from the key's formats or blending.
            vertex.tessellationStageInput[0] = strides[0];
            vertex.tessellationStageInput[1] = strides[1];
        }
        else if (declaration != nullptr)
        {
            bool streamUsed[4] = {};
            const uint32_t mask = vertex.m_VertexChannelMask;
            // Walks the channels the vertex program reads and stops once no higher bit is set:
            // mask 9 visits 0 to 3 and skips 1 and 2.
            for (int i = 0; i < 12 && (mask >> i) != 0; ++i)
            {
                if ((mask & (1u << i)) == 0)
                    continue;
                const uint8_t* channel = declaration->channels[i];
                const int attributeIndex = vertex.m_ChannelBindings[i];
                mtl::VertexAttributeDescriptorRef attribute = vertexDescriptor->Attribute(attributeIndex);
                // The stream test also protects streamUsed, which has four entries.
                if (attribute == nullptr || channel[0] >= 4)
                    continue;
                attribute->format = VertexFormatOfChannel(channel[2], channel[3] & 7);
                attribute->offset = channel[1];
                // Stream s is bound at firstVertexBuffer + s, and the layouts below must use the
                // same sum: with a first buffer of 4, stream 2 reads slot 6.
                attribute->bufferIndex = key.firstVertexBuffer + channel[0];
                streamUsed[channel[0]] = true;
            }
            for (int s = 0; s < 4; ++s)
            {
                // A layout is declared only for a stream that has a stride and that some attribute
                // reads.
                if (key.streamStrides[s] == 255 || !streamUsed[s])
                    continue;
                mtl::VertexBufferLayoutDescriptorRef layout = vertexDescriptor->Layout(key.firstVertexBuffer + s);
                if (layout == nullptr)
                    continue;
                // A constant stream feeds one value to every vertex. Sixteen bytes hold the widest
                // format, four 32-bit components, and Metal requires step rate 0 with the constant
                // step function.
                if (key.streamStrides[s] == 0)
                {
                    layout->stride = 16;
                    layout->stepFunction = mtl::kVertexStepFunctionConstant;
                    layout->stepRate = 0;
                }
                else
                {
                    layout->stride = key.streamStrides[s];
                    layout->stepFunction = mtl::kVertexStepFunctionPerVertex;
                    layout->stepRate = 1;
                }
            }
        }
        else if (descriptor->vertexFunction != nullptr)
        {
            // With no declaration, each attribute the function expects reads the same constant at
            // the start of buffer 0. Metal needs a vertex descriptor for a function with stage
            // inputs, so such draws still have to describe them.
            bool any = false;
            for (const mtl::FunctionAttribute& input : descriptor->vertexFunction->VertexAttributes())
            {
                mtl::VertexAttributeDescriptorRef attribute = vertexDescriptor->Attribute(input.attributeIndex);
                if (attribute == nullptr)
                    continue;
                attribute->format = VertexFormatOfDataType(input.attributeType);
                attribute->offset = 0;
                attribute->bufferIndex = 0;
                any = true;
            }
            if (any)
            {
                mtl::VertexBufferLayoutDescriptorRef layout = vertexDescriptor->Layout(0);
                layout->stride = 16;
                layout->stepRate = 0;
                layout->stepFunction = mtl::kVertexStepFunctionConstant;
            }
        }
        descriptor->vertexDescriptor = vertexDescriptor;
        if (key.tessellation != 0)
        {
            descriptor->tessellationPartitionMode = vertex.tessellationPartitionMode;
            descriptor->tessellationOutputWindingOrder = vertex.tessellationWinding;
            // A program that asks for 64 gets 16; a request of 8 stays 8.
            descriptor->maxTessellationFactor = (int)std::min<uint32_t>(vertex.maxTessellationFactor, 16);
            descriptor->tessellationFactorScaleEnabled = false;
            descriptor->tessellationFactorFormat = 0;          // Half
            descriptor->tessellationControlPointIndexType = 0;  // None
            descriptor->tessellationFactorStepFunction = (uint32_t)vertex.tessellationStepFunction;
        }

        mtl::ErrorRef error;
        mtl::RenderPipelineStateRef state = GetMetalDevice()->NewRenderPipelineState(descriptor, &error);
        if (error != nullptr)
        {
            char text[1024];
            snprintf(text, sizeof(text), "Metal: Error creating pipeline state (%s): %s\n%s", vertex.label.c_str(), error->LocalizedDescription().c_str(),
                     error->LocalizedFailureReason().c_str());
            // Printed through "%s" so that a percent sign in Metal's message is not taken as a
            // format.
            LogPrintf("%s", text);
        }
        return state;
    }
}

// ---- The device's vertex declarations ----------------------------------------------------------

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

// The base class does the lookup; this class only says how a declaration is made and freed.
class VertexDeclarationCacheMetal final : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        const VertexLayoutKey key(layout);
        uint8_t channels[12][4];
        // The layout key's words are reused as the channel records, so their first 48 bytes must
        // keep the order stream, offset, format, dimension.
        std::memcpy(channels, key.words, sizeof(channels));
        return new VertexDeclarationMetal(channels);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }
};

// Pipeline keys hold the declaration's address, so handing back the cached object for a repeated
// layout is what lets two keys match.
VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    if (m_VertexDeclarations == nullptr)
        m_VertexDeclarations = new VertexDeclarationCacheMetal();
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

void DestroyVertexDeclarationsMetal(VertexDeclarationCacheMetal*& cache)
{
    // Cleared while the object is still whole: a base-class destructor could no longer reach the
    // DestroyVertexDeclaration override.
    if (cache != nullptr)
        cache->Clear();
    delete cache;
    // The caller's pointer is reset, so a second call does nothing.
    cache = nullptr;
}
