/*
 * Traces the opaque area of an RGBA image into closed paths and reduces them to few points.
 * GenerateOutlinePaths drives the steps: pixels become a coverage grid over texel corners,
 * TraceOutlines walks its contours, ReduceOutlineCorners drops the stair steps and pushes the
 * points outwards, and SimplifyOutline works towards a target count. Tracing needs two equal
 * grids, as it erases one while the other tells solid from hole. Outer paths run with positive
 * area and holes with negative, and the normals, the convexity test and the costs depend on that
 * direction.
 */
#include "Runtime/2D/SpriteOutlineGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace
{
    // (dx, dy) of the direction numbers 0 to 7.
    constexpr int kDirectionX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    // Neighbouring numbers are 45 degrees apart, so adding 1 modulo 8 turns to the next neighbour:
    // 0 is (-1, 0), 1 is (-1, -1), 2 is (0, -1).
    constexpr int kDirectionY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    // Indexed by 4 + 3 sign(dx) - sign(dy).
    constexpr int kFollowingDirection[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};

    int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

    float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }
    // cross(b - a, c - a)
    float Turn(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c)
    {
        return Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
    }
    float Turn(const Vector2f& a, const Vector2f& b, const Vector2f& c) { return Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y); }
    Vector2f Pos(const OutlinePoint& p) { return Vector2f(p.x, p.y); }

    // The second modulo brings negative indices into range: with n = 5, -1 gives 4. n must not be
    // 0.
    size_t Wrap(int64_t i, size_t n) { return size_t(((i % int64_t(n)) + int64_t(n)) % int64_t(n)); }

    bool WithinUlps(float a, float b, int32_t ulps)
    {
        int32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        // Bit patterns of floats with the same sign are ordered like their magnitudes, so the
        // difference counts representable steps. Across signs that fails, and only +0 and -0 still
        // match.
        if ((ia < 0) != (ib < 0))
            return a == b;
        return std::abs(int64_t(ia) - int64_t(ib)) <= ulps;
    }

    float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float lengthSq = dx * dx + dy * dy;
        // t stays 0 for a zero-length segment, which gives the distance to a. The clamp makes the
        // ends count: for a = (0, 0), b = (4, 0) and p = (7, 4), t is 1 and the distance 5.
        float t = 0;
        if (lengthSq > 0)
            t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq, 0.0f, 1.0f);
        const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        return std::sqrt(ex * ex + ey * ey);
    }
}

// ---- OutlineMask ----

bool OutlineMask::Reset(int width, int height)
{
    // The dimensions drop to 0 first and are set only once the storage is there, so a failed call
    // leaves a 0 x 0 mask. An empty size is a success, a negative one a failure.
    m_Width = 0;
    m_Height = 0;
    m_Bits.clear();
    if (width <= 0 || height <= 0)
        return width >= 0 && height >= 0;
    // Rounded up to whole words: 5 x 7 cells need 2.
    const size_t words = (size_t(width) * size_t(height) + 31) / 32;
    m_Bits.resize_initialized(words, 0u);
    if (m_Bits.size() != words)
        return false;
    m_Width = width;
    m_Height = height;
    return true;
}

int64_t OutlineMask::FindFirstSet(int64_t from) const
{
    const int64_t cells = int64_t(m_Width) * m_Height;
    if (from < 0)
        from = 0;
    for (int64_t word = from >> 5; word < int64_t(m_Bits.size()); ++word)
    {
        uint32_t bits = m_Bits[size_t(word)];
        // Cells before the starting one share its word and are masked out: 37 starts in word 1
        // with the low 5 bits cleared.
        if (word == (from >> 5))
            bits &= ~0u << (from & 31);
        if (bits != 0)
        {
            const int64_t cell = word * 32 + __builtin_ctz(bits);
            // The last word can reach past the final cell, so a position found there counts as
            // nothing found.
            return cell < cells ? cell : -1;
        }
    }
    return -1;
}

// ---- Coverage grid ----

bool ComputeCityBlockDistances(const OutlineMask& pixels, dynamic_array<uint32_t>& distances)
{
    const int w = pixels.GetWidth(), h = pixels.GetHeight();
    const size_t count = size_t(w) * size_t(h);
    distances.resize_uninitialized(count);
    if (distances.size() != count)
        return false;
    // Larger than the longest distance in the image, (w - 1) + (h - 1), yet adding 1 to it cannot
    // overflow.
    const uint32_t far = uint32_t(w) + uint32_t(h);
    // Distances spread from lower x and y in this pass, and from higher x and y in the next. In a
    // row of five with only x = 2 set, this pass leaves 6 6 0 1 2 and the next one 2 1 0 1 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t d = 0;
            if (!pixels.Get(x, y))
            {
                d = far;
                if (y > 0)
                    d = std::min(d, distances[size_t(x) + size_t(y - 1) * w] + 1);
                if (x > 0)
                    d = std::min(d, distances[size_t(x - 1) + size_t(y) * w] + 1);
            }
            distances[size_t(x) + size_t(y) * w] = d;
        }
    // Runs backwards so that the neighbours at higher x and y are final before they are read.
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            uint32_t& d = distances[size_t(x) + size_t(y) * w];
            if (y + 1 < h)
                d = std::min(d, distances[size_t(x) + size_t(y + 1) * w] + 1);
            if (x + 1 < w)
                d = std::min(d, distances[size_t(x + 1) + size_t(y) * w] + 1);
        }
    return true;
}

