// The module block: its modules in memory order with their switches, the stored node per module in
// list order, the resets, the clean-up of a construction that failed halfway, and the old data that
// kept the inherited velocity in the initial module.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"

namespace
{
    // The order of the stored nodes differs from the memory order in one place: the trail module
    // comes after the lights module here, while in the block it lies between collision and
    // trigger. A change to this list has to go with a change in the order in which the system
    // writes its modules.
    const char* const kBlockListOrder[22] = {
        "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule",
        "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule",
        "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule",
        "CustomDataModule",
    };

    // The block's modules in memory order, with the class name of each.
    std::vector<std::pair<ParticleSystemModule*, std::string>> BlockModulesInMemoryOrder(ParticleModuleBlock& b)
    {
        // The pointers lead into the block passed in, so the list must not be used after the block
        // is gone. Index i here is also the place of the module in the construction order, which
        // the lifetime tests rely on.
        return {
            {&b.initial, "InitialModule"}, {&b.shape, "ShapeModule"}, {&b.emission, "EmissionModule"},
            {&b.size, "SizeModule"}, {&b.rotation, "RotationModule"}, {&b.color, "ColorModule"},
            {&b.uv, "UVModule"}, {&b.velocity, "VelocityModule"}, {&b.inheritVelocity, "InheritVelocityModule"},
            {&b.force, "ForceModule"}, {&b.externalForces, "ExternalForcesModule"},
            {&b.clampVelocity, "ClampVelocityModule"}, {&b.noise, "NoiseModule"},
            {&b.sizeBySpeed, "SizeBySpeedModule"}, {&b.rotationBySpeed, "RotationBySpeedModule"},
            {&b.colorBySpeed, "ColorBySpeedModule"}, {&b.collision, "CollisionModule"}, {&b.trail, "TrailModule"},
            {&b.trigger, "TriggerModule"}, {&b.sub, "SubModule"}, {&b.lights, "LightsModule"},
            {&b.customData, "CustomDataModule"},
        };
    }

    // Records module constructions and destructions; throws from the construction numbered
    // `throwAt` (1-based; 0 never).
    struct BlockLifetimeRecorder final : ParticleModuleLifetimeObserver
    {
        // Only addresses are kept, so the lists can still be compared after the modules have been
        // destroyed.
        std::vector<const void*> constructed;
        std::vector<const void*> destroyed;
        size_t throwAt = 0;
        void ModuleConstructed(const ParticleSystemModule& module) override
        {
            // The check comes before the push, so a construction that throws is never listed as
            // built. With throwAt 2 the first module is recorded (0 + 1 is not 2), and the second
            // throws while the list still holds one entry. The sum is at least 1, which is why 0
            // never throws.
            if (constructed.size() + 1 == throwAt)
                throw std::bad_alloc();
            constructed.push_back(&module);
        }
        void ModuleDestroyed(const ParticleSystemModule& module) override { destroyed.push_back(&module); }
    };

    // The observer is one shared setting, so it is taken back on leaving the scope, also when an
    // assertion returns early. Otherwise modules made by later tests would report to a recorder
    // that no longer exists.
    struct BlockObserverScope
    {
        explicit BlockObserverScope(ParticleModuleLifetimeObserver& observer) { SetParticleModuleLifetimeObserverForTests(&observer); }
        ~BlockObserverScope() { SetParticleModuleLifetimeObserverForTests(nullptr); }
    };

