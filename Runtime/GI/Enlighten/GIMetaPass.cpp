// The GI meta pass: albedo and emission of a system's objects drawn through their materials' "META"
// passes into an atlas-shaped target, read back, dilated and halved.
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIDebugViews.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Registered by the unit's static initialisation; found again at each draw, since the property
    // registry may have been rebuilt since.
    struct GIMetaPropertyNames
    {
        FastPropertyName vertexControl, fragmentControl, oneOverOutputBoost, maxOutputValue, useLinearSpace;
        GIMetaPropertyNames() { Init(); }
        void Init()
        {
            vertexControl.Init("velto_MetaVertexControl");
            fragmentControl.Init("velto_MetaFragmentControl");
            oneOverOutputBoost.Init("velto_OneOverOutputBoost");
            maxOutputValue.Init("velto_MaxOutputValue");
            useLinearSpace.Init("velto_UseLinearSpace");
        }
    };
    GIMetaPropertyNames s_GIMetaNames;

    // The render pipeline's own default material kind.
    const int32_t kGIMetaPipelineDefaultMaterial = 0;
    const int kGIMetaRenderTextureARGB32 = 0;
    const int kGIMetaRenderTextureARGBHalf = 2;
    const int kGIMetaReadWriteLinear = 1;
    const int kGIMetaReadWriteSRGB = 2;

    // One {material, sub-mesh} of an entry.
    struct GIMetaDraw
    {
        // Null when the renderer's slot has no material or its id does not resolve;
        // DrawMetaPassEntries then draws the sub-mesh with the fallback material.
        Material* material;
        // Index into the drawn mesh, with the static batch's first sub-mesh already added.
        int32_t subMesh;
    };

    Material* GIMetaMaterialOf(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<Material*>(PPtrResolveInstanceID(instanceID, TYPEOF(Material))) : nullptr;
    }

    Mesh* GIMetaMeshOf(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<Mesh*>(PPtrResolveInstanceID(instanceID, TYPEOF(Mesh))) : nullptr;
    }

    // Gives 0 when there is no runtime shader or it has no sub-shaders. FindLastMetaPass returns
    // -1 in those same cases, so that 0 is never drawn with: the caller replaces the material
    // first.
    int GIMetaActiveSubShader(const Shader* shader)
    {
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? int(runtime->m_ActiveSubShaderIndex) : 0;
    }

    const char* GIMetaObjectName(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
        return object != nullptr ? object->GetName() : "N/A";
    }

    // Does nothing while no global pass context exists. DrawMetaPassEntries relies on this and
    // needs no check of its own before setting its globals.
    void GIMetaSetGlobalVector(const FastPropertyName& name, const Vector4f& value)
    {
        if (ShaderPassContext* context = GetGlobalPassContext())
            context->properties.SetVector(name.index, value, 0);
    }

    void GIMetaSetGlobalFloat(const FastPropertyName& name, float value)
    {
        if (ShaderPassContext* context = GetGlobalPassContext())
            context->properties.SetFloat(name.index, 0, value);
    }

    // The chart map when it covers the image texel for texel; a map of another size would be read
    // out of its bounds, so dilation then works as without one.
    const int32_t* GIMetaChartGrid(const GIChartIndexMap* chartMap, int width, int height)
    {
        // The map is compared with the full render size, because dilation runs before any halving.
        // A map made for the halved size is therefore ignored.
        if (chartMap == nullptr || chartMap->grid == nullptr || chartMap->width != width || chartMap->height != height)
            return nullptr;
        return chartMap->grid;
    }

    // One dilation pass over texels of four channels: covered texels (alpha non-zero) are copied; an
    // uncovered one with covered neighbours (within its chart) takes their alpha-weighted colour and
    // their mean alpha; one without keeps what the target held.
    template<class Texel>
    void GIMetaDilate(const std::vector<Texel>& source, std::vector<Texel>& target, int width, int height, const int32_t* charts)
    {
        // Reads only source and writes only target, so one pass grows coverage by exactly one
        // texel whatever the scan order. Working in place would let freshly filled texels feed
        // their neighbours in the same pass.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t center = size_t(y) * size_t(width) + size_t(x);
                if (Texel::Alpha(source[center]) != 0.0f)
                {
                    target[center] = source[center];
                    continue;
                }
                float count = 0.0f, alphaSum = 0.0f, colorSum[3] = {0.0f, 0.0f, 0.0f};
                // The 3 × 3 window is clipped at the image border, so a corner texel looks at four
                // texels, itself included. The centre adds nothing, since its alpha is zero here.
                for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                    {
                        const size_t index = size_t(ny) * size_t(width) + size_t(nx);
                        // Neighbouring charts can lie side by side in the atlas without being
                        // neighbours on the surface, so colour must not bleed from one into the
                        // other.
                        if (charts != nullptr && charts[index] != charts[center])
                            continue;
                        const float a = Texel::Alpha(source[index]);
                        if (a == 0.0f)
                            continue;
                        count += 1.0f;
                        // Weighting by alpha makes weakly covered neighbours count less. With
                        // neighbours of alpha 1.0 and red 1.0, and alpha 0.5 and red 0.4, alphaSum
                        // is 1.5 and colorSum 1.2: the texel gets red 0.8 and alpha 0.75.
                        alphaSum += a;
                        for (int c = 0; c < 3; ++c)
                            colorSum[c] += a * Texel::Channel(source[index], c);
                    }
                // count holds whole numbers, so this means at least one covered neighbour and
                // keeps Make from dividing by zero. A texel skipped here was uncovered in the
                // older buffer too, because covered texels are always copied on.
                if (count > 0.5f)
                    target[center] = Texel::Make(colorSum, alphaSum, count);
            }
    }

    struct GIMetaByteTexel
    {
        // Alpha must be the last byte, as it decides coverage. An image read back as ARGB has to
        // pass through SwapARGBToRGBA before it is treated as these texels.
        uint8_t rgba[4];
        static float Alpha(const GIMetaByteTexel& t) { return t.rgba[3] / 255.0f; }
        static float Channel(const GIMetaByteTexel& t, int c) { return t.rgba[c] / 255.0f; }
        // Needs a non-zero alphaSum and count. The weighted mean of values up to 1 stays within
        // the byte range; the conversion truncates, so a mean alpha of 0.75 (191.25) is stored as
        // 191.
        static GIMetaByteTexel Make(const float (&colorSum)[3], float alphaSum, float count)
        {
            GIMetaByteTexel t;
            for (int c = 0; c < 3; ++c)
                t.rgba[c] = uint8_t(colorSum[c] / alphaSum * 255.0f);
            t.rgba[3] = uint8_t(alphaSum / count * 255.0f);
            return t;
        }
    };

    struct GIMetaHalfTexel
    {
        uint16_t rgba[4];
        static float Alpha(const GIMetaHalfTexel& t) { return HalfToFloat(t.rgba[3]); }
        static float Channel(const GIMetaHalfTexel& t, int c) { return HalfToFloat(t.rgba[c]); }
        // Nothing is clamped to 1, so emission brighter than 1 keeps its strength through
        // dilation.
        static GIMetaHalfTexel Make(const float (&colorSum)[3], float alphaSum, float count)
        {
            GIMetaHalfTexel t;
            for (int c = 0; c < 3; ++c)
                t.rgba[c] = FloatToHalf(colorSum[c] / alphaSum);
            t.rgba[3] = FloatToHalf(alphaSum / count);
            return t;
        }
    };

    // Each output texel is the mean of its 2 × 2 source block; rows are packed at the halved width.
    void GIMetaDownsample(std::vector<GIMetaByteTexel>& texels, int width, int height)
    {
        // Works in place: each result is written at or before the first texel of its own block,
        // and later blocks start further on, so no unread texel is overwritten. In a 4 × 4 image
        // the last result goes to index 3 and is read from 10, 11, 14 and 15. An odd last row or
        // column is dropped: width 5 becomes 2.
        const int halfWidth = width / 2, halfHeight = height / 2;
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
            {
                const GIMetaByteTexel* block[4] = {&texels[size_t(2 * y) * width + 2 * x], &texels[size_t(2 * y) * width + 2 * x + 1],
                                                   &texels[size_t(2 * y + 1) * width + 2 * x], &texels[size_t(2 * y + 1) * width + 2 * x + 1]};
                GIMetaByteTexel out;
                // The sum is taken as unsigned, up to 1020, and divided with truncation: 255, 255,
                // 0, 0 gives 127. Colour is not weighted by alpha, so uncovered texels pull the
                // mean towards their own colour. That is why dilation fills chart borders first.
                for (int c = 0; c < 4; ++c)
                    out.rgba[c] = uint8_t((unsigned(block[0]->rgba[c]) + block[1]->rgba[c] + block[2]->rgba[c] + block[3]->rgba[c]) / 4u);
                texels[size_t(y) * halfWidth + x] = out;
            }
    }

    void GIMetaDownsample(std::vector<GIMetaHalfTexel>& texels, int width, int height)
    {
        const int halfWidth = width / 2, halfHeight = height / 2;
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
            {
                // Same in-place scheme as the byte version, but the bits of half floats cannot be
                // averaged as integers, so each channel goes through float and back.
                const GIMetaHalfTexel* block[4] = {&texels[size_t(2 * y) * width + 2 * x], &texels[size_t(2 * y) * width + 2 * x + 1],
                                                   &texels[size_t(2 * y + 1) * width + 2 * x], &texels[size_t(2 * y + 1) * width + 2 * x + 1]};
                GIMetaHalfTexel out;
                for (int c = 0; c < 4; ++c)
                    out.rgba[c] = FloatToHalf((HalfToFloat(block[0]->rgba[c]) + HalfToFloat(block[1]->rgba[c]) + HalfToFloat(block[2]->rgba[c]) +
                                               HalfToFloat(block[3]->rgba[c])) *
                                              0.25f);
                texels[size_t(y) * halfWidth + x] = out;
            }
    }

    template<class Texel>
    void GIMetaDilateAndDownsample(const ImageReference& image, int halvings, int dilationPasses, uint8_t* destination, const GIChartIndexMap* chartMap)
    {
        // An empty image or a null destination ends the call with nothing written, and the caller
        // is not told.
        int width = image.GetWidth(), height = image.GetHeight();
        if (destination == nullptr || width <= 0 || height <= 0 || image.GetImageData() == nullptr)
            return;
        const size_t count = size_t(width) * size_t(height);
        std::vector<Texel> first(count), second(count);
        std::memset(static_cast<void*>(first.data()), 0, count * sizeof(Texel));
        // GIMetaDilate leaves isolated uncovered texels of its target alone, so the second buffer
        // has to start at zero: after the first pass those texels show whatever it held.
        std::memset(static_cast<void*>(second.data()), 0, count * sizeof(Texel));
        // Rows are copied one at a time because the image's row stride may be larger than its
        // texels need, while the working buffers are tightly packed.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<void*>(&first[size_t(y) * width]), image.GetImageData() + size_t(y) * size_t(image.GetRowBytes()),
                        size_t(width) * sizeof(Texel));
        const int32_t* charts = GIMetaChartGrid(chartMap, width, height);
        // After each swap, first holds the newest result, so it is the right buffer to go on with
        // for any number of passes, zero included.
        for (int pass = 0; pass < dilationPasses; ++pass)
        {
            GIMetaDilate(first, second, width, height, charts);
            std::swap(first, second);
        }
        // Stops early once a side reaches 0, in which case nothing is copied out below.
        for (int halving = 0; halving < halvings && width > 0 && height > 0; ++halving)
        {
            GIMetaDownsample(first, width, height);
            width /= 2;
            height /= 2;
        }
        // destination must hold the reduced size, tightly packed. A 64 × 32 image halved twice
        // leaves 16 × 8 texels: 512 bytes as byte texels, 1024 as half texels.
        std::memcpy(destination, first.data(), size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * sizeof(Texel));
    }

    // Copies the read-back image to destination, finished (dilated and halved) when asked.
    template<class Texel>
    void GIMetaFinishImage(const ImageReference& image, uint8_t* destination, int halvings, int dilationPasses, bool finish, const GIChartIndexMap* chartMap)
    {
        // The flag also decides how large destination must be. Without it, halvings and
        // dilationPasses are ignored and the full render size is written in packed rows: 64 × 32
        // byte texels take 8192 bytes.
        if (finish)
        {
            GIMetaDilateAndDownsample<Texel>(image, halvings, dilationPasses, destination, chartMap);
            return;
        }
        const size_t rowBytes = size_t(image.GetWidth()) * sizeof(Texel);
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memcpy(destination + size_t(y) * rowBytes, image.GetImageData() + size_t(y) * size_t(image.GetRowBytes()), rowBytes);
    }

    // Renders into a temporary CPU image and then finishes it into destination. Every path that
    // returns false leaves destination untouched, so a caller can keep its earlier contents.
    bool GIMetaRender(int passKind, int renderWidth, int renderHeight, const MetaPassEntry* entries, size_t entryCount, uint8_t* destination, int halvings,
                      int dilationPasses, uint32_t flags, bool finish, const GIChartIndexMap* chartMap)
    {
        if (renderWidth <= 0 || renderHeight <= 0 || destination == nullptr || halvings < 0)
            return false;
        // The image format and texel type come from the flags, while RenderMetaPassImage picks the
        // target format from passKind, so the two arguments need to agree: emission flags go with
        // the emission kind.
        const bool emissive = (flags & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0;
        Image image(renderWidth, renderHeight, emissive ? kTexFormatRGBAHalf : kTexFormatARGB32);
        if (image.GetImageData() == nullptr)
            return false;
        // Albedo comes back in ARGB order, and the swap requested here moves alpha to the last
        // byte, where the dilation looks for coverage.
        if (!RenderMetaPassImage(passKind, entries, entryCount, flags, image, passKind == kMetaPassKindAlbedo))
            return false;
        if (emissive)
            GIMetaFinishImage<GIMetaHalfTexel>(image, destination, halvings, dilationPasses, finish, chartMap);
        else
            GIMetaFinishImage<GIMetaByteTexel>(image, destination, halvings, dilationPasses, finish, chartMap);
        return true;
    }
}