bool ExtrudeCoverage(OutlineMask& pixels, unsigned distance)
{
    const int w = pixels.GetWidth(), h = pixels.GetHeight();
    // An empty mask counts as a failure here, which is why BuildCoverageGrid tests the size before
    // calling.
    if (w == 0 || h == 0)
        return false;
    dynamic_array<uint32_t> distances(kMemTempAlloc);
    if (!ComputeCityBlockDistances(pixels, distances))
        return false;
    // The distances were taken beforehand, so pixels set here do not spread further. City-block
    // steps grow a diamond: distance 1 adds the four edge neighbours of a lone pixel. Growth ends
    // at the image border.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (distances[size_t(x) + size_t(y) * w] <= distance)
                pixels.Set(x, y);
    return true;
}

bool BuildCoverageGrid(OutlineMask& grid, const uint8_t* rgba, int width, int height, uint8_t alphaThreshold, unsigned extrude)
{
    OutlineMask pixels;
    if (!pixels.Reset(width, height))
        return false;
    // The comparison is strict, so a threshold of 255 lets no pixel count as opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(size_t(x) + size_t(y) * width) * 4 + 3] > alphaThreshold)
                pixels.Set(x, y);
    if (extrude != 0 && width > 0 && height > 0 && !ExtrudeCoverage(pixels, extrude))
        return false;
    // There is one more column and row than in the image, because grid cells stand for texel
    // corners. Pixel (2, 3) sets (2, 3), (3, 3), (2, 4) and (3, 4), so a contour encloses the
    // whole pixel instead of running through its centre.
    if (!grid.Reset(width + 1, height + 1))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels.Get(x, y))
            {
                grid.Set(x, y);
                grid.Set(x + 1, y + 1);
                grid.Set(x, y + 1);
                grid.Set(x + 1, y);
            }
    return true;
}

// ---- Tracing ----

int OutlineStepDirection(float dx, float dy) { return kFollowingDirection[4 + 3 * Sign(dx) - Sign(dy)]; }

namespace
{
    using Cell = TracedOutline::Cell;

    void ToggleRow(OutlineMask& mask, int y, int x, int ax)
    {
        // The larger end is left out: x = 5 and ax = 2 toggle cells 2, 3 and 4, and x equal to ax
        // toggles none.
        for (int i = std::min(x, ax); i < std::max(x, ax); ++i)
            mask.Toggle(i, y);
    }

    // Even-odd erasure of the path's interior: every row crossing toggles the cells between it and
    // the column of the first point, so the inside flips once and the outside not at all; the path's
    // own cells are cleared last.
    void InvertInterior(const std::vector<Cell>& cells, OutlineMask& working)
    {
        const size_t n = cells.size();
        const int ax = cells[0].x;
        // The path is closed, so the row before the first cell is the row of the last one.
        int r = cells[n - 1].y;
        size_t i = 0;
        for (;;)
        {
            const int y = cells[i].y;
            size_t current = i;
            size_t j = i + 1;
            for (; j < n && cells[j].y == y; ++j)
            {
                const bool right = cells[j].x > cells[j - 1].x;
                // Which cell of a run along one row bounds the interior depends on the row the
                // path came from: after a lower y a step right moves the column on, after a higher
                // y a step left does. Otherwise the first cell of the run stands.
                if ((right && r < y) || (!right && r > y))
                    current = j;
            }
            // A row the contour turns back from is no crossing: toggling twice leaves it.
            const bool turnsBack = j < n && y != r && cells[j].y == r;
            if (!turnsBack)
                ToggleRow(working, y, cells[current].x, ax);
            if (j >= n)
                break;
            r = y;
            i = j;
        }
        // Cleared outright instead of toggled, because the rows above may have flipped some of
        // these cells and the search must not find them again.
        for (const Cell& c : cells)
            working.Clear(c.x, c.y);
    }
}

