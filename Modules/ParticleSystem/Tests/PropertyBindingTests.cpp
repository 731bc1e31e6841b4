// The particle property binding: entries sorted by signed key with the first added found among
// equal keys, the binding answers for known and unknown paths, the registration for the
// ParticleSystem class, and the get and set rules every module's bindings share.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/EmissionModule.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Module bindings that add the entries they are given.
    class BlockKeysDouble final : public IParticleSystemModulePropertyBindings
    {
    public:
        struct Key
        {
            uint32_t key;
            const TypeRecord* type;
        };
        explicit BlockKeysDouble(std::vector<Key> keys) : m_Keys(std::move(keys)) {}
        // Each entry's index is its place in the given list, so a test can tell from a found entry
        // which module added it and at which position.
        void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override
        {
            for (size_t i = 0; i < m_Keys.size(); ++i)
                entries.push_back(PropertyBindingEntry{m_Keys[i].key, this, m_Keys[i].type, uint32_t(i)});
        }
        // Lookup tests never read or write through this double, so both accessors are inert.
        float GetFloatValue(const ParticleSystem&, uint32_t) const override { return 0.0f; }
        void SetFloatValue(ParticleSystem&, uint32_t, float) const override {}

    private:
        std::vector<Key> m_Keys;
    };

    struct BlockAnimationDouble final : IAnimation
    {
        struct Registration
        {
            const TypeRecord* type;
            int kind;
            IAnimationBinding* binding;
        };
        // Kept in order of registration, so a test can count the calls and take the handler from
        // the first one.
        std::vector<Registration> registered;
        std::vector<int> unregistered;
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override { registered.push_back({type, kind, binding}); }
        void UnregisterBinding(const TypeRecord*, int kind) override { unregistered.push_back(kind); }
    };

    // The expected key of a path, computed apart from the binding under test. The terminating zero
    // is not part of it.
    uint32_t BlockCRC(const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); }

    // Module bindings as a module would write them with the shared rules: the clamp-velocity
    // module's switch, and the inherit-velocity curve's two scalars within [-100000, 100000].
    class BlockRulesDouble final : public IParticleSystemModulePropertyBindings
    {
    public:
        void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override
        {
            // A path's place in this table is the index that both switches below use: 0 is the
            // switch, 1 the scalar, 2 the min scalar. Reordering the table means reordering them
            // too. The flag marks a path that binds as a bool rather than a float.
            static const ParticlePropertyPath kPaths[] = {
                {"ClampVelocityModule.enabled", true},
                {"InheritVelocityModule.m_Curve.scalar", false},
                {"InheritVelocityModule.m_Curve.minScalar", false},
            };
            AppendParticlePropertyBindings(entries, *this, kPaths, std::size(kPaths));
        }
        float GetFloatValue(const ParticleSystem& system, uint32_t index) const override
        {
            const ParticleModuleBlock& modules = system.GetModules();
            switch (index)
            {
                case 0: return ParticleSwitchToFloat(modules.clampVelocity.enabled);
                case 1: return modules.inheritVelocity.m_Curve.scalar;
                case 2: return modules.inheritVelocity.m_Curve.minScalar;
                // An index outside the table reads as 0, and the setter ignores it.
                default: return 0.0f;
            }
        }
        void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override
        {
            ParticleModuleBlock& modules = system.GetModules();
            switch (index)
            {
                case 0:
                    // The sync comes before the write, so the switch does not change while the
                    // system's jobs are still running.
                    system.SyncJobs(true);
                    modules.clampVelocity.enabled = ParticleFloatToSwitch(value);
                    break;
                // The setter clamps to the range it is given and rebuilds the curve, so this case
                // needs no clamp of its own.
                case 1: SetParticleCurveScalar(system, modules.inheritVelocity.m_Curve, value, &kParticleCurveRangeSigned); break;
                case 2: SetParticleCurveMinScalar(system, modules.inheritVelocity.m_Curve, value, &kParticleCurveRangeSigned); break;
                default: break;
            }
        }
    };

    // A particle system with a handler for its class: bind paths and read and write through it.
    class BlockBindingTest : public ParticleFixture
    {
    protected:
        void SetUp() override { system = NewParticleSystem("Bound"); }
        // The bound curve of a path (its custom index the key), with the value type the bind gave.
        BoundCurve Bind(const IAnimationBinding& handler, const char* path, const TypeRecord** type = nullptr)
        {
            // The result of GenerateBinding is dropped on purpose. The record gets its key for
            // unknown paths too, which lets tests read and write through a curve that binds to no
            // property.
            GenericPropertyBindingRecord record;
            (void)handler.GenerateBinding(path, false, record);
            BoundCurve bound;
            bound.targetObject = system;
            // BindValue fills in the custom index, and its answer is null when the path has no
            // property.
            const TypeRecord* answer = handler.BindValue(*system, record, bound.customIndex);
            if (type != nullptr)
                *type = answer;
            return bound;
        }
        ParticleSystem* system = nullptr;
    };

    // A process-installed binding, registered through an animation double for the test's length.
    struct BlockInstalledScope
    {
        // The animation interface must be in place first, because the initialisation registers
        // nothing without one.
        BlockInstalledScope()
        {
            SetIAnimation(&animation);
            InitializeParticleSystemPropertyBinding();
        }
        // Runs in the reverse order: the cleanup unregisters through the interface, so that may be
        // cleared only afterwards. The double is a member and outlives this body.
        ~BlockInstalledScope()
        {
            CleanupParticleSystemPropertyBinding();
            SetIAnimation(nullptr);
        }
        // Throws if nothing was registered, instead of handing out a bad reference.
        const IAnimationBinding& Handler() const { return *animation.registered.at(0).binding; }
        BlockAnimationDouble animation;
    };

    // A seed whose per-particle random value (offset 0) is exactly 1.
    constexpr uint32_t kBlockSeedOfOne = 0x73EF8Bu;
}

