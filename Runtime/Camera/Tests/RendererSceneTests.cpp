// The renderer scene with renderer doubles that keep their handle and count notifications.
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

namespace
{
    // Stands in for a real renderer. It keeps the handle the scene gives it, through
    // SetSceneHandle or as the result of AddRenderer, and counts callbacks so that tests can
    // compare exact numbers.
    struct SceneRendererDouble : SceneRenderer
    {
        RendererScene* scene = nullptr;
        // -1 means not registered; Remove does nothing in that state.
        int handle = -1;
        int visible = 0, invisible = 0, stored = 0;
        int updateIndex = -1, type = 0;

        int GetSceneLayer() const override { return 3; }
        void SetSceneHandle(int h) override { handle = h; }
        int GetSceneHandle() const override { return handle; }
        // Overwrites the handle with whatever AddRenderer returns, which is -1 while the scene is
        // locked.
        void AddToScene() { handle = scene->AddRenderer(*this); }
        void RefreshSceneRegistration() override { AddToScene(); }
        void BecameVisible() override { ++visible; }
        void BecameInvisible() override { ++invisible; }
        int GetUpdateIndex() const override { return updateIndex; }
        int GetRendererType() const override { return type; }
        void StorePreviousMatrix(int) override { ++stored; }
        void Remove()
        {
            if (handle >= 0)
                (void)scene->RemoveRenderer(handle);
        }
    };

    struct RendererSceneTest : ::testing::Test
    {
        RendererScene scene;
        // Each double is allocated on its own, so references from Make and Added stay valid when
        // the vector grows.
        std::vector<std::unique_ptr<SceneRendererDouble>> renderers;

        SceneRendererDouble& Make()
        {
            renderers.push_back(std::make_unique<SceneRendererDouble>());
            renderers.back()->scene = &scene;
            return *renderers.back();
        }
        SceneRendererDouble& Added()
        {
            SceneRendererDouble& r = Make();
            r.AddToScene();
            return r;
        }
        // Every node's renderer holds that node's handle.
        void ExpectConsistent()
        {
            for (int i = 0; i < scene.GetNodeCount(); ++i)
                EXPECT_EQ(i, scene.GetNode(i).renderer->GetSceneHandle());
        }
    };

    TEST_F(RendererSceneTest, NewNodesStartWithTheirDefaultsAndRemovalMovesTheLastNode)
    {
        SceneRendererDouble& a = Added();
        Added();
        SceneRendererDouble& c = Added();
        // Read before the removal below, which puts another renderer into slot 0.
        const RendererSceneNode& node = scene.GetNode(0);
        EXPECT_EQ(1ull << 63, node.sceneCullingMask);
        EXPECT_EQ(3, node.layer);
        EXPECT_EQ(-1, node.staticIndex);
        EXPECT_EQ(1, node.rendererByte);
        EXPECT_EQ(0, scene.GetStaticCount());

        EXPECT_EQ(&a, scene.RemoveRenderer(0));
        // The three nodes had handles 0 to 2. Removing 0 moves the last node into the gap, so c
        // goes from handle 2 to 0 and must be told.
        EXPECT_EQ(0, c.handle);
        EXPECT_EQ(2, scene.GetNodeCount());
        ExpectConsistent();
        scene.RemoveRenderer(1);  // the last node: nothing moves
        EXPECT_EQ(1, scene.GetNodeCount());
        ExpectConsistent();
    }

    TEST_F(RendererSceneTest, InvalidHandlesLogAndChangeNothing)
    {
        Added();
        // With one node, only handle 0 is valid: -1 lies below the range and 1 is the first index
        // past its end.
        for (int handle : {-1, 1})
        {
            // A new capture for each pass keeps the message for -1 from satisfying the check for
            // 1.
            GfxLogCapture log;
            EXPECT_EQ(nullptr, scene.RemoveRenderer(handle));
            EXPECT_TRUE(log.Contains("Invalid SceneHandle"));
        }
        EXPECT_EQ(1, scene.GetNodeCount());
    }

