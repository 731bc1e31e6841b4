/*
 * Supplies the parts of the math and random classes that need state or the engine, and binds the
 * header's inline functions to their managed names. The epsilon is worked out on first use from
 * the float limits and then shared by native callers and the managed field. Gamma conversions and
 * random numbers are passed to the engine through internal calls, with arguments and results
 * unchanged.
 */
#include "ManagedApi/CoreModule/Mathf.h"

#include <atomic>

#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Copies the bits instead of converting the number: 0x00800000 becomes 2^-126, about
        // 1.18e-38, and 0x00000001 becomes 2^-149, about 1.4e-45.
        float FloatFromBits(uint32_t bits)
        {
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }

        // FloatLimits' static initialiser: each float written and fenced, then the flag.
        FloatLimitsStatics g_FloatLimits;
        FloatLimitsStatics& InitializeFloatLimits()
        {
            g_FloatLimits.smallestNormal = FloatFromBits(0x00800000u);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            g_FloatLimits.smallestDenormal = FloatFromBits(0x00000001u);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // Being true, this makes InitializeMathf choose the smallest normal float. Where
            // denormals are flushed, the smaller value would act as 0 and be no use as a
            // tolerance.
            g_FloatLimits.flushesDenormalsToZero = true;
            return g_FloatLimits;
        }

        // Mathf's static field, set by its static initialiser from FloatLimits.
        float g_MathfEpsilon = 0.0f;
        // Stores the value for the managed field and also returns it, so that Mathf_get_Epsilon
        // can use this call as the initialiser of its own static.
        float InitializeMathf()
        {
            const FloatLimitsStatics& limits = FloatLimits();
            g_MathfEpsilon = limits.flushesDenormalsToZero ? limits.smallestNormal : limits.smallestDenormal;
            return g_MathfEpsilon;
        }

        // The managed static constructors go through the same accessors as native code, so
        // whichever side comes first initialises and the other finds the work done.
        void FloatLimitsStaticInitializer() { (void)FloatLimits(); }
        void MathfStaticInitializer() { (void)Mathf_get_Epsilon(); }

        float MathfSmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            return Mathf_SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
        }
        // Random_Range is overloaded for float and int, so its address alone would be ambiguous as
        // a template argument; these two wrappers give each form a name of its own.
        float RandomRangeFloat(float min, float max) { return Random_Range(min, max); }
        int32_t RandomRangeInt(int32_t min, int32_t max) { return Random_RandomRangeInt(min, max); }
    }

    const FloatLimitsStatics& FloatLimits()
    {
        // A function-local static is initialised once, even with several threads arriving
        // together, and does not depend on the order in which source files initialise their
        // globals.
        static FloatLimitsStatics& limits = InitializeFloatLimits();
        return limits;
    }

    float Mathf_get_Epsilon()
    {
        // Mathf_Approximately relies on this accessor; g_MathfEpsilon itself is still 0 until the
        // first call.
        static const float epsilon = InitializeMathf();
        return epsilon;
    }

    float Mathf_SmoothDampFrame(float current, float target, float& velocity, float smoothTime)
    {
        // An infinite speed makes the largest allowed change infinite too, so neither clamp
        // applies. The smooth time is raised to at least 0.0001 before that product, so a smooth
        // time of 0 does not give infinity times 0.
        return Mathf_SmoothDamp(current, target, velocity, smoothTime, std::numeric_limits<float>::infinity(), Time_get_deltaTime());
    }

    float Mathf_GammaToLinearSpace(float value)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Mathf::GammaToLinearSpace(System.Single)"};
        return managed::CallInternal<float(float)>(slot, value);
    }
    float Mathf_LinearToGammaSpace(float value)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Mathf::LinearToGammaSpace(System.Single)"};
        return managed::CallInternal<float(float)>(slot, value);
    }

    float Random_Range(float min, float max)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Random::Range(System.Single,System.Single)"};
        return managed::CallInternal<float(float, float)>(slot, min, max);
    }
    int32_t Random_RandomRangeInt(int32_t min, int32_t max)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Random::RandomRangeInt(System.Int32,System.Int32)"};
        return managed::CallInternal<int32_t(int32_t, int32_t)>(slot, min, max);
    }
    float Random_get_value()
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Random::get_value()"};
        return managed::CallInternal<float()>(slot);
    }
    Vector2 Random_get_insideUnitCircle()
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Random::GetRandomUnitCircle(VeltoEngine.Vector2&)"};
        // The engine writes the point through the pointer, as the Vector2& in the signature says,
        // so the result needs storage before the call.
        Vector2 result{};
        managed::CallInternal<void(void*)>(slot, &result);
        return result;
    }
}

void DeclareMathfClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    const uint32_t kStaticInit = kMethodPrivate | kMethodStatic;

    // Sealed and abstract together are how the runtime represents a static class.
    auto limits = DeclareDerivedClass(image, "VeltoEngine", "FloatLimits", systemObject, kClassSealed | kClassAbstract);
    limits.Method<&FloatLimitsStaticInitializer>(".cctor", kStaticInit);
    // The cast takes off volatile, as the field is registered by a plain float pointer; the
    // managed field and native code share this storage.
    limits.StaticFieldOf("smallestNormal", const_cast<float*>(&g_FloatLimits.smallestNormal), TypeRef{GetCoreClass("System", "Single")});
    limits.StaticFieldOf("smallestDenormal", const_cast<float*>(&g_FloatLimits.smallestDenormal), TypeRef{GetCoreClass("System", "Single")});
    limits.StaticField("flushesDenormalsToZero", &g_FloatLimits.flushesDenormalsToZero);

    auto mathf = DeclareDerivedClass(image, "VeltoEngine", "Mathf", systemObject, kClassPublic | kClassSealed);
    mathf.Method<&MathfStaticInitializer>(".cctor", kStaticInit);
    // Init-only, so scripts can read the field but not assign it; the static constructor above
    // fills the storage.
    mathf.StaticField("Epsilon", &g_MathfEpsilon, kFieldPublic | kFieldInitOnly);
    mathf.Method<&Mathf_Sin>("Sin");
    mathf.Method<&Mathf_Cos>("Cos");
    mathf.Method<&Mathf_Tan>("Tan");
    mathf.Method<&Mathf_Acos>("Acos");
    mathf.Method<&Mathf_Exp>("Exp");
    // Functions with different native names may share one managed name and become overloads told
    // apart by their parameters: Log takes one or two floats, Min floats or ints, SmoothDamp six
    // arguments or four.
    mathf.Method<&Mathf_Log>("Log");
    mathf.Method<&Mathf_LogBase>("Log");
    mathf.Method<&Mathf_Atan2>("Atan2");
    mathf.Method<&Mathf_Pow>("Pow");
    mathf.Method<&Mathf_Sqrt>("Sqrt");
    mathf.Method<&Mathf_Abs>("Abs");
    mathf.Method<&Mathf_Ceil>("Ceil");
    mathf.Method<&Mathf_Floor>("Floor");
    mathf.Method<&Mathf_Round>("Round");
    mathf.Method<&Mathf_RoundToInt>("RoundToInt");
    mathf.Method<&Mathf_CeilToInt>("CeilToInt");
    mathf.Method<&Mathf_FloorToInt>("FloorToInt");
    mathf.Method<&Mathf_Min>("Min");
    mathf.Method<&Mathf_Max>("Max");
    mathf.Method<&Mathf_MinInt>("Min");
    mathf.Method<&Mathf_MaxInt>("Max");
    mathf.Method<&Mathf_Sign>("Sign");
    mathf.Method<&Mathf_Clamp>("Clamp");
    mathf.Method<&Mathf_ClampInt>("Clamp");
    mathf.Method<&Mathf_Clamp01>("Clamp01");
    mathf.Method<&Mathf_Lerp>("Lerp");
    mathf.Method<&Mathf_LerpUnclamped>("LerpUnclamped");
    mathf.Method<&Mathf_LerpAngle>("LerpAngle");
    mathf.Method<&Mathf_MoveTowards>("MoveTowards");
    mathf.Method<&Mathf_Approximately>("Approximately");
    mathf.Method<&MathfSmoothDamp>("SmoothDamp");
    mathf.Method<&Mathf_SmoothDampFrame>("SmoothDamp");
    mathf.Method<&Mathf_Repeat>("Repeat");
    mathf.Method<&Mathf_InverseLerp>("InverseLerp");
    mathf.Method<&Mathf_GammaToLinearSpace>("GammaToLinearSpace");
    mathf.Method<&Mathf_LinearToGammaSpace>("LinearToGammaSpace");

    auto random = DeclareDerivedClass(image, "VeltoEngine", "Random", systemObject, kClassPublic | kClassSealed);
    random.Method<&RandomRangeFloat>("Range");
    random.Method<&RandomRangeInt>("Range");
    // RandomRange is a second name for Range, bound to the same two wrappers.
    random.Method<&RandomRangeFloat>("RandomRange");
    random.Method<&RandomRangeInt>("RandomRange");
    random.Method<&Random_RandomRangeInt>("RandomRangeInt");
    random.Method<&Random_get_value>("get_value");
    random.Method<&Random_get_insideUnitCircle>("get_insideUnitCircle");
}