std::vector<TracedOutline> TraceOutlines(const OutlineMask& mask, OutlineMask& working)
{
    std::vector<TracedOutline> result;
    const int64_t width = working.GetWidth();
    // A walk longer than this has left the boundary it started on (each cell can be entered from
    // few directions); it ends there instead of running on.
    const size_t maxCells = size_t(width) * size_t(working.GetHeight()) * 4 + 8;
    int64_t searchFrom = 0;
    std::vector<Cell> cells;
    for (;;)
    {
        // The inversion only changes cells after the start cell and clears the start cell, so the
        // search goes on from there.
        const int64_t start = working.FindFirstSet(searchFrom);
        if (start < 0)
            break;
        searchFrom = start;
        const int sx = int(start % width), sy = int(start / width);
        // The untouched mask tells what the start cell was. A cell that is set only in the working
        // grid was flipped by an enclosing path, so it belongs to a hole.
        const int32_t sign = mask.Get(sx, sy) ? '+' : '-';

        cells.clear();
        cells.push_back({sx, sy});
        // The walk begins as if it came from the left. That cell is clear or outside the grid,
        // because the start is the first set cell in row order.
        int px = sx - 1, py = sy, cx = sx, cy = sy;
        double area = 0;
        while (cells.size() < maxCells)
        {
            // The table gives the number after the direction that leads back to the previous cell,
            // so the previous cell is tried last and a dead end walks back on itself. Coming from
            // the left, (-1, 0) has index 1 and yields direction 1, the cell at (-1, -1).
            const int first = kFollowingDirection[4 + 3 * Sign(float(px - cx)) - Sign(float(py - cy))];
            int nx = 0, ny = 0;
            bool found = false;
            for (int k = 0; k < 8 && !found; ++k)
            {
                const int d = (first + k) & 7;
                nx = cx + kDirectionX[d];
                ny = cy + kDirectionY[d];
                // The probe can lie one cell outside the grid, so Get has to accept such
                // coordinates.
                found = working.Get(nx, ny);
            }
            if (!found)
                break;
            // One shoelace term per step, added before the closing test so that the step back to
            // the start counts as well.
            area += (double(cx) * ny - double(cy) * nx) / 2;
            if (nx == sx && ny == sy)
                break;
            cells.push_back({nx, ny});
            px = cx;
            py = cy;
            cx = nx;
            cy = ny;
        }
        // This has to run for the paths dropped below too: it clears the start cell, which the
        // search would otherwise return forever. Flipping the inside also turns holes into set
        // cells for later rounds to trace, and an island comes back when the hole around it is
        // flipped.
        InvertInterior(cells, working);
        // The area is measured through the cells: the four corners of one pixel enclose 1 and are
        // dropped, while a 3 x 3 block of cells encloses 4 and stays.
        if (std::fabs(area) < 4)
            continue;
        TracedOutline outline;
        outline.cells = cells;
        outline.sign = sign;
        // Gives outer paths positive and holes negative direction, which the normals rely on. The
        // stored area carries no sign.
        if ((area < 0 && sign == '+') || (area > 0 && sign == '-'))
            std::reverse(outline.cells.begin(), outline.cells.end());
        outline.area = float(std::fabs(area));
        result.push_back(std::move(outline));
    }
    return result;
}

// ---- Corner reduction ----

Vector2f ComputeOutlineNormal(const std::vector<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& prev = points[Wrap(int64_t(i) - 1, n)];
    const OutlinePoint& cur = points[i];
    const OutlinePoint& next = points[Wrap(int64_t(i) + 1, n)];
    // Unit normals are summed, so a long edge weighs no more than a short one. (dy, -dx) points to
    // the right of the step, which is away from the opaque area for outer paths and holes alike.
    // Steps (1, 0) and then (0, 1) give about (0.71, -0.71).
    float sx = 0, sy = 0;
    auto add = [&](const OutlinePoint& a, const OutlinePoint& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.00001f)
        {
            sx += dy / length;
            sy += -dx / length;
        }
    };
    add(prev, cur);
    add(cur, next);
    const float length = std::sqrt(sx * sx + sy * sy);
    // Edges that double back cancel out, and the zero normal keeps such a point in place when the
    // path is pushed.
    if (length <= 0.00001f)
        return Vector2f(0, 0);
    return Vector2f(sx / length, sy / length);
}

