/*
 * Builds the mesh of a sliced or tiled sprite in two phases: layout and counting on the calling
 * thread, then a fill that runs as a job when the job queue exists. GenerateSlicedOrTiled cuts the
 * sprite into sections, counts their quads, sizes the mesh block and passes the fill a block of
 * copied values. Counting and filling both take their tile numbers from SpriteTileCount, so the
 * sized buffers fit what is written. A size that yields no geometry, or too much, gets one
 * stretched quad instead. The mesh reference passed in is released once, by RunTilingJob or by the
 * quad fallback.
 */
#include "Runtime/2D/SpriteTiling.h"

#include <cmath>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The generation job's block, allocated under "TempJobAlloc" and freed by the job.
    struct alignas(16) SpriteTilingJobData
    {
        Vector4f uvRect;
        Vector4f threshold;
        Vector2f spriteSize;
        // Carries the caller's reference, which RunTilingJob releases after the fill.
        SharedMeshData* mesh;
        int32_t drawMode;
        int32_t sectionCount;
        uint8_t adaptive;
        SpriteTilingSection sections[kMaxSpriteTilingSections];
    };

    // One axis of the layout: (source, destination) sizes of the three bands.
    struct AxisBands
    {
        // Index 0 is the low border (left or bottom), 1 the middle, 2 the high border.
        float source[3];
        float destination[3];
        float sourcePosition[3];
        float destinationPosition[3];
        // True only when both sizes are above zero, so a used band can be divided by its source
        // size.
        bool used[3];
    };

    // Splits one axis into border, middle, border. Borders keep their size until they no longer
    // fit, then shrink together: with borders 2 and 2 and a requested size of 2, scale is 0.5, the
    // borders become 1 and 1, and the middle comes out as -2 and is dropped.
    AxisBands LayoutAxis(float spriteSize, float low, float high, float requested)
    {
        // The sign of the requested size is ignored here; ComputeSpriteTilingSections accounts for
        // it in the origin.
        const float extent = std::fabs(requested);
        const float scale = low + high > extent ? extent / (low + high) : 1.0f;
        AxisBands bands;
        bands.source[0] = low;
        bands.destination[0] = low * scale;
        bands.source[1] = spriteSize - low - high;
        bands.destination[1] = extent - low - high;
        bands.source[2] = high;
        bands.destination[2] = high * scale;
        float sourceAt = 0, destinationAt = 0;
        for (int i = 0; i < 3; ++i)
        {
            bands.used[i] = bands.source[i] > 0 && bands.destination[i] > 0;
            bands.sourcePosition[i] = sourceAt;
            bands.destinationPosition[i] = destinationAt;
            // The two positions advance separately and only by positive sizes. A middle squeezed
            // out of the destination still counts in the source, so the high border keeps its
            // place in the texture, while a negative middle cannot pull that border back over the
            // low one.
            if (bands.source[i] > 0)
                sourceAt += bands.source[i];
            if (bands.destination[i] > 0)
                destinationAt += bands.destination[i];
        }
        return bands;
    }

    // Whole tile counts of a section for the guard and the counting (a partial tile is a tile).
    void WholeTileCounts(const SpriteTilingSection& section, int drawMode, bool adaptive, float threshold, float& nx, float& ny)
    {
        nx = SpriteTileCount(section.sourceSize.x, section.destinationSize.x, drawMode, adaptive, threshold);
        ny = SpriteTileCount(section.sourceSize.y, section.destinationSize.y, drawMode, adaptive, threshold);
        nx = std::ceil(nx);
        ny = std::ceil(ny);
    }

    // Replaces whatever sub-meshes the block had with one triangle list starting at its first
    // index and vertex.
    void SetSingleSubMesh(SharedMeshData& mesh, uint32_t vertexCount, uint32_t indexCount)
    {
        SubMesh subMesh;
        subMesh.firstByte = 0;
        subMesh.indexCount = indexCount;
        subMesh.topology = kMeshTopologyTriangles;
        subMesh.baseVertex = 0;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = vertexCount;
        mesh.m_SubMeshes.clear_dealloc();
        mesh.m_SubMeshes.push_back(subMesh);
    }

    // Writes through the channel pointers, so the vertex layout stays the mesh's own concern; z is
    // 0 because the sprite lies in its local XY plane.
    void WriteVertex(SharedMeshData& mesh, uint32_t index, float x, float y, float u, float v)
    {
        const float position[3] = {x, y, 0.0f};
        const float uv[2] = {u, v};
        std::memcpy(mesh.m_VertexData.GetChannelPointer(kShaderChannelVertex, index), position, sizeof position);
        std::memcpy(mesh.m_VertexData.GetChannelPointer(kShaderChannelTexCoord0, index), uv, sizeof uv);
    }

    // One quad over the whole requested size, indices 0 1 3 1 2 3.
    void BuildStretchedQuad(SharedMeshData& mesh, const Vector2f& origin, const Vector2f& size, const Vector4f& uv)
    {
        SpriteRenderData::ResizeSpriteVertices(mesh, 4);
        SpriteRenderData::ResizeSpriteIndices(mesh, 6);
        WriteVertex(mesh, 0, origin.x, origin.y, uv.x, uv.y);
        WriteVertex(mesh, 1, origin.x, origin.y + size.y, uv.x, uv.w);
        WriteVertex(mesh, 2, origin.x + size.x, origin.y + size.y, uv.z, uv.w);
        WriteVertex(mesh, 3, origin.x + size.x, origin.y, uv.z, uv.y);
        static const uint16_t kIndices[6] = {0, 1, 3, 1, 2, 3};
        std::memcpy(mesh.m_IndexBuffer.data(), kIndices, sizeof kIndices);
        SetSingleSubMesh(mesh, 4, 6);
    }

    // The texture-coordinate rectangle of the whole sprite: its two corners through the sprite's UV
    // generation; (0, 0, 1, 1) without a texture.
    Vector4f SpriteUVRect(const Sprite& sprite, const SpriteTilingShape& shape)
    {
        const SpriteRenderData& data = sprite.GetRenderData();
        const Texture2D* texture = data.texture.Resolve();
        if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
            return Vector4f(0, 0, 1, 1);
        // The lower-left and upper-right corners relative to the pivot, as packed XYZ: a 4 by 2
        // sprite with its pivot at (0.5, 0.5) gives (-2, -1) and (2, 1). Hence the strides of 12
        // bytes in and 8 bytes out for two vertices.
        const float corners[6] = {-shape.pivot.x * shape.spriteSize.x, -shape.pivot.y * shape.spriteSize.y, 0.0f,
                                  (1.0f - shape.pivot.x) * shape.spriteSize.x, (1.0f - shape.pivot.y) * shape.spriteSize.y, 0.0f};
        float uvs[4] = {0, 0, 1, 1};
        GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uvs), 8, reinterpret_cast<const uint8_t*>(corners), 12, 2, texture->GetDataWidth(),
                          texture->GetDataHeight(), sprite.GetPivot(), sprite.GetRect(), data.uvTransform, data.textureRect, data.downscaleMultiplier,
                          data.textureRectOffset, data.GetPackingRotation());
        return Vector4f(uvs[0], uvs[1], uvs[2], uvs[3]);
    }

    void RunTilingJob(void* userData)
    {
        SpriteTilingJobData* data = static_cast<SpriteTilingJobData*>(userData);
        FillSpriteTilingGeometry(*data->mesh, data->sections, data->sectionCount, data->drawMode, data->adaptive != 0, data->threshold.x,
                                 data->spriteSize, data->uvRect);
        // The mesh pointer lives in the job block, so the reference has to be released before the
        // block is deleted.
        data->mesh->Release();
        VELTO_DELETE(data, kMemTempJobAlloc);
    }
}

