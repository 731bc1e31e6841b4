/*
 * Culls the casters of a light, chooses the size and format of its shadow map, and computes the
 * matrices the map is drawn and sampled with. CullShadowCasters starts the culling;
 * PrepareShadowMapJob waits for it, fills a ShadowMapJobHeader with settings, cascade splits and
 * render nodes, then schedules ShadowMapJob or runs it inline. The job copies the light, gathers
 * caster records, and computes directional cascades, cube faces or a spot frustum. The header is
 * the state both stages share: it holds a reference on the light, and its destructor waits for the
 * job. Caster records point into the header's queue, which must stay unchanged while they are in
 * use.
 */
#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    // Values that the light's m_Type is compared with. The job takes a type that is neither
    // directional nor point through the spot branch.
    enum
    {
        kShadowJobLightSpot = 0,
        kShadowJobLightDirectional = 1,
        kShadowJobLightPoint = 2,
    };

    // Render-texture formats the map may take.
    enum
    {
        kShadowJobFormatARGB32 = 0,
        kShadowJobFormatDepth = 1,
        kShadowJobFormatShadowMap = 3,
        kShadowJobFormatRGFloat = 12,
        kShadowJobFormatRFloat = 14,
        kShadowJobFormatRHalf = 15,
    };

    // Marks a box corner that nothing has grown, and as a negative squared radius it marks a split
    // sphere that contains no point.
    const float kShadowJobInfinity = std::numeric_limits<float>::infinity();

    // The bit-smearing round-up to a power of two; 0 stays 0. Wide enough that no int overflows.
    int64_t ShadowJobNextPowerOfTwo(int64_t value)
    {
        // Subtracting 1 first keeps an exact power unchanged: 8 becomes 7, which is already all
        // ones, and the final addition gives 8 again, while 9 becomes 8, smears to 15 and ends at
        // 16. For 0 the subtraction wraps to all ones and the addition wraps back to 0, which
        // unsigned arithmetic defines.
        uint64_t v = uint64_t(value) - 1u;
        v |= v >> 32;
        v |= v >> 16;
        v |= v >> 8;
        v |= v >> 4;
        v |= v >> 2;
        v |= v >> 1;
        return int64_t(v + 1u);
    }

    // Wants all three components of one corner at infinity, so a box with a single infinite
    // component still counts as filled here. The entry points use this test to refuse empty
    // receivers before allocating anything; the job's caster bounds go through the wider
    // ShadowJobBoxHasEmptyCorner.
    bool ShadowJobBoxIsEmpty(const MinMaxAABB& box)
    {
        return (box.m_Min.x == kShadowJobInfinity && box.m_Min.y == kShadowJobInfinity && box.m_Min.z == kShadowJobInfinity) ||
               (box.m_Max.x == -kShadowJobInfinity && box.m_Max.y == -kShadowJobInfinity && box.m_Max.z == -kShadowJobInfinity);
    }

    // "Empty in either corner": any component of the minimum at +infinity or of the maximum at
    // -infinity (nothing grew the box on that side).
    bool ShadowJobBoxHasEmptyCorner(const MinMaxAABB& box)
    {
        return box.m_Min.x == kShadowJobInfinity || box.m_Min.y == kShadowJobInfinity || box.m_Min.z == kShadowJobInfinity ||
               box.m_Max.x == -kShadowJobInfinity || box.m_Max.y == -kShadowJobInfinity || box.m_Max.z == -kShadowJobInfinity;
    }

    // Uniting with an untouched box changes nothing, because its +infinity minimum and -infinity
    // maximum lose the comparisons.
    void ShadowJobUnite(MinMaxAABB& box, const MinMaxAABB& other)
    {
        box.m_Min = Min(box.m_Min, other.m_Min);
        box.m_Max = Max(box.m_Max, other.m_Max);
    }

    // Two opposite corners are enough for an axis-aligned box: centre (1, 2, 3) with extent (1, 1,
    // 1) adds (0, 1, 2) and (2, 3, 4).
    void ShadowJobGrow(MinMaxAABB& box, const AABB& bounds)
    {
        box.Encapsulate(bounds.m_Center - bounds.m_Extent);
        box.Encapsulate(bounds.m_Center + bounds.m_Extent);
    }

    // The render-texture format must first translate to a graphics format, where 0 means there is
    // none, and the device must then support that format. The second question is not asked for 0.
    bool ShadowJobCanRenderTo(int renderTextureFormat)
    {
        const int graphicsFormat = int(GetGraphicsFormatForRenderTexture(renderTextureFormat, false));
        return graphicsFormat != 0 && GetGraphicsCaps().IsFormatSupported(graphicsFormat, 0, 0);
    }

    // The settings preparation reads; defaults where a manager is missing.
    struct ShadowJobSettings
    {
        QualitySetting quality;
        TierGraphicsSettings tier;
        bool hasShadows = false;
        bool hasSoftShadows = false;
    };

    // A quality manager without levels and a tier outside 0..2 count as missing too, so the caller
    // gets a filled struct without checking anything. Without build settings both shadow flags
    // stay false.
    ShadowJobSettings ReadShadowJobSettings()
    {
        ShadowJobSettings settings;
        if (const QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && quality->GetLevelCount() > 0)
            settings.quality = quality->GetCurrent();
        const int tier = GetGraphicsCaps().activeTier;
        if (const GraphicsSettings* graphics = GetGraphicsSettingsPtr(); graphics != nullptr && tier >= 0 && tier < 3)
            settings.tier = graphics->GetTierSettings(tier);
        if (const BuildSettings* build = GetBuildSettingsPtr())
        {
            settings.hasShadows = build->HasShadows();
            settings.hasSoftShadows = build->HasSoftShadows();
        }
        return settings;
    }

    // Texture space: x, y and z from -1..1 to 0..1.
    Matrix4x4f ShadowJobTextureScaleBias()
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Each axis becomes 0.5 * v + 0.5, so -1 maps to 0 and 1 maps to 1. The bias sits in the
        // fourth column and is therefore multiplied by w, which keeps the mapping right for
        // perspective projections, where the divide comes afterwards.
        m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.5f;
        m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.5f;
        return m;
    }

    // A projection in the device's depth convention: the Z row negated for reversed depth.
    Matrix4x4f ShadowJobDeviceProjection(const Matrix4x4f& projection, bool reversedDepth)
    {
        // Works on a copy, since the header keeps the unmodified projection as well. Combined with
        // the texture scale and bias, the negated row turns the near depth -1 into 1 and the far
        // depth 1 into 0.
        Matrix4x4f m = projection;
        if (reversedDepth)
            for (int c = 0; c < 4; ++c)
                m.Get(2, c) = -m.Get(2, c);
        return m;
    }

    // The view of a light-to-world matrix: its Z axis negated (views look down -Z), inverted.
    Matrix4x4f ShadowJobViewFromLightToWorld(const Matrix4x4f& lightToWorld)
    {
        Matrix4x4f flipped = lightToWorld;
        flipped.Get(0, 2) = -flipped.Get(0, 2);
        flipped.Get(1, 2) = -flipped.Get(1, 2);
        flipped.Get(2, 2) = -flipped.Get(2, 2);
        Matrix4x4f view;
        // A light matrix without an inverse, for example one with a zero-length axis, yields the
        // identity so that the matrices built from it stay finite.
        if (!InvertAffineMatrix4x4(flipped, view))
            view.SetIdentity();
        return view;
    }

    // ---- Clipping a cascade slice against the receivers' box --------------------------------------

    // The light-space bounds of the intersection of the convex slice (near face 0..3, far face 4..7)
    // with the box. Its corners are slice corners inside the box, box corners inside the slice, and
    // where the edges of either cross the faces of the other. False when they do not meet.
    bool ShadowJobClipSliceToBox(const Vector3f corners[8], const MinMaxAABB& box, const Matrix4x4f& worldToLight, MinMaxAABB& out)
    {
        // Corner i of the near face and corner i + 4 of the far face share a side edge. Each quad
        // lists its corners around the rim, so p2 - p0 and p3 - p1 are its diagonals. The winding
        // need not be consistent, because the planes are turned towards the centroid below.
        static const int kQuads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}};
        static const int kSliceEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        Vector3f centroid(0, 0, 0);
        for (int i = 0; i < 8; ++i)
            centroid = centroid + corners[i];
        centroid = centroid * 0.125f;

        // Float error grows with the coordinates, so the tolerance does too: a largest coordinate
        // of 1000 gives an epsilon of 0.01. Starting from 1 keeps it at 1e-5 or more for small
        // slices near the origin.
        float scale = 1.0f;
        for (int i = 0; i < 8; ++i)
            scale = std::max(scale, std::max(std::fabs(corners[i].x), std::max(std::fabs(corners[i].y), std::fabs(corners[i].z))));
        const Vector3f boxSize = box.m_Max - box.m_Min;
        scale = std::max(scale, std::max(boxSize.x, std::max(boxSize.y, boxSize.z)));
        const float epsilon = scale * 1e-5f;

        // The slice's inward planes; degenerate faces are left out.
        Plane planes[6];
        int planeCount = 0;
        for (const auto& quad : kQuads)
        {
            const Vector3f& p0 = corners[quad[0]];
            const Vector3f& p1 = corners[quad[1]];
            const Vector3f& p2 = corners[quad[2]];
            const Vector3f& p3 = corners[quad[3]];
            // The cross product of the diagonals still gives a normal when one edge of the quad
            // has collapsed to a point, and its length goes to zero with the area. The negated
            // comparison below also leaves out a NaN length.
            Vector3f n = Cross(p2 - p0, p3 - p1);
            const float length = Magnitude(n);
            if (!(length > 1e-12f))
                continue;
            n = n / length;
            const Vector3f faceCenter = (p0 + p1 + p2 + p3) * 0.25f;
            Plane plane(n, -Dot(n, faceCenter));
            // The centroid lies inside the convex slice, so a negative distance means that the
            // normal points outwards. After the flip, insideSlice can treat a non-negative
            // distance as inside for each plane.
            if (plane.GetDistanceToPoint(centroid) < 0)
                plane = Plane(-n, Dot(n, faceCenter));
            planes[planeCount++] = plane;
        }
        auto insideSlice = [&](const Vector3f& p) {
            for (int i = 0; i < planeCount; ++i)
                if (planes[i].GetDistanceToPoint(p) < -epsilon)
                    return false;
            return true;
        };
        auto insideBox = [&](const Vector3f& p) {
            return p.x >= box.m_Min.x - epsilon && p.x <= box.m_Max.x + epsilon && p.y >= box.m_Min.y - epsilon && p.y <= box.m_Max.y + epsilon &&
                   p.z >= box.m_Min.z - epsilon && p.z <= box.m_Max.z + epsilon;
        };

        // The bounds of a convex shape are reached at its corners, so it is enough to feed in
        // corner points. They are transformed before the box grows, which gives a tighter
        // light-space box than transforming a finished world-space box would. A point found by
        // more than one test does no harm.
        bool any = false;
        MinMaxAABB result;
        auto add = [&](const Vector3f& world) {
            result.Encapsulate(worldToLight.MultiplyPoint3(world));
            any = true;
        };

        for (int i = 0; i < 8; ++i)
            if (insideBox(corners[i]))
                add(corners[i]);

        Vector3f boxCorners[8];
        // Bits 0, 1 and 2 of i choose the maximum over the minimum in x, y and z, so i = 5 is
        // (max, min, max). The loop over the box edges relies on this numbering.
        for (int i = 0; i < 8; ++i)
            boxCorners[i] = Vector3f((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y, (i & 4) ? box.m_Max.z : box.m_Min.z);
        for (const Vector3f& corner : boxCorners)
            if (insideSlice(corner))
                add(corner);

        // Slice edges through the box's faces.
        for (const auto& edge : kSliceEdges)
        {
            const Vector3f& a = corners[edge[0]];
            const Vector3f& b = corners[edge[1]];
            for (int axis = 0; axis < 3; ++axis)
            {
                const float da = (&a.x)[axis], db = (&b.x)[axis];
                // An edge parallel to the face pair has no single crossing, and its t would divide
                // by zero.
                if (da == db)
                    continue;
                for (const float face : {(&box.m_Min.x)[axis], (&box.m_Max.x)[axis]})
                {
                    // The fraction along the edge at which it meets the face's plane: from -2 to 6
                    // with the face at 0, t = 2 / 8 = 0.25. A value outside 0..1 lies beyond the
                    // ends of the edge.
                    const float t = (face - da) / (db - da);
                    if (t < 0 || t > 1)
                        continue;
                    const Vector3f p = a + (b - a) * t;
                    // The point is on the plane of the face but may lie outside its rim, which the
                    // test on the other two axes rejects.
                    if (insideBox(p))
                        add(p);
                }
            }
        }

        // Box edges through the slice's faces.
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1)
            {
                // An edge runs from the corner with the bit clear to the one with it set, so the
                // 24 combinations give the 12 edges once each. Corner 1, for example, pairs with
                // corners 3 and 5.
                if ((i & bit) != 0)
                    continue;
                const Vector3f& a = boxCorners[i];
                const Vector3f& b = boxCorners[i | bit];
                for (int k = 0; k < planeCount; ++k)
                {
                    const float sa = planes[k].GetDistanceToPoint(a), sb = planes[k].GetDistanceToPoint(b);
                    // A plane is crossed only when the ends have different signs, which also keeps
                    // sa - sb away from zero in the division below.
                    if ((sa < 0) == (sb < 0) || sa == sb)
                        continue;
                    // The signed distances give the fraction directly: sa = 3 and sb = -1 put the
                    // crossing at 3 / 4 of the way from a to b.
                    const Vector3f p = a + (b - a) * (sa / (sa - sb));
                    if (insideSlice(p))
                        add(p);
                }
            }

        // The output is written even when nothing met, and then holds a box that no point has
        // grown, so callers must go by the return value.
        out = result;
        return any;
    }

    // ---- The job's parts --------------------------------------------------------------------------

    void CopyShadowJobLight(ShadowMapJobHeader& header)
    {
        // Has to run before the other parts of the job: caster gathering and the matrix steps read
        // the light's type, range, near plane and matrices from the header, not from the light.
        const SharedLightData& light = *header.lightData;
        header.lightType = light.m_Type;
        header.lightRange = light.GetEffectiveRange();
        header.shadowType = light.m_Shadows.m_Type;
        header.bias = light.m_Shadows.m_Bias;
        header.normalBias = light.m_Shadows.m_NormalBias;
        header.nearPlane = light.m_Shadows.m_NearPlane;
        header.lightPosition = light.m_LocalToWorld.GetPosition();
        header.lightForward = light.m_LocalToWorld.GetAxisZ();
        header.lightToWorld = light.m_LocalToWorld;
        header.worldToLight = light.m_WorldToLocal;
        header.spotCotangent = light.m_SpotCotangent;
    }

    // The subshader whose shadow caster pass draws the material, and the shader to draw with (the
    // camera's replacement shader when it has one); -1 when the material casts nothing.
    int ChooseShadowCasterSubShader(const ShadowMapJobHeader& header, const SharedMaterialData& material, Shader*& outShader)
    {
        Shader* shader = material.shader;
        int subShader = shader->GetActiveSubShaderIndex();
        outShader = header.replacementShader != nullptr ? header.replacementShader : shader;
        if (header.replacementShader != nullptr && header.cullData.replacementTag > 0)
        {
            // The material's tag values, on the stack unless there are many.
            enum { kInlineTagCount = 16 };
            // Both arrays live in the scope of the lookup, so tags stays valid for the whole call.
            // Sixteen overrides still fit on the stack; a seventeenth moves them all to the
            // temporary allocator.
            ShaderTagPair inlineTags[kInlineTagCount];
            dynamic_array<ShaderTagPair> heapTags(kMemTempJobAlloc);
            ShaderTagPair* tags = inlineTags;
            const size_t count = material.tagOverrides.size();
            if (count > kInlineTagCount)
            {
                heapTags.resize_uninitialized(count);
                tags = heapTags.data();
            }
            for (size_t i = 0; i < count; ++i)
                tags[i] = ShaderTagPair{material.tagOverrides[i].first, material.tagOverrides[i].second};
            subShader = GetReplacementSubShaderIndex(shader, header.replacementShader, header.cullData.replacementTag, tags, int(count));
        }
        if (subShader < 0)
            return -1;
        int passIndex = 0;
        // The pass is looked up in the shader that will draw, so a replacement shader without a
        // usable caster pass drops the material whatever the material's own shader offers.
        // outShader is already set when -1 is returned, so the caller must test the index first.
        if (outShader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
            return -1;
        return subShader;
    }

    // Turns the prepared render nodes into one CasterNodeRecord per drawable node, each naming a
    // range of casterMaterials. It also sorts the bounds into two boxes: casterBounds for
    // directional casters that meet the receiver planes, and otherCasters for the rest.
    // ShadowMapJob uses the second box only when the first stayed empty.
    void GatherShadowCasters(ShadowMapJobHeader& header, MinMaxAABB& otherCasters)
    {
        RenderNodeQueue& queue = header.casterQueue;
        const int nodeCount = queue.GetNodeCount();
        for (int n = 0; n < nodeCount; ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            // Materials are appended in one run per node, so the half-open range from first to end
            // identifies them. Nothing else may be pushed to casterMaterials while a node is being
            // processed.
            const uint32_t first = uint32_t(header.casterMaterials.size());
            for (int j = 0; j < node.materialCount; ++j)
            {
                SharedMaterialData* material = node.materials != nullptr ? node.materials[j].sharedData : nullptr;
                if (material == nullptr || material->shader == nullptr)
                    continue;
                Shader* drawWith = nullptr;
                const int subShader = ChooseShadowCasterSubShader(header, *material, drawWith);
                if (subShader < 0)
                    continue;
                CasterMaterialRecord record;
                const int subsets = node.staticBatchSubsetCount;
                // Material slots beyond the last static-batch subset reuse that subset: with first
                // subset 5 and 2 subsets, slots 0 to 3 give 5, 6, 6, 6. Without subsets the slot
                // number is added as it is.
                record.subsetIndex = int32_t(node.staticBatchFirstSubset) + (subsets != 0 ? std::min(j, subsets - 1) : j);
                record.subShaderIndex = subShader;
                record.shader = drawWith;
                record.material = material;
                header.casterMaterials.push_back(record);
            }
            const uint32_t end = uint32_t(header.casterMaterials.size());
            // A node whose materials all lack a shader or a caster pass gets no record and does
            // not grow either box.
            if (end == first)
                continue;
            CasterNodeRecord caster;
            // Points into the queue's node instead of copying the box, so the record must not
            // outlive the queue or a change to its nodes.
            caster.bounds = &node.worldBounds;
            // Bit 0 stands for the single view of a spot light. For directional lights
            // ComputeDirectionalCascades works out the mask per cascade later.
            caster.passMask = 1;
            caster.nodeIndex = uint32_t(n);
            caster.firstMaterial = first;
            caster.endMaterial = end;
            header.casterNodes.push_back(caster);
            // Casters outside the receiver planes are kept and still drawn; they are only left out
            // of the box that places the light, so that far-off objects do not stretch the depth
            // range.
            if (header.lightType == kShadowJobLightDirectional && IntersectAABBPlanes(node.worldBounds, header.cullData.receiverPlanes, 6))
                ShadowJobGrow(header.casterBounds, node.worldBounds);
            else
                ShadowJobGrow(otherCasters, node.worldBounds);
        }
    }

    // Gives the record invertible matrices instead of zeroes. ComputeShadowCascade calls this up
    // front, so each of its early returns leaves a complete, unusable record behind.
    void MarkShadowCascadeInvalid(CascadeRecord& cascade)
    {
        cascade.valid = false;
        cascade.lightToWorld.SetIdentity();
        cascade.worldToLightView.SetIdentity();
        cascade.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    }

    // The depth extent correction of sphere-fit cascades.
    float ShadowSphereFitDepthCorrection(const ShadowMapJobHeader& header)
    {
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Full(header.cameraProjection, inverse))
            return 1;
        // Each sum is one row of the inverse projection applied to the clip-space point (1, 1, 1,
        // 1), so after the divide by w below this is a corner of the far plane in view space.
        const float x = inverse[0] + inverse[4] + inverse[8] + inverse[12];
        const float y = inverse[1] + inverse[5] + inverse[9] + inverse[13];
        const float z = inverse[2] + inverse[6] + inverse[10] + inverse[14];
        const float w = inverse[3] + inverse[7] + inverse[11] + inverse[15];
        if (std::fabs(w) <= 1e-7f)
            return 1;
        const float cameraFar = header.cullData.projectionFar;
        if (cameraFar == 0)
            return 1;
        // The distance to the far corner relative to the far distance. It is 1 on the view axis
        // and grows with the field of view; a corner 1250 away with the far plane at 1000 gives
        // 1.25, so c = 1.5625.
        const float ratio = Magnitude(Vector3f(x / w, y / w, z / w)) / cameraFar;
        const float c = ratio * ratio;
        if (!(c > 0))
            return 1;
        const float b = GetShadowFadeFraction(header.cullData.orthographic != 0, header.cullData.fieldOfView);
        const float oneMinusB = 1 - b;
        // With the shadow distance as the unit, this is the depth at which the ray through the far
        // corner leaves a sphere centred at depth b with radius 1 - b. It is the positive root of
        // c * x * x - 2 * b * x = (1 - b)^2 - b^2. For c = 1 the result is 1 whatever b from 0 to
        // 1 is; for b = 0 and c = 1.5625 it is 1.25 / 1.5625 = 0.8.
        return (b + std::sqrt(b * b + c * (oneMinusB * oneMinusB - b * b))) / c;
    }

    // Fits an orthographic light frustum to one slice of the camera's frustum. frustumCorners must
    // be in world space for the box fit (projection 0) and in view space for the sphere fit, as
    // ComputeDirectionalCascades supplies them. The header's cell sizes, split fractions and
    // caster bounds must be set before the call.
    void ComputeShadowCascade(ShadowMapJobHeader& header, int index, float depthCorrection, const Vector3f frustumCorners[8])
    {
        CascadeRecord& cascade = header.cascades[index];
        cascade = CascadeRecord();
        cascade.worldToShadow.SetIdentity();
        cascade.splitCenter = Vector3f(0, 0, 0);
        // Marks a cascade without a split sphere; the sphere fit replaces it with a real radius.
        cascade.splitRadius = -1e9f;
        MarkShadowCascadeInvalid(cascade);
        if (ShadowJobBoxHasEmptyCorner(header.casterBounds))
            return;

        const ShadowCullingInput& cull = header.cullData;
        const float cameraNear = cull.projectionNear, cameraFar = cull.projectionFar;
        // The share of the camera's depth range that shadows cover. With near 1, far 1001 and a
        // shadow distance of 101 it is 100 / 1000 = 0.1, so a split fraction of 0.25 lands at
        // 0.025 of the range, which is distance 26. The negated test below rejects NaN along with
        // tiny and negative shares.
        const float f = (cull.shadowDistance * depthCorrection - cameraNear) / (cameraFar - cameraNear);
        if (!(f > 1e-5f))
            return;
        const float a = f * header.splitFractions[index];
        const float e = f * header.splitFractions[index + 1];
        cascade.nearDistance = cameraNear + (cameraFar - cameraNear) * a;
        cascade.farDistance = cameraNear + (cameraFar - cameraNear) * e;
        Vector3f slice[8];
        CalculateFrustumSliceCorners(frustumCorners, a, e, slice);

        // Light space: the light's rotation at the casters' centre, backed off along the light.
        const Vector3f right = header.lightToWorld.GetAxisX();
        const Vector3f up = header.lightToWorld.GetAxisY();
        const Vector3f forward = header.lightToWorld.GetAxisZ();
        const AABB casters = header.casterBounds.ToAABB();
        // The length of the extent is the radius of the sphere around the casters' box, so backing
        // off by 1.2 times that puts the origin outside the box for any light direction. An extent
        // of (3, 4, 0) moves it back by 6.
        const Vector3f lightOrigin = casters.m_Center - forward * (1.2f * Magnitude(casters.m_Extent));
        Matrix4x4f lightSpace;
        lightSpace.SetPositionAndAxes(lightOrigin, right, up, forward);
        Matrix4x4f worldToLightSpace;
        if (!InvertAffineMatrix4x4(lightSpace, worldToLightSpace))
            return;

        MinMaxAABB box;
        if (header.projection == 0)
        {
            // A slice that contains no part of the receivers needs no map, so the cascade stays
            // invalid and no caster is drawn into it.
            if (!ShadowJobClipSliceToBox(slice, *header.receiverBounds, worldToLightSpace, box))
                return;
        }
        else
        {
            Vector3f center;
            float radius = 0;
            CalculateFrustumBoundingSphere(slice, &center, &radius);
            // The slice is in view space here, looking down -Z, hence the absolute value. The
            // sphere reaches past the slice's own end, and the cascade may be used up to there but
            // not beyond the shadow distance.
            cascade.farDistance = std::min(cull.shadowDistance, radius + std::fabs(center.z));
            const Vector3f worldCenter = header.cameraToWorld.MultiplyPoint3(center);
            cascade.splitCenter = worldCenter;
            cascade.splitRadius = radius;
            const Vector3f lightCenter = worldToLightSpace.MultiplyPoint3(worldCenter);
            // A cube around the sphere has the same size however the camera or the light is
            // turned, so the texel size depends on the radius and not on the orientation.
            box.m_Min = lightCenter - Vector3f(radius, radius, radius);
            box.m_Max = lightCenter + Vector3f(radius, radius, radius);
        }

        float w = box.m_Max.x - box.m_Min.x;
        float h = box.m_Max.y - box.m_Min.y;
        const float d = box.m_Max.z - box.m_Min.z;
        if (header.cascadeCount > 1)
        {
            // Adds ten texels' worth of width, five on each side because the projection is
            // centred: 100 units over 1000 texels become 101. A lone cascade has no neighbouring
            // cell in the atlas and goes without this border.
            w += w / float(header.cellWidth) * 10.0f;
            h += h / float(header.cellHeight) * 10.0f;
        }
        cascade.texelSizeX = w / float(header.cellWidth);
        cascade.texelSizeY = h / float(header.cellHeight);

        // Snap to whole texels of the light's right and up axes.
        const Vector3f boxCenter = lightSpace.MultiplyPoint3((box.m_Min + box.m_Max) * 0.5f);
        // Moving the frustum in whole texels keeps the texel grid fixed in the world, so shadow
        // edges do not crawl as the camera moves. With a texel of 0.5 a position of 10.3 loses 0.3
        // and lands on 10.0. The size test avoids fmod by zero, which would give NaN.
        const double remainderX = cascade.texelSizeX > 0 ? std::fmod(double(Dot(boxCenter, right)), double(cascade.texelSizeX)) : 0.0;
        const double remainderY = cascade.texelSizeY > 0 ? std::fmod(double(Dot(boxCenter, up)), double(cascade.texelSizeY)) : 0.0;
        const Vector3f origin = boxCenter - right * float(remainderX) - up * float(remainderY) - forward * (d * 0.5f * 1.2f);
        cascade.lightToWorld.SetPositionAndAxes(origin, right, up, forward);

        // The origin sits 0.6 * d behind the box's centre, so for d = 100 the box spans depths 10
        // to 110 and the planes at 5 and 115 leave a margin of 5 at both ends. A positive offset
        // moves the near plane towards the light, even to negative depths, which an orthographic
        // projection allows; a negative offset counts as 0.
        cascade.orthoNear = 0.1f * d * 0.5f - 10.0f * std::max(header.nearPlaneOffset, 0.0f);
        cascade.orthoFar = 2.3f * d * 0.5f;
        cascade.projection.SetOrtho(-w * 0.5f, w * 0.5f, -h * 0.5f, h * 0.5f, cascade.orthoNear, cascade.orthoFar);
        cascade.worldToLightView = ShadowJobViewFromLightToWorld(cascade.lightToWorld);
        // Applied from right to left: world to light view, to clip space in the device's depth
        // direction, to 0..1. The place in the atlas is not included yet;
        // ComputeDirectionalCascades multiplies it in.
        cascade.worldToShadow = ShadowJobTextureScaleBias() * ShadowJobDeviceProjection(cascade.projection, header.reversedDepth) * cascade.worldToLightView;
        cascade.valid = true;
    }

    // Lays the cascades out in the map, fits each one, finds the casters for each, and adds the
    // atlas placement to the sampling matrices. The fitting comes first because the caster masks
    // depend on the cascades' spheres, distances and validity.
    void ComputeDirectionalCascades(ShadowMapJobHeader& header)
    {
        const int count = header.cascadeCount;
        // One cascade fills the map, two sit side by side, and four form a 2 by 2 grid. For two
        // cascades the preparation has halved the height, so a 2048 by 1024 map still gives square
        // cells of 1024.
        header.columns = count == 4 || count == 2 ? 2 : 1;
        header.rows = count == 4 ? 2 : 1;
        header.cellWidth = header.width / header.columns;
        header.cellHeight = header.height / header.rows;
        const int records = std::min<int>(header.columns * header.rows, kMaxShadowCascades);
        header.cascadeRecordCount = records;

        const float depthCorrection = header.projection == 1 ? ShadowSphereFitDepthCorrection(header) : 1.0f;
        Vector3f frustumCorners[8];
        // The box fit clips against world-space receiver bounds and so needs world-space corners.
        // The sphere fit works in view space, where the camera's position and rotation cannot
        // affect the radius.
        if (header.projection == 0)
            CalculateFrustumCorners(header.cullData.clipToWorld, frustumCorners);
        else
        {
            Matrix4x4f inverseProjection;
            if (!InvertMatrix4x4Full(header.cameraProjection, inverseProjection))
                inverseProjection.SetIdentity();
            CalculateFrustumCorners(inverseProjection, frustumCorners);
        }
        for (int i = 0; i < records; ++i)
        {
            ComputeShadowCascade(header, i, depthCorrection, frustumCorners);
            const CascadeRecord& cascade = header.cascades[i];
            // Stores the squared radius, so a distance test needs no square root. The -1e9 marker
            // of the box fit turns into about 1e18, a sphere that takes in practically everything.
            header.splitSpheres[i] = Vector4f(cascade.splitCenter.x, cascade.splitCenter.y, cascade.splitCenter.z, cascade.splitRadius * cascade.splitRadius);
        }

        // The cascade culling of the casters: which cascades each caster is drawn in.
        ShadowCascade cascades[kMaxShadowCascades];
        for (int i = 0; i < records; ++i)
        {
            const CascadeRecord& source = header.cascades[i];
            cascades[i].valid = source.valid;
            cascades[i].splitCenter = source.splitCenter;
            cascades[i].splitRadius = source.splitRadius;
            cascades[i].nearDistance = source.nearDistance;
            cascades[i].farDistance = source.farDistance;
        }
        Matrix4x4f rotation = header.worldToLight;
        // Drops the translation, leaving just the turn into the light's axes; a directional light
        // has no meaningful position.
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0;
        // Box-fit cascades have no split spheres to test against (their radius is the -1e9 marker,
        // which every caster would pass and then stop at the first cascade): only the cascades'
        // caster volumes decide there.
        const int maskLightType = header.projection == 1 ? kShadowJobLightDirectional : kShadowJobLightSpot;
        ComputeCascadeCasterMasks(header.casterNodes.data(), int(header.casterNodes.size()), cascades, records, rotation, header.lightForward, header.cullData,
                                  maskLightType);
        // Nothing is drawn into a cascade that cannot be used.
        uint32_t validMask = 0;
        // One bit per usable cascade: with cascades 0 and 2 valid the mask is 5, and a caster
        // marked for cascades 0 and 1 (mask 3) is left with 1.
        for (int i = 0; i < records; ++i)
            if (header.cascades[i].valid)
                validMask |= 1u << i;
        for (CasterNodeRecord& caster : header.casterNodes)
            caster.passMask &= validMask;

        // Atlas placement.
        for (int i = 0; i < records; ++i)
        {
            // An unusable cascade keeps the default matrix that ShadowMapJob wrote before the
            // cascades were computed.
            if (!header.cascades[i].valid)
                continue;
            // Cells are filled row by row. Cascade 3 of four gets column 1 and row 1, so its
            // coordinate (0.4, 0.6) is halved and shifted by 0.5 to (0.7, 0.8) in the atlas.
            const int column = i % header.columns, row = i / header.columns;
            Matrix4x4f atlas;
            atlas.SetIdentity();
            atlas.Get(0, 0) = 1.0f / float(header.columns);
            atlas.Get(1, 1) = 1.0f / float(header.rows);
            atlas.Get(0, 3) = float(column) / float(header.columns);
            atlas.Get(1, 3) = float(row) / float(header.rows);
            header.worldToShadow[i] = atlas * header.cascades[i].worldToShadow;
        }
    }

    // The light's own near plane wins when it is larger than a floor of one percent of the range,
    // capped at 0.1. The floor is 0.05 for a range of 5 and 0.1 for a range of 50. For a positive
    // range this keeps the near plane above zero, which a perspective projection requires.
    float ShadowJobLocalNear(const ShadowMapJobHeader& header) { return std::max(header.nearPlane, std::min(0.01f * header.lightRange, 0.1f)); }

    // Builds six views from the light's position, each with a 90 degree square frustum, so that
    // together they cover all directions without overlap. The light's rotation plays no part.
    // worldToShadow keeps the job's default for these lights.
    void ComputePointFaces(ShadowMapJobHeader& header)
    {
        struct Face
        {
            Vector3f right, up, back;
        };
        // The faces run +X, -X, +Y, -Y, +Z, -Z. A view looks down its negative Z axis, so the
        // table holds the opposite of the viewing direction: the first entry has back = -X and
        // looks along +X.
        static const Face kFaces[kShadowCubeFaceCount] = {
            {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
            {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
            {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
        };
        const float zNear = ShadowJobLocalNear(header);
        // The far plane lies one percent past the range, so that surfaces right at the range are
        // not cut off by rounding.
        const float zFar = 1.01f * header.lightRange;
        for (int i = 0; i < kShadowCubeFaceCount; ++i)
        {
            Matrix4x4f rotation;
            rotation.SetBasisTransposed(kFaces[i].right, kFaces[i].up, kFaces[i].back);
            Matrix4x4f translation;
            translation.SetTranslate(-header.lightPosition);
            // The translation is applied first and brings the light to the origin, then the
            // rotation turns the world's axes into those of the face. Swapped, the offset would be
            // along the wrong axes.
            header.cubeViews[i] = rotation * translation;
            header.cubeProjections[i].SetPerspective(90.0f, 1.0f, zNear, zFar);
            header.cubeDirections[i] = -kFaces[i].back;
        }
    }

    // The light shines along its +Z axis while views look down -Z, so the view is the light's
    // inverse matrix with Z mirrored afterwards. The sampling matrix goes to slot 0, the one slot
    // a spot light uses.
    void ComputeSpotFrustum(ShadowMapJobHeader& header)
    {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        header.spotView = flip * header.worldToLight;
        header.spotProjection.SetPerspectiveCotan(header.spotCotangent, ShadowJobLocalNear(header), header.lightRange);
        header.worldToShadow[0] = ShadowJobTextureScaleBias() * ShadowJobDeviceProjection(header.spotProjection, header.reversedDepth) * header.spotView;
    }

    // Adapts the job to the untyped signature that the scheduler calls; userData must be the
    // header passed to ScheduleJob.
    void ShadowMapJobEntry(void* userData) { ShadowMapJob(static_cast<ShadowMapJobHeader*>(userData)); }

    // The light as the caster culling reads it.
    ShadowCasterLight MakeShadowCasterLight(const SharedLightData& data)
    {
        ShadowCasterLight light;
        light.type = data.m_Type;
        light.localToWorld = data.m_LocalToWorld;
        light.worldToLocal = data.m_WorldToLocal;
        light.range = data.m_Range;
        light.spotCotangent = data.m_SpotCotangent;
        light.cullingMask = data.m_CullingMask;
        // Baked direct light already holds the static casters' shadows.
        light.excludeLightmapped = data.GetBakeStatus() == 2;
        return light;
    }

    // What the renderer types' shadow-caster callbacks are told of the light's view.
    CameraRenderInfo MakeShadowCasterRenderInfo(const SharedLightData& light, const ShadowCasterCullRecord& casters, const ShadowCullingInput& cull)
    {
        CameraRenderInfo info;
        info.kind = 1;
        info.viewMatrix = light.m_WorldToLocal;
        info.worldToCamera = light.m_WorldToLocal;
        info.cullingMatrix = casters.parameters.cullingMatrix;
        info.farDistance = cull.farClip;
        info.viewWidth = cull.farPlaneWorldWidth;
        info.orthographic = light.m_Type == kShadowJobLightDirectional ? 1 : 0;
        return info;
    }
}

// ---- Header ---------------------------------------------------------------------------------------

void* ShadowMapJobHeader::operator new(size_t size) { return VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16); }

void ShadowMapJobHeader::operator delete(void* memory) { VELTO_FREE(kMemTempJobAlloc, memory); }

// Takes a reference on the light, which the destructor gives back, so the light data outlives the
// job. The receivers' box is kept as a pointer; the preparation passes null and then points it at
// the header's own copy.
ShadowMapJobHeader::ShadowMapJobHeader(SharedLightData& light, const MinMaxAABB* receivers)
    : lightData(&light), receiverBounds(receivers), format(kShadowJobFormatShadowMap), casterQueue(kMemTempJobAlloc)
{
    light.AddRef();
    casterNodes.set_memory_label(kMemTempJobAlloc);
    casterMaterials.set_memory_label(kMemTempJobAlloc);
    cameraProjection.SetZero();
    cameraToWorld.SetZero();
    for (Matrix4x4f& m : worldToShadow)
        m.SetZero();
    for (CascadeRecord& cascade : cascades)
    {
        cascade.lightToWorld.SetZero();
        cascade.worldToLightView.SetZero();
        cascade.projection.SetZero();
        cascade.worldToShadow.SetZero();
    }
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, 0);
    for (int i = 0; i < kShadowCubeFaceCount; ++i)
    {
        cubeViews[i].SetZero();
        cubeProjections[i].SetZero();
        cubeDirections[i] = Vector3f(0, 0, 0);
    }
    spotView.SetZero();
    spotProjection.SetZero();
    lightToWorld.SetIdentity();
    worldToLight.SetIdentity();
}

