// Copies a finished layout into a cached generator's mesh: positions, colours and first texture
// coordinates of at most 65,532 vertices, one sub-mesh per material of the layout (a material
// without characters keeps an empty sub-mesh), bounds from the generator's rectangle, and the
// layout's cursor positions.
#include <algorithm>

#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // 65,532 is 16,383 quads of four vertices, so the highest vertex index, 65,531, still fits the
    // layout's 16-bit indices.
    constexpr uint32_t kMaxTextMeshVertices = 65532;
    constexpr int kHideAndDontSave = 61;

    Mesh* CreateTextMesh()
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->Reset();
        mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(kHideAndDontSave);
        mesh->MarkDynamic();
        return mesh;
    }
}

void FillTextMesh(const TextGenerationState& layout, TextMeshGenerator& holder)
{
    Mesh* mesh = holder.m_Mesh;
    if (mesh == nullptr)
        mesh = holder.m_Mesh = CreateTextMesh();
    else
        mesh->Clear(true);

    const dynamic_array<UIVertex>& vertices = layout.GetVertices();
    // The count is held between 0 and the number of vertices really in the array, then cut at the
    // limit. A layout that reports 8 vertices over an array of 4 gives 4.
    const uint32_t n = uint32_t(std::min<size_t>(std::min<size_t>(size_t(std::max(layout.GetVertexCount(), 0)), vertices.size()), kMaxTextMeshVertices));
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint8_t> colors(kMemTempAlloc);
    dynamic_array<float> uvs(kMemTempAlloc);
    // Left uninitialised because the loop below writes each element: for n = 4 that is 4
    // positions, 16 colour bytes and 8 texture coordinates. A channel added here must be filled
    // there as well.
    positions.resize_uninitialized(n);
    colors.resize_uninitialized(size_t(n) * 4);
    uvs.resize_uninitialized(size_t(n) * 2);
    for (uint32_t i = 0; i < n; ++i)
    {
        const UIVertex& v = vertices[i];
        positions[i] = v.position;
        colors[i * 4 + 0] = v.color.r;
        colors[i * 4 + 1] = v.color.g;
        colors[i * 4 + 2] = v.color.b;
        colors[i * 4 + 3] = v.color.a;
        uvs[i * 2 + 0] = v.uv0.x;
        uvs[i * 2 + 1] = v.uv0.y;
    }
    (void)mesh->SetVertices(positions.data(), n);  // no indices yet: never refused
    mesh->SetColors32(colors.data(), n);
    mesh->SetUVs(0, uvs.data(), 2, n);

    // Triangles of cut-off vertices are dropped with them.
    const int materialCount = std::max(layout.GetMaterialCount(), 0);
    mesh->SetSubMeshCount(size_t(materialCount), false);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    for (int material = 0; material < materialCount; ++material)
    {
        const dynamic_array<uint16_t>& source = layout.GetIndices(material);
        if (source.empty())
            continue;
        indices.clear();
        // An incomplete triangle at the end is ignored: with 7 indices the loop takes t = 0 and t
        // = 3 and stops at 6.
        for (size_t t = 0; t + 2 < source.size(); t += 3)
            if (source[t] < n && source[t + 1] < n && source[t + 2] < n)
            {
                indices.push_back(source[t]);
                indices.push_back(source[t + 1]);
                indices.push_back(source[t + 2]);
            }
        // The sub-mesh number is the material number, so a material left without triangles is
        // skipped but not closed up; the later ones would otherwise draw with the wrong material.
        if (!indices.empty())
            (void)mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(material), 0, false, 0);  // checked above
    }

    const Rectf& r = holder.m_Rect;
    // The box is given as centre and half size: a rectangle at x = 0 with width 10 gives centre 5
    // and extent 5. The text is flat, so its depth is 0.
    mesh->SetLocalAABB(AABB(Vector3f(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f), Vector3f(r.width * 0.5f, r.height * 0.5f, 0.0f)));
    mesh->NotifyMeshModified(~0u, true);

    // Cursor positions are taken whole, even when vertices were cut above.
    holder.m_CursorPositions = layout.GetCursorPositions();
}
