/*
 * Sets up the object model, device and job system that the renderer tests run on, and reads
 * finished strips back as vertices. The environment registers the classes for the whole run, while
 * the fixture builds a device, job queue and file services for each test. Scheduled strips go into
 * a chunk of the device's dynamic buffer, where a counting subclass notes the requests. A test
 * schedules, calls FinishStrips, and only then reads with ReadStrip.
 */
#include "Runtime/Graphics/LineRenderer/Tests/LineRenderersTestSupport.h"

#include <cstring>

#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class LineRenderersTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRendererClassImplementation();
            // Comes before the double is installed, which is fine as long as both happen ahead of
            // the classes' start.
            ProvideLineRendererClassImplementations();
            // The classes register their width bindings with the module present at their start.
            SetIAnimation(&GetLineAnimationDouble());
        }
    };

    // Counts the chunks the strips ask for.
    class CountingDynamicVBO : public GenericDynamicVBO
    {
    public:
        CountingDynamicVBO(GfxDevice& device, int& requests) : GenericDynamicVBO(device, 1, 0u, 0u), m_Requests(requests) {}
        bool GetChunkWithIndexSize(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                                   DynamicVBOChunkHandle* handle) override
        {
            // Counted before the request is passed on, so a request that fails counts too.
            ++m_Requests;
            return GenericDynamicVBO::GetChunkWithIndexSize(stride, maxVertices, indexSize, maxIndices, renderMode, handle);
        }

    private:
        // Refers to the device's counter: the total outlasts the buffer, but the buffer must not
        // outlive the device.
        int& m_Requests;
    };
}

VELTO_TEST_ENVIRONMENT(LineRenderersTestEnvironment);

LineAnimationDouble& GetLineAnimationDouble()
{
    // One instance for the environment and the tests, so bindings registered at class start can be
    // found later.
    static LineAnimationDouble animation;
    return animation;
}

IAnimationBinding* LineAnimationDouble::Find(const TypeRecord* type, int kind) const
{
    for (const Entry& entry : entries)
        if (entry.type == type && entry.kind == kind)
            return entry.binding;
    return nullptr;
}

DynamicVBO* LineTestDevice::CreateDynamicVBO() { return VELTO_NEW(CountingDynamicVBO, GetMemoryLabel(), *this, chunkRequests); }

void LineRenderersFixture::SetUp()
{
    DynamicVBO::AdvanceFrame();
    CreateJobQueue("Line Test Jobs", "Line Test Worker", 3);
    SetGfxDeviceForTests(&device);
    // Stored forms are read back from files.
    CreateFileSystem();
    CreateAsyncReadManager();
}

void LineRenderersFixture::TearDown()
{
    // Jobs are ended and waited for first, while the buffer they write to and the workers that run
    // them still exist.
    device.EndAllGeometryJobs();
    device.WaitForPendingGeometryJobs();
    device.ReleaseDynamicVBO();
    DestroyJobSystem();
    SetGfxDeviceForTests(nullptr);
    DestroyAsyncReadManager();
    DestroyFileSystem();
    GetGraphicsCaps() = GraphicsCaps();
}

GameObject* LineRenderersFixture::NewGameObject(const char* name, const Vector3f& position)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    static_cast<Transform*>(transform)->SetPosition(position);
    // Activated last, once the transform is attached and in place.
    go->SetActive(true);
    return go;
}

CameraRenderInfo LineRenderersFixture::CameraAtOrigin()
{
    CameraRenderInfo info;
    info.worldToCamera.SetIdentity();
    info.worldToCamera.Get(2, 2) = -1.0f;
    info.viewMatrix = info.worldToCamera;
    return info;
}

void LineRenderersFixture::FinishStrips()
{
    // The jobs must be done writing before the chunk is ended.
    device.WaitForPendingGeometryJobs();
    device.EndDynamicVBOGeometryJobs();
}

std::vector<LineVertex> LineRenderersFixture::ReadStrip(const LineGeometryRecord& geometry) const
{
    // Starts zeroed and stays so if the chunk has no memory. The offset is in bytes and the stride
    // is LineVertex, so a strip with lighting data can't be read this way.
    std::vector<LineVertex> vertices(size_t(geometry.vertexCount));
    if (geometry.vertexCount != 0 && geometry.chunk.vbPtr != nullptr)
        std::memcpy(vertices.data(), static_cast<const uint8_t*>(geometry.chunk.vbPtr) + geometry.vertexOffset, sizeof(LineVertex) * vertices.size());
    return vertices;
}