int ComputeSpriteTilingSections(const SpriteTilingShape& shape, const Vector2f& size, SpriteTilingSection out[kMaxSpriteTilingSections])
{
    const AxisBands columns = LayoutAxis(shape.spriteSize.x, shape.border.x, shape.border.z, size.x);
    const AxisBands rows = LayoutAxis(shape.spriteSize.y, shape.border.y, shape.border.w, size.y);
    // Local position of the layout's lower-left corner. Bands always run in the positive
    // direction, so a negative size is added to move the start to the low end: size -4 with pivot
    // 0.25 gives 1 - 4 = -3, covering -3 to 1.
    const Vector2f origin(-shape.pivot.x * size.x + (size.x < 0 ? size.x : 0.0f), -shape.pivot.y * size.y + (size.y < 0 ? size.y : 0.0f));
    int count = 0;
    for (int row = 0; row < 3; ++row)
    {
        if (!rows.used[row])
            continue;
        for (int column = 0; column < 3; ++column)
        {
            if (!columns.used[column])
                continue;
            // Sections are packed without gaps when bands are skipped, so the array position can
            // differ from the cell number kept in index.
            SpriteTilingSection& section = out[count++];
            section.index = column + 3 * row;
            section.sourcePosition = Vector2f(columns.sourcePosition[column], rows.sourcePosition[row]);
            section.sourceSize = Vector2f(columns.source[column], rows.source[row]);
            section.destinationPosition =
                Vector2f(columns.destinationPosition[column] + origin.x, rows.destinationPosition[row] + origin.y);
            section.destinationSize = Vector2f(columns.destination[column], rows.destination[row]);
        }
    }
    return count;
}

