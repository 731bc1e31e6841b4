/*
 * Lights precomputed radiosity systems and probe sets on the CPU, behind a queue that keeps host
 * calls apart from the work. Host calls become commands; Update or FlushCommands hands them to one
 * coordinator thread, which runs them on the manager's maps and then, for an Update, solves the
 * systems and after them the probe sets, shared out over the thread group. A system's solve turns
 * direct, sky and bounced light into one radiance per cluster and spreads it through precomputed
 * links into texels; probe sets read the same radiance. Commands and solves take turns on the
 * coordinator, so a solve reads the maps without a lock.
 */
#include "Platform/GIKit/KitRuntime.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/GIKit/KitLayouts.h"
#include "Platform/GIKit/KitMaterial.h"

namespace Enlighten
{
    // ---- Falloff ------------------------------------------------------------------------------

    const float kFalloffSamplePositions[16] = {1.0f,       0.8f,       0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f,
                                               0.32732683f, 0.2857143f, 0.25f,       0.21821789f, 0.18898223f, 0.1611646f,
                                               0.13363062f, 0.10482848f, 0.07142857f, 0.0f};

    // Fills one value per entry of kFalloffSamplePositions, which runs from the edge of the
    // light's range (index 0, s = 1) to the light itself (index 15, s = 0). The curve gives 1/17
    // at s = 0.8 and 1 at s = 0. At s = 1 it would still be 1/26, so that entry is set to 0 and
    // the light ends without a step at its range.
    void InitialiseFalloffTable(float* table)
    {
        for (int i = 0; i < 16; ++i)
        {
            const float s = kFalloffSamplePositions[i];
            table[i] = s >= 1.0f ? 0.0f : 1.0f / (25.0f * s * s + 1.0f);
        }
    }

    // Looks up the falloff at s, the distance divided by the range, by linear interpolation
    // between the two unevenly spaced samples around it. With the default table, s = 0.9 lies
    // halfway between 1.0 and 0.8, so the result is half of 1/17, about 0.029.
    float EvaluateFalloff(const float* table, float s)
    {
        // The negated comparison also catches NaN, which would pass a plain s >= 1 test and then
        // match no interval below.
        if (!(s < 1.0f))
            return 0.0f;
        if (s <= 0.0f)
            return table[15];
        // The positions descend, so entry i is the upper end of an interval and entry i + 1 the
        // lower. A value that lies exactly on a sample matches the first interval touching it and
        // gives that sample's own table value.
        for (int i = 0; i < 15; ++i)
        {
            const float high = kFalloffSamplePositions[i], low = kFalloffSamplePositions[i + 1];
            if (s <= high && s >= low)
            {
                const float t = high > low ? (s - low) / (high - low) : 0.0f;
                return table[i + 1] + (table[i] - table[i + 1]) * t;
            }
        }
        return 0.0f;
    }

    // ---- Internal state -----------------------------------------------------------------------

    namespace
    {
        // The solver's own copy of a light, the same record for the three light types. A
        // directional light leaves position, range and falloff at their defaults, and a point
        // light leaves direction and the cone cosines; KitDirectLighting picks the fields to read
        // by type.
        struct KitLight
        {
            int32_t type = kLightTypeDirectional;
            float position[3] = {};
            float direction[3] = {}; // the direction the light travels
            float colour[3] = {};
            float range = 0;
            float cosOuter = -1, cosInner = 1;
            float falloff[16] = {};
        };

        // A sky reduced to one RGB colour per cube face. The default is black, which
        // ClearEnvironment relies on.
        struct KitSky
        {
            float faces[kSkyFaceCount][3] = {};
        };

        // Returns the visibility directions as packed x, y, z triples, with direction i starting
        // at float i * 3. The index is also the bit number in a point's visibility mask, so the
        // order must stay that of GetVisibilityDirection.
        const float* KitDirections()
        {
            // A function-local static is built once even when several solver threads arrive
            // together, and is not written afterwards, so later reads need no lock.
            static const std::vector<float> directions = [] {
                std::vector<float> values(size_t(kVisibilityDirectionCount) * 3);
                for (int i = 0; i < kVisibilityDirectionCount; ++i)
                    GetVisibilityDirection(i, &values[size_t(i) * 3]);
                return values;
            }();
            return directions.data();
        }

        // Finds the visibility bit that stands for a direction by taking the largest dot product
        // over the whole set. On a tie the lowest index wins. The length of d does not alter the
        // ranking, but a d of all zeros or NaN says nothing about direction and ends up as index
        // 0.
        int KitNearestDirection(const float d[3])
        {
            const float* directions = KitDirections();
            int best = 0;
            // Lower than the -1 that two opposite unit vectors give, so the first candidate is
            // accepted even when it points straight away from d.
            float bestDot = -2.0f;
            for (int i = 0; i < kVisibilityDirectionCount; ++i)
            {
                const float dot = directions[i * 3] * d[0] + directions[i * 3 + 1] * d[1] + directions[i * 3 + 2] * d[2];
                if (dot > bestDot)
                {
                    bestDot = dot;
                    best = i;
                }
            }
            return best;
        }

        // The Rec. 709 luminance weights; they add up to 1, so a grey keeps its own value.
        float KitLuminance(const float c[3]) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

        // Gives a typed view of count elements at a byte offset inside a block, or null when the
        // block is absent or too short. It copies nothing: the pointer lives as long as the block,
        // and offset must suit T's alignment. For count 0 the result is still non-null as long as
        // offset lies within the block.
        template<class T>
        const T* KitBlockArray(const DataBlock& block, size_t offset, size_t count)
        {
            // A negative length is ruled out first, because converted to size_t it would become
            // huge and let any request pass.
            if (block.data == nullptr || block.length < 0 || offset + count * sizeof(T) > size_t(block.length))
                return nullptr;
            return reinterpret_cast<const T*>(static_cast<const uint8_t*>(block.data) + offset);
        }

        uint32_t KitHeaderWord(const uint8_t* header, int offset)
        {
            uint32_t value;
            // Copying the bytes avoids reading a uint32_t through a pointer that may not be
            // aligned for one.
            memcpy(&value, header + offset, 4);
            return value;
        }
    }

    // The per-frame inputs every solve of one Update reads.
    struct WorkerFrame
    {
        // Parameters and lights are copies, while skies and manager point into the ManagerState. A
        // frame is therefore good only as long as no command changes the maps, which holds during
        // a solve since the same thread runs both.
        UpdateManagerWorkerProperties parameters;
        int32_t irradianceFormat = kIrradianceOutputRGB9E5;
        int32_t solveType = 0;
        std::vector<KitLight> lights;
        const std::map<Geo::GeoGuid, KitSky>* skies = nullptr;
        struct ManagerState* manager = nullptr;

        // Null means that no sky is stored under this GUID; the callers then leave out the sky
        // term.
        const KitSky* FindSky(Geo::GeoGuid guid) const
        {
            const auto found = skies->find(guid);
            return found == skies->end() ? nullptr : &found->second;
        }
    };

    // What a system's solve works on, laid out from its data the first time it is solved.
    struct SystemState
    {
        // built records that the layout was attempted, usable that it succeeded. A system whose
        // data was refused keeps built = true and usable = false, so the checks are not repeated
        // at each update.
        bool built = false;
        bool usable = false;
        // The host's albedo and emissive buffers as they were when it handed them over, so that
        // the host may write its buffers again while a solve runs.
        std::vector<float> albedoSource, emissionSource;
        uint32_t clusterCount = 0, pointCount = 0;
        int32_t width = 0, height = 0;
        // This pointer and the ones below are views into the host's data blocks, checked once by
        // KitBuildSystemState. The blocks have to outlive the system, and the solver indexes
        // through them without further range checks.
        const InputPoint* points = nullptr;
        const uint64_t* visibility = nullptr;
        const OutputTexelLinks* outputLinks = nullptr;
        // Null ranges mean that the system is solved without bounced light. The ranges and links
        // are set or dropped together.
        const ClusterLinkRange* bounceRanges = nullptr;
        const ClusterLink* bounceLinks = nullptr;
        uint32_t bounceLinkCount = 0;
        const float* clusterCentres = nullptr;
        const float* texelPositions = nullptr;
        std::vector<float> pointSky;         // per point, its six sky-face weights
        std::vector<uint32_t> clusterPoints; // per cluster, its point count
        std::vector<float> albedo, emission; // per cluster, 3 floats
        // radiance holds the result of the latest solve, next receives the one being computed, and
        // direct is scratch space that KitDirectLighting refills on each call. Each has three
        // floats per cluster.
        std::vector<float> radiance, next, direct;
        bool everSolved = false;
        // Set by commands and by SetAlbedoData, cleared when a solve writes its outputs. It starts
        // true so that a new system's first result is not held back by the coherence test.
        bool inputsChanged = true;
    };

    struct SolutionState
    {
    };

