#pragma once
// The deferred sample of --deferred and the built-in data of the deferred paths and the camera's
// later passes, which every bundle carries. The default resources hold, named in the shader name
// table, the shaders the graphics settings' built-in shader slots name (m_Deferred, m_DeferredReflections,
// m_LegacyDeferred, m_DepthNormals, m_MotionVectors, m_LightHalo, m_LensFlare) and the two the
// deferred paths find by name ("Hidden/Internal-StencilWrite", "Hidden/Internal-CombineDepthNormals").
// The deferred sample is the sample's first scene with its camera on rendering path 3 and carrying a
// FlareLayer, the "Quad" drawn with "Sample/DeferredLitTexture" (the sample shader's passes plus
// "DEFERRED", "PREPASSBASE", "PREPASSFINAL" and "MOTIONVECTORS"), and a white point light with its
// halo on above the quad, whose range reaches no part of it.
//
// The G-buffer the "DEFERRED" pass writes: target 0 the albedo (alpha 1), target 1 no specular, target 2
// the world normal as n * 0.5 + 0.5, target 3 the ambient light times the albedo, as exp2(-light)
// without VELTO_HDR_ON (the low-dynamic-range light buffer holds exp2(-light), the lights multiply into
// it with blend factors 2 / 0 and the final pass writes -log2 of it) and as the light itself with it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Camera;
class GameObject;
class Material;
class Mesh;
class MeshRenderer;
class Object;
class PreloadData;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // The built-in shaders of the deferred paths and the camera's later passes (and those of the
    // realtime GI, GIMetaShaderWriter.h), in the default resources: each with its name, its local id and the graphics settings' built-in shader slot
    // that names it (-1: found by name only).
    struct DeferredBuiltinShader
    {
        const char* name;
        int64_t localID;
        int slot;
        ShaderAssetDescription (*describe)();
    };
    const std::vector<DeferredBuiltinShader>& DeferredBuiltinShaders();

    // "Hidden/Internal-DeferredShading" (m_Deferred): pass 0 lights one light from the G-buffer
    // ("_CameraGBufferTexture0" albedo, "_CameraGBufferTexture2" normal, "_CameraDepthTexture" through
    // "velto_CameraInvProjection" and "velto_CameraToWorld") with "_LightPos", "_LightDir" (the light's
    // forward axis), "_LightColor", "_LightTextureB0" (the attenuation lookup at distance squared
    // times "_LightPos".w) and, for spot lights, "_LightTexture0" through "velto_WorldToLight",
    // blended by "_SrcBlend" / "_DstBlend"; variants DIRECTIONAL, POINT and SPOT, each with and
    // without VELTO_HDR_ON. Pass 1, the final pass, writes -log2 of "_LightBuffer" where the stencil
    // holds "_StencilNonBackground".
    ShaderAssetDescription MakeDeferredShadingShaderDescription();
    // "Hidden/Internal-DeferredReflections" (m_DeferredReflections): pass 0 writes "velto_SpecCube0"
    // along the view ray reflected about the G-buffer normal, times the G-buffer specular, alpha 1
    // inside the probe's box ("velto_SpecCube0_BoxMin" to "velto_SpecCube0_BoxMax") and 0 outside,
    // blended by "_SrcBlend" / "_DstBlend"; pass 1 adds "_CameraReflectionsTexture" into the light
    // buffer (exp2(-r) multiplied in without VELTO_HDR_ON, r added with it), also by "_SrcBlend" /
    // "_DstBlend".
    ShaderAssetDescription MakeDeferredReflectionsShaderDescription();
    // "Hidden/Internal-PrePassLighting" (m_LegacyDeferred): the lights of the legacy deferred path from
    // "_CameraNormalsTexture" and "_CameraDepthTexture", the light's colour times the normal's cosine
    // and the attenuation; pass 0 multiplies exp2(-light) into the light buffer (low dynamic range),
    // pass 1 adds the light (high dynamic range).
    ShaderAssetDescription MakeLegacyDeferredLightingShaderDescription();
    // "Hidden/Internal-DepthNormalsTexture" (m_DepthNormals): the replacement shader of the camera's
    // depth-normals texture, subshader "RenderType" "Opaque": the view-space normal stereographically
    // in xy and the linear 0..1 depth in two bytes of zw.
    ShaderAssetDescription MakeDepthNormalsShaderDescription();
    // "Hidden/Internal-MotionVectors" (m_MotionVectors), three passes without culling: pass 0
    // "MOTIONVECTORS" draws an object's motion ("_NonJitteredVP" x the world matrix now against
    // "_PreviousVP" x "_PreviousM" before; none with "_ForceNoMotion" 1), with depth writes; passes 1 and
    // 2 draw the camera's motion over the full-screen quad from "_CameraDepthTexture" (pass 2 into the
    // texture's own depth, which it writes). Motion is written as two half floats, in viewport units.
    ShaderAssetDescription MakeMotionVectorsShaderDescription();
    // "Hidden/Internal-Halo" (m_LightHalo): the vertex colour times "_HaloFalloff"'s alpha at uv0,
    // added, without depth writes or culling.
    ShaderAssetDescription MakeLightHaloShaderDescription();
    // "Hidden/Internal-Flare" (m_LensFlare): the vertex colour times "_FlareTexture" at uv0, added,
    // without depth test, depth writes or culling.
    ShaderAssetDescription MakeLensFlareShaderDescription();
    // "Hidden/Internal-StencilWrite": one pass that writes no colour, without culling or depth writes
    // (the stencil state is the caller's).
    ShaderAssetDescription MakeStencilWriteShaderDescription();
    // "Hidden/Internal-CombineDepthNormals": one blit pass encoding "_CameraDepthTexture" and the
    // G-buffer normals "_CameraNormalsTexture" as the depth-normals texture does.
    ShaderAssetDescription MakeCombineDepthNormalsShaderDescription();

    // The built-in meshes the deferred paths load by name from the default resources: the light
    // volumes "icosahedron.fbx" (local id 10212), "icosphere.fbx" (10211, the icosahedron split twice)
    // and "pyramid.fbx" (10213), and the reflection probes' box "Cube.fbx" (10202, the unit cube of
    // BuildCubeMesh). Lights scale them by their range: the icosahedron and the icosphere lie
    // outside the unit sphere, their faces touching it; the pyramid has its apex at the origin and
    // its base (+-1, +-1) at z = 1. Triangles face outwards.
    struct DeferredBuiltinMesh
    {
        const char* name;
        int64_t localID;
    };
    inline constexpr DeferredBuiltinMesh kDeferredBuiltinMeshes[] = {
        {"icosahedron", 10212}, {"icosphere", 10211}, {"pyramid", 10213}, {"Cube", 10202}};
    // Fills the mesh of the table's entry; false for a name the table does not hold.
    [[nodiscard]] bool BuildDeferredBuiltinMesh(const char* name, Mesh& mesh);

    // "Sample/DeferredLitTexture": "Sample/LitTexture"'s passes ("FORWARDBASE", "FORWARDADD",
    // "SHADOWCASTER") and "DEFERRED" (the G-buffer above), "PREPASSBASE" (the normal in 0..1, no
    // specular), "PREPASSFINAL" ("_MainTex" times the light of "_LightBuffer" at the pixel plus the
    // ambient harmonics) and "MOTIONVECTORS" (as the motion-vector shader's pass 0).
    ShaderAssetDescription MakeDeferredLitTextureShaderDescription();

    // The deferred sample's assets in the first scene's shared assets.
    inline constexpr int64_t kDeferredLitShaderLocalID = 190;
    inline constexpr int64_t kDeferredMaterialLocalID = 191;
    // The sample's camera, unrotated, five units back looking along +Z at the quad about the origin.
    inline constexpr float kDeferredSampleCameraPosition[3] = {0.0f, 0.0f, -5.0f};
    // The point light above the quad (which spans -1..1 in x and y at z = 0), its range and its
    // intensity; the halo's size is the render settings' halo strength (0.5) times the range.
    inline constexpr float kDeferredPointLightPosition[3] = {0.0f, 1.8f, -1.0f};
    inline constexpr float kDeferredPointLightRange = 1.0f;

    struct DeferredSample
    {
        Object* shader = nullptr;  // stands for the shader written from its description
        Material* material = nullptr;
    };
    // Makes the deferred sample's material (the sample texture as "_MainTex") mapped into the first
    // scene's shared assets, and puts the point light "Point Light" into the scene from the given
    // local id on; false with the reason in error.
    [[nodiscard]] bool AddDeferredSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t sampleTextureID,
                                                serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                                DeferredSample& sample, std::string& error);
    // The camera renders on path 3 and carries an enabled FlareLayer (when its class is registered),
    // and the quad's renderer draws the deferred sample's material.
    void ConfigureDeferredSampleScene(const std::function<Object*(const TypeRecord*)>& make, const DeferredSample& sample, Camera* camera,
                                      GameObject& cameraObject, MeshRenderer& quadRenderer);
    // The shader and material into the shared assets and their preload list.
    void AddDeferredSampleAssets(const DeferredSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                 const TypeTree& shaderTree);
}
