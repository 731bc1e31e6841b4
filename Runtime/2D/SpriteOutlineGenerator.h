#pragma once
// The steps of sprite outline generation on their own: the alpha coverage grid, tracing the grid's
// boundaries into paths, reducing them to corners, simplifying them without uncovering a covered
// pixel, and triangulating the result. GenerateSpriteOutline (SpriteOutline.h) strings them together.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

// A bit grid of width x height cells, row-major from row 0. Reads outside the grid answer clear,
// writes outside do nothing.
class OutlineMask
{
public:
    // Clears the grid to the new size; false (an empty grid) when the memory could not be had.
    [[nodiscard]] bool Reset(int width, int height);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    bool Get(int x, int y) const
    {
        if (!Inside(x, y))
            return false;
        const size_t bit = size_t(x) + size_t(y) * size_t(m_Width);
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    void Set(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Bit(x, y) >> 5] |= 1u << (Bit(x, y) & 31);
    }
    void Clear(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Bit(x, y) >> 5] &= ~(1u << (Bit(x, y) & 31));
    }
    void Toggle(int x, int y)
    {
        if (Inside(x, y))
            m_Bits[Bit(x, y) >> 5] ^= 1u << (Bit(x, y) & 31);
    }
    // The first set cell at or after the row-major index, or -1.
    int64_t FindFirstSet(int64_t from) const;

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    size_t Bit(int x, int y) const { return size_t(x) + size_t(y) * size_t(m_Width); }

    int m_Width = 0;
    int m_Height = 0;
    dynamic_array<uint32_t> m_Bits{kMemDefault};
};

// ---- Coverage grid ----

// Fills `grid` with the pixel-corner points of the pixels whose alpha (byte 3 of each RGBA32 pixel,
// rows of `width` pixels) is above `alphaThreshold`, after growing those pixels by `extrude` (0: no
// growth). The grid becomes (width + 1) x (height + 1) cells. False when memory could not be had.
[[nodiscard]] bool BuildCoverageGrid(OutlineMask& grid, const uint8_t* rgba, int width, int height, uint8_t alphaThreshold,
                                     unsigned extrude);
// Sets every pixel within city-block distance `distance` of a set pixel. False (nothing changed) for
// an empty grid or when the distances could not be had.
[[nodiscard]] bool ExtrudeCoverage(OutlineMask& pixels, unsigned distance);
// City-block distance of every pixel to the nearest set pixel (width + height when there is none).
// False when the distance buffer could not be had.
[[nodiscard]] bool ComputeCityBlockDistances(const OutlineMask& pixels, dynamic_array<uint32_t>& distances);

// ---- Paths ----

struct OutlinePoint
{
    float x = 0, y = 0;
    float normalX = 0, normalY = 0;
    int32_t convexity = 0;  // +1 or -1
    float accumulatedCost = 0;
    float cost = 0;  // -1: cannot be removed
    float slide = 0;
};

struct OutlinePath
{
    std::vector<OutlinePoint> points;
    int32_t width = 0, height = 0;  // the traced image's size in pixels
    int32_t sign = '+';             // '+' outer path (counter-clockwise), '-' hole (clockwise)
    float area = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<OutlinePoint> saved;  // the points simplification starts from
    std::vector<int32_t> queue;       // points whose normal, convexity and cost are due
};

// One traced boundary in the corner grid, before reduction.
struct TracedOutline
{
    struct Cell
    {
        int32_t x, y;
    };
    std::vector<Cell> cells;
    int32_t sign = '+';
    float area = 0;  // >= 4
};

// Traces every boundary of `working` (a copy of `mask`): outer paths counter-clockwise, holes (found
// after their outer path inverted its interior) clockwise; paths enclosing an area below 4 are dropped.
// `working` is consumed.
std::vector<TracedOutline> TraceOutlines(const OutlineMask& mask, OutlineMask& working);

// The direction number following the direction of the step (dx, dy); -1 for no movement.
int OutlineStepDirection(float dx, float dy);

// Keeps the corners of a traced path and the points needed to stay within half a texel of it, gives
// every point its normal and pushes it that far along the normal.
void ReduceOutlineCorners(OutlinePath& path, float pushOut);
// Unit sum of the right-hand normals of the edges around point i, or (0, 0).
Vector2f ComputeOutlineNormal(const std::vector<OutlinePoint>& points, size_t i);
// The bounds of the path's points clamped to the image.
void ComputeOutlineBounds(OutlinePath& path);
// Restores the saved points and reduces them to (1 - reduction) of their count (reduction 0 removes
// one point at most): mode 1 removes or slides away the cheapest points, at least 4 stay, and clips
// outer paths to their bounds; mode 0 keeps the farthest points.
void SimplifyOutline(OutlinePath& path, int mode, float reduction);

// The span of a closed path from `start` to `end` (path order, wrapping): the point between them
// farthest from the segment start-end (-1 when none lies between) and how many lie between.
struct OutlineSpan
{
    int32_t start = 0, end = 0, farthest = -1, count = 0;
};
OutlineSpan MakeOutlineSpan(const std::vector<OutlinePoint>& points, int32_t start, int32_t end);

// Removes the points within 0.0001 of the segment between their neighbours.
void ThinOutline(std::vector<OutlinePoint>& points);

// Every path of the cropped w x h pixels, as GenerateSpriteOutline traces them: grown by extrude
// (1..32), traced, reduced, pushed out by pushOut, simplified with the mode and the reduction (0 to 1;
// negative: picked from the area and point count, and holes under a quarter of the image dropped) and
// rounded to whole texels. False when memory could not be had.
[[nodiscard]] bool GenerateOutlinePaths(const uint8_t* rgba, int width, int height, uint8_t alphaTolerance, bool holeDetection,
                                        unsigned extrude, int mode, float reduction, float pushOut, std::vector<OutlinePath>& paths);

// Triangulates the paths with the non-zero winding rule. Vertices within 0.00001 of each other are
// one; with snap every vertex is rounded to whole texels. False, with nothing out, when the
// tessellator fails or the triangles need more vertices than 16-bit indices can name (65,535).
[[nodiscard]] bool TessellateOutlines(const std::vector<OutlinePath>& paths, bool snap, std::vector<Vector2f>& vertices,
                                      std::vector<uint16_t>& indices);
inline constexpr size_t kMaxOutlineMeshVertices = 65535;
