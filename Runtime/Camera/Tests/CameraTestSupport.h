#pragma once
// The camera tests' environment (the object model with the real transform and camera classes and a
// render texture double), the doubles behind the camera layer's service record and helpers to build
// cameras.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transform/Transform.h"

// Registered as RenderTexture: a size, two surfaces and what happened to it.
class RenderTextureDouble : public NamedObject
{
public:
    RenderTextureDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
    {
        color.width = depth.width = 256;
        color.height = depth.height = 128;
    }
    const TypeRecord* GetType() const override { return TYPEOF(RenderTexture); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RenderTexture); }

    int width = 256, height = 128;
    int scaledWidth = 128, scaledHeight = 64;
    RenderSurfaceBase color;
    RenderSurfaceBase depth;
    int createCalls = 0;
    int releaseCalls = 0;
};

// The shared data of a material: a reference count the doubles keep.
struct SharedMaterialData
{
    std::atomic<int> references{0};
};

// Registered as Material: its shared data, whether that is ready and its custom render queue.
class MaterialDouble : public NamedObject
{
public:
    MaterialDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Material); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }

    SharedMaterialData data;
    bool ready = true;
    int32_t customRenderQueue = -1;
};
// The empty-slot material's data.
SharedMaterialData& GetEmptySlotMaterialDouble();
// Material hooks over MaterialDouble added to the record.
void AddMaterialDoubles(CameraServices& services);

// A renderer registered as MeshRenderer that adds no render node, counts its visibility calls and
// answers the engine-message mask it is given.
class RendererComponentDouble : public Renderer
{
public:
    RendererComponentDouble(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeMeshRenderer, label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    void BecameVisible() override { ++visibleCalls, Renderer::BecameVisible(); }
    void BecameInvisible() override
    {
        ++invisibleCalls, Renderer::BecameInvisible();
        if (reenableWhenInvisible)
            SetEnabled(true);
    }
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    int visibleCalls = 0;
    int invisibleCalls = 0;
    uint32_t supportedMessages = 0;
    bool reenableWhenInvisible = false;
};

// Registered as MeshFilter: receives the camera messages of its game object ("OnPreCull",
// "OnPreRender", "OnPostRender") into the camera message log.
class CameraMessageRecorder : public Component
{
public:
    CameraMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
};

// The camera messages received, in order, as "object:Message", and what a test does when one
// arrives (with that entry).
struct CameraMessageLog
{
    std::vector<std::string> messages;
    std::function<void(const std::string&)> onMessage;
};
CameraMessageLog& GetCameraMessageLog();

// What the service doubles saw and answer.
struct CameraServiceLog
{
    std::vector<std::string> calls;
    int screenWidth = 0;
    int screenHeight = 0;
    int released = 0;
    int raycasts = 0;
};
CameraServiceLog& GetCameraServiceLog();
// The record with the screen, render texture and raycast doubles.
CameraServices MakeCameraServiceDoubles();

// The GUI layer tests' element: a double of the screen text class (GUILayerTests.cpp).
void ProvideGUIElementTestDouble();

// Each test runs with a render manager of its own and the service doubles.
class CameraFixture : public ::testing::Test
{
protected:
    // The render manager's lists: "on <name>" for each on-screen camera in order, then "off <name>".
    static std::vector<std::string> ListedCameras();
    void SetUp() override;
    void TearDown() override;
    // A game object with a Transform at the position (looking along +Z) and a Camera, active.
    Camera* NewCamera(const char* name, const Vector3f& position = Vector3f(0, 0, 0));
};
