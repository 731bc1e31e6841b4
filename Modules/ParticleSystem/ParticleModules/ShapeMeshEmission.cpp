// Emission from the mesh shapes: the vertex views of the held mesh data with their defaults, the
// sampling core of the placement mode per group of four, the finishing step, and the mesh colours
// multiplied into the particles (those left fully transparent are marked dead).
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMeshSampling.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"

namespace ShapeMeshEmission
{
    // The defaults a view of stride 0 reads for every vertex.
    alignas(16) const float kZeroVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // One vertex's worth of a float colour, four components or 16 bytes, because ReadColor reads
    // all four at stride 0. Each 1.0 becomes byte 255.
    alignas(16) const float kWhiteFloats[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const uint32_t kWhiteBytes = 0xFFFFFFFFu;

    // The channel's view when it is stored as format with at least minDimension components and its
    // bytes fit, else the fallback.
    ShapeMeshView ChannelView(const VertexData& data, int channel, uint32_t format, uint32_t minDimension, uint32_t bytes,
                              const void* fallback)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        const uint8_t* address = data.GetChannelPointer(channel, 0);
        // The tests also guard later reads, since the cores read raw bytes with no checks of their
        // own: a three-float channel must have at least 12 bytes per vertex. Stride 0 in the
        // result repeats the fallback for every vertex, and for colours it also tells the cores to
        // use the primitive's slot colour.
        if (address == nullptr || info.format != format || info.GetDimension() < minDimension || info.GetSize() < bytes)
            return {static_cast<const uint8_t*>(fallback), 0};
        return {address, data.GetChannelStride(channel)};
    }

    // The particle's colour times the sampled one; alpha 0 marks the particle dead (just above an
    // age fraction of 100, so the emission step removes it).
    inline void ApplyColors(ParticleStore& store, size_t index, size_t lanes, const uint32_t colors[4])
    {
        const float kDead = std::nextafter(100.0f, 200.0f);
        for (size_t k = 0; k < lanes; ++k)
        {
            uint32_t& particle = store.color.data()[index + k];
            const uint32_t color = ShapeMeshMultiplyColors(particle, colors[k]);
            particle = color;
            uint8_t bytes[4];
            std::memcpy(bytes, &color, sizeof(bytes));
            // Alpha is tested on the product, in memory order, so the particle's own colour and
            // the sampled one both count towards the removal.
            if (bytes[3] == 0)
                store.ageFraction.data()[index + k] = kDead;
        }
    }

