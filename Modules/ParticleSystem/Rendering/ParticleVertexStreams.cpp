// What each vertex stream holds and the per-particle stream records of custom vertex streams.
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // 32-bit components of each stream (the colour's four bytes count as one).
    constexpr uint8_t kStreamsComponents[kMaxParticleVertexStreams] = {
        3, 3, 4, 1,              // position, normal, tangent, colour
        2, 2, 2, 2,              // texture coordinates 0 to 3
        1, 1, 3, 1,              // frame blend, frame index, centre, vertex index
        1, 2, 3,                 // size x, xy, xyz
        1, 3, 1, 3,              // rotation, rotation 3D, angular speed, angular speed 3D
        3, 1, 1, 1,              // velocity, speed, normalized age, inverse start lifetime
        1, 2, 3, 4, 1, 2, 3, 4,  // fixed random, age random
        1, 2, 3, 4, 1, 2, 3, 4,  // custom data 0 and 1
        1, 2, 3, 1, 2, 3,        // noise sum, noise step
    };

    // Component k hashes with this offset plus k, so the components of one particle differ. The
    // fixed and the age random streams share the offsets, so they give equal values while the age
    // adds no steps.
    constexpr uint32_t kStreamsFixedRandomOffset = 1068538453u;

    // Streams the geometry writers fill per vertex or per particle.
    bool StreamsIsSlot(uint32_t id)
    {
        // For these ids WriteParticleVertexStreams only stores an address and moves on by the
        // stream's size. Velocity, speed, centre and vertex index have no case in
        // StreamsWriteRecord, so they must be caught here first or they would fall through to its
        // noise branch.
        return (id >= kParticleStreamTexCoord0 && id <= kParticleStreamTexCoord3) || id == kParticleStreamCenter ||
               id == kParticleStreamVertexIndex || id == kParticleStreamVelocity || id == kParticleStreamSpeed;
    }

    // The array when it holds every particle, else null (the stream writes zeros there).
    const float* StreamsColumn(const dynamic_array<float>& values, bool present, size_t count)
    {
        // The size test keeps the writers' loops inside the array. An array longer than the
        // particle count is accepted, and one whose flag is off is ignored even if it still holds
        // data.
        return present && values.size() >= count ? values.data() : nullptr;
    }

    // Writes up to four columns (null: zeros), times scale, into the record of every particle.
    void StreamsWriteColumns(uint8_t* at, size_t stride, size_t count, const float* const* columns, int columnCount, float scale = 1.0f)
    {
        // Each step of the outer loop moves one whole record, so only this stream's own bytes are
        // touched and its neighbours in the record stay as they are.
        for (size_t i = 0; i < count; ++i, at += stride)
            for (int c = 0; c < columnCount; ++c)
            {
                const float value = columns[c] != nullptr ? columns[c][i] * scale : 0.0f;
                // Copying bytes puts no alignment demand on the record address.
                std::memcpy(at + 4 * c, &value, sizeof(value));
            }
    }

    // The random values of a particle: seeds from the particle's seed, or from its seed moved by its
    // age in steps of 0.00001 percent.
    void StreamsWriteRandom(uint8_t* at, size_t stride, const ParticleStore& store, size_t count, int components, bool byAge)
    {
        // Without a full seed array each particle uses seed 0, so they all get the same fixed
        // random values instead of an out-of-range read.
        const bool seeded = store.randomSeed.size() >= count;
        const bool aged = byAge && store.ageFraction.size() >= count;
        for (size_t i = 0; i < count; ++i, at += stride)
        {
            uint32_t seed = seeded ? store.randomSeed[i] : 0u;
            if (aged)
            {
                // The age is in percent: 50 gives 5,000,000 steps and a full life 10,000,000. The
                // range test below also turns away NaN, and the unsigned addition to the seed may
                // wrap.
                const float steps = store.ageFraction[i] * 100000.0f;
                // Toward zero; a value no 32-bit integer holds moves nothing.
                if (steps > -2147483648.0f && steps < 2147483648.0f)
                    seed += uint32_t(int32_t(steps));
            }
            for (int k = 0; k < components; ++k)
            {
                const float value = ParticleRandom01(seed, kStreamsFixedRandomOffset + uint32_t(k));
                std::memcpy(at + 4 * k, &value, sizeof(value));
            }
        }
    }

    void StreamsWriteFrames(uint8_t* at, size_t stride, const float* frames, float frameCount, size_t count, bool blend)
    {
        for (size_t i = 0; i < count; ++i, at += stride)
        {
            float value = 0.0f;
            if (frames != nullptr)
            {
                // The frame value is a fraction of the whole sheet. With 0.3 and 16 frames the
                // result is about 4.8: the index stream stores 4.8 with its fraction, the blend
                // stream about 0.8.
                value = frames[i] * frameCount;
                if (blend)
                    value -= std::floor(value);
            }
            std::memcpy(at, &value, sizeof(value));
        }
    }

    void StreamsWriteRecord(uint32_t id, uint8_t* at, size_t stride, uint32_t flags, const ParticleRenderContext& context, const ParticleStore& store,
                            const ParticleRenderScratch& scratch)
    {
        const size_t n = store.GetParticleCount();
        const bool rotation3D = (flags & kParticleStreamsHave3DRotation) != 0;
        // A column left null is written as zeros, so a case fills in only what the store really
        // has.
        const float* columns[4] = {nullptr, nullptr, nullptr, nullptr};
        // The table is indexed without a check; the caller has already dropped ids beyond its end.
        const int components = kStreamsComponents[id];
        switch (id)
        {
            case kParticleStreamFrameBlend:
            case kParticleStreamFrameIndex:
                StreamsWriteFrames(at, stride, scratch.frames, context.frameCount, n, id == kParticleStreamFrameBlend);
                return;
            case kParticleStreamSizeX:
            case kParticleStreamSizeXY:
            case kParticleStreamSizeXYZ:
            {
                // Once the store has size multipliers, their arrays are read in place of the plain
                // sizes; the two are not multiplied here.
                const dynamic_array<float>* sizes = store.hasSizeMultiplier ? store.sizeMultiplier : store.size;
                columns[0] = StreamsColumn(sizes[0], true, n);
                for (int c = 1; c < 3; ++c)
                {
                    const float* own = StreamsColumn(sizes[c], store.has3DSize, n);
                    // With a uniform size y and z repeat x, where other streams would write zeros
                    // for a missing component.
                    columns[c] = own != nullptr ? own : columns[0];
                }
                break;
            }
            case kParticleStreamRotation:
                // The single-angle streams read axis 2, the axis that the 3D variants also fill
                // when 3D rotation is off.
                columns[0] = StreamsColumn(store.rotation[2], true, n);
                break;
            case kParticleStreamRotation3D:
                // Without the 3D rotation flag x and y become zeros and only z is read.
                for (int c = 0; c < 3; ++c)
                    columns[c] = StreamsColumn(store.rotation[c], c == 2 || rotation3D, n);
                break;
            case kParticleStreamAngularSpeed:
                columns[0] = StreamsColumn(store.angularVelocity[2], store.hasAngularVelocity, n);
                break;
            case kParticleStreamAngularSpeed3D:
                for (int c = 0; c < 3; ++c)
                    columns[c] = StreamsColumn(store.angularVelocity[c], store.hasAngularVelocity && (c == 2 || rotation3D), n);
                break;
            case kParticleStreamNormalizedAge:
                columns[0] = StreamsColumn(store.ageFraction, true, n);
                // Percent to a 0 to 1 range: an age of 25 is written as 0.25. The scale is why
                // this case writes for itself and returns.
                StreamsWriteColumns(at, stride, n, columns, 1, 0.01f);
                return;
            case kParticleStreamInverseStartLifetime:
                columns[0] = StreamsColumn(store.invStartLifetime, true, n);
                break;
            default:
                // The remaining ids are told apart by range, so these tests rely on the enum
                // order: fixed random, age random, custom data 0, custom data 1, noise sum, noise
                // step.
                if (id >= kParticleStreamFixedRandomX && id < kParticleStreamCustomData0X)
                {
                    StreamsWriteRandom(at, stride, store, n, components, id >= kParticleStreamAgeRandomX);
                    return;
                }
                if (id >= kParticleStreamCustomData0X && id < kParticleStreamNoiseSumX)
                {
                    // Sets count from 0 but the store's flags count from 1: set 0 goes with
                    // hasCustomData1, set 1 with hasCustomData2.
                    const int set = id >= kParticleStreamCustomData1X ? 1 : 0;
                    const bool present = set == 0 ? store.hasCustomData1 : store.hasCustomData2;
                    for (int c = 0; c < components; ++c)
                        columns[c] = StreamsColumn(store.customData[set][c], present, n);
                    break;
                }
                {
                    const bool sum = id < kParticleStreamNoiseStepX;
                    const dynamic_array<float>* noise = sum ? store.noiseOutputA : store.noiseOutputB;
                    for (int c = 0; c < components; ++c)
                        columns[c] = StreamsColumn(noise[c], sum ? store.hasNoiseOutputA : store.hasNoiseOutputB, n);
                }
                break;
        }
        // Cases that leave the switch with break share this unscaled write; those that wrote their
        // own record have returned.
        StreamsWriteColumns(at, stride, n, columns, components);
    }
}

