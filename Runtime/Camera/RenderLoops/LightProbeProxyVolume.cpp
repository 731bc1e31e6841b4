/*
 * Turns the light probes around a game object into 3D textures of lighting that its renderers can
 * sample. An update runs in a fixed order, since each step reads what the one before stored:
 * UpdateBounds sets the box, UpdateResolution the cell counts, CreateTextures the storage,
 * FillTextures the texels and UploadTextures sends them on. GetRendererData then describes the
 * buffer filled last. The helpers above the class find the hierarchy's renderers, build their box
 * and run the fill as jobs that write separate cells. The first two steps only raise the dirty
 * flag, and only in automatic refresh mode.
 */
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kProxyVolumeCellsPerJob = 64;
    // Compared with a squared length, so a renderer counts once its half-size vector is longer
    // than about 0.000345 units.
    constexpr float kProxyVolumeMinRendererExtentSqr = 1.1920929e-7f;

    // Null for a missing game object or one without a Transform. The callers then work with an
    // identity matrix and no scale.
    Transform* ProxyVolumeTransform(GameObject* gameObject) { return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr; }

    bool IsProxyVolumeRenderer(Renderer& renderer)
    {
        if (!renderer.GetGameObject().IsActive())
            return false;
        const uint32_t usage = (renderer.GetRendererData().flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
        if (usage != 2)
            return false;
        // Renderers with practically no size are left out, so that a mere point does not stretch
        // the volume's box.
        return SqrMagnitude(renderer.GetWorldBounds().m_Extent) > kProxyVolumeMinRendererExtentSqr;
    }

    // Depth first from the node, its own game object first, skipping inactive subtrees; the visitor
    // gets every proxy-volume renderer and, after each node, the node's transform.
    template<class RendererVisitor, class NodeVisitor>
    void WalkProxyVolumeRenderers(Transform& node, RendererVisitor& onRenderer, NodeVisitor& afterNode)
    {
        // An inactive node ends the walk before afterNode is called, so a visitor must not count
        // on afterNode running even once.
        GameObject& gameObject = node.GetGameObject();
        if (!gameObject.IsActive())
            return;
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            // The type test has to come before the cast below, because a game object's components
            // are of many kinds and a slot can be null.
            if (component == nullptr || !component->GetType()->IsDerivedFrom(TYPEOF(Renderer)))
                continue;
            Renderer& renderer = *static_cast<Renderer*>(component);
            if (IsProxyVolumeRenderer(renderer))
                onRenderer(renderer);
        }
        afterNode(node);
        for (size_t i = 0; i < node.GetChildCount(); ++i)
            WalkProxyVolumeRenderers(node.GetChild(i), onRenderer, afterNode);
    }

    // The three low bits of the index pick the sign per axis: bit 0 is x, bit 1 is y, bit 2 is z.
    // Corner 5 (binary 101) is therefore +x, -y, +z.
    void ProxyVolumeBoxCorners(const AABB& box, Vector3f corners[8])
    {
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = Vector3f(box.m_Center.x + ((i & 1) ? box.m_Extent.x : -box.m_Extent.x),
                                  box.m_Center.y + ((i & 2) ? box.m_Extent.y : -box.m_Extent.y),
                                  box.m_Center.z + ((i & 4) ? box.m_Extent.z : -box.m_Extent.z));
        }
    }

    // Written as a negated test so that a box with NaN in it counts as empty too. A box whose
    // minimum equals its maximum is not empty.
    bool IsEmptyBox(const MinMaxAABB& box) { return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z); }

    // The box of the hierarchy's proxy-volume renderers in the matrix's space; the unit box when the
    // hierarchy has none.
    MinMaxAABB GetProxyRenderersBounds(Transform* root, const Matrix4x4f& matrix)
    {
        MinMaxAABB box;
        auto grow = [&](Renderer& renderer) {
            Vector3f corners[8];
            ProxyVolumeBoxCorners(renderer.GetWorldBounds(), corners);
            // All eight corners are needed: under a rotation or a mirroring scale, any of them can
            // become the extreme one along an axis of the target space.
            for (const Vector3f& corner : corners)
                box.Encapsulate(matrix.MultiplyPoint3(corner));
        };
        // Runs after each visited node, before its children. When a node leaves the box empty, the
        // unit box goes in at that point, and renderers found later can only enlarge it.
        auto afterNode = [&](Transform&) {
            if (IsEmptyBox(box))
            {
                box.m_Min = Vector3f(-0.5f, -0.5f, -0.5f);
                box.m_Max = Vector3f(0.5f, 0.5f, 0.5f);
            }
        };
        if (root != nullptr)
            WalkProxyVolumeRenderers(*root, grow, afterNode);
        // Still reached with an empty box when the root is null or inactive, as afterNode has not
        // run then.
        if (IsEmptyBox(box))
        {
            box.m_Min = Vector3f(-0.5f, -0.5f, -0.5f);
            box.m_Max = Vector3f(0.5f, 0.5f, 0.5f);
        }
        return box;
    }

    // The world box of the hierarchy's proxy-volume renderers; a box of half size 0.5 around the
    // root when it has none.
    MinMaxAABB GetProxyRenderersWorldBounds(Transform* root)
    {
        MinMaxAABB box;
        auto grow = [&](Renderer& renderer) {
            // No change of space here, so the minimum and maximum corners are enough, unlike in
            // GetProxyRenderersBounds.
            const AABB& bounds = renderer.GetWorldBounds();
            box.Encapsulate(bounds.m_Center - bounds.m_Extent);
            box.Encapsulate(bounds.m_Center + bounds.m_Extent);
        };
        auto afterNode = [&](Transform& node) {
            // The first node that leaves the box empty supplies the centre; from then on the box
            // is filled and later nodes do not move it.
            if (IsEmptyBox(box))
            {
                const Vector3f position = node.GetPosition();
                box.m_Min = position - Vector3f(0.5f, 0.5f, 0.5f);
                box.m_Max = position + Vector3f(0.5f, 0.5f, 0.5f);
            }
        };
        if (root != nullptr)
            WalkProxyVolumeRenderers(*root, grow, afterNode);
        // For a null or inactive root there is no position to use, so the box lies around the
        // world origin.
        if (IsEmptyBox(box))
        {
            box.m_Min = Vector3f(-0.5f, -0.5f, -0.5f);
            box.m_Max = Vector3f(0.5f, 0.5f, 0.5f);
        }
        return box;
    }

    // The cached tetrahedron of the first active proxy-volume renderer of the hierarchy, or -1.
    int32_t ProxyVolumeHint(Transform* node)
    {
        // Gives the fill a start for its first cell search. It tests only the usage, not the size
        // of the renderer's bounds as IsProxyVolumeRenderer does.
        if (node == nullptr || !node->GetGameObject().IsActive())
            return -1;
        GameObject& gameObject = node->GetGameObject();
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->GetType()->IsDerivedFrom(TYPEOF(Renderer)))
                continue;
            Renderer& renderer = *static_cast<Renderer*>(component);
            const uint32_t usage = (renderer.GetRendererData().flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
            if (usage == 2)
                return renderer.GetLightProbeHint();
        }
        // A hint of -1 from a child means nothing usable was found below it, so the search goes on
        // with the next sibling.
        for (size_t i = 0; i < node->GetChildCount(); ++i)
            if (const int32_t hint = ProxyVolumeHint(&node->GetChild(i)); hint != -1)
                return hint;
        return -1;
    }

    // Each cell takes four texels side by side along x, which is why the width is four times the
    // cell count. Returns null when the storage cannot be made; the half-built object is destroyed
    // first so that it does not leak.
    Texture3D* MakeProxyVolumeTexture(const char* name, const int resolution[3])
    {
        Texture3D* texture = CreateObjectOfType<Texture3D>();
        texture->Reset();
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetHideFlags(61);
        if (!texture->InitTexture(4 * resolution[0], resolution[1], resolution[2], kTexFormatARGBFloat, false))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
        texture->SetName(name);
        texture->SetFilterMode(1);
        texture->SetAnisoLevel(0);
        texture->SetWrapMode(1);
        texture->ApplySettings();
        return texture;
    }

    // The volume keeps instance ids instead of pointers, so a texture destroyed elsewhere resolves
    // to null rather than leaving a dangling pointer. Id 0 stands for no texture.
    Texture3D* ResolveProxyVolumeTexture(int32_t instanceID) { return PPtr<Texture3D>(instanceID).Resolve(); }
    int32_t ProxyVolumeTextureID(const Texture3D* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }

    // Null gives false, so CreateTextures handles a missing texture and one of the wrong size the
    // same way.
    bool HasGridSize(const Texture3D* texture, const int resolution[3])
    {
        return texture != nullptr && texture->GetDataWidth() == 4 * resolution[0] && texture->GetDataHeight() == resolution[1] &&
               texture->GetDataDepth() == resolution[2];
    }

    // One position of the fill with the first of its cell's four texels (the others follow at
    // rx, 2 rx and 3 rx).
    struct ProxyVolumeSample
    {
        Vector3f position;
        // Counted in texels, not floats; WriteProxyVolumeTexel multiplies by four to reach the
        // float.
        uint32_t texel;
    };

    // The work of one batch. It owns nothing: the pointers refer to the caller's arrays and
    // texture memory, which must outlive the job.
    struct ProxyVolumeFillJob
    {
        const ProbeContext* lighting;
        const ProxyVolumeSample* samples;
        size_t sampleCount;
        uint32_t texelStride;  // rx
        float* combined;
        // Null when the volume has no realtime texture; the batch then writes the combined one
        // only.
        float* realtime;
        int32_t hint;
        bool rotate;
    };

    void WriteProxyVolumeTexel(float* texels, uint32_t texel, const float value[4], bool rotate)
    {
        float* out = texels + size_t(texel) * 4;
        if (rotate)
        {
            out[0] = value[3];
            out[1] = value[0];
            out[2] = value[1];
            out[3] = value[2];
        }
        else
            std::memcpy(out, value, sizeof(float) * 4);
    }

    // Writes the four texels of a cell: one for each of the three groups of nine coefficients,
    // then the occlusion. With a stride of 4 and a first texel of 99 they are 99, 103, 107 and
    // 111.
    void WriteProxyVolumeCell(float* texels, const ProxyVolumeFillJob& job, uint32_t texel, const float sh[27], const Vector4f& occlusion)
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            const float* s = sh + channel * 9;
            // Keeps the three linear coefficients and the constant one. In the usual order of the
            // harmonics, coefficient 6 belongs to 3z²-1, whose constant part is folded in by the
            // subtraction. Coefficients 4, 5, 7 and 8 are not stored.
            const float value[4] = {s[3], s[1], s[2], s[0] - s[6]};
            WriteProxyVolumeTexel(texels, texel + uint32_t(channel) * job.texelStride, value, job.rotate);
        }
        const float value[4] = {occlusion.x, occlusion.y, occlusion.z, occlusion.w};
        WriteProxyVolumeTexel(texels, texel + 3 * job.texelStride, value, job.rotate);
    }

    // Entry point of a job, also called directly when there is no job queue. Batches can run in
    // parallel without locks because no two samples share a cell, so their texels never overlap.
    void ProxyVolumeFillBatch(void* userData, unsigned index)
    {
        ProxyVolumeFillJob job = static_cast<ProxyVolumeFillJob*>(userData)[index];
        // Each job owns its copy of the captured lighting and of the hint.
        const ProbeContext lighting = *job.lighting;
        for (size_t i = 0; i < job.sampleCount; ++i)
        {
            const ProxyVolumeSample& sample = job.samples[i];
            LightProbeSample interpolation;
            // The cell just found is the start for the next sample. Samples follow each other
            // along x, so the next position is usually close by and the walk short. On failure the
            // old hint stays.
            if (FindProbeInterpolation(lighting, sample.position, job.hint, interpolation))
                job.hint = interpolation.tetrahedronIndex;
            const Vector4f occlusion = InterpolateProbeOcclusion(lighting, interpolation);
            float sh[27];
            InterpolateProbeSH(lighting, interpolation, kLightingClassAllProbes, sh);
            WriteProxyVolumeCell(job.combined, job, sample.texel, sh, occlusion);
            if (job.realtime != nullptr)
            {
                // The second texture repeats the cell with the realtime probes alone. The
                // interpolation record is reused, so the cell search is done once per sample.
                InterpolateProbeSH(lighting, interpolation, kLightingClassRealtimeProbes, sh);
                WriteProxyVolumeCell(job.realtime, job, sample.texel, sh, occlusion);
            }
        }
    }
}

