/*
 * Draws GI diagnostics straight on the graphics device. A drawing first runs one of the material
 * steps, which finds or makes a cached material, fills in its properties and applies pass 0; the
 * vertex channels it gives back are then passed on to the geometry calls, and -1 means that
 * drawing is left out. DrawGITextureView chains three such steps (frame, texture, UV layout) under
 * a viewport and matrices it saves first and puts back last. The steps share the table of material
 * ids, the property ids and the device's built-in scale-offset vectors, so what one step sets
 * stays until another sets it again.
 */
#include "Runtime/GI/Enlighten/GIDebugViews.h"

#include <algorithm>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    // The values index both kGIDebugShaderNames and s_GIDebugMaterials, and the count sizes both,
    // so a new kind needs its shader name at the same position.
    enum GIDebugMaterialKind
    {
        kGIDebugTextureUVMaterial = 0,
        kGIDebugColorMaterial = 1,
        kGIDebugUVsAsPositionsMaterial = 2,
        kGIDebugMaterialCount = 3
    };
    const char* const kGIDebugShaderNames[kGIDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"};

    // The materials by instance id (0: not made yet). Kept for the process; a material destroyed
    // under us is made again.
    int32_t s_GIDebugMaterials[kGIDebugMaterialCount] = {0, 0, 0};

    // Shader property ids, looked up once on first use. Until Register has run they are all 0, so
    // code must get its material from GIDebugMaterial, which registers them, before it reads one.
    struct GIDebugPropertyNames
    {
        bool registered = false;
        int mainTex = 0, staticUV1 = 0, decodeHDR = 0, convertToLinearSpace = 0, color = 0;

        void Register()
        {
            if (registered)
                return;
            mainTex = ShaderPropertyNameToID("_MainTex");
            staticUV1 = ShaderPropertyNameToID("_StaticUV1");
            decodeHDR = ShaderPropertyNameToID("_Decode_HDR");
            convertToLinearSpace = ShaderPropertyNameToID("_ConvertToLinearSpace");
            color = ShaderPropertyNameToID("_Color");
            registered = true;
        }
    };
    GIDebugPropertyNames s_GIDebugNames;

    // Finds the kind's material through its stored instance id, or makes it from its shader.
    // Holding the id and not a pointer is what lets a destroyed material show up as a failed
    // lookup. Null means the shader was not found or no material was made; nothing is stored then,
    // so the next call tries again.
    Material* GIDebugMaterial(GIDebugMaterialKind kind)
    {
        s_GIDebugNames.Register();
        if (s_GIDebugMaterials[kind] != 0)
            if (Object* object = FindRegisteredObject(s_GIDebugMaterials[kind]); object != nullptr && object->Is<Material>())
                return static_cast<Material*>(object);
        // The id no longer leads to a material. Clearing it keeps the slot empty if the shader
        // lookup below fails.
        s_GIDebugMaterials[kind] = 0;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kGIDebugShaderNames[kind]) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kMaterialEngineHideFlags);
        if (material != nullptr)
            s_GIDebugMaterials[kind] = material->GetInstanceID();
        return material;
    }

    // Pass 0 of the material's active subshader with the global properties: its vertex channels, or
    // -1.
    int GIDebugApplyPass(Material& material)
    {
        // Without a pass context or a device no pass can be applied, which callers see as the same
        // -1 as a missing shader.
        ShaderPassContext* context = GetGlobalPassContext();
        if (context == nullptr || !IsGfxDeviceCreated())
            return -1;
        const Shader* shader = material.GetShaderPtr();
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // Subshader 0 stands in when the shader has no runtime form or no subshaders.
        const int subShader = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? int(runtime->m_ActiveSubShaderIndex) : 0;
        return material.SetPass(0, *context, subShader);
    }

    Vector4f GIDebugVector(const ColorRGBAf& color) { return Vector4f(color.r, color.g, color.b, color.a); }

    // The colour is written before the pass is applied, so the pass is set up with the new value.
    // The material is shared by the frame and the bounds box, hence each caller sets its own
    // colour immediately before drawing.
    int GIDebugColorChannels(const ColorRGBAf& color)
    {
        Material* material = GIDebugMaterial(kGIDebugColorMaterial);
        if (material == nullptr)
            return -1;
        material->SetColorFromScript(s_GIDebugNames.color, GIDebugVector(color));
        return GIDebugApplyPass(*material);
    }

    // Prepares the textured quad for one view type. The caller's decode values count for type 5
    // alone; the other types get constants chosen here.
    int GIDebugTextureUVChannels(Texture* texture, int32_t type, const Vector4f& scaleOffset, const Vector4f& decode)
    {
        Material* material = GIDebugMaterial(kGIDebugTextureUVMaterial);
        if (material == nullptr)
            return -1;
        material->SetTextureFromScript(s_GIDebugNames.mainTex, texture);
        // Types 5, 6 and 8 to 13 switch _StaticUV1 on; type 7 lies in the gap and gets 0, as do
        // the types below 5.
        const bool baked = type == 5 || type == 6 || (type >= 8 && type <= 13);
        material->SetFloatFromScript(s_GIDebugNames.staticUV1, baked ? 1.0f : 0.0f);
        // The default (-1, 1, 0, 0) stays for types other than 3 and 5. Type 3 changes x alone:
        // where the format check fails the vector becomes (5, 1, 0, 0).
        Vector4f hdr(-1.0f, 1.0f, 0.0f, 0.0f);
        if (type == 5)
            hdr = decode;
        else if (type == 3)
            hdr.x = GetGraphicsCaps().IsFormatSupportedForUsage1(56, 0) ? -1.0f : 5.0f;
        material->SetVectorUnsaved(s_GIDebugNames.decodeHDR, hdr);
        const bool toLinear = (type == 2 || type == 3) && GetActiveColorSpace() == 0;
        material->SetFloatFromScript(s_GIDebugNames.convertToLinearSpace, toLinear ? 1.0f : 0.0f);
        // This goes into the device's built-in values and not into the material, so it has to be
        // set for each drawing along with the properties.
        SetGIObjectScaleOffset(scaleOffset);
        return GIDebugApplyPass(*material);
    }

    // Prepares drawing a mesh by its UVs. Set 0 turns _StaticUV1 on and other accepted sets turn
    // it off, with the scale-offset placing the layout.
    int GIDebugUVsAsPositionsChannels(const ColorRGBAf& color, const Vector4f& scaleOffset, int uvSet)
    {
        // Refused before the material or the built-in vectors are touched, so a refused call
        // leaves the shared state as it was.
        if (uvSet == -1)
            return -1;
        Material* material = GIDebugMaterial(kGIDebugUVsAsPositionsMaterial);
        if (material == nullptr)
            return -1;
        material->SetColorFromScript(s_GIDebugNames.color, GIDebugVector(color));
        material->SetFloatFromScript(s_GIDebugNames.staticUV1, uvSet == 0 ? 1.0f : 0.0f);
        SetGIObjectScaleOffset(scaleOffset);
        return GIDebugApplyPass(*material);
    }

    // Reduces a channel mask to success or failure: a mask of 0 or 7 both become 0, and -1 stays
    // -1.
    int GIDebugStepResult(int channels) { return channels == -1 ? -1 : 0; }

    // The quad 0 … 1 with texture coordinates equal to its positions.
    void GIDebugDrawUnitQuad(GfxDevice& device, int channels)
    {
        // Callers must have ruled out -1 already, since the cast would turn it into a mask with
        // all 32 bits set. The corners follow the outline, because a quad with its corners out of
        // order would cross itself.
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& corner : corners)
        {
            // The coordinate comes before its vertex, which takes the current one with it.
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }

    // The renderer's GI layout of the UV set in wireframe, each material slot's sub-mesh once.
    void GIDebugDrawRendererUVs(GfxDevice& device, Renderer& renderer, int uvSet)
    {
        // The identity stays when realtime UVs are asked for but the renderer has no entry in the
        // scene mapping, and when baked UVs are asked for on a statically batched renderer.
        Vector4f scaleOffset(1, 1, 0, 0);
        const BaseRendererData& data = renderer.GetRendererData();
        if (uvSet == 1)
        {
            if (LightmapSettings* settings = GetLightmapSettings())
                if (const EnlightenRendererInformation* entry = settings->GetEnlightenSceneMapping().FindRendererInformation(renderer.GetInstanceID()))
                    scaleOffset = entry->dynamicLightmapSTInSystem;
        }
        else if (uvSet == 0 && data.staticBatchSubMeshCount == 0)
            scaleOffset = data.lightmapScaleOffset;
        // The pass is applied here, ahead of the draws below, which reuse it for each sub-mesh.
        // Leaving on -1 happens before wireframe mode is changed, so there is nothing to undo.
        const int channels = GIDebugUVsAsPositionsChannels(kGIDebugOutlineColor, scaleOffset, uvSet);
        if (channels == -1)
            return;

        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        {
            // The inner scope ends the queue and its pages before the wireframe mode is put back.
            RenderNodeQueue queue(kMemTempAlloc);
            SceneRenderSettings sceneSettings;
            const CameraServices& services = GetCameraServices();
            if (services.captureSceneRenderSettings != nullptr)
                services.captureSceneRenderSettings(sceneSettings);
            // Bounds are brought up to date before the renderer is turned into a node.
            if (services.updateRendererBounds != nullptr)
                services.updateRendererBounds(renderer);
            // Room for exactly one node, matching the node index 0 set in the context below.
            queue.GetNodeArray().resize_initialized(1, RenderNode{});
            // Declared after the queue and so destroyed before it, which matters because it is set
            // up from the queue's page allocator.
            PerThreadPageAllocator pages;
            pages.Initialize(queue.GetPageAllocator());
            RenderNodeAddContext context;
            context.nodeIndex = 0;
            context.pages = &pages;
            context.sceneSettings = &sceneSettings;
            // The result 0 is the success case; with another value the node is not read and
            // nothing is drawn.
            if (renderer.AddAsRenderNode(queue, context) == 0)
            {
                const RenderNode& node = queue.GetNode(0);
                const int firstSubMesh = data.staticBatchFirstSubMesh;
                const int subMeshCount = data.staticBatchSubMeshCount;
                for (int i = 0; i < renderer.GetMaterialCount() && node.drawCallback != nullptr; ++i)
                {
                    // Slots beyond the batch's sub-meshes repeat its last one. With first sub-mesh
                    // 4, a count of 2 and three materials, the slots draw sub-meshes 4, 5 and 5. A
                    // count of 0 means not batched, and the slot number is used as it is.
                    const int j = subMeshCount != 0 && i >= subMeshCount ? subMeshCount - 1 : i;
                    // A fresh copy for each draw, because the callback receives its address and
                    // could change it.
                    uint32_t mask = uint32_t(channels);
                    node.drawCallback(queue.GetNodes(), 0, firstSubMesh + j, &mask);
                }
            }
        }
        device.SetWireframe(wireframe);
    }
}

