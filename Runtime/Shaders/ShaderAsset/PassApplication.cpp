// Applying a runtime shader's pass: normal passes through their render state, grab passes through a
// camera render's grab cache or directly; and the grab textures those passes share.
#include "Runtime/Shaders/ShaderAsset/PassApplication.h"

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderAsset/GrabPassCache.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    // Pairs a property name index with the pooled texture that holds its grab. The list is
    // searched linearly and holds one entry per name, because AcquireGrabTexture adds a name after
    // failing to find it.
    struct NamedGrabTexture
    {
        int32_t name;
        GrabTexture* texture;
    };
    // The default grab texture and this frame's named ones.
    GrabTexture* s_DefaultGrabTexture = nullptr;
    // These lists, not the caches, hold the textures taken from the pool. A cache entry borrows
    // the surface, and ReleaseGrabTextures is what returns the textures.
    std::vector<NamedGrabTexture> s_NamedGrabTextures;

    int32_t GrabTextureName(const Prism::Pass& pass, bool& outDefault)
    {
        // An index of -1 means that the pass names no texture. A pass that spells out the default
        // name itself has a real index, so it is treated as a named grab and shared as such.
        const int32_t name = pass.m_GrabTextureName.index;
        outDefault = name == -1;
        if (!outDefault)
            return name;
        return ShaderPropertyNameToID("_GrabTexture");
    }

    void ReleaseToPool(GrabTexture* texture)
    {
        if (texture == nullptr)
            return;
        // The services are function pointers that may be unset; without a release function the
        // texture is simply dropped from the lists here.
        if (void (*release)(GrabTexture*) = GetShaderAssetServices().releaseTemporaryGrabTexture)
            release(texture);
    }

    // A grab texture for the name: the default one is taken anew (the previous one returned to the
    // pool), a named one found in this frame's list is used as it is. A texture taken anew is filled
    // from the active render target when `grab` is set.
    GrabTexture* AcquireGrabTexture(const GrabTargetDescription& target, int32_t name, bool isDefault, bool grab, GfxDevice* device, bool& outReused)
    {
        // Stays false unless the named search below succeeds, which tells Prepare whether the
        // texture was taken for this request or earlier in the frame.
        outReused = false;
        int32_t rect[4];
        const GrabTextureDescriptor descriptor = ComputeGrabTextureDescriptor(target, rect);
        GrabTexture* (*take)(const GrabTextureDescriptor&) = GetShaderAssetServices().getTemporaryGrabTexture;
        GrabTexture* texture = nullptr;
        if (isDefault)
        {
            // The old texture goes back before the new one is requested, so the pool may hand the
            // same one out again. Clearing the pointer at once keeps it from being returned twice
            // should the request fail.
            ReleaseToPool(s_DefaultGrabTexture);
            s_DefaultGrabTexture = nullptr;
            texture = take != nullptr ? take(descriptor) : nullptr;
            s_DefaultGrabTexture = texture;
        }
        else
        {
            for (const NamedGrabTexture& named : s_NamedGrabTextures)
            {
                // A hit returns before the copy at the end, so a cacheless grab of a name already
                // in the list keeps the contents of the earlier grab. The descriptor of the
                // present target is not compared, so the texture may have another size than this
                // camera would ask for.
                if (named.name == name)
                {
                    outReused = true;
                    return named.texture;
                }
            }
            texture = take != nullptr ? take(descriptor) : nullptr;
            // A failed request is not remembered, so the next pass with this name tries again.
            if (texture != nullptr)
                s_NamedGrabTextures.push_back(NamedGrabTexture{name, texture});
        }
        // Prepare passes grab as false and leaves the copy to Apply, which runs when the target
        // has been drawn up to the grab pass. A texture without a colour surface is returned
        // uncopied.
        if (texture != nullptr && grab && device != nullptr && texture->colorSurface != nullptr)
            device->GrabIntoRenderTexture(texture->colorSurface, nullptr, rect[0], rect[1], rect[2], rect[3]);
        return texture;
    }

    // The first pass of the error shader's active subshader gives the programs a pass draws with
    // when its own cannot.
    void GetErrorShaderPrograms(Prism::Program* outPrograms[kShaderStageSlotCount])
    {
        // Cleared first, so that each early return below leaves a full array of nulls rather than
        // indeterminate pointers.
        for (int s = 0; s < kShaderStageSlotCount; ++s)
            outPrograms[s] = nullptr;
        const Prism::RuntimeShader* error = Shader::GetDefaultRuntimeShader();
        if (error == nullptr || error->GetSubShaderCount() == 0)
            return;
        const Prism::SubShader& sub = error->GetActiveSubShader();
        if (sub.GetPassCount() == 0)
            return;
        // The pointers are borrowed from the error shader's pass; no reference is added, so they
        // are meant for immediate use.
        for (int s = 0; s < kShaderStageSlotCount; ++s)
            outPrograms[s] = sub.GetPass(0)->m_State.GetProgram(s);
    }
}