LightProbeProxyVolume::LightProbeProxyVolume(GameObject* gameObject) : m_GameObject(gameObject)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinity on all three axes is the mark UpdateBounds looks for: in custom mode it then
    // replaces size and origin with a box fitted to the renderers.
    customBoxSize = Vector3f(infinity, infinity, infinity);
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // The manager must not keep a volume that is gone.
    GetLightProbeProxyVolumeManager().RemoveVolume(*this);
    DestroyTextures(m_CombinedTextures);
    DestroyTextures(m_RealtimeTextures);
}

// Expects an array of two ids. Ids that no longer resolve are skipped, and both entries end at 0,
// so a second call does nothing.
void LightProbeProxyVolume::DestroyTextures(int32_t* textures)
{
    for (int i = 0; i < 2; ++i)
    {
        if (Texture3D* texture = ResolveProxyVolumeTexture(textures[i]))
            DeleteEngineObject(texture);
        textures[i] = 0;
    }
}

// Maps the space of localBounds to world space. In automatic world mode that box is already in
// world space, hence the identity.
Matrix4x4f LightProbeProxyVolume::GetVolumeLocalToWorld() const
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (boundingBoxMode == kProxyVolumeBoxAutomaticWorld)
        return matrix;
    if (Transform* transform = ProxyVolumeTransform(m_GameObject))
        matrix = transform->GetLocalToWorldMatrix();
    // A custom box is stored centred on zero, so its origin has to be part of the matrix.
    if (boundingBoxMode == kProxyVolumeBoxCustom)
        matrix.Translate(customBoxOrigin);
    return matrix;
}

