/*
 * Gives the camera tests an object model and a service record they can steer and observe. Camera
 * messages reach RecordCameraMessage, which appends them to one log, while the service lambdas
 * take their answers from the texture and material doubles and from a second log. Both logs are
 * function statics shared by the whole process, so ResetAfterTest clears the first and
 * CameraFixture clears the second before and after a test. The base record has no material hooks
 * from here; a caller adds them with AddMaterialDoubles.
 */
#include "Runtime/Camera/Tests/CameraTestSupport.h"

#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // The descriptor is a template argument because the handler's parameters carry no message
    // name; each instantiation is thus a plain function that knows its own.
    template<const MessageDescriptor* Message>
    void RecordCameraMessage(Component* receiver, int, MessageData&)
    {
        CameraMessageLog& log = GetCameraMessageLog();
        // Kept as a local string, not as a reference into the log: a nested message can grow the
        // vector and move its elements while the action still reads this entry.
        const std::string entry = std::string(receiver->GetName()) + ":" + Message->name;
        log.messages.push_back(entry);
        if (log.onMessage)
        {
            // The action may render again (and so reach this handler again): it runs on a copy.
            const std::function<void(const std::string&)> action = log.onMessage;
            action(entry);
        }
    }

    class CameraTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideRendererClassImplementation();
            ProvideEngineClassImplementation(ClassID::RenderTexture, ConcreteClassImplementation<RenderTextureDouble>());
            ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<MaterialDouble>());
            ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<RendererComponentDouble>());
            // The recorder stands in for MeshFilter, so the handlers that AfterEngineClasses
            // registers for that type are the ones its messages arrive at.
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<CameraMessageRecorder>());
            // The settings the camera stacks read (their class set-up stays with the settings layer).
            ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
            ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<GraphicsSettings>());
            ProvideGUIElementTestDouble();
        }
        void AfterEngineClasses() override
        {
            MessageHandlerTable& table = GetMessageHandlerTable();
            table.RegisterHandler(TYPEOF(MeshFilter), kOnPreCullMessage, &RecordCameraMessage<&kOnPreCullMessage>, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnPreRenderMessage, &RecordCameraMessage<&kOnPreRenderMessage>, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnPostRenderMessage, &RecordCameraMessage<&kOnPostRenderMessage>, nullptr);
        }
        void ResetAfterTest() override
        {
            // Replacing the whole log also drops onMessage, so an action that captured a test's
            // locals cannot run after that test.
            GetCameraMessageLog() = CameraMessageLog();
            ObjectModelTestEnvironment::ResetAfterTest();
        }
    };

}

VELTO_TEST_ENVIRONMENT(CameraTestEnvironment);

CameraMessageLog& GetCameraMessageLog()
{
    static CameraMessageLog log;
    return log;
}

CameraServiceLog& GetCameraServiceLog()
{
    static CameraServiceLog log;
    return log;
}

CameraServices MakeCameraServiceDoubles()
{
    CameraServices services;
    // The size is read from the log at call time, so a test can change it after SetUp. Until it
    // does, the screen is 0 by 0.
    services.getScreenSize = [](int, int& width, int& height) {
        width = GetCameraServiceLog().screenWidth;
        height = GetCameraServiceLog().screenHeight;
    };
    // The static_cast relies on the environment having registered RenderTextureDouble as the
    // RenderTexture class; the hooks below rely on it too.
    services.ensureRenderTextureCreated = [](Object& texture) { ++static_cast<RenderTextureDouble&>(texture).createCalls; };
    services.releaseRenderTexture = [](Object& texture) { ++static_cast<RenderTextureDouble&>(texture).releaseCalls; };
    services.getRenderTextureSize = [](Object& texture, bool scaled, int& width, int& height) {
        RenderTextureDouble& rt = static_cast<RenderTextureDouble&>(texture);
        // With the double's defaults, scaled gives 128 by 64 and unscaled 256 by 128.
        width = scaled ? rt.scaledWidth : rt.width;
        height = scaled ? rt.scaledHeight : rt.height;
    };
    services.getRenderTextureSurfaces = [](Object& texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) {
        RenderTextureDouble& rt = static_cast<RenderTextureDouble&>(texture);
        // Both pointers lead into the double itself, so they are valid only while that texture
        // exists.
        color = &rt.color;
        depth = &rt.depth;
    };
    // Counts the ray and reports no hit, whatever its arguments.
    services.raycastClosest = [](const Ray&, float, uint32_t) -> GameObject* {
        ++GetCameraServiceLog().raycasts;
        return nullptr;
    };
    return services;
}

SharedMaterialData& GetEmptySlotMaterialDouble()
{
    static SharedMaterialData data;
    return data;
}

void AddMaterialDoubles(CameraServices& services)
{
    // An id that belongs to no MaterialDouble gives null, as does a material that is not ready
    // when loadedOnly is set. In both cases neither the count nor queue is touched. A material
    // with ready false is still handed out when loadedOnly is false.
    services.acquireSharedMaterialData = [](int32_t id, bool loadedOnly, int32_t& queue) -> SharedMaterialData* {
        MaterialDouble* material = dynamic_cast<MaterialDouble*>(FindRegisteredObject(id));
        if (material == nullptr || (loadedOnly && !material->ready))
            return nullptr;
        ++material->data.references;
        queue = material->customRenderQueue;
        return &material->data;
    };
    services.acquireEmptySlotMaterialData = []() -> SharedMaterialData* {
        ++GetEmptySlotMaterialDouble().references;
        return &GetEmptySlotMaterialDouble();
    };
    // Only the count drops. The data is a member of a MaterialDouble or a static, so reaching 0
    // must not delete it.
    services.releaseSharedMaterialData = [](SharedMaterialData* data) { --data->references; };
    services.retainSharedMaterialData = [](SharedMaterialData* data, int count) { data->references += count; };
}

// The services are in place before the render manager is created, and TearDown goes in reverse, so
// the manager never exists here without them.
void CameraFixture::SetUp()
{
    GetCameraServiceLog() = CameraServiceLog();
    InstallCameraServices(MakeCameraServiceDoubles());
    CreateRenderManager();
}

void CameraFixture::TearDown()
{
    DestroyRenderManager();
    ResetCameraServices();
    GetCameraServiceLog() = CameraServiceLog();
}

std::vector<std::string> CameraFixture::ListedCameras()
{
    std::vector<std::string> names;
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return names;
    // The loop walks the addresses of the manager's own lists, which lets the prefix be chosen by
    // comparing pointers.
    for (const RenderManager::CameraList* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
    {
        const char* prefix = list == &manager->GetOnscreenCameras() ? "on " : "off ";
        // Ids that no longer resolve to an object are left out, so the result can be shorter than
        // the manager's lists.
        for (int32_t id : *list)
            if (Object* camera = FindRegisteredObject(id))
                names.push_back(prefix + std::string(camera->GetName()));
    }
    return names;
}

Camera* CameraFixture::NewCamera(const char* name, const Vector3f& position)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    static_cast<Transform*>(transform)->SetPosition(position);
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    go->AddComponentInternal(camera);
    // Activation comes last, once the transform has its position and both components are attached.
    go->SetActive(true);
    return camera;
}