GrabTextureDescriptor ComputeGrabTextureDescriptor(const GrabTargetDescription& target, int32_t outRect[4])
{
    GrabTextureDescriptor descriptor;
    if (target.renderTexture)
    {
        outRect[0] = outRect[1] = 0;
        outRect[2] = target.textureWidth;
        outRect[3] = target.textureHeight;
        descriptor.antiAliasing = target.antiAliasing;
        descriptor.dimension = target.dimension;
    }
    else
    {
        // Rounds to the nearest pixel, halves away from zero: a width of 639.5 gives 640.
        for (int i = 0; i < 4; ++i)
            outRect[i] = int32_t(std::lround(target.pixelRect[i]));
        descriptor.antiAliasing = 1;
        descriptor.dimension = 2;
    }
    // A target without a positive size leaves the descriptor's own default size in place, while
    // outRect still reports the size that was computed.
    if (outRect[2] > 0 && outRect[3] > 0)
    {
        descriptor.width = outRect[2];
        descriptor.height = outRect[3];
    }
    descriptor.colorFormat = target.colorFormat;
    // Both the target's sRGB setting and the device's support are needed for the first value;
    // otherwise the second is used.
    descriptor.creationFlags = target.sRGB && GetGraphicsCaps().hasSRGBReadWrite ? 1158u : 134u;
    return descriptor;
}

GrabPassCache::GrabPassCache(MemLabelId label) : m_Label(label) {}

GrabPassCache::~GrabPassCache() { Clear(); }

void GrabPassCache::Clear()
{
    // Releases the property sheets alone. The textures stay with the lists at the top of the file,
    // because other camera renders of the frame may share the named ones.
    for (auto& entry : m_Entries)
        if (entry.second.properties != nullptr)
            entry.second.properties->Release();
    m_Entries.clear();
}

const GrabPassCache::Entry* GrabPassCache::Find(int32_t name) const
{
    auto found = m_Entries.find(name);
    return found != m_Entries.end() ? &found->second : nullptr;
}

bool GrabPassCache::Prepare(const Prism::Pass& pass, const GrabTargetDescription& camera)
{
    bool isDefault = false;
    const int32_t name = GrabTextureName(pass, isDefault);
    // A second grab pass with the same name finds the first one's entry, so several default grabs
    // in one camera render share one texture and Apply refills it for each.
    if (m_Entries.find(name) != m_Entries.end())
        return true;
    bool reused = false;
    GrabTexture* texture = AcquireGrabTexture(camera, name, isDefault, false, nullptr, reused);
    // A texture without a colour surface gets no entry, so Apply will later find nothing and leave
    // the context untouched. The texture itself remains in the lists until they are released.
    if (texture == nullptr || texture->colorSurface == nullptr)
        return false;

    Entry entry;
    entry.surface = texture->colorSurface;
    entry.textureWidth = texture->width;
    entry.textureHeight = texture->height;
    if (camera.renderTexture)
    {
        entry.rect[0] = entry.rect[1] = 0;
        entry.rect[2] = camera.textureWidth;
        entry.rect[3] = camera.textureHeight;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            entry.rect[i] = int32_t(std::lround(camera.pixelRect[i]));
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        // A rectangle starting left of or below the target loses the part outside: x = -10 with
        // width 100 becomes x = 0 with width 90.
        if (entry.rect[axis] < 0)
        {
            entry.rect[axis + 2] += entry.rect[axis];
            entry.rect[axis] = 0;
        }
    }
    // A named texture reused from another camera can be smaller than this target. With a target
    // 1920 wide and a texture 1280 wide, 1280 columns are copied, so the copy stays within the
    // texture.
    if (entry.rect[2] > texture->width)
        entry.rect[2] = texture->width;
    if (entry.rect[3] > texture->height)
        entry.rect[3] = texture->height;
    entry.flags = (isDefault ? kEntryDefaultName : 0u) | (reused ? kEntryReusedTexture : 0u);
    entry.properties = VELTO_NEW(ShaderPropertySheet, m_Label, m_Label);
    const ShaderTexturePropertyNames names(name);
    entry.properties->SetTexture(names, texture->texture);
    m_Entries.emplace(name, entry);
    // Published before anything has been copied, so the name already resolves while the rest of
    // the camera's drawing is prepared.
    if (ShaderPassContext* global = GetGlobalPassContext())
        global->properties.CopyTextureFrom(names, *entry.properties);
    return true;
}