    namespace
    {
        // Checks the system's precomputed data and lays out the arrays the solver needs. Missing
        // or inconsistent basic data returns false and the system is not solved; missing
        // visibility or bounce data costs only the light that depends on it. The checks of cluster
        // indices here are what allows the inner loops of the solve to index directly.
        bool KitBuildSystemState(BaseSystem& system, const RadSystemCore& core, SystemState& state)
        {
            const InputWorkspace* workspace = system.m_InputWorkspace;
            if (workspace == nullptr)
                return false;
            state.clusterCount = KitHeaderWord(core.header, kCoreClusterCountOffset);
            state.pointCount = GetInputPointCount(*workspace);
            state.width = core.GetOutputWidth();
            state.height = core.GetOutputHeight();
            // Bounding both sides keeps the texel count at 2^28 or less, so the size products
            // below cannot overflow a 64-bit size_t.
            if (state.width <= 0 || state.height <= 0 || state.width > 16384 || state.height > 16384)
                return false;
            // Every cluster is made of input points, so a system has no more clusters than points;
            // the per-cluster arrays below are sized only after this holds.
            if (state.clusterCount > state.pointCount)
            {
                Geo::ReportError("RadSystemCore: the header's cluster count %u exceeds the input workspace's %u input points; the system is not solved",
                                 state.clusterCount, state.pointCount);
                return false;
            }
            const size_t texels = size_t(state.width) * size_t(state.height);
            state.points = KitBlockArray<InputPoint>(workspace->main, 0, state.pointCount);
            state.outputLinks = KitBlockArray<OutputTexelLinks>(core.main, 0, texels);
            if (state.points == nullptr || state.outputLinks == nullptr)
                return false;
            // Visibility is one 64-bit mask per input point. A block that is too short counts as
            // absent: the sky weights then stay zero, while KitDirectLighting leaves out its
            // occlusion test.
            if (system.m_VisibilityData != nullptr && system.m_VisibilityData->data != nullptr &&
                size_t(system.m_VisibilityData->length) >= size_t(state.pointCount) * 8)
                state.visibility = static_cast<const uint64_t*>(system.m_VisibilityData->data);
            // The solver adds each point's light to direct[cluster * 3], so one index out of range
            // would write outside the array.
            for (uint32_t p = 0; p < state.pointCount; ++p)
                if (state.points[p].cluster < 0 || uint32_t(state.points[p].cluster) >= state.clusterCount)
                    return false;
            for (size_t t = 0; t < texels; ++t)
            {
                const OutputTexelLinks& links = state.outputLinks[t];
                // links.count bounds the loops over the fixed-size arrays inside OutputTexelLinks,
                // so it is checked before those arrays are read even here.
                if (links.count > uint32_t(kMaxOutputTexelLinks))
                    return false;
                for (uint32_t k = 0; k < links.count; ++k)
                    if (links.cluster[k] >= state.clusterCount)
                        return false;
            }
            // The optional bounce block is a header followed by four packed arrays: cluster
            // ranges, links, cluster centres and texel positions. Each offset is the end of the
            // array before it, so the order of these steps is the format. With 2 clusters and 3
            // links, the links start two ranges after the header and the centres three links
            // later.
            const DataBlock& bounce = core.optional[1];
            if (const BounceHeader* header = KitBlockArray<BounceHeader>(bounce, 0, 1))
            {
                // Bounce data made for another cluster count would be indexed wrongly, so it is
                // ignored and the system goes on without bounces.
                if (header->clusterCount == state.clusterCount)
                {
                    size_t offset = sizeof(BounceHeader);
                    state.bounceRanges = KitBlockArray<ClusterLinkRange>(bounce, offset, state.clusterCount);
                    offset += size_t(state.clusterCount) * sizeof(ClusterLinkRange);
                    state.bounceLinks = KitBlockArray<ClusterLink>(bounce, offset, header->linkCount);
                    offset += size_t(header->linkCount) * sizeof(ClusterLink);
                    // Centres and texel positions are used only for the direction output. If
                    // either is cut short its pointer is null and Solve skips that output, while
                    // the bounces still work.
                    state.clusterCentres = KitBlockArray<float>(bounce, offset, size_t(state.clusterCount) * 3);
                    offset += size_t(state.clusterCount) * 12;
                    state.texelPositions = KitBlockArray<float>(bounce, offset, texels * 3);
                    state.bounceLinkCount = header->linkCount;
                    bool valid = state.bounceRanges != nullptr && state.bounceLinks != nullptr;
                    // The sum is taken in 64 bits: a first of 0xFFFFFFFF with a count of 2 would
                    // wrap to 1 in 32 bits and pass the test.
                    for (uint32_t c = 0; valid && c < state.clusterCount; ++c)
                        valid = uint64_t(state.bounceRanges[c].first) + state.bounceRanges[c].count <= header->linkCount;
                    for (uint32_t l = 0; valid && l < header->linkCount; ++l)
                        valid = state.bounceLinks[l].cluster < state.clusterCount;
                    // Solve tests only bounceRanges, so it must be cleared whenever the links
                    // cannot be used.
                    if (!valid)
                        state.bounceRanges = nullptr, state.bounceLinks = nullptr;
                }
            }
            state.clusterPoints.assign(state.clusterCount, 0);
            state.pointSky.assign(size_t(state.pointCount) * kSkyFaceCount, 0.0f);
            const float* directions = KitDirections();
            for (uint32_t p = 0; p < state.pointCount; ++p)
            {
                const InputPoint& point = state.points[p];
                ++state.clusterPoints[size_t(point.cluster)];
                // Bit i set means that the point sees open sky along direction i.
                const uint64_t mask = state.visibility ? state.visibility[p] : 0;
                for (int i = 0; i < kVisibilityDirectionCount; ++i)
                {
                    if (!(mask & (uint64_t(1) << i)))
                        continue;
                    const float* d = directions + i * 3;
                    const float cosine = d[0] * point.normal[0] + d[1] * point.normal[1] + d[2] * point.normal[2];
                    // Adds the cosine-weighted share of this direction to the sky face it hits.
                    // For directions spread evenly over the sphere the mean of max(cosine, 0) is
                    // 1/4, so the factor 4 brings the six weights of an unblocked point to a sum
                    // of about 1.
                    if (cosine > 0)
                        state.pointSky[size_t(p) * kSkyFaceCount + size_t(GetSkyFace(d))] += cosine * 4.0f / float(kVisibilityDirectionCount);
                }
            }
            state.albedo.assign(size_t(state.clusterCount) * 3, 0.0f);
            state.emission.assign(size_t(state.clusterCount) * 3, 0.0f);
            // Radiance starts at black. The first solve therefore shows direct light and emission
            // only, and each later solve adds one more bounce.
            state.radiance.assign(size_t(state.clusterCount) * 3, 0.0f);
            state.next.assign(size_t(state.clusterCount) * 3, 0.0f);
            state.direct.assign(size_t(state.clusterCount) * 3, 0.0f);
            state.usable = true;
            return true;
        }

        // A host buffer's values (four floats each, after a 16-byte header holding the count).
        void KitTakeBuffer(const void* buffer, std::vector<float>& destination)
        {
            // Clearing first makes a null buffer mean no values, which KitClusterColours turns
            // into black for each cluster.
            destination.clear();
            if (buffer == nullptr)
                return;
            uint32_t count;
            // The element count sits four bytes into the header and is trusted as it stands, since
            // the buffer comes without a size of its own.
            memcpy(&count, static_cast<const uint8_t*>(buffer) + 4, 4);
            const float* values = reinterpret_cast<const float*>(static_cast<const uint8_t*>(buffer) + 16);
            destination.assign(values, values + size_t(count) * 4);
        }
        // The first three of four values per cluster.
        void KitClusterColours(const std::vector<float>& source, uint32_t clusters, std::vector<float>& destination)
        {
            // Clusters beyond the end of the source stay black. With 8 source floats and 3
            // clusters, clusters 0 and 1 are filled, and cluster 2 is not because 2 * 4 + 4
            // exceeds 8.
            destination.assign(size_t(clusters) * 3, 0.0f);
            for (uint32_t c = 0; c < clusters && size_t(c) * 4 + 4 <= source.size(); ++c)
                for (int i = 0; i < 3; ++i)
                    destination[size_t(c) * 3 + size_t(i)] = source[size_t(c) * 4 + size_t(i)];
        }

