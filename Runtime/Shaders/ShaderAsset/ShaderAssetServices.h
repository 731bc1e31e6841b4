#pragma once
// What the shader asset layer needs from the layers above it: the camera being rendered, the
// temporary render textures that grab passes copy the render target into, and the materials that
// must hear of shaders whose runtime shader goes away. Each provider fills its
// members once at start-up (copy the current record, set the members, install it). Without a
// provider the member does what its comment names.
#include <cstdint>

class Shader;
class ShaderTextureSource;
struct RenderSurfaceBase;

// The target a camera render draws into, as grab passes see it.
struct GrabTargetDescription
{
    // The camera draws into a render texture of this size (else to the screen).
    bool renderTexture = false;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    // The camera's pixel rectangle: x, y, width, height.
    float pixelRect[4] = {0, 0, 0, 0};
    // Of the render texture (1 and the format for the camera's high-dynamic-range setting on the screen).
    int32_t antiAliasing = 1;
    int32_t colorFormat = 0;
    int32_t dimension = 2;
    // The render texture (or the camera) uses sRGB.
    bool sRGB = false;
};

// The temporary render texture a grab asks for.
struct GrabTextureDescriptor
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t volumeDepth = 1;
    int32_t antiAliasing = 1;
    int32_t colorFormat = 0;
    int32_t depthBufferBits = 0;
    int32_t dimension = 2;
    uint32_t creationFlags = 134;
};

// A temporary render texture handed to a grab.
struct GrabTexture
{
    // What property sheets bind.
    const ShaderTextureSource* texture = nullptr;
    // The surface a grab copies into (the resolved one when anti-aliased); null: nothing can be grabbed.
    RenderSurfaceBase* colorSurface = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

struct ShaderAssetServices
{
    // The target of the camera rendering now; false when no camera renders. Null: no camera renders
    // (a grab pass applied without a grab cache does nothing).
    // Filled by VeltoMaterials.
    bool (*getCurrentGrabTarget)(GrabTargetDescription& out) = nullptr;
    // A temporary render texture of the descriptor from the pool, named "GrabPass Temp", created on
    // the device with its texel size set for render-texture use and bilinear filtering; null when
    // none can be had. Null: grab passes grab nothing.
    // Filled by VeltoMaterials.
    GrabTexture* (*getTemporaryGrabTexture)(const GrabTextureDescriptor& descriptor) = nullptr;
    // Returns a texture getTemporaryGrabTexture gave to the pool. Null: nothing is returned.
    // Filled by VeltoMaterials.
    void (*releaseTemporaryGrabTexture)(GrabTexture* texture) = nullptr;
    // A shader's runtime shader went away: the shader is being deleted (deleted true; materials
    // drawing with it move to the error shader) or was switched to the error shader's. Either way a
    // remembered scripting pass of it is forgotten. Null: nothing.
    // Filled by VeltoMaterials.
    void (*shaderRuntimeGone)(Shader* shader, bool deleted) = nullptr;
};

const ShaderAssetServices& GetShaderAssetServices();
// Replaces the whole record.
void InstallShaderAssetServices(const ShaderAssetServices& services);
// Back to the defaults (all null).
void ResetShaderAssetServices();
