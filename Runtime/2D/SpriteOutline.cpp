/*
 * Turns a texture rectangle into outline paths and writes the results the caller asked for through
 * non-null pointers. The rectangle is first widened to whole texels, and paths, bounds and
 * vertices are worked out in texels of that crop, with (u, v) as the pivot. The paths come either
 * from the caller's own outlines or from reading and tracing the pixels, and both sources feed the
 * same triangulation and bounds code. An early return leaves the outputs not yet reached as they
 * were.
 */
#include "Runtime/2D/SpriteOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/2D/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
    constexpr uint32_t kSpriteMeshChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

    // Reads the crop's pixels (w x h, RGBA32) out of mip 0 of the texture.
    bool ReadCroppedPixels(Texture2D& texture, int x0, int y0, int w, int h, dynamic_array<uint8_t>& cropped)
    {
        const int textureWidth = texture.GetDataWidth(), textureHeight = texture.GetDataHeight();
        const size_t texels = size_t(textureWidth) * size_t(textureHeight);
        dynamic_array<ColorRGBA32> all(kMemTempAlloc);
        all.resize_uninitialized(texels);
        // The size test catches an allocation that fell short before the whole mip is written into
        // the buffer.
        if (all.size() != texels || !texture.GetPixels32(0, all.data(), int64_t(texels)))
            return false;
        const size_t bytes = size_t(w) * size_t(h) * 4;
        cropped.resize_uninitialized(bytes);
        if (cropped.size() != bytes)
            return false;
        if (bytes == 0)
            return true;
        // Copied row by row, because rows are w texels apart in the crop but textureWidth apart in
        // the source. The source offset counts ColorRGBA32 elements and the destination counts
        // bytes. In a texture 64 wide, x0 = 2 and y0 = 3 start at element 194.
        for (int y = 0; y < h; ++y)
            std::memcpy(cropped.data() + size_t(y) * size_t(w) * 4, all.data() + size_t(y0 + y) * size_t(textureWidth) + size_t(x0),
                        size_t(w) * 4);
        return true;
    }

    // Writes the triangles into the sprite mesh: positions in world units, the indices in reverse
    // order. False (mesh untouched) when the memory could not be had.
    bool WriteMesh(SharedMeshData& mesh, const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices, float u, float v,
                   float pixelsPerUnit)
    {
        const uint32_t count = uint32_t(vertices.size());
        const uint32_t present = mesh.m_VertexData.GetChannelMask();
        // The first mask holds the sprite channels the mesh lacks, the second the channels it
        // carries beyond them.
        mesh.m_VertexData.Resize(count, kSpriteMeshChannels & ~present, present & ~kSpriteMeshChannels, kDefaultStreamLayout,
                                 kDefaultChannelFormats);
        if (mesh.m_VertexData.GetVertexCount() != count || mesh.m_VertexData.GetChannelPointer(kShaderChannelVertex) == nullptr)
            return false;
        const size_t indexBytes = indices.size() * sizeof(uint16_t);
        mesh.m_IndexBuffer.resize_uninitialized(indexBytes);
        if (mesh.m_IndexBuffer.size() != indexBytes)
            return false;
        for (uint32_t k = 0; k < count; ++k)
        {
            // With u = 8 and 100 pixels per unit, x = 16 becomes 0.08. pixelsPerUnit must not be
            // 0.
            const float position[3] = {(vertices[k].x - u) / pixelsPerUnit, (vertices[k].y - v) / pixelsPerUnit, 0.0f};
            std::memcpy(mesh.m_VertexData.GetChannelPointer(kShaderChannelVertex, k), position, sizeof(position));
        }
        uint8_t* out = mesh.m_IndexBuffer.data();
        // Reading the list from its end flips the winding of the triangles: 0 1 2, 3 4 5 is stored
        // as 5 4 3, 2 1 0.
        for (size_t i = 0; i < indices.size(); ++i)
            std::memcpy(out + i * 2, &indices[indices.size() - 1 - i], 2);
        mesh.m_IndexFormat = kIndexFormat16;
        return true;
    }
}

