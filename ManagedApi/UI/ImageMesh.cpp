/*
 * Turns a sprite's measurements, the image's settings and its rect into vertices and triangles,
 * and maps points of the rect back into the sprite. ImageSpriteDataOf gathers the measurements for
 * one image type, so the same type has to be in the settings given to GenerateImageMesh, which
 * picks the generator. Each generator clears the vertex helper before it adds its quads, so one
 * call's geometry replaces whatever the helper held. Drawing and mapping both take their borders
 * from ImageAdjustedBorders and so agree on where a border ends. No state is kept here between
 * calls.
 */
#include "ManagedApi/UI/ImageMesh.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // 65000 vertices over 4 a tile; less the 4 corner tiles when only the edges are drawn.
        constexpr double kImageMaxTiles = 16250.0;
        constexpr double kImageMaxEdgeTiles = 16246.0;
        constexpr double kImageMaxVertices = 65000.0;

        // A tile count from a quotient of spans. A quotient that is no number or infinite (a zero span
        // over a zero tile) counts no tiles; a finite one beyond what any mesh could take saturates,
        // and the vertex budget then enlarges the tiles.
        int64_t ImageTileCount(double value)
        {
            // The callers divide floats, so a zero tile size arrives here as infinity or NaN, and
            // converting either to an integer is undefined in C++.
            if (!std::isfinite(value))
                return 0;
            constexpr double kLimit = 4503599627370496.0;  // 2^52
            // Casting a double beyond the range of int64_t is undefined too, so the count stops
            // well inside it. The callers multiply counts as doubles, so two saturated counts do
            // not overflow either.
            if (value > kLimit)
                return int64_t(kLimit);
            if (value < -kLimit)
                return -int64_t(kLimit);
            // The cast drops any fraction, but the callers have already rounded with ceil or
            // floor, so the value is whole here.
            return int64_t(value);
        }

        // Tile k of a span from `start` to `end` in tiles of `size`: its edges, the last tile cut back
        // to the span's end, and the uv at its far edge (`uvEnd`, or where the cut falls).
        struct ImageTileEdges
        {
            float from;
            float to;
            // Only the far uv is kept, because a tile's near edge uses the uv the span starts
            // with, whether or not the tile is cut.
            float uvTo;
        };
        ImageTileEdges ImageTile(int64_t k, float start, float end, float size, float uvStart, float uvEnd)
        {
            // Both edges are computed from k rather than by adding up sizes, so rounding errors do
            // not pile up and tile k ends at exactly the value where tile k + 1 begins, leaving no
            // gap.
            ImageTileEdges tile{start + float(k) * size, start + float(k + 1) * size, uvEnd};
            if (tile.to > end)
            {
                // The uv is cut in the same proportion as the tile, and must be worked out while
                // `to` still holds the uncut edge. With tiles of 10 over a span of 0 to 25, tile 2
                // runs from 20 to 30, so half of it is left: uvTo falls midway between uvStart and
                // uvEnd, and `to` becomes 25.
                tile.uvTo = uvStart + (uvEnd - uvStart) * (end - tile.from) / (tile.to - tile.from);
                tile.to = end;
            }
            return tile;
        }

        // Adds an axis-aligned quad from two opposite corners, in the corner order the radial cut
        // also uses: lower-left, upper-left, upper-right, lower-right.
        void AddImageQuad(VertexHelper* toFill, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
        {
            // Triangle indices count from the start of the whole mesh, so the vertex count has to
            // be read before the quad's own four vertices are added.
            const int32_t start = VertexHelper_get_vertexCount(toFill);
            VertexHelper_AddVertex(toFill, Vector3{posMin.x, posMin.y, 0.0f}, color, Vector2{uvMin.x, uvMin.y});
            VertexHelper_AddVertex(toFill, Vector3{posMin.x, posMax.y, 0.0f}, color, Vector2{uvMin.x, uvMax.y});
            VertexHelper_AddVertex(toFill, Vector3{posMax.x, posMax.y, 0.0f}, color, Vector2{uvMax.x, uvMax.y});
            VertexHelper_AddVertex(toFill, Vector3{posMax.x, posMin.y, 0.0f}, color, Vector2{uvMax.x, uvMin.y});
            VertexHelper_AddTriangle(toFill, start, start + 1, start + 2);
            VertexHelper_AddTriangle(toFill, start + 2, start + 3, start);
        }
        // Takes the four corners as they are, because a radial cut can leave a quad that is no
        // longer a rectangle. The z of the uvs is dropped.
        void AddImageQuad(VertexHelper* toFill, const Vector3* positions, Color32 color, const Vector3* uvs)
        {
            const int32_t start = VertexHelper_get_vertexCount(toFill);
            for (int i = 0; i < 4; ++i)
                VertexHelper_AddVertex(toFill, positions[i], color, Vector2{uvs[i].x, uvs[i].y});
            VertexHelper_AddTriangle(toFill, start, start + 1, start + 2);
            VertexHelper_AddTriangle(toFill, start + 2, start + 3, start);
        }
        // Moves a point measured from the rect's lower-left corner into the space the rect itself
        // is given in.
        Vector2 OffsetInRect(Vector2 p, Rect rect) { return Vector2{p.x + rect.x, p.y + rect.y}; }

        void GenerateSimpleSprite(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshFrame& frame, bool preserveAspect)
        {
            // The drawn area comes packed as x left, y bottom, z right, w top, the same layout as
            // the outer uv, so corners and uvs pair up by component.
            const Vector4 v = ImageDrawingDimensions(sprite, frame, preserveAspect);
            const Vector4 uv = sprite.outerUV;
            const Color32 color = frame.color;
            VertexHelper_Clear(toFill);
            VertexHelper_AddVertex(toFill, Vector3{v.x, v.y, 0.0f}, color, Vector2{uv.x, uv.y});
            VertexHelper_AddVertex(toFill, Vector3{v.x, v.w, 0.0f}, color, Vector2{uv.x, uv.w});
            VertexHelper_AddVertex(toFill, Vector3{v.z, v.w, 0.0f}, color, Vector2{uv.z, uv.w});
            VertexHelper_AddVertex(toFill, Vector3{v.z, v.y, 0.0f}, color, Vector2{uv.z, uv.y});
            VertexHelper_AddTriangle(toFill, 0, 1, 2);
            VertexHelper_AddTriangle(toFill, 2, 3, 0);
        }

        // Cuts the sprite into a 3 by 3 grid: corner cells keep the border size, edge cells
        // stretch along one axis and the centre stretches along both.
        void GenerateSlicedSprite(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshSettings& settings, const ImageMeshFrame& frame)
        {
            if (!ImageSpriteHasBorder(sprite))
            {
                // Without a border there is nothing to slice, so the whole sprite is stretched
                // over the rect. The aspect setting is passed as false and so has no effect on a
                // sliced image.
                GenerateSimpleSprite(toFill, sprite, frame, false);
                return;
            }
            const float ppu = settings.pixelsPerUnit;
            const Rect rect = frame.adjustedRect;
            const Vector4 b = sprite.border;
            // Dividing by the pixels per unit turns sprite pixels into the rect's units: a border
            // of 10 pixels at 2 pixels per unit is 5 units wide, before any adjustment to the
            // rect.
            const Vector4 a = ImageAdjustedBorders(Vector4{b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu}, rect, frame.baseRect);
            const Vector4 p{sprite.padding.x / ppu, sprite.padding.y / ppu, sprite.padding.z / ppu, sprite.padding.w / ppu};
            // Each entry holds one vertical cut line in x and one horizontal cut line in y, from
            // the padded outer edge through the two border lines to the other padded edge. Cell
            // (x, y) takes its x from entries x and x + 1 and its y from entries y and y + 1; the
            // uvs below are indexed the same way.
            const Vector2 positions[4] = {
                OffsetInRect(Vector2{p.x, p.y}, rect),
                OffsetInRect(Vector2{a.x, a.y}, rect),
                OffsetInRect(Vector2{rect.width - a.z, rect.height - a.w}, rect),
                OffsetInRect(Vector2{rect.width - p.z, rect.height - p.w}, rect),
            };
            const Vector4 outer = sprite.outerUV;
            const Vector4 inner = sprite.innerUV;
            const Vector2 uvs[4] = {{outer.x, outer.y}, {inner.x, inner.y}, {inner.z, inner.w}, {outer.z, outer.w}};
            VertexHelper_Clear(toFill);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                {
                    // Leaving out the middle cell gives a hollow frame of 8 quads, 32 vertices
                    // instead of 36.
                    if (!settings.fillCenter && x == 1 && y == 1)
                        continue;
                    AddImageQuad(toFill, Vector2{positions[x].x, positions[y].y}, Vector2{positions[x + 1].x, positions[y + 1].y}, frame.color,
                            Vector2{uvs[x].x, uvs[y].y}, Vector2{uvs[x + 1].x, uvs[y + 1].y});
                }
        }

        void LogTooManyTiles(managed::Object* context)
        {
            std::string name;
            // The name is read only when the context is not null and converts to true as an engine
            // object; otherwise the message carries an empty name.
            if (context != nullptr && Object_op_Implicit(static_cast<Object*>(context)))
            {
                char* text = managed::StringToUtf8(Object_get_name(static_cast<Object*>(context)));
                // The std::string takes its own copy, so the converted text can be freed right
                // after.
                name = text;
                managed::FreeText(text);
            }
            std::string message = ImageTooManyTilesFormat();
            // The format has to contain "{0}": if it were missing, find would return npos and
            // replace would throw std::out_of_range.
            const size_t at = message.find("{0}");
            message.replace(at, 3, name);
            Debug_LogErrorContext(managed::StringNew(message.c_str()), context);
        }

        // Repeats the sprite's centre over the area inside the borders, and repeats the border
        // strips along the edges. It either builds a quad for each tile or, where the texture can
        // repeat by itself, a single quad. The context is used only for the log message.
        void GenerateTiledSprite(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshSettings& settings, const ImageMeshFrame& frame,
                           managed::Object* context)
        {
            const Vector4 outer = sprite.outerUV;
            const Vector4 inner = sprite.innerUV;
            const float ppu = settings.pixelsPerUnit;
            const Rect rect = frame.adjustedRect;
            const Color32 color = frame.color;
            // A tile is the sprite without its borders, in rect units: a sprite 64 pixels wide
            // with borders of 8 and 8 at 2 pixels per unit gives tiles 24 wide.
            float tileWidth = (sprite.rect.width - sprite.border.x - sprite.border.z) / ppu;
            float tileHeight = (sprite.rect.height - sprite.border.y - sprite.border.w) / ppu;
            const Vector4 b = sprite.border;
            const Vector4 border = ImageAdjustedBorders(Vector4{b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu}, rect, frame.baseRect);
            const Vector2 uvMin{inner.x, inner.y};
            const Vector2 uvMax{inner.z, inner.w};
            // These four bounds are measured from the rect's lower-left corner, not in the rect's
            // own space; the lambda `at` adds the rect's position when a vertex is made.
            const float xMin = border.x;
            const float xMax = rect.width - border.z;
            const float yMin = border.y;
            const float yMax = rect.height - border.w;
            // Clearing comes before the early returns below, so an image with neither border nor
            // centre to draw ends up empty instead of keeping old geometry.
            VertexHelper_Clear(toFill);
            // A sprite whose borders take up its whole width leaves no centre to repeat, so one
            // tile is stretched over the span. If the span is zero as well, the later division
            // gives NaN and ImageTileCount returns 0.
            if (tileWidth <= 0.0f)
                tileWidth = xMax - xMin;
            if (tileHeight <= 0.0f)
                tileHeight = yMax - yMin;
            const bool hasBorder = ImageSpriteHasBorder(sprite);
            const bool fillCenter = settings.fillCenter;
            const auto at = [&rect](float x, float y) { return Vector2{x + rect.x, y + rect.y}; };

            // Texture wrapping repeats the whole texture, so it cannot repeat just the inside of a
            // border or one sprite of a packed texture. Those cases, and textures that do not wrap
            // by repeating, need a real quad for each tile.
            if (hasBorder || sprite.packed || sprite.wrapMode != 0)
            {
                int64_t nW = 0;
                int64_t nH = 0;
                if (fillCenter)
                {
                    nW = ImageTileCount(std::ceil(double((xMax - xMin) / tileWidth)));
                    nH = ImageTileCount(std::ceil(double((yMax - yMin) / tileHeight)));
                    // Each tile costs 4 vertices, and a border adds one more tile on every side:
                    // 200 by 100 tiles with a border make 202 * 102 * 4 = 82416, which is over the
                    // budget. The sum is done in double because saturated counts would overflow an
                    // integer product.
                    const double estimate = hasBorder ? (double(nW) + 2.0) * (double(nH) + 2.0) * 4.0 : double(nW) * double(nH) * 4.0;
                    if (estimate > kImageMaxVertices)
                    {
                        LogTooManyTiles(context);
                        const double ratio = hasBorder ? (double(nW) + 2.0) / (double(nH) + 2.0) : double(nW) / double(nH);
                        double across = std::sqrt(kImageMaxTiles / ratio);
                        double down = ratio * across;
                        if (hasBorder)
                        {
                            across -= 2.0;
                            down -= 2.0;
                        }
                        // Rounding down keeps the result inside the budget. With 300 by 300 tiles
                        // and no border both values are about 127.5, so 127 by 127 tiles remain,
                        // which take 64516 vertices.
                        nW = ImageTileCount(std::floor(across));
                        nH = ImageTileCount(std::floor(down));
                        // The tile size has to follow the new count, so that fewer, larger tiles
                        // still reach exactly to the end of the span.
                        tileWidth = (xMax - xMin) / float(nW);
                        tileHeight = (yMax - yMin) / float(nH);
                    }
                }
                else if (hasBorder)
                {
                    nW = ImageTileCount(std::ceil(double((xMax - xMin) / tileWidth)));
                    nH = ImageTileCount(std::ceil(double((yMax - yMin) / tileHeight)));
                    // Only the frame is drawn here: each column adds a quad at the bottom and the
                    // top, each row one at the left and the right, and the 4 corners are the 2
                    // inside the brackets, doubled.
                    const double estimate = (double(nH) + double(nW) + 2.0) * 2.0 * 4.0;
                    if (estimate > kImageMaxVertices)
                    {
                        LogTooManyTiles(context);
                        const double ratio = double(nW) / double(nH);
                        // The two new counts add up to 16246 / 2 = 8123, and (8123 + 2) * 8 is
                        // exactly 65000 vertices. With 5000 by 5000 tiles each count becomes 4061
                        // after rounding down.
                        const double across = kImageMaxEdgeTiles / (2.0 * (ratio + 1.0));
                        const double down = ratio * across;
                        nW = ImageTileCount(std::floor(across));
                        nH = ImageTileCount(std::floor(down));
                        tileWidth = (xMax - xMin) / float(nW);
                        tileHeight = (yMax - yMin) / float(nH);
                    }
                }
                else
                    return;

                if (fillCenter)
                {
                    for (int64_t j = 0; j < nH; ++j)
                    {
                        const ImageTileEdges row = ImageTile(j, yMin, yMax, tileHeight, uvMin.y, uvMax.y);
                        for (int64_t i = 0; i < nW; ++i)
                        {
                            const ImageTileEdges column = ImageTile(i, xMin, xMax, tileWidth, uvMin.x, uvMax.x);
                            // Each tile starts again at the inner uv's low corner. Only tiles that
                            // cross the far edge get a smaller far uv, so they show part of the
                            // sprite instead of a squeezed copy.
                            AddImageQuad(toFill, at(column.from, row.from), at(column.to, row.to), color, uvMin, Vector2{column.uvTo, row.uvTo});
                        }
                    }
                }
                if (hasBorder)
                {
                    for (int64_t j = 0; j < nH; ++j)
                    {
                        // The same row and column edges as for the centre tiles are used, so the
                        // repeated border strips line up with the tiles beside them, including the
                        // cut last one.
                        const ImageTileEdges row = ImageTile(j, yMin, yMax, tileHeight, uvMin.y, uvMax.y);
                        AddImageQuad(toFill, at(0.0f, row.from), at(xMin, row.to), color, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, row.uvTo});
                        AddImageQuad(toFill, at(xMax, row.from), at(rect.width, row.to), color, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, row.uvTo});
                    }
                    for (int64_t i = 0; i < nW; ++i)
                    {
                        const ImageTileEdges column = ImageTile(i, xMin, xMax, tileWidth, uvMin.x, uvMax.x);
                        AddImageQuad(toFill, at(column.from, 0.0f), at(column.to, yMin), color, Vector2{uvMin.x, outer.y}, Vector2{column.uvTo, uvMin.y});
                        AddImageQuad(toFill, at(column.from, yMax), at(column.to, rect.height), color, Vector2{uvMin.x, uvMax.y}, Vector2{column.uvTo, outer.w});
                    }
                    // The corners are drawn once, each from the matching corner between the outer
                    // and inner uv, and do not repeat.
                    AddImageQuad(toFill, at(0.0f, 0.0f), at(xMin, yMin), color, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
                    AddImageQuad(toFill, at(xMax, 0.0f), at(rect.width, yMin), color, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
                    AddImageQuad(toFill, at(0.0f, yMax), at(xMin, rect.height), color, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
                    AddImageQuad(toFill, at(xMax, yMax), at(rect.width, rect.height), color, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
                }
                return;
            }
            // A repeating, unpacked texture without border: one quad whose uvs run past 1, and the
            // texture's wrap does the tiling.
            if (fillCenter)
            {
                // The scale is the number of tiles that fit, fractions included: a span of 250
                // with tiles of 100 gives 2.5, so uvs from 0 to 1 become 0 to 2.5 and the texture
                // repeats two and a half times.
                const Vector2 uvScale{(xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight};
                AddImageQuad(toFill, at(xMin, yMin), at(xMax, yMax), color, Vector2{uvMin.x * uvScale.x, uvMin.y * uvScale.y},
                        Vector2{uvMax.x * uvScale.x, uvMax.y * uvScale.y});
            }
        }

        // Cuts the quad (corners 0 lower-left, 1 upper-left, 2 upper-right, 3 lower-right) to the part
        // swept from the edge at `corner` through the angle whose cosine and sine are given.
        void ImageRadialCutCorners(Vector3* corners, float cos, float sin, bool invert, int32_t corner)
        {
            // The check comes before any corner is written, so an index outside 0 to 3 raises with
            // the array unchanged.
            if (corner < 0 || corner > 3)
                managed::RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
            // i0 is the pivot the cut turns around, i2 the corner opposite, and i1 and i3 the
            // neighbours in clockwise and counterclockwise order around the quad.
            const int32_t i0 = corner;
            const int32_t i1 = (corner + 1) % 4;
            const int32_t i2 = (corner + 2) % 4;
            const int32_t i3 = (corner + 3) % 4;
            // For odd pivots the edge from i0 to i1 is horizontal, for even ones it is vertical.
            // Cosine always scales x and sine always scales y, so the two cases move different
            // corners.
            if ((corner & 1) == 1)
            {
                // Dividing both by the larger one stretches the ray from the pivot until it meets
                // the far side of the quad, and the smaller one then tells how far along that side
                // it lands.
                if (sin > cos)
                {
                    cos /= sin;
                    sin = 1.0f;
                    if (invert)
                    {
                        corners[i1].x = Mathf_Lerp(corners[i0].x, corners[i2].x, cos);
                        corners[i2].x = corners[i1].x;
                    }
                }
                else if (cos > sin)
                {
                    sin /= cos;
                    cos = 1.0f;
                    if (!invert)
                    {
                        corners[i2].y = Mathf_Lerp(corners[i0].y, corners[i2].y, sin);
                        corners[i3].y = corners[i2].y;
                    }
                }
                else
                {
                    // At equal sine and cosine the ray runs through the opposite corner, so both
                    // factors are 1.
                    cos = 1.0f;
                    sin = 1.0f;
                }
                if (!invert)
                    corners[i3].x = Mathf_Lerp(corners[i0].x, corners[i2].x, cos);
                else
                    corners[i1].y = Mathf_Lerp(corners[i0].y, corners[i2].y, sin);
            }
            else
            {
                // With pivot 0, not inverted, at 22.5 degrees, sine / cosine is about 0.414.
                // Corners 1 and 2 both move to the right edge at 0.414 of the height, which leaves
                // a triangle above the bottom edge. At 67.5 degrees only corner 1 moves, to 0.414
                // of the width along the top.
                if (cos > sin)
                {
                    sin /= cos;
                    cos = 1.0f;
                    if (!invert)
                    {
                        corners[i1].y = Mathf_Lerp(corners[i0].y, corners[i2].y, sin);
                        corners[i2].y = corners[i1].y;
                    }
                }
                else if (sin > cos)
                {
                    cos /= sin;
                    sin = 1.0f;
                    if (invert)
                    {
                        corners[i2].x = Mathf_Lerp(corners[i0].x, corners[i2].x, cos);
                        corners[i3].x = corners[i2].x;
                    }
                }
                else
                {
                    cos = 1.0f;
                    sin = 1.0f;
                }
                if (invert)
                    corners[i3].y = Mathf_Lerp(corners[i0].y, corners[i2].y, sin);
                else
                    corners[i1].x = Mathf_Lerp(corners[i0].x, corners[i2].x, cos);
            }
        }

        // False when the quad keeps nothing; true with the arrays cut (or whole above 0.999).
        bool ImageRadialCut(Vector3* positions, Vector3* uvs, float fill, bool invert, int32_t corner)
        {
            // Slivers below a thousandth are dropped, and so are the cells of a radial fill whose
            // clamped share is 0.
            if (fill < 0.001f)
                return false;
            // The angle is measured from the horizontal, but the edge where the sweep starts
            // switches between horizontal and vertical from one corner to the next. Flipping here
            // keeps the caller's flag meaning the same turn at each corner: true sweeps clockwise,
            // false counterclockwise.
            if ((corner & 1) == 1)
                invert = !invert;
            // This tests the flag after the flip. An inverted full cell goes on to the cut below,
            // where the angle comes out near 0 and the corners stay practically where they were.
            if (!invert && fill > 0.999f)
                return true;
            float angle = Mathf_Clamp01(fill);
            if (invert)
                angle = 1.0f - angle;
            // Scales the 0 to 1 share to a quarter turn in radians, the angle between the two
            // edges that meet at the pivot.
            angle *= 1.5707964f;
            const float cos = Mathf_Cos(angle);
            const float sin = Mathf_Sin(angle);
            // Positions and uvs get the same cut with the same factors, so the sprite is uncovered
            // in place and does not stretch as the amount changes.
            ImageRadialCutCorners(positions, cos, sin, invert, corner);
            ImageRadialCutCorners(uvs, cos, sin, invert, corner);
            return true;
        }

        // Positions 0, 1 at fx0, 2, 3 at fx1, 0, 3 at fy0, 1, 2 at fy1 of the drawn rect; the uvs alike.
        void SetFilledCell(Vector3* positions, Vector3* uvs, Vector4 v, Vector4 t, float fx0, float fx1, float fy0, float fy1)
        {
            // All four corners are set again in both arrays, which the radial loops rely on, since
            // the cut of the previous cell has moved them. The z values are left alone.
            positions[0].x = positions[1].x = Mathf_Lerp(v.x, v.z, fx0);
            positions[2].x = positions[3].x = Mathf_Lerp(v.x, v.z, fx1);
            positions[0].y = positions[3].y = Mathf_Lerp(v.y, v.w, fy0);
            positions[1].y = positions[2].y = Mathf_Lerp(v.y, v.w, fy1);
            uvs[0].x = uvs[1].x = Mathf_Lerp(t.x, t.z, fx0);
            uvs[2].x = uvs[3].x = Mathf_Lerp(t.x, t.z, fx1);
            uvs[0].y = uvs[3].y = Mathf_Lerp(t.y, t.w, fy0);
            uvs[1].y = uvs[2].y = Mathf_Lerp(t.y, t.w, fy1);
        }

        // Shortens the span (low, high) and its uv span to the amount, from the high end or the low.
        void FillLinear(float& low, float& high, float& uvLow, float& uvHigh, float amount, bool fromHigh)
        {
            // The uv length is measured before either end moves. A span of 0 to 200 at amount 0.25
            // becomes 150 to 200 from the high end, or 0 to 50 from the low end, and the uvs keep
            // the matching quarter.
            const float fill = (uvHigh - uvLow) * amount;
            if (fromHigh)
            {
                low = high - (high - low) * amount;
                uvLow = uvHigh - fill;
            }
            else
            {
                high = low + (high - low) * amount;
                uvHigh = uvLow + fill;
            }
        }

        void GenerateFilledSprite(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshSettings& settings, const ImageMeshFrame& frame)
        {
            VertexHelper_Clear(toFill);
            const float amount = settings.fillAmount;
            // The helper is already cleared at this point, so an almost empty fill leaves an empty
            // mesh.
            if (amount < 0.001f)
                return;
            Vector4 v = ImageDrawingDimensions(sprite, frame, settings.preserveAspect);
            float tx0 = sprite.outerUV.x;
            float ty0 = sprite.outerUV.y;
            float tx1 = sprite.outerUV.z;
            float ty1 = sprite.outerUV.w;
            const ImageFillMethod method = settings.fillMethod;
            const int32_t origin = settings.fillOrigin;
            // A linear fill shortens the drawn area and its uvs before the corners are built, so
            // the common quad at the end of the method draws it. Origin 1 keeps the right end, or
            // the top for a vertical fill; other values keep the left or bottom.
            if (method == ImageFillMethod::Horizontal)
                FillLinear(v.x, v.z, tx0, tx1, amount, origin == 1);
            else if (method == ImageFillMethod::Vertical)
                FillLinear(v.y, v.w, ty0, ty1, amount, origin == 1);
            Vector3 positions[4] = {{v.x, v.y, 0.0f}, {v.x, v.w, 0.0f}, {v.z, v.w, 0.0f}, {v.z, v.y, 0.0f}};
            Vector3 uvs[4] = {{tx0, ty0, 0.0f}, {tx0, ty1, 0.0f}, {tx1, ty1, 0.0f}, {tx1, ty0, 0.0f}};
            const Vector4 t{tx0, ty0, tx1, ty1};
            const bool clockwise = settings.fillClockwise;
            const Color32 color = frame.color;

            // A full radial fill needs no cutting and is drawn as one quad at the end. Below 1, a
            // method that matches none of the three radial cases draws nothing.
            if (amount < 1.0f && method != ImageFillMethod::Horizontal && method != ImageFillMethod::Vertical)
            {
                if (method == ImageFillMethod::Radial90)
                {
                    // The origin is used directly as the pivot corner, so a value outside 0 to 3
                    // raises once the cut is actually made.
                    if (ImageRadialCut(positions, uvs, amount, clockwise, origin))
                        AddImageQuad(toFill, positions, color, uvs);
                }
                else if (method == ImageFillMethod::Radial180)
                {
                    // The rect is split into two halves that meet at the middle of one edge, and
                    // each half is cut as its own quarter turn around that point.
                    for (int32_t side = 0; side < 2; ++side)
                    {
                        // Origins 2 and 3 swap the halves, so that side 0 is still the first one
                        // reached when turning clockwise from the opposite edge.
                        const int32_t even = origin > 1 ? 1 : 0;
                        float fx0, fx1, fy0, fy1;
                        if (origin == 0 || origin == 2)
                        {
                            fy0 = 0.0f;
                            fy1 = 1.0f;
                            fx0 = side == even ? 0.0f : 0.5f;
                            fx1 = side == even ? 0.5f : 1.0f;
                        }
                        else
                        {
                            fx0 = 0.0f;
                            fx1 = 1.0f;
                            fy0 = side == even ? 0.5f : 0.0f;
                            fy1 = side == even ? 1.0f : 0.5f;
                        }
                        SetFilledCell(positions, uvs, v, t, fx0, fx1, fy0, fy1);
                        // Each half covers half of the amount, in order of the sweep. Clockwise at
                        // 0.75, side 0 gets 1.5, clamped to a whole half, and side 1 gets 0.5;
                        // counterclockwise the two shares change places.
                        const float value = clockwise ? amount * 2.0f - float(side) : amount * 2.0f - float(1 - side);
                        // The index picks the corner of this half that lies on the shared pivot:
                        // for origin 0 it is corner 3 of the left half and corner 0 of the right
                        // half, both at the middle of the bottom edge.
                        if (ImageRadialCut(positions, uvs, Mathf_Clamp01(value), clockwise, (side + origin + 3) % 4))
                            AddImageQuad(toFill, positions, color, uvs);
                    }
                }
                else if (method == ImageFillMethod::Radial360)
                {
                    // The quarters are visited clockwise from the lower-left one, in the same
                    // order as the corner numbers.
                    for (int32_t corner = 0; corner < 4; ++corner)
                    {
                        const float fx0 = corner < 2 ? 0.0f : 0.5f;
                        const float fx1 = corner < 2 ? 0.5f : 1.0f;
                        const float fy0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
                        const float fy1 = corner == 0 || corner == 3 ? 0.5f : 1.0f;
                        SetFilledCell(positions, uvs, v, t, fx0, fx1, fy0, fy1);
                        // The quarter's place in the clockwise sweep: origin 0 starts with the
                        // lower-left quarter, origin 1 with the lower-right one.
                        const int32_t turned = (corner + origin) % 4;
                        // At amount 0.6, clockwise from origin 0, the quarters get 2.4, 1.4, 0.4
                        // and -0.6. After clamping, two are whole, the third is cut to 0.4 and the
                        // last is not drawn.
                        const float value = clockwise ? amount * 4.0f - float(turned) : amount * 4.0f - float(3 - turned);
                        // The corner opposite a quarter's own outer corner is the centre of the
                        // rect, so all four cuts turn around the same point.
                        if (ImageRadialCut(positions, uvs, Mathf_Clamp01(value), clockwise, (corner + 2) % 4))
                            AddImageQuad(toFill, positions, color, uvs);
                    }
                }
                return;
            }
            AddImageQuad(toFill, positions, color, uvs);
        }
    }

    const char* ImageTooManyTilesFormat()
    {
        // The text must keep its "{0}", which LogTooManyTiles looks up and replaces with the
        // object's name.
        return "The image \"{0}\" needs more tiles than one mesh can hold; its tiles are drawn larger.";
    }

    ImageSpriteData ImageSpriteDataOf(Sprite* sprite, ImageType type)
    {
        ImageSpriteData data;
        data.rect = Sprite_get_rect(sprite);
        data.padding = Sprites::DataUtility_GetPadding(sprite);
        data.outerUV = Sprites::DataUtility_GetOuterUV(sprite);
        // Border and inner uv are read only for the two types that use them; for other types they
        // keep the values ImageSpriteData starts with.
        if (type == ImageType::Sliced || type == ImageType::Tiled)
        {
            data.border = Sprite_get_border(sprite);
            data.innerUV = Sprites::DataUtility_GetInnerUV(sprite);
        }
        if (type == ImageType::Tiled)
        {
            data.packed = Sprite_get_packed(sprite);
            // The border must be read before this test. The wrap mode matters only for an unpacked
            // sprite without border, the one case where GenerateTiledSprite lets it decide, so the
            // texture is not touched otherwise.
            if (!data.packed && !ImageSpriteHasBorder(data))
            {
                Texture2D* texture = Sprite_get_texture(sprite);
                RequireReceiver(texture);
                data.wrapMode = Texture_get_wrapMode(texture);
            }
        }
        return data;
    }

    bool ImageSpriteHasBorder(const ImageSpriteData& sprite)
    {
        // The squared length is above zero as soon as one side is non-zero, so a border on a
        // single side is enough.
        const Vector4 b = sprite.border;
        return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
    }

    Vector4 ImageAdjustedBorders(Vector4 border, Rect adjustedRect, Rect baseRect)
    {
        // The pointers pair the low and high border of each axis and refer to the by-value
        // parameter, so the caller's vector stays unchanged while the loop edits the copy that is
        // returned.
        float* components[2][2] = {{&border.x, &border.z}, {&border.y, &border.w}};
        const float adjustedSizes[2] = {adjustedRect.width, adjustedRect.height};
        const float baseSizes[2] = {baseRect.width, baseRect.height};
        for (int axis = 0; axis < 2; ++axis)
        {
            float& low = *components[axis][0];
            float& high = *components[axis][1];
            // Borders follow the change in size from the base rect to the adjusted one. A base
            // size of zero skips this step, as it would divide by zero.
            if (baseSizes[axis] != 0.0f)
            {
                const float ratio = adjustedSizes[axis] / baseSizes[axis];
                low *= ratio;
                high *= ratio;
            }
            const float combined = low + high;
            // Borders that do not fit together are shrunk in proportion so they meet without
            // overlapping: with a width of 30, borders of 20 and 40 become 10 and 20. The zero
            // test guards the division.
            if (adjustedSizes[axis] < combined && combined != 0.0f)
            {
                const float ratio = adjustedSizes[axis] / combined;
                low *= ratio;
                high *= ratio;
            }
        }
        return border;
    }

    // Returns the drawn area as left, bottom, right and top, with the sprite's transparent padding
    // left out. With preserveAspect the rect is first shrunk along one axis to the sprite's
    // proportions.
    Vector4 ImageDrawingDimensions(const ImageSpriteData& sprite, const ImageMeshFrame& frame, bool preserveAspect)
    {
        const Vector4 p = sprite.padding;
        const Vector2 size{sprite.rect.width, sprite.rect.height};
        Rect r = frame.adjustedRect;
        const float w = float(Mathf_RoundToInt(size.x));
        const float h = float(Mathf_RoundToInt(size.y));
        // The padding is turned into fractions of the sprite's size, so it scales with the rect
        // whatever size that ends up being.
        const Vector4 v{p.x / w, p.y / h, (w - p.z) / w, (h - p.w) / h};
        if (preserveAspect && size.x * size.x + size.y * size.y > 0.0f)
        {
            const float spriteRatio = size.x / size.y;
            const float rectRatio = r.width / r.height;
            // The sprite is wider in proportion than the rect, so the width stays and the height
            // shrinks. A 200 by 100 sprite in a 100 by 100 rect becomes 50 high, and with a pivot
            // of 0.5 it moves up by 25 to stay centred.
            if (spriteRatio > rectRatio)
            {
                const float old = r.height;
                r.height = r.width * (1.0f / spriteRatio);
                // The space left over is shared out by the pivot: 0 keeps the lower edge in place,
                // 1 the upper edge.
                r.y += (old - r.height) * frame.pivot.y;
            }
            else
            {
                const float old = r.width;
                r.width = r.height * spriteRatio;
                r.x += (old - r.width) * frame.pivot.x;
            }
        }
        return Vector4{r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
    }

    void GenerateImageMesh(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshSettings& settings, const ImageMeshFrame& frame,
                           managed::Object* context)
    {
        // Only the tiled generator takes the context, since it is the only one that logs.
        switch (settings.type)
        {
        case ImageType::Simple: GenerateSimpleSprite(toFill, sprite, frame, settings.preserveAspect); break;
        case ImageType::Sliced: GenerateSlicedSprite(toFill, sprite, settings, frame); break;
        case ImageType::Tiled: GenerateTiledSprite(toFill, sprite, settings, frame, context); break;
        case ImageType::Filled: GenerateFilledSprite(toFill, sprite, settings, frame); break;
        // The shared helper still holds the last graphic's geometry: an image of no known type
        // draws nothing rather than that.
        default: VertexHelper_Clear(toFill); break;
        }
    }

    Vector2 ImageMapCoordinate(Vector2 local, Rect adjustedRect, const ImageSpriteData& sprite, const ImageMeshSettings& settings, Rect baseRect)
    {
        const Rect s = sprite.rect;
        // These types are mapped by plain scaling over the whole rect: x = 50 in a rect 100 wide
        // lands at 16 of a sprite 32 wide.
        if (settings.type == ImageType::Simple || settings.type == ImageType::Filled)
            return Vector2{local.x * s.width / adjustedRect.width, local.y * s.height / adjustedRect.height};
        const float ppu = settings.pixelsPerUnit;
        const Vector4 b = sprite.border;
        const Vector4 a = ImageAdjustedBorders(Vector4{b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu}, adjustedRect, baseRect);
        float* point[2] = {&local.x, &local.y};
        const float rectSizes[2] = {adjustedRect.width, adjustedRect.height};
        const float spriteSizes[2] = {s.width, s.height};
        // Both arrays are laid out so that index i is the low border of axis i and i + 2 its high
        // border.
        const float borders[4] = {b.x, b.y, b.z, b.w};
        const float adjusted[4] = {a.x, a.y, a.z, a.w};
        for (int i = 0; i < 2; ++i)
        {
            float& value = *point[i];
            // A point in the low border is left as it is, since the low edges of rect and sprite
            // are both at 0.
            if (value <= adjusted[i])
                continue;
            // In the high border the distance to the far edge is kept: 95 in a rect of 100 is 5
            // from the end, and becomes 27 in a sprite of 32.
            if (rectSizes[i] - value <= adjusted[i + 2])
            {
                value -= rectSizes[i] - spriteSizes[i];
                continue;
            }
            // Between the borders a sliced image stretches the sprite's centre, while a tiled one
            // repeats it. With a rect of 100, a sprite of 32, borders of 10 and one pixel per
            // unit, the point 50 maps to 16 when sliced, halfway through the centre, and to 14
            // when tiled, since 40 is 4 into a tile of 12.
            if (settings.type == ImageType::Sliced)
            {
                const float f = Mathf_InverseLerp(adjusted[i], rectSizes[i] - adjusted[i + 2], value);
                value = Mathf_Lerp(borders[i], spriteSizes[i] - borders[i + 2], f);
            }
            else
                value = Mathf_Repeat(value - adjusted[i], spriteSizes[i] - borders[i] - borders[i + 2]) + borders[i];
        }
        // The loop wrote through pointers into this by-value parameter, so it now holds the mapped
        // point.
        return local;
    }
}
