/*
 * Turns the batch groups of canvases into draws along two routes. Canvases in camera space or
 * world space become intermediate renderers attached to a camera, while overlays are drawn
 * straight to the device. Each route waits for a canvas's batch jobs before reading its output,
 * then walks the groups in place, so a nested canvas appears between the groups of its parent.
 * Each route also sets the GUI depth-test mode in the global properties before its canvases. An
 * overlay pass has to begin with BeginOverlayRendering, which sets the viewport and screen
 * parameters and arms the stencil clear that the group drawing carries out later.
 */
#include "Modules/UI/CanvasRendering.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace UI
{
    namespace
    {
        // Both caches stay null until the first request that no render pipeline answers. They hold
        // only materials created here, which is why the release function may delete whatever it
        // finds in them.
        Material* s_DefaultMaterial = nullptr;
        Material* s_ETC1SupportedMaterial = nullptr;

        // The built-in vector of the screen parameters (width, height, 1 + 1/width, 1 + 1/height).
        constexpr int kBuiltinScreenParams = 39;
        // Clear flags of the device: the stencil buffer only.
        constexpr int kClearStencil = 4;
        // The overlays of a display start from a cleared stencil, cleared before their first draw
        // that tests or writes it: a frame without masked graphics clears nothing.
        bool s_OverlayStencilClearPending = false;

        // Callers keep the result in a function-local static, so each name is looked up once and
        // not on every draw.
        int32_t PropertyID(const char* name)
        {
            FastPropertyName property;
            property.Init(name);
            return property.index;
        }

        // Takes the cache by reference so that a material created here is still there on the next
        // call.
        Material* GetCachedCanvasMaterial(Material*& cache, int pipelineKind, const char* shaderName, const char* materialName)
        {
            // Asked on every call and returned without being cached: a pipeline that starts or
            // stops supplying a material takes effect at once, and its material cannot end up
            // being deleted by the release function.
            if (Material* fromPipeline = GetRenderPipelineDefaultMaterial(pipelineKind))
                return fromPipeline;
            if (cache == nullptr)
            {
                ScriptMapper* mapper = GetScriptMapperPtr();
                Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
                // Reached when there is no script mapper or it does not know the name. The
                // material then still gets the requested name but has another shader, so its name
                // says nothing about which shader it uses.
                if (shader == nullptr)
                    shader = Shader::GetDefault();
                cache = Material::CreateMaterial(shader, kMaterialEngineHideFlags);
                // If creation fails the cache stays null, the caller gets null, and the next call
                // tries again.
                if (cache != nullptr)
                    cache->SetName(materialName);
            }
            return cache;
        }

        void SetGUIZTestMode(float value)
        {
            // Without a global pass context the value is dropped, so the mode has to be set again
            // once a context exists.
            static const int32_t name = PropertyID(kGUIZTestModeName);
            if (ShaderPassContext* context = GetGlobalPassContext())
                context->properties.SetFloat(name, 0, value);
        }


        // Walks the canvas's batch groups in drawing order: a placeholder group with nested canvases
        // left stands for the next nested canvas; a canvas without groups hands on all its nested
        // canvases.
        template<class NestedFunc, class GroupFunc>
        void ForEachGroupInPlace(Canvas& canvas, NestedFunc nested, GroupFunc drawGroup)
        {
            // The groups are read without waiting here, so the caller must have waited for the
            // canvas's jobs first.
            CanvasBatchOutput& output = canvas.GetBatchOutput();
            const dynamic_array<Canvas*>& nestedCanvases = canvas.GetNestedCanvases();
            if (output.groups.empty())
            {
                for (Canvas* child : nestedCanvases)
                    nested(*child);
                return;
            }
            // Pairs the n-th placeholder with the n-th nested canvas, so both lists must be in the
            // same order. With groups G1, P, G2 and one nested canvas A, the calls are G1, A, G2.
            size_t nextNested = 0;
            for (const BatchGroup& group : output.groups)
            {
                // A placeholder that finds no nested canvas left goes to drawGroup like an
                // ordinary group, so both callbacks must cope with one.
                if (group.placeholder != 0 && nextNested < nestedCanvases.size())
                    nested(*nestedCanvases[nextNested++]);
                else
                    drawGroup(group);
            }
        }

        // The id may no longer resolve to a camera, so the caller has to test the result for null.
        Camera* ResolveCamera(int32_t instanceID) { return PPtr<Camera>(instanceID); }

        // Whether a pass of the material's subshader tests or changes the stencil with the material's
        // values and the global sheet's: a pass without stencil block, or one that compares always
        // and keeps every value (a graphic under no mask), does neither.
        bool PassesUseStencil(Material& material, int subShaderIndex, const ShaderPropertySheet& global)
        {
            Shader* shader = material.GetShader();
            Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
            if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
                return false;
            constexpr uint8_t kCompareAlways = 8, kKeep = 0;
            const auto faceUsesStencil = [](const GfxStencilFaceState& face) {
                // A face that compares always but has an operation other than keep still counts,
                // because it changes the stencil even though it rejects nothing.
                return face.compare != kCompareAlways || face.pass != kKeep || face.fail != kKeep || face.depthFail != kKeep;
            };
            // The acquired data must be released below. The loop therefore ends through its
            // condition on uses rather than by returning from the middle, which would skip the
            // release.
            SharedMaterialData* data = material.AcquireSharedMaterialData();
            const Prism::SubShader& sub = runtime->GetSubShader(subShaderIndex);
            bool uses = false;
            for (int i = 0; i < sub.GetPassCount() && !uses; ++i)
            {
                GfxBlendState blend;
                GfxDepthState depth;
                GfxRasterState raster;
                GfxStencilState stencil;
                sub.GetPass(i)->m_State.ResolveDescriptors(&data->properties, &global, blend, depth, raster, stencil);
                // The face states matter only while the stencil is enabled; one face that uses it
                // is enough, and the remaining passes are then not resolved.
                uses = stencil.stencilEnable != 0 && (faceUsesStencil(stencil.front) || faceUsesStencil(stencil.back));
            }
            data->Release();
            return uses;
        }
    }

    Material* GetDefaultCanvasMaterial()
    {
        return GetCachedCanvasMaterial(s_DefaultMaterial, kRenderPipelineDefaultUIMaterial, "UI/Default", "Default UI Material");
    }

    // Gives an id only if the material already exists, no pipeline replaces it and it really has
    // the UI shader; otherwise 0. It creates nothing, so asking has no side effect.
    int32_t GetDefaultCanvasMaterialIDForClearGeometry()
    {
        if (s_DefaultMaterial == nullptr || GetRenderPipelineDefaultMaterial(kRenderPipelineDefaultUIMaterial) != nullptr)
            return 0;
        // The shader's name is compared because creation may have fallen back to the default
        // shader, and such a material must not pass for the UI one.
        const Shader* shader = s_DefaultMaterial->GetShader();
        return shader != nullptr && std::strcmp(shader->GetName(), "UI/Default") == 0 ? s_DefaultMaterial->GetInstanceID() : 0;
    }

    Material* GetETC1SupportedCanvasMaterial()
    {
        return GetCachedCanvasMaterial(s_ETC1SupportedMaterial, kRenderPipelineDefaultUIETC1SupportedMaterial, "UI/DefaultETC1",
                                       "ETC1 Supported UI Material");
    }

    void ReleaseDefaultCanvasMaterials()
    {
        // Walks the addresses of the caches, not their values, so that each is reset to null. The
        // next getter call then creates a new material, with a different object behind it, so
        // earlier pointers must not be kept across this call.
        for (Material** cache : {&s_DefaultMaterial, &s_ETC1SupportedMaterial})
        {
            if (*cache != nullptr)
                DeleteEngineObject(*cache);
            *cache = nullptr;
        }
    }

    uint64_t MakeCanvasSortingValue(int32_t sortingLayerValue, int32_t sortingOrder)
    {
        // Adding 32768 maps the signed range -32768..32767 to 0..65535, so an unsigned comparison
        // keeps the signed order. Order -1 becomes 0x7FFF and order 0 becomes 0x8000. Values
        // outside that range wrap in the 16-bit cast.
        const uint64_t order = uint16_t(sortingOrder + 32768);
        const uint64_t layer = uint16_t(sortingLayerValue + 32768);
        // The layer sits above the order, so the order decides only between equal layers. Layer 0
        // with order 0 gives 0xFFFFF00080008000.
        return 0xFFFFF00000000000ull | (layer << 16) | order;
    }

    void WaitForCanvasBatches(Canvas& canvas) { canvas.GetBatchOutput().WaitForJobs(); }

    // Gives one answer for the whole group, since the clip keyword is switched per group and not
    // per batch: a single clipped batch is enough. A batch without a sheet or without the property
    // counts as unclipped.
    bool CanvasGroupUsesClipRect(const Canvas& canvas, const BatchGroup& group)
    {
        static const int32_t useClipRect = PropertyID("_UseClipRect");
        const CanvasBatchOutput& output = canvas.GetBatchOutput();
        for (int32_t i = group.firstBatch; i < group.firstBatch + group.batchCount; ++i)
        {
            // The batch array may be longer than the used count, so both limits are tested. The
            // negative test comes first because the cast to size_t would turn a negative index
            // into a huge one.
            if (i < 0 || i >= output.usedBatchCount || size_t(i) >= output.batches.size())
                continue;
            const ShaderPropertySheet* sheet = output.batches[size_t(i)].sheet;
            const int index = sheet != nullptr ? sheet->FindPropertyIndex(useClipRect, kShaderPropertyFloat) : -1;
            if (index >= 0 && sheet->GetFloat(index) != 0.0f)
                return true;
        }
        return false;
    }

    // ---- Canvases handed to cameras ---------------------------------------------------------------

    void EmitCanvasForCamera(Canvas& canvas, Camera& camera, int& counter, bool forced)
    {
        // Covers this canvas only; a nested canvas waits for its own jobs when the walk recurses
        // into it.
        WaitForCanvasBatches(canvas);
        // The per-camera entry point passes forced, so it also serves a camera that is not added
        // to the manager; the loop over the camera lists does not.
        if (!forced && !camera.IsAddedToManager())
            return;
        const int layer = int(canvas.GetGameObject().GetLayer());
        const Matrix4x4f rootLocalToWorld = canvas.GetRootLocalToWorld();
        ForEachGroupInPlace(
            canvas, [&](Canvas& nested) { EmitCanvasForCamera(nested, camera, counter, forced); },
            [&](const BatchGroup& group) {
                // The counter is shared by reference with nested canvases and rises in drawing
                // order, starting at 1. Groups G1, P, G2 with a one-group canvas at P get 1, 2 and
                // 3. A group that is then skipped still uses up its number.
                ++counter;
                EmitCanvasBatchGroup(canvas, group, rootLocalToWorld, layer, &camera, counter);
            });
    }

    void EmitCanvasBatchGroup(Canvas& canvas, const BatchGroup& group, const Matrix4x4f& rootLocalToWorld, int layer, Camera* camera, int batchIndex)
    {
        // Bounds and sorting values come from the sorting root, so all groups below it share them
        // and differ only by their batch index. The root is used without a null test and must
        // exist.
        Canvas& sortingRoot = *canvas.GetSortingRoot();
        const MinMaxAABB bounds = sortingRoot.GetBounds();
        if (IsEmptyBounds(bounds))
            return;
        CanvasBatchOutput& output = canvas.GetBatchOutput();
        // The AABB takes a centre and half sizes: a minimum of 2 and a maximum of 10 give centre 6
        // and extent 4. Empty bounds were rejected above because these numbers would mean nothing
        // for them.
        const Vector3f centre((bounds.m_Min.x + bounds.m_Max.x) * 0.5f, (bounds.m_Min.y + bounds.m_Max.y) * 0.5f, (bounds.m_Min.z + bounds.m_Max.z) * 0.5f);
        const Vector3f extents((bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f, (bounds.m_Max.z - bounds.m_Min.z) * 0.5f);
        // A canvas without buffers has nothing to draw.
        CanvasBuffers* buffers = output.buffers;
        if (buffers == nullptr)
            return;
        // The batch index is narrowed to 16 bits here, so the counter keeps its value only up to
        // 32767.
        CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(
            &canvas.GetBatchUsers(), buffers, uint32_t(output.channelMask), rootLocalToWorld, int16_t(batchIndex), AABB(centre, extents),
            group.materialId, layer, 0, false, camera, CanvasGroupUsesClipRect(canvas, group));
        if (renderer == nullptr)
            return;
        renderer->SetSortingKeys(MakeCanvasSortingValue(sortingRoot.GetSortingLayerValue(), sortingRoot.GetStoredSortingOrder()));
        // One renderer carries the whole group, with one sub-draw per batch so that each keeps its
        // own index range and property sheet. Entries from the used count on are left out.
        for (int32_t i = group.firstBatch; i < group.firstBatch + group.batchCount && i < output.usedBatchCount; ++i)
            renderer->AddSubDraw(output.batches[size_t(i)].range, output.batches[size_t(i)].sheet);
    }

    void CanvasManager::EmitGeometryForCameras(int mode)
    {
        SetGUIZTestMode(kGUIZTestCameras);
        // One counter runs through every canvas and camera of this call, so the batch indices keep
        // rising from one canvas to the next.
        int counter = 0;
        RenderManager* renderManager = GetRenderManager();
        if (renderManager == nullptr)
            return;
        for (Canvas* canvas : m_Canvases)
        {
            const int renderMode = canvas->GetRenderMode();
            if (renderMode != kRenderModeCameraSpace && renderMode != kRenderModeWorldSpace)
                continue;
            Camera* worldCamera = canvas->GetWorldCamera();
            const auto emitTo = [&](const RenderManager::CameraList& cameras) {
                for (int32_t id : cameras)
                {
                    Camera* camera = ResolveCamera(id);
                    // A world-space canvas goes to each camera in the list, a camera-space canvas
                    // only to its own. If that canvas has no camera, nothing matches, because a
                    // null camera was already excluded.
                    if (camera != nullptr && (renderMode == kRenderModeWorldSpace || camera == worldCamera))
                        EmitCanvasForCamera(*canvas, *camera, counter, false);
                }
            };
            // The mode is a bit set: 2 selects the offscreen cameras and 1 the onscreen ones. With
            // 3 both are served, offscreen first.
            if ((mode & 2) != 0)
                emitTo(renderManager->GetOffscreenCameras());
            if ((mode & 1) != 0)
                emitTo(renderManager->GetOnscreenCameras());
        }
    }

    // Serves one given camera without consulting the render manager's lists. The counter starts
    // again at 0 for each call, so batch indices are comparable only within one call.
    void CanvasManager::EmitGeometryForCamera(Camera& camera)
    {
        SetGUIZTestMode(kGUIZTestCameras);
        int counter = 0;
        for (Canvas* canvas : m_Canvases)
        {
            const int renderMode = canvas->GetRenderMode();
            if (renderMode == kRenderModeWorldSpace || (renderMode == kRenderModeCameraSpace && canvas->GetWorldCamera() == &camera))
                EmitCanvasForCamera(*canvas, camera, counter, true);
        }
    }

    // ---- Overlay canvases -------------------------------------------------------------------------

    void CanvasManager::RenderOverlays(int displayIndex)
    {
        // Delays the setup until the first matching canvas, so a display without overlays keeps
        // its viewport and global properties unchanged.
        bool begun = false;
        for (Canvas* canvas : m_Canvases)
        {
            if (canvas->GetRootCanvas()->GetStoredTargetDisplay() != displayIndex || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
                continue;
            if (!begun)
            {
                BeginOverlayRendering(displayIndex);
                begun = true;
            }
            WarnOverlayInVR(*canvas);
            DrawCanvasOverlay(*canvas);
        }
    }

    void CanvasManager::WarnOverlayInVR(const Canvas& canvas)
    {
        const IVRDevice* device = GetIVRDevice();
        // The flag belongs to the manager and not to a canvas, so after the first warning other
        // overlay canvases stay silent too.
        if (device == nullptr || !device->GetActive() || m_VRWarningGiven)
            return;
        const GameObject* gameObject = canvas.GetGameObjectPtr();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        std::string message;
        if (name != nullptr && name[0] != '\0')
            message = std::string("A Canvas named \" ") + name +
                      " \" with a render mode of ScreenSpaceOverlay enabled is being used while VR is also enabled. This is not recommended for an optimal VR experiences. Is this intentional?";
        else
            message = "A Canvas with a render mode of ScreenSpaceOverlay enabled is being used while VR is also enabled. This is not recommended for an optimal VR experiences. Is this intentional? ";
        PostLogMessage(message.c_str(), 0, __FILE__, __LINE__, kScriptingWarning | kDontExtractStacktrace,
                       gameObject != nullptr ? gameObject->GetInstanceID() : 0);
        m_VRWarningGiven = true;
    }

    void BeginOverlayRendering(int displayIndex)
    {
        GfxDevice& device = GetGfxDevice();
        s_OverlayStencilClearPending = true;
        const Vector2f size = GetCanvasDisplaySize(displayIndex);
        // Adding 0.5 before the floor rounds to the nearest pixel, so 1079.6 gives 1080. The
        // shader parameters below use the unrounded size.
        const int width = int(std::floor(size.x + 0.5f)), height = int(std::floor(size.y + 0.5f));
        RectInt viewport;
        viewport.width = width;
        viewport.height = height;
        device.SetViewport(viewport);
        const float w = size.x, h = size.y;
        // For 1920 by 1080 this gives about (1920, 1080, 1.00052, 1.00093). A zero size would
        // divide by zero, so the reciprocal is replaced by 1 and the component becomes 2.
        device.GetBuiltinParamValues().SetVector(kBuiltinScreenParams,
                                                 Vector4f(w, h, 1.0f + (w != 0.0f ? 1.0f / w : 1.0f), 1.0f + (h != 0.0f ? 1.0f / h : 1.0f)));
        SetGUIZTestMode(kGUIZTestOverlay);
    }

    void DrawCanvasOverlay(Canvas& canvas)
    {
        WaitForCanvasBatches(canvas);
        ForEachGroupInPlace(canvas, [](Canvas& nested) { DrawCanvasOverlay(nested); },
                            [&canvas](const BatchGroup& group) {
                                // The matrices are set for every group rather than once per
                                // canvas, because a nested canvas drawn between two groups leaves
                                // its own projection on the device.
                                GfxDevice& device = GetGfxDevice();
                                const Vector2f size = GetCanvasDisplaySize(canvas.GetStoredTargetDisplay());
                                Matrix4x4f ortho;
                                ortho.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
                                Matrix4x4f& projection = canvas.GetOverlayProjection();
                                // The root's transform is folded into the projection, which is why
                                // view and world are identity. The reference writes the result
                                // into the canvas as well, so it remains available after the draw.
                                projection = ortho * canvas.GetRootLocalToWorld();
                                device.SetProjectionMatrix(projection);
                                device.SetViewMatrix(Matrix4x4f::identity);
                                device.SetWorldMatrix(Matrix4x4f::identity);
                                const CanvasBuffers* buffers = canvas.GetBatchOutput().buffers;
                                if (buffers != nullptr)
                                    DrawCanvasBatchGroupOverlay(canvas, group, buffers->vertexBuffer, buffers->indexBuffer);
                            });
    }

    void DrawCanvasBatchGroupOverlay(Canvas& canvas, const BatchGroup& group, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
    {
        Material* material = PPtr<Material>(group.materialId);
        if (material == nullptr)
            return;
        // The keyword is switched on the material itself, which other groups may use as well, so
        // its earlier state is remembered and put back at the end. Nothing may return between the
        // switch and the restore.
        const bool had = material->IsKeywordEnabled(kCanvasClipRectKeyword);
        const bool want = CanvasGroupUsesClipRect(canvas, group);
        if (want && !had)
            material->EnableKeyword(kCanvasClipRectKeyword);
        else if (had && !want)
            material->DisableKeyword(kCanvasClipRectKeyword);

        GfxDevice& device = GetGfxDevice();
        ShaderPassContext* context = GetGlobalPassContext();
        const CanvasBatchOutput& output = canvas.GetBatchOutput();
        Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        VertexChannelsInfo layout = {};
        // The layout and stride follow from the channel mask, which must be the one the vertex
        // buffer was filled with; otherwise the attributes would be read at wrong offsets.
        const uint32_t stride = BuildDefaultChannelLayout(layout, uint32_t(output.channelMask), 0);
        // Without a pass context the count is 0: nothing is cleared or drawn, but the keyword is
        // still restored below.
        const int passCount = context != nullptr ? material->GetPassCount() : 0;
        if (passCount > 0 && s_OverlayStencilClearPending && PassesUseStencil(*material, subShader, context->properties))
        {
            const float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device.Clear(kClearStencil, clearColour, 1.0f, 0);
            // Disarmed after the first clear, so that masks written by this and earlier groups
            // survive for the groups that test them.
            s_OverlayStencilClearPending = false;
        }
        for (int pass = 0; pass < passCount; ++pass)
        {
            // A pass that cannot be set is skipped on its own; the remaining passes are still
            // drawn.
            if (material->SetPass(pass, *context, subShader) == -1)
                continue;
            // Batches are the inner loop, so the pass is set once for the group and a second pass
            // draws over all of its batches.
            for (int32_t i = group.firstBatch; i < group.firstBatch + group.batchCount && i < output.usedBatchCount; ++i)
            {
                const UIBatch& batch = output.batches[size_t(i)];
                if (batch.sheet != nullptr)
                    device.SetShaderPropertiesCopied(*batch.sheet);
                VertexDeclaration* declaration = device.GetVertexDeclarationCached(layout, 0);
                const VertexStreamSource stream{vertexBuffer, stride};
                device.DrawBuffersFromIndexBuffer(indexBuffer, &stream, 1, &batch.range, 1, declaration);
            }
        }

        // Mirrors the switch above: a keyword turned off is turned on again and the reverse. When
        // had equals want, neither place touches the material.
        if (had && !want)
            material->EnableKeyword(kCanvasClipRectKeyword);
        else if (want && !had)
            material->DisableKeyword(kCanvasClipRectKeyword);
    }
}