TEST(ParticlePropertyBinding, EntriesSortAsSignedKeysAndTheFirstAddedOfEqualKeysIsFound)
{
    const TypeRecord* f = ParticleFloatPropertyType();
    // The keys lie on both sides of the sign bit and are added unsorted. 0x12345678 is at index 3
    // here and at index 1 in the second module.
    const BlockKeysDouble first({{0x7FFFFFFFu, f}, {0x00000001u, f}, {0xFFFFFFFFu, f}, {0x12345678u, f}});
    const BlockKeysDouble second({{0x80000000u, f}, {0x12345678u, f}, {0x00000000u, nullptr}});
    const IParticleSystemModulePropertyBindings* const modules[] = {&first, &second};
    // The order of the modules is the order of adding, so the first module's entry must win for
    // the shared key.
    const ParticleSystemPropertyBinding binding(modules, 2);

    std::vector<uint32_t> keys;
    for (const PropertyBindingEntry& e : binding.GetEntries())
        keys.push_back(e.key);
    // Read as signed numbers, 0x80000000 is the smallest and 0xFFFFFFFF is -1, so both come before
    // 0. 0x7FFFFFFF is the largest and comes last. An unsigned sort would put the first two at the
    // end.
    EXPECT_EQ((std::vector<uint32_t>{0x80000000u, 0xFFFFFFFFu, 0x00000000u, 0x00000001u, 0x12345678u, 0x12345678u, 0x7FFFFFFFu}), keys);

    const struct
    {
        uint32_t key;
        const IParticleSystemModulePropertyBindings* module;
        // The shared key must give the first module's index 3, not the second's 1. Key 0 is found
        // although its entry has no value type; refusing it is left to GenerateBinding.
        uint32_t index;
    } hits[] = {
        {0x80000000u, &second, 0}, {0xFFFFFFFFu, &first, 2}, {0x00000001u, &first, 1},
        {0x7FFFFFFFu, &first, 0}, {0x12345678u, &first, 3}, {0x00000000u, &second, 2},
    };
    for (const auto& h : hits)
    {
        const PropertyBindingEntry* e = binding.Find(h.key);
        ASSERT_NE(nullptr, e) << h.key;
        EXPECT_EQ(h.module, e->moduleBindings) << h.key;
        EXPECT_EQ(h.index, e->index) << h.key;
    }
    // Each missing key is next to a present one, such as 0x7FFFFFFE just below the largest. A
    // search that returns the nearest entry without comparing the key would fail here.
    for (uint32_t missing : {0x80000001u, 0x00000002u, 0x7FFFFFFEu, 0xFFFFFFFEu})
        EXPECT_EQ(nullptr, binding.Find(missing)) << missing;

    // A key with an entry but no value type does not bind; an unknown key gets its key written.
    GenericPropertyBindingRecord record;
    // Filled with a value that is not the expected key, so the 0 below must have been written.
    record.attribute = 99;
    // The empty path hashes to 0, which hits the second module's entry without a type: found, but
    // not bindable.
    EXPECT_FALSE(binding.GenerateBinding("", false, record));
    EXPECT_EQ(0u, record.attribute) << "the CRC-32 of the empty path";
    EXPECT_FALSE(binding.GenerateBinding("NoModule.noField", false, record));
    EXPECT_EQ(BlockCRC("NoModule.noField"), record.attribute);
}