// Zero marks an unknown id, which the layout code tests for. The tangent's four components give 16
// bytes, the packed colour 4.
uint32_t ParticleVertexStreamBytes(uint32_t id) { return id < uint32_t(kMaxParticleVertexStreams) ? 4u * kStreamsComponents[id] : 0u; }

// Lays the listed streams one after another in each particle's record. For position, colour, size
// xyz, velocity, the first two take no room, size starts at byte 0 and velocity at byte 12. The
// stride must cover the sum, or neighbouring records overlap.
void WriteParticleVertexStreams(const uint8_t* activeStreams, uint8_t* recordBase, size_t recordStride, uint32_t flags,
                                const ParticleRenderContext& context, const ParticleStore& store, const ParticleRenderScratch& scratch,
                                StreamSlotTable& table, bool callerWritesTexCoords)
{
    // Clears the slots of an earlier call, so a stream missing from this list keeps no old
    // address.
    table = StreamSlotTable();
    size_t offset = 0;
    for (int i = 0; i < kMaxParticleVertexStreams && activeStreams[i] != kParticleStreamEnd; ++i)
    {
        const uint32_t id = activeStreams[i];
        if (id >= uint32_t(kMaxParticleVertexStreams))
        {
            ErrorStringFormat("Unexpected Particle System vertex stream (%d)", int(id));
            continue;
        }
        const bool texCoord = id >= kParticleStreamTexCoord0 && id <= kParticleStreamTexCoord3;
        if (id <= kParticleStreamColor || (texCoord && callerWritesTexCoords))
        {
            // Written by the caller; the entry only marks the stream as listed.
            table.slots[id] = recordBase;
            // Skips the offset step, since these streams take no bytes in the record.
            continue;
        }
        // This is the field in the first particle's record; that of particle i lies i strides
        // further on.
        uint8_t* at = recordBase + offset;
        if (StreamsIsSlot(id))
            table.slots[id] = at;
        else
            StreamsWriteRecord(id, at, recordStride, flags, context, store, scratch);
        offset += ParticleVertexStreamBytes(id);
    }
}
