/*
 * Resolves the pipeline asset named by the graphics settings and calls into managed code through
 * it, for a single default material or for a whole render loop. A render builds a context on the
 * stack and hands its address to the managed loop; the context's destructor then gives back the
 * command buffers, culling results and temporary textures gathered meanwhile. The asset is looked
 * up anew at each request, so a changed setting takes effect at the next call. The blit material
 * outlives the contexts, which share it through a file-level pointer.
 */
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"

namespace
{
    Material* s_BlitMaterial = nullptr;

    // Indexed by RenderPipelineMaterialKind, so the order here must follow the enum: kind 4
    // selects "GetDefaultUIMaterial", for instance.
    const char* const kMaterialGetters[kRenderPipelineMaterialKindCount] = {
        "GetDefaultMaterial",     "GetDefaultParticleMaterial", "GetDefaultLineMaterial",          "GetDefaultTerrainMaterial",
        "GetDefaultUIMaterial",   "GetDefaultUIOverdrawMaterial", "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial",
    };

    // The pipeline asset the graphics settings name, when it resolves to a script behaviour.
    MonoBehaviour* ResolvePipelineAsset()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || settings->GetRenderPipeline() == 0)
            return nullptr;
        // The ID may resolve to nothing or to an object of another type. The type test has to come
        // before the static_cast, which checks nothing itself.
        Object* object = ResolveInstanceID(settings->GetRenderPipeline());
        if (object == nullptr || !object->Is<MonoBehaviour>())
            return nullptr;
        return static_cast<MonoBehaviour*>(object);
    }

    void CreateBlitMaterialWhenMissing()
    {
        if (s_BlitMaterial != nullptr)
            return;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/BlitCopyWithDepth")) : nullptr;
        if (shader == nullptr)
        {
            // The pointer stays null here, so the next context tries again and logs again; this
            // ends once the shader can be found.
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
            return;
        }
        s_BlitMaterial = Material::CreateMaterial(shader, 61);
    }
}

ScriptableRenderContext::ScriptableRenderContext(RenderLoopCallback callback, void* argument)
    : m_Pages("ScriptableRenderContext", MemLabelId{2}), m_Temporaries(kMemTempAlloc), m_ExecutedCommandBuffers(kMemDynamicArray),
      m_CullResults(kMemDynamicArray), m_Callback(callback), m_CallbackArgument(argument)
{
    m_PageCursor.Initialize(m_Pages);
    CreateBlitMaterialWhenMissing();
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // The context owns these results, so a pointer obtained from GetLastCullResults or
    // InvokeRenderLoop is valid only while the context lives.
    for (CullResults* results : m_CullResults)
        VELTO_DELETE(results, kMemRenderer);
    m_CullResults.clear_dealloc();
    for (RenderingCommandBuffer* buffer : m_ExecutedCommandBuffers)
    {
        // Cleaning up comes before Release, because Release may drop the last reference and the
        // buffer must not be touched after that.
        buffer->CleanupAfterExecution();
        buffer->Release();
    }
    m_ExecutedCommandBuffers.clear_dealloc();
    RenderBufferManager* pool = GetRenderBufferManager();
    for (const TempRTPair& pair : m_Temporaries)
        if (pool != nullptr && pair.texture != nullptr)
            pool->ReleaseTempBuffer(pair.texture);
    m_Temporaries.clear_dealloc();
    m_Pages.ReleaseAll();
}

void ScriptableRenderContext::AddCullResults(CullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

void ScriptableRenderContext::AddExecutedCommandBuffer(RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // One reference per entry: a buffer added twice is retained twice here and released twice by
    // the destructor.
    buffer->Retain();
    m_ExecutedCommandBuffers.push_back(buffer);
}

Material* ScriptableRenderContext::GetBlitMaterial() { return s_BlitMaterial; }

// Drops the pointer without destroying the material, which stays with whoever deletes it; the next
// context then creates a new one.
void ScriptableRenderContext::ReleaseBlitMaterial() { s_BlitMaterial = nullptr; }

bool IsScriptableRenderPipelineActive()
{
    return GetMonoManagerPtr() != nullptr && ResolvePipelineAsset() != nullptr;
}

Material* GetRenderPipelineDefaultMaterial(int kind)
{
    if (kind < 0 || kind >= kRenderPipelineMaterialKindCount)
        return nullptr;
    return CallRenderPipelineMaterialGetter(kMaterialGetters[kind]);
}

Material* CallRenderPipelineMaterialGetter(const char* methodName)
{
    MonoBehaviour* asset = ResolvePipelineAsset();
    if (asset == nullptr)
        return nullptr;
    // An asset script need not have a getter for a kind; a missing one gives null without a
    // managed call.
    ScriptingMethodPtr method = asset->FindMethod(methodName);
    if (method == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = asset->GetInstance();
    if (instance == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, method);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    Object* native = ScriptingObjectGetCachedPointer(result);
    if (native == nullptr || !native->Is<Material>())
        return nullptr;
    return static_cast<Material*>(native);
}

void* InvokeRenderLoop(const std::vector<Camera*>& cameras, ScriptableRenderContext& context)
{
    if (GetMonoManagerPtr() == nullptr)
        return nullptr;
    MonoBehaviour* asset = ResolvePipelineAsset();
    // With no asset the wrapper is null but the managed loop is still called, which lets it clean
    // up the pipeline it made for an earlier asset.
    ScriptingObjectPtr assetWrapper = asset != nullptr ? GetOrCreateScriptingWrapper(asset) : nullptr;

    CoreScriptingClasses* classes = GetCoreScriptingClasses();
    if (classes == nullptr || classes->renderPipelineManager_DoRenderLoop_Internal == nullptr)
        return nullptr;
    // An empty camera list becomes an array of length 0, not a null array.
    ScriptingArrayPtr cameraArray = ScriptingArrayNew(classes->camera, sizeof(void*), cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i)
        ScriptingArraySetRef(cameraArray, i, GetOrCreateScriptingWrapper(cameras[i]));

    ScriptingInvocation invocation(classes->renderPipelineManager_DoRenderLoop_Internal);
    invocation.arguments.AddObject(assetWrapper);
    invocation.arguments.AddArray(cameraArray);
    // The managed context struct is one pointer wide, and AddStruct takes the address of the value
    // to pass. That value is the context's address, so it needs a variable of its own that lasts
    // until Invoke.
    void* contextAddress = &context;
    invocation.arguments.AddStruct(&contextAddress);
    ScriptingObjectPtr exception = nullptr;
    // A managed exception ends up in this variable, so control returns normally and the caller
    // still destroys the context.
    invocation.Invoke(&exception);
    return context.GetLastCullResults();
}

void RenderWithScriptableRenderPipeline(const std::vector<Camera*>& cameras, RenderLoopCallback callback, void* argument)
{
    {
        // The inner scope ends the context before the intermediate renderers are cleared below.
        ScriptableRenderContext context(callback, argument);
        (void)InvokeRenderLoop(cameras, context);
    }
    const CameraServices& services = GetCameraServices();
    if (services.clearCameraIntermediateRenderers != nullptr)
        for (Camera* camera : Camera::GetAllCameras())
            services.clearCameraIntermediateRenderers(camera->GetInstanceID());
}
