// Playable nodes: defaults, port growth, connection errors, weights, the wrap modes, set time, handles,
// field writes, count and lead-time errors.
#include <cmath>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Director/Core/PlayablePortPool.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

namespace director_tests
{
    namespace
    {
        // These tests call the nodes directly and never traverse the graph, so no outputs are
        // needed.
        class PlayableTest : public DirectorTest
        {
        protected:
            void SetUp() override
            {
                DirectorTest::SetUp();
                graph = director().CreateGraph("nodes");
            }
            TestPlayable* New() { return graph->CreatePlayable<TestPlayable>(); }
            PlayableGraph* graph = nullptr;
        };

        TEST_F(PlayableTest, ANewPlayableHasOneOutputAndAnEndlessPlayingClock)
        {
            TestPlayable* p = New();
            EXPECT_EQ(0, p->GetInputCount());
            EXPECT_EQ(1, p->GetOutputCount());
            EXPECT_EQ(0.0, p->GetTime());
            // The largest finite double: a new playable has no end that its clock would reach in
            // practice.
            EXPECT_EQ(1.7976931348623157e308, p->GetDuration());
            EXPECT_EQ(1.0, p->GetSpeed());
            EXPECT_EQ(kTimeWrapOnce, p->GetWrapMode());
            EXPECT_EQ(kPlayablePlaying, p->GetPlayState());
            // Compared as a whole, not masked, so that any further flag set on a new node fails
            // here.
            EXPECT_EQ(uint32_t(kPlayableTopologyChanged), p->GetFlags());
            EXPECT_EQ(graph, p->GetGraph());
            EXPECT_TRUE(p->IsJobSafe());
        }

        TEST_F(PlayableTest, AppendedInputsMoveToALargerBlockWithWeightOneAndPortZero)
        {
            TestPlayable* mixer = New();
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(mixer->ConnectInput(New(), -1, 0));
            EXPECT_EQ(4, mixer->GetInputCount());
            TestPlayable* fifth = New();
            // The fifth input outgrows the first block and moves the node to size class 1. The
            // source port is given as -1 here, unlike in the loop, and must be stored as 0.
            ASSERT_TRUE(mixer->ConnectInput(fifth, -1, -1));
            EXPECT_EQ(1, mixer->GetPortSizeClass());
            EXPECT_GE(mixer->GetInputCapacity(), 8);
            EXPECT_EQ(5, mixer->GetInputCount());
            EXPECT_EQ(fifth, mixer->GetInputSource(4));
            EXPECT_EQ(1.0f, mixer->GetInput(4).weight);
            EXPECT_EQ(0, mixer->GetInput(4).sourcePort);
            // The inputs before the move came along.
            for (int i = 0; i < 4; ++i)
                EXPECT_NE(nullptr, mixer->GetInputSource(i));
            // An index past the inputs and one below -1 are refused.
            EXPECT_FALSE(mixer->ConnectInput(fifth, 5, 0));
            EXPECT_FALSE(mixer->ConnectInput(fifth, -2, 0));
        }

