/*
 * Turns placed meshes into the lighting data files of a system or probe set, and builds a small
 * floor-and-wall room as their test input. Each system is rasterised at half resolution into
 * albedo texels, which are grouped into clusters; rays against the system's triangles then decide
 * which clusters and which sky directions a point receives light from. PrecomputeBuild does that
 * shared first stage, and both file writers start from it, so cluster numbers in a probe set agree
 * with those in the system's own files. Results are gathered in memory, and writing begins only
 * after all of them are computed.
 */
#include "Testing/GIWriter/GIPrecompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/GIKit/KitLayouts.h"
#include "Platform/GIKit/KitMaterial.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    using namespace Enlighten;
    // Geometry is worked out in doubles and narrowed to float only when a record is filled, so the
    // small ray offsets and edge tolerances below keep their meaning.
    typedef std::array<double, 3> PrecomputeVec;

    const double kPrecomputePi = 3.14159265358979323846;
    const double kPrecomputeOffset = 0.01; // rays start this far off their surface
    // Bounce links kept for one cluster, strongest first. Output texels and probes have limits of
    // their own.
    const size_t kPrecomputeClusterLinks = 64;

    PrecomputeVec PrecomputeSub(const PrecomputeVec& a, const PrecomputeVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    PrecomputeVec PrecomputeAdd(const PrecomputeVec& a, const PrecomputeVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
    PrecomputeVec PrecomputeScale(const PrecomputeVec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
    double PrecomputeDot(const PrecomputeVec& a, const PrecomputeVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    PrecomputeVec PrecomputeCross(const PrecomputeVec& a, const PrecomputeVec& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    // A zero vector comes back as zero instead of dividing by zero. Opposed normals that cancel
    // out therefore give a normal whose cosine with every direction is 0, and such a patch gets no
    // links.
    PrecomputeVec PrecomputeNormalise(const PrecomputeVec& a)
    {
        const double length = std::sqrt(PrecomputeDot(a, a));
        return length > 0 ? PrecomputeScale(a, 1.0 / length) : PrecomputeVec{0, 0, 0};
    }

    // World-space corners. The winding carries no meaning here, because the ray test accepts hits
    // from both sides.
    struct PrecomputeTriangle
    {
        PrecomputeVec p[3];
    };

    // Möller–Trumbore: whether the ray origin + t × direction meets the triangle for t in (tMin, tMax).
    bool PrecomputeRayHits(const PrecomputeTriangle& triangle, const PrecomputeVec& origin, const PrecomputeVec& direction, double tMin,
                           double tMax)
    {
        const PrecomputeVec e1 = PrecomputeSub(triangle.p[1], triangle.p[0]);
        const PrecomputeVec e2 = PrecomputeSub(triangle.p[2], triangle.p[0]);
        const PrecomputeVec h = PrecomputeCross(direction, e2);
        // Close to zero when the ray runs parallel to the triangle's plane or the triangle has no
        // area; dividing by it would give meaningless coordinates. The sign tells the side the ray
        // comes from and is deliberately not tested, so triangles block from behind too.
        const double a = PrecomputeDot(e1, h);
        if (std::fabs(a) < 1e-12)
            return false;
        const double f = 1.0 / a;
        const PrecomputeVec s = PrecomputeSub(origin, triangle.p[0]);
        const double u = f * PrecomputeDot(s, h);
        if (u < 0.0 || u > 1.0)
            return false;
        const PrecomputeVec q = PrecomputeCross(s, e1);
        const double v = f * PrecomputeDot(direction, q);
        if (v < 0.0 || u + v > 1.0)
            return false;
        // Measured in lengths of the direction vector, which need not be a unit vector: Visible
        // passes the whole segment, so there t = 1 is its far end.
        const double t = f * PrecomputeDot(e2, q);
        return t > tMin && t < tMax;
    }

    // Triangles that can block light, tested one by one for each ray. The cost of a query grows
    // with the triangle count, so this suits small scenes.
    struct PrecomputeScene
    {
        std::vector<PrecomputeTriangle> triangles;

        bool Blocked(const PrecomputeVec& origin, const PrecomputeVec& direction, double tMax) const
        {
            // Any hit in range is enough, so the loop stops at the first one and does not look for
            // the nearest. The lower bound 1e-6 ignores a surface the origin lies on.
            for (const PrecomputeTriangle& triangle : triangles)
                if (PrecomputeRayHits(triangle, origin, direction, 1e-6, tMax))
                    return true;
            return false;
        }
        bool Visible(const PrecomputeVec& from, const PrecomputeVec& to) const
        {
            const PrecomputeVec delta = PrecomputeSub(to, from);
            // The segment is not normalised, so the limit just under 1 excludes a surface that
            // holds the end point itself. Callers still lift end points off their surfaces by
            // kPrecomputeOffset.
            return !Blocked(from, delta, 1.0 - 1e-6);
        }
    };

    // A covered texel of a grid: where it lies, which way it faces, its chart and world area.
    struct PrecomputeTexel
    {
        bool covered = false;
        PrecomputeVec position = {0, 0, 0};
        PrecomputeVec normal = {0, 0, 0};
        // Index of the placement that covered the texel, -1 while it is uncovered. It also indexes
        // materialOfPlacement and picks the colour in the chart texture.
        int chart = -1;
        double area = 0;
    };

    // The matrix is stored column by column, with the translation in elements 12 to 14.
    PrecomputeVec PrecomputeTransformPoint(const std::array<float, 16>& m, const std::array<float, 3>& p)
    {
        return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    }
    // Elements 12 to 14 are left out because a direction does not move with the placement;
    // normalising removes the uniform scale.
    PrecomputeVec PrecomputeTransformNormal(const std::array<float, 16>& m, const std::array<float, 3>& n)
    {
        // Placements are rigid (rotation and uniform scale), so the matrix itself turns normals.
        return PrecomputeNormalise({m[0] * n[0] + m[4] * n[1] + m[8] * n[2], m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
                                    m[2] * n[0] + m[6] * n[1] + m[10] * n[2]});
    }

    // Rasterises every placement's triangles into a width × height grid over the system's
    // rectangle; the first triangle that covers a texel centre keeps it.
    std::vector<PrecomputeTexel> PrecomputeRasterise(const giwriter::PrecomputeSystem& system, int width, int height, PrecomputeScene* scene)
    {
        // Row by row, so texel (x, y) is at y × width + x. Later stages use this index as the
        // texel's number in the files.
        std::vector<PrecomputeTexel> texels(size_t(width) * size_t(height));
        for (size_t placementIndex = 0; placementIndex < system.placements.size(); ++placementIndex)
        {
            const giwriter::PrecomputePlacement& placement = system.placements[placementIndex];
            const giwriter::PrecomputeMesh& mesh = *placement.mesh;
            // Whole triples only; one or two indices left over at the end are ignored. Each index
            // must be valid in the positions, normals and lightmap UVs alike, since nothing checks
            // it here.
            for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            {
                PrecomputeTriangle world;
                PrecomputeVec normals[3];
                double uv[3][2];
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t index = mesh.indices[t + size_t(k)];
                    world.p[k] = PrecomputeTransformPoint(placement.localToWorld, mesh.positions[index]);
                    normals[k] = PrecomputeTransformNormal(placement.localToWorld, mesh.normals[index]);
                    // The scale is in elements 0 and 1 and the offset in 2 and 3. This takes the
                    // mesh's own 0..1 UVs into the part of the system's rectangle that belongs to
                    // the placement.
                    uv[k][0] = mesh.lightmapUVs[index][0] * placement.scaleOffset[0] + placement.scaleOffset[2];
                    uv[k][1] = mesh.lightmapUVs[index][1] * placement.scaleOffset[1] + placement.scaleOffset[3];
                }
                // Added before the UV area test, so a triangle without any lightmap area still
                // blocks rays. Only one of the two rasterisations of a system passes a scene;
                // otherwise each triangle would be listed twice.
                if (scene != nullptr)
                    scene->triangles.push_back(world);
                const double uvArea =
                    std::fabs((uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1])) * 0.5;
                if (uvArea <= 0)
                    continue;
                const double worldArea =
                    0.5 * std::sqrt(PrecomputeDot(PrecomputeCross(PrecomputeSub(world.p[1], world.p[0]), PrecomputeSub(world.p[2], world.p[0])),
                                                  PrecomputeCross(PrecomputeSub(world.p[1], world.p[0]), PrecomputeSub(world.p[2], world.p[0]))));
                // World area divided by the triangle's area in texels. A floor triangle of 8 m²
                // with UV area 0.125 on a 32 × 32 grid covers 128 texels, so each one stands for
                // 0.0625 m², a square of 25 cm.
                const double texelArea = worldArea / uvArea / (double(width) * double(height));
                // Twice the signed UV area, so the test above has ruled out zero. A mirrored
                // triangle makes this and the numerators below negative together, and the
                // barycentric weights come out the same.
                const double denominator = (uv[1][1] - uv[2][1]) * (uv[0][0] - uv[2][0]) + (uv[2][0] - uv[1][0]) * (uv[0][1] - uv[2][1]);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        PrecomputeTexel& texel = texels[size_t(y) * size_t(width) + size_t(x)];
                        // Placement order and then triangle order decide overlaps, which also
                        // keeps each texel in exactly one chart.
                        if (texel.covered)
                            continue;
                        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
                        const double b0 = ((uv[1][1] - uv[2][1]) * (u - uv[2][0]) + (uv[2][0] - uv[1][0]) * (v - uv[2][1])) / denominator;
                        const double b1 = ((uv[2][1] - uv[0][1]) * (u - uv[2][0]) + (uv[0][0] - uv[2][0]) * (v - uv[2][1])) / denominator;
                        const double b2 = 1.0 - b0 - b1;
                        // The small negative tolerance lets a centre that lies on the edge shared
                        // by two triangles pass in spite of rounding. Without it both could reject
                        // the texel and leave a hole along the diagonal of a quad.
                        const double kEdge = -1e-9;
                        if (b0 < kEdge || b1 < kEdge || b2 < kEdge)
                            continue;
                        texel.covered = true;
                        texel.position = PrecomputeAdd(PrecomputeAdd(PrecomputeScale(world.p[0], b0), PrecomputeScale(world.p[1], b1)),
                                                       PrecomputeScale(world.p[2], b2));
                        texel.normal = PrecomputeNormalise(PrecomputeAdd(
                            PrecomputeAdd(PrecomputeScale(normals[0], b0), PrecomputeScale(normals[1], b1)), PrecomputeScale(normals[2], b2)));
                        texel.chart = int(placementIndex);
                        texel.area = texelArea;
                    }
            }
        }
        return texels;
    }

    // A patch of surface that sends light as one unit. While texels are being added, centre and
    // normal hold sums; they become a mean and a unit vector at the end of PrecomputeClusters.
    struct PrecomputeCluster
    {
        PrecomputeVec centre = {0, 0, 0};
        PrecomputeVec normal = {0, 0, 0};
        double area = 0;
        // Albedo texel indices, in increasing order.
        std::vector<uint32_t> texels;
    };

    // The transfer from a patch of the given area at to (facing toNormal) onto a receiver at from
    // (facing fromNormal): cosine × cosine × area / (π d² + area), which stays below 1 for patches
    // close by; 0 when either faces away.
    double PrecomputeLinkWeight(const PrecomputeVec& from, const PrecomputeVec& fromNormal, const PrecomputeVec& to, const PrecomputeVec& toNormal,
                                double area)
    {
        const PrecomputeVec delta = PrecomputeSub(to, from);
        const double distanceSquared = PrecomputeDot(delta, delta);
        // Coincident points have no direction between them, and the division below would fail.
        if (distanceSquared <= 0)
            return 0;
        const PrecomputeVec direction = PrecomputeScale(delta, 1.0 / std::sqrt(distanceSquared));
        const double cosFrom = PrecomputeDot(fromNormal, direction);
        // Negated because the direction runs from receiver to patch, while the patch's normal has
        // to point back at the receiver.
        const double cosTo = -PrecomputeDot(toNormal, direction);
        if (cosFrom <= 0 || cosTo <= 0)
            return 0;
        // With both cosines 1 and an area of 0.25, distance 1 gives 0.25 / (3.142 + 0.25) = 0.074
        // and distance 0.1 gives 0.25 / (0.031 + 0.25) = 0.89. Without the added area the second
        // value would be about 8.
        return cosFrom * cosTo * area / (kPrecomputePi * distanceSquared + area);
    }

    struct PrecomputeCandidate
    {
        uint32_t cluster;
        double weight;
    };
    // Strongest first; equal weights by cluster, so the order never depends on the sort.
    void PrecomputeKeepStrongest(std::vector<PrecomputeCandidate>& candidates, size_t count)
    {
        // std::sort may reorder equal elements, and symmetric rooms produce many equal weights.
        // The cluster number settles those ties, so the cut below keeps the same links each time.
        std::sort(candidates.begin(), candidates.end(), [](const PrecomputeCandidate& a, const PrecomputeCandidate& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.cluster < b.cluster;
        });
        if (candidates.size() > count)
            candidates.resize(count);
    }

    // Per fixed direction that leaves the surface and reaches the sky: cosine × 4 / N into its face.
    void PrecomputeSkyWeights(const PrecomputeScene& scene, const PrecomputeVec& position, const PrecomputeVec& normal, float sky[6], uint64_t* mask)
    {
        const PrecomputeVec origin = PrecomputeAdd(position, PrecomputeScale(normal, kPrecomputeOffset));
        double weights[6] = {};
        uint64_t bits = 0;
        for (int i = 0; i < kVisibilityDirectionCount; ++i)
        {
            float d[3];
            GetVisibilityDirection(i, d);
            const PrecomputeVec direction = {d[0], d[1], d[2]};
            const double cosine = PrecomputeDot(direction, normal);
            // Directions below the surface are dropped before the ray is cast, so their bits stay
            // 0 in the mask just like those of blocked directions.
            if (cosine <= 0 || scene.Blocked(origin, direction, 1e30))
                continue;
            // Bit i stands for fixed direction i, which limits the direction count to 64.
            bits |= uint64_t(1) << i;
            weights[GetSkyFace(d)] += cosine * 4.0 / kVisibilityDirectionCount;
        }
        if (sky != nullptr)
            for (int f = 0; f < 6; ++f)
                sky[f] = float(weights[f]);
        if (mask != nullptr)
            *mask = bits;
    }

    // Copies the object's memory as it is, padding and host byte order included. T has to be a
    // plain record without pointers, and its layout is the file's layout.
    template<class T>
    void PrecomputeAppend(giwriter::Bytes& out, const T& value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
    // Lowest byte first on any host, and independent of the header's alignment at that offset.
    void PrecomputePutWord(uint8_t* header, int offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = uint8_t(value >> (8 * i));
    }
    void PrecomputeAppendVec(giwriter::Bytes& out, const PrecomputeVec& v)
    {
        for (double value : v)
            PrecomputeAppend(out, float(value));
    }

    // A chart's colour: a few bits of its index spread over the three channels.
    uint32_t PrecomputeChartColour(int chart)
    {
        // Adding 1 keeps chart 0 from hashing to 0. Its product is 0x9E3779B1, which the next line
        // turns into 0x80B7F9B1: bytes B1, F9, B7 and 80.
        const uint32_t hash = uint32_t(chart + 1) * 2654435761u;
        // Setting the top bit of each byte keeps every channel at 128 or more, so a covered texel
        // can't be confused with the zero written for an uncovered one.
        return (hash & 0xFFFFFFu) | 0x80808080u;
    }

    // What stays of a system after its first stage. Clusters are referred to by their position in
    // this list, so the list must not be reordered once links exist.
    struct PrecomputedSystem
    {
        std::vector<PrecomputeCluster> clusters;
        PrecomputeScene scene;
    };

    // The clusters of a system: 2 × 2 albedo texels of one chart, numbered in texel order.
    void PrecomputeClusters(const giwriter::PrecomputeSystem& system, const std::vector<PrecomputeTexel>& albedo, int width, int height,
                            PrecomputedSystem& result, std::vector<int>& clusterOfTexel)
    {
        clusterOfTexel.assign(albedo.size(), -1);
        std::vector<int> blockCluster;
        // Rounded up, because half of an even rectangle can be odd: a rectangle 6 wide gives 3
        // albedo texels and needs 2 blocks, the second of them half filled.
        const int blocksX = (width + 1) / 2, blocksY = (height + 1) / 2;
        const int charts = int(system.placements.size());
        // One slot for each block and chart, -1 until a texel claims it. Texels of different
        // placements in the same block thus go to separate clusters, and a floor is never averaged
        // with a wall.
        blockCluster.assign(size_t(blocksX) * size_t(blocksY) * size_t(charts > 0 ? charts : 1), -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t index = size_t(y) * size_t(width) + size_t(x);
                const PrecomputeTexel& texel = albedo[index];
                if (!texel.covered)
                    continue;
                // A reference into the table, so the number assigned below is stored for the
                // block's other texels. The table is not resized during the loop, which keeps the
                // reference valid.
                int& cluster = blockCluster[(size_t(y / 2) * size_t(blocksX) + size_t(x / 2)) * size_t(charts) + size_t(texel.chart)];
                if (cluster < 0)
                {
                    cluster = int(result.clusters.size());
                    result.clusters.emplace_back();
                }
                // Taken only after the possible emplace_back, which can move the list's elements
                // and would leave an earlier reference dangling.
                PrecomputeCluster& c = result.clusters[size_t(cluster)];
                c.centre = PrecomputeAdd(c.centre, texel.position);
                c.normal = PrecomputeAdd(c.normal, texel.normal);
                c.area += texel.area;
                c.texels.push_back(uint32_t(index));
                clusterOfTexel[index] = cluster;
            }
        for (PrecomputeCluster& c : result.clusters)
        {
            // A cluster is created only for a covered texel that is added to it at once, so the
            // count is at least 1.
            c.centre = PrecomputeScale(c.centre, 1.0 / double(c.texels.size()));
            c.normal = PrecomputeNormalise(c.normal);
        }
    }

    // Weighs every cluster except the excluded one as seen from a surface point, and returns the
    // visible ones unsorted and uncut. Callers pass the result to PrecomputeKeepStrongest. An
    // exclude of -1 matches no cluster.
    std::vector<PrecomputeCandidate> PrecomputeLinksFrom(const PrecomputedSystem& system, const PrecomputeVec& position, const PrecomputeVec& normal,
                                                         int exclude)
    {
        std::vector<PrecomputeCandidate> candidates;
        const PrecomputeVec from = PrecomputeAdd(position, PrecomputeScale(normal, kPrecomputeOffset));
        for (size_t c = 0; c < system.clusters.size(); ++c)
        {
            if (int(c) == exclude)
                continue;
            const PrecomputeCluster& cluster = system.clusters[c];
            // The weight uses the true positions; only the visibility ray uses the lifted ones. It
            // comes first because it is cheap and spares the ray for clusters that face away.
            const double weight = PrecomputeLinkWeight(position, normal, cluster.centre, cluster.normal, cluster.area);
            if (weight <= 0)
                continue;
            // Both ends are lifted off their surfaces, so the ray does not graze the triangles
            // that the two points lie on.
            const PrecomputeVec to = PrecomputeAdd(cluster.centre, PrecomputeScale(cluster.normal, kPrecomputeOffset));
            if (!system.scene.Visible(from, to))
                continue;
            candidates.push_back({uint32_t(c), weight});
        }
        return candidates;
    }

    // Shared first stage of both file writers. It refuses a rectangle with an empty or odd side
    // and a placement without a mesh, before it changes any output. An empty placement list passes
    // and gives no clusters. The result must arrive empty, since triangles and clusters are
    // appended.
    bool PrecomputeBuild(const giwriter::PrecomputeSystem& system, PrecomputedSystem& result, std::vector<PrecomputeTexel>& albedo,
                         std::vector<int>& clusterOfTexel, int& albedoWidth, int& albedoHeight)
    {
        if (system.rect.width <= 0 || system.rect.height <= 0 || (system.rect.width & 1) || (system.rect.height & 1))
            return false;
        for (const giwriter::PrecomputePlacement& placement : system.placements)
            if (placement.mesh == nullptr)
                return false;
        // One albedo texel spans 2 × 2 output texels, which is why the sides have to be even. Only
        // the rectangle's size matters here, not its place in an atlas.
        albedoWidth = system.rect.width / 2;
        albedoHeight = system.rect.height / 2;
        albedo = PrecomputeRasterise(system, albedoWidth, albedoHeight, &result.scene);
        PrecomputeClusters(system, albedo, albedoWidth, albedoHeight, result, clusterOfTexel);
        return true;
    }
}

namespace giwriter
{
    // Writes the six files of one system. They refer to each other by number (albedo texel,
    // cluster, point), so all of them must come from the same build.
    bool PrecomputeSystemFiles(const std::string& folder, const PrecomputeSystem& system)
    {
        PrecomputedSystem built;
        std::vector<PrecomputeTexel> albedo;
        std::vector<int> clusterOfTexel;
        int albedoWidth = 0, albedoHeight = 0;
        if (!PrecomputeBuild(system, built, albedo, clusterOfTexel, albedoWidth, albedoHeight))
            return false;
        const int width = system.rect.width, height = system.rect.height;
        // The full-resolution grid for the output texels. No scene is passed, because the first
        // rasterisation has already collected the triangles.
        const std::vector<PrecomputeTexel> output = PrecomputeRasterise(system, width, height, nullptr);

        // "iws" and "vis": the input points in albedo texel order.
        InputWorkspaceContent workspace;
        memcpy(workspace.identifier, system.inputSystemHash.bytes, 16);
        Bytes visibility;
        uint32_t pointCount = 0;
        for (size_t index = 0; index < albedo.size(); ++index)
        {
            const PrecomputeTexel& texel = albedo[index];
            // Uncovered texels get no point, so a point's number differs from its texel's;
            // albedoTexel leads back to the grid.
            if (!texel.covered)
                continue;
            InputPoint point;
            for (int k = 0; k < 3; ++k)
            {
                point.position[k] = float(texel.position[size_t(k)]);
                point.normal[k] = float(texel.normal[size_t(k)]);
            }
            point.cluster = clusterOfTexel[index];
            point.albedoTexel = int32_t(index);
            PrecomputeAppend(workspace.main.bytes, point);
            uint64_t mask = 0;
            PrecomputeSkyWeights(built.scene, texel.position, texel.normal, nullptr, &mask);
            // Exactly one mask for each point, in the same order, because a mask carries no index
            // of its own. The count goes into the core header later.
            PrecomputeAppend(visibility, mask);
            ++pointCount;
        }
        workspace.main.tag = 1;

        // "caw": per cluster its texels, per texel its material (one per renderer).
        MaterialDataContent material;
        memcpy(material.identifier, system.inputSystemHash.bytes, 16);
        std::vector<MaterialGuids> materials;
        std::vector<uint32_t> materialOfPlacement;
        for (const PrecomputePlacement& placement : system.placements)
        {
            MaterialGuids key;
            key.m_Instance = Geo::GeoGuid::FromBytes(placement.instanceHash.bytes);
            key.m_System = Geo::GeoGuid::FromBytes(system.inputSystemHash.bytes);
            size_t found = 0;
            // Comparing the instance is enough, as the system half is the same for all keys here.
            // Placements with equal instance hashes share one material but remain separate charts.
            while (found < materials.size() && !(materials[found].m_Instance == key.m_Instance))
                ++found;
            if (found == materials.size())
                materials.push_back(key);
            // Added once for each placement in order, so a texel's chart can be used directly as
            // the index.
            materialOfPlacement.push_back(uint32_t(found));
        }
        // Collected apart from the block, because the header with the totals has to come before
        // the texels.
        Bytes texelList;
        uint32_t texelCount = 0;
        for (const PrecomputeCluster& cluster : built.clusters)
        {
            // Start and length in the common texel list. Clusters of 4 and 2 texels give the
            // ranges {0, 4} and {4, 2}.
            PrecomputeAppend(material.first.bytes, ClusterTexelRange{texelCount, uint32_t(cluster.texels.size())});
            for (uint32_t texel : cluster.texels)
                PrecomputeAppend(texelList, ClusterTexel{texel, materialOfPlacement[size_t(albedo[texel].chart)]});
            texelCount += uint32_t(cluster.texels.size());
        }
        // Order inside the second block: this header, the texels of all clusters, then the
        // material keys that the texels refer to by number.
        PrecomputeAppend(material.second.bytes, MaterialTableHeader{texelCount, uint32_t(materials.size())});
        material.second.bytes.insert(material.second.bytes.end(), texelList.begin(), texelList.end());
        for (const MaterialGuids& key : materials)
            PrecomputeAppend(material.second.bytes, key);
        material.first.tag = 1;
        material.second.tag = 2;

        // "rsc": per output texel its strongest cluster links and its sky; the bounce links and the
        // directionality basis in the middle optional block.
        SystemCoreContent core;
        memcpy(core.header, system.inputSystemHash.bytes, 16);
        PrecomputePutWord(core.header, 16, uint32_t(width));
        PrecomputePutWord(core.header, 20, uint32_t(height));
        PrecomputePutWord(core.header, kCoreClusterCountOffset, uint32_t(built.clusters.size()));
        PrecomputePutWord(core.header, kCorePointCountOffset, pointCount);
        core.main.tag = 1;
        // Uncovered texels get a record too, with count 0, so a record's place is still y × width
        // + x.
        for (const PrecomputeTexel& texel : output)
        {
            OutputTexelLinks links;
            // Clears the unused link slots, and any padding that PrecomputeAppend would otherwise
            // copy into the file with whatever was in memory.
            memset(&links, 0, sizeof(links));
            if (texel.covered)
            {
                std::vector<PrecomputeCandidate> candidates = PrecomputeLinksFrom(built, texel.position, texel.normal, -1);
                PrecomputeKeepStrongest(candidates, kMaxOutputTexelLinks);
                links.count = uint32_t(candidates.size());
                for (size_t k = 0; k < candidates.size(); ++k)
                {
                    links.cluster[k] = candidates[k].cluster;
                    links.weight[k] = float(candidates[k].weight);
                }
                PrecomputeSkyWeights(built.scene, texel.position, texel.normal, links.sky, nullptr);
            }
            PrecomputeAppend(core.main.bytes, links);
        }
        Block& bounce = core.optional[1];
        bounce.tag = 2;
        // Held for all clusters before anything is appended, because the header needs the total
        // link count and the ranges precede the links.
        std::vector<std::vector<PrecomputeCandidate>> clusterLinks(built.clusters.size());
        uint32_t linkCount = 0;
        for (size_t c = 0; c < built.clusters.size(); ++c)
        {
            // A cluster is excluded from its own sources; it is treated as flat and can't light
            // itself.
            clusterLinks[c] = PrecomputeLinksFrom(built, built.clusters[c].centre, built.clusters[c].normal, int(c));
            PrecomputeKeepStrongest(clusterLinks[c], kPrecomputeClusterLinks);
            // What a cluster gathers never exceeds what reaches it.
            double sum = 0;
            for (const PrecomputeCandidate& link : clusterLinks[c])
                sum += link.weight;
            // Scaling happens after the cut, so it covers just the links that are stored. Weights
            // 0.9 and 0.6 add up to 1.5 and become 0.6 and 0.4; sums of 1 or less stay as they
            // are, since the rest is light that does not arrive.
            if (sum > 1.0)
                for (PrecomputeCandidate& link : clusterLinks[c])
                    link.weight /= sum;
            linkCount += uint32_t(clusterLinks[c].size());
        }
        // Block order: header, one range for each cluster, the links in cluster order, the cluster
        // centres, then the output texel positions.
        PrecomputeAppend(bounce.bytes, BounceHeader{uint32_t(built.clusters.size()), linkCount});
        uint32_t first = 0;
        for (const std::vector<PrecomputeCandidate>& links : clusterLinks)
        {
            PrecomputeAppend(bounce.bytes, ClusterLinkRange{first, uint32_t(links.size())});
            first += uint32_t(links.size());
        }
        for (const std::vector<PrecomputeCandidate>& links : clusterLinks)
            for (const PrecomputeCandidate& link : links)
                PrecomputeAppend(bounce.bytes, ClusterLink{link.cluster, float(link.weight)});
        for (const PrecomputeCluster& cluster : built.clusters)
            PrecomputeAppendVec(bounce.bytes, cluster.centre);
        // One position for every output texel; uncovered ones keep (0, 0, 0), so the index still
        // matches the texel.
        for (const PrecomputeTexel& texel : output)
            PrecomputeAppendVec(bounce.bytes, texel.position);

        // "rgb": the chart colours over the output; "ecm": the chart of each albedo texel.
        RGBXContent rgbx;
        rgbx.width = uint32_t(width);
        rgbx.height = uint32_t(height);
        for (const PrecomputeTexel& texel : output)
        {
            const uint32_t colour = texel.covered ? PrecomputeChartColour(texel.chart) : 0;
            for (int k = 0; k < 4; ++k)
                rgbx.texels.push_back(uint8_t(colour >> (8 * k)));
        }
        ChartIndexMapContent charts;
        charts.width = albedoWidth;
        charts.height = albedoHeight;
        for (const PrecomputeTexel& texel : albedo)
            charts.values.push_back(texel.covered ? texel.chart : -1);

        const Hash128& hash = system.systemHash;
        // The first write that fails ends the chain, and files written before it stay in the
        // folder.
        return WriteFile(folder, hash, kInputWorkspaceTag, WriteInputWorkspace(workspace)) &&
               WriteFile(folder, hash, kVisibilityTag, WriteVisibilityData(visibility)) &&
               WriteFile(folder, hash, kMaterialDataTag, WriteMaterialData(material)) &&
               WriteFile(folder, hash, kSystemCoreTag, WriteSystemCore(core)) &&
               WriteFile(folder, hash, kRGBXTextureTag, WriteRGBXTexture(rgbx)) &&
               WriteFile(folder, hash, kChartIndexMapTag, WriteChartIndexMap(charts));
    }

    // Builds all the systems again and links each probe to their clusters. A single system that
    // can't be built fails the whole set before any file is written.
    bool PrecomputeProbeSetFiles(const std::string& folder, const PrecomputeProbeSet& probeSet, const std::vector<PrecomputeSystem>& systems)
    {
        std::vector<PrecomputedSystem> built(systems.size());
        PrecomputeScene scene;
        for (size_t s = 0; s < systems.size(); ++s)
        {
            std::vector<PrecomputeTexel> albedo;
            std::vector<int> clusterOfTexel;
            int albedoWidth = 0, albedoHeight = 0;
            if (!PrecomputeBuild(systems[s], built[s], albedo, clusterOfTexel, albedoWidth, albedoHeight))
                return false;
            // Triangles of all systems go into one scene, so a wall of one system can hide another
            // system's clusters from a probe.
            scene.triangles.insert(scene.triangles.end(), built[s].scene.triangles.begin(), built[s].scene.triangles.end());
        }

        ProbeSetCoreContent core;
        memcpy(core.header, probeSet.guid.bytes, 16);
        PrecomputePutWord(core.header, kProbeCountOffset, uint32_t(probeSet.positions.size()));
        PrecomputePutWord(core.header, kProbeSystemCountOffset, uint32_t(systems.size()));
        core.optional[0].tag = 1;
        // Hashes in the order of the systems argument. A link's system number is an index into
        // this list.
        for (const PrecomputeSystem& system : systems)
            core.optional[0].bytes.insert(core.optional[0].bytes.end(), system.inputSystemHash.bytes, system.inputSystemHash.bytes + 16);
        core.optional[1].tag = 2;
        core.optional[2].tag = 3;
        PositionsContent positions;
        for (const std::array<float, 3>& p : probeSet.positions)
        {
            positions.push_back({p[0], p[1], p[2], 1.0f});
            const PrecomputeVec position = {p[0], p[1], p[2]};
            // Links: the solid angle of each visible cluster, projected on the SH basis.
            struct ProbeCandidate
            {
                uint32_t system, cluster;
                double solidAngle;
                float direction[3];
            };
            std::vector<ProbeCandidate> candidates;
            for (size_t s = 0; s < built.size(); ++s)
                for (size_t c = 0; c < built[s].clusters.size(); ++c)
                {
                    const PrecomputeCluster& cluster = built[s].clusters[c];
                    const PrecomputeVec delta = PrecomputeSub(cluster.centre, position);
                    const double distanceSquared = PrecomputeDot(delta, delta);
                    if (distanceSquared <= 0)
                        continue;
                    const PrecomputeVec direction = PrecomputeScale(delta, 1.0 / std::sqrt(distanceSquared));
                    // Only the cluster's facing counts: a probe is a point in space without a
                    // normal, so it takes light from all around.
                    const double cosine = -PrecomputeDot(cluster.normal, direction);
                    if (cosine <= 0)
                        continue;
                    // The probe's end of the ray is not lifted, because the probe is not on a
                    // surface.
                    if (!scene.Visible(position, PrecomputeAdd(cluster.centre, PrecomputeScale(cluster.normal, kPrecomputeOffset))))
                        continue;
                    // Far away this is the usual cosine × area / d². The term area / π keeps it
                    // below π when the probe is very near: an area of 0.25 seen head-on gives 0.23
                    // at distance 1 and approaches 3.14 at distance 0.
                    candidates.push_back({uint32_t(s), uint32_t(c), cosine * cluster.area / (distanceSquared + cluster.area / kPrecomputePi),
                                          {float(direction[0]), float(direction[1]), float(direction[2])}});
                }
            // Equal solid angles are ordered by system and then cluster, so the links kept after
            // the cut do not depend on the sort.
            std::sort(candidates.begin(), candidates.end(), [](const ProbeCandidate& a, const ProbeCandidate& b) {
                if (a.solidAngle != b.solidAngle)
                    return a.solidAngle > b.solidAngle;
                return a.system != b.system ? a.system < b.system : a.cluster < b.cluster;
            });
            if (candidates.size() > kMaxProbeLinks)
                candidates.resize(kMaxProbeLinks);
            ProbeLinks links;
            // Every probe gets a record of the same size, found by its index, with unused links
            // left at zero.
            memset(&links, 0, sizeof(links));
            links.count = uint32_t(candidates.size());
            for (size_t k = 0; k < candidates.size(); ++k)
            {
                links.links[k].system = candidates[k].system;
                links.links[k].cluster = candidates[k].cluster;
                float basis[kSHCoefficientCount];
                EvaluateSH9(candidates[k].direction, basis);
                // The basis at the cluster's direction times its solid angle, so multiplying by
                // the cluster's light and adding up the links gives the probe's coefficients.
                for (int l = 0; l < kSHCoefficientCount; ++l)
                    links.links[k].sh[l] = float(basis[l] * candidates[k].solidAngle);
            }
            PrecomputeAppend(core.optional[1].bytes, links);
            // Sky: every fixed direction that leaves the room, into its face's projection.
            float sky[kSkyFaceCount][kSHCoefficientCount] = {};
            for (int i = 0; i < kVisibilityDirectionCount; ++i)
            {
                float d[3];
                GetVisibilityDirection(i, d);
                if (scene.Blocked(position, {d[0], d[1], d[2]}, 1e30))
                    continue;
                float basis[kSHCoefficientCount];
                EvaluateSH9(d, basis);
                // Each of the N directions stands for 4π / N of the sphere, so the shares of a
                // probe with nothing around it add up to the full 4π. There is no cosine here,
                // unlike in the sky weights of surface texels.
                for (int l = 0; l < kSHCoefficientCount; ++l)
                    sky[GetSkyFace(d)][l] += float(basis[l] * 4.0 * kPrecomputePi / kVisibilityDirectionCount);
            }
            PrecomputeAppend(core.optional[2].bytes, sky);
        }
        return WriteFile(folder, probeSet.hash, kProbeSetCoreTag, WriteProbeSetCore(core)) &&
               WriteFile(folder, probeSet.hash, kProbeSetPositionsTag, WriteProbeSetPositions(positions));
    }

    // A 4 × 4 m square at height 0, facing up. The mesh is a function-local static because
    // placements keep a pointer to it, which stays valid until the program ends.
    const PrecomputeMesh& RoomFloorMesh()
    {
        static const PrecomputeMesh mesh = {
            {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}};
        return mesh;
    }
    // A wall 4 m long and 2 m high at x = -2, facing the floor. U runs along its length and V up
    // its height.
    const PrecomputeMesh& RoomWallMesh()
    {
        static const PrecomputeMesh mesh = {
            {{-2, 0, -2}, {-2, 0, 2}, {-2, 2, 2}, {-2, 2, -2}}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}};
        return mesh;
    }
    // Fixed and different from the wall's hash; equal hashes would merge the two into one
    // material. All fixture systems share these two values.
    Hash128 RoomFloorInstance() { return Hash128(0x100F100Full, 1); }
    Hash128 RoomWallInstance() { return Hash128(0x1000A11ull, 2); }

    PrecomputeSystem RoomSystem(const Hash128& systemHash, const Hash128& inputSystemHash, AtlasRect rect)
    {
        PrecomputeSystem system;
        system.systemHash = systemHash;
        system.inputSystemHash = inputSystemHash;
        system.rect = rect;
        // The floor takes the rectangle's lower-left quarter, the wall (4 × 2 m) the strip beside it,
        // at the same texel size.
        PrecomputePlacement floor;
        floor.mesh = &RoomFloorMesh();
        floor.instanceHash = RoomFloorInstance();
        // Half of the rectangle for 4 m each way. In a 64 × 64 rectangle that is 32 × 32 output
        // texels of 12.5 cm.
        floor.scaleOffset = {0.5f, 0.5f, 0.0f, 0.0f};
        PrecomputePlacement wall;
        wall.mesh = &RoomWallMesh();
        wall.instanceHash = RoomWallInstance();
        // Starts at u = 0.5, where the floor ends, so the charts do not overlap. 4 m over 0.5 and
        // 2 m over 0.25 give the floor's texel size again: 32 × 16 texels in a 64 × 64 rectangle.
        wall.scaleOffset = {0.5f, 0.25f, 0.5f, 0.0f};
        // The order sets the chart numbers: floor 0, wall 1.
        system.placements = {floor, wall};
        return system;
    }

    PrecomputeProbeSet RoomProbeSet(const Hash128& hash, const Hash128& guid)
    {
        PrecomputeProbeSet set;
        set.hash = hash;
        set.guid = guid;
        // All at 1 m height inside the room; the first one is 0.4 m from the wall, the others
        // further away.
        set.positions = {{-1.6f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.5f, 1.0f, 1.5f}, {1.5f, 1.0f, -1.5f}};
        return set;
    }

    // Four systems with the same geometry that differ in their hashes and rectangles, plus one
    // probe set. The hashes are constants and differ from one another, so each run describes the
    // same fixtures and no system's files replace another's.
    GIFixtures MakeGIFixtures()
    {
        GIFixtures fixtures;
        fixtures.room = RoomSystem(Hash128(0x6d6f6f7200000001ull, 0x11ull), Hash128(0x6d6f6f7200000002ull, 0x12ull));
        fixtures.sharedLeft = RoomSystem(Hash128(0x7466656c00000001ull, 0x21ull), Hash128(0x7466656c00000002ull, 0x22ull), {0, 0, 64, 64});
        // The same size as the left one and directly beside it, so the two can share an atlas
        // without overlapping.
        fixtures.sharedRight = RoomSystem(Hash128(0x7468676900000001ull, 0x31ull), Hash128(0x7468676900000002ull, 0x32ull), {64, 0, 64, 64});
        fixtures.withoutAtlas = RoomSystem(Hash128(0x73616c7400000001ull, 0x41ull), Hash128(0x73616c7400000002ull, 0x42ull));
        fixtures.probes = RoomProbeSet(Hash128(0x626f727000000001ull, 0x51ull), Hash128(0x626f727000000002ull, 0x52ull));
        return fixtures;
    }

    // The probe set is linked to the room system alone, so its links all carry system number 0. It
    // rebuilds that system from the same input and gets the same cluster numbers as the files
    // written first. Any failure skips the remaining fixtures.
    bool WriteGIFixtures(const std::string& folder, const GIFixtures& fixtures)
    {
        return PrecomputeSystemFiles(folder, fixtures.room) && PrecomputeSystemFiles(folder, fixtures.sharedLeft) &&
               PrecomputeSystemFiles(folder, fixtures.sharedRight) && PrecomputeSystemFiles(folder, fixtures.withoutAtlas) &&
               PrecomputeProbeSetFiles(folder, fixtures.probes, {fixtures.room});
    }
}
