#pragma once
// What the line and trail renderer tests share: the object model with the transform, renderer, line
// and trail classes; a memory-buffer device with a real dynamic vertex buffer whose chunks the strip
// jobs fill; and a fixture that builds game objects with renderers, schedules a camera's strips and
// reads the vertices back.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Graphics/LineRenderer/TrailRenderer.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// A memory-buffer device whose dynamic VBO is real (one buffer per chunk) and whose geometry jobs
// are waited for as the engine's device does; it counts the chunks it was asked for.
class LineTestDevice : public BufferTestDevice
{
public:
    int chunkRequests = 0;
    DynamicVBO* CreateDynamicVBO() override;
    void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
    GfxBuffer* GetScratchBuffer(int kind, int count, int* outStride) override { return GfxDevice::GetScratchBuffer(kind, count, outStride); }
};

// Stands in for the animation module while the classes start: records the bindings registered.
class LineAnimationDouble : public IAnimation
{
public:
    struct Entry
    {
        const TypeRecord* type;
        int kind;
        IAnimationBinding* binding;
    };
    std::vector<Entry> entries;
    void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override { entries.push_back({type, kind, binding}); }
    void UnregisterBinding(const TypeRecord*, int) override {}
    IAnimationBinding* Find(const TypeRecord* type, int kind) const;
};
LineAnimationDouble& GetLineAnimationDouble();

class LineRenderersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform at the position.
    GameObject* NewGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0));
    // A component reset as when added, awake and (for an active object) in the renderer scene.
    template<class T>
    T* AddRenderer(GameObject& go)
    {
        T* component = CreateObjectOfType<T>();
        component->Reset();
        component->ResetWithContext();
        go.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }
    // A camera at the origin looking along +Z (world-to-camera flips Z, as cameras do).
    static CameraRenderInfo CameraAtOrigin();
    // Runs the scheduled strip jobs to their end and releases the chunk.
    void FinishStrips();
    // The vertices of a renderer's strip in this frame's chunk.
    std::vector<LineVertex> ReadStrip(const LineGeometryRecord& geometry) const;

    LineTestDevice device;
};
