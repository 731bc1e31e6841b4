#pragma once
// What the kernel tests share: comparisons of lane values, an allocator double that fails the
// test on any call, a scope that fails the test when anything is allocated inside it (engine
// allocators, which the global operator new reaches too: a block still live at its end, or one that
// raised an allocator's peak), and a human rig in a chained allocator.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Testing/AnimationWriter/HumanRigWriter.h"

class FailingAllocator : public jorvane::memory::Allocator
{
public:
    void* Allocate(uint64_t, size_t) override
    {
        ADD_FAILURE() << "a kernel allocated";
        return nullptr;
    }
    void Deallocate(void*) override { ADD_FAILURE() << "a kernel freed"; }
};

class NoAllocationScope
{
public:
    NoAllocationScope() : m_Engine(EngineAllocations()) {}
    ~NoAllocationScope() { EXPECT_EQ(m_Engine, EngineAllocations()) << "an engine allocator ran inside the kernels"; }
    // The allocator double the kernels see.
    FailingAllocator allocator;

private:
    static long EngineAllocations()
    {
        MemoryManager& manager = GetMemoryManager();
        long sum = 0;
        for (int i = 0; i < manager.GetAllocatorCount(); ++i)
            if (BaseAllocator* a = manager.GetAllocatorAt(i))
                sum += a->GetNumberOfAllocations() + long(a->GetPeakAllocatedMemorySize());
        return sum;
    }
    long m_Engine;
};

inline ::testing::AssertionResult Near(const jorvane::float4& a, const jorvane::float4& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
inline ::testing::AssertionResult Near(const jorvane::float3& a, const jorvane::float3& b, float tolerance = 1e-5f)
{
    return Near(jorvane::float4(a.x, a.y, a.z, 0), jorvane::float4(b.x, b.y, b.z, 0), tolerance);
}
// The same rotation (q or -q).
inline ::testing::AssertionResult SameRotation(const jorvane::float4& a, const jorvane::float4& b, float tolerance = 1e-5f)
{
    if (Near(a, b, tolerance) || Near(a, -b, tolerance))
        return ::testing::AssertionSuccess();
    return Near(a, b, tolerance);
}
inline ::testing::AssertionResult NearX(const jorvane::xform& a, const jorvane::xform& b, float tolerance = 1e-5f)
{
    if (!Near(a.t, b.t, tolerance))
        return Near(a.t, b.t, tolerance) << " (t)";
    if (!SameRotation(a.q, b.q, tolerance))
        return SameRotation(a.q, b.q, tolerance) << " (q)";
    return Near(a.s, b.s, tolerance) << " (s)";
}

inline jorvane::float4 AxisAngle(float x, float y, float z, float radians)
{
    const float l = std::sqrt(x * x + y * y + z * z), s = std::sin(radians * 0.5f) / l;
    return jorvane::float4(x * s, y * s, z * s, std::cos(radians * 0.5f));
}

// A human rig of the writer in its own allocator.
struct RigFixture
{
    explicit RigFixture(const animationwriter::HumanRigOptions& options = animationwriter::HumanRigOptions())
        : allocator(1 << 16, kMemAnimation), rig(animationwriter::BuildHumanRig(allocator, options))
    {
    }
    jorvane::memory::ChainedAllocator allocator;
    animationwriter::HumanRig rig;
    jorvane::Human& human() { return *rig.human; }
    const jorvane::Skeleton& skeleton() { return *rig.human->m_Skeleton; }
};