    TEST_F(RendererSceneTest, ChangesWhileLockedApplyAfterwardsInTheSafeOrder)
    {
        for (int i = 0; i < 6; ++i)
            Added();
        // The names follow zero-based handles: this is the renderer at handle 3, the fourth one
        // added.
        SceneRendererDouble* third = renderers[3].get();
        SceneRendererDouble* fifth = renderers[5].get();
        scene.Lock();
        SceneRendererDouble& addedThenDeactivated = Make();
        addedThenDeactivated.AddToScene();
        EXPECT_EQ(-1, addedThenDeactivated.handle);
        scene.CancelPendingAdd(addedThenDeactivated);
        SceneRendererDouble& enabledTwice = Make();
        enabledTwice.AddToScene();
        // The first add is still pending here, so the repeat must not produce a second node.
        enabledTwice.AddToScene();
        // Handles 3, 5 and 1 are now queued for removal. Order matters because a removal moves the
        // last node: taking 3 first would move node 5 into slot 3 and leave the queued 5 past the
        // end.
        third->Remove();
        fifth->Remove();
        // Removed and re-added in the same locked period.
        SceneRendererDouble* first = renderers[1].get();
        first->Remove();
        first->AddToScene();
        // While locked, the removals only flag their nodes, so indices and count stay as they
        // were.
        EXPECT_EQ(6, scene.GetNodeCount());
        EXPECT_NE(0, scene.GetNode(3).flags & kSceneNodeRemovalPending);
        scene.Unlock();
        scene.ApplyPendingChanges();

        // 6 - 3 removed + enabledTwice once + first back.
        EXPECT_EQ(5, scene.GetNodeCount());
        ExpectConsistent();
        EXPECT_EQ(-1, addedThenDeactivated.handle);
        EXPECT_EQ(-1, third->handle);
        EXPECT_EQ(-1, fifth->handle);
        // Only validity is checked, since a re-added renderer need not get its old index back.
        EXPECT_GE(first->handle, 0);
        EXPECT_GE(enabledTwice.handle, 0);
        int enabledCount = 0;
        for (int i = 0; i < scene.GetNodeCount(); ++i)
            enabledCount += scene.GetNode(i).renderer == &enabledTwice;
        EXPECT_EQ(1, enabledCount);
    }

    TEST_F(RendererSceneTest, OneVisibleFrameGivesOneBecameVisibleAndLaterOneBecameInvisible)
    {
        Added();
        SceneRendererDouble& seen = Added();
        const int dynamicIndex = seen.handle;
        scene.NotifyInvisible();  // frame 1 starts
        // No static indices are passed; the one dynamic index is the handle of the second
        // renderer.
        scene.NotifyVisible(nullptr, 0, &dynamicIndex, 1);
        scene.NotifyVisible(nullptr, 0, &dynamicIndex, 1);  // a second camera sees it too
        EXPECT_EQ(1, seen.visible);
        scene.NotifyInvisible();  // frame 2: not seen again
        // This call closes frame 1, in which the renderer was seen, so it is not yet reported. The
        // next call closes frame 2, in which nothing saw it, and reports it once.
        EXPECT_EQ(0, seen.invisible);
        scene.NotifyInvisible();  // frame 3
        EXPECT_EQ(1, seen.invisible);
        scene.NotifyInvisible();
        EXPECT_EQ(1, seen.invisible);
        // A renderer that was never seen gets neither callback.
        EXPECT_EQ(0, renderers[0]->visible + renderers[0]->invisible);
    }

    TEST_F(RendererSceneTest, PreviousMatricesAreStoredForRenderersOfTheGivenUpdateAndType)
    {
        SceneRendererDouble& a = Added();
        SceneRendererDouble& b = Added();
        SceneRendererDouble& c = Added();
        a.updateIndex = 4;
        b.updateIndex = 4;
        b.type = 2;
        c.updateIndex = 5;
        // Without a type argument only the update index counts, so a with type 0 and b with type 2
        // both match 4.
        scene.StorePreviousMatricesForFrame(4);
        EXPECT_EQ(1, a.stored);
        EXPECT_EQ(1, b.stored);
        EXPECT_EQ(0, c.stored);
        // Counts add up over both calls: b matches index 4 and type 2 and reaches 2, while a has
        // type 0 and stays at 1.
        scene.StorePreviousMatricesForFrame(4, 2);
        EXPECT_EQ(1, a.stored);
        EXPECT_EQ(2, b.stored);
    }
}