TEST(ParticlePropertyBinding, TheClassRegistersOneBindingOfKind27OnlyWithTheAnimationModule)
{
    // With no interface both calls must do nothing, and must also leave no mark that would stop
    // the real registration further down.
    SetIAnimation(nullptr);
    InitializeParticleSystemPropertyBinding();  // no module: nothing
    CleanupParticleSystemPropertyBinding();
    BlockAnimationDouble animation;
    SetIAnimation(&animation);
    InitializeParticleSystemPropertyBinding();
    InitializeParticleSystemPropertyBinding();  // once only
    ASSERT_EQ(1u, animation.registered.size());
    EXPECT_EQ(TYPEOF(ParticleSystem), animation.registered[0].type);
    EXPECT_EQ(27, animation.registered[0].kind);
    const IAnimationBinding& handler = *animation.registered[0].binding;

    // The modules' properties; the main settings without a prefix.
    const auto& entries = static_cast<const ParticleSystemPropertyBinding&>(handler).GetEntries();
    // The sum ties the registered entries to the counts the modules declare. A module missing from
    // the registration, or one whose table and count disagree, shows up here. A newly registered
    // module needs its count added.
    EXPECT_EQ(size_t(EmissionModulePropertyBindings::kPropertyCount + InitialModulePropertyBindings::kPropertyCount +
                     ShapeModulePropertyBindings::kPropertyCount + SizeModulePropertyBindings::kPropertyCount + SizeBySpeedModulePropertyBindings::kPropertyCount +
                     ColorModulePropertyBindings::kPropertyCount + ColorBySpeedModulePropertyBindings::kPropertyCount +
                     NoiseModulePropertyBindings::kPropertyCount + ForceModulePropertyBindings::kPropertyCount +
                     ExternalForcesModulePropertyBindings::kPropertyCount + InheritVelocityModulePropertyBindings::kPropertyCount +
                     VelocityModulePropertyBindings::kPropertyCount + ClampVelocityModulePropertyBindings::kPropertyCount +
                     CustomDataModulePropertyBindings::kPropertyCount + RotationModulePropertyBindings::kPropertyCount +
                     RotationBySpeedModulePropertyBindings::kPropertyCount + CollisionModulePropertyBindings::kPropertyCount +
                     TriggerModulePropertyBindings::kPropertyCount + TrailModulePropertyBindings::kPropertyCount +
                     UVModulePropertyBindings::kPropertyCount + LightsModulePropertyBindings::kPropertyCount),
              entries.size());
    // The rows that do not bind are a main setting with a module prefix, and fields that are not
    // offered for animation, such as a mode.
    const struct
    {
        const char* path;
        bool binds;
    } cases[] = {
        {"looping", true},
        {"InitialModule.looping", false},
        {"simulationSpeed", true},
        {"startDelay", true},
        {"InitialModule.startLifetime.scalar", true},
        {"InitialModule.startLifetime.minScalar", true},
        {"InitialModule.startColor.maxColor.a", true},
        {"InitialModule.enabled", false},
        {"ShapeModule.radius.speed.minScalar", true},
        {"ShapeModule.radius.mode", false},
        {"ClampVelocityModule.drag.scalar", true},
        {"ForceModule.randomizePerFrame", true},
        {"ExternalForcesModule.multiplier", true},
        {"InheritVelocityModule.m_Curve.minScalar", true},
        {"VelocityModule.orbitalOffsetX.minScalar", true},
        {"VelocityModule.inWorldSpace", false},
    };
    for (const auto& c : cases)
    {
        GenericPropertyBindingRecord record;
        EXPECT_EQ(c.binds, handler.GenerateBinding(c.path, false, record)) << c.path;
        // The key is written whether or not the path binds.
        EXPECT_EQ(BlockCRC(c.path), record.attribute) << c.path;
        // The object-reference flag is not consulted.
        EXPECT_EQ(c.binds, handler.GenerateBinding(c.path, true, record)) << c.path;
    }
    CleanupParticleSystemPropertyBinding();
    // Initialisation ran twice but registered once, so exactly one unregistration must follow.
    EXPECT_EQ(std::vector<int>{27}, animation.unregistered);
    // The double is a local of this test, so the interface must not go on pointing to it after the
    // end.
    SetIAnimation(nullptr);
}