// The order matters: the job and the queue's own work must have ended before the light is released
// and the arrays go away. The job fence is only waited on when one was set and the job system is
// running.
ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // A header released before its job ran to the end must not vanish under the job.
    if (!jobFence.IsEmpty() && IsJobQueueCreated())
        SyncFence(jobFence);
    // The queue can have work of its own pending, apart from the map job's fence, and it must not
    // be destroyed while that still writes to it.
    casterQueue.WaitForFences();
    if (lightData != nullptr)
        lightData->Release();
}

// ---- Sizes ----------------------------------------------------------------------------------------

int GetShadowMapSizeLimit(int lightType, int customResolution, int resolutionShift)
{
    // Combines two limits: what the device can create, capped at 16384, and a default that depends
    // on the light type and video memory. A custom resolution skips the default. A spot light on
    // an 8192 device with plenty of memory gets 2048 by default but up to 8192 when customised.
    const GraphicsCaps& caps = GetGraphicsCaps();
    int deviceLimit = 0;
    int largeLimit = 0, smallLimit = 0;
    switch (lightType)
    {
        case kShadowJobLightDirectional:
            deviceLimit = caps.maxRenderTextureSize;
            // A directional light below the top resolution level has its default limits halved;
            // the other light types ignore the level here.
            largeLimit = resolutionShift > 0 ? 2048 : 4096;
            smallLimit = resolutionShift > 0 ? 1024 : 2048;
            break;
        case kShadowJobLightSpot:
            deviceLimit = caps.maxRenderTextureSize;
            largeLimit = 2048;
            smallLimit = 1024;
            break;
        case kShadowJobLightPoint:
            deviceLimit = caps.maxCubeMapSize;
            largeLimit = 1024;
            smallLimit = 512;
            break;
        default:
            return 16384;
    }
    deviceLimit = std::min(deviceLimit, 16384);
    if (customResolution > 0)
        return deviceLimit;
    const int defaultLimit = caps.videoMemoryMB >= 480.0f ? largeLimit : smallLimit;
    return std::min(defaultLimit, deviceLimit);
}