Matrix4x4f LightProbeProxyVolume::GetVolumeWorldToLocal() const
{
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (Transform* transform = ProxyVolumeTransform(m_GameObject))
        worldToLocal = transform->GetWorldToLocalMatrix();
    if (boundingBoxMode != kProxyVolumeBoxCustom)
        return worldToLocal;
    Matrix4x4f translation;
    translation.SetTranslate(-customBoxOrigin);
    // The world position goes through the transform first and has the origin taken off last,
    // because customBoxOrigin is given in the transform's space.
    return translation * worldToLocal;
}

void LightProbeProxyVolume::UpdateBounds()
{
    Transform* transform = ProxyVolumeTransform(m_GameObject);
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();

    const float infinity = std::numeric_limits<float>::infinity();
    // Happens once: the fitted values overwrite the infinite size, so later updates keep them even
    // if the renderers move. A fitted box from (0, 0, 0) to (4, 2, 2) gives size (4, 2, 2) and
    // origin (2, 1, 1).
    if (boundingBoxMode == kProxyVolumeBoxCustom && customBoxSize.x == infinity && customBoxSize.y == infinity && customBoxSize.z == infinity)
    {
        const MinMaxAABB box = GetProxyRenderersBounds(transform, worldToLocal);
        customBoxSize = box.m_Max - box.m_Min;
        customBoxOrigin = (box.m_Max + box.m_Min) * 0.5f;
    }

    MinMaxAABB box;
    if (boundingBoxMode == kProxyVolumeBoxCustom)
    {
        // Centred on zero because GetVolumeLocalToWorld adds the origin; adding it here as well
        // would shift the box twice.
        box.m_Min = customBoxSize * -0.5f;
        box.m_Max = customBoxSize * 0.5f;
    }
    else if (boundingBoxMode == kProxyVolumeBoxAutomaticWorld)
        box = GetProxyRenderersWorldBounds(transform);
    else
        box = GetProxyRenderersBounds(transform, worldToLocal);
    // In automatic world mode this holds world coordinates despite its name.
    localBounds = box.ToAABB();

    Vector3f corners[8];
    ProxyVolumeBoxCorners(localBounds, corners);
    const Matrix4x4f localToWorld = GetVolumeLocalToWorld();
    MinMaxAABB world;
    // Encloses the transformed corners, so for a rotated volume the world box is larger than the
    // volume itself.
    for (const Vector3f& corner : corners)
        world.Encapsulate(localToWorld.MultiplyPoint3(corner));
    const AABB newWorld = world.ToAABB();

    if (refreshMode == kProxyVolumeRefreshAutomatic)
    {
        // An exact comparison with the previous update, so the slightest change of centre or
        // extent asks for a refill. It has to come before worldBounds is overwritten below.
        for (int axis = 0; axis < 3; ++axis)
            if (newWorld.m_Center[axis] != worldBounds.m_Center[axis] || newWorld.m_Extent[axis] != worldBounds.m_Extent[axis])
                dirty = true;
    }
    worldBounds = newWorld;
}

