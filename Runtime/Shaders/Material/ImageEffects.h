#pragma once
// Blits draw one texture into another with a full-screen quad, with one of the built-in copy
// shaders or with any material and pass. Image effects are script callbacks that each read one
// texture and write the next; a camera keeps them in two ordered lists and runs a list through
// pooled temporaries named "ImageEffects Temp".
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class Shader;
class Texture;
struct RenderTextureDescriptor;
struct ShaderPassContext;

// Sets the render texture (null: none) as the material's texture property of the name, with unit
// scale and no offset.
void SetRenderTextureProperty(RenderTexture* texture, int32_t name, Material& material);

// Blit flags: bind the destination as the render target, bind the source as "_MainTex", and hand
// the render-target binding its keep-viewport flag.
enum BlitFlags
{
    kBlitSetRenderTarget = 1,
    kBlitSetMainTexture = 2,
    kBlitKeepViewport = 4,
};

enum
{
    kBlitCopy = 0,
    kBlitCopyDepth = 2,
    kBlitConvertTexture = 3,
    kBlitMaterialCount = 8,
};

// The built-in blit material of the index (made on first use from its shader); null, with an error,
// while the shader cannot be found (the next call looks again).
Material* GetBlitMaterial(int index);
// Forgets the built-in blit materials (engine shutdown).
void ClearBlitMaterials();

// Copies the source into the destination (null: the back buffer). Without a source the rendering
// camera's pixel rectangle (else the destination's size) of the active target is grabbed into the
// destination; source equal to destination draws nothing.
void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, const Vector2f& scale, const Vector2f& offset,
                 bool limitToViewport);
// Draws the source through the material's pass (-1: every pass) into the destination.
void BlitTextureWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material, int pass, int flags,
                             int face, const Vector2f& scale, const Vector2f& offset);
// The drawing core: a pass outside the shader's first sub-shader's passes logs an error and draws
// nothing.
void BlitWithMaterialPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material, Shader& shader,
                            int pass, int flags, int face, const Vector2f& scale, const Vector2f& offset);

// A camera's image effects: the opaque list (kind 0) and the final list (kinds 1 and 2), each
// ordered by kind, then by the owner's component index, then by registration.
struct ImageFilters
{
    std::vector<ImageFilter> opaque;
    std::vector<ImageFilter> final;

    // Replaces an entry of the same owner and callback.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
};

// Run the camera's opaque or final list from its stack's effect source (the final list into the
// stack's destination, the opaque one back into the source) and answer the render texture that is
// the camera's target afterwards (null: the back buffer).
RenderTexture* RenderImageFiltersOpaque(const ImageFilters& filters);
RenderTexture* RenderImageFiltersFinal(const ImageFilters& filters);

// Runs the list from the source to the destination (null: the back buffer) through temporaries.
void DoRenderImageFilters(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, const std::vector<ImageFilter>& list);

// A pooled temporary the size of the rendering camera's target, in the camera colour format of the
// HDR flag; null when none can be had.
RenderTexture* GetImageEffectsTemporary(bool depth, bool hdr, int antiAliasing, bool array);
// A pooled temporary of the descriptor with one sample, no depth and the camera colour format.
RenderTexture* GetImageEffectsTemporaryFromDesc(const RenderTextureDescriptor& desc, bool hdr);