void GenerateSpriteOutline(Texture2D& texture, const Rectf& rect, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection,
                           unsigned extrude, SpriteOutlineSimplification simplification, bool isPolygon, float pixelsPerUnit, float detail,
                           SpriteOutlineList* outlines, SharedMeshData* mesh, Rectf* bounds, Vector4f* uvTransform)
{
    // The crop: whole texels around the rectangle, inside the texture.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    const int textureWidth = texture.GetDataWidth(), textureHeight = texture.GetDataHeight();
    const float left = std::floor(rect.x), bottom = std::floor(rect.y);
    const float right = std::ceil(rect.x + rect.width), top = std::ceil(rect.y + rect.height);
    // An overshoot of up to one texel at the right or top is tolerated and cut off by the min
    // below; left and bottom get no such slack. The finite check has to come before the casts,
    // since converting NaN to int is undefined. For x = 10.2 and width 5.5 the crop runs from 10
    // to 16, so w = 6.
    if (left < 0 || bottom < 0 || right > float(textureWidth) + 1 || top > float(textureHeight) + 1 || right < left || top < bottom)
        return;
    const int x0 = int(left), y0 = int(bottom);
    const int x1 = std::min(int(right), textureWidth), y1 = std::min(int(top), textureHeight);
    const int w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);

    // For x = 10, width 6 and offset 1, u is 3 + 1 = 4, and the transform below holds 4 + 10 = 14,
    // the same point in texels of the texture.
    const float u = float(w) / 2 + offset.x - (rect.x - float(x0));
    const float v = float(h) / 2 + offset.y - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, u + rect.x, pixelsPerUnit, v + rect.y);

    std::vector<OutlinePath> paths;
    if (outlines != nullptr && !outlines->empty())
    {
        for (const dynamic_array<Vector2f>& outline : *outlines)
        {
            OutlinePath path;
            path.width = w;
            path.height = h;
            path.points.resize(outline.size());
            for (size_t i = 0; i < outline.size(); ++i)
            {
                // Supplied points are measured from the crop's centre, so only w / 2 is added: at
                // w = 16, x = -8 becomes 0.
                path.points[i].x = outline[i].x + float(w) / 2;
                path.points[i].y = outline[i].y + float(h) / 2;
            }
            ComputeOutlineBounds(path);
            paths.push_back(std::move(path));
        }
    }
    else
    {
        dynamic_array<uint8_t> pixels(kMemTempAlloc);
        if (!ReadCroppedPixels(texture, x0, y0, w, h, pixels))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
            return;
        }
        // Detail and reduction run in opposite directions: 0.25 gives 0.75, and a detail above 1
        // gives 0. A negative detail stays negative, which makes GenerateOutlinePaths derive the
        // reduction itself.
        const float reduction = detail >= 0 ? 1 - std::min(detail, 1.0f) : detail;
        if (!GenerateOutlinePaths(pixels.data(), w, h, alphaTolerance, holeDetection, extrude, int(simplification), reduction, 1.0f, paths))
            return;
        if (outlines != nullptr)
        {
            outlines->resize(paths.size());
            for (size_t i = 0; i < paths.size(); ++i)
            {
                // Thinning works on a copy, so points dropped from the list still take part in the
                // triangulation below.
                std::vector<OutlinePoint> points = paths[i].points;
                ThinOutline(points);
                dynamic_array<Vector2f>& out = (*outlines)[i];
                out.clear();
                for (const OutlinePoint& p : points)
                    out.push_back(Vector2f(p.x - u, p.y - v));
            }
        }
    }

    if (mesh != nullptr)
    {
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        const bool made = TessellateOutlines(paths, !isPolygon, vertices, indices) && !indices.empty() &&
                          WriteMesh(*mesh, vertices, indices, u, v, pixelsPerUnit);
        // The sub-mesh is appended on failure too, with both counts 0. Sub-meshes already in the
        // mesh stay in front of it.
        SubMesh subMesh;
        subMesh.firstByte = 0;
        subMesh.indexCount = made ? uint32_t(indices.size()) : 0;
        subMesh.topology = kMeshTopologyTriangles;
        subMesh.baseVertex = 0;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = made ? uint32_t(vertices.size()) : 0;
        mesh->m_SubMeshes.push_back(subMesh);
    }

    if (bounds != nullptr)
    {
        if (paths.empty())
            *bounds = Rectf(0, 0, float(w), float(h));
        else
        {
            // These bounds are already clamped to the crop. For traced paths they date from before
            // simplification, so they can differ from the extent of the final points.
            float minX = paths[0].minX, minY = paths[0].minY, maxX = paths[0].maxX, maxY = paths[0].maxY;
            for (const OutlinePath& path : paths)
            {
                minX = std::min(minX, path.minX);
                minY = std::min(minY, path.minY);
                maxX = std::max(maxX, path.maxX);
                maxY = std::max(maxY, path.maxY);
            }
            *bounds = Rectf(minX, minY, maxX - minX, maxY - minY);
        }
    }
}
