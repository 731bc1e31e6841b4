// A million steps of Vector3.Lerp, Quaternion * Vector3, Matrix4x4.MultiplyPoint3x4 and
// Mathf.SmoothDamp through the managed API's value types, against the same steps on the engine's
// math types (Lerp, RotateVectorByQuat, Matrix4x4f::MultiplyPoint3 and a plain float spring).
// Neither loop allocates or makes an internal call. The managed steps are expected at least 0.8
// times as fast as the engine's.
#include <benchmark/benchmark.h>

#include <limits>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    // One iteration covers this many steps and both loops count them as items, so the two rates
    // compare step for step.
    constexpr int kSteps = 1000000;
    // An infinite top speed leaves SmoothDamp's limit on the change without effect, which is why
    // Spring can do without such a limit.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kDeltaTime = 0.016f;

    void ManagedValueTypeSteps(benchmark::State& state)
    {
        using namespace VeltoEngine;
        // A unit quaternion for 45 degrees about y (0.3827 is the sine of 22.5 degrees, 0.9239 its
        // cosine), so turning a point keeps its length.
        const Quaternion rotation{0.0f, 0.38268343f, 0.0f, 0.92387953f};
        Matrix4x4 matrix = Matrix4x4_get_identity();
        // Elements 12 to 14 are the translation column; the baseline sets the same offset through
        // SetTranslate.
        matrix.m[12] = 1.0f, matrix.m[13] = -2.0f, matrix.m[14] = 0.5f;
        const Vector3 target{10.0f, 5.0f, -3.0f};
        for (auto _ : state)
        {
            Vector3 point{0.1f, 0.2f, 0.3f};
            float position = 0.0f, velocity = 0.0f;
            for (int i = 0; i < kSteps; ++i)
            {
                // Each step starts from the last one's point, so no step can be skipped. The pull
                // of 0.01 towards the target also keeps the point bounded, though the matrix adds
                // its offset a million times.
                point = Vector3_Lerp(point, target, 0.01f);
                point = Quaternion_op_MultiplyVector(rotation, point);
                point = Matrix4x4_MultiplyPoint3x4(&matrix, point);
                position = Mathf_SmoothDamp(position, point.x, velocity, 0.3f, kInfinity, kDeltaTime);
            }
            // Without a use of the results the compiler could drop the whole loop.
            benchmark::DoNotOptimize(point);
            benchmark::DoNotOptimize(position);
        }
        state.SetItemsProcessed(state.iterations() * kSteps);
    }
    BENCHMARK(ManagedValueTypeSteps)->Unit(benchmark::kMillisecond);

    // The spring of the managed loop, written plainly.
    float Spring(float current, float target, float& velocity, float smoothTime, float deltaTime)
    {
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
        const float change = current - target;
        // This needs the old velocity, so it comes before the update below. From 0 towards 1 at
        // rest: change is -1, temp -0.1067, the new velocity 0.639 and the output 0.0052.
        const float temp = (velocity + omega * change) * deltaTime;
        velocity = (velocity - omega * temp) * e;
        float output = target + (change + temp) * e;
        // True when the output has passed the target from either side. A spring already resting on
        // its target also lands here, which leaves it there with zero velocity.
        if ((target - current > 0.0f) == (output > target))
        {
            output = target;
            velocity = 0.0f;
        }
        return output;
    }

    void EngineMathStepsBaseline(benchmark::State& state)
    {
        const Quaternionf rotation(0.0f, 0.38268343f, 0.0f, 0.92387953f);
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(1.0f, -2.0f, 0.5f));
        const Vector3f target(10.0f, 5.0f, -3.0f);
        for (auto _ : state)
        {
            Vector3f point(0.1f, 0.2f, 0.3f);
            float position = 0.0f, velocity = 0.0f;
            for (int i = 0; i < kSteps; ++i)
            {
                // The order and constants match the managed loop; a change to one loop belongs in
                // the other too.
                point = Lerp(point, target, 0.01f);
                point = RotateVectorByQuat(rotation, point);
                point = matrix.MultiplyPoint3(point);
                position = Spring(position, point.x, velocity, 0.3f, kDeltaTime);
            }
            benchmark::DoNotOptimize(point);
            benchmark::DoNotOptimize(position);
        }
        state.SetItemsProcessed(state.iterations() * kSteps);
    }
    BENCHMARK(EngineMathStepsBaseline)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "ManagedValue", "ManagedValueTypeSteps", "EngineMathStepsBaseline", 0.8); }
