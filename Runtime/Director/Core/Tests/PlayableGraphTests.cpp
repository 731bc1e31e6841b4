// Graph traversal: weights and speeds down the tree, delays and lead time, one advance per frame,
// recursion and no-output diagnostics, connection rollback, subgraph destruction and the batched
// callbacks of a manual evaluation.
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

namespace director_tests
{
    namespace
    {
        // One graph per test, made by the fresh director. There is no TearDown here, since the
        // base fixture destroys the manager that made the graph.
        class PlayableGraphTest : public DirectorTest
        {
        protected:
            void SetUp() override
            {
                DirectorTest::SetUp();
                graph = director().CreateGraph("traversal");
            }
            TestPlayable* New(const char* name = "")
            {
                TestPlayable* p = graph->CreatePlayable<TestPlayable>();
                p->name = name;
                return p;
            }
            // Port -1 on both sides leaves the choice to the graph. The weight goes to the last
            // input, which is right only as long as the connection was appended there. A failed
            // ASSERT leaves this helper, not the calling test.
            void Connect(Playable* source, Playable* destination, float weight = 1.0f)
            {
                ASSERT_TRUE(graph->Connect(source, destination, -1, -1));
                destination->SetInputWeight(destination->GetInputCount() - 1, weight);
            }
            // The counter moves first so that the traversal counts as a new frame; a node advances
            // once per frame, however often it is reached.
            void Update(double delta)
            {
                graph->IncrementFrameCounter();
                graph->Traverse(kTraversalUpdate, 0, 0, false, delta);
            }
            PlayableGraph* graph = nullptr;
        };

        TEST_F(PlayableGraphTest, WeightsAndSpeedsMultiplyDownTheTree)
        {
            TestPlayable* root = New();
            TestPlayable* middle = New();
            TestPlayable* leaf = New();
            root->SetSpeed(2.0);
            middle->SetSpeed(3.0);
            Connect(middle, root, 0.5f);
            Connect(leaf, middle, 0.25f);
            AddOutput(*graph, root);
            Update(0.1);
            // Weights multiply along the path: 1, then 1 * 0.5, then 0.5 * 0.25 = 0.125. Speeds do
            // too: 2, then 2 * 3 = 6, and the leaf's own speed of 1 leaves it at 6. Time follows
            // speed and not weight, so 0.1 becomes 0.2 at the root and 0.6 below it.
            EXPECT_FLOAT_EQ(1.0f, root->lastEffectiveWeight);
            EXPECT_FLOAT_EQ(0.5f, middle->lastEffectiveWeight);
            EXPECT_FLOAT_EQ(0.125f, leaf->lastEffectiveWeight);
            EXPECT_FLOAT_EQ(6.0f, leaf->lastEffectiveSpeed);
            EXPECT_DOUBLE_EQ(0.2, root->GetTime());
            EXPECT_NEAR(0.6, middle->GetTime(), 1e-6);
            EXPECT_NEAR(0.6, leaf->GetTime(), 1e-6);
            EXPECT_EQ(0.1, graph->GetLastDelta());
        }

        TEST_F(PlayableGraphTest, ADelayThatRunsOutMidFrameAdvancesOnlyByTheRest)
        {
            TestPlayable* root = New();
            TestPlayable* delayed = New();
            Connect(delayed, root);
            delayed->SetDelay(0.05);
            AddOutput(*graph, root);
            Update(0.1);
            // The frame of 0.1 first uses up the delay of 0.05, and the remaining 0.05 is what the
            // node advances by. It starts playing and gets its PrepareFrame in that same frame.
            EXPECT_EQ(0.0, delayed->GetDelay());
            EXPECT_EQ(kPlayablePlaying, delayed->GetPlayState());
            EXPECT_NEAR(0.05, delayed->GetTime(), 1e-12);
            EXPECT_NEAR(0.05, delayed->lastLocalDelta, 1e-12);
            EXPECT_EQ(1, delayed->prepareFrames);
        }

        TEST_F(PlayableGraphTest, LeadTimeCallsPrepareDataWhileDelayed)
        {
            struct Case
            {
                double delay;
                int prepareDatas;
            };
            // 0.1 of the delay passes in the frame: 0.15 and 0.3 are left.
            for (const Case& c : {Case{0.25, 1}, Case{0.4, 0}})
            {
                TestPlayable* root = New();
                TestPlayable* delayed = New();
                Connect(delayed, root);
                delayed->SetDelay(c.delay);
                // With 0.15 left the node is within the lead time of 0.2 and is prepared; with 0.3
                // left it isn't yet. In both cases it stays delayed, so neither PrepareFrame nor
                // its clock runs.
                delayed->SetLeadTime(0.2f);
                TestOutput* output = AddOutput(*graph, root);
                Update(0.1);
                EXPECT_EQ(c.prepareDatas, delayed->prepareDatas) << c.delay;
                EXPECT_EQ(0, delayed->prepareFrames);
                EXPECT_EQ(0.0, delayed->GetTime());
                // Both cases share one graph. Detaching the output keeps the next Update from
                // reaching this case's nodes.
                EXPECT_TRUE(output->SetSourcePlayable(nullptr));
            }
        }