// Estimates the texels needed from the light's share of the screen, rounds up to a power of two,
// halves once per resolution step, and clamps the result. A custom resolution is rounded too, so
// 1500 becomes 2048, but it is not shifted.
int ChooseShadowMapSize(const ShadowCullingInput& cullData, int lightType, const Vector2f& projectedSize, int resolutionShift, int customResolution)
{
    // A shift outside the four resolution levels would be no size at all.
    const int shift = std::clamp(resolutionShift, 0, 3);
    int64_t size = 0;
    if (customResolution > 0)
        size = ShadowJobNextPowerOfTwo(customResolution);
    else
    {
        const float vw = float(cullData.viewportWidth), vh = float(cullData.viewportHeight);
        switch (lightType)
        {
            case kShadowJobLightDirectional:
            {
                const int64_t larger = int64_t(std::max(vw, vh));
                // For a 1920 by 1080 view, 1920 * 3.8 = 7296 rounds up to 8192, and a shift of 2
                // makes that 2048. Going through 64-bit integers avoids overflow for very large
                // viewports.
                size = ShadowJobNextPowerOfTwo(int64_t(double(larger) * 3.8)) >> shift;
                break;
            }
            case kShadowJobLightSpot:
                // A spot light covering half of a 1920 wide view asks for 2 * 960 = 1920 texels,
                // rounded up to 2048.
                size = ShadowJobNextPowerOfTwo(int64_t(2.0f * std::max(projectedSize.x * vw, projectedSize.y * vh))) >> shift;
                break;
            case kShadowJobLightPoint:
                // The size is that of one cube face, and the light has six of them, so there is no
                // doubling as for spot lights: 960 pixels give 1024.
                size = ShadowJobNextPowerOfTwo(int64_t(std::max(projectedSize.x * vw, projectedSize.y * vh))) >> shift;
                break;
            default:
                return 128;
        }
    }
    const int minimum = lightType == kShadowJobLightDirectional ? 32 : 16;
    // Also catches the zero that a light without any screen area produces, so the map has a usable
    // size.
    if (size < minimum)
        return minimum;
    const int limit = GetShadowMapSizeLimit(lightType, customResolution, shift);
    if (size > limit)
        return limit;
    return int(size);
}