// Needs a source size above zero, which the used bands guarantee. In the continuous mode a 5 unit
// destination over a 2 unit source gives 2.5.
float SpriteTileCount(float sourceSize, float destinationSize, int drawMode, bool adaptive, float threshold)
{
    if (drawMode != kSpriteDrawTiled)
        return 1.0f;
    const float ratio = destinationSize / sourceSize;
    if (!adaptive)
        return ratio;  // fractional: the last tile is partial
    const float whole = std::floor(ratio);
    float tiles = whole + (ratio - whole > sourceSize * threshold ? 1.0f : 0.0f);
    // At least one tile, so a destination shorter than its source is still covered and the fill
    // never divides by zero.
    return tiles < 1.0f ? 1.0f : tiles;
}

void CountSpriteTilingGeometry(const SpriteTilingSection* sections, int count, int drawMode, bool adaptive, float threshold, uint32_t& vertices,
                               uint32_t& indices)
{
    // Summed in floating point and truncated after each section.
    vertices = 0;
    indices = 0;
    for (int i = 0; i < count; ++i)
    {
        float nx = 1, ny = 1;
        WholeTileCounts(sections[i], drawMode, adaptive, threshold, nx, ny);
        // WholeTileCounts has rounded partial tiles up, since each needs a full quad: 2.5 by 1
        // tiles count as 3 quads, 12 vertices and 18 indices.
        const double v = double(vertices) + double(nx) * double(ny) * 4.0;
        const double n = double(indices) + double(nx) * double(ny) * 6.0;
        // Anything past the 32-bit range is over the limit anyway.
        vertices = v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
        // Saturating keeps the conversion from double within range, and the saturated total still
        // fails the limit check in GenerateSlicedOrTiled.
        indices = n >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(n);
    }
}

// Walks the sections in order and appends four vertices and six indices for each tile. The mesh
// must already be sized from CountSpriteTilingGeometry with the same sections, mode and threshold.
void FillSpriteTilingGeometry(SharedMeshData& mesh, const SpriteTilingSection* sections, int count, int drawMode, bool adaptive, float threshold,
                              const Vector2f& spriteSize, const Vector4f& uvRect)
{
    const uint32_t vertexCapacity = mesh.m_VertexData.GetVertexCount();
    // The index buffer is sized in bytes and each index takes two.
    const uint32_t indexCapacity = uint32_t(mesh.m_IndexBuffer.size() / 2);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.m_IndexBuffer.data());
    uint32_t m = 0, j = 0;
    for (int s = 0; s < count; ++s)
    {
        const SpriteTilingSection& section = sections[s];
        // When not tiled, the single tile is the whole destination, so the section stretches.
        Vector2f tile = section.destinationSize;
        float nx = 1, ny = 1;
        if (drawMode == kSpriteDrawTiled)
        {
            nx = SpriteTileCount(section.sourceSize.x, section.destinationSize.x, drawMode, adaptive, threshold);
            ny = SpriteTileCount(section.sourceSize.y, section.destinationSize.y, drawMode, adaptive, threshold);
            // Adaptive tiles are resized to fill the section exactly: 5 units over 2 tiles makes
            // each 2.5. Continuous tiles keep the source size and the last one is cut.
            tile = adaptive ? Vector2f(section.destinationSize.x / nx, section.destinationSize.y / ny) : section.sourceSize;
        }
        const uint32_t tiles = uint32_t(std::ceil(nx)) * uint32_t(std::ceil(ny));
        // Checked before the section writes anything, with 64-bit sums that cannot wrap. On
        // failure the sections already written stay and the rest are left unfilled.
        if (uint64_t(m) + uint64_t(tiles) * 4 > vertexCapacity || uint64_t(j) + uint64_t(tiles) * 6 > indexCapacity)
        {
            ErrorStringFormat("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int(vertexCapacity), int(indexCapacity),
                              int(m + tiles * 4), int(j + tiles * 6));
            return;
        }
        // The section's texture coordinates.
        const float du = uvRect.z - uvRect.x, dv = uvRect.w - uvRect.y;
        // Maps the section's source rectangle into the sprite's UV rectangle by proportion: a left
        // border of 1 on a sprite 4 wide, with u from 0 to 1, spans 0 to 0.25.
        const float au = uvRect.x + section.sourcePosition.x / spriteSize.x * du;
        const float av = uvRect.y + section.sourcePosition.y / spriteSize.y * dv;
        const float bu = uvRect.x + (section.sourcePosition.x + section.sourceSize.x) / spriteSize.x * du;
        const float bv = uvRect.y + (section.sourcePosition.y + section.sourceSize.y) / spriteSize.y * dv;
        // Runs once per started tile, matching the rounded-up count: 2.5 gives rows 0, 1 and 2.
        for (int r = 0; float(r) < ny; ++r)
        {
            // Fraction of the tile that is shown; for 2.5 rows the last one gets 0.5. The position
            // and the texture coordinate are both cut by it, so a partial tile is cropped, not
            // squashed.
            const float h = ny - float(r) > 1.0f || adaptive ? 1.0f : ny - float(r);
            const float y0 = section.destinationPosition.y + float(r) * tile.y;
            const float y1 = section.destinationPosition.y + (float(r) + h) * tile.y;
            const float topV = bv * h + av * (1.0f - h);
            for (int c = 0; float(c) < nx; ++c)
            {
                const float w = nx - float(c) > 1.0f || adaptive ? 1.0f : nx - float(c);
                const float x0 = section.destinationPosition.x + float(c) * tile.x;
                const float x1 = section.destinationPosition.x + (float(c) + w) * tile.x;
                const float rightU = bu * w + au * (1.0f - w);
                WriteVertex(mesh, m + 0, x0, y0, au, av);
                WriteVertex(mesh, m + 1, x1, y0, rightU, av);
                WriteVertex(mesh, m + 2, x1, y1, rightU, topV);
                WriteVertex(mesh, m + 3, x0, y1, au, topV);
                // Fits in 16 bits because the vertex limit is 65,534: whole quads end at 65,532
                // vertices, so the highest index is 65,531.
                const uint16_t base = uint16_t(m);
                // Vertices go round from the lower left by way of the lower right, unlike in
                // BuildStretchedQuad, so the index order differs to give the same clockwise
                // winding.
                const uint16_t quad[6] = {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)};
                std::memcpy(indices + j, quad, sizeof quad);
                m += 4;
                j += 6;
            }
        }
    }
}

