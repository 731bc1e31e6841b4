// The sub-emitter module: its stored forms and the old ones, the collection of the usable systems,
// the per-update sub-emitter table and the birth stage.
#include <algorithm>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/PPtrTransfer.h"

namespace submodule_tests
{

namespace
{
    using namespace gradienttest;

    // Works on a free-standing module instead of one inside a particle system, so storing,
    // counting and collecting can be tested without a parent or an update context.
    class SubModuleTest : public ParticleFixture
    {
    protected:
        SubModule module{kMemParticles};

        // Appends a record and returns a reference to it for further edits. The reference points
        // into the list, so it may dangle after the next Add. The module's switch is left alone: a
        // test that wants records collected has to set enabled itself. The type is stored
        // unchecked, which lets tests enter numbers that are no kind.
        SubEmitterData& Add(const ParticleSystem* system, int32_t type, int32_t properties = 0)
        {
            SubEmitterData& record = module.subEmitters.emplace_back();
            record.emitter = system;
            record.type = type;
            record.properties = properties;
            return record;
        }

        // The collection into arrays of the counted size (at least one slot, never written past).
        struct Collected
        {
            // Ordered as the module wrote them; properties[i] belongs to systems[i].
            std::vector<ParticleSystem*> systems;
            std::vector<int32_t> properties;
            int32_t counts[5];
        };
        // Runs the two calls in the order a caller needs: count first, size the arrays, then
        // collect. The arrays start with marker values, so a write beyond the counted size is
        // noticed, and they are cut down to the number returned. With two records counted, the
        // arrays have three slots and slot 2 must still be null afterwards.
        Collected Collect() const
        {
            Collected out;
            const size_t capacity = module.CountSubEmitters();
            // The extra slot also keeps data() pointing at a real element when the count is 0.
            out.systems.assign(capacity + 1, nullptr);
            out.properties.assign(capacity + 1, -1);
            // No test expects 99, so a kind whose count was not written shows up as a mismatch,
            // even where 0 is expected.
            std::fill(out.counts, out.counts + 5, 99);
            const size_t n = module.CollectSubEmitters(out.systems.data(), out.properties.data(), out.counts);
            // The number collected may be smaller than the count, because the count can include
            // unusable and duplicate records.
            EXPECT_LE(n, capacity);
            EXPECT_EQ(nullptr, out.systems[capacity]) << "written past the counted size";
            out.systems.resize(n);
            out.properties.resize(n);
            return out;
        }
        // Defined after SubModExpectCounts, which it calls.
        void ExpectNothingCollected() const;

        // The instance id of a particle system that existed and was destroyed.
        int32_t DestroyedSystemID()
        {
            ParticleSystem* gone = NewParticleSystem("Gone", nullptr, false);
            // The id has to be read before the destruction; afterwards the pointer is dangling and
            // the number is all that may be used.
            const int32_t id = gone->GetInstanceID();
            EXPECT_TRUE(DestroyObjectChecked(gone, true));
            return id;
        }
    };

    // The index into counts is the kind, 0 to 4, and five values are read from the pointer.
    // Comparing them as vectors makes a failure print the whole set at once.
    void SubModExpectCounts(const int32_t* counts, std::vector<int32_t> expected)
    {
        EXPECT_EQ(expected, std::vector<int32_t>(counts, counts + 5));
    }

    void SubModuleTest::ExpectNothingCollected() const
    {
        const Collected none = Collect();
        EXPECT_TRUE(none.systems.empty());
        SubModExpectCounts(none.counts, {0, 0, 0, 0, 0});
    }

    // ---- stored forms ------------------------------------------------------------------------------

    // Counts the ids it is handed and, writing back, gives each non-null one the next id.
    class SubModShiftIDs : public GenerateIDFunctor
    {
    public:
        int32_t operator()(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            // Null stays null; shifted like the others, an empty reference would turn into id 1.
            return id != 0 ? id + 1 : 0;
        }
        // Ids in call order, nulls included. The list grows over the functor's life, so each pass
        // that is checked needs a functor of its own.
        std::vector<int32_t> seen;
    };