        // Computes the light that reaches each input point straight from the lights and the sky,
        // then averages it per cluster into state.direct. If perPoint is given it also receives
        // the unaveraged values, four floats per point, and must have room for pointCount of them.
        // Surface colour plays no part here; Solve applies the albedo.
        void KitDirectLighting(const WorkerFrame& frame, const KitSky* sky, SystemState& state, float* perPoint = nullptr)
        {
            std::fill(state.direct.begin(), state.direct.end(), 0.0f);
            // A directional light comes from one direction for every point: one visibility bit.
            std::vector<int> directionalBits;
            for (const KitLight& light : frame.lights)
            {
                const float toLight[3] = {-light.direction[0], -light.direction[1], -light.direction[2]};
                // The nearest-direction search costs a pass over the whole direction set, so for
                // directional lights it is done once here and not for each point. -1 marks lights
                // whose bit depends on the point; the list stays parallel to frame.lights.
                directionalBits.push_back(light.type == kLightTypeDirectional ? KitNearestDirection(toLight) : -1);
            }
            for (uint32_t p = 0; p < state.pointCount; ++p)
            {
                const InputPoint& point = state.points[p];
                float e[3] = {0, 0, 0};
                if (sky != nullptr)
                    for (int f = 0; f < kSkyFaceCount; ++f)
                    {
                        // Occlusion and cosine are already part of these weights, so the sky costs
                        // six multiply-adds per channel.
                        const float w = state.pointSky[size_t(p) * kSkyFaceCount + size_t(f)];
                        for (int i = 0; i < 3; ++i)
                            e[i] += w * sky->faces[f][i];
                    }
                for (size_t l = 0; l < frame.lights.size(); ++l)
                {
                    const KitLight& light = frame.lights[l];
                    float toLight[3];
                    float attenuation = 1.0f;
                    if (light.type == kLightTypeDirectional)
                    {
                        for (int i = 0; i < 3; ++i)
                            toLight[i] = -light.direction[i];
                    }
                    else
                    {
                        float distanceSquared = 0;
                        for (int i = 0; i < 3; ++i)
                        {
                            toLight[i] = light.position[i] - point.position[i];
                            distanceSquared += toLight[i] * toLight[i];
                        }
                        const float distance = std::sqrt(distanceSquared);
                        // Leaving at distance 0 avoids the division below. Leaving at the range
                        // keeps the argument of EvaluateFalloff under 1, and also drops lights
                        // whose range is zero or negative.
                        if (distance <= 0 || light.range <= 0 || distance >= light.range)
                            continue;
                        for (int i = 0; i < 3; ++i)
                            toLight[i] /= distance;
                        attenuation = EvaluateFalloff(light.falloff, distance / light.range);
                        if (light.type == kLightTypeSpot)
                        {
                            // The light's direction points away from the light and toLight points
                            // towards it, so the sign is flipped: 1 means that the point lies on
                            // the cone's axis.
                            const float cosAngle = -(toLight[0] * light.direction[0] + toLight[1] * light.direction[1] + toLight[2] * light.direction[2]);
                            const float span = light.cosInner - light.cosOuter;
                            // Fades linearly in the cosine from the outer cone (0) to the inner
                            // one (1). With an outer half-angle of 45° and an inner one of 30°, a
                            // point 40° off the axis gets (0.766 - 0.707) / (0.866 - 0.707), about
                            // 0.37. If the inner cone is not narrower than the outer, the division
                            // is avoided and the cone has a hard edge.
                            const float cone = span > 0 ? (cosAngle - light.cosOuter) / span : (cosAngle >= light.cosOuter ? 1.0f : 0.0f);
                            attenuation *= std::clamp(cone, 0.0f, 1.0f);
                        }
                    }
                    const float cosine = toLight[0] * point.normal[0] + toLight[1] * point.normal[1] + toLight[2] * point.normal[2];
                    // Surfaces facing away receive nothing, and testing this first saves the
                    // direction search below.
                    if (cosine <= 0 || attenuation <= 0)
                        continue;
                    // For point and spot lights, occlusion comes from the precomputed direction
                    // closest to the light. The mask knows directions but not distances, so
                    // whatever blocks that direction also shadows a light standing in front of it.
                    const int bit = directionalBits[l] >= 0 ? directionalBits[l] : KitNearestDirection(toLight);
                    if (state.visibility != nullptr && !((state.visibility[p] >> bit) & 1))
                        continue;
                    for (int i = 0; i < 3; ++i)
                        e[i] += light.colour[i] * cosine * attenuation;
                }
                // This is still a sum; the last loop divides it by the cluster's point count.
                float* direct = &state.direct[size_t(point.cluster) * 3];
                for (int i = 0; i < 3; ++i)
                    direct[i] += e[i];
                if (perPoint != nullptr)
                {
                    for (int i = 0; i < 3; ++i)
                        perPoint[size_t(p) * 4 + size_t(i)] = e[i];
                    // Completes the four-float record whose first three values
                    // GetInputWorkspaceLitDebugPoint reads back.
                    perPoint[size_t(p) * 4 + 3] = 1.0f;
                }
            }
            // Dividing by the number of points weighs each point of a cluster equally. Clusters
            // without points are skipped, since 0 / 0 would put NaN into their radiance and from
            // there into the bounces.
            for (uint32_t c = 0; c < state.clusterCount; ++c)
                if (state.clusterPoints[c] > 0)
                    for (int i = 0; i < 3; ++i)
                        state.direct[size_t(c) * 3 + size_t(i)] /= float(state.clusterPoints[c]);
        }

        // Packs a colour into three 9-bit mantissas and one shared 5-bit exponent. For a largest
        // channel of 1.0 the exponent is 0 + 16 = 16 and the denominator 2^-8, which gives a
        // mantissa of 256.
        uint32_t KitEncodeRGB9E5(const float rgb[3])
        {
            const float kMax = 65408.0f; // (511 / 512) × 2^16
            float c[3];
            // Negative, infinite and NaN channels become 0. The upper limit keeps the exponent
            // within five bits: 65408 yields exponent 31 and a mantissa of exactly 511.
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(std::isfinite(rgb[i]) ? rgb[i] : 0.0f, 0.0f, kMax);
            const float largest = std::max(c[0], std::max(c[1], c[2]));
            if (largest <= 0)
                return 0;
            // The lower bound of -16 makes 0 the smallest stored exponent; darker colours lose
            // mantissa bits and finally round to black.
            int exponent = std::max(-16, int(std::floor(std::log2(largest)))) + 16;
            double denominator = std::ldexp(1.0, exponent - 24);
            // Rounding can push the largest channel to 512, one more than nine bits hold. 1.9999
            // at exponent 16 gives 511.97, which rounds to 512, so the exponent rises to 17 and
            // the mantissa becomes 256.
            if (int(std::floor(largest / denominator + 0.5)) == 512)
            {
                denominator *= 2;
                ++exponent;
            }
            uint32_t m[3];
            for (int i = 0; i < 3; ++i)
                m[i] = std::min(511u, uint32_t(std::floor(c[i] / denominator + 0.5)));
            return m[0] | (m[1] << 9) | (m[2] << 18) | (uint32_t(exponent) << 27);
        }

        // Stores the colour as three bytes relative to a shared multiplier in the fourth byte,
        // which covers 0 to kRGBMRange. Colours above the range saturate at 255 per channel.
        void KitEncodeRGBM(const float rgb[3], uint8_t* out)
        {
            float c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = std::max(std::isfinite(rgb[i]) ? rgb[i] : 0.0f, 0.0f);
            const float largest = std::min(std::max(c[0], std::max(c[1], c[2])) / kRGBMRange, 1.0f);
            // Rounding up guarantees that the multiplier is not below the largest channel, so
            // within the range no channel needs more than 255. A largest channel of 0.3 of the
            // range gives 76.5, hence 77, and that channel is stored as 253.
            const float a = std::ceil(largest * 255.0f);
            // A multiplier of 0 occurs only for black, and it must leave here because the next
            // step divides by it.
            if (a <= 0)
            {
                out[0] = out[1] = out[2] = out[3] = 0;
                return;
            }
            const float multiplier = a / 255.0f * kRGBMRange;
            for (int i = 0; i < 3; ++i)
                out[i] = uint8_t(std::min(255.0f, std::floor(c[i] / multiplier * 255.0f + 0.5f)));
            out[3] = uint8_t(a);
        }

        // Finds where to write a texture's texels and the byte distance between its rows. Null
        // means that there is nowhere to write; pitch is then left as the caller set it.
        uint8_t* KitDestination(IGpuTexture* texture, int32_t& pitch)
        {
            if (texture == nullptr || texture->GetUpdater() == nullptr)
                return nullptr;
            pitch = texture->GetUpdater()->GetRowPitch();
            return static_cast<uint8_t*>(texture->GetUpdater()->GetDestination());
        }

        // One unit vector per sky face, used as the direction its light comes from. The order has
        // to agree with the face numbers of GetSkyFace, since the same index also selects the sky
        // colour and the sky weight.
        const float kKitFaceAxes[kSkyFaceCount][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    }

    // ---- Solution space and systems -----------------------------------------------------------

