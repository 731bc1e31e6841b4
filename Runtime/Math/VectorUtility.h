#pragma once
// Vector operations whose thresholds matter to their callers.
#include "Runtime/Math/Vector3.h"

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);

// Makes normal unit length and tangent unit length and perpendicular to it. A normal shorter than
// 1e-5 becomes (1, 0, 0); a tangent left shorter than 1e-5 becomes OrthoNormalVectorFast(normal).
void OrthoNormalize(Vector3f* normal, Vector3f* tangent);

// Spherical interpolation of direction with linear interpolation of length; t is not clamped.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);

// Normalises without overflow or underflow for very large or very small vectors. Components whose
// magnitude is at most epsilon count as 0; a vector of such components gives (0, 1, 0) and an
// inverse length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float epsilon, float* outInverseLength);
// The worker of NormalizeRobust: the inverse length is r / m (r takes the sign of the largest
// component m).
Vector3f NormalizeRobustParts(const Vector3f& v, float epsilon, float* outR, float* outM);