        TEST_F(PlayableTest, OutputConnectionErrorsAreLoggedAndRefused)
        {
            TestPlayable* source = New();
            TestPlayable* a = New();
            ScriptLogCapture log;
            ASSERT_TRUE(source->ConnectOutput(a, 0));
            // Output 0 is already taken by a, and output 5 doesn't exist on a node with one
            // output. Each refusal logs its own message and returns false without raising, and the
            // first connection stays.
            EXPECT_FALSE(source->ConnectOutput(New(), 0));
            EXPECT_FALSE(source->ConnectOutput(New(), 5));
            // The messages are matched as they are logged, spelling included, so text and test
            // have to change together.
            EXPECT_EQ(1, log.Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"));
            EXPECT_EQ(1, log.Count("attempting to explicitely set an output connection to a non-existing port"));
            EXPECT_EQ(a, source->GetOutput(0));
            source->DisconnectOutput(3);
            a->DisconnectInputAndSource(2);
            EXPECT_EQ(1, log.Count("Attempt to disconnect invalid output (3)"));
            EXPECT_EQ(1, log.Count("Attempt to disconnect invalid input (2)"));
        }

        TEST_F(PlayableTest, WeightsOutOfRangeAndNegativeWeightsChangeNothing)
        {
            TestPlayable* mixer = New();
            ASSERT_TRUE(graph->Connect(New(), mixer, -1, -1));
            ASSERT_TRUE(graph->Connect(New(), mixer, -1, -1));
            // Reading a missing input gives -1, which can't be mistaken for a stored weight
            // because negative weights are refused.
            EXPECT_EQ(-1.0f, mixer->GetInputWeight(7));
            mixer->SetInputWeight(0, 0.25f);
            // Dropped, not clamped: input 0 must still read 0.25 afterwards, not 0.
            mixer->SetInputWeight(0, -0.5f);
            mixer->SetInputWeight(7, 0.5f);
            EXPECT_EQ(0.25f, mixer->GetInputWeight(0));
            // Inputs added by count start empty; a disconnected one keeps weight 1 and port -1.
            mixer->SetInputCount(3);
            EXPECT_EQ(0.0f, mixer->GetInput(2).weight);
            mixer->DisconnectInputAndSource(1);
            EXPECT_EQ(1.0f, mixer->GetInput(1).weight);
            EXPECT_EQ(-1, mixer->GetInput(1).sourcePort);
            EXPECT_EQ(nullptr, mixer->GetInputSource(1));
        }

        TEST_F(PlayableTest, WrapModesLoopHoldAndStopAtTheEnd)
        {
            struct Case
            {
                TimeWrapMode mode;
                double duration, time, delta, expected;
                uint32_t flag;
            };
            // Loop: 1.5 + 1.0 = 2.5 passes the end at 2.0 and wraps to 0.5. A duration of zero
            // stays at 0 and still reports a loop. Hold and once both stop 2.5 at 2.0 but set
            // different flags. A NaN delta makes the sum NaN, which must end the clock at its
            // duration and not leave NaN in it. The two cases that reach 1.5 stay short of the end
            // and report nothing.
            const Case cases[] = {
                {kTimeWrapLoop, 2.0, 1.5, 1.0, 0.5, kPlayableLoopedThisFrame},
                {kTimeWrapLoop, 0.0, 0.0, 1.0, 0.0, kPlayableLoopedThisFrame},
                {kTimeWrapLoop, 2.0, 0.5, 1.0, 1.5, 0},
                {kTimeWrapHold, 2.0, 1.5, 1.0, 2.0, kPlayableHeldThisFrame},
                {kTimeWrapHold, 2.0, 0.5, 1.0, 1.5, 0},
                {kTimeWrapOnce, 2.0, 1.5, 1.0, 2.0, kPlayableDone},
                {kTimeWrapOnce, 2.0, 0.5, NAN, 2.0, kPlayableDone},
            };
            for (const Case& c : cases)
            {
                TestPlayable* p = New();
                p->SetWrapMode(c.mode);
                p->SetDuration(c.duration);
                p->SetTime(c.time);
                // Uses up the time that was just set. The first advance after SetTime keeps the
                // set value, so without this call the delta under test would be ignored.
                p->AdvanceTime(0.0);
                p->AdvanceTime(c.delta);
                EXPECT_DOUBLE_EQ(c.expected, p->GetTime()) << "mode " << c.mode << " time " << c.time;
                // Masked because a new node already carries the topology flag, which says nothing
                // about wrapping.
                const uint32_t reported = p->GetFlags() & (kPlayableLoopedThisFrame | kPlayableHeldThisFrame | kPlayableDone);
                EXPECT_EQ(c.flag, reported) << "mode " << c.mode << " time " << c.time;
            }
        }

        TEST_F(PlayableTest, ATimeSetThisFrameIsKeptAndReportedAsSet)
        {
            TestPlayable* p = New();
            p->AdvanceTime(1.0);
            p->SetTime(3.0);
            p->AdvanceTime(0.1);
            // The advance of 0.1 is swallowed: the time is 3.0, not 3.1, and the previous time is
            // the 1.0 from before the set. The next advance counts again and gives 3.1, and the
            // flag is gone from the script's frame record.
            EXPECT_EQ(3.0, p->GetTime());
            EXPECT_EQ(1.0, p->GetPreviousTime());
            PlayableFrameInfo info;
            EXPECT_EQ(uint32_t(kScriptFrameTimeWasSet), p->MakeScriptFrameInfo(info, 0.0).flags);
            p->AdvanceTime(0.1);
            EXPECT_DOUBLE_EQ(3.1, p->GetTime());
            EXPECT_EQ(0u, p->MakeScriptFrameInfo(info, 0.0).flags);
            // A forwarding playable sets its inputs' time too.
            TestPlayable* child = New();
            ASSERT_TRUE(graph->Connect(child, p, -1, -1));
            // Must be set before SetTime, as the time is passed on to the inputs during that call.
            p->SetFlag(kPlayableForwardSetTime, true);
            p->SetTime(5.0);
            EXPECT_EQ(5.0, child->GetTime());
        }

        TEST_F(PlayableTest, AHandleDiesWithItsNodeAlsoWhenTheNodeServesAnother)
        {
            TestPlayable* p = New();
            const HPlayable handle = p->GetHandle();
            EXPECT_TRUE(handle.IsValid());
            EXPECT_EQ(p, handle.Resolve());
            graph->DestroyPlayable(handle);
            // Destroying only marks the node; it is still readable here. After the flush p must
            // not be used any more, only the handle.
            EXPECT_TRUE(p->HasFlag(kPlayableDestroyed));
            graph->FlushPendingDestroys();
            EXPECT_FALSE(handle.IsValid());
            EXPECT_EQ(0, graph->GetPlayableCount());
            // The node goes back to the pool and serves the next playable; the old handle stays dead.
            TestPlayable* next = New();
            const HPlayable nextHandle = next->GetHandle();
            EXPECT_TRUE(nextHandle.IsValid());
            EXPECT_FALSE(handle.IsValid());
            EXPECT_EQ(nullptr, handle.Resolve());
            // Destroying through a stale handle does nothing.
            graph->DestroyPlayable(handle);
            // The flush would carry out a destroy that had wrongly hit the new playable, so the
            // check below would catch a stale handle that still reached a reused node.
            graph->FlushPendingDestroys();
            EXPECT_TRUE(nextHandle.IsValid());
        }

        TEST_F(PlayableTest, BooleanFieldsTakeOneOnlyBeyondTheThreshold)
        {
            struct Case
            {
                int32_t type;
                float value;
                uint8_t expectedByte;
            };
            // The sign doesn't matter, only the distance from zero: -0.002 gives 1 while 0.0005
            // and -0.0005 both give 0.
            const Case cases[] = {{2, 0.0005f, 0}, {2, -0.002f, 1}, {2, 0.5f, 1}, {2, -0.0005f, 0}};
            for (const Case& c : cases)
            {
                // Filled with 7 so that a write of 0 or 1 shows, and so that one spilling over
                // from offset 2 to either neighbour does too.
                uint8_t bytes[8] = {7, 7, 7, 7, 7, 7, 7, 7};
                WriteScriptFieldValue(ScriptFieldBinding{c.type, 2, 0}, bytes, c.value);
                EXPECT_EQ(c.expectedByte, bytes[2]) << c.value;
                EXPECT_EQ(7, bytes[1]);
                EXPECT_EQ(7, bytes[3]);
            }
            // Aligned to eight because the second write puts a double at offset 8, next to the
            // float at offset 0.
            alignas(8) unsigned char data[16] = {};
            WriteScriptFieldValue(ScriptFieldBinding{12, 0, 0}, data, 1.5f);
            WriteScriptFieldValue(ScriptFieldBinding{13, 8, 0}, data, 2.5f);
            float f;
            double d;
            std::memcpy(&f, data, 4);
            std::memcpy(&d, data + 8, 8);
            EXPECT_EQ(1.5f, f);
            EXPECT_EQ(2.5, d);
            // Any other type writes nothing.
            WriteScriptFieldValue(ScriptFieldBinding{8, 0, 0}, data, 9.0f);
            // Still the 1.5 from before, not 9.0.
            std::memcpy(&f, data, 4);
            EXPECT_EQ(1.5f, f);
        }

        TEST_F(PlayableTest, NegativeCountsRaiseAndNegativeLeadTimesClamp)
        {
            TestPlayable* p = New();
            std::string raised;
            // Any exception is caught, as the test cares only that control leaves the call. The
            // variable keeps "input" afterwards, so the second half fails if SetOutputCount
            // returns normally.
            try
            {
                p->SetInputCount(-1);
            }
            catch (...)
            {
                raised = "input";
            }
            // The managed raise unwinds to the caller; the counts stay.
            EXPECT_EQ("input", raised);
            EXPECT_EQ(0, p->GetInputCount());
            try
            {
                p->SetOutputCount(-2);
            }
            catch (...)
            {
                raised = "output";
            }
            EXPECT_EQ("output", raised);
            EXPECT_EQ(1, p->GetOutputCount());

            ScriptLogCapture log;
            p->SetLeadTime(-1.0f);
            EXPECT_EQ(1, log.Count("Can't set a negative lead time (-1.00), value clamped to 0.0f."));
            EXPECT_EQ(0.0f, p->GetLeadTime());
            // NaN compares false with everything, so a plain test for less than zero would let it
            // through; it has to end up as 0 as well.
            p->SetLeadTime(NAN);
            EXPECT_EQ(0.0f, p->GetLeadTime());
            p->SetLeadTime(0.25f);
            EXPECT_EQ(0.25f, p->GetLeadTime());
        }

        TEST_F(PlayableTest, PortBlocksAreRecycledAndADryClassRefillsOnce)
        {
            PlayablePortPool& pool = GetPlayablePortPool();
            // The shared pool may already have blocks in use, so the test compares with this
            // starting count and not with zero.
            const int inUse = pool.GetInUse(0);
            TestPlayable* p = New();
            EXPECT_EQ(inUse + 1, pool.GetInUse(0));
            graph->DestroyPlayable(p->GetHandle());
            graph->FlushPendingDestroys();
            // Checked after the flush, since destroying alone only marks the node and its block of
            // ports.
            EXPECT_EQ(inUse, pool.GetInUse(0));

            // A pool of its own: the process-wide one keeps what earlier tests (and repeats) grew.
            PlayablePortPool fresh;
            PlayablePortBlock* a = fresh.Acquire(3);
            PlayablePortBlock* b = fresh.Acquire(3);
            // An empty pool still hands out blocks: each Acquire made one on the spot, two in all,
            // and noted that the class ran dry.
            EXPECT_TRUE(fresh.RanDry());
            EXPECT_EQ(2, fresh.GetCreated(3));
            fresh.Grow();
            EXPECT_FALSE(fresh.RanDry());
            // Grow adds two blocks to the two that exist and clears the dry mark.
            EXPECT_EQ(4, fresh.GetCreated(3));
            EXPECT_EQ(0, fresh.GetCreated(2)) << "only the dry class is refilled";
            fresh.Release(a);
            fresh.Release(b);
            EXPECT_EQ(0, fresh.GetInUse(3));
            // Refilled once: blocks to spare, so taking one again runs nothing dry and grows nothing.
            PlayablePortBlock* again = fresh.Acquire(3);
            // Four blocks exist and none was in use, so this one comes from stock. With no class
            // marked dry, the following Grow leaves the count at 4.
            EXPECT_FALSE(fresh.RanDry());
            fresh.Grow();
            EXPECT_EQ(4, fresh.GetCreated(3));
            // Handed back before the local pool goes out of scope.
            fresh.Release(again);
        }
    }
}