    bool RadSystemSolutionSpace::Solve(const SolveContext& context)
    {
        // Advances the system by one bounce and, if the result changed enough, writes its
        // textures. True means that outputs were written and should be committed; false means that
        // the system cannot be solved or that the change was too small to show.
        BaseSystem& system = *context.system;
        SystemState* state = system.m_State;
        if (state == nullptr || !state->usable || m_Core == nullptr)
            return false;
        const WorkerFrame& frame = *context.frame;
        const UpdateManagerWorkerProperties& parameters = frame.parameters;
        const KitSky* sky = frame.FindSky(system.m_EnvironmentGuid);

        // Rebuilt at each solve from the copies made by SetAlbedoData, so new colours take effect
        // without redoing the layout.
        KitClusterColours(state->albedoSource, state->clusterCount, state->albedo);
        KitClusterColours(state->emissionSource, state->clusterCount, state->emission);
        KitDirectLighting(frame, sky, *state);

        // Cluster radiance from the last solve's radiance: the order of the clusters never matters.
        float largestChange = 0, brightest = 0;
        for (uint32_t c = 0; c < state->clusterCount; ++c)
        {
            float gather[3] = {0, 0, 0};
            if (state->bounceRanges != nullptr)
            {
                const ClusterLinkRange range = state->bounceRanges[c];
                for (uint32_t k = 0; k < range.count; ++k)
                {
                    // range.first and range.count were checked against the link array during the
                    // build, so the sum needs no test here.
                    const ClusterLink& link = state->bounceLinks[range.first + k];
                    for (int i = 0; i < 3; ++i)
                        gather[i] += link.weight * state->radiance[size_t(link.cluster) * 3 + size_t(i)];
                }
            }
            for (int i = 0; i < 3; ++i)
            {
                const size_t at = size_t(c) * 3 + size_t(i);
                // Emission is added after the albedo, so a black surface can still glow. With
                // albedo 0.5, direct 1.0, bounce scale 1, gathered light 0.4 and emission 0.1 the
                // result is 0.5 * 1.4 + 0.1 = 0.8.
                const float value = state->albedo[at] * (state->direct[at] + parameters.m_BounceScale * gather[i]) + state->emission[at];
                // Written to next because clusters still to come gather from the old radiance. A
                // single cluster linked to itself with weight 0.5, albedo 0.5 and direct light 1
                // gives 0.5, 0.625 and 0.656 over three solves, closing in on 2/3.
                state->next[at] = value;
                largestChange = std::max(largestChange, std::fabs(value - state->radiance[at]));
                brightest = std::max(brightest, value);
            }
        }
        // Swapping exchanges the two buffers without a copy. It happens before the coherence test,
        // so bounces go on building up and probes see the new radiance even when the textures are
        // left alone.
        state->radiance.swap(state->next);

        // A counter of -1 is the host's request for a full write, made through SetUpdateCounters.
        const bool forced = system.m_UpdateCounter == -1 || !state->everSolved || state->inputsChanged;
        // The threshold is in thousandths of the brightest value: 10 with a brightest value of 2
        // skips changes below 0.02. The comparison is strict, so a threshold of 0 never skips a
        // write.
        if (!forced && largestChange < parameters.m_TemporalCoherenceThreshold / 1000.0f * brightest)
            return false;
        state->everSolved = true;
        state->inputsChanged = false;
        // Any negative counter restarts at 1, which also uses up the -1 request so that it forces
        // one write and not each following one.
        system.m_UpdateCounter = system.m_UpdateCounter < 0 ? 1 : system.m_UpdateCounter + 1;

        // Output 0: the indirect light of each texel; output 1: where most of it comes from.
        int32_t pitch0 = 0, pitch1 = 0;
        uint8_t* output0 = KitDestination(m_Textures[0], pitch0);
        // The direction output needs both the solve type that asks for it and the positions from
        // the bounce block. output1 being null or not then decides which of the two texel loops
        // below runs.
        uint8_t* output1 = frame.solveType == 1 && state->clusterCentres != nullptr && state->texelPositions != nullptr
                               ? KitDestination(m_Textures[1], pitch1)
                               : nullptr;
        const float scale = parameters.m_IndirectOutputScale;
        float skyFaces[kSkyFaceCount][3] = {};
        if (sky != nullptr)
            memcpy(skyFaces, sky->faces, sizeof(skyFaces));
        const auto writeIrradiance = [&](int32_t x, int32_t y, float irradiance[3]) {
            // The output scale is applied to the texels only. The cluster radiance stays unscaled,
            // otherwise the scale would feed back through the bounces.
            for (int i = 0; i < 3; ++i)
                irradiance[i] *= scale;
            if (output0 == nullptr)
                return;
            // Rows are pitch bytes apart, which may be more than width * 4, so the offset uses the
            // pitch and not the width.
            uint8_t* out = output0 + size_t(y) * size_t(pitch0) + size_t(x) * 4;
            if (m_OutputFormat == kIrradianceOutputRGB9E5)
            {
                const uint32_t packed = KitEncodeRGB9E5(irradiance);
                memcpy(out, &packed, 4);
            }
            else
                KitEncodeRGBM(irradiance, out);
        };
        // Without a direction output, the sums alone.
        for (int32_t y = 0; output1 == nullptr && y < state->height; ++y)
            for (int32_t x = 0; x < state->width; ++x)
            {
                // A texel is a weighted sum of the radiance of a few clusters plus its own view of
                // the six sky faces. The cluster indices were checked when the system was built.
                const OutputTexelLinks& links = state->outputLinks[size_t(y) * size_t(state->width) + size_t(x)];
                float irradiance[3] = {0, 0, 0};
                for (uint32_t k = 0; k < links.count; ++k)
                {
                    const float* radiance = &state->radiance[size_t(links.cluster[k]) * 3];
                    for (int i = 0; i < 3; ++i)
                        irradiance[i] += links.weight[k] * radiance[i];
                }
                for (int f = 0; f < kSkyFaceCount; ++f)
                    for (int i = 0; i < 3; ++i)
                        irradiance[i] += links.sky[f] * skyFaces[f][i];
                writeIrradiance(x, y, irradiance);
            }
        // The same sums as above, together with the main direction of the incoming light. Changes
        // to the irradiance part have to be made in both loops, or the texture would change with
        // the solve type.
        for (int32_t y = 0; output1 != nullptr && y < state->height; ++y)
            for (int32_t x = 0; x < state->width; ++x)
            {
                const size_t texel = size_t(y) * size_t(state->width) + size_t(x);
                const OutputTexelLinks& links = state->outputLinks[texel];
                float irradiance[3] = {0, 0, 0};
                float direction[3] = {0, 0, 0};
                float weightSum = 0;
                for (uint32_t k = 0; k < links.count; ++k)
                {
                    const float* radiance = &state->radiance[size_t(links.cluster[k]) * 3];
                    float contribution[3];
                    for (int i = 0; i < 3; ++i)
                    {
                        contribution[i] = links.weight[k] * radiance[i];
                        irradiance[i] += contribution[i];
                    }
                    if (output1 != nullptr)
                    {
                        const float* centre = state->clusterCentres + size_t(links.cluster[k]) * 3;
                        const float* position = state->texelPositions + texel * 3;
                        float d[3] = {centre[0] - position[0], centre[1] - position[1], centre[2] - position[2]};
                        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                        // Each source pulls the direction towards itself by the luminance it adds
                        // to this texel, so a bright cluster counts for more than a dark one of
                        // equal weight.
                        const float weight = KitLuminance(contribution);
                        // A cluster centre that coincides with the texel has no direction. Its
                        // light still enters weightSum and so makes the result less directional.
                        if (length > 0)
                            for (int i = 0; i < 3; ++i)
                                direction[i] += weight * d[i] / length;
                        weightSum += weight;
                    }
                }
                for (int f = 0; f < kSkyFaceCount; ++f)
                {
                    float contribution[3];
                    for (int i = 0; i < 3; ++i)
                    {
                        contribution[i] = links.sky[f] * skyFaces[f][i];
                        irradiance[i] += contribution[i];
                    }
                    if (output1 != nullptr)
                    {
                        // Sky light has no position, so the whole face counts as coming along its
                        // axis.
                        const float weight = KitLuminance(contribution);
                        for (int i = 0; i < 3; ++i)
                            direction[i] += weight * kKitFaceAxes[f][i];
                        weightSum += weight;
                    }
                }
                writeIrradiance(x, y, irradiance);
                {
                    uint8_t* out = output1 + size_t(y) * size_t(pitch1) + size_t(x) * 4;
                    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
                    // Maps -1..1 to a byte: -1 gives 0, 0 gives 128 and 1 gives 255. A zero-length
                    // direction is stored as 128 in each component.
                    for (int i = 0; i < 3; ++i)
                        out[i] = uint8_t(std::clamp(std::floor((length > 0 ? direction[i] / length : 0.0f) * 127.5f + 128.0f), 0.0f, 255.0f));
                    // The fourth byte tells how one-sided the light is, 255 when it all comes from
                    // one direction and near 0 when the sources cancel out. Two equal sources
                    // along +X and +Y give a length of 1.414 over a weight of 2, stored as 180. As
                    // a ratio it does not depend on the output scale.
                    out[3] = uint8_t(weightSum > 0 ? std::min(255.0f, std::floor(length / weightSum * 255.0f + 0.5f)) : 0.0f);
                }
            }
        m_Valid[0] = output0 != nullptr;
        m_Valid[1] = output1 != nullptr;
        return true;
    }

    // Ends the write on the textures after a solve has filled them. CpuSystem::Solve calls it only
    // when Solve returned true, so a skipped solve does not touch the textures.
    void RadSystemSolutionSpace::CommitOutputs()
    {
        for (IGpuTexture* texture : m_Textures)
            if (texture != nullptr && texture->GetUpdater() != nullptr)
                texture->GetUpdater()->EndWrite();
    }

    bool RadSystemSolutionSpace::IsOutputValid(bool directional) const { return m_Valid[directional ? 1 : 0]; }

    // The system owns its SystemState; the solution spaces it points to belong to the manager.
    BaseSystem::~BaseSystem() { Geo::DeleteObject(m_State); }

    // Stores up to four borrowed pointers, so a count of 6 is cut to 4 and a negative one becomes
    // 0. Ownership stays with the manager, and ReleaseSolutionSpaces clears the slots of
    // registered systems before it destroys a space.
    void BaseSystem::SetSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count)
    {
        m_SolutionSpaceCount = std::clamp(count, 0, 4);
        for (int32_t i = 0; i < m_SolutionSpaceCount; ++i)
            m_SolutionSpaces[i] = spaces[i];
        m_CurrentSolutionSpace = 0;
    }

    // Copies the host's albedo and emissive values and marks the system changed. The state may be
    // created here, ahead of the first solve; built then stays false and the manager still lays
    // the data out later.
    void BaseSystem::SetAlbedoData(SystemAlbedoData data)
    {
        m_AlbedoData = data;
        if (m_State == nullptr)
            m_State = Geo::NewObject<SystemState>();
        if (m_State == nullptr)
            return;
        KitTakeBuffer(data.m_AlbedoBuffer, m_State->albedoSource);
        KitTakeBuffer(data.m_EmissiveBuffer, m_State->emissionSource);
        m_State->inputsChanged = true;
    }