void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = localBounds.m_Extent * 2.0f;
    // Brings the box to world units, as the density is in probes per world unit. The absolute
    // value keeps a mirrored axis from giving a negative size. In world mode the size is in those
    // units already.
    if (boundingBoxMode != kProxyVolumeBoxAutomaticWorld)
        if (Transform* transform = ProxyVolumeTransform(m_GameObject))
            size = Scale(size, Abs(transform->GetLocalScale()));

    int computed[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        if (resolutionMode != kProxyVolumeResolutionAutomatic)
        {
            computed[axis] = std::max(customResolution[axis], 1);
            continue;
        }
        const float density = std::clamp(probeDensity, 0.01f, 1.0f);
        // A negative or non-finite size gives one cell, a huge one the most cells, rather than an
        // undefined conversion.
        const float cells = size[axis] * density + 0.5f;
        const uint32_t c = !(cells >= 1.0f) ? 0u : uint32_t(std::min(cells, 2147483648.0f));
        // Finds the smallest power of two not below the count, then takes the nearer of it and its
        // half, the larger one on a tie. A count of 5 lies between 4 and 8 and gives 4; 6 is
        // equally far from both and gives 8. A count of 0 picks a half of 0, which the maximum
        // below raises to 1.
        uint64_t p = 1;
        while (p < c)
            p <<= 1;
        const uint64_t half = p / 2;
        const uint64_t chosen = (uint64_t(c) - half < p - uint64_t(c)) ? half : p;
        computed[axis] = int(std::min<uint64_t>(std::max<uint64_t>(chosen, 1), uint64_t(kProxyVolumeMaxResolution)));
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        // Matters for custom resolutions, which have only been raised to at least 1 so far: 100
        // becomes 32. They need not be powers of two.
        const int clamped = std::min(computed[axis], kProxyVolumeMaxResolution);
        if (refreshMode == kProxyVolumeRefreshAutomatic && clamped != resolution[axis])
            dirty = true;
        resolution[axis] = clamped;
    }
}

