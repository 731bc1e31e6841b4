#include "ManagedApi/CoreModule/RenderPipelineApi.h"

#include <cstring>
#include <utility>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // RenderPipelineManager's static fields (roots of the collector).
        managed::Object* s_CurrentPipelineAsset = nullptr;
        managed::Object* s_CurrentPipeline = nullptr;
        SupportedRenderingFeatures* s_ActiveFeatures = nullptr;

        managed::Method* g_AssetDestroyCreatedInstances = nullptr;
        managed::Method* g_AssetCreatePipeline = nullptr;
        managed::Method* g_PipelineGetDisposed = nullptr;
        managed::Method* g_PipelineRender = nullptr;

        // The depth-buffer bits of each depth format index.
        constexpr int32_t kDepthFormatBits[] = {0, 16, 24};

        constexpr int32_t kMixedModeFlags[] = {1, 2, 4};  // of mixed lighting modes 0, 1, 2
        constexpr int32_t kBakeTypeMixed = 1;
        constexpr int32_t kBakeTypeBaked = 2;

        constexpr int32_t kCreationFlagSRGB = 0x4;
        constexpr int32_t kCreationFlagCreatedFromScript = 0x20;
        constexpr int32_t kCreationFlagDynamicallyScalable = 0x400;

        void AssetDestroyCreatedInstances(managed::Object* asset) { (void)managed::RuntimeInvoke(g_AssetDestroyCreatedInstances, asset, nullptr, nullptr); }

        managed::Object* AssetCreatePipeline(managed::Object* asset) { return managed::RuntimeInvoke(g_AssetCreatePipeline, asset, nullptr, nullptr); }

        bool PipelineIsDisposed(managed::Object* pipeline)
        {
            managed::Object* boxed = managed::RuntimeInvoke(g_PipelineGetDisposed, pipeline, nullptr, nullptr);
            return boxed != nullptr && *static_cast<const bool*>(managed::ObjectUnbox(boxed));
        }

        void PipelineRender(managed::Object* pipeline, ScriptableRenderContext context, managed::Array* cameras)
        {
            void* arguments[] = {&context, cameras};
            (void)managed::RuntimeInvoke(g_PipelineRender, pipeline, arguments, nullptr);
        }

        SupportedRenderingFeatures* ActiveFeatures()
        {
            SupportedRenderingFeatures* active = SupportedRenderingFeatures_get_active();
            RequireReceiver(active);
            return active;
        }

        bool BakeTypeSupported(int32_t bakeType)
        {
            const SupportedRenderingFeatures* active = ActiveFeatures();
            if (bakeType == kBakeTypeMixed &&
                (!BakeTypeSupported(kBakeTypeBaked) || active->m_SupportedMixedLightingModes == 0))
                return false;
            return (active->m_SupportedLightmapBakeTypes & bakeType) == bakeType;
        }

        bool MixedModeSupported(int32_t mixedMode)
        {
            if (!BakeTypeSupported(kBakeTypeMixed))
                return false;
            if (mixedMode < 0 || mixedMode > 2)
                return false;
            return (ActiveFeatures()->m_SupportedMixedLightingModes & kMixedModeFlags[mixedMode]) != 0;
        }

        void WriteBool(void* address, bool value)
        {
            if (address != nullptr)
                *static_cast<bool*>(address) = value;
        }
    }

    // ---- RenderPipelineManager ----

    managed::Object* RenderPipelineManager_get_currentPipeline() { return s_CurrentPipeline; }
    void RenderPipelineManager_set_currentPipeline(managed::Object* value) { s_CurrentPipeline = value; }
    managed::Object* RenderPipelineManager_get_currentPipelineAsset() { return s_CurrentPipelineAsset; }

    void RenderPipelineManager_CleanupRenderPipeline()
    {
        if (s_CurrentPipelineAsset != nullptr)
            AssetDestroyCreatedInstances(s_CurrentPipelineAsset);
        s_CurrentPipelineAsset = nullptr;
        RenderPipelineManager_set_currentPipeline(nullptr);
    }

    void RenderPipelineManager_PrepareRenderPipeline(managed::Object* asset)
    {
        if (asset != s_CurrentPipelineAsset)
        {
            if (s_CurrentPipelineAsset != nullptr)
                RenderPipelineManager_CleanupRenderPipeline();
            s_CurrentPipelineAsset = asset;
        }
        if (s_CurrentPipelineAsset == nullptr)
            return;
        if (s_CurrentPipeline != nullptr && !PipelineIsDisposed(s_CurrentPipeline))
            return;
        RenderPipelineManager_set_currentPipeline(AssetCreatePipeline(s_CurrentPipelineAsset));
    }

    void RenderPipelineManager_DoRenderLoop_Internal(managed::Object* asset, managed::Array* cameras, void* contextPointer)
    {
        RenderPipelineManager_PrepareRenderPipeline(asset);
        if (s_CurrentPipeline == nullptr)
            return;
        PipelineRender(s_CurrentPipeline, ScriptableRenderContext{contextPointer}, cameras);
    }

    // ---- SupportedRenderingFeatures ----

    void SupportedRenderingFeatures_ctor(SupportedRenderingFeatures* self)
    {
        RequireReceiver(self);
        self->m_ReflectionProbeSupportFlags = 0;
        self->m_DefaultMixedLightingMode = 0;
        self->m_SupportedMixedLightingModes = 7;
        self->m_SupportedLightmapBakeTypes = 7;
        self->m_SupportedLightmapsModes = 1;
        self->m_RendererSupportsLightProbeProxyVolumes = true;
        self->m_RendererSupportsMotionVectors = true;
        self->m_RendererSupportsReceiveShadows = true;
        self->m_RendererSupportsReflectionProbes = true;
    }

    SupportedRenderingFeatures* SupportedRenderingFeatures_get_active()
    {
        if (s_ActiveFeatures == nullptr)
        {
            auto* created = static_cast<SupportedRenderingFeatures*>(managed::ObjectNew(managed::ClassOf<SupportedRenderingFeatures>()));
            if (created != nullptr)
                SupportedRenderingFeatures_ctor(created);
            s_ActiveFeatures = created;
        }
        return s_ActiveFeatures;
    }

    void SupportedRenderingFeatures_set_active(SupportedRenderingFeatures* value) { s_ActiveFeatures = value; }

    void SupportedRenderingFeatures_set_reflectionProbeSupportFlags(SupportedRenderingFeatures* self, int32_t value)
    {
        RequireReceiver(self);
        self->m_ReflectionProbeSupportFlags = value;
    }
    int32_t SupportedRenderingFeatures_get_defaultMixedLightingMode(SupportedRenderingFeatures* self)
    {
        RequireReceiver(self);
        return self->m_DefaultMixedLightingMode;
    }
    int32_t SupportedRenderingFeatures_get_supportedMixedLightingModes(SupportedRenderingFeatures* self)
    {
        RequireReceiver(self);
        return self->m_SupportedMixedLightingModes;
    }
    int32_t SupportedRenderingFeatures_get_supportedLightmapBakeTypes(SupportedRenderingFeatures* self)
    {
        RequireReceiver(self);
        return self->m_SupportedLightmapBakeTypes;
    }
    int32_t SupportedRenderingFeatures_get_supportedLightmapsModes(SupportedRenderingFeatures* self)
    {
        RequireReceiver(self);
        return self->m_SupportedLightmapsModes;
    }

    void SupportedRenderingFeatures_FallbackMixedLightingModeByRef(void* fallbackModePtr)
    {
        if (fallbackModePtr == nullptr)
            return;
        const SupportedRenderingFeatures* active = ActiveFeatures();
        const int32_t preferred = active->m_DefaultMixedLightingMode;
        int32_t mode = 0;
        if (preferred != 0 && (active->m_SupportedMixedLightingModes & preferred) == preferred)
            mode = preferred == 4 ? 2 : preferred == 2 ? 1 : 0;
        else if (MixedModeSupported(2))
            mode = 2;
        else if (MixedModeSupported(1))
            mode = 1;
        std::memcpy(fallbackModePtr, &mode, sizeof mode);
    }

    bool SupportedRenderingFeatures_IsMixedLightingModeSupported(int32_t mixedMode)
    {
        bool supported = false;
        SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef(mixedMode, &supported);
        return supported;
    }

    void SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef(int32_t mixedMode, void* isSupportedPtr)
    {
        if (isSupportedPtr != nullptr)
            WriteBool(isSupportedPtr, MixedModeSupported(mixedMode));
    }

    bool SupportedRenderingFeatures_IsLightmapBakeTypeSupported(int32_t bakeType)
    {
        bool supported = false;
        SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(bakeType, &supported);
        return supported;
    }

    void SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr)
    {
        if (isSupportedPtr != nullptr)
            WriteBool(isSupportedPtr, BakeTypeSupported(bakeType));
    }

    void SupportedRenderingFeatures_IsLightmapsModeSupportedByRef(int32_t lightmapsMode, void* isSupportedPtr)
    {
        if (isSupportedPtr != nullptr)
            WriteBool(isSupportedPtr, (ActiveFeatures()->m_SupportedLightmapsModes & lightmapsMode) == lightmapsMode);
    }

    // ---- RenderTextureDescriptor ----

    void RenderTextureDescriptor_ctor(RenderTextureDescriptor* self, int32_t width, int32_t height, int32_t colorFormat, int32_t depthBufferBits)
    {
        *self = RenderTextureDescriptor{};
        self->_width = width;
        self->_height = height;
        self->_msaaSamples = 1;
        self->_volumeDepth = 1;
        self->_mipCount = 0;
        self->_colorFormat = colorFormat;
        RenderTextureDescriptor_set_depthBufferBits(self, depthBufferBits);
        self->_dimension = 2;
        self->_shadowSamplingMode = 2;
        self->_vrUsage = 0;
        self->_flags = 0x82;
        self->_memoryless = 0;
    }

    int32_t RenderTextureDescriptor_get_width(RenderTextureDescriptor* self) { return self->_width; }
    void RenderTextureDescriptor_set_width(RenderTextureDescriptor* self, int32_t value) { self->_width = value; }
    int32_t RenderTextureDescriptor_get_height(RenderTextureDescriptor* self) { return self->_height; }
    void RenderTextureDescriptor_set_height(RenderTextureDescriptor* self, int32_t value) { self->_height = value; }
    int32_t RenderTextureDescriptor_get_msaaSamples(RenderTextureDescriptor* self) { return self->_msaaSamples; }
    void RenderTextureDescriptor_set_msaaSamples(RenderTextureDescriptor* self, int32_t value) { self->_msaaSamples = value; }
    int32_t RenderTextureDescriptor_get_volumeDepth(RenderTextureDescriptor* self) { return self->_volumeDepth; }
    void RenderTextureDescriptor_set_volumeDepth(RenderTextureDescriptor* self, int32_t value) { self->_volumeDepth = value; }
    void RenderTextureDescriptor_set_colorFormat(RenderTextureDescriptor* self, int32_t value) { self->_colorFormat = value; }

    void RenderTextureDescriptor_set_depthBufferBits(RenderTextureDescriptor* self, int32_t value)
    {
        self->_depthBufferBits = value <= 0 ? 0 : value <= 16 ? 1 : 2;
    }

    int32_t RenderTextureDescriptor_get_depthBufferBits(RenderTextureDescriptor* self)
    {
        // Only the setter writes the index; a record filled elsewhere with another index reads 0.
        const int32_t index = self->_depthBufferBits;
        return index >= 0 && index < 3 ? kDepthFormatBits[index] : 0;
    }

    void RenderTextureDescriptor_set_dimension(RenderTextureDescriptor* self, int32_t value) { self->_dimension = value; }
    void RenderTextureDescriptor_set_shadowSamplingMode(RenderTextureDescriptor* self, int32_t value) { self->_shadowSamplingMode = value; }
    void RenderTextureDescriptor_set_vrUsage(RenderTextureDescriptor* self, int32_t value) { self->_vrUsage = value; }
    void RenderTextureDescriptor_set_memoryless(RenderTextureDescriptor* self, int32_t value) { self->_memoryless = value; }

    void RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag(RenderTextureDescriptor* self, bool value, int32_t flag)
    {
        if (value)
            self->_flags |= flag;
        else
            self->_flags &= ~flag;
    }

    void RenderTextureDescriptor_set_sRGB(RenderTextureDescriptor* self, bool value)
    {
        RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag(self, value, kCreationFlagSRGB);
    }
    void RenderTextureDescriptor_set_createdFromScript(RenderTextureDescriptor* self, bool value)
    {
        RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag(self, value, kCreationFlagCreatedFromScript);
    }
    void RenderTextureDescriptor_set_useDynamicScale(RenderTextureDescriptor* self, bool value)
    {
        RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag(self, value, kCreationFlagDynamicallyScalable);
    }
}

void DeclareRenderPipelineClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    const char* kRendering = "VeltoEngine.Experimental.Rendering";
    Class* systemObject = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* boolean = GetCoreClass("System", "Boolean");
    Class* single = GetCoreClass("System", "Single");
    Class* string = GetCoreClass("System", "String");
    const TypeRef voidType{GetCoreClass("System", "Void")};
    // The cameras' array: of Camera once a module declares it, else of objects.
    Class* camera = ClassFromName(image, "VeltoEngine", "Camera");
    const TypeRef cameras = ArrayOf(camera != nullptr ? camera : systemObject);

    auto context = DeclareValueType<ScriptableRenderContext>(image, kRendering, "ScriptableRenderContext");
    context.FieldOf("m_Ptr", &ScriptableRenderContext::m_Ptr, TypeRef{intPtr}, kFieldPrivate);

    auto pipeline = DeclareInterface(image, kRendering, "IRenderPipeline");
    g_PipelineGetDisposed = pipeline.AbstractMethod("get_disposed", {}, TypeRef{boolean}).Get();
    g_PipelineRender = pipeline.AbstractMethod("Render", {TypeRef{context.Get()}, cameras}, voidType).Get();
    auto asset = DeclareInterface(image, kRendering, "IRenderPipelineAsset");
    g_AssetDestroyCreatedInstances = asset.AbstractMethod("DestroyCreatedInstances", {}, voidType).Get();
    g_AssetCreatePipeline = asset.AbstractMethod("CreatePipeline", {}, TypeRef{pipeline.Get()}).Get();

    const uint32_t kStaticClass = kClassPublic | kClassSealed | kClassAbstract;
    auto manager = DeclareDerivedClass(image, kRendering, "RenderPipelineManager", systemObject, kStaticClass);
    manager.StaticFieldOf("s_CurrentPipelineAsset", &s_CurrentPipelineAsset, TypeRef{asset.Get()}, kFieldPrivate);
    manager.StaticFieldOf("<currentPipeline>k__BackingField", &s_CurrentPipeline, TypeRef{pipeline.Get()}, kFieldPrivate);
    manager.Method<&RenderPipelineManager_get_currentPipeline>("get_currentPipeline").Returns(pipeline.Get());
    manager.Method<&RenderPipelineManager_set_currentPipeline>("set_currentPipeline", kMethodPrivate).Param(0, pipeline.Get());
    manager.Method<&RenderPipelineManager_CleanupRenderPipeline>("CleanupRenderPipeline");
    manager.Method<&RenderPipelineManager_PrepareRenderPipeline>("PrepareRenderPipeline", kMethodPrivate).Param(0, asset.Get());
    manager.Method<&RenderPipelineManager_DoRenderLoop_Internal>("DoRenderLoop_Internal", kMethodPrivate)
        .Param(0, asset.Get())
        .Param(1, cameras)
        .Param(2, intPtr);

    auto features = DeclareClass<SupportedRenderingFeatures>(image, kRendering, "SupportedRenderingFeatures", systemObject);
    features.FieldOf("<reflectionProbeSupportFlags>k__BackingField", &SupportedRenderingFeatures::m_ReflectionProbeSupportFlags, TypeRef{int32}, kFieldPrivate);
    features.FieldOf("<defaultMixedLightingMode>k__BackingField", &SupportedRenderingFeatures::m_DefaultMixedLightingMode, TypeRef{int32}, kFieldPrivate);
    features.FieldOf("<supportedMixedLightingModes>k__BackingField", &SupportedRenderingFeatures::m_SupportedMixedLightingModes, TypeRef{int32}, kFieldPrivate);
    features.FieldOf("<supportedLightmapBakeTypes>k__BackingField", &SupportedRenderingFeatures::m_SupportedLightmapBakeTypes, TypeRef{int32}, kFieldPrivate);
    features.FieldOf("<supportedLightmapsModes>k__BackingField", &SupportedRenderingFeatures::m_SupportedLightmapsModes, TypeRef{int32}, kFieldPrivate);
    features.FieldOf("<rendererSupportsLightProbeProxyVolumes>k__BackingField", &SupportedRenderingFeatures::m_RendererSupportsLightProbeProxyVolumes, TypeRef{boolean}, kFieldPrivate);
    features.FieldOf("<rendererSupportsMotionVectors>k__BackingField", &SupportedRenderingFeatures::m_RendererSupportsMotionVectors, TypeRef{boolean}, kFieldPrivate);
    features.FieldOf("<rendererSupportsReceiveShadows>k__BackingField", &SupportedRenderingFeatures::m_RendererSupportsReceiveShadows, TypeRef{boolean}, kFieldPrivate);
    features.FieldOf("<rendererSupportsReflectionProbes>k__BackingField", &SupportedRenderingFeatures::m_RendererSupportsReflectionProbes, TypeRef{boolean}, kFieldPrivate);
    features.StaticFieldOf("s_Active", &s_ActiveFeatures, TypeRef{features.Get()}, kFieldPrivate);
    features.InstanceMethod<&SupportedRenderingFeatures_ctor>(".ctor");
    features.Method<&SupportedRenderingFeatures_get_active>("get_active").Returns(features.Get());
    features.Method<&SupportedRenderingFeatures_set_active>("set_active").Param(0, features.Get());
    features.InstanceMethod<&SupportedRenderingFeatures_set_reflectionProbeSupportFlags>("set_reflectionProbeSupportFlags");
    features.InstanceMethod<&SupportedRenderingFeatures_get_defaultMixedLightingMode>("get_defaultMixedLightingMode");
    features.InstanceMethod<&SupportedRenderingFeatures_get_supportedMixedLightingModes>("get_supportedMixedLightingModes");
    features.InstanceMethod<&SupportedRenderingFeatures_get_supportedLightmapBakeTypes>("get_supportedLightmapBakeTypes");
    features.InstanceMethod<&SupportedRenderingFeatures_get_supportedLightmapsModes>("get_supportedLightmapsModes");
    features.Method<&SupportedRenderingFeatures_FallbackMixedLightingModeByRef>("FallbackMixedLightingModeByRef").Param(0, intPtr);
    features.Method<&SupportedRenderingFeatures_IsMixedLightingModeSupported>("IsMixedLightingModeSupported");
    features.Method<&SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef>("IsMixedLightingModeSupportedByRef").Param(1, intPtr);
    features.Method<&SupportedRenderingFeatures_IsLightmapBakeTypeSupported>("IsLightmapBakeTypeSupported");
    features.Method<&SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef>("IsLightmapBakeTypeSupportedByRef").Param(1, intPtr);
    features.Method<&SupportedRenderingFeatures_IsLightmapsModeSupportedByRef>("IsLightmapsModeSupportedByRef").Param(1, intPtr);

    auto descriptor = DeclareValueType<RenderTextureDescriptor>(image, "VeltoEngine", "RenderTextureDescriptor");
    const std::pair<const char*, int32_t RenderTextureDescriptor::*> fields[] = {
        {"_width", &RenderTextureDescriptor::_width},
        {"_height", &RenderTextureDescriptor::_height},
        {"_msaaSamples", &RenderTextureDescriptor::_msaaSamples},
        {"_volumeDepth", &RenderTextureDescriptor::_volumeDepth},
        {"_mipCount", &RenderTextureDescriptor::_mipCount},
        {"_colorFormat", &RenderTextureDescriptor::_colorFormat},
        {"_depthBufferBits", &RenderTextureDescriptor::_depthBufferBits},
        {"_dimension", &RenderTextureDescriptor::_dimension},
        {"_shadowSamplingMode", &RenderTextureDescriptor::_shadowSamplingMode},
        {"_vrUsage", &RenderTextureDescriptor::_vrUsage},
        {"_flags", &RenderTextureDescriptor::_flags},
        {"_memoryless", &RenderTextureDescriptor::_memoryless}};
    for (const auto& [name, member] : fields)
        descriptor.FieldOf(name, member, TypeRef{int32}, kFieldPrivate);
    descriptor.InstanceMethod<&RenderTextureDescriptor_ctor>(".ctor");
    descriptor.InstanceMethod<&RenderTextureDescriptor_get_width>("get_width");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_width>("set_width");
    descriptor.InstanceMethod<&RenderTextureDescriptor_get_height>("get_height");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_height>("set_height");
    descriptor.InstanceMethod<&RenderTextureDescriptor_get_msaaSamples>("get_msaaSamples");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_msaaSamples>("set_msaaSamples");
    descriptor.InstanceMethod<&RenderTextureDescriptor_get_volumeDepth>("get_volumeDepth");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_volumeDepth>("set_volumeDepth");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_colorFormat>("set_colorFormat");
    descriptor.InstanceMethod<&RenderTextureDescriptor_get_depthBufferBits>("get_depthBufferBits");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_depthBufferBits>("set_depthBufferBits");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_dimension>("set_dimension");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_shadowSamplingMode>("set_shadowSamplingMode");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_vrUsage>("set_vrUsage");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_memoryless>("set_memoryless");
    descriptor.InstanceMethod<&RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag>("SetOrClearRenderTextureCreationFlag", kMethodPrivate);
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_sRGB>("set_sRGB");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_createdFromScript>("set_createdFromScript");
    descriptor.InstanceMethod<&RenderTextureDescriptor_set_useDynamicScale>("set_useDynamicScale");

    auto bone = DeclareValueType<SpriteBone>(image, "VeltoEngine.Experimental.U2D", "SpriteBone");
    bone.FieldOf("m_Name", &SpriteBone::m_Name, TypeRef{string}, kFieldPrivate);
    bone.FieldOf("m_Position", &SpriteBone::m_Position, TypeRef{ClassOf<Vector3>()}, kFieldPrivate);
    bone.FieldOf("m_Rotation", &SpriteBone::m_Rotation, TypeRef{ClassOf<Quaternion>()}, kFieldPrivate);
    bone.FieldOf("m_Length", &SpriteBone::m_Length, TypeRef{single}, kFieldPrivate);
    bone.FieldOf("m_ParentId", &SpriteBone::m_ParentId, TypeRef{int32}, kFieldPrivate);
}
