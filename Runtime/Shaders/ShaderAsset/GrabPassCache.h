#pragma once
// Grab passes copy the current render target into a temporary texture and publish it under a
// property name ("_GrabTexture" when the pass names none). Within one camera render the render loops
// keep a GrabPassCache: each grab pass is prepared before drawing and applied from the cache, so the
// default texture is copied at every grab pass and a named texture once per camera render. Named
// textures are also shared by every camera render of the frame until ReleaseGrabTextures. Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"

class GfxDevice;
class ShaderPropertySheet;
struct ShaderPassContext;
namespace Prism
{
    class Pass;
}

// The temporary texture a grab of the target asks for, and the rectangle of the target it copies:
// the render texture's size, or the camera's rounded pixel rectangle on the screen (256 x 256 while
// neither is known).
GrabTextureDescriptor ComputeGrabTextureDescriptor(const GrabTargetDescription& target, int32_t outRect[4]);

class GrabPassCache
{
public:
    enum EntryFlags
    {
        kEntryDefaultName = 1,
        kEntryGrabbed = 2,
        kEntryReusedTexture = 4,
    };
    struct Entry
    {
        // Holds the texture under the entry's name (with its texel size and decode values).
        ShaderPropertySheet* properties = nullptr;
        RenderSurfaceBase* surface = nullptr;
        int32_t rect[4] = {0, 0, 0, 0};
        int32_t textureWidth = 0;
        int32_t textureHeight = 0;
        uint32_t flags = 0;
    };

    explicit GrabPassCache(MemLabelId label);
    ~GrabPassCache();
    GrabPassCache(const GrabPassCache&) = delete;
    GrabPassCache& operator=(const GrabPassCache&) = delete;

    // Makes sure the cache has an entry for the grab texture the pass names, its texture published in
    // the global pass context's sheet. False when no texture (or none with a colour surface) could be
    // had for the camera's target.
    bool Prepare(const Prism::Pass& pass, const GrabTargetDescription& camera);
    // Applies a grab pass from its entry: the active render target is copied into the entry's
    // texture (a named one once per camera render) and the texture published in the context's sheet.
    void Apply(const Prism::Pass& pass, ShaderPassContext& context, GfxDevice& device);
    // Destroys every entry.
    void Clear();

    const Entry* Find(int32_t name) const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    MemLabelId m_Label;
    std::map<int32_t, Entry> m_Entries;
};

// A grab pass applied without a cache: the active render target of the camera rendering now is
// copied into a grab texture published in the context's sheet. Nothing without a camera.
void GrabIntoPassContext(const Prism::Pass& pass, ShaderPassContext& context, GfxDevice& device);

// At the end of a camera's rendering: the default grab texture and this frame's named ones go back to
// the pool.
void ReleaseGrabTextures();