void ReduceOutlineCorners(OutlinePath& path, float pushOut)
{
    std::vector<OutlinePoint>& points = path.points;
    const size_t n = points.size();
    if (n < 3)
        return;

    // Corners end the runs of steps that stay within two neighbouring directions.
    std::vector<size_t> corners{0};
    int run = -1;
    int used[2] = {-1, -1};
    int usedCount = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % n];
        if (a.x == b.x && a.y == b.y)
            continue;
        // The step is taken backwards and the number is one further on, but only differences
        // between numbers matter below. Repeated points had to be skipped first, since a zero step
        // gives -1.
        const int d = OutlineStepDirection(a.x - b.x, a.y - b.y);
        if (run >= 0)
        {
            // A run holds its first direction and at most one neighbour of it. Right and up-right
            // steps may alternate, but a down-right step would then be a third direction and
            // starts a new run.
            const bool near = d == run || d == ((run + 1) & 7) || d == ((run + 7) & 7);
            const bool known = d == used[0] || d == used[1];
            if (near && (known || usedCount < 2))
            {
                if (!known)
                    used[usedCount++] = d;
                continue;
            }
            if (i != 0)
                corners.push_back(i);
        }
        run = d;
        used[0] = d;
        used[1] = -1;
        usedCount = 1;
    }

    // Between corners, the points farther than half a texel (of the span's longer axis) from the
    // chord are kept, recursively, first half first.
    std::vector<size_t> kept;
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t k = 0; k < corners.size(); ++k)
    {
        const size_t a0 = corners[k];
        // The last span wraps round to the first corner; its indices go past n and are brought
        // back by the modulo at each use.
        const size_t b0 = k + 1 < corners.size() ? corners[k + 1] : corners[0] + n;
        spans.clear();
        spans.push_back({a0, b0});
        while (!spans.empty())
        {
            const auto [a, b] = spans.back();
            spans.pop_back();
            if (b > a + 1)
            {
                const OutlinePoint& A = points[a % n];
                const OutlinePoint& B = points[b % n];
                float best = -1;
                size_t p = a + 1;
                for (size_t i = a + 1; i <= b; ++i)
                {
                    const float d = std::fabs(Turn(A, B, points[i % n]));
                    if (d > best)
                    {
                        best = d;
                        p = i;
                    }
                }
                // Turn is the distance from the chord times its length, so comparing it with half
                // the longer axis tests an offset of half a texel along the other axis. For the
                // chord (0, 0) to (10, 0), the point (5, 1) scores 10 against 5 and splits the
                // span. Requiring p < b prevents a split at the end point, which would queue the
                // same span again.
                if (best > 0.5f * std::max(std::fabs(B.x - A.x), std::fabs(B.y - A.y)) && p < b)
                {
                    // The later half goes on the stack first, so the earlier half is handled first
                    // and the kept points stay in path order.
                    spans.push_back({p, b});
                    spans.push_back({a, p});
                    continue;
                }
            }
            // Only the end of a span is recorded, as its start was the end of the span before.
            // Point 0 therefore comes last.
            kept.push_back(b % n);
        }
    }
    std::vector<OutlinePoint> reduced;
    reduced.reserve(kept.size());
    for (size_t i : kept)
        reduced.push_back(points[i]);
    points.swap(reduced);

    // The normals are taken before any point moves, because a moved point would bend the normals
    // of its neighbours.
    std::vector<Vector2f> normals(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        normals[i] = ComputeOutlineNormal(points, i);
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i].normalX = normals[i].x;
        points[i].normalY = normals[i].y;
        points[i].x += normals[i].x * pushOut;
        points[i].y += normals[i].y * pushOut;
    }
}

