// The shape module's sources: the mesh it starts particles on (a mesh asset, a mesh renderer's mesh
// or a skinned mesh renderer's mesh) with its table of triangles or segments, the size-weighted
// buckets, the colour of each used sub-mesh, the reference on the mesh's data held for one update,
// and the copy of the tint texture's pixels.
#include <algorithm>
#include <cstdint>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    const char* const kShapeSrcZeroAreaWarning = "Particle System is trying to spawn on a mesh with zero surface area";
    const char* const kShapeSrcUnreadableTexture = "Ensure Read/Write is enabled on the Particle System's Texture.";

    bool ShapeSrcIsMeshType(int32_t type)
    {
        return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    }

    // The mesh a mesh renderer draws, from the pointer its mesh filter gave it.
    Mesh* ShapeSrcRendererMesh(const MeshRenderer& renderer) { return PPtr<Mesh>(renderer.GetSharedMeshID()).Resolve(); }

    // The indices of one sub-mesh as stored (the base vertex not applied), 16 or 32 bits wide.
    struct ShapeSrcIndices
    {
        const uint8_t* data;
        int format;
        uint32_t count;

        uint32_t operator[](uint32_t i) const { return ReadMeshIndex(data, format, i); }
    };

    // Calls emit(a, b, c) for every triangle (topology 0 and 1) or emit(a, b, b) for every segment
    // (3 and 4) of the sub-mesh, in table order: a strip skips windows with a repeated index and
    // swaps the first two indices at odd positions.
    template<class Emit>
    void ShapeSrcForEachPrimitive(const ShapeSrcIndices& idx, int32_t topology, Emit&& emit)
    {
        const uint32_t n = idx.count;
        switch (topology)
        {
            case kPrimitiveTriangles:
                for (uint32_t i = 0; i + 3 <= n; i += 3)
                    emit(idx[i], idx[i + 1], idx[i + 2]);
                break;
            case kPrimitiveTriangleStrip:
                for (uint32_t i = 0; i + 3 <= n; ++i)
                {
                    const uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
                    if (a == b || b == c || a == c)
                        continue;
                    if ((i & 1u) == 0)
                        emit(a, b, c);
                    else
                        emit(b, a, c);
                }
                break;
            case kPrimitiveLines:
                for (uint32_t i = 0; i + 2 <= n; i += 2)
                    emit(idx[i], idx[i + 1], idx[i + 1]);
                break;
            case kPrimitiveLineStrip:
                for (uint32_t i = 0; i + 2 <= n; ++i)
                {
                    const uint32_t a = idx[i], b = idx[i + 1];
                    if (a == b)
                        continue;
                    if ((i & 1u) == 0)
                        emit(a, b, b);
                    else
                        emit(b, a, a);
                }
                break;
            default:
                break;
        }
    }

    // The sub-mesh's indices when it can be a source: index data inside the mesh's buffer, every
    // index below the vertex count, and triangles, a triangle strip, lines or a line strip.
    bool ShapeSrcUsableIndices(const Mesh& mesh, size_t subMeshIndex, ShapeSrcIndices& out)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(subMeshIndex);
        const int32_t topology = subMesh.topology;
        if (topology < kPrimitiveTriangles || topology == kPrimitiveQuads || topology > kPrimitiveLineStrip)
            return false;
        const void* data = mesh.GetSubMeshIndexData(subMeshIndex);
        if (data == nullptr || !mesh.IsSubMeshInRange(subMesh))
            return false;
        out = ShapeSrcIndices{static_cast<const uint8_t*>(data), mesh.GetIndexFormat(), subMesh.indexCount};
        return true;
    }

    bool ShapeSrcIsLines(int32_t topology) { return topology == kPrimitiveLines || topology == kPrimitiveLineStrip; }

    Vector3f ShapeSrcPosition(const uint8_t* positions, uint32_t stride, uint32_t vertex)
    {
        const float* p = reinterpret_cast<const float*>(positions + size_t(vertex) * stride);
        return Vector3f(p[0], p[1], p[2]);
    }

    // A channel clamped to 0..1 (a NaN a script set as 0), rounded to a byte.
    uint8_t ShapeSrcToByte(float channel)
    {
        const float c = channel > 0.0f ? (channel < 1.0f ? channel : 1.0f) : 0.0f;
        return uint8_t(c * 255.0f + 0.5f);
    }

    // The material's "_Color", else its "_TintColor", else white.
    ColorRGBA32 ShapeSrcMaterialColor(Material& material)
    {
        static const int32_t colorId = ShaderPropertyNameToID("_Color");
        static const int32_t tintColorId = ShaderPropertyNameToID("_TintColor");
        for (int32_t id : {colorId, tintColorId})
            if (material.HasPropertyFromScript(id))
            {
                const Vector4f c = material.GetColorFromScript(id);
                return ColorRGBA32(ShapeSrcToByte(c.x), ShapeSrcToByte(c.y), ShapeSrcToByte(c.z), ShapeSrcToByte(c.w));
            }
        return ColorRGBA32(255, 255, 255, 255);
    }
}