// Both buffers of a kind are replaced together when either does not fit, so that switching buffers
// does not change the grid size.
bool LightProbeProxyVolume::CreateTextures(bool realtimeTexturesNeeded)
{
    auto fits = [&](const int32_t* textures) {
        return HasGridSize(ResolveProxyVolumeTexture(textures[0]), resolution) && HasGridSize(ResolveProxyVolumeTexture(textures[1]), resolution);
    };
    if (!fits(m_CombinedTextures))
    {
        DestroyTextures(m_CombinedTextures);
        for (int32_t& texture : m_CombinedTextures)
            texture = ProxyVolumeTextureID(MakeProxyVolumeTexture("LPPV_CombinedSHCoefficients", resolution));
    }
    // With the realtime ids cleared, GetRealtimeTexture returns null and the fill and the record
    // leave the realtime part out.
    if (!realtimeTexturesNeeded)
        DestroyTextures(m_RealtimeTextures);
    else if (!fits(m_RealtimeTextures))
    {
        DestroyTextures(m_RealtimeTextures);
        for (int32_t& texture : m_RealtimeTextures)
            texture = ProxyVolumeTextureID(MakeProxyVolumeTexture("LPPV_RealtimeSHCoefficients", resolution));
    }
    // A size the device refuses leaves the volume unfilled; the next update tries again.
    return fits(m_CombinedTextures) && (!realtimeTexturesNeeded || fits(m_RealtimeTextures));
}