// Refuses the null renderer as well as an absent device, and logs an error for both.
// RenderEmission has no such message: without a device it just returns false from
// RenderMetaPassImage.
bool RenderAlbedo(int renderWidth, int renderHeight, const MetaPassEntry* entries, size_t entryCount, uint8_t* destination, int halvings,
                  int dilationPasses, uint32_t flags, bool finish, const GIChartIndexMap* chartMap)
{
    GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevicePointer() : nullptr;
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return GIMetaRender(kMetaPassKindAlbedo, renderWidth, renderHeight, entries, entryCount, destination, halvings, dilationPasses, flags, finish,
                        chartMap);
}

bool RenderEmission(int renderWidth, int renderHeight, const MetaPassEntry* entries, size_t entryCount, uint8_t* destination, int halvings,
                    int dilationPasses, uint32_t flags, bool finish, const GIChartIndexMap* chartMap)
{
    return GIMetaRender(kMetaPassKindEmission, renderWidth, renderHeight, entries, entryCount, destination, halvings, dilationPasses, flags, finish,
                        chartMap);
}

// Draws the entries into a pooled target and reads it back into image, whose size sets the
// target's size. The device state changed on the way is put back afterwards, except that the
// active render texture ends as null, not as the one active before. Fails before touching the
// device when there is no pool, device or target.
bool RenderMetaPassImage(int passKind, const MetaPassEntry* entries, size_t entryCount, uint32_t flags, ImageReference& image, bool swapToRGBA)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    GfxDevice* devicePointer = IsGfxDeviceCreated() ? GetGfxDevicePointer() : nullptr;
    if (pool == nullptr || devicePointer == nullptr)
        return false;
    const bool albedo = passKind == kMetaPassKindAlbedo;
    const int width = image.GetWidth(), height = image.GetHeight();
    // Albedo is stored in 8 bits through an sRGB target, which spends its precision on dark tones.
    // Emission uses a linear half-float target, so values above 1 survive.
    RenderTexture* target = pool->GetTempBuffer(width, height, 0, albedo ? kGIMetaRenderTextureARGB32 : kGIMetaRenderTextureARGBHalf, 0,
                                                albedo ? kGIMetaReadWriteSRGB : kGIMetaReadWriteLinear, 1, 0);
    if (target == nullptr)
        return false;

    GfxDevice& device = *devicePointer;
    // A frame is opened only when none is running and closed again below under the same condition,
    // so the function can be called both inside and outside a frame.
    const bool beganFrame = !device.GetRenderState().insideFrame;
    if (beganFrame)
        device.BeginFrame();

    const bool savedSRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(albedo);
    (void)RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Dilation reads alpha as coverage. For albedo, texels that no triangle touches start at 0 and
    // can be filled from neighbours; for emission they start at 1 and so count as covered black,
    // which dilation copies unchanged.
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, albedo ? 0.0f : 1.0f};
    device.Clear(7, clearColor, 1.0f, 0);

    // Kept as copies, because the setters below and the per-object world matrix in
    // DrawMetaPassEntries replace the device's own values.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const bool savedInvert = device.GetRenderState().invertProjection;
    Matrix4x4f projection;
    // Maps the unit square onto the whole target, so a position in 0 to 1 atlas coordinates lands
    // on its texel at any render size.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetInvertProjectionMatrix(false);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    device.UpdateViewProjectionMatrix();

    DrawMetaPassEntries(flags, entries, entryCount, passKind);
    // The wireframe pass rasterises the triangles' edges, so thin or tiny triangles still mark texels.
    const bool savedWireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawMetaPassEntries(flags, entries, entryCount, passKind);
    device.SetWireframe(savedWireframe);

    // Must happen while the target is still active and before it goes back to the pool. The result
    // is only kept here and returned at the end, so a failed read-back still restores the device
    // state.
    const bool readBack = device.ReadbackImage(image, 0, 0, width, height, 0, 0);

    device.SetSRGBWrite(savedSRGBWrite);
    device.SetInvertProjectionMatrix(savedInvert);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    if (swapToRGBA)
        SwapARGBToRGBA(image);
    (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    return readBack;
}