    // Builds one source for the whole call, picks one core, then runs sample, finish and colour
    // for each group of four. kFloatColors must agree between the colour view and the core,
    // because it decides whether a vertex colour is read as 16 bytes or as 4.
    template<bool kFloatColors>
    void Emit(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first, const ShapeFinishSettings& finish)
    {
        // Leaving here touches neither the store nor the random generator, so the new particles
        // keep the values they already have.
        if (module.meshData == nullptr || module.primitives.empty())
            return;
        const VertexData& data = module.meshData->m_VertexData;
        ShapeMeshSource source{};
        // Positions have no sensible default, so the fallback is null and a mesh without
        // three-float positions emits nothing.
        source.position = ChannelView(data, kShaderChannelVertex, kChannelFormatFloat, 3, 12, nullptr);
        if (source.position.data == nullptr)
            return;
        // With the zero default the sampled direction is zero and the push along the normal moves
        // nothing.
        source.normal = ChannelView(data, kShaderChannelNormal, kChannelFormatFloat, 3, 12, kZeroVector);
        // Stride 0 matters more than the white value here: with mesh colours off, the cores see it
        // and take the slot colour of the picked primitive, or white when its slot has no entry.
        if (!module.m_UseMeshColors)
            source.color = {reinterpret_cast<const uint8_t*>(kFloatColors ? static_cast<const void*>(kWhiteFloats) : &kWhiteBytes), 0};
        else if constexpr (kFloatColors)
            source.color = ChannelView(data, kShaderChannelColor, kChannelFormatFloat, 4, 16, kWhiteFloats);
        else
        {
            // Passing the channel's own format makes the format test always succeed, so only the
            // size decides. The check below then narrows "at least 4 bytes" to exactly 4; a
            // 16-byte colour, for instance, ends up with the stride 0 default.
            const uint32_t format = data.GetChannel(kShaderChannelColor).format;
            source.color = ChannelView(data, kShaderChannelColor, format, 1, 4, &kWhiteBytes);
            if (data.GetChannel(kShaderChannelColor).GetSize() != 4)
                source.color = {reinterpret_cast<const uint8_t*>(&kWhiteBytes), 0};
        }
        // Clamped to the eight texture coordinate channels: -1 reads channel 0 and 9 reads channel
        // 7.
        const int uvChannel = kShaderChannelTexCoord0 + (module.m_TextureUVChannel < 0 ? 0 : (module.m_TextureUVChannel > 7 ? 7 : module.m_TextureUVChannel));
        source.uv = ChannelView(data, uvChannel, kChannelFormatFloat, 2, 8, kZeroVector);
        source.primitives = module.primitives.data();
        source.primitiveCount = uint32_t(module.primitives.size());
        source.buckets = module.primitiveBuckets.data();
        source.bucketCount = uint32_t(module.primitiveBuckets.size());
        static_assert(sizeof(ColorRGBA32) == sizeof(uint32_t));
        source.slotColors = reinterpret_cast<const uint32_t*>(module.slotColors.data());
        source.slotColorCount = uint32_t(module.slotColors.size());
        source.totalSize = module.totalSize;
        source.verticesPerPrimitive = module.verticesPerPrimitive;
        source.normalOffset = module.m_MeshNormalOffset;
        source.skinPose = module.skinPose;
        // The source keeps a pointer to this local, so it has to live until the loop below is
        // done.
        ShapeTextureSampler sampler;
        sampler.Init(module);
        // A null texture makes the cores skip both the reading of texture coordinates and the
        // tint.
        source.texture = sampler.IsEmpty() ? nullptr : &sampler;

        void (*core)(const ShapeMeshSource&, RandomX4&, ShapeMeshSamples&) = nullptr;
        // The mode is settled once per call, so the loop has no branch on it. An unknown mode
        // returns before any particle is touched.
        switch (module.placementMode)
        {
            case kShapePlacementVertex: core = kFloatColors ? SampleMeshVertexFloatColors : SampleMeshVertexByteColors; break;
            case kShapePlacementEdge: core = kFloatColors ? SampleMeshEdgeFloatColors : SampleMeshEdgeByteColors; break;
            case kShapePlacementTriangle: core = kFloatColors ? SampleMeshTriangleFloatColors : SampleMeshTriangleByteColors; break;
            default: return;
        }

        const size_t count = store.GetParticleCount();
        const size_t capacity = store.GetCapacity();
        // Groups are always full: with first 8 and count 14 the groups start at 8 and 12, and the
        // second one also samples lanes 14 and 15.
        for (size_t index = first; index < count; index += 4)
        {
            ShapeMeshSamples samples;
            core(source, module.shapeRandom, samples);
            // The uv lanes stay zero because the core has already multiplied the texture into
            // samples.color.
            ShapeSampleBatch batch{};
            std::memcpy(batch.point, samples.position, sizeof(batch.point));
            std::memcpy(batch.direction, samples.normal, sizeof(batch.direction));
            ShapeModule::FinishSamples(frame, store, index, batch, module.shapeRandom, finish);
            // Lanes past the count go into the spare capacity; none past the capacity.
            ApplyColors(store, index, capacity - index < 4 ? capacity - index : 4, samples.color);
        }
    }
}

// Expects a colour channel of four floats; a channel in another format falls back to stride 0 and
// so to the slot colours.
void ShapeModule::EmitMeshFloatColors(const ShapeEmitFrame& frame, ParticleStore& store, size_t first, const ShapeFinishSettings& finish)
{
    ShapeMeshEmission::Emit<true>(*this, frame, store, first, finish);
}

// Expects a colour channel of exactly four bytes per vertex, which is read as one word without
// conversion.
void ShapeModule::EmitMesh8BitColors(const ShapeEmitFrame& frame, ParticleStore& store, size_t first, const ShapeFinishSettings& finish)
{
    ShapeMeshEmission::Emit<false>(*this, frame, store, first, finish);
}
