/*
 * Finds the probes and weights that light a position. FindLightProbeInterpolation picks the
 * nearest probe when there are no cells, and otherwise lets LocateProbeCell walk the cells from
 * the hint. Each step computes four weights, by a matrix product in a tetrahedron or by
 * SolveHullCellWeights in an outer cell, and a negative weight shows which face to cross next. The
 * cameras reach this through two function pointers that look up the scene's probes at each call.
 */
#include "Runtime/Camera/Lighting/LightProbeInterpolation.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightProbes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/MathUtility.h"

namespace
{
    const double kProbeThird = 0.3333333333333333;

    // Twice the signed area of (p, q, r) in the plane of the two axes kept.
    float ProbeArea2D(const Vector3f& p, const Vector3f& q, const Vector3f& r, int axisA, int axisB)
    {
        return (q[axisA] - p[axisA]) * (r[axisB] - p[axisB]) - (r[axisA] - p[axisA]) * (q[axisB] - p[axisB]);
    }

    // The extrusion of a cubic hull cell: the root of t^3 + a t^2 + b t + c = 0 that pushes the face
    // the least distance outward (the smallest non-negative root, else the largest).
    double SolveHullCubic(double a, double b, double c)
    {
        // Substituting t = x - A removes the square term and leaves x^3 + 3Bx + 2D = 0. The sign
        // of B^3 + D^2 then tells one real root (positive) from three.
        const double A = a * kProbeThird;
        const double B = b * kProbeThird - A * A;
        const double D = A * A * A - A * b * 0.5 + c * 0.5;
        const double discriminant = B * B * B + D * D;
        if (discriminant > 0.0)
            return DepressedCubicSingleRealRoot(B, D) - A;
        // B cannot be positive here, because B^3 + D^2 <= 0, so the square root has a valid
        // argument.
        const double r = std::sqrt(-B * B * B);
        // A triple root: the angle below would divide zero by zero.
        if (r == 0.0)
            return -A;
        // Rounding can put the cosine a hair past 1 in magnitude, where acos has no value.
        const double phi = std::acos(std::clamp(-D / r, -1.0, 1.0));
        const double cubeRoot = std::pow(r, kProbeThird);
        // The cube root of r is sqrt(-B), so m is 2 sqrt(-B), the amplitude of the cosine form.
        // For a = -6, b = 11, c = -6: A = -2, B = -1/3, D = 0, the loop yields the roots 3, 1 and
        // 2, and 1 is returned.
        const double m = cubeRoot - B / cubeRoot;
        const double angles[3] = {0.0, 6.2831854820251465, 12.566370964050293};
        double smallestNonNegative = 0.0, largest = 0.0;
        bool anyNonNegative = false;
        for (int k = 0; k < 3; ++k)
        {
            const double t = m * std::cos((phi + angles[k]) * kProbeThird) - A;
            // The first root must seed the maximum: when all three are negative, the initial 0
            // would win although it is no root.
            if (k == 0 || t > largest)
                largest = t;
            if (t >= 0.0 && (!anyNonNegative || t < smallestNonNegative))
            {
                smallestNonNegative = t;
                anyNonNegative = true;
            }
        }
        return anyNonNegative ? smallestNonNegative : largest;
    }

    float SolveHullQuadratic(float a, float b, float c)
    {
        const float kEpsilon = 1e-5f;
        // With almost no square term the equation is linear, bt + c = 0. If b vanishes too, 0
        // leaves the face where it is, as does a missing real root below.
        if (std::fabs(a) < kEpsilon)
            return std::fabs(b) > kEpsilon ? -c / b : 0.0f;
        const float q = b * b - 4.0f * a * c;
        if (q < 0.0f)
            return 0.0f;
        // For a positive a this is the larger root: a = 1, b = -3, c = 2 has the roots 1 and 2 and
        // gives 2.
        return (std::sqrt(q) - b) * (0.5f / a);
    }
}

void TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point, float& u, float& v, float& w)
{
    const Vector3f n = Cross(b - a, c - a);
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int axisA = 1, axisB = 2;  // x dropped
    // The projected area equals the dropped component of the normal, so dropping the largest one
    // keeps the divisor away from zero unless the triangle itself is degenerate. A normal of (0,
    // -3, 1) keeps z and x and gives the area -3; the sign cancels in the ratios.
    if (!(nx >= ny && nx >= nz))
    {
        if (ny >= nz)
        {
            axisA = 2;  // y dropped
            axisB = 0;
        }
        else
        {
            axisA = 0;  // z dropped
            axisB = 1;
        }
    }
    const float area = ProbeArea2D(a, b, c, axisA, axisB);
    u = ProbeArea2D(point, b, c, axisA, axisB) / area;
    v = ProbeArea2D(point, c, a, axisA, axisB) / area;
    w = 1.0f - u - v;
}