void ComputeOutlineBounds(OutlinePath& path)
{
    if (path.points.empty())
    {
        path.minX = path.minY = path.maxX = path.maxY = 0;
        return;
    }
    float minX = path.points[0].x, maxX = minX, minY = path.points[0].y, maxY = minY;
    for (const OutlinePoint& p : path.points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float w = float(path.width), h = float(path.height);
    // Pushed points can lie outside the image, so the extent is clamped to it. ClipToBounds later
    // uses these values as its limits.
    path.minX = std::clamp(minX, 0.0f, w);
    path.maxX = std::clamp(maxX, 0.0f, w);
    path.minY = std::clamp(minY, 0.0f, h);
    path.maxY = std::clamp(maxY, 0.0f, h);
}

// ---- Simplification ----

namespace
{
    // T(P, N, C) > 0: C lies on the inner side of the chord P-N (a cut only adds area).
    int32_t Convexity(const OutlinePoint& p, const OutlinePoint& c, const OutlinePoint& n)
    {
        const float t = Turn(p, n, c);
        if (t > 0)
            return 1;
        // A point on the chord is classed by the chord's direction: 1 when y rises from p to n, or
        // when the chord is level and x falls. A chord from (0, 0) to (0, 5) gives 1.
        if (t == 0 && (p.y == n.y ? n.x < p.x : p.y < n.y))
            return 1;
        return -1;
    }

    void ComputeCost(std::vector<OutlinePoint>& points, size_t i)
    {
        const size_t n = points.size();
        OutlinePoint& c = points[i];
        const OutlinePoint& p = points[Wrap(int64_t(i) - 1, n)];
        const OutlinePoint& nx = points[Wrap(int64_t(i) + 1, n)];
        c.slide = 0;
        if (c.convexity == 1)
        {
            // Twice the area of the triangle that the cut adds. A cost of -1 marks a point that
            // cannot be removed.
            const float t = Turn(p, nx, c);
            c.cost = t >= 0 ? t : -1;
            return;
        }
        // Slide P and N outwards along their normals until the chord P'-N' passes through C.
        c.cost = -1;
        const Vector2f nP(p.normalX, p.normalY), nN(nx.normalX, nx.normalY);
        const float dot = nP.x * nN.x + nP.y * nN.y;
        // Written as a negation so that NaN is refused too. Neighbours whose normals are parallel,
        // or at least a right angle apart, leave the point without a cost.
        if (!(dot > 0) || WithinUlps(dot, 0.0f, 10) || WithinUlps(dot, 1.0f, 10))
            return;
        const Vector2f np(nx.x - p.x, nx.y - p.y), cp(c.x - p.x, c.y - p.y);
        // C lies on the moved chord when F J^2 - G J + H = 0, with J as the distance moved. For P
        // = (0, 0), N = (4, 0), C = (2, -1) and normals (-0.6, -0.8) and (0.6, -0.8), F is -0.96,
        // G is 2 and H is 4. The roots are -3.33 and 1.25, and 1.25 brings both ends down to y =
        // -1.
        const float F = Cross(nN.x, nN.y, nP.x, nP.y);
        const float H = -Cross(np.x, np.y, cp.x, cp.y);
        const float G = Cross(nN.x - nP.x, nN.y - nP.y, cp.x, cp.y) - Cross(np.x, np.y, nP.x, nP.y);
        float J;
        // Without a square term the equation is linear, and dividing by 2F would blow up.
        if (std::fabs(F) < 0.00001f)
        {
            if (std::fabs(G) <= 0.00001f)
                return;
            J = H / G;
        }
        else
        {
            const float disc = G * G - 4 * F * H;
            if (!(disc >= 0))
                return;
            const float root = std::sqrt(disc);
            const float j1 = (G + root) / (2 * F), j2 = (G - root) / (2 * F);
            // Of two positive distances the smaller is enough; with mixed signs the larger one is
            // the positive one. A negative result is refused below.
            J = (j1 > 0 && j2 > 0) ? std::min(j1, j2) : std::max(j1, j2);
        }
        if (!(J >= 0))
            return;
        const Vector2f P(p.x, p.y), N(nx.x, nx.y), C(c.x, c.y);
        const Vector2f P1(P.x + J * nP.x, P.y + J * nP.y), N1(N.x + J * nN.x, N.y + J * nN.y);
        const Vector2f P2 = Pos(points[Wrap(int64_t(i) - 2, n)]);
        const Vector2f N2 = Pos(points[Wrap(int64_t(i) + 2, n)]);
        // Twice the area gained: the triangles on both sides of C and those that the moved ends
        // form with the points beyond them. This is the unit of the cutting cost too, so the two
        // kinds can be compared.
        c.cost = Turn(C, N1, N) + Turn(P1, C, P) + Turn(P2, P1, P) + Turn(N1, N2, N);
        c.slide = J;
    }

    bool SameSpot(const OutlinePoint& p, const Vector2f& v) { return p.x == v.x && p.y == v.y; }

    // Whether segment A-B crosses an edge of the path that does not end at A or B.
    bool CrossesPath(const std::vector<OutlinePoint>& points, const Vector2f& a, const Vector2f& b)
    {
        const size_t n = points.size();
        const float abx = b.x - a.x, aby = b.y - a.y;
        for (size_t i = 0; i < n; ++i)
        {
            const OutlinePoint& p = points[Wrap(int64_t(i) - 1, n)];
            const OutlinePoint& q = points[i];
            // Compared by position, not by index, because A and B may be moved positions instead
            // of points of the path.
            if (SameSpot(p, a) || SameSpot(p, b) || SameSpot(q, a) || SameSpot(q, b))
                continue;
            const float qpx = q.x - p.x, qpy = q.y - p.y;
            const float denominator = Cross(qpx, qpy, abx, aby);
            if (std::fabs(denominator) < 0.00001f)
                continue;
            const float apx = a.x - p.x, apy = a.y - p.y;
            // Both fractions must lie between 0 and 1. For p = (0, 0), q = (4, 0), a = (1, -1) and
            // b = (1, 1), t is 0.25 and s is 0.5, which is a crossing.
            const float t = Cross(apx, apy, abx, aby) / denominator;  // along p-q
            const float s = Cross(apx, apy, qpx, qpy) / denominator;  // along a-b
            if (t >= 0 && t <= 1 && s >= 0 && s <= 1)
                return true;
        }
        return false;
    }

    bool RemoveCheapestPoint(OutlinePath& path)
    {
        std::vector<OutlinePoint>& points = path.points;
        const size_t n = points.size();
        if (n < 5)
            return false;
        // A refused candidate gets the cost -1 and drops out of later attempts, so n attempts are
        // enough.
        for (size_t attempt = 0; attempt < n; ++attempt)
        {
            int64_t best = -1;
            float bestValue = 0;
            for (size_t i = 0; i < n; ++i)
            {
                if (!(points[i].cost >= 0))
                    continue;
                // The cost of earlier removals next to a point counts against it, which steers the
                // choice towards other parts of the path. On a tie the lowest index wins.
                const float value = points[i].cost + points[i].accumulatedCost;
                if (best < 0 || value < bestValue)
                {
                    best = int64_t(i);
                    bestValue = value;
                }
            }
            if (best < 0)
                return false;
            const size_t c = size_t(best);
            const size_t ip = Wrap(best - 1, n), in = Wrap(best + 1, n);
            const size_t ip2 = Wrap(best - 2, n), in2 = Wrap(best + 2, n);
            OutlinePoint& candidate = points[c];
            const bool cut = candidate.convexity == 1;
            Vector2f movedP = Pos(points[ip]), movedN = Pos(points[in]);
            if (cut)
            {
                if (CrossesPath(points, movedP, movedN))
                {
                    candidate.cost = -1;
                    continue;
                }
            }
            else
            {
                movedP = Vector2f(points[ip].x + candidate.slide * points[ip].normalX, points[ip].y + candidate.slide * points[ip].normalY);
                movedN = Vector2f(points[in].x + candidate.slide * points[in].normalX, points[in].y + candidate.slide * points[in].normalY);
                // The new edges are tested before any point is written, so a refused slide leaves
                // the positions unchanged.
                if (CrossesPath(points, Pos(points[ip2]), movedP) || CrossesPath(points, movedP, movedN) ||
                    CrossesPath(points, movedN, Pos(points[in2])))
                {
                    candidate.cost = -1;
                    continue;
                }
                points[ip].x = movedP.x;
                points[ip].y = movedP.y;
                points[in].x = movedN.x;
                points[in].y = movedN.y;
            }
            points[ip].accumulatedCost += candidate.cost;
            points[in].accumulatedCost += candidate.cost;
            path.queue.clear();
            if (cut)
            {
                path.queue.push_back(int32_t(c));
                path.queue.push_back(int32_t(in));
            }
            else
            {
                path.queue.push_back(int32_t(ip2));
                path.queue.push_back(int32_t(ip));
                path.queue.push_back(int32_t(in));
                path.queue.push_back(int32_t(in2));
            }
            points.erase(points.begin() + std::ptrdiff_t(c));
            for (int32_t& q : path.queue)
            {
                // Indices behind the erased point drop by one: after a slide at c = 4 among ten
                // points, 2, 3, 5, 6 become 2, 3, 4, 5.
                if (q > int32_t(c))
                    --q;
                // The last point's own index names the point after it, the first.
                q = int32_t(Wrap(q, points.size()));
            }
            return true;
        }
        return false;
    }

    // Sutherland-Hodgman against one side: axis 0 clips x, 1 clips y; keepAbove keeps coordinates
    // >= limit, else <= limit.
    void ClipAgainst(std::vector<OutlinePoint>& points, int axis, float limit, bool keepAbove)
    {
        if (points.empty())
            return;
        std::vector<OutlinePoint> out;
        out.reserve(points.size() + 4);
        auto inside = [&](const OutlinePoint& p) {
            const float v = axis == 0 ? p.x : p.y;
            return keepAbove ? v >= limit : v <= limit;
        };
        auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b) {
            // The two ends lie on opposite sides of the limit, so their clipped coordinates
            // differ. When clipping y, a vertical edge has an infinite slope and x is taken from
            // a. From (0, -2) to (4, 2) with the limit y = 0, the slope is 1 and x is 2.
            const double slope = (double(b.y) - a.y) / (double(b.x) - a.x);
            OutlinePoint r;
            if (axis == 0)
            {
                r.x = limit;
                r.y = float(a.y + slope * (double(limit) - a.x));
            }
            else
            {
                r.y = limit;
                r.x = (std::isinf(slope) || std::isnan(slope)) ? a.x : float((limit - (a.y - a.x * slope)) / slope);
            }
            return r;
        };
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
        {
            const OutlinePoint& a = points[i];
            const OutlinePoint& b = points[(i + 1) % n];
            const bool aIn = inside(a), bIn = inside(b);
            // Each edge adds its end point if that is inside, plus the crossing if it passes the
            // limit. Its start point was left to the edge before.
            if (bIn)
            {
                if (!aIn)
                    out.push_back(crossing(a, b));
                out.push_back(b);
            }
            else if (aIn)
                out.push_back(crossing(a, b));
        }
        points.swap(out);
    }

    void ClipToBounds(OutlinePath& path)
    {
        // The limits date from before simplification. Points made by clipping get a position only,
        // so this comes after the steps that use normals and costs.
        ClipAgainst(path.points, 0, path.minX, true);
        ClipAgainst(path.points, 0, path.maxX, false);
        ClipAgainst(path.points, 1, path.minY, true);
        ClipAgainst(path.points, 1, path.maxY, false);
    }

    void KeepFarthestPoints(OutlinePath& path, size_t target)
    {
        std::vector<OutlinePoint>& points = path.points;
        const size_t n = points.size();
        if (target >= n)
            return;
        auto farthestFrom = [&](size_t from) {
            size_t best = 0;
            float bestDistance = -1;
            for (size_t i = 0; i < n; ++i)
            {
                const float dx = points[i].x - points[from].x, dy = points[i].y - points[from].y;
                const float d = dx * dx + dy * dy;
                if (d > bestDistance)
                {
                    bestDistance = d;
                    best = i;
                }
            }
            return best;
        };
        // The split starts from two distant points: the farthest from point 0 and the farthest
        // from that one. If all points coincide, both are the same and a single span covers the
        // loop.
        const size_t first = farthestFrom(0);
        const size_t second = farthestFrom(first);
        std::vector<bool> keep(n, false);
        keep[first] = keep[second] = true;
        size_t keptCount = first == second ? 1 : 2;
        // The span with the most inner points is split first, whatever its deviation, which
        // spreads the kept points along the path.
        auto byCount = [](const OutlineSpan& a, const OutlineSpan& b) { return a.count < b.count; };
        std::priority_queue<OutlineSpan, std::vector<OutlineSpan>, decltype(byCount)> heap(byCount);
        auto queueSpan = [&](size_t s, size_t e) {
            const OutlineSpan span = MakeOutlineSpan(points, int32_t(s), int32_t(e));
            if (span.farthest >= 0)
                heap.push(span);
        };
        queueSpan(first, second);
        if (first != second)
            queueSpan(second, first);
        while (keptCount < target && !heap.empty())
        {
            const OutlineSpan span = heap.top();
            heap.pop();
            if (!keep[size_t(span.farthest)])
            {
                keep[size_t(span.farthest)] = true;
                ++keptCount;
            }
            queueSpan(size_t(span.start), size_t(span.farthest));
            queueSpan(size_t(span.farthest), size_t(span.end));
        }
        std::vector<OutlinePoint> out;
        out.reserve(keptCount);
        // Collecting by index restores path order, whatever order the points were chosen in.
        for (size_t i = 0; i < n; ++i)
            if (keep[i])
                out.push_back(points[i]);
        points.swap(out);
    }
}

