// VeltoEngine.CullingGroup's disposal calls: Dispose, and the failure report of an undisposed group
// that its finaliser queues for the main thread while the main thread is culling.
#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // A managed handle owning a native record in its first field, as the managed culling group does.
    managed::Object* NewHandle(CullingGroup* group)
    {
        managed::Object* handle = managed::ObjectNew(managed::ClassOf<VeltoEngine::Coroutine>());
        ScriptingObjectSetNativeRecord(handle, group);
        return handle;
    }

    CullingGroup* NewGroup(const Vector4f* spheres, int count)
    {
        CullingGroup* group = new (VELTO_MALLOC(kMemCulling, sizeof(CullingGroup))) CullingGroup();
        group->SetBoundingSpheres(spheres);
        group->SetBoundingSphereCount(count);
        group->SetTargetCamera(3);
        group->SetRegistered(true);
        return group;
    }

    managed::Object* g_Finalized = nullptr;
    int g_EventCalls = 0;
    // The group's finaliser runs while the camera dispatches the events: the release is queued.
    void FinalizeDuringEvents(CullingGroup&, const CullingGroupEvent*, int)
    {
        if (g_EventCalls++ > 0 || g_Finalized == nullptr)
            return;
        std::thread([] {
            static managed::InternalCallSlot slot{"VeltoEngine.CullingGroup::FinalizerFailure()"};
            managed::CallInternalOnMainThread(slot, g_Finalized);
        }).join();
    }
}

TEST_F(ScriptComponentTest, CullingGroupDisposeDestroysTheGroupOnce)
{
    const Vector4f sphere(0, 0, 0, 1);
    managed::Object* handle = NewHandle(NewGroup(&sphere, 1));
    ASSERT_EQ(GetCullingGroups().size(), 1u);
    static managed::InternalCallSlot slot{"VeltoEngine.CullingGroup::Dispose()"};
    managed::CallInternal<void(managed::Object*)>(slot, handle);
    EXPECT_TRUE(GetCullingGroups().empty());
    EXPECT_EQ(ScriptingObjectGetNativeRecord(handle), nullptr);
    managed::CallInternal<void(managed::Object*)>(slot, handle);  // a second Dispose does nothing
}

TEST_F(ScriptComponentTest, AnUndisposedGroupFinalizedDuringCullingIsDestroyedOnTheMainThreadAfterTheCull)
{
    CreateJobQueue("Test Job System", "Worker Thread", 2);
    CameraServices services;
    services.sendCullingGroupEvents = &FinalizeDuringEvents;
    InstallCameraServices(services);
    const Vector4f sphere(0, 0, -5, 1);
    CullingGroup* group = NewGroup(&sphere, 1);
    g_Finalized = NewHandle(group);
    g_EventCalls = 0;

    ScriptLogCapture log;
    SceneCullingParameters parameters;
    const Plane planes[1] = {Plane(Vector3f(0, 0, -1), 0)};
    SceneCullingParameters::Init(parameters, LODParameters(), ~0u, planes, 1);
    ProcessCullingGroups(GetCullingGroups(), parameters, 3, JobFence());
    // During the cull the group stayed whole: both reports reached it.
    EXPECT_EQ(g_EventCalls, 2);
    EXPECT_EQ(GetCullingGroups().size(), 1u);
    EXPECT_EQ(group->GetStates()[0], kCullingGroupVisibleBit);
    EXPECT_FALSE(log.Contains("Culling group was not disposed"));

    EXPECT_EQ(managed::RunMainThreadCalls(), 1u);
    EXPECT_EQ(log.Count("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash."), 1);
    EXPECT_TRUE(GetCullingGroups().empty());
    EXPECT_EQ(ScriptingObjectGetNativeRecord(g_Finalized), nullptr);
    g_Finalized = nullptr;
    ResetCameraServices();
    DestroyJobSystem();
}
