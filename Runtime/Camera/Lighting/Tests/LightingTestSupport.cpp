/*
 * Builds the environment and the per-test state that the lighting tests run in. The environment
 * registers the engine classes, with doubles in place of the mesh renderer, texture and material.
 * The fixture then installs service doubles, a color space reader and the light manager before a
 * test, and takes them down afterwards. The doubles capture nothing, so they share state through
 * one static log and one static integer, which SetUp resets. A log capture hooks the global log
 * callback for its own lifetime.
 */
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"

#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // ReadColorSpace looks at this when it is called, so SetColorSpace takes effect without
    // installing the math services again.
    int32_t s_ColorSpace = 0;

    bool ReadColorSpace(int32_t* out)
    {
        *out = s_ColorSpace;
        return true;
    }

    class LightingTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideLightClassImplementation();
            ProvideRenderSettingsClassImplementation();
            ProvideProjectorClassImplementation();
            ProvideLightProbesClassImplementation();
            ProvideLightmapSettingsClassImplementation();
            // The doubles go under the real class ids and report the real types, so resolving an
            // id as TYPEOF(Texture2D) accepts a TextureDouble.
            ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<LightmapRendererDouble>());
            ProvideEngineClassImplementation(ClassID::Texture2D, ConcreteClassImplementation<TextureDouble>());
            ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<MaterialDouble>());
            InitBuiltinShaderParamNames();
            InitializeShaderPropertyNames();
        }
    };
}

VELTO_TEST_ENVIRONMENT(LightingTestEnvironment);

LightingServiceLog& GetLightingServiceLog()
{
    // Built on the first call, so the order of static initialization between source files does not
    // matter.
    static LightingServiceLog log;
    return log;
}

LightingServices MakeLightingServiceDoubles()
{
    LightingServices services;
    services.addHalo = []() -> int32_t {
        LightingServiceLog& log = GetLightingServiceLog();
        // The id is logged before it is incremented: after a reset the first halo logs "add halo
        // 1" and returns 1.
        log.calls.push_back("add halo " + std::to_string(log.nextHalo));
        return log.nextHalo++;
    };
    services.removeHalo = [](int32_t id) { GetLightingServiceLog().calls.push_back("remove halo " + std::to_string(id)); };
    // std::to_string prints six decimals, so halo 1 with red 255 and size 2 logs "set halo 1 255
    // 2.000000". The transform, the other channels and the last argument are left out.
    services.setHalo = [](int32_t id, Transform&, ColorRGBA32 color, float size, uint32_t) {
        GetLightingServiceLog().calls.push_back("set halo " + std::to_string(id) + " " + std::to_string(int(color.r)) + " " + std::to_string(size));
    };
    return services;
}

void LightingFixture::SetUp()
{
    // A fresh log also puts nextHalo back to 1, so halo ids do not depend on earlier tests.
    GetLightingServiceLog() = LightingServiceLog();
    InstallLightingServices(MakeLightingServiceDoubles());
    // Changes one member of a copy, so the other math services keep their current functions.
    MathServices math = GetMathServices();
    math.activeColorSpaceReader = &ReadColorSpace;
    InstallMathServices(math);
    s_ColorSpace = 0;
    CreateLightManager();
    CreateGlobalPassContext();
}

void LightingFixture::TearDown()
{
    // The reverse of SetUp: the pass context and the light manager go while the service doubles
    // are still installed.
    DestroyGlobalPassContext();
    DestroyLightManager();
    ResetLightingServices();
    ResetMathServices();
}

void LightingFixture::SetColorSpace(int space) { s_ColorSpace = space; }

Light* LightingFixture::NewLight(int type, const Vector3f& position, const char* name)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    static_cast<Transform*>(transform)->SetPosition(position);
    Light* light = CreateObjectOfType<Light>();
    light->Reset();
    // Set after Reset, so that a reset cannot replace it, and before AwakeAfterLoad, so that the
    // light wakes with this type.
    light->GetSharedLightData()->m_Type = type;
    go->AddComponentInternal(light);
    light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    go->SetActive(true);
    return light;
}

namespace
{
    void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        LightingLogCapture* capture = const_cast<LightingLogCapture*>(static_cast<const LightingLogCapture*>(self));
        capture->entries.emplace_back(entry.message, entry.instanceID);
    }
}

LightingLogCapture::LightingLogCapture()
{
    InstallMiscLayer();
    GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
}

// Takes the same function and pointer as the registration; without it the callback would keep a
// pointer to a destroyed capture.
LightingLogCapture::~LightingLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }

int LightingLogCapture::Count(const std::string& message) const
{
    // Whole messages are compared, so a matching part does not count.
    int n = 0;
    for (const auto& entry : entries)
        n += entry.first == message ? 1 : 0;
    return n;
}