// ---- Caster culling -------------------------------------------------------------------------------

ShadowCasterCullRecord* CullShadowCasters(CullResults& results, const CulledLight& light, const MinMaxAABB& receiverBounds)
{
    // Null means that there is nothing to draw: the light has no data, casts no shadows, or no
    // receiver would show them. Otherwise the caller owns the record and gives it back through
    // ReleaseShadowCasterCulling.
    if (light.lightData == nullptr || light.lightData->m_Shadows.m_Type == 0 || ShadowJobBoxIsEmpty(receiverBounds))
        return nullptr;
    ShadowCasterCullRecord* record = VELTO_NEW(ShadowCasterCullRecord, kMemTempJobAlloc);
    if (record == nullptr)
        return nullptr;
    // The index stays -1 when the light is not an element of the visible light list. The range
    // check comes before the subtraction, since the difference of pointers into unrelated arrays
    // has no meaning.
    record->lightIndex = -1;
    if (const ActiveLightList* lights = results.visibleLights.culledLights.get(); lights != nullptr && !lights->lights.empty())
    {
        const CulledLight* first = lights->lights.data();
        if (&light >= first && &light < first + lights->lights.size())
            record->lightIndex = int32_t(&light - first);
    }
    record->wantsBounds = true;
    // The jobs work on this copy of the light's values. The scheduled work also uses parts of
    // results, so results must stay in place and unchanged until the record's fence is done.
    const ShadowCasterLight casterLight = MakeShadowCasterLight(*light.lightData);
    // The record's jobs read the camera's shadow culling input where it lives, in the culling results.
    ScheduleLightCasterCulling(casterLight, results.shadowCullData, results.sceneCullingParameters, results.groups, results.sceneCullingFence, *record);
    return record;
}