// In corner mode the extents grow by n / (n - 1), so that the centres of the outer cells land on
// the box faces. With 4 cells and a half size of 1.5 the result is 2: the first sample lies at -2
// + 0.125 * 4 = -1.5 and the last at 1.5.
Vector3f LightProbeProxyVolume::GetProbeGridExtents() const
{
    Vector3f extents = localBounds.m_Extent;
    if (probePositionMode != kProxyVolumeProbesCellCorner)
        return extents;
    // A single cell keeps the plain extent and samples the middle of the box; the formula would
    // divide by zero.
    for (int axis = 0; axis < 3; ++axis)
        if (resolution[axis] > 1)
            extents[axis] *= float(resolution[axis]) / float(resolution[axis] - 1);
    return extents;
}

void LightProbeProxyVolume::GetSamplePositions(dynamic_array<Vector3f>& out) const
{
    const Vector3f c = localBounds.m_Center;
    const Vector3f e = GetProbeGridExtents();
    const bool toWorld = boundingBoxMode != kProxyVolumeBoxAutomaticWorld;
    const Matrix4x4f localToWorld = GetVolumeLocalToWorld();
    out.resize_uninitialized(0);
    // Leaves the array empty when memory runs out; FillTextures notices this by comparing the size
    // with the cell count.
    if (!out.reserve(size_t(resolution[0]) * size_t(resolution[1]) * size_t(resolution[2])))
        return;
    for (int z = 0; z < resolution[2]; ++z)
        for (int y = 0; y < resolution[1]; ++y)
            for (int x = 0; x < resolution[0]; ++x)
            {
                const int cell[3] = {x, y, z};
                Vector3f position;
                // Cell i sits at the fraction (i + 0.5) / n of the grid, which is also where texel
                // centres lie, so samples and texels line up.
                for (int axis = 0; axis < 3; ++axis)
                    position[axis] = c[axis] - e[axis] + ((float(cell[axis]) + 0.5f) / float(resolution[axis])) * 2.0f * e[axis];
                out.push_back(toWorld ? localToWorld.MultiplyPoint3(position) : position);
            }
}

