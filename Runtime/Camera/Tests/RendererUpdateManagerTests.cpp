// The renderer update manager over real transforms and the transform-change dispatch, with
// renderer doubles that keep a current and a previous position.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Reduces a renderer's matrices to one x coordinate: current and previous show what the
    // manager did to the motion history, and processed counts how often ProcessMoved reached this
    // renderer.
    struct MovingRenderer : SceneRenderer
    {
        Transform* transform = nullptr;
        int type = 1;
        int handle = -1;
        // Starts at -1 so that a renderer never processed differs from one processed in frame 0.
        // ProcessMoved writes the frame number here, and GetUpdateIndex hands it back to the
        // manager.
        int updateIndex = -1;
        float current = 0, previous = 0;
        int processed = 0;

        int GetSceneLayer() const override { return 0; }
        void SetSceneHandle(int h) override { handle = h; }
        int GetSceneHandle() const override { return handle; }
        void RefreshSceneRegistration() override {}
        void BecameVisible() override {}
        void BecameInvisible() override {}
        int GetUpdateIndex() const override { return updateIndex; }
        int GetRendererType() const override { return type; }
        // Copying current into previous marks the renderer as at rest. The frame argument is
        // ignored, so tests can tell only whether a store happened, not for which frame.
        void StorePreviousMatrix(int) override { previous = current; }
        bool GetTransformAccess(TransformAccess& out) const override
        {
            out = transform->GetTransformAccess();
            return true;
        }
    };

    // The process callback receives only transform accesses, so this map leads back from hierarchy
    // and index to the double. The pointers are borrowed from the fixture's renderers and are
    // cleared around each test.
    std::map<std::pair<TransformHierarchy*, uint32_t>, MovingRenderer*> s_ByTransform;

    // The process callback of the doubles: previous takes the old position, current the new one, and
    // the renderer records the frame of its update.
    void ProcessMoved(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        const RendererUpdateJobContext* context = static_cast<const RendererUpdateJobContext*>(userData);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Indexing the map adds a null entry for a transform no double was registered for; the
            // check below then skips it.
            MovingRenderer* renderer = s_ByTransform[{accesses[i].hierarchy, accesses[i].index}];
            if (renderer == nullptr)
                continue;
            // The old position must be saved before current is overwritten. Swapped, both fields
            // would hold the new position and no test could see motion.
            renderer->previous = renderer->current;
            renderer->current = renderer->transform->GetPosition().x;
            renderer->updateIndex = context->frameNumber;
            ++renderer->processed;
        }
    }

    struct RendererUpdateManagerTest : CameraFixture
    {
        RendererScene scene;
        // Built in SetUp rather than with the fixture, because the transform-change dispatch has
        // to exist first.
        std::unique_ptr<RendererUpdateManager> manager;
        // Each double has its own allocation, so its address survives growth of the vector;
        // s_ByTransform and the references returned by Add depend on that.
        std::vector<std::unique_ptr<MovingRenderer>> renderers;

        void SetUp() override
        {
            CameraFixture::SetUp();
            if (GetTransformChangeDispatchPtr() == nullptr)
                CreateTransformChangeDispatch();
            manager = std::make_unique<RendererUpdateManager>();
            s_ByTransform.clear();
        }
        void TearDown() override
        {
            // Unregisters while the base fixture is still up; the manager object itself lives on
            // until the fixture is destroyed.
            manager->UnregisterAll();
            s_ByTransform.clear();
            CameraFixture::TearDown();
        }
        // With createForOne false the type still takes part in full passes, but its
        // single-renderer callback is null, which the out-of-turn test relies on.
        void RegisterType(int type, bool createForOne = true)
        {
            manager->RegisterRendererType(type, 0, &ProcessMoved, &RendererUpdateManager::CreateDefaultJobContext,
                                          createForOne ? &RendererUpdateManager::CreateDefaultJobContextForRenderer : nullptr,
                                          &RendererUpdateManager::DestroyDefaultJobContext);
        }
        // Builds an active object with a real Transform at the origin and registers a double for
        // it. A registered type has already been processed once when this returns, so tests that
        // count updates must first zero processed.
        MovingRenderer& Add(int type)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            go->SetActive(true);
            renderers.push_back(std::make_unique<MovingRenderer>());
            MovingRenderer& renderer = *renderers.back();
            renderer.transform = static_cast<Transform*>(transform);
            renderer.type = type;
            const TransformAccess access = renderer.transform->GetTransformAccess();
            // The mapping has to be in place before the pass at the end of this method, or
            // ProcessMoved would find no double and skip the first update.
            s_ByTransform[{access.hierarchy, access.index}] = &renderer;
            renderer.handle = scene.AddRenderer(renderer);
            manager->OnRendererAdded(renderer);
            manager->ProcessAllChangedTransforms(scene);
            return renderer;
        }
        void Move(MovingRenderer& renderer, float x) { renderer.transform->SetPosition(Vector3f(x, 0, 0)); }
    };

    // The moves go to 1, 2 and 3. ProcessMoved alone leaves previous at 2, the position before the
    // last move; a store after the last pass would have raised it to 3.
    TEST_F(RendererUpdateManagerTest, WithoutMotionVectorsTheFrameStaysAndPreviousMatricesAreLeftAlone)
    {
        RegisterType(1);
        MovingRenderer& r = Add(1);
        for (int frame = 0; frame < 3; ++frame)
        {
            manager->OnTimeUpdate(false);
            Move(r, (float)frame + 1);
            manager->ProcessAllChangedTransforms(scene);
        }
        EXPECT_EQ(0, manager->GetFrameNumber());
        EXPECT_EQ(3.0f, r.current);
        EXPECT_EQ(2.0f, r.previous);
    }

    // In frame 1 both go from 0 to 5, so previous is 0. In frame 2 the resting renderer has its
    // previous raised from 0 to 5 by StorePreviousMatrix, while the moving one goes from 5 to 7
    // and keeps 5 as its previous.
    TEST_F(RendererUpdateManagerTest, ARendererThatStopsMovingGetsPreviousEqualToCurrentOnTheNextCountedFrame)
    {
        RegisterType(1);
        MovingRenderer& stops = Add(1);
        MovingRenderer& keepsMoving = Add(1);
        manager->OnTimeUpdate(true);  // frame 1: both move
        Move(stops, 5);
        Move(keepsMoving, 5);
        manager->ProcessAllChangedTransforms(scene);
        EXPECT_EQ(0.0f, stops.previous);
        manager->OnTimeUpdate(true);  // frame 2: only one moves
        Move(keepsMoving, 7);
        manager->ProcessAllChangedTransforms(scene);
        EXPECT_EQ(5.0f, stops.previous);
        EXPECT_EQ(5.0f, stops.current);
        EXPECT_EQ(5.0f, keepsMoving.previous);
        EXPECT_EQ(7.0f, keepsMoving.current);
        EXPECT_EQ(2, manager->GetLastStoredFrame());
    }

    TEST_F(RendererUpdateManagerTest, OutOfTurnUpdatesNeedARegisteredTypeWithACreateForOneCallback)
    {
        RegisterType(1);
        RegisterType(3, false);
        MovingRenderer& registered = Add(1);
        MovingRenderer& withoutCreateForOne = Add(3);
        MovingRenderer& unregistered = Add(5);
        for (MovingRenderer* r : {&registered, &withoutCreateForOne, &unregistered})
        {
            // Add has already run a pass over the registered types, so the count restarts here and
            // covers only the out-of-turn request.
            r->processed = 0;
            Move(*r, 9);
            manager->UpdateRendererTransform(*r, scene);
        }
        EXPECT_EQ(1, registered.processed);
        EXPECT_EQ(9.0f, registered.current);
        EXPECT_EQ(0, withoutCreateForOne.processed);
        EXPECT_EQ(0, unregistered.processed);
        // Up to date now: a second request processes nothing.
        EXPECT_TRUE(manager->IsTransformUpToDate(registered));
        manager->UpdateRendererTransform(registered, scene);
        EXPECT_EQ(1, registered.processed);
    }

    TEST_F(RendererUpdateManagerTest, TwoPassesOfOneTypeInAFrameStorePreviousMatricesOnce)
    {
        RegisterType(8);
        MovingRenderer& r = Add(8);  // updated in frame 0
        // The renderer never moves, so current stays 0. Setting previous to -1 makes a store
        // visible: 0 afterwards means StorePreviousMatrix ran, -1 means it did not.
        r.previous = -1;
        manager->OnTimeUpdate(true);
        manager->ProcessChangedTransformsOfType(scene, 8);
        EXPECT_EQ(0.0f, r.previous);
        r.previous = -1;
        manager->ProcessChangedTransformsOfType(scene, 8);
        EXPECT_EQ(-1.0f, r.previous);
        EXPECT_EQ(0, manager->GetLastStoredFrame());  // only the full pass advances it
        // A newly counted frame allows one more store, which turns the -1 left by the second pass
        // back into 0.
        manager->OnTimeUpdate(true);
        manager->ProcessChangedTransformsOfType(scene, 8);
        EXPECT_EQ(0.0f, r.previous);
    }
}