void ShapeModule::ResolveMeshSource()
{
    sourceMesh = nullptr;
    sourceBounds = AABB();
    if (type == kShapeMeshRenderer)
    {
        if (MeshRenderer* renderer = m_MeshRenderer.Resolve())
        {
            sourceMesh = ShapeSrcRendererMesh(*renderer);
            sourceBounds = renderer->GetLocalBounds();
        }
    }
    else if (type == kShapeSkinnedMeshRenderer)
    {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Resolve())
        {
            sourceMesh = renderer->GetMesh();
            sourceBounds = renderer->GetLocalBounds();
        }
    }
    else if (Mesh* mesh = m_Mesh.Resolve())
    {
        sourceMesh = mesh;
        if (mesh->GetSubMeshCount() > 0)
            sourceBounds = mesh->GetSubMesh(0).localAABB;
    }

    if (sourceMesh != nullptr)
    {
        // A node without an owner would end the mesh's message walk early and hide the users behind
        // it, so the module joins the list only once its system owns it.
        meshUserNode.RemoveFromList();
        if (meshUserNode.GetOwner() != nullptr)
            sourceMesh->AddUserAtFront(meshUserNode);
        ClampMaterialIndex();
    }
    BuildPrimitiveTable();
}

void ShapeModule::BuildPrimitiveTable()
{
    const auto dropMesh = [this] {
        sourceMesh = nullptr;
        primitives.resize_uninitialized(0);
        primitiveBuckets.resize_uninitialized(0);
        slotColors.resize_uninitialized(0);
        totalSize = 0.0f;
    };
    if (sourceMesh == nullptr)
        return dropMesh();

    Mesh& mesh = *sourceMesh;
    const size_t subMeshCount = mesh.GetSubMeshCount();
    size_t firstUsed = 0, endUsed = subMeshCount;
    if (m_UseMeshMaterialIndex)
    {
        firstUsed = size_t(std::max(m_MeshMaterialIndex, 0));
        endUsed = std::min(firstUsed + 1, subMeshCount);
    }

    // Count pass: every used sub-mesh must be usable.
    size_t total = 0;
    for (size_t s = firstUsed; s < endUsed; ++s)
    {
        ShapeSrcIndices idx;
        if (!ShapeSrcUsableIndices(mesh, s, idx))
            return dropMesh();
        ShapeSrcForEachPrimitive(idx, mesh.GetSubMesh(s).topology, [&](uint32_t, uint32_t, uint32_t) { ++total; });
    }

    // Positions as three 32-bit floats; a mesh without them cannot be sampled.
    uint32_t stride = 0;
    const uint8_t* positions = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride);
    if (positions == nullptr)
        return dropMesh();

    primitives.resize_uninitialized(total);
    totalSize = 0.0f;
    verticesPerPrimitive = 0;

    // Fill pass.
    size_t at = 0;
    uint32_t slot = 0;
    for (size_t s = firstUsed; s < endUsed; ++s, ++slot)
    {
        ShapeSrcIndices idx;
        (void)ShapeSrcUsableIndices(mesh, s, idx);
        const int32_t topology = mesh.GetSubMesh(s).topology;
        const bool lines = ShapeSrcIsLines(topology);
        verticesPerPrimitive = lines ? 2 : 3;
        float subMeshSize = 0.0f;
        ShapeSrcForEachPrimitive(idx, topology, [&](uint32_t a, uint32_t b, uint32_t c) {
            const Vector3f pa = ShapeSrcPosition(positions, stride, a);
            const Vector3f pb = ShapeSrcPosition(positions, stride, b);
            float size;
            if (lines)
                size = Magnitude(pa - pb);
            else
                size = CalculateTriangleArea(pa, pb, ShapeSrcPosition(positions, stride, c));
            primitives[at++] = ShapePrimitive{size, a, b, c, slot};
            subMeshSize += size;
        });
        totalSize += subMeshSize;
    }

    slotColors.resize_uninitialized(endUsed > firstUsed ? endUsed - firstUsed : 0);
    if (!m_UseMeshColors)
        std::fill(slotColors.begin(), slotColors.end(), ColorRGBA32(255, 255, 255, 255));

    std::stable_sort(primitives.begin(), primitives.end(),
                     [](const ShapePrimitive& x, const ShapePrimitive& y) { return x.size > y.size; });

    if (placementMode != kShapePlacementVertex)
    {
        const size_t count = primitives.size();
        const size_t buckets = std::min(count, size_t(kMaxPrimitiveBuckets));
        primitiveBuckets.resize_uninitialized(buckets);
        const float step = buckets > 0 ? totalSize / float(buckets) : 0.0f;
        float sum = 0.0f;
        size_t j = 0;
        for (size_t k = 0; k < buckets; ++k)
        {
            const float target = step * float(k);
            while (j < count && sum + primitives[j].size <= target)
                sum += primitives[j++].size;
            primitiveBuckets[k] = ShapePrimitiveBucket{sum, int32_t(j)};
        }
    }
}