// Both vectors get the same value, so a shader reading either the baked or the realtime one sees
// the same layout. Does nothing without a device.
void SetGIObjectScaleOffset(const Vector4f& scaleOffset)
{
    if (!IsGfxDeviceCreated())
        return;
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.SetVector(kBuiltinVecLightmapST, scaleOffset);
    builtins.SetVector(kBuiltinVecDynamicLightmapST, scaleOffset);
}

int SetupGIDebugTextureUV(Texture* texture, int32_t type, const Vector4f& scaleOffset, const Vector4f& decode)
{
    return GIDebugStepResult(GIDebugTextureUVChannels(texture, type, scaleOffset, decode));
}

int SetupGIDebugColor(const ColorRGBAf& color) { return GIDebugStepResult(GIDebugColorChannels(color)); }

int SetupGIDebugUVsAsPositions(const ColorRGBAf& color, const Vector4f& scaleOffset, int uvSet)
{
    return GIDebugStepResult(GIDebugUVsAsPositionsChannels(color, scaleOffset, uvSet));
}

// The corners are computed in world space, so the world matrix has to be the identity while they
// are drawn; both ways out after that change put the old one back.
void DrawGIDebugBounds(const AABB& box)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    const int channels = GIDebugColorChannels(kGIDebugOutlineColor);
    if (channels == -1)
    {
        device.SetWorldMatrix(savedWorld);
        return;
    }
    const Vector3f c = box.m_Center;
    // An extent of 2 becomes 2.02, which keeps the lines just off the surface of an object that
    // fills its box.
    const Vector3f e = box.m_Extent * 1.01f;
    // Corners of one face, walking round it.
    const float around[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    device.ImmediateBegin(kPrimitiveLines, uint32_t(channels));
    // Draws the bottom ring, then the top ring, as four separate lines each. The remainder in (k +
    // 1) % 4 joins the last corner to the first.
    for (float side : {-1.0f, 1.0f})
        for (int k = 0; k < 4; ++k)
        {
            const auto& a = around[k];
            const auto& b = around[(k + 1) % 4];
            device.ImmediateVertex(c.x + a[0] * e.x, c.y + side * e.y, c.z + a[1] * e.z);
            device.ImmediateVertex(c.x + b[0] * e.x, c.y + side * e.y, c.z + b[1] * e.z);
        }
    // The four upright edges: with the 16 vertices above, these 8 make 24, two for each of the
    // twelve edges.
    for (const auto& a : around)
    {
        device.ImmediateVertex(c.x + a[0] * e.x, c.y - e.y, c.z + a[1] * e.z);
        device.ImmediateVertex(c.x + a[0] * e.x, c.y + e.y, c.z + a[1] * e.z);
    }
    device.ImmediateEnd();
    device.SetWorldMatrix(savedWorld);
}

