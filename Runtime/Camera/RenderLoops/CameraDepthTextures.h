#pragma once
// A camera's depth textures: before its main render the camera decides whether shaders need the
// scene's depth ("_CameraDepthTexture") or packed normals and depth ("_CameraDepthNormalsTexture"),
// draws each into a temporary render texture with its own pass and publishes it in the pass
// context, so later cameras of the frame still see the last one. The camera hands the textures back
// to the pool at its render clean-up. Omni-directional stereo captures also get a world-position
// texture ("_CameraODSWorldTexture") through the same kind of pass.
#include <cstdint>

class Camera;
class Shader;
struct CullResults;
struct ShaderPassContext;

// What the decision reads, gathered from the camera, the culling results and the settings.
struct CameraDepthTextureInputs
{
    int depthTextureMode = 0;  // the camera's bits: 1 depth, 2 depth-normals, 4 motion vectors
    int renderingPath = 1;     // the actual rendering path (2 and 3 deferred)
    bool perspective = true;
    bool qualitySoftParticles = false;
    // The device hands out the deferred G-buffer's depth as a texture (no device of this engine does).
    bool deviceSuppliesDeferredDepth = false;
    bool replacementShaderInUse = false;
    bool replacementHasLitPasses = false;
    bool tierCascadedShadows = false;
    bool screenSpaceShadowsShaderEnabled = true;
    bool hasMainLight = false;
    bool screenSpaceShadowsInEffect = false;
    bool depthFormatSupported = true;
    bool cameraValid = true;
};

struct CameraDepthTextureDecision
{
    int mode = 0;               // the bits in effect after the deferred rules
    bool softParticles = false; // "SOFTPARTICLES_ON"
    bool depthPass = false;
    bool depthNormalsPass = false;
};

CameraDepthTextureDecision DecideCameraDepthTextures(const CameraDepthTextureInputs& inputs);
CameraDepthTextureInputs GatherCameraDepthTextureInputs(const Camera& camera, const CullResults& results);

// The camera service: the decision, then the passes it asks for (with the keyword switched in the
// pass context).
void RenderCameraDepthTextures(Camera& camera, CullResults& results, ShaderPassContext& passContext);

// The passes on their own. Each returns the previous texture to the pool first; false when the pool
// had no texture (nothing drawn, the global property keeps its last value).
bool RenderCameraDepthTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext);
// Also false when the graphics settings' depth-normals shader is disabled or does not resolve.
bool RenderCameraDepthNormalsTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext);

// The world-position texture of an omni-directional stereo render and the shader found for it (looked
// up once; the caller keeps both with the camera and returns the texture to the pool).
struct CameraODSWorldTexture
{
    int32_t texture = 0;
    Shader* shader = nullptr;
    bool shaderLookedUp = false;
};
bool RenderCameraODSWorldTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext, CameraODSWorldTexture& ods);
