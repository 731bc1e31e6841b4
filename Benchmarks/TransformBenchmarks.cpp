// World matrices of 10,000 transforms in a ten-level tree after every local pose changed: the
// hierarchy's one pass over its depth-first arrays against recursive matrix products over a plain
// tree of individually allocated nodes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMath.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    // Nodes per level: 10 levels, 10,000 nodes.
    const int kLevelSizes[10] = { 1, 3, 9, 27, 81, 243, 729, 1500, 3000, 4407 };
    // Must equal the sum of kLevelSizes: the first seven levels hold 1,093 nodes, and 1,500, 3,000
    // and 4,407 more make 10,000. MakeShape sizes its arrays from the sum, while the trees loop up
    // to this constant, so a change to one needs the other.
    const int kNodeCount = 10000;

    // The tree in depth-first pre-order: parents[i] < i and every subtree a run.
    struct Shape
    {
        // An entry is an index into this same vector; the root at index 0 holds -1.
        std::vector<int> parents;      // in depth-first order
        std::vector<int> levelParent;  // per node in level order: its parent in level order
    };

    // Builds the tree twice over: first as child lists in level order, then renumbered by a walk
    // with an explicit stack, which yields the parent array both benchmark trees are built from.
    Shape MakeShape()
    {
        // Level order first: node k of level L hangs under node (k mod size(L-1)) of level L-1.
        std::vector<int> levelStart(10);
        int total = 0;
        for (int l = 0; l < 10; ++l)
        {
            levelStart[l] = total;
            total += kLevelSizes[l];
        }
        std::vector<std::vector<int> > children(total);
        // The modulo deals children out evenly. Level 7 has 1,500 nodes for 729 parents, so its
        // node 729 wraps round to parent 0, and the first 42 parents end up with three children
        // and the rest with two.
        for (int l = 1; l < 10; ++l)
            for (int k = 0; k < kLevelSizes[l]; ++k)
                children[levelStart[l - 1] + k % kLevelSizes[l - 1]].push_back(levelStart[l] + k);
        Shape shape;
        // Depth-first numbering.
        std::vector<int> dfsIndex(total);
        // Each entry pairs a node with its parent, both in level-order numbers; -1 marks the root.
        std::vector<std::pair<int, int> > stack{ { 0, -1 } };
        while (!stack.empty())
        {
            auto [node, parent] = stack.back();
            stack.pop_back();
            // The index is taken before the push_back, so it is the slot the node's parent entry
            // is about to fill. A node is pushed only after its parent was popped, so
            // dfsIndex[parent] is already set.
            dfsIndex[node] = int(shape.parents.size());
            shape.parents.push_back(parent < 0 ? -1 : dfsIndex[parent]);
            // Children go on the stack last to first, so the first child is popped next and its
            // whole subtree is numbered before its sibling comes up. That is what makes every
            // subtree a contiguous run.
            for (size_t i = children[node].size(); i-- > 0;)
                stack.push_back({ children[node][i], node });
        }
        return shape;
    }

    // Depends on node and frame alone, so both trees receive identical input. The rotation has
    // unit length, since its two nonzero parts are the sine and cosine of one angle, and the scale
    // stays within 1.00 to 1.02, so products down ten levels grow little.
    void PoseOf(int node, int frame, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
    {
        const float t = float(node) * 0.37f + float(frame) * 0.01f;
        position = Vector3f(std::sin(t), std::cos(t * 0.7f), 0.1f * float(node % 7));
        const float half = 0.25f * std::sin(t * 1.3f);
        rotation = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
        scale = Vector3f(1.0f + 0.01f * float(node % 3), 1.0f, 1.0f);
    }

    // Two prepared sets of local poses; each frame writes one of them, so both sides write every pose
    // without spending the frame on computing them.
    struct PoseSet
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    // The low bit of the frame picks the set: frame 3 uses set 1, frame 4 uses set 0. A set is
    // filled on its first request and shared by both trees afterwards; the returned reference
    // stays valid because the sets are static and a filled one is not resized.
    const std::vector<PoseSet>& Poses(int frame)
    {
        static std::vector<PoseSet> sets[2];
        std::vector<PoseSet>& set = sets[frame & 1];
        if (set.empty())
        {
            set.resize(kNodeCount);
            for (int k = 0; k < kNodeCount; ++k)
                PoseOf(k, frame & 1, set[k].position, set[k].rotation, set[k].scale);
        }
        return set;
    }

    // --- The engine's form --------------------------------------------------------------------------
    struct EngineTree
    {
        // Owned by this struct: created in the constructor, released in the destructor.
        TransformHierarchy* hierarchy;
        // Entry k is the world matrix of hierarchy node k, in depth-first order.
        std::vector<Matrix4x4f> world;

        EngineTree()
        {
            const Shape shape = MakeShape();
            hierarchy = CreateTransformHierarchy(kNodeCount, kMemTransform);
            TakeFirstNodes(*hierarchy, kNodeCount - 1);
            for (int k = 0; k < kNodeCount; ++k)
            {
                hierarchy->parentIndices[k] = shape.parents[k];
                // The count includes the node itself, so a leaf keeps 1.
                hierarchy->deepChildCount[k] = 1;
            }
            // Walking backwards works because a parent's index is below its child's: by the time
            // node k is added to its parent, all of k's descendants are already in its count. The
            // loop stops before the root, whose parent is -1, and leaves 10,000 there.
            for (int k = kNodeCount; k-- > 1;)
                hierarchy->deepChildCount[shape.parents[k]] += hierarchy->deepChildCount[k];
            world.resize(kNodeCount);
        }
        ~EngineTree() { DestroyTransformHierarchy(hierarchy); }

        void Frame(int frame)
        {
            const std::vector<PoseSet>& poses = Poses(frame);
            for (int k = 0; k < kNodeCount; ++k)
                SetNodeTRS(*hierarchy, uint32_t(k), poses[k].position, poses[k].rotation, poses[k].scale);
            CalculateLocalToWorldMatrices(*hierarchy, world.data());
        }
    };

    // --- The baseline: a plain pointer tree with recursive products ---------------------------------
    struct PlainNode
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        Matrix4x4f world;
        // Links for the walk only; PlainTree::nodes owns the nodes.
        std::vector<PlainNode*> children;
        // The depth-first index, used to look up the node's pose.
        int id;
    };

    struct PlainTree
    {
        std::vector<PlainNode*> nodes;  // allocated one by one

        PlainTree()
        {
            const Shape shape = MakeShape();
            for (int k = 0; k < kNodeCount; ++k)
            {
                PlainNode* node = new PlainNode();
                node->id = k;
                nodes.push_back(node);
                // The parent is already in the vector, because parents[k] is below k; only the
                // root skips this.
                if (shape.parents[k] >= 0)
                    nodes[shape.parents[k]]->children.push_back(node);
            }
        }
        ~PlainTree()
        {
            for (PlainNode* node : nodes)
                delete node;
        }

        // The node's world matrix is finished before the recursion, because the children read it
        // by reference as their parentWorld. Recursion goes no deeper than the tree's ten levels.
        static void Update(PlainNode* node, const Matrix4x4f& parentWorld)
        {
            Matrix4x4f local;
            local.SetTRS(node->position, node->rotation, node->scale);
            MultiplyMatrices3x4(parentWorld, local, node->world);
            for (PlainNode* child : node->children)
                Update(child, node->world);
        }

        void Frame(int frame)
        {
            const std::vector<PoseSet>& poses = Poses(frame);
            for (PlainNode* node : nodes)
            {
                node->position = poses[node->id].position;
                node->rotation = poses[node->id].rotation;
                node->scale = poses[node->id].scale;
            }
            // The identity lets the root take the same multiplication as the other nodes.
            Update(nodes[0], Matrix4x4f::identity);
        }
    };

    void BM_HierarchyWorldMatrices(benchmark::State& state)
    {
        EngineTree tree;
        int frame = 0;
        for (auto _ : state)
        {
            tree.Frame(frame++);
            // The pointer escapes and memory counts as read, so the compiler cannot drop the
            // matrix writes.
            benchmark::DoNotOptimize(tree.world.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kNodeCount);
    }

    void BM_PointerTreeWorldMatrices(benchmark::State& state)
    {
        PlainTree tree;
        int frame = 0;
        for (auto _ : state)
        {
            tree.Frame(frame++);
            benchmark::DoNotOptimize(tree.nodes.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kNodeCount);
    }

    const int kRepetitions = 5;
    BENCHMARK(BM_HierarchyWorldMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    BENCHMARK(BM_PointerTreeWorldMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

    // Keeps the best time of every benchmark beside the usual console output.
    class RecordingReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, double> bestTimes;

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                // With repetitions the library also reports aggregates such as mean and median;
                // only real, successful runs may compete for the best time.
                if (run.error_occurred || run.run_type != Run::RT_Iteration)
                    continue;
                // The bare function name lacks the repetition suffix of the full run name, so main
                // can look it up by the plain string.
                const std::string name = run.run_name.function_name;
                // CPU time per iteration in the benchmark's own unit, microseconds for both, as
                // main prints it.
                const double time = run.GetAdjustedCPUTime();
                auto found = bestTimes.find(name);
                if (found == bestTimes.end() || time < found->second)
                    bestTimes[name] = time;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };

    // Both forms must agree before their speed is compared.
    bool SameResults()
    {
        EngineTree engine;
        PlainTree plain;
        engine.Frame(3);
        plain.Frame(3);
        // Index k names the same node on both sides, as both trees were built from the same
        // depth-first shape.
        for (int k = 0; k < kNodeCount; ++k)
            if (!CompareApproximately(engine.world[k], plain.nodes[k]->world, 1e-3f))
                return false;
        return true;
    }
}

int main(int argc, char** argv)
{
    if (!SameResults())
    {
        printf("the hierarchy's world matrices differ from the pointer tree's\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto engine = reporter.bestTimes.find("BM_HierarchyWorldMatrices");
    auto plain = reporter.bestTimes.find("BM_PointerTreeWorldMatrices");
    if (engine == reporter.bestTimes.end() || plain == reporter.bestTimes.end())
        return 0;  // filtered out: nothing to compare
    // Times are divided baseline first, so larger is better: 300 us against 100 us gives 3.0,
    // which meets the goal of at least 2.5.
    const double ratio = plain->second / engine->second;
    printf("hierarchy arrays: %.1f us, pointer tree: %.1f us per 10,000 world matrices: the hierarchy is %.2fx the speed of the pointer tree\n",
           engine->second, plain->second, ratio);
    ReportGoal("Transform", ratio, 2.5, GoalBound::kAtLeast);
    return 0;
}