    // Old data: a version-1 system whose version-1 initial module stores "inheritVelocity".
    struct BlockOldInitialModule
    {
        bool enabled = true;
        bool rotation3D = false;
        float inheritVelocity = 0.0f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            transfer.Transfer(rotation3D, "rotation3D");
            // Two one-byte switches precede the float, so the padding has to be written here for
            // the float to start on an aligned offset.
            transfer.Align();
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
        static const char* GetTypeString() { return "InitialModule"; }
    };
    struct BlockOldSystem
    {
        // Each case sets this before writing, so one struct can stand for data of version 0, 1 or
        // 2.
        int version = 1;
        BlockOldInitialModule initial;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(initial, "InitialModule");
        }
        static const char* GetTypeString() { return "ParticleSystem"; }
    };

    // The same answer serves for a new block and for a reset one, so both tests of the switches
    // share one list of defaults.
    bool BlockStartsEnabled(const std::string& name)
    {
        return name == "InitialModule" || name == "ShapeModule" || name == "EmissionModule";
    }

    class BlockSystemTest : public ParticleFixture
    {
    };
}

TEST(ParticleModuleBlock, ModulesLieInMemoryOrderAndOnlyInitialShapeAndEmissionStartOn)
{
    BlockLifetimeRecorder recorder;
    // Declared outside the inner scope because the comparison happens after the block has been
    // destroyed.
    std::vector<const void*> expected;
    {
        // The scope is declared before the block, so the block is destroyed first and its modules
        // still find the recorder in place.
        BlockObserverScope scope(recorder);
        ParticleModuleBlock block(kMemParticles);
        const auto modules = BlockModulesInMemoryOrder(block);
        for (size_t i = 0; i < modules.size(); ++i)
        {
            expected.push_back(modules[i].first);
            if (i > 0)
                EXPECT_LT(static_cast<const void*>(modules[i - 1].first), static_cast<const void*>(modules[i].first)) << modules[i].second;
            EXPECT_EQ(BlockStartsEnabled(modules[i].second), modules[i].first->enabled) << modules[i].second;
        }
        EXPECT_EQ(0, block.inheritVelocity.m_Mode);
        EXPECT_EQ(kMinMaxCurveScalar, block.inheritVelocity.m_Curve.GetMode());
        EXPECT_EQ(0.0f, block.inheritVelocity.m_Curve.scalar);
        // The block is an ordinary local here, so this holds only if the type itself asks for
        // 16-byte alignment.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&block) % 16);

        // The reset brings every switch back.
        for (const auto& module : modules)
            module.first->enabled = !module.first->enabled;
        // A value other than the default is needed here, or the check for 0 after the reset would
        // prove nothing.
        block.inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, 4.0f);
        block.ResetModules();
        for (const auto& module : modules)
            EXPECT_EQ(BlockStartsEnabled(module.second), module.first->enabled) << module.second;
        EXPECT_EQ(0.0f, block.inheritVelocity.m_Curve.scalar);
    }
    EXPECT_EQ(expected, recorder.constructed);
    // Members are destroyed in the reverse order of their construction, so the list of addresses
    // is turned round before it is compared.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(expected, recorder.destroyed) << "destroyed last to first";
}

// When a constructor throws, the destructor of the whole object does not run, but the members
// already built are destroyed, last one first. The test fails if a module is left behind or
// destroyed twice.
TEST(ParticleModuleBlock, AConstructionThatThrowsHalfwayDestroysExactlyTheModulesBuilt)
{
    // Raw aligned storage lets placement new be tried repeatedly in the same place. No
    // construction here succeeds, so there is never a block to destroy by hand.
    alignas(ParticleModuleBlock) unsigned char storage[sizeof(ParticleModuleBlock)];
    // In memory order these are the initial, shape, inherit velocity, trail and custom data
    // modules, so the first, the last and some in between are covered.
    for (size_t failing : {size_t(1), size_t(2), size_t(9), size_t(18), size_t(22)})
    {
        SCOPED_TRACE(failing);
        BlockLifetimeRecorder recorder;
        recorder.throwAt = failing;
        BlockObserverScope scope(recorder);
        EXPECT_THROW(new (storage) ParticleModuleBlock(kMemParticles), std::bad_alloc);
        // A failure at the ninth module leaves eight built; a failure at the first leaves both
        // lists empty.
        ASSERT_EQ(failing - 1, recorder.constructed.size());
        std::vector<const void*> expected(recorder.constructed.rbegin(), recorder.constructed.rend());
        EXPECT_EQ(expected, recorder.destroyed);
    }
}