    // Three floats per cluster, or null until the layout has succeeded. Each solve swaps the
    // radiance buffers, so the pointer has to be fetched anew after a solve.
    const float* BaseSystem::GetBounceBuffer() const
    {
        return m_State != nullptr && m_State->usable ? m_State->radiance.data() : nullptr;
    }
    // Stricter than a non-null buffer: before the first completed solve the buffer exists but
    // holds only zeros.
    bool BaseSystem::IsBounceBufferValid() const { return m_State != nullptr && m_State->usable && m_State->everSolved; }

    CpuSystem::~CpuSystem() {}

    // Solves through the space in slot 0, which is also the one whose core the manager used for
    // the layout. Returns true only if irradiance was actually written, so a space without an
    // irradiance texture yields false.
    bool CpuSystem::Solve(const SolveContext& context)
    {
        RadSystemSolutionSpace* space = GetSolutionSpace(0);
        if (space == nullptr || !space->Solve(context))
            return false;
        space->CommitOutputs();
        return space->IsOutputValid(false);
    }

    // Frees the copied positions and then the object itself, so the probe set must not be touched
    // after this call. The output buffer is the host's and stays.
    void BaseProbeSet::Release()
    {
        Geo::AlignedFree(m_Positions);
        m_Positions = nullptr;
        Geo::DeleteObject(this);
    }

    // ---- The manager's worker -----------------------------------------------------------------

    class MultithreadCpuWorker
    {
    public:
        int phase = 0; // 0 systems, 1 probe sets
        std::vector<CpuSystem*> systems;
        std::vector<BaseProbeSet*> probeSets;
        // The next piece to hand out. Threads claim pieces by incrementing it, so no two of them
        // solve the same system or probe set.
        std::atomic<size_t> next{0};
        // Points at a frame on the stack of ManagerState::Solve and is null outside a solve.
        WorkerFrame* frame = nullptr;
    };

    // The part of the manager shared between the host's threads and the coordinator. mutex guards
    // the queues, counters and request flags, mapMutex the maps, and allocationMutex the ownership
    // sets. Commands run under mapMutex and take allocationMutex when they destroy something, so
    // code holding allocationMutex must not go on to take mapMutex.
    struct ManagerState : IUpdateManagerWorker
    {
        MultithreadCpuUpdateManager* owner = nullptr;
        std::mutex mutex;
        std::condition_variable wake, done;
        std::vector<Command*> queue; // queued by the host
        std::vector<Command*> ready; // handed to the worker by Update or a flush
        // Running totals of commands queued and commands run. FlushCommands compares them to know
        // when its own commands are through.
        uint64_t enqueued = 0, executed = 0;
        bool updateRequested = false, flushRequested = false, quit = false;
        // True from Update until the coordinator has finished that solve. It is atomic so that
        // IsUpdateBusy can read it without the mutex.
        std::atomic<bool> busy{false};
        std::thread coordinator;
        bool running = false;

        // Worker-side state: changed by commands, read by the solve.
        std::mutex mapMutex; // the host's lookups against the commands' changes
        // These maps decide what is solved but do not own the objects; allSystems and allProbeSets
        // do, and they also hold objects that were allocated and never added.
        std::map<Geo::GeoGuid, CpuSystem*> systems;
        std::map<Geo::GeoGuid, BaseProbeSet*> probeSets;
        std::map<Geo::GeoGuid, KitLight> lights;
        std::map<Geo::GeoGuid, KitSky> skies;
        UpdateManagerWorkerProperties parameters;

        // Everything allocated and not yet destroyed, so the teardown frees what the host left.
        std::mutex allocationMutex;
        std::set<CpuSystem*> allSystems;
        std::set<BaseProbeSet*> allProbeSets;
        std::set<RadSystemSolutionSpace*> allSpaces;

        MultithreadCpuWorker worker;

        // Takes no lock, so that commands already holding mapMutex and the solver's threads can
        // call it. Host threads go through the manager's FindSystem, which locks.
        BaseSystem* FindSystem(Geo::GeoGuid guid) override
        {
            const auto found = systems.find(guid);
            return found == systems.end() ? nullptr : found->second;
        }
        BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) override
        {
            const auto found = probeSets.find(guid);
            return found == probeSets.end() ? nullptr : found->second;
        }
        // Adds the light or replaces the one with the same GUID, then marks the systems so that
        // the change is not lost under the coherence threshold. The other light types work the
        // same way.
        void UpdateLight(const DirectionalLight& light) override
        {
            KitLight record;
            record.type = kLightTypeDirectional;
            memcpy(record.direction, light.m_Direction, 12);
            memcpy(record.colour, light.m_Colour, 12);
            lights[light.m_Guid] = record;
            MarkAllChanged();
        }
        void UpdateLight(const PointLight& light) override
        {
            KitLight record;
            record.type = kLightTypePoint;
            memcpy(record.position, light.m_Position, 12);
            memcpy(record.colour, light.m_Colour, 12);
            record.range = light.m_Range;
            CopyFalloff(light.m_FalloffTable, record);
            lights[light.m_Guid] = record;
            MarkAllChanged();
        }
        void UpdateLight(const Spotlight& light) override
        {
            KitLight record;
            record.type = kLightTypeSpot;
            memcpy(record.position, light.m_Position, 12);
            memcpy(record.direction, light.m_Direction, 12);
            memcpy(record.colour, light.m_Colour, 12);
            record.range = light.m_Range;
            // The angles are full cone angles in radians, hence the halving: 90° becomes cos 45°,
            // about 0.707. A wider angle gives a smaller cosine, so cosInner is the larger one
            // when the inner cone is narrower.
            record.cosOuter = std::cos(light.m_ConeAngle * 0.5f);
            record.cosInner = std::cos(light.m_InnerAngle * 0.5f);
            CopyFalloff(light.m_FalloffTable, record);
            lights[light.m_Guid] = record;
            MarkAllChanged();
        }
        // Copies the 16 values into the record, so the host's table is not needed once the command
        // has run. Without a table the light gets the default curve.
        static void CopyFalloff(const InputLightFalloffTable* table, KitLight& record)
        {
            if (table != nullptr && table->m_Table != nullptr)
                memcpy(record.falloff, table->m_Table, sizeof(record.falloff));
            else
                InitialiseFalloffTable(record.falloff);
        }
        // Systems without a state are passed over because a new SystemState already starts out as
        // changed.
        void MarkAllChanged()
        {
            for (auto& entry : systems)
                if (entry.second->m_State != nullptr)
                    entry.second->m_State->inputsChanged = true;
        }

        // Computes the current direct light of each input point, at 16 bytes a point. The caller
        // receives the buffer and frees it as memory from Geo::AlignedMalloc. It returns null
        // until the system has been laid out by a solve, and it overwrites state.direct, which the
        // next solve computes afresh.
        float* CreateInputLightingBuffer(Geo::GeoGuid guid) override
        {
            BaseSystem* system = FindSystem(guid);
            if (system == nullptr || system->m_State == nullptr || !system->m_State->usable || system->m_State->pointCount == 0)
                return nullptr;
            SystemState& state = *system->m_State;
            float* buffer = static_cast<float*>(Geo::AlignedMalloc(size_t(state.pointCount) * 16, 16));
            if (buffer == nullptr)
                return nullptr;
            WorkerFrame frame = MakeFrame();
            const auto sky = skies.find(system->m_EnvironmentGuid);
            KitDirectLighting(frame, sky == skies.end() ? nullptr : &sky->second, state, buffer);
            return buffer;
        }

        // Collects what one solve reads. The lights are flattened into a vector so the per-point
        // loop does not walk a map; the skies are only pointed to.
        WorkerFrame MakeFrame()
        {
            WorkerFrame frame;
            frame.parameters = parameters;
            frame.irradianceFormat = owner->GetProperties().m_IrradianceOutputFormat;
            frame.solveType = owner->GetProperties().m_SolveType;
            frame.skies = &skies;
            frame.manager = this;
            for (const auto& light : lights)
                frame.lights.push_back(light.second);
            return frame;
        }

        void Run(std::function<void(ManagerState&)> function);
        // Under mutex: what the host queued so far goes to the worker.
        void HandOver()
        {
            ready.insert(ready.end(), queue.begin(), queue.end());
            queue.clear();
        }

        // Takes the system out of the ownership set and deletes it, together with its state. The
        // caller must remove or overwrite the entry in systems itself. The lock ends before the
        // deletion, so it is held only for the set.
        void DestroySystem(CpuSystem* system)
        {
            {
                std::lock_guard<std::mutex> lock(allocationMutex);
                allSystems.erase(system);
            }
            Geo::DeleteObject(system);
        }
        void DestroyProbeSet(BaseProbeSet* probeSet)
        {
            {
                std::lock_guard<std::mutex> lock(allocationMutex);
                allProbeSets.erase(probeSet);
            }
            probeSet->Release();
        }
        void DestroySpace(RadSystemSolutionSpace* space)
        {
            {
                std::lock_guard<std::mutex> lock(allocationMutex);
                // A space that is no longer in the set has already been destroyed. Releasing the
                // same pointer twice therefore ends here without reading the freed object.
                if (allSpaces.erase(space) == 0)
                    return;
            }
            Geo::DeleteObject(space->m_State);
            Geo::DeleteObject(space);
        }