void SolveHullCellWeights(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f* hullRays, const Vector3f& position,
                          const Tetrahedron& cell, float weights[4])
{
    const Vector3f normal = Cross(v1 - v0, v2 - v0);
    // Only the sign matters, so the normal is not normalized. A position exactly on the face stays
    // in the outer cell.
    if (Dot(position - v0, normal) > 0.0f)
    {
        // Behind the hull face, inside the hull: the walk steps to the tetrahedron behind it.
        weights[0] = weights[1] = weights[2] = 0.0f;
        // As the lowest of the four weights, -1 makes LocateProbeCell choose neighbors[3].
        weights[3] = -1.0f;
        return;
    }
    const float(&e)[3][4] = cell.matrix.e;
    // In a hull cell the matrix, translation column included, maps the position to the
    // coefficients of the equation for the push distance t.
    const float a = e[0][0] * position.x + e[0][1] * position.y + e[0][2] * position.z + e[0][3];
    const float b = e[1][0] * position.x + e[1][1] * position.y + e[1][2] * position.z + e[1][3];
    const float c = e[2][0] * position.x + e[2][1] * position.y + e[2][2] * position.z + e[2][3];
    // A fourth index of -1 selects the cubic; other negative values select the quadratic.
    const float t = cell.indices[3] == -1 ? float(SolveHullCubic(a, b, c)) : SolveHullQuadratic(a, b, c);
    // Hull rays are indexed by probe number, like the positions, not by cell.
    const Vector3f q0 = v0 + hullRays[cell.indices[0]] * t;
    const Vector3f q1 = v1 + hullRays[cell.indices[1]] * t;
    const Vector3f q2 = v2 + hullRays[cell.indices[2]] * t;
    TriangleBarycentricCoordinates(q0, q1, q2, position, weights[0], weights[1], weights[2]);
    weights[3] = 0.0f;
}

void LocateProbeCell(const LightProbeData& data, const Vector3f& position, int32_t& hint, float weights[4])
{
    const Tetrahedron* cells = data.m_Tetrahedralization.m_Tetrahedra.data();
    const int32_t cellCount = int32_t(data.m_Tetrahedralization.m_Tetrahedra.size());
    if (hint < 0 || hint >= cellCount)
        hint = 0;
    if (cellCount == 0)
        return;
    const Vector3f* positions = data.m_Positions.data();
    const Vector3f* hullRays = data.m_Tetrahedralization.m_HullRays.data();

    int32_t current = hint, previous = -1, twoBack = -1;
    // The step limit also ends cycles longer than the two-cell swing caught below.
    for (int32_t step = 0; step < cellCount; ++step)
    {
        const Tetrahedron& cell = cells[current];
        float w[4];
        if (cell.indices[3] < 0)
            SolveHullCellWeights(positions[cell.indices[0]], positions[cell.indices[1]], positions[cell.indices[2]], hullRays, position, cell, w);
        else
        {
            // Offsets are taken from the fourth probe, so the translation column is not used here.
            // A position on that probe gives the weights (0, 0, 0, 1).
            const Vector3f d = position - positions[cell.indices[3]];
            const float(&e)[3][4] = cell.matrix.e;
            w[0] = e[0][0] * d.x + e[0][1] * d.y + e[0][2] * d.z;
            w[1] = e[1][0] * d.x + e[1][1] * d.y + e[1][2] * d.z;
            w[2] = e[2][0] * d.x + e[2][1] * d.y + e[2][2] * d.z;
            w[3] = 1.0f - w[0] - w[1] - w[2];
        }
        // Copied before any exit, so each break leaves the weights of the current cell.
        std::copy(w, w + 4, weights);
        if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
            break;
        // Back in the cell of two steps ago: the walk swings between two cells.
        if (current == twoBack)
            break;
        int32_t next;
        // The walk crosses the face opposite the probe with the smallest weight: (0.9, -0.2, 0.6,
        // -0.3) goes to neighbors[3]. On a tie the later index wins.
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            next = cell.neighbors[0];
        else if (w[1] < w[2] && w[1] < w[3])
            next = cell.neighbors[1];
        else if (w[2] < w[3])
            next = cell.neighbors[2];
        else
            next = cell.neighbors[3];
        // No cell across that face, or no step left: the evaluated cell is the answer, so that the
        // hint and the weights belong together.
        if (next < 0 || next >= cellCount || step + 1 == cellCount)
            break;
        // For the path 4, 7, 4 the third evaluation finds twoBack at 4 and stops there.
        twoBack = previous;
        previous = current;
        current = next;
    }
    hint = current;
}

bool FindLightProbeInterpolation(const LightProbeData& data, const Vector3f& position, int32_t hint, LightProbeSample& out)
{
    out = LightProbeSample();
    const size_t probeCount = data.m_Positions.size();
    if (probeCount == 0)
        return false;
    if (data.m_Tetrahedralization.m_Tetrahedra.empty())
    {
        // Too few probes for cells: the nearest one alone.
        size_t nearest = 0;
        for (size_t i = 1; i < probeCount; ++i)
            if (SqrMagnitude(data.m_Positions[i] - position) < SqrMagnitude(data.m_Positions[nearest] - position))
                nearest = i;
        // Without cells this field holds a probe index, not a cell index, and valid keeps its
        // default, so readers must tell the two cases apart.
        out.tetrahedronIndex = int32_t(nearest);
        out.weights[0] = 1.0f;
        return true;
    }
    int32_t cell = hint;
    LocateProbeCell(data, position, cell, out.weights);
    out.tetrahedronIndex = cell;
    out.valid = 1;
    return true;
}

namespace
{
    bool SceneHasLightProbes()
    {
        const LightProbes* probes = GetSceneLightProbes();
        return probes != nullptr && probes->GetProbeCount() > 0;
    }

    void FindSceneProbeInterpolation(const Vector3f& position, int32_t hint, LightProbeSample& sample)
    {
        const LightProbes* probes = GetSceneLightProbes();
        if (probes == nullptr || !FindLightProbeInterpolation(probes->GetData(), position, hint, sample))
        {
            sample = LightProbeSample();
            sample.tetrahedronIndex = -1;
        }
    }
}

void FillLightProbeCameraServices(CameraServices& camera)
{
    camera.hasLightProbes = &SceneHasLightProbes;
    camera.findProbeInterpolation = &FindSceneProbeInterpolation;
}