TEST_F(BlockSystemTest, ModuleNodesFollowTheListOrderEachHoldingItsSwitchFirst)
{
    ParticleSystem* system = NewParticleSystem("Nodes");
    TypeTree tree;
    GenerateTypeTree(*system, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        const std::string name = child.Name();
        // The length is tested first because size() - 6 is unsigned and would wrap round for a
        // shorter name. Children that are not modules are skipped, so only the order among the
        // modules counts.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, "Module") != 0)
            continue;
        names.push_back(name);
        EXPECT_STREQ(child.Name(), child.Type());
        const TypeTreeIterator first = child.Children();
        // This has to stop the test, since the lines below read from the first child.
        ASSERT_FALSE(first.IsNull()) << name;
        EXPECT_STREQ("enabled", first.Name());
        EXPECT_STREQ("bool", first.Type());
        EXPECT_EQ(1, first.GetNode().m_ByteSize);
    }
    EXPECT_EQ(std::vector<std::string>(std::begin(kBlockListOrder), std::end(kBlockListOrder)), names);
    const auto lights = std::find(names.begin(), names.end(), "LightsModule");
    EXPECT_EQ("TrailModule", *(lights + 1)) << "the trail module's node follows the lights module's";

    // The streamed forms carry the same switches in the same order.
    system->GetModules().shape.enabled = false;
    // Shape starts on and these three start off, so all four differ from what the new system
    // holds. A switch that was lost, or read into the wrong module, shows up in the comparison.
    system->GetModules().trail.enabled = true;
    system->GetModules().customData.enabled = true;
    system->GetModules().trigger.enabled = true;
    ParticleSystem* back = NewParticleSystem("Back");
    ParticleReadStreamed(*back, ParticleWriteStreamed(*system));
    const auto expected = BlockModulesInMemoryOrder(system->GetModules());
    const auto actual = BlockModulesInMemoryOrder(back->GetModules());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].first->enabled, actual[i].first->enabled) << expected[i].second;
}

TEST_F(BlockSystemTest, OldDataTurnsAPositiveInheritedVelocityIntoTheInheritVelocityModule)
{
    // A value above 0 from version 0 or 1 switches the module on and becomes its scalar, so 0.5
    // gives an enabled module with 0.5. Zero and -2 leave it off with scalar 0, and so does
    // version 2, even with 0.5 stored.
    const struct
    {
        const char* name;
        int version;
        float inheritVelocity;
        bool enabled;
        float curveScalar;
    } cases[] = {
        {"version 1 with 0.5", 1, 0.5f, true, 0.5f},
        {"version 0 with 2", 0, 2.0f, true, 2.0f},
        {"version 1 with 0", 1, 0.0f, false, 0.0f},
        {"version 1 with a negative value", 1, -2.0f, false, 0.0f},
        {"version 2 ignores the old field", 2, 0.5f, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlockOldSystem stored;
        stored.version = c.version;
        stored.initial.inheritVelocity = c.inheritVelocity;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The tree is written along with the bytes, so the read can match the stored fields by
        // name and find the old one that the current initial module no longer keeps.
        ParticleWriteStored(stored, "ParticleSystem", tree, bytes);
        ParticleSystem* system = NewParticleSystem(c.name);
        ParticleSafeRead(*system, tree, bytes);
        const ParticleModuleBlock& modules = system->GetModules();
        EXPECT_EQ(c.enabled, modules.inheritVelocity.enabled);
        EXPECT_EQ(kMinMaxCurveScalar, modules.inheritVelocity.m_Curve.GetMode());
        EXPECT_EQ(c.curveScalar, modules.inheritVelocity.m_Curve.scalar);
        // The modules the stored data lacks keep their defaults.
        EXPECT_TRUE(modules.shape.enabled);
        EXPECT_TRUE(modules.emission.enabled);
        EXPECT_FALSE(modules.trail.enabled);
    }
}
