#pragma once
// World-space values of a transform node, computed from the local entries of its hierarchy by
// walking the parent indices; nothing world-space is cached. These functions do not wait on the
// hierarchy's fence: Transform's getters do that first, jobs that own the hierarchy call them directly.
//
// Negative and zero scales: a rotation passing a level with negative scale components has the sign
// pattern of that scale applied (the mirror image of the rotation), a direction has the components of
// the negative axes negated, and a zero scale inverts to 0 instead of infinity.
#include <cmath>
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformType.h"

// Combines a node's type with an ancestor's: scale bits are ORed, odd-negative parity XORed.
int CombineTransformTypes(int type, int ancestorType);

// Rotation and direction sign rules of a scale.
Quaternionf FlipRotationByScale(const Quaternionf& q, const Vector3f& scale);
Vector3f FlipDirectionByScale(const Vector3f& d, const Vector3f& scale);
// 1 / s per component, 0 where |s| < 1e-9.
Vector3f SafeInverseScale(const Vector3f& scale);
// q / |q|, or the identity when |q|^2 <= 1e-30.
Quaternionf NormalizeSafe(const Quaternionf& q);

// The affine matrix of a local pose and its inverse (with the safe scale inverse).
void TRSToMatrix(const TransformTRS& trs, Matrix4x4f& out);
void TRSToInverseMatrix(const TransformTRS& trs, Matrix4x4f& out);

// --- Queries (world space unless named local) ---------------------------------------------------
Vector3f CalculateGlobalPosition(TransformAccess access);
Quaternionf CalculateGlobalRotation(TransformAccess access);
void CalculateGlobalPositionAndRotation(TransformAccess access, Vector3f& position, Quaternionf& rotation);
Matrix4x4f CalculateLocalToWorldMatrix(TransformAccess access);
Matrix4x4f CalculateWorldToLocalMatrix(TransformAccess access);
Matrix4x4f CalculateLocalToWorldMatrixNoScale(TransformAccess access);
Matrix4x4f CalculateWorldToLocalMatrixNoScale(TransformAccess access);
// The world rotation's inverse times the product of every level's rotation-scale part: the scale
// (and the shear of non-uniform parent scales) left after the world rotation is taken out.
Matrix3x3f CalculateGlobalRotationAndScale(TransformAccess access);
Vector3f CalculateLossyScale(TransformAccess access);
// The combined classification of the node and all its ancestors.
int ComputeTransformType(TransformAccess access);

Vector3f TransformPoint(TransformAccess access, const Vector3f& point);
Vector3f InverseTransformPoint(TransformAccess access, const Vector3f& point);
Vector3f TransformDirection(TransformAccess access, const Vector3f& direction);
Vector3f InverseTransformDirection(TransformAccess access, const Vector3f& direction);

// Conversions into the space of the given node, from the root down to it (used with the parent's
// access by the world-space setters).
Vector3f InverseTransformPointRecursive(TransformAccess access, const Vector3f& point);
Quaternionf InverseTransformRotationRecursive(TransformAccess access, const Quaternionf& rotation);
void InverseTransformPositionAndRotationRecursive(TransformAccess access, Vector3f& position, Quaternionf& rotation);
// The scale divided by the local scales from the root down to the node (a component below 1e-9 in
// magnitude giving the factor 0).
Vector3f InverseTransformScaleRecursive(TransformAccess access, const Vector3f& scale);

// After a node got a new place: writes the local values that keep the world position P, rotation Q
// and world rotation-scale W (CalculateGlobalRotationAndScale) taken before the change, marking the
// changes. Shear that a non-uniform parent scale produces is dropped (only the diagonal is kept).
// Answers whether anything changed.
bool KeepWorldPoseAfterReparent(TransformAccess access, const Vector3f& position, const Quaternionf& rotation,
                                const Matrix3x3f& worldRotationAndScale);

// The world matrices of every node of a hierarchy in one pass along the depth-first chain (parents
// come before their children), written at the node indices of out (room for capacity matrices).
void CalculateLocalToWorldMatrices(const TransformHierarchy& hierarchy, Matrix4x4f* out);