void ReleaseShadowCasterCulling(ShadowCasterCullRecord* record)
{
    if (record == nullptr)
        return;
    // Frees what the record holds before the record itself; deleting it alone would skip this
    // step.
    FreeShadowCasterCullRecord(*record);
    VELTO_DELETE(record, kMemTempJobAlloc);
}

// ---- Preparation ----------------------------------------------------------------------------------

ShadowMapJobHeader* PrepareShadowMapJob(CullResults& results, const CulledLight& light, ShadowCasterCullRecord& casters, const MinMaxAABB& receiverBounds)
{
    // Null covers several outcomes: empty receivers, no light data, a failed node preparation, no
    // supported format, or no caster nodes. Once the header exists, each of those paths releases
    // it, and the light reference goes with it.
    if (ShadowJobBoxIsEmpty(receiverBounds) || light.lightData == nullptr)
        return nullptr;
    SharedLightData& lightData = *light.lightData;
    const ShadowCullingInput& cull = results.shadowCullData;

    // The light's casters, and the renderer types told of theirs.
    SyncFence(casters.fence);
    // Must follow the wait on the casters' fence, because the visible lists it passes on are
    // written by the culling jobs.
    InvokeShadowCasterTypeCallbacks(casters.casters, results.groups, MakeShadowCasterRenderInfo(lightData, casters, cull));

    ShadowMapJobHeader* header = new ShadowMapJobHeader(lightData, nullptr);
    // The job may run after the caller's box has gone, so the header keeps a copy and points
    // receiverBounds at that. This has to be in place before the job is scheduled.
    header->receiverBoundsCopy = receiverBounds;
    header->receiverBounds = &header->receiverBoundsCopy;
    header->cullData = cull;
    if (cull.replacementShader != 0)
        header->replacementShader = dynamic_cast<Shader*>(FindRegisteredObject(cull.replacementShader));

    const ShadowJobSettings settings = ReadShadowJobSettings();
    const QualitySetting& quality = settings.quality;
    header->customResolution = lightData.m_Shadows.m_CustomResolution;
    // A light resolution of -1 defers to the quality level. Level 3 gives shift 0 and so the full
    // size, while level 0 gives shift 3, an eighth of it.
    const int level = lightData.m_Shadows.m_Resolution == -1 ? quality.shadowResolution : lightData.m_Shadows.m_Resolution;
    header->resolutionShift = 3 - std::clamp(level, 0, 3);

    // Cascades and their splits over the shadow range.
    const float zNear = cull.nearClip, zFar = cull.shadowDistance;
    int count = 1;
    header->splitFractions[0] = 0;
    // An orthographic camera, a tier without cascades, and any light that is not directional keep
    // the single cascade over the whole shadow range.
    if (lightData.m_Type == kShadowJobLightDirectional && cull.orthographic == 0 && settings.tier.useCascadedShadowMaps)
    {
        // Only two and four cascades have split settings; anything else is one cascade.
        count = quality.shadowCascades == 2 || quality.shadowCascades == 4 ? quality.shadowCascades : 1;
        if (count == 2)
            header->splitFractions[1] = quality.shadowCascade2Split;
        else if (count == 4)
        {
            header->splitFractions[1] = quality.shadowCascade4Split.x;
            header->splitFractions[2] = quality.shadowCascade4Split.y;
            header->splitFractions[3] = quality.shadowCascade4Split.z;
        }
    }
    header->cascadeCount = count;
    // Closes the range: the last cascade ends exactly at the shadow distance. With near 1,
    // distance 101 and fractions 0.1, 0.3 and 0.6, the splits become 1, 11, 31, 61 and 101.
    header->splitFractions[count] = 1;
    header->splits[0] = zNear;
    for (int k = 1; k < count; ++k)
        header->splits[k] = zNear + (zFar - zNear) * header->splitFractions[k];
    header->splits[count] = zFar;

    header->projection = quality.shadowProjection;
    if (header->projection == 1)
    {
        // Only the sphere fit reads these matrices; for other modes they stay zero as the
        // constructor left them.
        header->cameraProjection = cull.projection;
        header->cameraToWorld = cull.cameraToWorld;
    }
    // Unused entries continue one percent beyond the one before, so the list keeps increasing and
    // no unused cascade has a zero-length range. After a last split of 100 come 101 and 102.01.
    for (int k = count + 1; k <= kMaxShadowCascades; ++k)
    {
        header->splits[k] = header->splits[k - 1] * 1.01f;
        header->splitFractions[k] = header->splitFractions[k - 1] * 1.01f;
    }
    // No squared distance is below -infinity, so an unused sphere contains no point.
    // ComputeDirectionalCascades overwrites the entries of the cascades it fits.
    for (int k = 0; k < kMaxShadowCascades; ++k)
        header->splitSpheres[k] = Vector4f(0, 0, 0, -kShadowJobInfinity);
    for (int k = count; k < kMaxShadowCascades; ++k)
        header->worldToShadow[k].SetZero();

    header->useCascadedShadowMaps = settings.tier.useCascadedShadowMaps;
    header->hasShadows = settings.hasShadows;
    header->hasSoftShadows = settings.hasSoftShadows;
    header->qualityShadows = quality.shadows;
    header->qualityShadowDistance = quality.shadowDistance;
    header->nearPlaneOffset = quality.shadowNearPlaneOffset;

    // The casters' render nodes, from the scene groups the casters index.
    dynamic_array<SceneNode> sceneNodes[kSceneCullingListCount];
    RenderNodeSceneList sceneLists[kRenderNodeListCount];
    RenderNodeVisibleList visibleLists[kRenderNodeListCount];
    for (int g = 0; g < kSceneCullingListCount && g < kRenderNodeListCount; ++g)
    {
        const IndexList& list = casters.casters.visible[g];
        // A group without visible casters is skipped and its scene and visible lists stay at their
        // defaults.
        if (list.size == 0 || results.groups[g].nodes == nullptr)
            continue;
        sceneNodes[g].set_memory_label(kMemTempJobAlloc);
        // The whole group is converted, not just its visible nodes, because the visible list holds
        // indices into the group and must find its nodes at the same positions.
        sceneNodes[g].resize_uninitialized(size_t(results.groups[g].count));
        for (int i = 0; i < results.groups[g].count; ++i)
        {
            const RendererSceneNode& source = results.groups[g].nodes[i];
            SceneNode& node = sceneNodes[g][size_t(i)];
            node = SceneNode();
            node.sceneMask = source.sceneCullingMask;
            node.renderer = source.renderer != nullptr ? source.renderer->GetBaseRenderer() : nullptr;
            node.layer = uint32_t(source.layer);
            node.lodGroupIndex = source.rendererValue;
            node.dynamicOccludee = source.rendererByte;
            node.lodMask = source.lodByte;
            // The source flags are cut down to the two fields that this word is meant to hold, so
            // unrelated bits do not leak in.
            node.lodIndexWord = uint32_t(source.flags) & (SceneNode::kLodIndexMask | SceneNode::kPendingRemovalBit);
        }
        sceneLists[g].count = uint32_t(sceneNodes[g].size());
        sceneLists[g].nodes = sceneNodes[g].data();
        visibleLists[g].indices = list.items;
        visibleLists[g].count = uint32_t(list.size);
    }
    RenderNodePreparation* preparation = BeginPrepareRenderNodes(header->casterQueue, sceneLists, visibleLists, results.lodFadeData, 0, nullptr);
    if (preparation == nullptr)
    {
        header->Release();
        return nullptr;
    }

    header->depthBits = settings.tier.prefer32BitShadowMaps ? 2 : 1;

    // Stays zero for directional lights, whose map is sized from the viewport alone.
    Vector2f projected(0, 0);
    if (lightData.m_Type != kShadowJobLightDirectional)
    {
        projected = Vector2f(light.screenRects[0].width, light.screenRects[0].height);
        // With two eyes one map serves both, so each dimension takes the larger of the two: (0.2,
        // 0.5) and (0.3, 0.4) give (0.3, 0.5).
        if (light.twoEyes || cull.stereo != 0)
            projected = Vector2f(std::max(projected.x, light.screenRects[1].width), std::max(projected.y, light.screenRects[1].height));
    }
    // The map starts out square. A map for two cascades has its height halved further down.
    header->width = header->height = ChooseShadowMapSize(cull, lightData.m_Type, projected, header->resolutionShift, header->customResolution);

    const GraphicsCaps& caps = GetGraphicsCaps();
    bool formatFound = true;
    if (lightData.m_Type == kShadowJobLightPoint)
    {
        if (!caps.hasShadowSupport2)
            formatFound = false;
        else if (caps.hasNativeShadowMapCubes)
            header->format = kShadowJobFormatShadowMap;
        else if (caps.storesShadowDistancesIn8BitColor)
        {
            header->format = kShadowJobFormatARGB32;
            formatFound = ShadowJobCanRenderTo(kShadowJobFormatARGB32);
        }
        else
        {
            formatFound = false;
            // The candidates are in order of preference, and the first one the device can render
            // to wins. If none is supported, formatFound stays false and the preparation gives up
            // below.
            for (const int candidate : {int(kShadowJobFormatRFloat), int(kShadowJobFormatRGFloat), int(kShadowJobFormatRHalf)})
                if (ShadowJobCanRenderTo(candidate))
                {
                    header->format = candidate;
                    formatFound = true;
                    break;
                }
        }
        header->isCube = true;
    }
    else
    {
        // Two cascades lie side by side, so a 2048 wide map needs a height of just 1024 to give
        // each of them a square cell.
        if (count == 2)
            header->height = header->width / 2;
        header->format = caps.hasShadowComparisonSampling ? kShadowJobFormatShadowMap : kShadowJobFormatDepth;
        header->isCube = false;
    }

    // Called before the format check can return, so the preparation is finished on both paths
    // while the local node arrays still exist. The node count is read after it.
    EndPrepareRenderNodes(preparation);
    if (!formatFound || header->casterQueue.GetNodeCount() == 0)
    {
        header->Release();
        return nullptr;
    }

    // The last field written before the job starts. From ScheduleJob on, the job writes to the
    // header, so its results may be read only after jobFence is done.
    header->reversedDepth = caps.usesReverseZ;
    if (IsJobQueueCreated())
        ScheduleJob(header->jobFence, &ShadowMapJobEntry, header);
    else
        ShadowMapJob(header);
    return header;
}