        void CoordinatorLoop();
        void Solve();
        void RunPhase(int phase);
        void SolveProbeSet(BaseProbeSet& probeSet, const WorkerFrame& frame);
    };

    namespace
    {
        class KitFunctionCommand : public Command
        {
        public:
            // Wraps a function as a Command, so that the manager's own calls keep their order with
            // commands the host queues. Execute casts the worker to ManagerState, so such a
            // command must run on this manager's worker.
            explicit KitFunctionCommand(std::function<void(ManagerState&)> function) : m_Function(std::move(function)) {}
            void Execute(IUpdateManagerWorker& worker) override { m_Function(static_cast<ManagerState&>(worker)); }

        private:
            std::function<void(ManagerState&)> m_Function;
        };

        // Runs the destructor by hand and then frees the storage, so a command has to live in
        // memory that Geo::AlignedFree can release.
        void KitDeleteCommand(Command* command)
        {
            command->~Command();
            Geo::AlignedFree(command);
        }
    }

    // The function runs later, usually on the coordinator thread. Whatever it captures must be a
    // copy or outlive the wait in the queue. Once the worker has stopped, EnqueueCommand discards
    // it unrun.
    void ManagerState::Run(std::function<void(ManagerState&)> function)
    {
        owner->EnqueueCommand(NewCommand<KitFunctionCommand>(std::move(function)));
    }

    // Solves one piece of the current phase and returns false when none is left, so a thread calls
    // it until it gets false. With 3 systems and 2 threads, indices 0 to 2 are worked on and 3 and
    // 4 each end a thread's loop. True means that a piece was taken, even if its system had
    // nothing to write.
    bool ExecuteWorkerStep(MultithreadCpuWorker* worker, int32_t)
    {
        if (worker == nullptr)
            return false;
        const size_t index = worker->next.fetch_add(1);
        if (worker->phase == 0)
        {
            if (index >= worker->systems.size())
                return false;
            SolveContext context;
            context.frame = worker->frame;
            context.system = worker->systems[index];
            worker->systems[index]->Solve(context);
            return true;
        }
        if (index >= worker->probeSets.size())
            return false;
        worker->frame->manager->SolveProbeSet(*worker->probeSets[index], *worker->frame);
        return true;
    }

    // Works through one phase, on the thread group if it has threads and otherwise on the calling
    // thread. jobs, like the frame in Solve, is a local, so RunJobs must not return before the
    // threads are done with it.
    void ManagerState::RunPhase(int phase)
    {
        worker.phase = phase;
        // Reset before any thread starts; an index left from the phase before would skip pieces of
        // this one.
        worker.next = 0;
        IThreadGroup* group = owner->GetProperties().m_ThreadGroup;
        IUpdateLimiter* limiter = owner->GetProperties().m_Limiter;
        const int32_t threads = group != nullptr ? group->GetNumThreads() : 0;
        if (threads <= 0)
        {
            // The limiter is asked after each piece, so at least one is solved per phase. Stopping
            // early leaves the remaining systems with their earlier radiance and textures.
            while (ExecuteWorkerStep(&worker, 0) && (limiter == nullptr || !limiter->ShouldStop()))
            {
            }
            return;
        }
        std::vector<ThreadGroupJob> jobs(static_cast<size_t>(threads));
        for (int32_t i = 0; i < threads; ++i)
            jobs[size_t(i)] = {&worker, limiter, i};
        group->RunJobs(jobs.data());
    }

    // Runs on the coordinator without holding mapMutex. The host may look things up meanwhile, as
    // both sides only read the maps; commands that would change them wait until this returns.
    void ManagerState::Solve()
    {
        WorkerFrame frame = MakeFrame();
        worker.frame = &frame;
        worker.systems.clear();
        worker.probeSets.clear();
        for (const auto& entry : systems)
        {
            CpuSystem* system = entry.second;
            // The layout of a system's data is made once, here, before its first solve.
            RadSystemSolutionSpace* space = system->GetSolutionSpace(0);
            if (system->m_State == nullptr)
                system->m_State = Geo::NewObject<SystemState>();
            // The core comes from the space in slot 0. While there is none, built stays false and
            // the layout is tried again at the next solve.
            if (system->m_State != nullptr && !system->m_State->built && space != nullptr && space->m_Core != nullptr)
            {
                system->m_State->built = true;
                if (!KitBuildSystemState(*system, *space->m_Core, *system->m_State))
                    system->m_State->usable = false;
            }
            // Systems that cannot be solved are listed as well; their Solve returns false at once.
            worker.systems.push_back(system);
        }
        for (const auto& entry : probeSets)
            worker.probeSets.push_back(entry.second);
        // A phase without pieces wakes no thread.
        if (!worker.systems.empty())
            RunPhase(0);
        // Probe sets come after the systems because they read the cluster radiance the first phase
        // has just produced. In one mixed phase a probe could read a buffer while it is being
        // swapped.
        if (!worker.probeSets.empty())
            RunPhase(1);
        worker.frame = nullptr;
    }

    // Turns cluster radiance and sky colours into nine spherical-harmonic coefficients per colour
    // channel for each probe. Data that is missing or too short leaves the output as it was.
    void ManagerState::SolveProbeSet(BaseProbeSet& probeSet, const WorkerFrame& frame)
    {
        const RadProbeSetCore* core = probeSet.m_Core;
        if (core == nullptr || probeSet.m_Output == nullptr)
            return;
        const uint32_t probes = uint32_t(std::max(probeSet.m_ProbeCount, 0));
        const uint32_t systemCount = KitHeaderWord(core->header, kProbeSystemCountOffset);
        const uint8_t* systemIds = KitBlockArray<uint8_t>(core->optional[0], 0, size_t(systemCount) * 16);
        const ProbeLinks* links = KitBlockArray<ProbeLinks>(core->optional[1], 0, probes);
        typedef float SkyProjection[kSkyFaceCount][kSHCoefficientCount];
        const SkyProjection* skyProjection = KitBlockArray<SkyProjection>(core->optional[2], 0, probes);
        if (links == nullptr || skyProjection == nullptr || (systemCount > 0 && systemIds == nullptr))
            return;
        // Each probe needs 27 floats, or 108 bytes, so 10 probes need 1080. The 64-bit product
        // cannot wrap for large probe counts.
        if (uint64_t(probes) * 27 * 4 > probeSet.m_OutputSize)
            return;
        // Resolves each system GUID once per probe set and not once per link. Systems that are
        // absent or unusable stay null and their links add nothing, so probes keep working while
        // systems come and go.
        std::vector<const SystemState*> linked(systemCount, nullptr);
        for (uint32_t s = 0; s < systemCount; ++s)
        {
            const BaseSystem* system = FindSystem(Geo::GeoGuid::FromBytes(systemIds + size_t(s) * 16));
            if (system != nullptr && system->m_State != nullptr && system->m_State->usable)
                linked[s] = system->m_State;
        }
        const auto foundSky = skies.find(probeSet.m_EnvironmentGuid);
        const KitSky* sky = foundSky == skies.end() ? nullptr : &foundSky->second;
        const float scale = frame.parameters.m_IndirectOutputScale;
        bool changed = probeSet.m_UpdateCounter == -1;
        for (uint32_t p = 0; p < probes; ++p)
        {
            float coefficients[3][kSHCoefficientCount] = {};
            const ProbeLinks& probe = links[p];
            for (uint32_t k = 0; k < probe.count && k < uint32_t(kMaxProbeLinks); ++k)
            {
                const ProbeLink& link = probe.links[k];
                // The links are checked here, in the loop, because the systems they refer to can
                // change from one solve to the next, and with them the cluster counts.
                if (link.system >= systemCount || linked[link.system] == nullptr || link.cluster >= linked[link.system]->clusterCount)
                    continue;
                const float* radiance = &linked[link.system]->radiance[size_t(link.cluster) * 3];
                for (int c = 0; c < 3; ++c)
                    for (int l = 0; l < kSHCoefficientCount; ++l)
                        coefficients[c][l] += radiance[c] * link.sh[l];
            }
            if (sky != nullptr)
                for (int f = 0; f < kSkyFaceCount; ++f)
                    for (int c = 0; c < 3; ++c)
                        for (int l = 0; l < kSHCoefficientCount; ++l)
                            coefficients[c][l] += sky->faces[f][c] * skyProjection[p][f][l];
            // The coefficients are stored channel by channel: nine for red, nine for green, nine
            // for blue. Coefficient 2 of green in probe 1 is float 27 + 9 + 2 = 38.
            float* out = probeSet.m_Output + size_t(p) * 27;
            for (int c = 0; c < 3; ++c)
                for (int l = 0; l < kSHCoefficientCount; ++l)
                {
                    const float value = coefficients[c][l] * scale;
                    // The old value has to be compared before it is overwritten. The counters then
                    // move only when at least one coefficient differs or the host forced an update
                    // with -1.
                    if (out[c * 9 + l] != value)
                        changed = true;
                    out[c * 9 + l] = value;
                }
        }
        if (changed)
        {
            probeSet.m_UpdateCounter = probeSet.m_UpdateCounter < 0 ? 1 : probeSet.m_UpdateCounter + 1;
            // Raised after the coefficients have been written, so a host that watches the count
            // does not see the new number before the new values.
            probeSet.m_OutputUpdateCount.fetch_add(1);
        }
    }

    // The coordinator's loop: wait for a request, run the commands handed over, then solve if an
    // update was asked for. Commands come first, so a solve sees each change queued before its
    // Update.
    void ManagerState::CoordinatorLoop()
    {
        for (;;)
        {
            std::vector<Command*> commands;
            bool solve = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers wake-ups without cause as well as requests made while the
                // loop was busy and not waiting.
                wake.wait(lock, [&] { return quit || updateRequested || flushRequested; });
                if (quit)
                    HandOver();
                // Commands and flags are taken in one locked step. Update sets them under the same
                // lock, so its flag cannot be seen without its commands.
                commands.swap(ready);
                solve = updateRequested;
                updateRequested = false;
                flushRequested = false;
                // On quit the loop leaves only once there is nothing left to do. A requested solve
                // and the queued commands are still carried out, and the next pass through the
                // loop comes back here.
                if (quit && !solve && commands.empty())
                    return;
            }
            // Commands change the worker's maps; the host's lookups take the same lock.
            {
                std::lock_guard<std::mutex> lock(mapMutex);
                for (Command* command : commands)
                {
                    command->Execute(*this);
                    KitDeleteCommand(command);
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Counted after the whole batch has run, so FlushCommands cannot return while one
                // of its commands is still being executed.
                executed += commands.size();
            }
            done.notify_all();
            if (solve)
            {
                Solve();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Cleared under the mutex although it is atomic. Otherwise Update could test
                    // it, miss the change and the notification, and then sleep on.
                    busy = false;
                }
                done.notify_all();
            }
        }
    }

    // ---- The update manager -------------------------------------------------------------------

    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties)
    {
        // If this allocation fails the manager stays without a state; Update and the calls that
        // queue or allocate then do nothing or return null or false.
        m_State = Geo::NewObject<ManagerState>();
        if (m_State == nullptr)
            return;
        m_State->owner = this;
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->CreateThreads();
        // The thread starts last, because the loop uses owner and the thread group as soon as it
        // runs.
        m_State->running = true;
        m_State->coordinator = std::thread([state = m_State] { state->CoordinatorLoop(); });
    }

    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
    {
        if (m_State == nullptr)
            return;
        // The coordinator has to be gone before anything is freed, since it may be in the middle
        // of a solve that reads these objects.
        StopWorker();
        m_State->HandOver();
        for (Command* command : m_State->ready)
            KitDeleteCommand(command);
        m_State->ready.clear();
        // The maps only borrow their pointers, so they are emptied before the objects behind them
        // are destroyed. Each Destroy call below erases its object from the set, which is what
        // ends the loops.
        m_State->systems.clear();
        m_State->probeSets.clear();
        // What the host never removed or released goes with the manager.
        while (!m_State->allSystems.empty())
            m_State->DestroySystem(*m_State->allSystems.begin());
        while (!m_State->allProbeSets.empty())
            m_State->DestroyProbeSet(*m_State->allProbeSets.begin());
        while (!m_State->allSpaces.empty())
            m_State->DestroySpace(*m_State->allSpaces.begin());
        Geo::DeleteObject(m_State);
        m_State = nullptr;
    }

    void MultithreadCpuUpdateManager::Release() { Geo::DeleteObject(this); }

    // Starts a solve and returns without waiting for its result, though it blocks while an earlier
    // one is still running. The host learns of the end through IsUpdateBusy.
    void MultithreadCpuUpdateManager::Update()
    {
        if (m_State == nullptr || !m_State->running)
            return;
        std::unique_lock<std::mutex> lock(m_State->mutex);
        // A second update waits for the first one's solve.
        m_State->done.wait(lock, [&] { return !m_State->busy.load(); });
        m_State->busy = true;
        m_State->updateRequested = true;
        // Commands queued from here on wait for the next update.
        m_State->HandOver();
        lock.unlock();
        m_State->wake.notify_one();
    }

    // Waits until the commands queued so far have run, without starting a solve. If a solve is
    // under way it waits for that too, since the same thread does both. Calling it from inside a
    // command would make the coordinator wait for itself.
    void MultithreadCpuUpdateManager::FlushCommands()
    {
        if (m_State == nullptr || !m_State->running)
            return;
        std::unique_lock<std::mutex> lock(m_State->mutex);
        // Fixing the target now keeps the wait finite while other threads go on queueing: with 7
        // queued and 5 run, it ends at 7 even if an eighth has arrived.
        const uint64_t target = m_State->enqueued;
        if (m_State->executed >= target)
            return;
        m_State->flushRequested = true;
        m_State->HandOver();
        m_State->wake.notify_one();
        m_State->done.wait(lock, [&] { return m_State->executed >= target; });
    }

    // Ends the coordinator after it has finished its work, then runs what was queued in its last
    // moments on the calling thread. A second call returns at once because running is false, and
    // from then on EnqueueCommand refuses commands.
    void MultithreadCpuUpdateManager::StopWorker()
    {
        if (m_State == nullptr || !m_State->running)
            return;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->quit = true;
        }
        m_State->wake.notify_one();
        m_State->coordinator.join();
        m_State->running = false;
        m_State->busy = false;
        // Only after the join, since the coordinator may use the group's threads for a last solve.
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->DestroyThreads();
        // Commands queued after the last drain still run, so removals and releases take effect.
        std::vector<Command*> commands;
        m_State->HandOver();
        commands.swap(m_State->ready);
        std::lock_guard<std::mutex> lock(m_State->mapMutex);
        for (Command* command : commands)
        {
            command->Execute(*m_State);
            KitDeleteCommand(command);
        }
        m_State->executed += commands.size();
    }

    bool MultithreadCpuUpdateManager::IsUpdateBusy() { return m_State != nullptr && m_State->busy.load(); }

    BaseSystem* MultithreadCpuUpdateManager::FindSystem(Geo::GeoGuid guid)
    {
        if (m_State == nullptr)
            return nullptr;
        // The lock covers the lookup alone. The object returned can still be destroyed by a later
        // remove command, so the caller must not keep it beyond that.
        std::lock_guard<std::mutex> lock(m_State->mapMutex);
        return m_State->FindSystem(guid);
    }

    BaseProbeSet* MultithreadCpuUpdateManager::FindProbeSet(Geo::GeoGuid guid)
    {
        if (m_State == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_State->mapMutex);
        return m_State->FindProbeSet(guid);
    }

    // Creates an output target for a system and checks the texture formats up front, so the solver
    // can write four bytes per texel without asking. Either texture may be null, and that output
    // is then skipped. The manager owns the space until ReleaseSolutionSpaces or its own
    // destruction.
    RadSystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance,
                                                                                     IGpuTexture* directionality, int32_t outputFormat)
    {
        if (m_State == nullptr || core == nullptr)
            return nullptr;
        const int32_t irradianceCode = outputFormat == kIrradianceOutputRGB9E5 ? kTextureFormatRGB9E5 : kTextureFormatRGBA8;
        const bool irradianceFits = irradiance == nullptr || (irradiance->GetUpdater() != nullptr && irradiance->GetUpdater()->IsFormat(irradianceCode));
        const bool directionFits =
            directionality == nullptr || (directionality->GetUpdater() != nullptr && directionality->GetUpdater()->IsFormat(kTextureFormatRGBA8));
        if (!irradianceFits || !directionFits)
        {
            Geo::ReportError("SetGpuTexture: incompatible texture format");
            return nullptr;
        }
        RadSystemSolutionSpace* space = Geo::NewObject<RadSystemSolutionSpace>();
        if (space == nullptr)
            return nullptr;
        space->m_Core = core;
        space->m_Textures[0] = irradiance;
        space->m_Textures[1] = directionality;
        // Any format code other than RGB9E5 is treated as RGBM, in line with the RGBA8 texture
        // required above.
        space->m_OutputFormat = outputFormat == kIrradianceOutputRGB9E5 ? kIrradianceOutputRGB9E5 : kIrradianceOutputRGBM;
        std::lock_guard<std::mutex> lock(m_State->allocationMutex);
        m_State->allSpaces.insert(space);
        return space;
    }

    // Creates a system that borrows the workspace and visibility data, which must outlive it. It
    // is tracked for teardown at once but takes part in solves only after AddSystem.
    BaseSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t)
    {
        if (m_State == nullptr || workspace == nullptr)
            return nullptr;
        CpuSystem* system = ConstructSystem();
        if (system == nullptr)
            return nullptr;
        system->m_Guid = Geo::GeoGuid::FromBytes(workspace->identifier);
        system->m_InputWorkspace = workspace;
        system->m_VisibilityData = visibility;
        std::lock_guard<std::mutex> lock(m_State->allocationMutex);
        m_State->allSystems.insert(system);
        return system;
    }

    // Creates a probe set that writes straight into the host's output buffer, which must stay
    // valid until the set is gone. The positions are copied, 16 bytes per probe. The GUID comes
    // from the core, so two sets made from the same core replace each other when added.
    BaseProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const float* positions, int32_t,
                                                                float* output, uint32_t outputSize)
    {
        if (m_State == nullptr || core == nullptr || output == nullptr)
            return nullptr;
        const int32_t probes = core->GetProbeCount();
        // 108 bytes are the 27 floats of one probe, the same bound that SolveProbeSet tests.
        if (probes < 0 || uint64_t(probes) * 108 > outputSize)
            return nullptr;
        BaseProbeSet* probeSet = Geo::NewObject<BaseProbeSet>();
        if (probeSet == nullptr)
            return nullptr;
        probeSet->m_Guid = GetProbeSetGuid(*core);
        probeSet->m_Core = core;
        probeSet->m_Output = output;
        probeSet->m_OutputSize = outputSize;
        probeSet->m_ProbeCount = probes;
        if (positions != nullptr && probes > 0)
        {
            probeSet->m_Positions = static_cast<float*>(Geo::AlignedMalloc(size_t(probes) * 16, 16));
            if (probeSet->m_Positions != nullptr)
                memcpy(probeSet->m_Positions, positions, size_t(probes) * 16);
        }
        std::lock_guard<std::mutex> lock(m_State->allocationMutex);
        m_State->allProbeSets.insert(probeSet);
        return probeSet;
    }

    void MultithreadCpuUpdateManager::SetSolverParameters(const UpdateManagerWorkerProperties& properties)
    {
        if (m_State)
            m_State->Run([properties](ManagerState& state) { state.parameters = properties; });
    }

    // Queues the system for registration; true means queued, not yet active. It must come from
    // AllocateSystem, because the cast to CpuSystem is unchecked.
    bool MultithreadCpuUpdateManager::AddSystem(BaseSystem* system)
    {
        if (m_State == nullptr || system == nullptr)
            return false;
        CpuSystem* cpuSystem = static_cast<CpuSystem*>(system);
        m_State->Run([cpuSystem](ManagerState& state) {
            // A different system under the same GUID is destroyed and replaced, which lets the
            // host swap in new data without removing the old first. Adding the same system again
            // changes nothing.
            CpuSystem*& slot = state.systems[cpuSystem->m_Guid];
            if (slot != nullptr && slot != cpuSystem)
                state.DestroySystem(slot);
            slot = cpuSystem;
        });
        return true;
    }

    bool MultithreadCpuUpdateManager::AddProbeSet(BaseProbeSet* probeSet)
    {
        if (m_State == nullptr || probeSet == nullptr)
            return false;
        m_State->Run([probeSet](ManagerState& state) {
            BaseProbeSet*& slot = state.probeSets[probeSet->m_Guid];
            if (slot != nullptr && slot != probeSet)
                state.DestroyProbeSet(slot);
            slot = probeSet;
        });
        return true;
    }

    // The removal runs as a command between solves, so no thread is using the system when it is
    // deleted. An unknown GUID is ignored.
    void MultithreadCpuUpdateManager::RemoveSystem(Geo::GeoGuid guid, int32_t)
    {
        if (m_State)
            m_State->Run([guid](ManagerState& state) {
                const auto found = state.systems.find(guid);
                if (found == state.systems.end())
                    return;
                CpuSystem* system = found->second;
                state.systems.erase(found);
                state.DestroySystem(system);
            });
    }

    void MultithreadCpuUpdateManager::RemoveProbeSet(Geo::GeoGuid guid, int32_t)
    {
        if (m_State)
            m_State->Run([guid](ManagerState& state) {
                const auto found = state.probeSets.find(guid);
                if (found == state.probeSets.end())
                    return;
                BaseProbeSet* probeSet = found->second;
                state.probeSets.erase(found);
                state.DestroyProbeSet(probeSet);
            });
    }

    void MultithreadCpuUpdateManager::RemoveLight(Geo::GeoGuid guid)
    {
        if (m_State)
            m_State->Run([guid](ManagerState& state) {
                // The systems are marked only if a light was really removed, which avoids needless
                // texture writes.
                if (state.lights.erase(guid) > 0)
                    state.MarkAllChanged();
            });
    }

    void MultithreadCpuUpdateManager::ClearEnvironment(Geo::GeoGuid guid)
    {
        if (m_State)
            m_State->Run([guid](ManagerState& state) {
                // Stores a black sky under the GUID. Marking the systems makes sure the missing
                // light reaches the textures.
                state.skies[guid] = KitSky();
                state.MarkAllChanged();
            });
    }

    // Queues the spaces for destruction and returns how many non-null ones were taken. The list is
    // a copy, so the host may reuse its array as soon as this returns.
    int32_t MultithreadCpuUpdateManager::ReleaseSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count)
    {
        if (m_State == nullptr || spaces == nullptr || count <= 0)
            return 0;
        std::vector<RadSystemSolutionSpace*> list;
        for (int32_t i = 0; i < count; ++i)
            if (spaces[i] != nullptr)
                list.push_back(spaces[i]);
        m_State->Run([list](ManagerState& state) {
            for (RadSystemSolutionSpace* space : list)
            {
                // A system that still holds the space lets go of it.
                for (auto& entry : state.systems)
                    for (int32_t s = 0; s < entry.second->m_SolutionSpaceCount; ++s)
                        if (entry.second->m_SolutionSpaces[s] == space)
                            entry.second->m_SolutionSpaces[s] = nullptr;
                state.DestroySpace(space);
            }
        });
        return int32_t(list.size());
    }

    // Reduces a cube map to its six mean colours and queues them. The values are read before the
    // call returns, so the host need not keep them. A null map or a resolution outside 1 to 4096
    // clears the sky instead.
    void MultithreadCpuUpdateManager::SetEnvironment(Geo::GeoGuid guid, int32_t resolution, const float* values)
    {
        if (m_State == nullptr)
            return;
        if (values == nullptr || resolution <= 0 || resolution > 4096)
        {
            ClearEnvironment(guid);
            return;
        }
        // Each face's mean: the solver lights with six colours.
        KitSky sky;
        const size_t faceTexels = size_t(resolution) * size_t(resolution);
        for (int f = 0; f < kSkyFaceCount; ++f)
        {
            // Summed in double, because adding millions of floats in single precision would lose
            // the small ones against a large running total.
            double sum[3] = {0, 0, 0};
            for (size_t t = 0; t < faceTexels; ++t)
                for (int i = 0; i < 3; ++i)
                    sum[i] += values[(size_t(f) * faceTexels + t) * 4 + size_t(i)];
            for (int i = 0; i < 3; ++i)
                sky.faces[f][i] = float(sum[i] / double(faceTexels));
        }
        m_State->Run([guid, sky](ManagerState& state) {
            state.skies[guid] = sky;
            state.MarkAllChanged();
        });
    }

    void MultithreadCpuUpdateManager::MarkInputsChanged()
    {
        if (m_State)
            m_State->Run([](ManagerState& state) { state.MarkAllChanged(); });
    }

    // Sets the counters of the registered systems and probe sets. With -1, the next solve of each
    // writes its output even if nothing has changed; other values only set where the counting goes
    // on.
    void MultithreadCpuUpdateManager::SetUpdateCounters(int32_t counter)
    {
        if (m_State)
            m_State->Run([counter](ManagerState& state) {
                for (auto& entry : state.systems)
                    entry.second->m_UpdateCounter = counter;
                for (auto& entry : state.probeSets)
                    entry.second->m_UpdateCounter = counter;
            });
    }

    // Takes ownership of the command whatever the result: a refused one is deleted here, so the
    // caller must not use it after false. Queueing does not wake the coordinator; the command
    // waits for the next Update or FlushCommands.
    bool MultithreadCpuUpdateManager::EnqueueCommand(Command* command)
    {
        if (command == nullptr)
            return false;
        if (m_State == nullptr || !m_State->running)
        {
            KitDeleteCommand(command);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->queue.push_back(command);
        ++m_State->enqueued;
        return true;
    }

    bool MultithreadCpuUpdateManager::AcceptsQueuedCommands() { return m_State != nullptr && m_State->running; }

    // Gives direct access to the worker, past the queue and without a lock. Changes made through
    // it take effect at once, so the coordinator must not be solving or running commands
    // meanwhile.
    IUpdateManagerWorker& MultithreadCpuUpdateManager::GetImmediateWorker() { return *m_State; }

    CpuSystem* MultithreadCpuUpdateManager::ConstructSystem() { return Geo::NewObject<CpuSystem>(); }

    // A core's header begins with its 16-byte identifier.
    Geo::GeoGuid GetSystemGuid(const RadSystemCore& core) { return Geo::GeoGuid::FromBytes(core.header); }
    Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore& core) { return Geo::GeoGuid::FromBytes(core.header); }

    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        // Returning 0 for a null workspace lets the range checks of the two functions below reject
        // any index, so they need no null test of their own.
        return workspace != nullptr ? int32_t(GetInputPointCount(*workspace)) : 0;
    }

    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index)
    {
        if (point == nullptr || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
            return false;
        // The main block starts with the array of input points, the same layout
        // KitBuildSystemState reads.
        const InputPoint& source = static_cast<const InputPoint*>(workspace->main.data)[index];
        point->m_Word = uint32_t(source.cluster);
        memcpy(point->m_Position, source.position, 12);
        point->m_Position[3] = 1.0f;
        point->m_Normal[0] = source.normal[0];
        point->m_Normal[1] = source.normal[1];
        return true;
    }

    // Reads a point's light from a buffer made by CreateInputLightingBuffer, at four floats per
    // point. The index is checked against the workspace, so the buffer must come from a system
    // that uses the same one.
    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
                                        const float* lightingBuffer)
    {
        if (point == nullptr || lightingBuffer == nullptr || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
            return false;
        memcpy(point->m_Lighting, lightingBuffer + size_t(index) * 4, 12);
        return true;
    }
}