        TEST_F(PlayableGraphTest, ANodeReachedTwiceAdvancesOncePerFrame)
        {
            TestPlayable* shared = New();
            TestPlayable* a = New();
            TestPlayable* b = New();
            Connect(shared, a);
            // A new playable has a single output, already taken by a, so port 1 must exist before
            // b can be connected to it.
            shared->SetOutputCount(2);
            ASSERT_TRUE(graph->Connect(shared, b, 1, -1));
            AddOutput(*graph, a);
            AddOutput(*graph, b);
            Update(0.1);
            // Reached through a and through b, yet at 0.1 and not 0.2.
            EXPECT_DOUBLE_EQ(0.1, shared->GetTime());
            EXPECT_EQ(1, shared->prepareFrames);
            Update(0.1);
            EXPECT_DOUBLE_EQ(0.2, shared->GetTime());
        }

        TEST_F(PlayableGraphTest, RecursionAndMissingOutputsAreReported)
        {
            ScriptLogCapture log;
            Update(0.1);
            Update(0.1);
            EXPECT_EQ(2, log.Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"));
            TestPlayable* root = New();
            // Evaluates the graph from inside its own traversal. The inner call is reported and
            // doesn't visit the root again, which is why its count stays at 1.
            root->onPrepareFrame = [](TestPlayable& self) { self.GetGraph()->Evaluate(0.1); };
            AddOutput(*graph, root);
            Update(0.1);
            EXPECT_EQ(1, log.Count("A PlayableGraph is being directly or indirectly evaluated recursively."));
            EXPECT_EQ(1, root->prepareFrames);
            // The guard is down again.
            root->onPrepareFrame = nullptr;
            Update(0.1);
            EXPECT_EQ(2, root->prepareFrames);
        }

        TEST_F(PlayableGraphTest, AFailedConnectFreesTheSourceOutputAgain)
        {
            TestPlayable* source = New();
            TestPlayable* destination = New();
            // The destination has no inputs, so input 3 doesn't exist and the connection fails.
            // Neither side may stay half connected: the source's output 0 must be empty, or the
            // next Connect would find it taken.
            EXPECT_FALSE(graph->Connect(source, destination, -1, 3));
            EXPECT_EQ(nullptr, source->GetOutput(0));
            EXPECT_EQ(0, destination->GetInputCount());
            EXPECT_TRUE(graph->Connect(source, destination, -1, -1));
            EXPECT_EQ(destination, source->GetOutput(0));
            EXPECT_TRUE(graph->Connect(source, nullptr, 0, 0));
        }

        TEST_F(PlayableGraphTest, DestroySubgraphGoesDepthFirstAndTheFlushClearsDeadSources)
        {
            std::vector<std::string> order;
            TestPlayable* root = New("root");
            TestPlayable* left = New("left");
            TestPlayable* leftLeaf = New("leftLeaf");
            TestPlayable* right = New("right");
            TestPlayable* keep = New("keep");
            // The node named keep is left out on purpose: it outlives the test body, and its later
            // destruction would write to a log that is gone.
            for (TestPlayable* p : {root, left, leftLeaf, right})
                p->destroyLog = &order;
            Connect(left, root);
            Connect(right, root);
            Connect(leftLeaf, left);
            Connect(root, keep);
            TestOutput* output = AddOutput(*graph, root);
            graph->DestroySubgraph(root->GetHandle());
            // Destruction has two steps. DestroySubgraph unhooks the root from keep at once and
            // hides it from GetSourcePlayable, but the output's raw pointer stays until the flush.
            EXPECT_EQ(nullptr, keep->GetInputSource(0));
            EXPECT_EQ(nullptr, output->GetSourcePlayable());
            EXPECT_NE(nullptr, output->GetSourcePlayableEvenIfDestroyed());
            graph->FlushPendingDestroys();
            // Inputs go before the node they feed, in the order they were connected: left was
            // first, so its leaf leads, then left itself, then right, and the root last.
            EXPECT_EQ((std::vector<std::string>{"leftLeaf", "left", "right", "root"}), order);
            EXPECT_EQ(nullptr, output->GetSourcePlayableEvenIfDestroyed());
            EXPECT_EQ(1, graph->GetPlayableCount());
        }

        // Row callbacks are plain function pointers without user data, so their counts live in
        // globals, which the test resets to stay right when repeated.
        int g_CallbackCalls = 0;
        int g_CallbackOutputs = 0;
        int g_OtherCalls = 0;
        void CountOutputs(PlayableOutput* const*, int count, int row)
        {
            EXPECT_EQ(kDirectorUpdateAnimationBegin, row);
            ++g_CallbackCalls;
            g_CallbackOutputs += count;
        }
        void OtherCallback(PlayableOutput* const*, int count, int)
        {
            ++g_OtherCalls;
            EXPECT_EQ(1, count);
        }

        TEST_F(PlayableGraphTest, EvaluateCallsEachRowCallbackOnceWithAllItsOutputs)
        {
            g_CallbackCalls = g_CallbackOutputs = g_OtherCalls = 0;
            TestPlayable* root = New();
            AddOutput(*graph, root, &CountOutputs, kDirectorUpdateAnimationBegin);
            AddOutput(*graph, root, &OtherCallback, kDirectorLateUpdate);
            // Shares callback and row with the first output, though another one was added in
            // between. The two must still be grouped into one call with a count of 2.
            AddOutput(*graph, root, &CountOutputs, kDirectorUpdateAnimationBegin);
            const uint64_t before = graph->GetFrameCounter();
            graph->Evaluate(0.5);
            EXPECT_EQ(1, g_CallbackCalls);
            EXPECT_EQ(2, g_CallbackOutputs);
            EXPECT_EQ(1, g_OtherCalls);
            // One evaluation moves the counter by two, but the root, which feeds three outputs,
            // advances only once, by 0.5.
            EXPECT_EQ(before + 2, graph->GetFrameCounter());
            EXPECT_DOUBLE_EQ(0.5, root->GetTime());
        }
    }
}