OutlineSpan MakeOutlineSpan(const std::vector<OutlinePoint>& points, int32_t start, int32_t end)
{
    OutlineSpan span;
    span.start = start;
    span.end = end;
    const size_t n = points.size();
    if (n == 0)
        return span;
    // The points strictly between start and end going forward; the whole loop when they are equal.
    const size_t length = end > start ? size_t(end - start) : size_t(int64_t(end) - start + int64_t(n));
    const Vector2f a = Pos(points[size_t(start) % n]), b = Pos(points[size_t(end) % n]);
    float best = -1;
    // With n = 10, start 7 and end 2 give a length of 5, so points 8, 9, 0 and 1 are examined and
    // count becomes 4. With no point in between, farthest keeps its initial value, which
    // KeepFarthestPoints needs to be negative.
    for (size_t k = 1; k < length; ++k)
    {
        const size_t i = (size_t(start) + k) % n;
        const float d = DistanceToSegment(Pos(points[i]), a, b);
        if (d > best)
        {
            best = d;
            span.farthest = int32_t(i);
        }
    }
    span.count = length > 0 ? int32_t(length - 1) : 0;
    return span;
}

void SimplifyOutline(OutlinePath& path, int mode, float reduction)
{
    // Starting from the saved points lets a path be simplified again with another reduction. They
    // must have been filled beforehand, as GenerateOutlinePaths does.
    path.points = path.saved;
    path.queue.clear();
    const size_t n = path.points.size();
    if (n <= 4)
    {
        // Too few points to remove any, but the push-out may still have carried an outer path
        // beyond the image: it is clipped back like every other.
        if (mode == 1 && path.sign == '+')
            ClipToBounds(path);
        return;
    }
    const float q = reduction >= 0 ? 1 - std::min(reduction, 1.0f) : 1.0f;
    // 20 points at a reduction of 0.75 give a target of 5. A negative reduction leaves the target
    // at the full count.
    const size_t target = size_t(std::trunc(q * float(n)));
    if (mode == 0)
    {
        KeepFarthestPoints(path, std::max<size_t>(target, 4));
        return;
    }
    const size_t t = std::max<size_t>(target, 5);
    for (size_t i = 0; i < n; ++i)
        path.queue.push_back(int32_t(i));
    std::vector<OutlinePoint>& points = path.points;
    for (;;)
    {
        // Normals for the whole queue come before the first cost, because ComputeCost reads the
        // normals of both neighbours.
        for (int32_t i : path.queue)
        {
            const Vector2f normal = ComputeOutlineNormal(points, size_t(i));
            points[size_t(i)].normalX = normal.x;
            points[size_t(i)].normalY = normal.y;
            const size_t m = points.size();
            points[size_t(i)].convexity = Convexity(points[Wrap(i - 1, m)], points[size_t(i)], points[Wrap(i + 1, m)]);
        }
        for (int32_t i : path.queue)
            ComputeCost(points, size_t(i));
        path.queue.clear();
        const size_t before = points.size();
        // The removal comes before the count test, so with t = 5 the last one takes the path from
        // 5 points to 4. The loop ends sooner when no point can go.
        if (!RemoveCheapestPoint(path) || before <= t)
            break;
    }
    path.queue.clear();
    if (path.sign == '+')
        ClipToBounds(path);
}

