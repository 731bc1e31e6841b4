/*
 * Checks that registered init and cleanup callbacks run in order and once per cycle, and that
 * objects tied to those passes appear and vanish with them. The table tests use a private table
 * and probes that append to a call log, so an expectation is the complete sequence of calls. The
 * later tests work on the process-wide table and on singletons. Those that run its passes finish
 * with ExecuteCleanup, because a following test may expect that nothing is alive and that every
 * init is due again.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    // Shared by the probes of one test. The table pointer is needed by the init that registers
    // another entry from inside a pass.
    struct CallLog
    {
        std::vector<std::string> calls;
        RuntimeInitializeTable* table = nullptr;
    };

    // The user data given to Register, which comes back as the callback's argument. The table
    // holds its address, so a probe must live as long as passes can run.
    struct Probe
    {
        CallLog* log;
        const char* name;
    };

    void ProbeInit(void* p)
    {
        Probe* probe = static_cast<Probe*>(p);
        probe->log->calls.push_back(std::string("init ") + probe->name);
    }

    void ProbeCleanup(void* p)
    {
        Probe* probe = static_cast<Probe*>(p);
        probe->log->calls.push_back(std::string("cleanup ") + probe->name);
    }

    // Static because the table still points to it after the init that filled it has returned. Both
    // late entries of the first test share this object.
    Probe s_Late;

    // An init function that registers a further entry while the pass runs.
    void RegisteringInit(void* p)
    {
        Probe* probe = static_cast<Probe*>(p);
        ProbeInit(p);
        // Filled before Register, since the pass that is running will soon call ProbeInit on it.
        s_Late = Probe{probe->log, "late"};
        // Order -100 lies below the other orders in use, so its place in the sequence has already
        // gone by when it is added.
        probe->log->table->Register(&ProbeInit, &ProbeCleanup, -100, &s_Late);
    }

    // Lets an expected sequence be written inline. The extra parentheses around such an expression
    // keep the commas in its braces from splitting the macro's arguments.
    typedef std::vector<std::string> Calls;
}

TEST(RuntimeInitializeTable, InitialisesByOrderCleansUpInReverseAndRunsEntriesAddedDuringThePass)
{
    auto table = std::make_unique<RuntimeInitializeTable>();
    CallLog log;
    log.table = table.get();
    Probe five{&log, "5"}, minusOne{&log, "-1"}, zero{&log, "0 registering"}, cleanupOnly{&log, "cleanup-only"};

    // The registration sequence 5, -1, 0, 3 is unsorted, so the expected calls can come from the
    // order values alone.
    table->Register(&ProbeInit, &ProbeCleanup, 5, &five);
    table->Register(&ProbeInit, &ProbeCleanup, -1, &minusOne);
    table->Register(&RegisteringInit, &ProbeCleanup, 0, &zero);
    // With a null init the entry leaves no trace at start-up but still takes part in the cleanup,
    // at its order 3.
    table->Register(nullptr, &ProbeCleanup, 3, &cleanupOnly);

    table->ExecuteInitializations();
    // The entry added during the pass (order -100) runs in the same pass, after the one that added it.
    EXPECT_EQ((Calls{"init -1", "init 0 registering", "init 5", "init late"}), log.calls);

    // A second pass runs only what is new.
    log.calls.clear();
    Probe added{&log, "added"};
    // It has no cleanup callback, so "added" is missing from the cleanup sequence below despite
    // having the highest order.
    table->Register(&ProbeInit, nullptr, 100, &added);
    table->ExecuteInitializations();
    EXPECT_EQ((Calls{"init added"}), log.calls);

    // Cleanups run from the highest order down, also where no init ran.
    log.calls.clear();
    table->ExecuteCleanup();
    EXPECT_EQ((Calls{"cleanup 5", "cleanup cleanup-only", "cleanup 0 registering", "cleanup -1", "cleanup late"}), log.calls);

    // The cleanup cleared the ran flags: the next start-up pass runs every init again (and the
    // registering one adds a second late entry, run last).
    log.calls.clear();
    table->ExecuteInitializations();
    // The first "init late" is the entry from the earlier pass, now sorted to the front by its
    // -100. The last one is newly registered by "0 registering" during this pass, after the front
    // has been passed.
    EXPECT_EQ((Calls{"init late", "init -1", "init 0 registering", "init 5", "init added", "init late"}), log.calls);
}

TEST(RuntimeInitializeTable, UnregisterRemovesTheEntryAndIgnoresUnknownHandles)
{
    auto table = std::make_unique<RuntimeInitializeTable>();
    CallLog log;
    Probe a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    uint64_t ha = table->Register(&ProbeInit, &ProbeCleanup, 1, &a);
    uint64_t hb = table->Register(&ProbeInit, &ProbeCleanup, 2, &b);
    table->Register(&ProbeInit, &ProbeCleanup, 3, &c);
    EXPECT_NE(ha, hb);

    table->Unregister(ha);
    table->Unregister(ha);          // already gone
    table->Unregister(hb + 1000);   // never issued
    // Three entries less one: the repeated and the unknown handle must not remove b or c.
    EXPECT_EQ(2u, table->Count());

    table->ExecuteInitializations();
    EXPECT_EQ((Calls{"init b", "init c"}), log.calls);
}

TEST(RuntimeInitializeTableDeathTest, RegistrationPastTheLimitLogsAndEndsTheProcess)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // plain fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process: 2000 entries fit, and the next one logs the message and
    // exits with 255.
    EXPECT_EXIT(
        {
            // Console output goes to standard output; the death test reads standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            auto table = std::make_unique<RuntimeInitializeTable>();
            for (int i = 0; i < RuntimeInitializeTable::kMaxLimit; ++i)
                table->Register(nullptr, nullptr, i, nullptr);
            table->Register(nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(255),
        "RegisterRuntimeInitializeAndCleanup::Register has reached the limit 2000 MaxLimit 2000");
}

TEST(RuntimeInitializeTable, TheLimitItselfIsAllowed)
{
    auto table = std::make_unique<RuntimeInitializeTable>();
    // Orders go down from 2000 to 1, so the entries arrive in reverse. Both callbacks are null,
    // and the two passes must step over them.
    for (int i = 0; i < RuntimeInitializeTable::kMaxLimit; ++i)
        table->Register(nullptr, nullptr, RuntimeInitializeTable::kMaxLimit - i, nullptr);
    EXPECT_EQ((uint32_t)RuntimeInitializeTable::kMaxLimit, table->Count());
    table->ExecuteInitializations();
    table->ExecuteCleanup();
}

namespace
{
    int s_RegistrationObjectInits = 0;
    void CountInit(void*) { ++s_RegistrationObjectInits; }
}

TEST(RegisterRuntimeInitializeAndCleanup, StaticRegistrationObjectRegistersAndUnregistersWithTheProcessTable)
{
    RuntimeInitializeTable& table = RegisterRuntimeInitializeAndCleanup::GetTable();
    // Other static objects may have entries in the process table already, so counts are compared
    // with this starting value.
    uint32_t before = table.Count();
    // Reset because the counter is static and would keep its value if the test ran again in the
    // same process.
    s_RegistrationObjectInits = 0;
    {
        // The constructor registers and the destructor unregisters, so the entry lasts as long as
        // the enclosing braces.
        RegisterRuntimeInitializeAndCleanup registration(&CountInit, nullptr, 7);
        EXPECT_EQ(before + 1, table.Count());
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        EXPECT_EQ(1, s_RegistrationObjectInits);
        // The entry has been run already, so a repeated pass leaves the counter at 1.
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        EXPECT_EQ(1, s_RegistrationObjectInits);
    }
    EXPECT_EQ(before, table.Count());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}

namespace
{
    int s_Live = 0;
    // Counts its live instances. The aligned member raises the alignment of the whole type to 64.
    struct Tracked
    {
        Tracked() { ++s_Live; }
        ~Tracked() { --s_Live; }
        alignas(64) char payload[100];
        int value = 42;
    };
}

TEST(StaticInstanceHolder, CreationModesFollowTheInitialisationAndCleanupPasses)
{
    s_Live = 0;
    // The requested alignment of 16 is below the type's own 64, which the address check further
    // down relies on.
    StaticInstanceHolder<Tracked> atOnce(kMemManager, 16, "Area", "AtOnce", kStaticInstanceCreatedAtConstruction, 0);
    StaticInstanceHolder<Tracked> byPass(kMemManager, 16, "Area", "ByPass", kStaticInstanceCreatedByInitializationPass, 0);
    StaticInstanceHolder<Tracked> onAccess(kMemManager, 16, "Area", "OnAccess", kStaticInstanceCreatedOnFirstAccess, 0);

    EXPECT_NE(nullptr, atOnce.Get());
    // Get does not create the object in this mode and returns null until the pass has run.
    EXPECT_EQ(nullptr, byPass.Get());
    EXPECT_EQ(1, s_Live);

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    ASSERT_NE(nullptr, byPass.Get());
    EXPECT_EQ(42, byPass->value);
    // GetObjectPointer looks without creating. Get would make the object here and spoil the check.
    EXPECT_EQ(nullptr, onAccess.GetObjectPointer());  // the pass does not create it
    ASSERT_NE(nullptr, onAccess.Get());
    EXPECT_EQ(onAccess.Get(), onAccess.Get());
    EXPECT_EQ(3, s_Live);
    // The type's own alignment wins over a smaller requested one.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(byPass.Get()) % 64);

    // One pass destroys the three objects, however they were created. The checks below avoid Get,
    // which could bring the on-access one back.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(nullptr, atOnce.GetObjectPointer());
    EXPECT_EQ(nullptr, byPass.GetObjectPointer());
    EXPECT_EQ(nullptr, onAccess.GetObjectPointer());
    EXPECT_EQ(0, s_Live);
}

TEST(StaticInstanceHolder, NamesAreCutTo31Characters)
{
    // The area name has 40 characters, of which 31 are kept: three runs of ten digits and one more
    // 0. A null object name reads back as an empty string.
    StaticInstanceHolder<int> holder(kMemDefault, 4, "0123456789012345678901234567890123456789", nullptr,
                                     kStaticInstanceCreatedByInitializationPass, 0);
    EXPECT_STREQ("0123456789012345678901234567890", holder.GetAreaName());
    EXPECT_STREQ("", holder.GetObjectName());
    EXPECT_EQ(kMemDefault, holder.GetLabel());
}

TEST(RegisterRuntimeInitializeAndCleanup, TheCommonStringTableLivesBetweenTheInitialisationAndCleanupPasses)
{
    // Holds only if whatever ran before in this process ended with a cleanup pass.
    EXPECT_EQ(nullptr, GetCommonStringTable());
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    ASSERT_NE(nullptr, GetCommonStringTable());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(nullptr, GetCommonStringTable());
}

TEST(ModuleRegistry, IsCreatedOnFirstAccessTakesTheCoreTableAndGoesWithTheCleanupPass)
{
    // Static because the registry stores the pointer rather than a copy, as the address comparison
    // below shows.
    static const ModuleTypePair pairs[2] = {};
    ModuleRegistry& registry = ModuleRegistry::Get();
    EXPECT_EQ(&registry, &ModuleRegistry::Get());
    EXPECT_EQ(0u, registry.classTables.size());

    RegisterStaticModuleCore(ModuleClassTable{pairs, 2});
    ASSERT_EQ(1u, registry.classTables.size());
    EXPECT_EQ(pairs, registry.classTables[0].pairs);
    EXPECT_EQ(2u, registry.classTables[0].count);
    EXPECT_EQ(1u, registry.initialize.GetCount());
    EXPECT_EQ(1u, registry.secondPhase.GetCount());
    EXPECT_EQ(1u, registry.cleanup.GetCount());
    EXPECT_EQ(0u, registry.lateInitialize.GetCount());
    registry.initialize.Invoke();

    // The reference obtained above must not be used from here on, which is why the next check
    // calls Get again.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // A fresh registry after the cleanup pass.
    EXPECT_EQ(0u, ModuleRegistry::Get().classTables.size());
    // That Get created another registry, and this second pass removes it.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}