int GenerateSlicedOrTiled(JobFence& fence, SharedMeshData* mesh, const Vector2f& size, int drawMode, bool adaptive, const Sprite& sprite,
                          float threshold)
{
    // Converts texels to local units: at 100 pixels per unit, a 200 texel width becomes 2 units.
    const float unitsPerTexel = 1.0f / sprite.GetPixelsToUnits();
    SpriteTilingShape shape;
    shape.spriteSize = Vector2f(sprite.GetRect().width * unitsPerTexel, sprite.GetRect().height * unitsPerTexel);
    const Vector4f& border = sprite.GetBorder();
    shape.border = Vector4f(border.x * unitsPerTexel, border.y * unitsPerTexel, border.z * unitsPerTexel, border.w * unitsPerTexel);
    shape.pivot = sprite.GetPivot();

    SpriteTilingJobData* data = VELTO_NEW(SpriteTilingJobData, kMemTempJobAlloc);
    data->sectionCount = ComputeSpriteTilingSections(shape, size, data->sections);
    uint32_t vertices = 0, indices = 0;
    CountSpriteTilingGeometry(data->sections, data->sectionCount, drawMode, adaptive, threshold, vertices, indices);
    // Worked out before scheduling because it reads the sprite and resolves its texture; the job
    // gets only the resulting numbers and never touches the sprite.
    const Vector4f uvRect = SpriteUVRect(sprite, shape);
    // The vertex limit is the one that bites: 16,383 tiles need 65,532 vertices and pass, 16,384
    // need 65,536 and fall back. Zero counts, as for a size of 0, take the same path without an
    // error.
    if (vertices < 1 || vertices > kMaxSpriteTilingVertices || indices < 1 || indices > kMaxSpriteTilingIndices)
    {
        if (vertices != 0 && indices != 0)
            ErrorStringFormat("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", int(vertices),
                              int(indices));
        BuildStretchedQuad(*mesh, Vector2f(-shape.pivot.x * size.x, -shape.pivot.y * size.y), size, uvRect);
        // No job will run, so the reference taken over from the caller and the job block are both
        // given up here.
        mesh->Release();
        VELTO_DELETE(data, kMemTempJobAlloc);
        return 0;
    }
    // Sizing and the sub-mesh come before scheduling, so the job only writes contents into buffers
    // that no longer change size.
    SpriteRenderData::ResizeSpriteVertices(*mesh, vertices);
    SpriteRenderData::ResizeSpriteIndices(*mesh, indices);
    SetSingleSubMesh(*mesh, vertices, indices);
    data->uvRect = uvRect;
    // The threshold is repeated in all four components; RunTilingJob reads x.
    data->threshold = Vector4f(threshold, threshold, threshold, threshold);
    data->spriteSize = shape.spriteSize;
    data->mesh = mesh;
    data->drawMode = drawMode;
    data->adaptive = adaptive ? 1 : 0;
    if (!IsJobQueueCreated())
    {
        // Without the job system (tools, early start-up) the fill runs here.
        RunTilingJob(data);
        return 0;
    }
    // From here the job owns the block and the mesh reference and may already have freed them, so
    // neither may be used after this call.
    ScheduleJob(fence, &RunTilingJob, data);
    return 1;
}
