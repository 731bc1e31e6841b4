// Triangulation of sprite outlines with the polygon tessellator of the system's GLU: non-zero
// winding, triangles only (an edge-flag callback is installed), new vertices at intersections
// through the combine callback. Nothing here draws; the tessellator only calls back.
// The tessellator needs GLU's declarations and GL's core types only: GL_GLEXT_LEGACY keeps gl.h from
// bringing in the whole extension list, which costs more to compile than the rest of the file.
#define GL_GLEXT_LEGACY
#include <GL/glu.h>
#undef GL_GLEXT_LEGACY

#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "Runtime/2D/SpriteOutlineGenerator.h"

namespace
{
    struct TessellationState
    {
        std::deque<std::array<GLdouble, 3>> combined;  // stable addresses for the tessellator
        std::vector<const GLdouble*> corners;          // three per triangle
        bool failed = false;
    };

    void GLAPIENTRY OnBegin(GLenum type, void* data)
    {
        if (type != GL_TRIANGLES)
            static_cast<TessellationState*>(data)->failed = true;
    }
    void GLAPIENTRY OnVertex(void* vertex, void* data)
    {
        static_cast<TessellationState*>(data)->corners.push_back(static_cast<const GLdouble*>(vertex));
    }
    void GLAPIENTRY OnEnd(void*) {}
    // Its presence alone makes the tessellator emit separate triangles (no fans or strips).
    void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
    void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
    {
        TessellationState& state = *static_cast<TessellationState*>(data);
        state.combined.push_back({coords[0], coords[1], 0.0});
        *out = state.combined.back().data();
    }
    void GLAPIENTRY OnError(GLenum, void* data) { static_cast<TessellationState*>(data)->failed = true; }

    using Callback = void(GLAPIENTRY*)();

    // Finds vertices equal within the tolerance (on both axes) to one already listed: the first
    // listed wins, as a linear search over the list would answer, without its quadratic cost.
    class VertexIndex
    {
    public:
        static constexpr double kTolerance = 0.00001;

        int64_t Find(const std::vector<Vector2f>& vertices, double x, double y) const
        {
            const double cx = Cell(x), cy = Cell(y);
            int64_t best = -1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto it = m_Cells.find(Key{cx + dx, cy + dy});
                    if (it == m_Cells.end())
                        continue;
                    for (uint32_t i : it->second)
                        if (std::fabs(vertices[i].x - x) <= kTolerance && std::fabs(vertices[i].y - y) <= kTolerance &&
                            (best < 0 || int64_t(i) < best))
                            best = i;
                }
            return best;
        }
        void Add(double x, double y, uint32_t index) { m_Cells[Key{Cell(x), Cell(y)}].push_back(index); }

    private:
        static double Cell(double v) { return std::floor(v * 1024.0); }
        struct Key
        {
            double x, y;
            bool operator==(const Key& o) const { return x == o.x && y == o.y; }
        };
        struct KeyHash
        {
            size_t operator()(const Key& k) const { return std::hash<double>()(k.x) * 31 + std::hash<double>()(k.y); }
        };
        std::unordered_map<Key, std::vector<uint32_t>, KeyHash> m_Cells;
    };
}

bool TessellateOutlines(const std::vector<OutlinePath>& paths, bool snap, std::vector<Vector2f>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    if (paths.empty())
        return true;

    // The coordinates the tessellator reads stay in place until it is done.
    std::vector<std::vector<OutlinePoint>> contours;
    size_t total = 0;
    for (const OutlinePath& path : paths)
    {
        std::vector<OutlinePoint> points = path.points;
        ThinOutline(points);
        for (const OutlinePoint& p : points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
        total += points.size();
        contours.push_back(std::move(points));
    }
    std::vector<std::array<GLdouble, 3>> coordinates;
    coordinates.reserve(total);

    TessellationState state;
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
    gluTessBeginPolygon(tess, &state);
    for (const std::vector<OutlinePoint>& contour : contours)
    {
        if (contour.empty())
            continue;
        gluTessBeginContour(tess);
        for (const OutlinePoint& p : contour)
        {
            coordinates.push_back({GLdouble(p.x), GLdouble(p.y), 0.0});
            gluTessVertex(tess, coordinates.back().data(), coordinates.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (state.failed || state.corners.size() % 3 != 0)
        return false;

    VertexIndex lookup;
    indices.reserve(state.corners.size());
    for (const GLdouble* corner : state.corners)
    {
        int64_t index = lookup.Find(vertices, corner[0], corner[1]);
        if (index < 0)
        {
            // 16-bit indices name at most this many vertices; a mesh needing more is not made
            // rather than made with indices that wrapped around.
            if (vertices.size() >= kMaxOutlineMeshVertices)
            {
                vertices.clear();
                indices.clear();
                return false;
            }
            index = int64_t(vertices.size());
            vertices.push_back(Vector2f(float(corner[0]), float(corner[1])));
            lookup.Add(vertices.back().x, vertices.back().y, uint32_t(index));
        }
        indices.push_back(uint16_t(index));
    }
    if (snap)
        for (Vector2f& v : vertices)
        {
            v.x = std::floor(v.x + 0.5f);
            v.y = std::floor(v.y + 0.5f);
        }
    return true;
}