    // One module goes through the type tree, the streamed write and read, the safe read and the
    // remapping pass. Remapping comes last because it changes the emitter id that the earlier
    // checks compare.
    TEST_F(SubModuleTest, TheStoredFormHasItsNodesAndRoundTripsThroughEveryKind)
    {
        module.enabled = true;
        Add(nullptr, 0, 1);
        // The id is set directly, with no object behind it: these checks compare ids and never
        // resolve the reference.
        module.subEmitters.back().emitter.SetInstanceID(1234);
        // Types and properties differ from record to record, so swapped fields or records would be
        // seen. 15 has the bits 1, 2, 4 and 8 set; bit 8 is the one that reading an older record
        // clears.
        Add(nullptr, 2, 15);
        Add(nullptr, 4, 6);

        TypeTree tree;
        GenerateTypeTreeOf(module, tree);
        // The version tells a reader whether to convert an old form. Module and record each carry
        // their own, and both are at 2 here; the tests below write older ones.
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        const char* const names[] = {"enabled", "subEmitters"};
        const char* const types[] = {"bool", "vector"};
        ExpectTreeChildren(tree.Root(), names, types, 2);
        // A stored vector is a node with one Array child, which holds the size first and then a
        // node describing the element. Next() steps from the size to that element.
        const TypeTreeIterator array = tree.Root().FindChild("subEmitters").Children();
        EXPECT_STREQ("Array", array.Name());
        EXPECT_STREQ("int", array.Children().Type());
        const TypeTreeIterator element = array.Children().Next();
        EXPECT_STREQ("data", element.Name());
        EXPECT_STREQ("SubEmitterData", element.Type());
        EXPECT_EQ(2, element.GetNode().m_Version);
        const char* const recordNames[] = {"emitter", "type", "properties"};
        const char* const recordTypes[] = {"PPtr<ParticleSystem>", "int", "int"};
        ExpectTreeChildren(element, recordNames, recordTypes, 3);
        // A reference is stored as a 4-byte file id and an 8-byte path id, which gives the 12
        // bytes per emitter used in the size check below.
        const char* const pptrNames[] = {"m_FileID", "m_PathID"};
        const char* const pptrTypes[] = {"int", "SInt64"};
        ExpectTreeChildren(element.Children(), pptrNames, pptrTypes, 2);

        // Runs in native and in swapped byte order. Swapping reorders bytes within a value, so the
        // size is the same for both.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            SCOPED_TRACE(flags);
            const dynamic_array<uint8_t> bytes = WriteStreamed(module, flags);
            // enabled + alignment, the count, three records of 12 + 4 + 4 bytes.
            EXPECT_EQ(4u + 4u + 3u * 20u, bytes.size());
            // A streamed read sizes the list to the stored count; a safe read too.
            SubModule streamed(kMemParticles);
            // Five entries are more than the three stored, so the read has to shrink the list.
            // Appending to it would leave eight.
            streamed.subEmitters.resize(5);
            EXPECT_EQ(int64_t(bytes.size()), ReadStreamed(streamed, bytes, flags));
            SubModule safe(kMemParticles);
            // Here the fields are found through the tree, whereas the streamed read takes them by
            // position. Both must give the same module.
            SafeReadStored(safe, tree, bytes, flags);
            for (const SubModule* read : {&streamed, &safe})
            {
                EXPECT_TRUE(read->enabled);
                // Fatal on a mismatch, because the lines below index three records.
                ASSERT_EQ(3u, read->subEmitters.size());
                EXPECT_EQ(1234, read->subEmitters[0].emitter.GetInstanceID());
                EXPECT_EQ(0, read->subEmitters[1].emitter.GetInstanceID());
                const int32_t expectedTypes[] = {0, 2, 4};
                const int32_t expectedProperties[] = {1, 15, 6};
                for (size_t i = 0; i < 3; ++i)
                {
                    EXPECT_EQ(expectedTypes[i], read->subEmitters[i].type);
                    EXPECT_EQ(expectedProperties[i], read->subEmitters[i].properties) << "a current record keeps every bit";
                }
            }
        }

        // The remapping pass hands every record's emitter over and stores the answer only when asked.
        for (bool writeBack : {false, true})
        {
            // A new functor for each pass, so that seen holds one pass only.
            SubModShiftIDs shift;
            PPtrRemapTransfer transfer(0, writeBack);
            transfer.SetGenerateIDFunctor(&shift);
            TransferRoot(transfer, module);
            // Null emitters are handed over too, so three records make three calls.
            EXPECT_EQ((std::vector<int32_t>{1234, 0, 0}), shift.seen);
            // The pass without write-back runs first and leaves 1234 in place, so the second pass
            // also sees 1234 and then stores 1234 + 1 = 1235.
            EXPECT_EQ(writeBack ? 1235 : 1234, module.subEmitters[0].emitter.GetInstanceID());
        }
    }

    // A record as another version stores it; without "properties" when asked.
    struct SubModStoredRecord
    {
        // Written as the record's version, so this one type can produce version 0, 1 and 2 data.
        int version = 1;
        bool withProperties = true;
        PPtr<ParticleSystem> emitter;
        int32_t type = 0;
        int32_t properties = 0;