void GrabPassCache::Apply(const Prism::Pass& pass, ShaderPassContext& context, GfxDevice& device)
{
    bool isDefault = false;
    const int32_t name = GrabTextureName(pass, isDefault);
    auto found = m_Entries.find(name);
    // Prepare has to have succeeded for this name earlier; otherwise nothing is copied or
    // published.
    if (found == m_Entries.end())
        return;
    Entry& entry = found->second;
    // A default entry passes this test each time and a named one until its first copy. A named
    // texture reused from an earlier camera is therefore still copied once for this cache.
    if (!(entry.flags & kEntryGrabbed) || (entry.flags & kEntryDefaultName))
    {
        device.GrabIntoRenderTexture(entry.surface, nullptr, entry.rect[0], entry.rect[1], entry.rect[2], entry.rect[3]);
        entry.flags |= kEntryGrabbed;
    }
    // Published even when the copy was skipped, since this context may not be the global one that
    // Prepare filled.
    context.properties.CopyTextureFrom(ShaderTexturePropertyNames(name), *entry.properties);
}

void GrabIntoPassContext(const Prism::Pass& pass, ShaderPassContext& context, GfxDevice& device)
{
    bool (*currentTarget)(GrabTargetDescription&) = GetShaderAssetServices().getCurrentGrabTarget;
    GrabTargetDescription target;
    if (currentTarget == nullptr || !currentTarget(target))
        return;
    bool isDefault = false;
    const int32_t name = GrabTextureName(pass, isDefault);
    bool reused = false;
    // When no texture can be had, the context keeps whatever it held under the name.
    if (GrabTexture* texture = AcquireGrabTexture(target, name, isDefault, true, &device, reused))
        context.properties.SetTexture(ShaderTexturePropertyNames(name), texture->texture);
}

// Cache entries prepared before this call still point at the surfaces returned here, so they must
// not be applied afterwards.
void ReleaseGrabTextures()
{
    ReleaseToPool(s_DefaultGrabTexture);
    s_DefaultGrabTexture = nullptr;
    for (const NamedGrabTexture& named : s_NamedGrabTextures)
        ReleaseToPool(named.texture);
    s_NamedGrabTextures.clear();
}

namespace Prism
{
    // Returns the channels reported by the state application, or -1 for a grab pass, which draws
    // nothing and therefore reads none. A failed program selection does not stop the pass: the
    // error programs are used and the shader is queued for later handling.
    int Pass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* local, ShaderPassContext& context, const Shader* shader, GrabPassCache* grabCache,
                        SubProgram* outPrograms[kShaderStageSlotCount], const RenderStateOverride* stateOverride)
    {
        GfxDevice& device = GetGfxDevice();
        if (m_Kind == kPassKindGrab)
        {
            device.AddSetPassCallStat();
            if (grabCache != nullptr)
                grabCache->Apply(*this, context, device);
            else
                GrabIntoPassContext(*this, context, device);
            // Callers may reuse the array from pass to pass, so the programs of an earlier pass
            // are cleared.
            if (outPrograms != nullptr)
                for (int s = 0; s < kShaderStageSlotCount; ++s)
                    outPrograms[s] = nullptr;
            return -1;
        }
        Program* errorPrograms[kShaderStageSlotCount];
        GetErrorShaderPrograms(errorPrograms);
        SubProgramSelection selection = kSelectionChosen;
        const int channels = ApplyPassState(device, m_State, stateKey, local, context, errorPrograms, outPrograms, stateOverride, &selection);
        // The two outcomes go to different queues: a recheck follows a variant that failed during
        // selection, the other an error path taken without any such failure.
        if (selection == kSelectionErrorRecheck)
            Shader::QueueForSubShaderRecheck(shader);
        else if (selection == kSelectionErrorShader)
            Shader::QueueForErrorShader(shader);
        return channels;
    }
}

int ApplyClearShaderPass(int passIndex, const ShaderPropertySheet* properties)
{
    const Shader* clear = Shader::GetClearShader();
    const Prism::RuntimeShader* runtime = clear != nullptr ? clear->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    const Prism::SubShader& sub = runtime->GetActiveSubShader();
    // The index is checked against the same eight that the pass count must equal, so GetPass stays
    // in range.
    if (sub.GetPassCount() != 8 || passIndex < 0 || passIndex >= 8)
        return -1;
    ShaderPassContext* global = GetGlobalPassContext();
    if (global == nullptr)
        return -1;
    // State key 0 is also what ComputeStateKey returns for a shader whose states depend on no
    // properties.
    return sub.GetPass(passIndex)->ApplyPass(0, properties, *global, clear, nullptr, nullptr, nullptr);
}