// ---- Thinning ----

void ThinOutline(std::vector<OutlinePoint>& points)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    std::vector<OutlinePoint> out;
    out.reserve(n);
    out.push_back(points[0]);
    // A point is tested against the last one kept and the next one in the input: (0, 0), (2, 0),
    // (4, 0), (4, 4) loses (2, 0).
    for (size_t i = 1; i + 1 < n; ++i)
        if (DistanceToSegment(Pos(points[i]), Pos(out.back()), Pos(points[i + 1])) > 0.0001f)
            out.push_back(points[i]);
    out.push_back(points[n - 1]);
    // The loop closes here: the last point is tested against the first, then the first against the
    // last and the second. The size checks leave at least two points.
    if (out.size() >= 3 && DistanceToSegment(Pos(out.back()), Pos(out[out.size() - 2]), Pos(out[0])) <= 0.0001f)
        out.pop_back();
    if (out.size() >= 3 && DistanceToSegment(Pos(out[0]), Pos(out.back()), Pos(out[1])) <= 0.0001f)
        out.erase(out.begin());
    points.swap(out);
}

// ---- All steps ----

bool GenerateOutlinePaths(const uint8_t* rgba, int width, int height, uint8_t alphaTolerance, bool holeDetection, unsigned extrude,
                          int mode, float reduction, float pushOut, std::vector<OutlinePath>& paths)
{
    paths.clear();
    const unsigned grow = std::clamp(extrude, 1u, 32u);
    OutlineMask mask;
    if (!BuildCoverageGrid(mask, rgba, width, height, alphaTolerance, grow))
        return false;
    OutlineMask working;
    if (!BuildCoverageGrid(working, rgba, width, height, alphaTolerance, grow))
        return false;
    const std::vector<TracedOutline> traced = TraceOutlines(mask, working);

    const float imageArea = float(width) * float(height);
    float total = 0;
    float pointWeight = 0;
    for (const TracedOutline& outline : traced)
    {
        // With a negative reduction, holes under a quarter of the image are skipped as well: in a
        // 64 x 64 image, those below 1024.
        if (outline.sign == '-' && (!holeDetection || (reduction < 0 && outline.area < 0.25f * imageArea)))
            continue;
        OutlinePath path;
        path.width = width;
        path.height = height;
        path.sign = outline.sign;
        path.area = outline.area;
        path.points.resize(outline.cells.size());
        for (size_t i = 0; i < outline.cells.size(); ++i)
        {
            path.points[i].x = float(outline.cells[i].x);
            path.points[i].y = float(outline.cells[i].y);
        }
        // The bounds must follow the push-out, and the saved copy is taken after it because
        // SimplifyOutline restarts from that copy.
        ReduceOutlineCorners(path, pushOut);
        ComputeOutlineBounds(path);
        path.saved = path.points;
        total += path.sign == '+' ? path.area : -path.area;
        // An outer path counts its points less 2, the number of triangles in a simple polygon; a
        // hole counts 2.
        pointWeight += path.sign == '-' ? 2.0f : float(path.points.size()) - 2.0f;
        paths.push_back(std::move(path));
    }
    // More area per unit of weight means less reduction: a total of 4096 with weight 10 gives
    // about 0.83. The value draws on all paths, so simplification waits for a loop of its own.
    if (reduction < 0)
        reduction = pointWeight > 0 ? std::clamp(1 - 0.00040690103f * total / pointWeight, 0.0f, 1.0f) : 0.0f;
    for (OutlinePath& path : paths)
    {
        SimplifyOutline(path, mode, reduction);
        for (OutlinePoint& p : path.points)
        {
            // Halves round up, so 2.5 becomes 3. The path's bounds are not recomputed afterwards.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
    return true;
}
