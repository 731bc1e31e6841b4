#pragma once
// Ranged fields of the particle modules: every transfer of such a field clamps the member right
// after transferring it, in every transfer kind, so a module holds no out-of-range value after a
// load or a save. A streamed write writes the value as it was and then clamps the member; a safe read
// of a field the stored data lacks still clamps.
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/SerializationFlags.h"

// The ranges. The float clamps map NaN and -0 to the lower bound.
inline float ClampNonNegativeFloat(float v) { return v > 0.0f ? v : 0.0f; }
inline float ClampAtLeast001Float(float v) { return v > 0.01f ? v : 0.01f; }
inline float ClampFloatRange(float v, float hi) { return v > 0.0f ? (v < hi ? v : hi) : 0.0f; }
inline float Clamp01Float(float v) { return ClampFloatRange(v, 1.0f); }
inline int32_t ClampIntRange(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
inline int32_t ClampNonNegativeInt(int32_t v) { return v < 0 ? 0 : v; }

// The field, then the member clamped, in every transfer kind.
template<class Value, class TransferFunction, class Clamp>
void TransferAndClamp(Value& v, const char* name, TransferFunction& transfer, Clamp clamp)
{
    transfer.Transfer(v, name);
    v = clamp(v);
}

template<class TransferFunction>
void TransferNonNegativeFloat(float& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, ClampNonNegativeFloat);
}

template<class TransferFunction>
void TransferClamped01Float(float& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, Clamp01Float);
}

template<class TransferFunction>
void TransferAtLeast001Float(float& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, ClampAtLeast001Float);
}

template<class TransferFunction>
void TransferClamped0To90Float(float& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, [](float x) { return ClampFloatRange(x, 90.0f); });
}

template<class TransferFunction>
void TransferClamped0To360Float(float& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, [](float x) { return ClampFloatRange(x, 360.0f); });
}

template<class TransferFunction>
void TransferNonNegativeInt(int32_t& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, ClampNonNegativeInt);
}

// A count of at least one: a stored 0 or below becomes 1.
template<class TransferFunction>
void TransferIntAtLeastOne(int32_t& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, [](int32_t x) { return x < 1 ? 1 : x; });
}

template<class TransferFunction>
void TransferClamped0To3Int(int32_t& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, [](int32_t x) { return ClampIntRange(x, 3); });
}

// The mode of a multi-mode parameter, 0..3.
template<class TransferFunction>
void TransferModeInt(int32_t& v, const char* name, TransferFunction& transfer)
{
    TransferClamped0To3Int(v, name, transfer);
}

template<class TransferFunction>
void TransferClamped0To7Int(int32_t& v, const char* name, TransferFunction& transfer)
{
    TransferAndClamp(v, name, transfer, [](int32_t x) { return ClampIntRange(x, 7); });
}

// A "Vector3f" node marked as a vector value, with "x", "y", "z".
template<class TransferFunction>
void TransferVector3fField(Vector3f& v, const char* name, TransferFunction& transfer)
{
    transfer.Transfer(v, name, kMetaFlagVectorValue);
}

// A one-byte "bool"; the caller aligns after its run of bools.
template<class TransferFunction>
void TransferBoolField(bool& v, const char* name, TransferFunction& transfer)
{
    transfer.Transfer(v, name);
}

// A "MinMaxCurve" node under the field's name, then the optimised form rebuilt (also when a safe
// read finds no such field).
template<class TransferFunction>
void TransferMinMaxCurveField(MinMaxCurve& curve, const char* name, TransferFunction& transfer)
{
    transfer.Transfer(curve, name);
    curve.RebuildOptimized();
}

// Clamps scalar to [lo, hi], rebuilds the optimised form (it is scaled by scalar), then clamps
// minScalar.
inline void ClampCurveScalars(MinMaxCurve& curve, float lo, float hi)
{
    curve.scalar = curve.scalar < lo ? lo : (curve.scalar > hi ? hi : curve.scalar);
    curve.RebuildOptimized();
    curve.minScalar = curve.minScalar < lo ? lo : (curve.minScalar > hi ? hi : curve.minScalar);
}

// Both scalars at 0 or above without an upper bound (NaN gives 0), the optimised form rebuilt in
// between.
inline void ClampCurveAtLeastZero(MinMaxCurve& curve)
{
    curve.scalar = ClampNonNegativeFloat(curve.scalar);
    curve.RebuildOptimized();
    curve.minScalar = ClampNonNegativeFloat(curve.minScalar);
}

// The module clamps of curve fields: both scalars within [-100000, 100000], or within [0, 100000].
inline void ClampCurveSymmetric(MinMaxCurve& curve) { ClampCurveScalars(curve, -100000.0f, 100000.0f); }
inline void ClampCurveNonNegative(MinMaxCurve& curve) { ClampCurveScalars(curve, 0.0f, 100000.0f); }

// A curve field with its clamp: transferred, then ClampCurveScalars.
template<class TransferFunction>
void TransferClampedCurveField(MinMaxCurve& curve, const char* name, float lo, float hi, TransferFunction& transfer)
{
    transfer.Transfer(curve, name);
    ClampCurveScalars(curve, lo, hi);
}