void LightProbeProxyVolume::FillTextures(const ProbeContext& lighting, bool rotateTexels)
{
    // Switched before the textures are fetched, so the writing goes to the other buffer and the
    // one filled last stays as it was.
    m_CurrentBuffer ^= 1;
    Texture3D* combined = GetCombinedTexture();
    Texture3D* realtime = GetRealtimeTexture();
    // The texel offsets below come from resolution, so a texture of another size would be written
    // outside its memory. Having no realtime texture is allowed.
    if (!HasGridSize(combined, resolution) || (realtime != nullptr && !HasGridSize(realtime, resolution)))
        return;

    dynamic_array<Vector3f> positions;
    GetSamplePositions(positions);
    const uint32_t rx = uint32_t(resolution[0]);
    const uint32_t ry = uint32_t(resolution[1]);
    dynamic_array<ProxyVolumeSample> samples;
    if (positions.size() != size_t(resolution[0]) * size_t(resolution[1]) * size_t(resolution[2]) || !samples.reserve(positions.size()))
        return;
    size_t index = 0;
    for (uint32_t z = 0; z < uint32_t(resolution[2]); ++z)
        for (uint32_t y = 0; y < ry; ++y)
            for (uint32_t x = 0; x < rx; ++x)
                samples.push_back({positions[index++], (z * ry + y) * 4 * rx + x});

    const int32_t hint = ProxyVolumeHint(ProxyVolumeTransform(m_GameObject));
    // Rounds up, so the last job takes the rest: 100 cells make one job of 64 and one of 36.
    const size_t batchCount = (samples.size() + kProxyVolumeCellsPerJob - 1) / kProxyVolumeCellsPerJob;
    dynamic_array<ProxyVolumeFillJob> jobs;
    if (!jobs.reserve(batchCount))
        return;
    for (size_t b = 0; b < batchCount; ++b)
    {
        const size_t first = b * kProxyVolumeCellsPerJob;
        ProxyVolumeFillJob job;
        job.lighting = &lighting;
        // Points into samples, which must not grow from here on.
        job.samples = samples.data() + first;
        job.sampleCount = std::min<size_t>(kProxyVolumeCellsPerJob, samples.size() - first);
        job.texelStride = rx;
        job.combined = reinterpret_cast<float*>(combined->GetData());
        job.realtime = realtime != nullptr ? reinterpret_cast<float*>(realtime->GetData()) : nullptr;
        job.hint = hint;
        job.rotate = rotateTexels;
        jobs.push_back(job);
    }
    // A single batch is not worth scheduling and runs on this thread. Both paths call the same
    // function with the same batches, each starting from the same hint.
    if (IsJobQueueCreated() && batchCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &ProxyVolumeFillBatch, jobs.data(), int(batchCount));
        // The jobs use the local arrays and the caller's lighting, so the function must not return
        // before they are done.
        SyncFence(fence);
    }
    else
    {
        for (size_t b = 0; b < batchCount; ++b)
            ProxyVolumeFillBatch(jobs.data(), unsigned(b));
    }
}

// Sends the buffer that is current now, so it belongs after FillTextures and before the next
// switch.
void LightProbeProxyVolume::UploadTextures()
{
    if (Texture3D* combined = GetCombinedTexture())
        combined->Apply(false, false);
    if (Texture3D* realtime = GetRealtimeTexture())
        realtime->Apply(false, false);
}

Texture3D* LightProbeProxyVolume::GetCombinedTexture() const { return ResolveProxyVolumeTexture(m_CombinedTextures[m_CurrentBuffer]); }
Texture3D* LightProbeProxyVolume::GetRealtimeTexture() const { return ResolveProxyVolumeTexture(m_RealtimeTextures[m_CurrentBuffer]); }

// Without a current combined texture the default record is returned whole, so a renderer does not
// get a box without its texture.
ProxyVolumeRecord LightProbeProxyVolume::GetRendererData() const
{
    ProxyVolumeRecord record = MakeDefaultProxyVolumeRecord();
    const Texture3D* combined = GetCombinedTexture();
    if (combined == nullptr)
        return record;
    record.textureA = int32_t(combined->GetTextureID().id);
    if (const Texture3D* realtime = GetRealtimeTexture())
        record.textureB = int32_t(realtime->GetTextureID().id);
    // The width of one texel in texture coordinates: 4 cells make 16 texels and 0.0625.
    record.parameter = combined->GetDataWidth() > 0 ? 1.0f / float(combined->GetDataWidth()) : 1.0f;
    record.center = localBounds.m_Center;
    // The stretched extents, not those of the box: the samples were placed with them, so the
    // lookup has to use the same ones.
    record.extents = GetProbeGridExtents();
    record.worldToObject = GetVolumeWorldToLocal();
    // Set to 1 in the modes whose centre and extents are in the volume's own space, and 0 when
    // they are in world space.
    record.flag = (boundingBoxMode == kProxyVolumeBoxAutomaticLocal || boundingBoxMode == kProxyVolumeBoxCustom) ? 1 : 0;
    return record;
}