void ShapeModule::FillSlotColorsFromMaterials()
{
    if (!m_UseMeshColors || slotColors.empty())
        return;
    Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
        renderer = m_MeshRenderer.Resolve();
    else if (type == kShapeSkinnedMeshRenderer)
        renderer = m_SkinnedMeshRenderer.Resolve();
    const int firstUsed = m_UseMeshMaterialIndex ? std::max(m_MeshMaterialIndex, 0) : 0;
    for (size_t slot = 0; slot < slotColors.size(); ++slot)
    {
        const int subMesh = firstUsed + int(slot);
        Material* material = nullptr;
        if (renderer != nullptr && subMesh < renderer->GetMaterialCount())
            material = PPtr<Material>(renderer->GetMaterial(subMesh)).Resolve();
        slotColors[slot] = material != nullptr ? ShapeSrcMaterialColor(*material) : ColorRGBA32(255, 255, 255, 255);
    }
}

void ShapeModule::UpdateSources(ParticleSystem* system, const Matrix4x4f& matrix)
{
    if (ShapeSrcIsMeshType(type) && meshData == nullptr)
    {
        bool valid = snapshotUseMaterialIndex == m_UseMeshMaterialIndex && snapshotMaterialIndex == m_MeshMaterialIndex &&
                     snapshotUseMeshColors == m_UseMeshColors;
        if (valid)
        {
            if (type == kShapeMeshRenderer)
            {
                MeshRenderer* renderer = m_MeshRenderer.Resolve();
                valid = renderer != nullptr && ShapeSrcRendererMesh(*renderer) == sourceMesh;
            }
            else if (type == kShapeSkinnedMeshRenderer)
            {
                SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Resolve();
                valid = renderer != nullptr && renderer->GetMesh() == sourceMesh;
            }
            else
                valid = m_Mesh.Resolve() == sourceMesh;
        }
        if (!valid)
        {
            sourceMesh = nullptr;
            sourceBounds = AABB();
            snapshotUseMaterialIndex = m_UseMeshMaterialIndex;
            snapshotMaterialIndex = m_MeshMaterialIndex;
            snapshotUseMeshColors = m_UseMeshColors;
        }
        if (sourceMesh == nullptr)
            ResolveMeshSource();
        if (sourceMesh != nullptr)
        {
            meshData = sourceMesh->AcquireSharedMeshData();
            FillSlotColorsFromMaterials();
        }

        // The skinned renderer's pose for this update.
        if (type == kShapeSkinnedMeshRenderer)
            if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Resolve())
            {
                SkinPose::Free(skinPose);
                skinPose = CreateEmissionPose(*renderer, matrix);
            }

        if (totalSize == 0.0f && placementMode != kShapePlacementVertex)
            WarningStringObject(kShapeSrcZeroAreaWarning, system != nullptr ? system->GetInstanceID() : 0);
    }

    Texture2D* texture = m_Texture.Resolve();
    if (texture == sourceTexture)
        return;
    sourceTexture = texture;
    texturePixels.resize_uninitialized(0);
    if (texture == nullptr)
        return;
    // An unreadable texture keeps no pixel data: it stays out of use (the copy stays empty) until
    // "m_Texture" names a readable one.
    if (!texture->IsReadable())
    {
        ErrorStringObject(kShapeSrcUnreadableTexture, texture->GetInstanceID());
        return;
    }
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    if (width <= 0 || height <= 0)
        return;
    const int64_t pixels = int64_t(width) * int64_t(height);
    texturePixels.resize_uninitialized(size_t(pixels));
    if (!texture->GetPixels32(0, texturePixels.data(), pixels))
        texturePixels.resize_uninitialized(0);
}

void ShapeModule::ReleaseFrameSources()
{
    if (meshData != nullptr)
    {
        meshData->Release();
        meshData = nullptr;
    }
    SkinPose::Free(skinPose);
    skinPose = nullptr;
}
