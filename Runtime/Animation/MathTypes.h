/*
 * Each type hands its fields, by name and in a fixed order, to whatever transfer object is passed
 * in, so one templated Transfer body serves them all. Size in memory and streamed size are
 * separate facts here, because alignment to 16 bytes can add a lane that is not streamed.
 */
#pragma once
// The value types of animation blobs: float3 (held in four lanes, the fourth never transferred),
// float4 and xform (translation, rotation quaternion, scale).
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/SerializationFlags.h"

namespace jorvane
{
    struct alignas(16) float3
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

        float3() = default;
        float3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

        // Three floats of 4 bytes. sizeof is 16 because of w, so it cannot stand in for this
        // value.
        static constexpr size_t kStreamedBytes = 12;
        static const char* GetTypeString() { return "float3"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    };

    struct alignas(16) float4
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

        float4() = default;
        float4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

        static constexpr size_t kStreamedBytes = 16;
        static const char* GetTypeString() { return "float4"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
            transfer.Transfer(w, "w");
        }
    };

    struct xform
    {
        float3 t;
        // Zero x, y, z with w = 1 is the identity rotation, so a default xform leaves a point
        // where it is.
        float4 q = float4(0, 0, 0, 1);
        float3 s = float3(1, 1, 1);

        // 12 + 16 + 12, against 48 bytes in memory; it has to change together with Transfer.
        static constexpr size_t kStreamedBytes = 40;
        static const char* GetTypeString() { return "xform"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(t, "t", kMetaFlagVectorValue);
            transfer.Transfer(q, "q", kMetaFlagVectorValue);
            transfer.Transfer(s, "s", kMetaFlagVectorValue);
        }
    };
}