// Fits the texture while keeping its proportions. On an 800 × 600 screen at scale 1 the room is
// 790 × 590: a 1024 × 512 texture has aspect 0.5 and becomes 790 × 395, while a 512 × 1024 one has
// aspect 2, is limited by the height and becomes 295 × 590.
void GetGITextureViewSize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale, int& width, int& height)
{
    width = textureWidth;
    height = textureHeight;
    // The texture's own size is already in the results here. Leaving now also keeps zero sizes
    // away from the divisions by width and aspect below.
    if (scale <= 0.0f || textureWidth <= 0 || textureHeight <= 0)
        return;
    const int availableWidth = int((float(screenWidth) - 10.0f + 0.5f) * scale);
    const int availableHeight = int((float(screenHeight) - 10.0f + 0.5f) * scale);
    const float aspect = float(textureHeight) / float(textureWidth);
    // Height is settled first, as the smaller of what the width allows and what the screen allows;
    // the width then follows from it.
    height = std::min(int(aspect * float(availableWidth)), availableHeight);
    width = int(float(height) / aspect);
}

void DrawGITextureView(Texture* texture, int uvSet, Object* object, int32_t type, float scale)
{
    if (texture == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    int screenWidth = 0, screenHeight = 0;
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screenWidth = screen->GetWidth();
        screenHeight = screen->GetHeight();
    }
    int width = 0, height = 0;
    GetGITextureViewSize(texture->GetDataWidth(), texture->GetDataHeight(), screenWidth, screenHeight, scale, width, height);
    // The frame starts one pixel earlier and is two pixels larger each way. It is drawn first as a
    // filled quad, and the texture then covers all but its one-pixel rim.
    const RectInt textureRect = {5, 5, width, height};
    const RectInt borderRect = {4, 4, width + 2, height + 2};

    Matrix4x4f projection;
    // Spreads the unit square over the whole viewport with y = 0 at its top edge, so the viewport
    // rectangle alone decides where a quad lands.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    // A missing colour shader costs only the frame; the texture is still drawn.
    const int borderChannels = GIDebugColorChannels(scale <= 0.0f ? kGIDebugHighlightColor : kGIDebugWhiteColor);
    if (borderChannels != -1)
    {
        device.SetViewport(borderRect);
        GIDebugDrawUnitQuad(device, borderChannels);
    }
    LightmapSettings* settings = GetLightmapSettings();
    const Vector4f decode = settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
    const int textureChannels = GIDebugTextureUVChannels(texture, type, Vector4f(1, 1, 0, 0), decode);
    if (textureChannels != -1)
    {
        // The viewport stays for the UV layout as well, which lines the layout up with the texture
        // beneath it.
        device.SetViewport(textureRect);
        GIDebugDrawUnitQuad(device, textureChannels);
        // Terrains come only with the terrain module, which the player does not have: renderers
        // are the only objects with a layout to show.
        if (object != nullptr && scale > 0.0f && object->Is<Renderer>())
            GIDebugDrawRendererUVs(device, *static_cast<Renderer*>(object), uvSet);
    }

    // Setting the view resets the world matrix: the world goes back last.
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetViewport(savedViewport);
}