        // The same type name as the real record, so the stored form differs from the current one
        // just in its version and in whether the last field exists.
        static const char* GetTypeString() { return "SubEmitterData"; }
        // Uses the field names and order of the current record, since a safe read matches by name.
        // With withProperties off the field is missing from the data altogether, which is not the
        // same as a stored 0.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(emitter, "emitter");
            transfer.Transfer(type, "type");
            if (withProperties)
                transfer.Transfer(properties, "properties");
        }
    };

    // Bit 8 is cleared when the stored version is below 2: 15 = 8 + 7 becomes 7, and 9 = 8 + 1
    // becomes 1. A version 2 record keeps 15.
    TEST_F(SubModuleTest, AnOlderRecordLosesTheLifetimeBitAndAMissingFieldKeepsItsValue)
    {
        const struct
        {
            int version;
            bool withProperties;
            // before is the value in the target record ahead of the read; it matters when the
            // field is missing. In the last case 13 = 8 + 4 + 1 survives the missing field and
            // then loses bit 8, giving 5. The clearing therefore acts on the value the record ends
            // up with, whether or not it was read.
            int32_t stored, before, expected;
        } cases[] = {
            {1, true, 15, 0, 7},   // the lifetime bit meant nothing in version 1
            {0, true, 9, 0, 1},
            {2, true, 15, 0, 15},
            {2, false, 0, 5, 5},   // the record it lands in keeps its value
            {1, false, 0, 13, 5},  // ... and, being old, loses the bit
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "version " << c.version << " stored " << c.stored);
            SubModStoredRecord stored;
            stored.version = c.version;
            stored.withProperties = c.withProperties;
            stored.type = 3;
            stored.properties = c.stored;
            SubEmitterData read;
            read.properties = c.before;
            SafeReadFrom(stored, read);
            // The conversion of properties must not disturb the field beside it.
            EXPECT_EQ(3, read.type);
            EXPECT_EQ(c.expected, read.properties);
        }
    }

    // The module node of version 1: six fixed references.
    struct SubModLegacyModule
    {
        bool enabled = true;
        // Index order is that of kNames: two references per kind, so reference i belongs to kind i
        // / 2.
        PPtr<ParticleSystem> references[6];

        static const char* GetTypeString() { return "SubModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The names are what the reader looks for, so they have to match the old stored form
            // exactly.
            static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
                                                  "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            // The bool takes one byte; the alignment pads it so that the references start on a
            // 4-byte boundary.
            transfer.Align();
            // An unset reference is not written at all, so the reader meets a missing field and
            // not a stored null.
            for (int i = 0; i < 6; ++i)
                if (references[i].GetInstanceID() != 0)
                    transfer.Transfer(references[i], kNames[i]);
        }
    };

    // The old form has no list. Reading it builds one record per stored reference, with the kind
    // taken from the reference's name.
    TEST_F(SubModuleTest, TheSixOldReferencesBecomeRecordsInKindOrder)
    {
        const struct
        {
            int32_t ids[6];  // birth, birth1, collision, collision1, death, death1 (0: not stored)
            // Unset references leave no gaps: {0, 12, 21, 0, 31, 0} gives three records, 12 as
            // kind 0, 21 as kind 1 and 31 as kind 2. With nothing stored the list still gets one
            // record, of id 0 and kind 0.
            std::vector<int32_t> expectedIds, expectedTypes;
        } cases[] = {
            {{0, 0, 0, 0, 0, 40}, {40}, {2}},
            {{0, 0, 0, 0, 0, 0}, {0}, {0}},  // one empty birth record
            {{11, 12, 21, 22, 31, 32}, {11, 12, 21, 22, 31, 32}, {0, 0, 1, 1, 2, 2}},
            {{0, 12, 21, 0, 31, 0}, {12, 21, 31}, {0, 1, 2}},
        };
        for (const auto& c : cases)
        {
            // Taking the first id is valid because every case expects at least one record.
            SCOPED_TRACE(testing::Message() << c.expectedIds.size() << " records, first " << c.expectedIds[0]);
            SubModLegacyModule stored;
            for (int i = 0; i < 6; ++i)
                stored.references[i].SetInstanceID(c.ids[i]);
            SubModule read(kMemParticles);
            // Whatever the list held goes.
            read.subEmitters.resize(3);
            // 99 is in none of the cases, so an old entry left in the list would be recognised.
            read.subEmitters[0].emitter.SetInstanceID(99);
            SafeReadFrom(stored, read);
            EXPECT_TRUE(read.enabled);
            std::vector<int32_t> ids, typesRead;
            for (const SubEmitterData& record : read.subEmitters)
            {
                ids.push_back(record.emitter.GetInstanceID());
                typesRead.push_back(record.type);
                // The old form stores no properties, so the converted records have none set.
                EXPECT_EQ(0, record.properties);
            }
            EXPECT_EQ(c.expectedIds, ids);
            EXPECT_EQ(c.expectedTypes, typesRead);
        }
    }

    TEST_F(SubModuleTest, TheConstructorAndResetLeaveTheModuleOffWithAnEmptyList)
    {
        EXPECT_FALSE(module.enabled);
        EXPECT_TRUE(module.subEmitters.empty());
        module.enabled = true;
        // Two records give the list storage whose survival can be checked after Reset.
        Add(nullptr, 1);
        Add(nullptr, 2);
        module.Reset();
        EXPECT_FALSE(module.enabled);
        EXPECT_TRUE(module.subEmitters.empty());
        EXPECT_GE(module.subEmitters.capacity(), 2u) << "the storage stays";
    }

    // ---- counting and collecting -------------------------------------------------------------------

    TEST_F(SubModuleTest, TheCountIsTheRecordNumberButZeroForOneUnusableRecord)
    {
        ParticleSystem* live = NewParticleSystem("Live", nullptr, false);
        ParticleSystem* hidden = NewParticleSystem("Hidden", nullptr, false);
        // The system still exists and its id still resolves; it is merely inactive. That separates
        // it from the destroyed one below.
        hidden->GetGameObject().Deactivate();
        const int32_t goneID = DestroyedSystemID();

        // The count is an upper bound for sizing arrays, not the number of usable systems. A lone
        // record whose reference does not resolve gives 0, but with two or more records their
        // number is returned as it is: two nulls count as 2.
        const struct
        {
            const char* name;
            std::vector<int32_t> ids;
            size_t expected;
        } cases[] = {
            {"empty", {}, 0},
            {"one null", {0}, 0},
            {"one destroyed", {goneID}, 0},
            {"one inactive (it resolves)", {hidden->GetInstanceID()}, 1},
            {"one usable", {live->GetInstanceID()}, 1},
            {"two nulls", {0, 0}, 2},
            {"null and usable", {0, live->GetInstanceID()}, 2},
        };
        module.enabled = true;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            module.subEmitters.clear();
            for (int32_t id : c.ids)
                Add(nullptr, 0).emitter.SetInstanceID(id);
            EXPECT_EQ(c.expected, module.CountSubEmitters());
            // The result is not needed; the checks inside Collect confirm that no more is gathered
            // than was counted, for instance at most 2 for "null and usable".
            Collect();
        }
        // Nothing usable is collected from a single unusable record.
        module.subEmitters.clear();
        // A destroyed id is not null, so the reference has to be resolved to find out that it is
        // unusable.
        Add(nullptr, 0).emitter.SetInstanceID(goneID);
        ExpectNothingCollected();
    }

    TEST_F(SubModuleTest, TheCollectionListsEachKindAndSystemOnceByKindThenInstanceID)
    {
        ParticleSystem* first = NewParticleSystem("First", nullptr, false);
        ParticleSystem* second = NewParticleSystem("Second", nullptr, false);
        ParticleSystem* third = NewParticleSystem("Third", nullptr, false);
        // A < C by instance id, B any.
        ParticleSystem* a = first->GetInstanceID() < third->GetInstanceID() ? first : third;
        // The order in which ids are handed out is not assumed, so the names a and c are assigned
        // by comparing the two.
        ParticleSystem* c = a == first ? third : first;
        ParticleSystem* b = second;
        module.enabled = true;
        // c goes in before a, so a result in list order would differ from the sorted one. The last
        // record repeats a under the same kind with the same properties, so it does not matter
        // which of the two is kept.
        Add(c, kSubEmitterBirth, 4);
        Add(a, kSubEmitterBirth, 1);
        Add(b, kSubEmitterDeath, 2);
        Add(a, kSubEmitterBirth, 1);

        Collected got = Collect();
        // The count includes the duplicate: 4 records, but 3 systems collected.
        EXPECT_EQ(4u, module.CountSubEmitters());
        // By kind, the births are a and c and the one death is b. Properties follow their systems,
        // so 1 and 4 change places relative to the list. As b is alone in its kind, its id plays
        // no part.
        EXPECT_EQ((std::vector<ParticleSystem*>{a, c, b}), got.systems);
        EXPECT_EQ((std::vector<int32_t>{1, 4, 2}), got.properties);
        SubModExpectCounts(got.counts, {2, 0, 1, 0, 0});

        // The properties array may be left out.
        int32_t counts[5];
        // Four slots match the count of 4, although only three get filled.
        ParticleSystem* systems[4] = {};
        EXPECT_EQ(3u, module.CollectSubEmitters(systems, nullptr, counts));
        EXPECT_EQ(b, systems[2]);

        // One system under several kinds is listed once per kind; kind 4 is counted like the others.
        module.subEmitters.clear();
        // Added out of kind order. Duplicates are judged by kind and system together, so four
        // records of one system remain four entries.
        Add(a, kSubEmitterManual);
        Add(a, kSubEmitterTrigger);
        Add(a, kSubEmitterCollision);
        Add(a, kSubEmitterDeath);
        got = Collect();
        EXPECT_EQ(4u, got.systems.size());
        SubModExpectCounts(got.counts, {0, 1, 1, 1, 1});

        // Off, nothing is collected and the counts are 0.
        module.enabled = false;
        ExpectNothingCollected();
    }

    // A record is passed over if its system is null, destroyed or inactive, or if its type is not
    // one of the five kinds. The collection does not edit the list, so such a record can become
    // usable later.
    TEST_F(SubModuleTest, UnusableRecordsAreSkippedAndStayInTheList)
    {
        ParticleSystem* usable = NewParticleSystem("Usable", nullptr, false);
        ParticleSystem* hidden = NewParticleSystem("Hidden", nullptr, false);
        GameObject* inactiveParent = NewGameObject("InactiveParent", nullptr, false);
        // Its parent object is inactive but its own flag is set. It is collected, so the system's
        // own flag decides and not the state of the hierarchy above it.
        ParticleSystem* underInactive = NewParticleSystem("UnderInactive", &TransformOf(*inactiveParent), false);
        const int32_t goneID = DestroyedSystemID();
        hidden->GetGameObject().Deactivate();

        module.enabled = true;
        Add(hidden, kSubEmitterBirth);
        Add(nullptr, kSubEmitterBirth);
        Add(nullptr, kSubEmitterDeath).emitter.SetInstanceID(goneID);
        Add(usable, 5);   // no kind of that number
        // The counts have the slots 0 to 4, so 5 and -1 are the numbers just outside on either
        // side. Using either as an index would leave the array.
        Add(usable, -1);
        Add(usable, kSubEmitterDeath);
        Add(underInactive, kSubEmitterTrigger);  // its own flag is set

        Collected got = Collect();
        EXPECT_EQ((std::vector<ParticleSystem*>{usable, underInactive}), got.systems);
        SubModExpectCounts(got.counts, {0, 0, 1, 1, 0});
        // Seven records were added and two collected; the skipped ones are neither removed nor
        // corrected.
        EXPECT_EQ(7u, module.subEmitters.size());
        EXPECT_EQ(5, module.subEmitters[3].type);

        // Reactivated, the system is back at the next collection.
        hidden->GetGameObject().Activate();
        got = Collect();
        // hidden comes first because it is a birth, kind 0; usable is kind 2 and underInactive
        // kind 3.
        EXPECT_EQ((std::vector<ParticleSystem*>{hidden, usable, underInactive}), got.systems);
        SubModExpectCounts(got.counts, {1, 0, 1, 1, 0});
    }

    // The type repeats every 5 records and the system every 6. These share no factor, so the pairs
    // repeat every 30: the 300 records hold 30 different pairs, ten times each, which leaves 6
    // systems in each of the 5 kinds.
    TEST_F(SubModuleTest, ManyRecordsAreCollectedInOrder)
    {
        // More records than the collection gathers on the stack.
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 6; ++i)
            systems.push_back(NewParticleSystem("Child", nullptr, false));
        module.enabled = true;
        for (int i = 0; i < 300; ++i)
            Add(systems[size_t(i) % systems.size()], (i * 7) % 5, i);
        const Collected got = Collect();
        ASSERT_EQ(30u, got.systems.size());
        SubModExpectCounts(got.counts, {6, 6, 6, 6, 6});
        // Every sixth entry starts a new kind, where the ids begin again, so it is not compared
        // with its predecessor. Within a kind the strict comparison rules out duplicates as well
        // as wrong order.
        for (size_t i = 1; i < got.systems.size(); ++i)
            if (i % 6 != 0)
                EXPECT_LT(got.systems[i - 1]->GetInstanceID(), got.systems[i]->GetInstanceID()) << i;
    }

    // ---- the table of one update --------------------------------------------------------------------

    // A parent system and its update context, freed at the end.
    class SubModTableTest : public ParticleFixture
    {
    protected:
        void TearDown() override
        {
            // The context points at particle systems, so it is released before the base fixture's
            // TearDown.
            DestroyUpdateContext(context);
            ParticleFixture::TearDown();
        }

        // Created on first use, with the module switched on at that moment only. A test that
        // switches the module off therefore finds it still off after later calls.
        ParticleSystem& Parent()
        {
            if (m_Parent == nullptr)
            {
                m_Parent = NewParticleSystem("Parent", nullptr, false);
                m_Parent->GetModules().sub.enabled = true;
            }
            return *m_Parent;
        }
        // Changes the parent's list, not a table already built; the change shows after the next
        // Prepare.
        void Add(ParticleSystem* child, int32_t type, int32_t properties = 0)
        {
            SubEmitterData& record = Parent().GetModules().sub.subEmitters.emplace_back();
            record.emitter = child;
            record.type = type;
            record.properties = properties;
        }
        // Rebuilds the context from the parent's present settings and may be called repeatedly,
        // since the previous context is freed first. The stage has to come after
        // BuildUpdateContext because it fills in the table of that context.
        void Prepare()
        {
            DestroyUpdateContext(context);
            BuildUpdateContext(context, Parent(), 0.02f);
            PrepareSubEmitterStage(context);
        }

        ParticleUpdateContext context;

    private:
        ParticleSystem* m_Parent = nullptr;
    };

    TEST_F(SubModTableTest, TheTableGroupsTheChildrenByKindAndMarksThemDrivenByTheParent)
    {
        std::vector<ParticleSystem*> births;
        for (int i = 0; i < 3; ++i)
            births.push_back(NewParticleSystem("Birth", nullptr, false));
        // The table is sorted by instance id within a kind, so the expected order is too.
        std::sort(births.begin(), births.end(), [](const ParticleSystem* a, const ParticleSystem* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        ParticleSystem* death = NewParticleSystem("Death", nullptr, false);
        ParticleSystem* trigger = NewParticleSystem("Trigger", nullptr, false);
        trigger->GetModules().shape.enabled = true;
        Add(trigger, kSubEmitterTrigger, 8);
        // Added in reverse, with i as properties, so that births[i] can be recognised by the flags
        // i once the table is sorted.
        for (int i = 2; i >= 0; --i)
            Add(births[size_t(i)], kSubEmitterBirth, i);
        Add(death, kSubEmitterDeath, 3);
        Add(&Parent(), kSubEmitterBirth);  // a system listing itself
        Prepare();

        // Six records give five entries: the parent's record of itself is left out.
        ASSERT_EQ(5u, context.subEmitterCount);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(context.subEmitters) % 16);
        const size_t expectedCounts[5] = {3, 0, 1, 1, 0};
        size_t start = 0;
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(expectedCounts[k], context.subEmitterCountOfKind[k]) << k;
            // Entries of a kind lie together. The starts are 0, 3, 3, 4 and 5: an empty kind
            // points where its entries would begin, so for kind 4 the pointer is one past the end
            // and must not be read.
            EXPECT_EQ(context.subEmitters + start, context.subEmittersOfKind[k]) << k;
            start += expectedCounts[k];
        }
        const ParticleSystem* expectedChildren[5] = {births[0], births[1], births[2], death, trigger};
        const uint32_t expectedFlags[5] = {0, 1, 2, 3, 8};
        for (size_t e = 0; e < 5; ++e)
        {
            const ParticleSubEmitterEntry& entry = context.subEmitters[e];
            EXPECT_EQ(expectedChildren[e], entry.child) << e;
            EXPECT_EQ(expectedFlags[e], entry.inheritFlags) << e;
            EXPECT_EQ(nullptr, entry.childContext) << e;
            // Preparing the table also changes the children: every listed one is marked as driven
            // by the parent, whatever its kind.
            const PlaybackState& state = entry.child->GetState();
            EXPECT_TRUE(state.stopEmitting && state.isSubEmitter && state.proceduralBroken) << e;
        }
        // Three birth sub-emitters keep two remainders per parent particle; the parent itself is
        // not its own sub-emitter here.
        EXPECT_EQ(2, Parent().GetStore().emitAccumulatorCount);
        EXPECT_FALSE(Parent().GetState().isSubEmitter);
        EXPECT_FALSE(Parent().GetState().stopEmitting);
    }

    TEST_F(SubModTableTest, AccumulatorsFollowTheBirthSubEmittersAndAnEmptyTableAllocatesNothing)
    {
        ParticleSystem* a = NewParticleSystem("A", nullptr, false);
        ParticleSystem* b = NewParticleSystem("B", nullptr, false);
        // The particles exist before any accumulator does, so the values given to existing
        // particles can be checked below.
        Parent().GetStore().Resize(3);

        // Death only: no accumulators from the table.
        Add(a, kSubEmitterDeath);
        Prepare();
        EXPECT_EQ(1u, context.subEmitterCount);
        EXPECT_EQ(0, Parent().GetStore().emitAccumulatorCount);

        // One birth sub-emitter: one accumulator, 0 for the particles already there.
        Add(b, kSubEmitterBirth);
        Prepare();
        // Fatal on a mismatch, because the next check reads accumulator 0.
        ASSERT_EQ(1, Parent().GetStore().emitAccumulatorCount);
        EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}),
                  std::vector<float>(Parent().GetStore().emitAccumulator[0].begin(), Parent().GetStore().emitAccumulator[0].end()));

        // Only unusable records, or the module off: an empty table.
        for (bool moduleOn : {true, false})
        {
            // The pass with the module on has to run first, since nothing switches the module back
            // on after the other.
            SCOPED_TRACE(moduleOn);
            Parent().GetModules().sub.subEmitters.clear();
            // A null and the parent itself are two records, so the count is 2 and the table is
            // empty only because neither can be used.
            Add(nullptr, kSubEmitterBirth);
            Add(&Parent(), kSubEmitterDeath);
            if (!moduleOn)
            {
                // A usable child is added here, so the empty table must come from the switch and
                // not from the records.
                Add(a, kSubEmitterDeath);
                Parent().GetModules().sub.enabled = false;
            }
            Prepare();
            EXPECT_EQ(nullptr, context.subEmitters);
            EXPECT_EQ(0u, context.subEmitterCount);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(0u, context.subEmitterCountOfKind[k]);
        }
    }

    // ---- the birth stage ----------------------------------------------------------------------------

    // A parent whose particles live 2 s, with birth sub-emitters that emit at a constant rate.
    class SubModBirthTest : public SubModTableTest
    {
    protected:
        static constexpr float kLifetime = 2.0f;

        // Adds a child whose emission depends on time alone: no bursts, no emission over distance.
        // Call it before Prepare, or the child is not in the table.
        ParticleSystem& BirthChild(bool looping, float duration, float delay, float rate)
        {
            ParticleSystem* child = NewParticleSystem("Child", nullptr, false);
            PlaybackSettings& settings = child->GetSettings();
            settings.looping = looping;
            settings.lengthInSec = duration;
            settings.startDelay.Reset(kMinMaxCurveScalar, delay);
            EmissionModule& emission = child->GetModules().emission;
            emission.rateOverTime.Reset(kMinMaxCurveScalar, rate);
            emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
            emission.m_BurstCount = 0;
            child->GetModules().shape.enabled = false;
            // Far above what these tests emit, so the particle limit never cuts a count short.
            child->GetModules().initial.maxNumParticles = 100000;
            Add(child, kSubEmitterBirth);
            return *child;
        }

        // n parent particles at rest, of seed 1 + i, at age 0.
        void Particles(size_t n)
        {
            // Call this before Prepare, which gives existing particles their accumulators.
            ParticleStore& store = Parent().GetStore();
            store.Resize(n);
            for (size_t i = 0; i < n; ++i)
            {
                for (int axis = 0; axis < 3; ++axis)
                {
                    store.position[axis][i] = 0.0f;
                    store.velocity[axis][i] = 0.0f;
                    store.animatedVelocity[axis][i] = 0.0f;
                }
                store.size[0][i] = 1.0f;
                store.rotation[2][i] = 0.0f;
                store.color[i] = 0xFFFFFFFFu;
                // Starts at 1, so no particle has seed 0 and no two share one.
                store.randomSeed[i] = uint32_t(1 + i);
                store.invStartLifetime[i] = 1.0f / kLifetime;
                store.ageFraction[i] = 0.0f;
            }
        }
        // ageFraction runs from 0 to 100, not to 1: an age of 1 s in a life of 2 s is stored as
        // 50.
        void SetAge(size_t i, float seconds) { Parent().GetStore().ageFraction[i] = seconds * 100.0f / kLifetime; }

        // The birth stage over every parent particle with a step of dt in each lane.
        void Births(float dt)
        {
            // One step length for each particle of a group of four.
            const float deltaTimes[4] = {dt, dt, dt, dt};
            ParticleStore& store = Parent().GetStore();
            RunSubEmitterBirthStage(context, store, 0, store.GetParticleCount(), deltaTimes);
        }
        // Counts and then empties the child's store, so each call returns what was emitted since
        // the previous one.
        static size_t Emitted(ParticleSystem& child)
        {
            const size_t n = child.GetStore().GetParticleCount();
            child.GetStore().Resize(0);
            return n;
        }
    };

    TEST_F(SubModBirthTest, ABirthSubEmitterEmitsWhileTheParentsAgePastItsDelayIsWithinItsDuration)
    {
        const struct
        {
            const char* name;
            bool looping;
            float delay, duration;
            // With delay 0.5 and duration 1 the child emits between the ages 0.5 and 1.5, so the
            // first step inside is 0.55 and the last 1.45. A looping child has no end of its own
            // and goes on to the last step, 1.95.
            float firstAge, lastAge;  // the parent ages (s) whose steps emit; none when first > last
        } cases[] = {
            {"delay 0.5, duration 1", false, 0.5f, 1.0f, 0.55f, 1.45f},
            {"delay 0.5, looping", true, 0.5f, 1.0f, 0.55f, 1.95f},
            {"no delay, duration 0.5", false, 0.0f, 0.5f, 0.05f, 0.45f},
            {"delay past the life", false, 3.0f, 1.0f, 1.0f, 0.0f},
            {"delay past the life, looping", true, 3.0f, 1.0f, 1.0f, 0.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Without this the children of earlier cases would stay in the table.
            Parent().GetModules().sub.subEmitters.clear();
            // At 100 per second a step of 0.1 s makes about ten particles, so a step inside the
            // window cannot come out empty through rounding.
            ParticleSystem& child = BirthChild(c.looping, c.duration, c.delay, 100.0f);
            Particles(1);
            Prepare();
            for (int step = 0; step < 20; ++step)
            {
                // Ages run from 0.05 to 1.95 and lie halfway between multiples of 0.1, so none
                // falls exactly on the edge of a window.
                const float age = 0.05f + 0.1f * float(step);
                SetAge(0, age);
                Births(0.1f);
                const size_t emitted = Emitted(child);
                // The margin of 0.01 absorbs float rounding and is far below the spacing of 0.1.
                // For first 1.0 and last 0.0 no age satisfies both conditions, so every step must
                // be empty.
                if (age > c.firstAge - 0.01f && age < c.lastAge + 0.01f)
                    EXPECT_GT(emitted, 0u) << "age " << age;
                else
                    EXPECT_EQ(0u, emitted) << "age " << age;
            }
        }
    }

    TEST_F(SubModBirthTest, TheFirstTwoBirthSubEmittersCarryTheirRemainderAndTheThirdRestartsFromItsAge)
    {
        // 2.5 particles per second over steps of 0.1 s: a quarter of a particle per step.
        ParticleSystem* children[3];
        for (ParticleSystem*& child : children)
            child = &BirthChild(true, 10.0f, 0.0f, 2.5f);
        // Accumulators go to the first two births in table order, which is by instance id, so the
        // children are put in that order before being told apart by index.
        std::sort(children, children + 3, [](const ParticleSystem* a, const ParticleSystem* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        Particles(1);
        Prepare();
        ParticleStore& store = Parent().GetStore();
        ASSERT_EQ(2, store.emitAccumulatorCount);

        const struct
        {
            float age;             // t × 2.5 has the fraction ...
            // A negative value leaves the accumulators as the previous step left them, so the
            // steps depend on their order.
            float carryBefore;     // ... while the first two carry this
            size_t emitted[3];
            // The first two add 0.25 per step to what they carry: 0.9 + 0.25 = 1.15 emits one and
            // leaves 0.15, then come 0.40 and 0.65 without a particle. The third has no
            // accumulator and takes the fraction of age × rate instead: 0.72 × 2.5 = 1.8, and 0.8
            // + 0.25 = 1.05 emits one.
            float carryAfter;
        } steps[] = {
            {0.6f, 0.9f, {1, 1, 0}, 0.15f},  // fraction 0.5: 0.5 + 0.25 makes no particle
            {0.72f, -1.0f, {0, 0, 1}, 0.4f}, // fraction 0.8: 0.8 + 0.25 makes one
            {1.0f, -1.0f, {0, 0, 0}, 0.65f}, // fraction 0.5 again
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(testing::Message() << "age " << step.age);
            // Both accumulators are set for particle 0, the only parent here.
            if (step.carryBefore >= 0.0f)
                store.emitAccumulator[0][0] = store.emitAccumulator[1][0] = step.carryBefore;
            SetAge(0, step.age);
            Births(0.1f);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(step.emitted[k], Emitted(*children[k])) << k;
            EXPECT_NEAR(step.carryAfter, store.emitAccumulator[0][0], 1e-4f);
            EXPECT_NEAR(step.carryAfter, store.emitAccumulator[1][0], 1e-4f);
        }
    }

    TEST_F(SubModBirthTest, EveryParentOfARangeEmitsAndTheRangeEndsWhereAsked)
    {
        // 10.4 particles per parent and step: ten, then ten again with the remainders.
        ParticleSystem& child = BirthChild(true, 10.0f, 0.0f, 104.0f);
        Particles(7);
        for (size_t i = 0; i < 7; ++i)
            SetAge(i, 1.0f);
        Prepare();
        Births(0.1f);
        // Each of the seven parents emits, the last group of four only partly filled.
        EXPECT_EQ(70u, Emitted(child));
        const float deltaTimes[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        // The end is exclusive: parents 2, 3 and 4 emit. Each carries 0.4 from the first run, and
        // 0.4 + 10.4 = 10.8 still makes ten, so 30 in all. The range neither starts nor ends at a
        // multiple of four.
        RunSubEmitterBirthStage(context, Parent().GetStore(), 2, 5, deltaTimes);
        EXPECT_EQ(30u, Emitted(child));
        // An empty range emits nothing.
        RunSubEmitterBirthStage(context, Parent().GetStore(), 3, 3, deltaTimes);
        EXPECT_EQ(0u, Emitted(child));
        // Off, the stage does nothing.
        Parent().GetModules().sub.enabled = false;
        // Prepare is not called again, so the table still lists the child; it is the stage that
        // has to check the switch.
        Births(0.1f);
        EXPECT_EQ(0u, Emitted(child));
    }

    // The whole update: the table is prepared and the birth stage runs over the particles a step
    // emits and over all particles after each step.
    class SubModUpdateTest : public SimulationFixture
    {
    };

    TEST_F(SubModUpdateTest, ParentsEmittingDuringUpdatesDriveTheirBirthSubEmitter)
    {
        ParticleSystem& parent = StartedSystem(11);
        // Longer than the 0.5 s simulated before the count is checked, so no parent dies by then.
        parent.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        parent.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        ParticleSystem& child = *NewParticleSystem("Child", nullptr, false);
        child.GetSettings().looping = true;
        child.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
        child.GetModules().emission.m_BurstCount = 0;
        child.GetModules().shape.enabled = false;

        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        // The parent lists itself as well, to show that a self-reference is harmless in a full
        // update too.
        for (ParticleSystem* system : {&child, &parent})
        {
            SubEmitterData& record = sub.subEmitters.emplace_back();
            record.emitter = system;
            record.type = kSubEmitterBirth;
        }
        // Five steps of 0.1 s at 20 per second make about 10 parents.
        for (int frame = 0; frame < 5; ++frame)
            parent.UpdateNow(0.1f, kParticleUpdateFixedSteps);

        // Some 10 parents alive, each some 50 × its age: the child holds well over a hundred particles.
        EXPECT_GT(child.GetStore().GetParticleCount(), 100u);
        EXPECT_TRUE(child.GetState().isSubEmitter);
        // The parent, listed as its own birth sub-emitter, was left out of its table: it emits on
        // at its own rate and is not driven as a sub-emitter.
        EXPECT_EQ(1, parent.GetStore().emitAccumulatorCount);
        EXPECT_FALSE(parent.GetState().isSubEmitter);
        EXPECT_FALSE(parent.GetState().stopEmitting);
        EXPECT_NEAR(10.0, double(parent.GetStore().GetParticleCount()), 1.0);

        // Off, the child gets nothing more.
        const size_t before = child.GetStore().GetParticleCount();
        // The child is emptied first, so any particle found after the update must have come from
        // that update. The earlier number serves only as the failure message.
        child.GetStore().Resize(0);
        sub.enabled = false;
        parent.UpdateNow(0.1f, kParticleUpdateFixedSteps);
        EXPECT_EQ(0u, child.GetStore().GetParticleCount()) << before;
    }
}

} // namespace submodule_tests
