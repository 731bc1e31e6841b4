#pragma once
// Finding a position's cell in the light probes' tetrahedral cells and the weights of the cell's
// probes. Inside the probes' hull the weights are barycentric in a tetrahedron; outside it each hull
// face owns an outer cell, whose three probes are pushed out along their hull rays until the face
// passes through the position, so positions beyond the last probes still blend the face in front of
// them. The search walks from cell to cell, starting at the cell the caller found last time.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct CameraServices;
struct LightProbeData;
struct LightProbeSample;
struct Tetrahedron;

// The weights (u, v, w) of the triangle's vertices at the point, from ratios of signed areas in the
// plane that drops the largest axis of the triangle's normal; u + v + w = 1. A degenerate triangle
// gives non-finite weights.
void TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point, float& u, float& v, float& w);

// The weights in one outer hull cell: (0, 0, 0, -1) behind the hull face, otherwise the face's
// barycentric weights in the pushed face through the position, and 0.
void SolveHullCellWeights(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f* hullRays, const Vector3f& position,
                          const Tetrahedron& cell, float weights[4]);

// Walks from the hint's cell (a hint outside the cells starts at cell 0) to the cell holding the
// position, at most one step per cell. The hint ends naming the last evaluated cell and the weights
// are that cell's: all non-negative when the position lies in it; with a negative weight when the
// walk swung back to the cell of two steps earlier, ran out of steps or reached a face without a
// neighbour. Without cells the hint becomes 0 and the weights are left alone. The data must be as a
// load accepts it (DescribeLightProbeDataFault).
void LocateProbeCell(const LightProbeData& data, const Vector3f& position, int32_t& hint, float weights[4]);

// The interpolation record of a position: the cell found from the hint and its weights, or, for
// probes without cells, the nearest probe alone. False (the record cleared) without probes.
[[nodiscard]] bool FindLightProbeInterpolation(const LightProbeData& data, const Vector3f& position, int32_t hint, LightProbeSample& out);

// The cameras' light-probe members from the scene's light probes: whether there are any, and the
// interpolation record of a position (index -1 without probes).
void FillLightProbeCameraServices(CameraServices& camera);