// Draws every entry once with the current target and matrices. RenderMetaPassImage calls it twice,
// solid and then wireframe, so it sets its shader globals on each call and keeps no state between
// calls.
void DrawMetaPassEntries(uint32_t flags, const MetaPassEntry* entries, size_t entryCount, int passKind)
{
    s_GIMetaNames.Init();
    Material* fallback = GetDefaultMaterial();
    int32_t fallbackPass = FindLastMetaPass(fallback);
    // The render pipeline's default material may lack a meta pass; the built-in standard material
    // is then tried. If that has none either, fallbackPass stays -1 and slots needing the fallback
    // are logged and skipped.
    if (fallbackPass < 0)
    {
        fallback = Material::GetDefaultStandard();
        fallbackPass = FindLastMetaPass(fallback);
    }
    const int fallbackSubShader = fallback != nullptr ? GIMetaActiveSubShader(fallback->GetShaderPtr()) : 0;

    GIMetaSetGlobalVector(s_GIMetaNames.vertexControl, (flags & kMetaPassVertexControlFirst) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // The albedo kind turns albedo output on even without the flag, whereas emission output
    // depends on the flags alone.
    const float albedoOutput = (flags & kMetaPassAlbedo) != 0 || passKind == kMetaPassKindAlbedo ? 1.0f : 0.0f;
    const float emissionOutput = (flags & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0 ? 1.0f : 0.0f;
    GIMetaSetGlobalVector(s_GIMetaNames.fragmentControl, Vector4f(albedoOutput, emissionOutput, 0, 0));
    GIMetaSetGlobalFloat(s_GIMetaNames.oneOverOutputBoost, 1.0f / GetGISettings().m_AlbedoBoost);
    GIMetaSetGlobalFloat(s_GIMetaNames.maxOutputValue, 0.97f);
    GIMetaSetGlobalFloat(s_GIMetaNames.useLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    GfxDevice& device = GetGfxDevice();
    // Without a context, SetPass cannot run: every draw that gets that far reports an error and is
    // skipped.
    ShaderPassContext* context = GetGlobalPassContext();
    std::vector<GIMetaDraw> draws;
    for (size_t e = 0; entries != nullptr && e < entryCount; ++e)
    {
        const MetaPassEntry& entry = entries[e];
        draws.clear();
        Matrix4x4f world = Matrix4x4f::identity;
        Mesh* mesh = nullptr;
        Mesh* additionalStreams = nullptr;
        ShaderPropertySheet* customProperties = nullptr;
        // An id that is not a loaded MeshRenderer leaves mesh null, and the entry is skipped
        // silently below.
        if (MeshRenderer* renderer = FindLoadedMeshRenderer(entry.instanceID))
        {
            // A statically batched renderer draws its part of the batch root's combined mesh.
            world = renderer->GetSourceTransform().GetLocalToWorldMatrix();
            const BaseRendererData& data = renderer->GetRendererData();
            const int firstSubMesh = data.staticBatchFirstSubMesh;
            const int subMeshCount = data.staticBatchSubMeshCount;
            for (int i = 0; i < renderer->GetMaterialCount(); ++i)
            {
                // A batched renderer may have more materials than sub-meshes; the extra ones draw
                // its last sub-mesh again, not the next object's part of the combined mesh. With
                // first sub-mesh 10, two sub-meshes and three materials, the draws use 10, 11 and
                // 11. A count of 0 turns the limit off.
                const int j = subMeshCount != 0 && i >= subMeshCount ? subMeshCount - 1 : i;
                draws.push_back({GIMetaMaterialOf(renderer->GetMaterial(i)), int32_t(firstSubMesh + j)});
            }
            mesh = renderer->GetCachedMesh() != nullptr ? renderer->GetCachedMesh() : GIMetaMeshOf(renderer->GetSharedMeshID());
            additionalStreams = renderer->GetCachedAdditionalVertexStreams() != nullptr ? renderer->GetCachedAdditionalVertexStreams()
                                                                                         : GIMetaMeshOf(renderer->GetAdditionalVertexStreamsID());
            customProperties = renderer->GetCustomProperties();
        }
        if (mesh == nullptr || draws.empty())
            continue;

        // Places this object's charts in the atlas. It has to be set before the object's draws, or
        // they would land in the previous entry's region.
        SetGIObjectScaleOffset(Vector4f(entry.atlasScaleOffset[0], entry.atlasScaleOffset[1], entry.atlasScaleOffset[2], entry.atlasScaleOffset[3]));
        for (const GIMetaDraw& draw : draws)
        {
            Material* material = draw.material;
            int32_t pass = FindLastMetaPass(material);
            int subShader = material != nullptr ? GIMetaActiveSubShader(material->GetShaderPtr()) : 0;
            if (material == nullptr || pass < 0)
            {
                // Material, pass and sub-shader are replaced together, since a pass index only has
                // meaning within its own shader's sub-shader.
                material = fallback;
                pass = fallbackPass;
                subShader = fallbackSubShader;
            }
            if (material == nullptr || pass == -1)
            {
                // Names draw.material, the slot's own material, because material already points to
                // the fallback here.
                LogPrintf("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                          draw.material != nullptr ? draw.material->GetName() : "N/A", GIMetaObjectName(entry.instanceID));
                continue;
            }
            // Only emission is filtered: a draw stays when its material has a kind of emission
            // that the flags ask for. The test uses the material actually drawn, so a slot without
            // a meta pass is judged by the fallback's flags.
            if (passKind == kMetaPassKindEmission &&
                !(((flags & kMetaPassRealtimeEmission) != 0 && HasRealtimeEmission(*material)) || ((flags & kMetaPassBakedEmission) != 0 && HasBakedEmission(*material))))
                continue;
            // The result is the set of vertex channels the pass needs, which selects the mesh
            // streams below; -1 means failure.
            const int channels = context != nullptr ? material->SetPass(pass, *context, subShader) : -1;
            if (channels == -1)
            {
                const core::string message = core::string("GI: Setting up material '") + material->GetName() +
                                             "' failed. Does your shader have compilation errors? Object '" + GIMetaObjectName(entry.instanceID) +
                                             "' will not be affecting GI.";
                ErrorStringObject(message.c_str(), entry.instanceID);
                continue;
            }
            // Repeated for each draw after SetPass, which has just put the material's own state in
            // place.
            if (customProperties != nullptr)
                device.SetShaderPropertiesShared(*customProperties);
            device.SetWorldMatrix(world);
            MeshDrawBuffers extra;
            const bool hasExtra = additionalStreams != nullptr && additionalStreams->GetMeshBuffers(extra, uint32_t(channels));
            DrawMeshRaw(uint32_t(channels), *mesh, draw.subMesh, hasExtra ? &extra : nullptr);
        }
    }

    // No path in the loop returns early, so the two control vectors are always cleared, and later
    // drawing does not inherit this call's output selection.
    GIMetaSetGlobalVector(s_GIMetaNames.vertexControl, Vector4f(0, 0, 0, 0));
    GIMetaSetGlobalVector(s_GIMetaNames.fragmentControl, Vector4f(0, 0, 0, 0));
}

// Searches from the end, so the last meta pass wins when there are several. The index counts
// within the active sub-shader and must be used with that one; -1 means no shader, no sub-shaders
// or no meta pass.
int32_t FindLastMetaPass(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShaderPtr() : nullptr;
    const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() <= 0)
        return -1;
    const int active = std::clamp(int(runtime->m_ActiveSubShaderIndex), 0, runtime->GetSubShaderCount() - 1);
    const Prism::SubShader& sub = runtime->GetSubShader(active);
    for (int pass = sub.GetPassCount() - 1; pass >= 0; --pass)
        if (sub.GetPass(pass)->m_PassType == kPassMeta)
            return pass;
    return -1;
}

Material* GetDefaultMaterial()
{
    const SettingsServices& services = GetSettingsServices();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // Falls through to the standard material when no pipeline is set, the service is not
    // registered, or the returned id does not resolve to a material.
    if (graphics != nullptr && graphics->GetRenderPipeline() != 0 && services.getRenderPipelineDefaultMaterial != nullptr)
        if (Material* material = GIMetaMaterialOf(services.getRenderPipelineDefaultMaterial(graphics->GetRenderPipeline(), kGIMetaPipelineDefaultMaterial)))
            return material;
    return Material::GetDefaultStandard();
}

MeshRenderer* FindLoadedMeshRenderer(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
    // The type must match exactly, so an object of a derived type is not returned. The cast relies
    // on this check.
    return object != nullptr && object->GetType() == TYPEOF(MeshRenderer) ? static_cast<MeshRenderer*>(object) : nullptr;
}

Object* FindLoadedTerrain(int32_t)
{
    // Without the terrain module there is no terrain service, and no object is a terrain.
    return nullptr;
}

Light* FindLoadedLight(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
    return object != nullptr && object->GetType() == TYPEOF(Light) ? static_cast<Light*>(object) : nullptr;
}

// Needs bit 1 set and bit 4 clear: flags 1 and 3 pass, 5 and 7 do not. Bit 4 switches off baked
// emission in the same way, whatever the other bits say.
bool HasRealtimeEmission(const Material& material) { return (material.GetLightmapFlags() & 5u) == 1u; }

// Bit 2 set and bit 4 clear: flags 2 and 3 pass, 6 does not. A material with flags 3 has both
// kinds of emission.
bool HasBakedEmission(const Material& material) { return (material.GetLightmapFlags() & 6u) == 2u; }

// The image's format is not checked: it must have four bytes per texel with alpha last.
void DilateAndDownsampleRGBA8(const ImageReference& image, int halvings, int dilationPasses, uint8_t* destination, const GIChartIndexMap* chartMap)
{
    GIMetaDilateAndDownsample<GIMetaByteTexel>(image, halvings, dilationPasses, destination, chartMap);
}

// The image must hold four half floats per texel, eight bytes; a smaller format would be read past
// the end of its rows.
void DilateAndDownsampleRGBAHalf(const ImageReference& image, int halvings, int dilationPasses, uint8_t* destination, const GIChartIndexMap* chartMap)
{
    GIMetaDilateAndDownsample<GIMetaHalfTexel>(image, halvings, dilationPasses, destination, chartMap);
}

// Rotates the bytes of each texel in place, so 255, 10, 20, 30 becomes 10, 20, 30, 255. It is not
// its own inverse: a second call would scramble the channels, so it must run once per read-back.
// Only for four-byte texels; any row padding is left alone.
void SwapARGBToRGBA(ImageReference& image)
{
    if (image.GetImageData() == nullptr || image.GetWidth() <= 0)
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t* texel = row + size_t(x) * 4;
            // Saved first, because the next line overwrites its byte.
            const uint8_t alpha = texel[0];
            texel[0] = texel[1];
            texel[1] = texel[2];
            texel[2] = texel[3];
            texel[3] = alpha;
        }
    }
}