// ---- The job --------------------------------------------------------------------------------------

void ShadowMapJob(ShadowMapJobHeader* header)
{
    if (header == nullptr || header->lightData == nullptr)
        return;
    ShadowMapJobHeader& h = *header;
    CopyShadowJobLight(h);

    // Collects the casters that did not count towards casterBounds. Uniting them below covers
    // lights that are not directional, whose casters all end up here, and directional lights none
    // of whose casters meet the receiver planes.
    MinMaxAABB otherCasters;
    GatherShadowCasters(h, otherCasters);
    if (ShadowJobBoxHasEmptyCorner(h.casterBounds))
        ShadowJobUnite(h.casterBounds, otherCasters);

    // The default maps any position to x = y = 0 at the near end of the depth range, which is 0,
    // or 1 with reversed depth. Slots that the light's branch does not fill keep this value, as
    // they do when the job returns early for lack of casters.
    for (Matrix4x4f& m : h.worldToShadow)
    {
        m.SetZero();
        m.Get(3, 3) = 1;
        if (h.reversedDepth)
            m.Get(2, 3) = 1;
    }
    // The queue can hold nodes while no record exists, because none of their materials had a
    // usable caster pass. The light's views and projections then keep the values from
    // construction.
    if (h.casterNodes.empty())
        return;

    // The branches rely on everything above: the copied light, the caster records, and bounds that
    // have been united where needed.
    if (h.lightType == kShadowJobLightDirectional)
        ComputeDirectionalCascades(h);
    else if (h.lightType == kShadowJobLightPoint)
        ComputePointFaces(h);
    else
        ComputeSpotFrustum(h);
}