TEST(ParticlePropertyBinding, IntConversionTruncatesAndSaturates)
{
    // A plain cast of NaN or of a number beyond the int range is undefined in C++, hence the
    // saturating form. 2147483648 is one above INT32_MAX and saturates, while -2147483648 is
    // INT32_MIN itself and fits.
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {
        {2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, TruncateToInt32Saturated(c.value)) << c.value;
    // The threshold itself still counts as off: 0.001 is false and 0.002 is true. The sign plays
    // no part.
    for (float v : {0.0005f, -0.0005f, 0.001f, -0.001f, 0.0f})
        EXPECT_FALSE(ParticleFloatToSwitch(v)) << v;
    for (float v : {0.002f, -0.002f, 1.0f, -1.0f})
        EXPECT_TRUE(ParticleFloatToSwitch(v)) << v;
}

TEST_F(BlockBindingTest, SwitchesTurnOnBeyondAThousandthAndReadExactlyOne)
{
    const BlockRulesDouble rules;
    const IParticleSystemModulePropertyBindings* const modules[] = {&rules};
    const ParticleSystemPropertyBinding binding(modules, 1);
    const TypeRecord* type = nullptr;
    const BoundCurve bound = Bind(binding, "ClampVelocityModule.enabled", &type);
    EXPECT_EQ(ParticleBoolPropertyType(), type);
    // The bound index is the hashed key and not the table index 0, so each read and write looks
    // the entry up by key.
    EXPECT_EQ(BlockCRC("ClampVelocityModule.enabled"), bound.customIndex) << "the key is the bound index";
    // A reference into the live module, so it shows each write made through the binding.
    bool& enabled = system->GetModules().clampVelocity.enabled;
    const struct
    {
        float value;
        // On and off alternate from row to row, so each write has to flip the switch and one that
        // did nothing would be caught.
        bool on;
    } cases[] = {{0.002f, true}, {0.0005f, false}, {-0.002f, true}, {0.0f, false}, {-1.0f, true}, {-0.0005f, false}, {0.5f, true}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(c.on, enabled) << c.value;
        EXPECT_EQ(c.on ? 1.0f : 0.0f, binding.GetFloatValue(bound)) << c.value;
    }
}

TEST_F(BlockBindingTest, ACurveScalarOutsideItsRangeIsClampedAndTheCurveRebuiltWithIt)
{
    const BlockRulesDouble rules;
    const IParticleSystemModulePropertyBindings* const modules[] = {&rules};
    const ParticleSystemPropertyBinding binding(modules, 1);
    MinMaxCurve& curve = system->GetModules().inheritVelocity.m_Curve;
    curve.Reset(kMinMaxCurveCurve, 1.0f);  // the ramp 0 to 1
    ASSERT_TRUE(curve.IsOptimized());

    // The value is clamped before the optimised form is built. The ramp then gives 100000 at its
    // end and 50000 halfway; with the raw value it would give 250000 and 125000.
    binding.SetFloatValue(Bind(binding, "InheritVelocityModule.m_Curve.scalar"), 250000.0f);
    EXPECT_EQ(100000.0f, curve.scalar);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_NEAR(100000.0f, curve.Evaluate(1.0f, 0.0f), 1.0f) << "the optimised form carries the clamped scalar";
    EXPECT_NEAR(50000.0f, curve.Evaluate(0.5f, 0.0f), 1.0f);
    // The min scalar obeys the same signed range, here at its lower end: -300000 becomes -100000.
    binding.SetFloatValue(Bind(binding, "InheritVelocityModule.m_Curve.minScalar"), -300000.0f);
    EXPECT_EQ(-100000.0f, curve.minScalar);
    EXPECT_EQ(-100000.0f, binding.GetFloatValue(Bind(binding, "InheritVelocityModule.m_Curve.minScalar")));
    // A negative value inside the range goes through unchanged, and the rebuilt ramp ends at it.
    binding.SetFloatValue(Bind(binding, "InheritVelocityModule.m_Curve.scalar"), -7.5f);
    EXPECT_EQ(-7.5f, curve.scalar);
    EXPECT_NEAR(-7.5f, curve.Evaluate(1.0f, 0.0f), 1e-4f);
}

TEST_F(BlockBindingTest, AnUnknownPathBindsItsKeyButReadsZeroAndWritesNothing)
{
    BlockInstalledScope installed;
    const IAnimationBinding& handler = installed.Handler();
    // The module exists but the field does not, so a match on the prefix alone would be caught.
    const char* path = "InitialModule.noSuchField.scalar";
    GenericPropertyBindingRecord record;
    EXPECT_FALSE(handler.GenerateBinding(path, false, record));
    EXPECT_EQ(BlockCRC(path), record.attribute);
    // A marker that is not null and is never dereferenced. It shows that the null below was really
    // assigned by the bind.
    const TypeRecord* type = reinterpret_cast<const TypeRecord*>(1);
    const BoundCurve bound = Bind(handler, path, &type);
    EXPECT_EQ(nullptr, type);
    EXPECT_EQ(BlockCRC(path), bound.customIndex);

    // Comparing the whole serialised system catches a stray write to any stored field, not just to
    // a likely one.
    const dynamic_array<uint8_t> before = ParticleWriteStreamed(*system);
    EXPECT_EQ(0.0f, handler.GetFloatValue(bound));
    handler.SetFloatValue(bound, 42.0f);
    const dynamic_array<uint8_t> after = ParticleWriteStreamed(*system);
    EXPECT_TRUE(before.size() == after.size() && std::equal(before.begin(), before.end(), after.begin())) << "nothing was written";

    // An object-reference curve binds nothing, even on a known path.
    GenericPropertyBindingRecord reference;
    ASSERT_TRUE(handler.GenerateBinding("looping", true, reference));
    // GenerateBinding accepted the path above, so the refusal has to come from BindValue looking
    // at this flag.
    reference.isObjectReferenceCurve = true;
    // On refusal the caller's index stays as it was, hence a start value that can be recognised.
    uint32_t index = 7;
    EXPECT_EQ(nullptr, handler.BindValue(*system, reference, index));
    EXPECT_EQ(7u, index);
}

TEST_F(BlockBindingTest, TheMainSettingsAnswerWithoutAPrefix)
{
    BlockInstalledScope installed;
    const IAnimationBinding& handler = installed.Handler();
    const TypeRecord* type = nullptr;
    const BoundCurve looping = Bind(handler, "looping", &type);
    EXPECT_EQ(ParticleBoolPropertyType(), type);
    // Looping must be on beforehand, or writing 0 would prove nothing.
    ASSERT_TRUE(system->GetSettings().looping);
    handler.SetFloatValue(looping, 0.0f);
    EXPECT_FALSE(system->GetSettings().looping);
    EXPECT_EQ(0.0f, handler.GetFloatValue(looping));
    handler.SetFloatValue(looping, 1.0f);
    EXPECT_TRUE(system->GetSettings().looping);
    // The prefixed word is no property: it reads 0 and leaves the setting alone.
    const BoundCurve prefixed = Bind(handler, "InitialModule.looping", &type);
    EXPECT_EQ(nullptr, type);
    // Looping is on at this point, so a 0 that reached the setting would turn it off.
    handler.SetFloatValue(prefixed, 0.0f);
    EXPECT_TRUE(system->GetSettings().looping);
    EXPECT_EQ(0.0f, handler.GetFloatValue(prefixed));
}

TEST_F(BlockBindingTest, WritingAScalarRebuildsTheOptimisedCurveAndWritingMinScalarDoesNot)
{
    BlockInstalledScope installed;
    const IAnimationBinding& handler = installed.Handler();
    MinMaxCurve& lifetime = system->GetModules().initial.startLifetime;
    lifetime.Reset(kMinMaxCurveCurve, 1.0f);  // the ramp 0 to 1
    ASSERT_TRUE(lifetime.IsOptimized());
    // The scalar changed behind the optimised form's back: the form still scales by the old one.
    const float built = lifetime.Evaluate(1.0f, 0.0f);
    lifetime.scalar = 3.0f;
    // Without this stale state the next checks could not tell a rebuild from none: a rebuild would
    // make the value at 1 become 3.
    ASSERT_EQ(built, lifetime.Evaluate(1.0f, 0.0f));

    handler.SetFloatValue(Bind(handler, "InitialModule.startLifetime.minScalar"), 0.5f);
    EXPECT_EQ(0.5f, lifetime.minScalar);
    EXPECT_EQ(built, lifetime.Evaluate(1.0f, 0.0f)) << "minScalar does not rebuild";
    // The rebuild takes the new scalar, so the ramp gives 2 at its end and 1 halfway, and neither
    // the old value nor the 3 remains.
    handler.SetFloatValue(Bind(handler, "InitialModule.startLifetime.scalar"), 2.0f);
    EXPECT_EQ(2.0f, lifetime.scalar);
    EXPECT_NEAR(2.0f, lifetime.Evaluate(1.0f, 0.0f), 1e-5f) << "scalar rebuilds";
    EXPECT_NEAR(1.0f, lifetime.Evaluate(0.5f, 0.0f), 1e-5f);
}

TEST_F(BlockBindingTest, ARandomValueOfExactlyOneLetsTwoConstantsReturnTheirScalar)
{
    const float r = ParticleRandom01(kBlockSeedOfOne, 0);
    ASSERT_EQ(1.0f, r);
    // The neighbouring seed stays below 1, so the value of exactly 1 belongs to this seed and is
    // not a constant result.
    EXPECT_LT(ParticleRandom01(kBlockSeedOfOne + 1, 0), 1.0f);
    BlockInstalledScope installed;
    const IAnimationBinding& handler = installed.Handler();
    MinMaxCurve& size = system->GetModules().initial.startSize;
    size.SetMode(kMinMaxCurveTwoScalars);
    handler.SetFloatValue(Bind(handler, "InitialModule.startSize.minScalar"), 0.1f);
    handler.SetFloatValue(Bind(handler, "InitialModule.startSize.scalar"), 0.7f);
    // The comparison is exact on purpose. Blending from 0.1 to 0.7 with a weight of 1 may round in
    // float, yet the upper end must come back as stored.
    EXPECT_EQ(0.7f, size.Evaluate(0.3f, r));
    const float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    // The third lane has the random value 0 and must give the min scalar 0.1. The first and last
    // lanes have 1 and must give 0.7 although their times differ, as time does not matter between
    // two constants.
    const float rs[4] = {r, r, 0.0f, r};
    float out[4];
    size.Evaluate4(t, rs, out);
    EXPECT_EQ(0.7f, out[0]);
    EXPECT_EQ(0.7f, out[3]);
    EXPECT_EQ(0.1f, out[2]);
}

// The real animation module: its binding cache asks the registered handler for the class's curves,
// binds them to the system found below the animated root, and writes and reads through it.
TEST_F(BlockBindingTest, TheAnimationModulesBindingCacheBindsParticleCurvesThroughTheHandler)
{
    // The animation module has to run before the particle binding is initialised, since that
    // registers with the interface it finds.
    jorvane::StartAnimationModule();
    InitializeParticleSystemPropertyBinding();
    ASSERT_NE(nullptr, jorvane::GetGenericBindingCache()->GetHandler(kParticleSystemBindingKind));
    // The empty path means the animated root itself, which is why the system's own transform is
    // passed to Bind below.
    const jorvane::GenericBinding speed = jorvane::CreateGenericBinding("", TYPEOF(ParticleSystem), 0, "InitialModule.startSpeed.scalar", false);
    EXPECT_EQ(kParticleSystemBindingKind, speed.customType);
    EXPECT_EQ(BlockCRC("InitialModule.startSpeed.scalar"), speed.attribute);
    BoundCurve bound;
    EXPECT_EQ(ParticleFloatPropertyType(), jorvane::GetGenericBindingCache()->Bind(speed, TransformOf(*system), bound));
    EXPECT_EQ(system, bound.targetObject);
    (void)jorvane::SetBoundFloatValue(bound, 250000.0f);
    // The clamp to 100000 applies on this route too, and the read on the next line returns the
    // clamped number, not the 250000 that was written.
    EXPECT_EQ(100000.0f, system->GetModules().initial.startSpeed.scalar);
    EXPECT_EQ(100000.0f, jorvane::GetBoundFloatValue(bound));

    const jorvane::GenericBinding looping = jorvane::CreateGenericBinding("", TYPEOF(ParticleSystem), 0, "looping", false);
    EXPECT_EQ(kParticleSystemBindingKind, looping.customType);
    // The same bound curve is reused, so this bind must replace the target and index left by the
    // speed.
    ASSERT_EQ(ParticleBoolPropertyType(), jorvane::GetGenericBindingCache()->Bind(looping, TransformOf(*system), bound));
    (void)jorvane::SetBoundFloatValue(bound, 0.0f);
    EXPECT_FALSE(system->GetSettings().looping);

    // A path no module has is not the handler's.
    EXPECT_EQ(0, jorvane::CreateGenericBinding("", TYPEOF(ParticleSystem), 0, "InitialModule.noSuchField", false).customType);
    // Unregistering comes before the shutdown, while the cache is still there to be asked for the
    // handler.
    CleanupParticleSystemPropertyBinding();
    EXPECT_EQ(nullptr, jorvane::GetGenericBindingCache()->GetHandler(kParticleSystemBindingKind));
    jorvane::ShutdownAnimationModule();
}

TEST_F(BlockBindingTest, GradientChannelsAddressMinColourThenMaxColourUnclamped)
{
    MinMaxGradient& gradient = system->GetModules().initial.startColor;
    // Each channel gets its number minus 2.5, so the eight values are distinct: 0 to 3 put -2.5 to
    // 0.5 into the min colour, and 4 to 7 put 1.5 to 4.5 into the max colour. Several lie outside
    // 0 to 1 and must be stored as they are.
    for (uint32_t channel = 0; channel < 8; ++channel)
        SetParticleGradientChannel(*system, gradient, channel, float(channel) - 2.5f);
    // A write past the last channel would leave 99 in one of the colours, which the loop below
    // would notice.
    SetParticleGradientChannel(*system, gradient, 8, 99.0f);  // no such channel: nothing
    const float expectedMin[4] = {-2.5f, -1.5f, -0.5f, 0.5f};
    const float expectedMax[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(expectedMin[c], gradient.minColor.GetPtr()[c]) << c;
        EXPECT_EQ(expectedMax[c], gradient.maxColor.GetPtr()[c]) << c;
        EXPECT_EQ(expectedMin[c], GetParticleGradientChannel(gradient, uint32_t(c)));
        EXPECT_EQ(expectedMax[c], GetParticleGradientChannel(gradient, uint32_t(c) + 4));
    }
    // Reading past the last channel gives 0, in line with the ignored write.
    EXPECT_EQ(0.0f, GetParticleGradientChannel(gradient, 8));
}
