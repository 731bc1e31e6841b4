/*
 * Composes the GLSL text and pass states of the deferred renderer's built-in shaders, builds the
 * light volumes' meshes, and adds a lit sample to the content. Uniform lists, samplers and stage
 * text run through DeferredVariant into passes, which DeferredShader wraps into one description;
 * DeferredBuiltinShaders lists the functions that make them. The passes agree on encodings:
 * normals are stored as n * 0.5 + 0.5, and light without VELTO_HDR_ON as exp2(-light). For the
 * sample, AddDeferredSampleObjects has to succeed first, because the scene and asset steps use the
 * shader and material it puts in DeferredSample.
 */
#include "Testing/ContentBuilder/DeferredSampleWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // ---- Program pieces --------------------------------------------------------------------------

        enum DeferredUniformKind
        {
            // The kind decides three things in DeferredDeclarations: the GLSL type, the shape
            // recorded for the parameter and the bytes it takes up.
            kDeferredVector,
            kDeferredMatrix,
            kDeferredFloat,
        };
        // One uniform of a program. Its place in the list matters, since the offset of a parameter
        // is the sum of the sizes before it.
        struct DeferredUniform
        {
            const char* name;
            DeferredUniformKind kind;
        };

        // The declarations of the uniforms and their parameter list at sequential offsets.
        std::string DeferredDeclarations(const std::vector<DeferredUniform>& uniforms, ShaderVariantDescription& variant)
        {
            // Works in two places at once: the GLSL text is returned, while the matching entries
            // are appended to variant.parameters. One loop makes both, so the declared uniforms
            // and the recorded parameters cannot drift apart.
            std::string text;
            // For kDeferredLightUniforms the five matrices start at 0, 64, 128, 192 and 256, and
            // the four vectors follow at 320, 336, 352 and 368.
            int32_t offset = 0;
            for (const DeferredUniform& u : uniforms)
            {
                switch (u.kind)
                {
                    case kDeferredMatrix:
                        text += std::string("uniform highp mat4 ") + u.name + ";\n";
                        variant.parameters.push_back({u.name, offset, 4, 4});
                        offset += 64;
                        break;
                    case kDeferredVector:
                        text += std::string("uniform highp vec4 ") + u.name + ";\n";
                        variant.parameters.push_back({u.name, offset, 4, 0});
                        offset += 16;
                        break;
                    case kDeferredFloat:
                        text += std::string("uniform highp float ") + u.name + ";\n";
                        variant.parameters.push_back({u.name, offset, 1, 0});
                        // A float moves the offset on by 16 like a vector, so that parameters
                        // start at multiples of 16: the three floats of kDeferredMotionUniforms,
                        // after five matrices, lie at 320, 336 and 352.
                        offset += 16;
                        break;
                }
            }
            return text;
        }

        // A variant: the version line, the keywords defined, the uniforms, then the stages' text;
        // 2D samplers in slot order.
        ShaderVariantDescription DeferredVariant(const std::vector<std::string>& keywords, const std::vector<DeferredUniform>& uniforms,
                                                 const std::vector<std::pair<int32_t, int32_t>>& channels, const std::vector<const char*>& samplers,
                                                 const std::string& stages)
        {
            ShaderVariantDescription variant;
            variant.keywords = keywords;
            // The pairs have to name the vertex inputs that the stage text reads. Throughout these
            // passes 0 goes with in_POSITION0, 1 with in_NORMAL0, 3 with in_COLOR0 and 4 with
            // in_TEXCOORD0.
            variant.channels = channels;
            // GLSL ES wants the version directive before anything else, and the keywords have to
            // be defined ahead of the stage text, whose #ifdef lines test them.
            std::string text = "#version 300 es\n";
            for (const std::string& keyword : keywords)
                text += "#define " + keyword + " 1\n";
            text += DeferredDeclarations(uniforms, variant);
            // The position in the list is the slot. In the deferred shading shader
            // _CameraDepthTexture gets 0 and _LightTexture0, the fifth, gets 4.
            int32_t slot = 0;
            for (const char* sampler : samplers)
                variant.textures.push_back({sampler, slot++, 2});
            // The uniforms land above the stages, so both the vertex and the fragment part see
            // them. Samplers are recorded but not declared here: the stage text has to declare
            // each one it reads.
            variant.programText = text + stages;
            return variant;
        }

        // The sampler half of a program's declarations, to be placed inside the fragment part. The
        // highp is needed because sampler2D is lowp by default in GLSL ES, too coarse for reading
        // depth. Passing the same list here and to DeferredVariant keeps names and slots in step.
        std::string DeferredSamplerDeclarations(const std::vector<const char*>& samplers)
        {
            std::string text;
            for (const char* sampler : samplers)
                text += std::string("uniform highp sampler2D ") + sampler + ";\n";
            return text;
        }

        // A texture slot on the material. The default texture is what a material without its own
        // gets, so it should leave the shader's result harmless: "white" multiplies by one, and
        // "black" adds nothing.
        ShaderPropertyDescription DeferredTextureProperty(const char* name, const char* defaultTexture = "white")
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.type = 4;
            property.defaultTexture = defaultTexture;
            return property;
        }

        // A single number fills component 0 of the default value; the other components are left as
        // the description made them.
        ShaderPropertyDescription DeferredFloatProperty(const char* name, float value)
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.type = 2;
            property.defaultValue[0] = value;
            return property;
        }

        // Wraps the passes into one subshader, in the order given, so a pass's index in the shader
        // is its index in the list. The tags belong to the subshader; the passes carry their own.
        ShaderAssetDescription DeferredShader(const char* name, std::vector<ShaderPassDescription> passes, const ShaderTagList& tags = {})
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            ShaderSubShaderDescription subShader;
            subShader.tags = tags;
            subShader.passes = std::move(passes);
            description.subShaders.push_back(subShader);
            return description;
        }

        // A pass over the whole screen: no depth test or writes, no culling.
        ShaderPassDescription DeferredScreenPass()
        {
            // The common base of the full-screen passes. Callers change what differs afterwards,
            // as DeferredCameraMotionPass does when it turns depth writes on again.
            ShaderPassDescription pass;
            pass.zWrite = 0.0f;
            pass.zTest = 8.0f;
            pass.culling = 0.0f;
            return pass;
        }

        // The world position of the pixel from the bound depth texture (the clip depth -1..1 stored as
        // 0..1), through the camera's inverse projection and its camera-to-world matrix (the camera's own
        // axes, z forward).
        const char kDeferredWorldFromDepth[] =
            "highp vec3 DeferredWorldPosition(highp vec2 uv)\n"
            "{\n"
            "    highp float depth = texture(_CameraDepthTexture, uv).r;\n"
            "    highp vec4 view = velto_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
            "    return (velto_CameraToWorld * vec4(view.xy / view.w, -view.z / view.w, 1.0)).xyz;\n"
            "}\n";

        // The light's attenuation at the world point: 1 for directional lights; the lookup at the
        // distance squared over the range squared for point and spot lights, spot lights also inside
        // their cookie's cone.
        const char kDeferredAttenuation[] =
            "highp float DeferredAttenuation(highp vec3 world, out highp vec3 toLight)\n"
            "{\n"
            "#if !defined(POINT) && !defined(SPOT)\n"
            "    toLight = -_LightDir.xyz;\n"
            "    return 1.0;\n"
            "#else\n"
            "    highp vec3 offset = _LightPos.xyz - world;\n"
            "    toLight = normalize(offset);\n"
            "    highp float attenuation = texture(_LightTextureB0, vec2(dot(offset, offset) * _LightPos.w, 0.5)).a;\n"
            "#if defined(SPOT)\n"
            "    highp vec4 cookie = velto_WorldToLight * vec4(world, 1.0);\n"
            "    attenuation *= cookie.w > 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).a : 0.0;\n"
            "#endif\n"
            "    return attenuation;\n"
            "#endif\n"
            "}\n";

        // Hands nothing to the fragment part. The programs that use it and need a screen position
        // take it from gl_FragCoord divided by _ScreenParams, so the same stage serves a volume in
        // the world and a mesh that covers the screen, and the mesh needs positions alone.
        const char kDeferredPositionOnlyVertex[] =
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
            "#endif\n";

        // For full-screen meshes that bring their own texture coordinates. A variant with this
        // stage has to list channel 4 beside channel 0.
        const char kDeferredBlitVertex[] =
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n";

        // A pass without a light keyword lights as a directional light does.
        const std::vector<std::vector<std::string>> kDeferredLightKeywords = {
            {}, {"DIRECTIONAL"}, {"POINT"}, {"SPOT"}, {"VELTO_HDR_ON"}, {"DIRECTIONAL", "VELTO_HDR_ON"}, {"POINT", "VELTO_HDR_ON"}, {"SPOT", "VELTO_HDR_ON"}};

        // Shared by the deferred shading and the legacy lighting shader. The list has to cover the
        // names used by kDeferredWorldFromDepth and kDeferredAttenuation, which declare none
        // themselves. The w of _LightPos scales the squared distance: with range 4 it is 1/16, so
        // a point 2 away looks up the falloff at 4 / 16 = 0.25.
        const std::vector<DeferredUniform> kDeferredLightUniforms = {
            {"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix},      {"velto_CameraToWorld", kDeferredMatrix},
            {"velto_CameraInvProjection", kDeferredMatrix}, {"velto_WorldToLight", kDeferredMatrix}, {"_ScreenParams", kDeferredVector},
            {"_LightPos", kDeferredVector},            {"_LightDir", kDeferredVector},          {"_LightColor", kDeferredVector}};

        // ---- The sample's deferred passes ---------------------------------------------------------------

        const std::vector<DeferredUniform> kDeferredSurfaceUniforms = {
            {"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}, {"_MainTex_ST", kDeferredVector},
            {"_ScreenParams", kDeferredVector},       {"velto_SHAr", kDeferredVector},     {"velto_SHAg", kDeferredVector},
            {"velto_SHAb", kDeferredVector},          {"velto_SHBr", kDeferredVector},     {"velto_SHBg", kDeferredVector},
            {"velto_SHBb", kDeferredVector},          {"velto_SHC", kDeferredVector}};

        // Shared by the three surface passes, so their clip positions come from the same
        // arithmetic. The texture coordinates are scaled, then shifted: 0.5 with scale 2 and
        // offset 0.25 becomes 1.25. The normal leaves here at whatever length the object's scale
        // gives it, and the fragment parts normalise it after interpolation.
        const char kDeferredSurfaceVertex[] =
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out mediump vec3 v_Normal;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n";

        // Evaluates the ambient light for a unit normal whose w must be 1, since the constant term
        // sits in the w of velto_SHAr, velto_SHAg and velto_SHAb. For a normal straight up, (0, 1,
        // 0, 1), the products in b are all 0, leaving y + w of the linear vectors minus velto_SHC.
        // The clamp keeps a negative sum from turning into negative light.
        const char kDeferredAmbient[] =
            "highp vec3 DeferredAmbient(highp vec4 n)\n"
            "{\n"
            "    highp vec3 linear = vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n));\n"
            "    highp vec4 b = n.xyzz * n.yzzx;\n"
            "    highp vec3 quadratic = vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));\n"
            "    return max(linear + quadratic + velto_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));\n"
            "}\n";

        // Lays the surface down in one draw: albedo in target 0, specular in 1, the packed normal
        // in 2 and the ambient light in 3. Specular is zero, so the reflection pass, which
        // multiplies by it, adds no colour on these surfaces. Changing a target here means
        // changing the matching _CameraGBufferTexture reads in the lighting and reflection
        // shaders.
        ShaderPassDescription DeferredGBufferPass()
        {
            ShaderPassDescription pass;
            pass.name = "DEFERRED";
            pass.tags = {{"LIGHTMODE", "DEFERRED"}};
            // The two variants differ in how ambient light is stored. With HDR it is written as it
            // is; without, as exp2(-ambient), so an ambient of 1 is stored as 0.5 and darkness as
            // 1. The lights drawn on top have to use the same encoding.
            for (const std::vector<std::string>& keywords : {std::vector<std::string>{}, std::vector<std::string>{"VELTO_HDR_ON"}})
                pass.variants.push_back(DeferredVariant(keywords, kDeferredSurfaceUniforms, {{0, 0}, {1, 1}, {4, 4}}, {"_MainTex"},
                                                        std::string(kDeferredSurfaceVertex) +
                                                            "#ifdef FRAGMENT\n"
                                                            "uniform lowp sampler2D _MainTex;\n"
                                                            "in highp vec2 v_UV;\n"
                                                            "in mediump vec3 v_Normal;\n"
                                                            "layout(location = 0) out mediump vec4 out_GBuffer0;\n"
                                                            "layout(location = 1) out mediump vec4 out_GBuffer1;\n"
                                                            "layout(location = 2) out mediump vec4 out_GBuffer2;\n"
                                                            "layout(location = 3) out highp vec4 out_Emission;\n" +
                                                            kDeferredAmbient +
                                                            "void main()\n"
                                                            "{\n"
                                                            "    highp vec3 n = normalize(v_Normal);\n"
                                                            "    highp vec3 albedo = texture(_MainTex, v_UV).rgb;\n"
                                                            "    out_GBuffer0 = vec4(albedo, 1.0);\n"
                                                            "    out_GBuffer1 = vec4(0.0);\n"
                                                            "    out_GBuffer2 = vec4(n * 0.5 + 0.5, 1.0);\n"
                                                            "    highp vec3 ambient = albedo * DeferredAmbient(vec4(n, 1.0));\n"
                                                            "#ifdef VELTO_HDR_ON\n"
                                                            "    out_Emission = vec4(ambient, 1.0);\n"
                                                            "#else\n"
                                                            "    out_Emission = vec4(exp2(-ambient), 1.0);\n"
                                                            "#endif\n"
                                                            "}\n"
                                                            "#endif\n"));
            return pass;
        }

        // First of the two legacy passes over the geometry: it writes the packed world normal,
        // which the legacy lighting shader reads back from _CameraNormalsTexture with * 2.0 - 1.0.
        // A normal component of -1 is stored as 0, and 0 as 0.5.
        ShaderPassDescription DeferredPrepassBasePass()
        {
            ShaderPassDescription pass;
            pass.name = "PREPASS";
            pass.tags = {{"LIGHTMODE", "PREPASSBASE"}};
            // One variant is enough, as no light is written here and the HDR encoding plays no
            // part. The uniform list still holds _MainTex_ST, because the shared vertex stage
            // reads it.
            pass.variants.push_back(DeferredVariant({}, kDeferredSurfaceUniforms, {{0, 0}, {1, 1}, {4, 4}}, {},
                                                    std::string(kDeferredSurfaceVertex) +
                                                        "#ifdef FRAGMENT\n"
                                                        "in highp vec2 v_UV;\n"
                                                        "in mediump vec3 v_Normal;\n"
                                                        "layout(location = 0) out mediump vec4 out_Color;\n"
                                                        "void main() { out_Color = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0); }\n"
                                                        "#endif\n"));
            return pass;
        }

        // Second legacy pass: draws the geometry again, multiplying the texture by the light
        // gathered between the two passes plus the ambient. The lighting shader leaves the albedo
        // out, so this is where it comes in, once for the sum of the lights.
        ShaderPassDescription DeferredPrepassFinalPass()
        {
            ShaderPassDescription pass;
            pass.name = "PREPASS";
            pass.tags = {{"LIGHTMODE", "PREPASSFINAL"}};
            // Depth is laid already by the base pass.
            pass.zWrite = 0.0f;
            // The equal test works because both passes take their position from
            // kDeferredSurfaceVertex. A different transform here could give slightly different
            // depths, and pixels would drop out.
            pass.zTest = 3.0f;  // equal
            // Without HDR the light buffer holds exp2(-light) and has to be decoded: a stored 0.25
            // gives -log2(0.25) = 2. The floor of 1e-5 keeps log2 away from 0 and caps the decoded
            // light at about 16.6.
            for (const std::vector<std::string>& keywords : {std::vector<std::string>{}, std::vector<std::string>{"VELTO_HDR_ON"}})
                pass.variants.push_back(DeferredVariant(keywords, kDeferredSurfaceUniforms, {{0, 0}, {1, 1}, {4, 4}}, {"_MainTex", "_LightBuffer"},
                                                        std::string(kDeferredSurfaceVertex) +
                                                            "#ifdef FRAGMENT\n"
                                                            "uniform lowp sampler2D _MainTex;\n"
                                                            "uniform highp sampler2D _LightBuffer;\n"
                                                            "in highp vec2 v_UV;\n"
                                                            "in mediump vec3 v_Normal;\n"
                                                            "layout(location = 0) out mediump vec4 out_Color;\n" +
                                                            kDeferredAmbient +
                                                            "void main()\n"
                                                            "{\n"
                                                            "    highp vec3 light = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n"
                                                            "#ifndef VELTO_HDR_ON\n"
                                                            "    light = -log2(max(light, vec3(1e-5)));\n"
                                                            "#endif\n"
                                                            "    highp vec3 n = normalize(v_Normal);\n"
                                                            "    out_Color = vec4(texture(_MainTex, v_UV).rgb * (light + DeferredAmbient(vec4(n, 1.0))), 1.0);\n"
                                                            "}\n"
                                                            "#endif\n"));
            return pass;
        }

        // The motion passes' parameters, the same in each pass.
        const std::vector<DeferredUniform> kDeferredMotionUniforms = {
            {"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix},  {"_NonJitteredVP", kDeferredMatrix},
            {"_PreviousVP", kDeferredMatrix},         {"_PreviousM", kDeferredMatrix},      {"_ForceNoMotion", kDeferredFloat},
            {"_HasLastPositionData", kDeferredFloat}, {"_MotionVectorDepthBias", kDeferredFloat}};

        // An object's motion: where it is now through the non-jittered view-projection against where
        // it was through the previous one and its previous world matrix, half the clip difference (the
        // viewport's 0..1 units), none when forced still.
        ShaderPassDescription DeferredObjectMotionPass()
        {
            // The vertex part passes the local position on, and the fragment part transforms and
            // divides it for each pixel, since a value already divided by w does not interpolate
            // correctly under perspective. For example, an x of 0.5 now and 0.3 before gives (0.5
            // - 0.3) * 0.5 = 0.1 of the screen's width.
            ShaderPassDescription pass;
            pass.name = "MOTIONVECTORS";
            pass.tags = {{"LIGHTMODE", "MOTIONVECTORS"}};
            // Both sides of a surface write their motion.
            pass.culling = 0.0f;
            // The depth bias is multiplied by clip.w, so that after the division by w it is the
            // same shift in depth at any distance. It moves the drawn position alone; the velocity
            // comes from the untouched local position.
            pass.variants.push_back(DeferredVariant({}, kDeferredMotionUniforms, {{0, 0}}, {},
                                                    "#ifdef VERTEX\n"
                                                    "in highp vec4 in_POSITION0;\n"
                                                    "out highp vec4 v_Local;\n"
                                                    "void main()\n"
                                                    "{\n"
                                                    "    v_Local = in_POSITION0;\n"
                                                    "    highp vec4 clip = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                                                    "    clip.z += _MotionVectorDepthBias * clip.w;\n"
                                                    "    gl_Position = clip;\n"
                                                    "}\n"
                                                    "#endif\n"
                                                    "#ifdef FRAGMENT\n"
                                                    "in highp vec4 v_Local;\n"
                                                    "layout(location = 0) out highp vec4 out_Motion;\n"
                                                    "void main()\n"
                                                    "{\n"
                                                    "    highp vec4 now = _NonJitteredVP * (velto_ObjectToWorld * v_Local);\n"
                                                    "    highp vec4 before = _PreviousVP * (_PreviousM * v_Local);\n"
                                                    "    highp vec2 velocity = (now.xy / now.w - before.xy / before.w) * 0.5;\n"
                                                    "    out_Motion = vec4(velocity * (1.0 - _ForceNoMotion), 0.0, 1.0);\n"
                                                    "}\n"
                                                    "#endif\n"));
            return pass;
        }

        // The camera's motion at every pixel over the full-screen quad: the pixel's world position
        // from the depth texture through the inverse of the non-jittered view-projection, now against
        // the previous view-projection. With its own depth buffer the pass also lays the scene's depth.
        ShaderPassDescription DeferredCameraMotionPass(bool ownDepth)
        {
            // Starts from the full-screen state and differs by flag in three places: the name, the
            // depth writes and the gl_FragDepth line. Both forms compute the same motion.
            ShaderPassDescription pass = DeferredScreenPass();
            pass.name = ownDepth ? "CAMERAMOTION_OWNDEPTH" : "CAMERAMOTION";
            pass.zWrite = ownDepth ? 1.0f : 0.0f;
            // The result is in the same unit as the object pass's. A pixel at u = 0.6 whose world
            // point was at clip x 0 before was then at 0 * 0.5 + 0.5 = 0.5, so its motion is 0.1.
            // gl_FragDepth is written just in the own-depth form; otherwise the buffer would get
            // the quad's depth in place of the scene's.
            pass.variants.push_back(DeferredVariant({}, kDeferredMotionUniforms, {{0, 0}, {4, 4}}, {"_CameraDepthTexture"},
                                                    std::string(kDeferredBlitVertex) +
                                                        "#ifdef FRAGMENT\n"
                                                        "uniform highp sampler2D _CameraDepthTexture;\n"
                                                        "in highp vec2 v_UV;\n"
                                                        "layout(location = 0) out highp vec4 out_Motion;\n"
                                                        "void main()\n"
                                                        "{\n"
                                                        "    highp float d = texture(_CameraDepthTexture, v_UV).r;\n"
                                                        "    highp vec4 world = inverse(_NonJitteredVP) * vec4(v_UV * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);\n"
                                                        "    world /= world.w;\n"
                                                        "    highp vec4 previous = _PreviousVP * world;\n"
                                                        "    out_Motion = vec4(v_UV - (previous.xy / previous.w * 0.5 + 0.5), 0.0, 1.0);\n" +
                                                        std::string(ownDepth ? "    gl_FragDepth = d;\n" : "") +
                                                        "}\n"
                                                        "#endif\n"));
            return pass;
        }
    }

    // ---- The built-in shaders ----------------------------------------------------------------------------

    ShaderAssetDescription MakeDeferredShadingShaderDescription()
    {
        // The order fixes the slots, and the same list writes the declarations.
        // _CameraGBufferTexture1, the specular colour, is left out because the lighting below is
        // purely diffuse.
        const std::vector<const char*> samplers = {"_CameraDepthTexture", "_CameraGBufferTexture0", "_CameraGBufferTexture2", "_LightTextureB0",
                                                   "_LightTexture0"};
        // Pass 0, drawn for a light over whatever mesh bounds it. The pixel's place comes from the
        // screen position and the stored depth, so the mesh decides which pixels are lit, not how
        // brightly.
        ShaderPassDescription light;
        light.name = "LIGHTING";
        light.zWrite = 0.0f;
        light.culling = 0.0f;
        // The blend comes from the material because the two encodings need different ones. HDR
        // light is added, while exp2(-light) values have to be multiplied: 0.5 * 0.5 = 0.25, which
        // decodes to 1 + 1 = 2.
        light.srcBlendProperty = "_SrcBlend";
        light.destBlendProperty = "_DstBlend";
        // With a light colour of 2, a normal-to-light cosine of 0.5, an attenuation of 0.5 and an
        // albedo of 0.8, the light is 2 * 0.25 * 0.8 = 0.4. The HDR variants write 0.4, the others
        // exp2(-0.4), about 0.76. The cosine is cut at 0, so a surface turned away adds 0, or the
        // neutral factor 1.
        for (const std::vector<std::string>& keywords : kDeferredLightKeywords)
            light.variants.push_back(DeferredVariant(keywords, kDeferredLightUniforms, {{0, 0}}, samplers,
                                                     std::string(kDeferredPositionOnlyVertex) + "#ifdef FRAGMENT\n" +
                                                         DeferredSamplerDeclarations(samplers) + kDeferredWorldFromDepth + kDeferredAttenuation +
                                                         "layout(location = 0) out highp vec4 out_Color;\n"
                                                         "void main()\n"
                                                         "{\n"
                                                         "    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
                                                         "    highp vec3 world = DeferredWorldPosition(uv);\n"
                                                         "    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
                                                         "    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
                                                         "    highp vec3 toLight;\n"
                                                         "    highp float attenuation = DeferredAttenuation(world, toLight);\n"
                                                         "    highp vec3 light = _LightColor.rgb * (max(0.0, dot(n, toLight)) * attenuation) * albedo;\n"
                                                         "#ifdef VELTO_HDR_ON\n"
                                                         "    out_Color = vec4(light, 1.0);\n"
                                                         "#else\n"
                                                         "    out_Color = vec4(exp2(-light), 1.0);\n"
                                                         "#endif\n"
                                                         "}\n"
                                                         "#endif\n"));
        // Pass 1, run once after the lights: turns the encoded light buffer back into colour. It
        // is of use without HDR only, where the buffer holds exp2(-light).
        ShaderPassDescription resolve = DeferredScreenPass();
        resolve.name = "FINAL";
        // The same property gives the reference and the read mask, so the equal test looks at just
        // those bits. With the default 128, a stencil value of 192 passes, as 192 & 128 = 128, and
        // 64 fails. Pixels without the bit keep the colour they have.
        resolve.stencilRefProperty = "_StencilNonBackground";
        resolve.stencilReadMaskProperty = "_StencilNonBackground";
        resolve.stencilCompare = 3.0f;  // equal
        // A stored 0.5 becomes -log2(0.5) = 1. The floor of 1e-5 prevents an infinite result where
        // the product of many lights has reached 0.
        resolve.variants.push_back(DeferredVariant({}, {{"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}}, {{0, 0}, {4, 4}},
                                                 {"_LightBuffer"},
                                                 std::string(kDeferredBlitVertex) +
                                                     "#ifdef FRAGMENT\n"
                                                     "uniform highp sampler2D _LightBuffer;\n"
                                                     "in highp vec2 v_UV;\n"
                                                     "layout(location = 0) out mediump vec4 out_Color;\n"
                                                     "void main() { out_Color = vec4(-log2(max(texture(_LightBuffer, v_UV).rgb, vec3(1e-5))), 1.0); }\n"
                                                     "#endif\n"));
        // The order of the list is the pass index: lighting 0, resolve 1.
        ShaderAssetDescription description = DeferredShader("Hidden/Internal-DeferredShading", {light, resolve});
        // "_LightBuffer" is the loop's global: a material default would hide it.
        for (const char* texture : {"_LightTexture0", "_LightTextureB0", "_ShadowMapTexture"})
            description.properties.push_back(DeferredTextureProperty(texture));
        // The light values the lights set on the material.
        for (const char* vector : {"_LightPos", "_LightDir", "_LightColor"})
        {
            ShaderPropertyDescription property;
            property.name = vector;
            property.type = 1;
            description.properties.push_back(property);
        }
        description.properties.push_back(DeferredFloatProperty("_LightAsQuad", 0.0f));
        // One and one add the light to the buffer, which fits the HDR encoding; the other encoding
        // needs the material to set a multiplying pair.
        description.properties.push_back(DeferredFloatProperty("_SrcBlend", 1.0f));
        description.properties.push_back(DeferredFloatProperty("_DstBlend", 1.0f));
        description.properties.push_back(DeferredFloatProperty("_StencilNonBackground", 128.0f));
        return description;
    }

    // Reflections in two steps. The first pass gathers the probes' light, tinted by the surface's
    // specular colour, and the second puts the gathered texture onto the light buffer in the
    // buffer's encoding.
    ShaderAssetDescription MakeDeferredReflectionsShaderDescription()
    {
        // Depth gives the world position, target 1 the specular colour and target 2 the normal.
        // The cube map is not in this list, because DeferredSamplerDeclarations and
        // DeferredVariant handle 2D samplers; it is declared in the text and recorded separately
        // below.
        const std::vector<const char*> samplers = {"_CameraDepthTexture", "_CameraGBufferTexture1", "_CameraGBufferTexture2"};
        ShaderPassDescription probe;
        probe.name = "REFLECTIONS";
        probe.zWrite = 0.0f;
        probe.culling = 0.0f;
        // The blend is left to the material, so that the first probe can replace what is there and
        // later ones can mix with it.
        probe.srcBlendProperty = "_SrcBlend";
        probe.destBlendProperty = "_DstBlend";
        // The view ray from the camera to the surface is mirrored about the normal and looks up
        // the cube map. The box test goes into alpha alone: outside the box the colour is still
        // written, and it takes a blend that uses alpha to hold it back.
        ShaderVariantDescription probeVariant = DeferredVariant(
            {},
            {{"velto_ObjectToWorld", kDeferredMatrix},
             {"velto_MatrixVP", kDeferredMatrix},
             {"velto_CameraToWorld", kDeferredMatrix},
             {"velto_CameraInvProjection", kDeferredMatrix},
             {"_ScreenParams", kDeferredVector},
             {"_WorldSpaceCameraPos", kDeferredVector},
             {"velto_SpecCube0_BoxMin", kDeferredVector},
             {"velto_SpecCube0_BoxMax", kDeferredVector}},
            {{0, 0}}, samplers,
            std::string(kDeferredPositionOnlyVertex) + "#ifdef FRAGMENT\n" + DeferredSamplerDeclarations(samplers) +
                "uniform highp samplerCube velto_SpecCube0;\n" + kDeferredWorldFromDepth +
                "layout(location = 0) out highp vec4 out_Color;\n"
                "void main()\n"
                "{\n"
                "    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
                "    highp vec3 world = DeferredWorldPosition(uv);\n"
                "    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
                "    highp vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;\n"
                "    highp vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), n);\n"
                "    // Inside the probe's box (infinite for the default reflection) the probe counts fully.\n"
                "    highp float inside = all(greaterThanEqual(world, velto_SpecCube0_BoxMin.xyz)) && all(lessThanEqual(world, velto_SpecCube0_BoxMax.xyz)) ? 1.0 : 0.0;\n"
                "    out_Color = vec4(texture(velto_SpecCube0, direction).rgb * specular, inside);\n"
                "}\n"
                "#endif\n");
        // The cube map takes the slot after the 2D samplers, 3 here. Its entry is appended after
        // DeferredVariant has filled slots 0 to 2, which keeps the list in slot order.
        probeVariant.textures.push_back({"velto_SpecCube0", int32_t(samplers.size()), 4});
        probe.variants.push_back(probeVariant);
        // Covers the screen without a depth test and reads the gathered reflections at the pixel's
        // own place.
        ShaderPassDescription compose = DeferredScreenPass();
        compose.name = "COMPOSE";
        compose.srcBlendProperty = "_SrcBlend";
        compose.destBlendProperty = "_DstBlend";
        // The gathered texture holds plain light, so the variant without HDR encodes it here: a
        // reflection of 1 becomes 0.5. No reflection becomes exp2(0) = 1, which changes nothing
        // when multiplied into the buffer.
        for (const std::vector<std::string>& keywords : {std::vector<std::string>{}, std::vector<std::string>{"VELTO_HDR_ON"}})
            compose.variants.push_back(DeferredVariant(keywords,
                                                       {{"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}, {"_ScreenParams", kDeferredVector}},
                                                       {{0, 0}}, {"_CameraReflectionsTexture"},
                                                       std::string(kDeferredPositionOnlyVertex) +
                                                           "#ifdef FRAGMENT\n"
                                                           "uniform highp sampler2D _CameraReflectionsTexture;\n"
                                                           "layout(location = 0) out highp vec4 out_Color;\n"
                                                           "void main()\n"
                                                           "{\n"
                                                           "    highp vec3 r = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n"
                                                           "#ifdef VELTO_HDR_ON\n"
                                                           "    out_Color = vec4(r, 0.0);\n"
                                                           "#else\n"
                                                           "    out_Color = vec4(exp2(-r), 1.0);\n"
                                                           "#endif\n"
                                                           "}\n"
                                                           "#endif\n"));
        ShaderAssetDescription description = DeferredShader("Hidden/Internal-DeferredReflections", {probe, compose});
        // Black means no reflection: a material without the texture composes 0 with HDR and the
        // neutral 1 without.
        description.properties.push_back(DeferredTextureProperty("_CameraReflectionsTexture", "black"));
        description.properties.push_back(DeferredFloatProperty("_SrcBlend", 1.0f));
        // Differs from the shading shader's default of 1, under which the result would add to the
        // target's colour.
        description.properties.push_back(DeferredFloatProperty("_DstBlend", 0.0f));
        return description;
    }

    // Lighting for the legacy path: it reads the normals of the prepass and writes light without
    // the surface's colour, which DeferredPrepassFinalPass multiplies in later. Apart from that
    // the formula is that of the deferred shading shader.
    ShaderAssetDescription MakeLegacyDeferredLightingShaderDescription()
    {
        const std::vector<const char*> samplers = {"_CameraDepthTexture", "_CameraNormalsTexture", "_LightTextureB0", "_LightTexture0"};
        std::vector<ShaderPassDescription> passes;
        // One pass for each encoding, since the blend is fixed in the pass and not read from the
        // material: index 0 without HDR, index 1 with it.
        for (bool highDynamicRange : {false, true})
        {
            ShaderPassDescription light;
            light.name = highDynamicRange ? "LIGHTING_HDR" : "LIGHTING";
            light.zWrite = 0.0f;
            light.culling = 0.0f;
            // Without HDR the new value is multiplied by the buffer's: 0.5 (light 1) over 0.25
            // (light 2) gives 0.125, which decodes to 3. With HDR the two are simply added.
            light.srcBlend = highDynamicRange ? 1.0f : 2.0f;  // one, or the light buffer's colour
            light.destBlend = highDynamicRange ? 1.0f : 0.0f;
            // The empty string stands for the variant without a light keyword, which lights as a
            // directional light does.
            for (const char* type : {"", "DIRECTIONAL", "POINT", "SPOT"})
            {
                std::vector<std::string> keywords;
                if (*type != 0)
                    keywords.push_back(type);
                // In the HDR pass every variant carries the keyword, so the pass has no variant
                // for a draw without it; such a draw belongs to pass 0.
                if (highDynamicRange)
                    keywords.push_back("VELTO_HDR_ON");
                // The alpha follows the blend: 0 is added with HDR and 1 is multiplied in without,
                // so the buffer's alpha stays as it was in both.
                light.variants.push_back(DeferredVariant(keywords, kDeferredLightUniforms, {{0, 0}}, samplers,
                                                         std::string(kDeferredPositionOnlyVertex) + "#ifdef FRAGMENT\n" +
                                                             DeferredSamplerDeclarations(samplers) + kDeferredWorldFromDepth + kDeferredAttenuation +
                                                             "layout(location = 0) out highp vec4 out_Color;\n"
                                                             "void main()\n"
                                                             "{\n"
                                                             "    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
                                                             "    highp vec3 world = DeferredWorldPosition(uv);\n"
                                                             "    highp vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"
                                                             "    highp vec3 toLight;\n"
                                                             "    highp float attenuation = DeferredAttenuation(world, toLight);\n"
                                                             "    highp vec3 light = _LightColor.rgb * (max(0.0, dot(n, toLight)) * attenuation);\n"
                                                             "#ifdef VELTO_HDR_ON\n"
                                                             "    out_Color = vec4(light, 0.0);\n"
                                                             "#else\n"
                                                             "    out_Color = vec4(exp2(-light), 1.0);\n"
                                                             "#endif\n"
                                                             "}\n"
                                                             "#endif\n"));
            }
            passes.push_back(light);
        }
        ShaderAssetDescription description = DeferredShader("Hidden/Internal-PrePassLighting", passes);
        for (const char* texture : {"_LightTexture0", "_LightTextureB0", "_ShadowMapTexture"})
            description.properties.push_back(DeferredTextureProperty(texture));
        return description;
    }

    // Draws objects into one texture holding the view-space normal in xy and the linear depth in
    // zw. MakeCombineDepthNormalsShaderDescription writes the same format from existing textures,
    // so the constants 1.7777 and 255 have to match between the two.
    ShaderAssetDescription MakeDepthNormalsShaderDescription()
    {
        ShaderPassDescription pass;
        pass.name = "DEPTHNORMALS";
        // The normal is projected to two numbers: one facing the camera, (0, 0, 1), becomes (0.5,
        // 0.5), and (1, 0, 0) becomes about (0.78, 0.5). The depth is split over two channels: 0.5
        // gives fract(0.5) = 0.5 and fract(127.5) = 0.5, then x loses 0.5 / 255 and is exactly 127
        // / 255. A reader gets the depth back as x + y / 255.
        pass.variants.push_back(DeferredVariant({},
                                                {{"velto_ObjectToWorld", kDeferredMatrix},
                                                 {"velto_MatrixVP", kDeferredMatrix},
                                                 {"velto_MatrixV", kDeferredMatrix},
                                                 {"_ProjectionParams", kDeferredVector}},
                                                {{0, 0}, {1, 1}}, {},
                                                "#ifdef VERTEX\n"
                                                "in highp vec4 in_POSITION0;\n"
                                                "in highp vec3 in_NORMAL0;\n"
                                                "out highp vec4 v_NormalDepth;\n"
                                                "void main()\n"
                                                "{\n"
                                                "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
                                                "    highp vec4 view = velto_MatrixV * world;\n"
                                                "    v_NormalDepth.xyz = mat3(velto_MatrixV) * (mat3(velto_ObjectToWorld) * in_NORMAL0);\n"
                                                "    // The linear 0..1 depth: the view distance over the far plane.\n"
                                                "    v_NormalDepth.w = -view.z * _ProjectionParams.w;\n"
                                                "    gl_Position = velto_MatrixVP * world;\n"
                                                "}\n"
                                                "#endif\n"
                                                "#ifdef FRAGMENT\n"
                                                "in highp vec4 v_NormalDepth;\n"
                                                "layout(location = 0) out mediump vec4 out_Color;\n"
                                                "void main()\n"
                                                "{\n"
                                                "    highp vec3 n = normalize(v_NormalDepth.xyz);\n"
                                                "    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                                                "    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(v_NormalDepth.w, 0.0, 1.0));\n"
                                                "    depth.x -= depth.y / 255.0;\n"
                                                "    out_Color = vec4(encoded, depth);\n"
                                                "}\n"
                                                "#endif\n"));
        return DeferredShader("Hidden/Internal-DepthNormalsTexture", {pass}, {{"RenderType", "Opaque"}});
    }

    // The passes are picked apart by their place: 0 for an object's own motion, 1 for the camera's
    // motion, 2 for the camera's motion with the depth written too.
    ShaderAssetDescription MakeMotionVectorsShaderDescription()
    {
        return DeferredShader("Hidden/Internal-MotionVectors", {DeferredObjectMotionPass(), DeferredCameraMotionPass(false), DeferredCameraMotionPass(true)});
    }

    namespace
    {
        // The halo's and the lens flares' program: the vertex colour times a sample of the texture
        // (the swizzle picks what of it) at the first texture coordinates.
        std::string DeferredTintedTextureProgram(const char* texture, const char* swizzle)
        {
            // The swizzle is pasted right behind the texture call. With ".a" the sample is a
            // single number that scales the whole colour; with an empty one the sample's four
            // channels multiply the colour's four one by one. The uniforms are not declared here
            // but by DeferredVariant.
            return std::string("#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "in lowp vec4 in_COLOR0;\n"
                               "in highp vec4 in_TEXCOORD0;\n"
                               "out lowp vec4 v_Color;\n"
                               "out highp vec2 v_UV;\n"
                               "void main()\n"
                               "{\n"
                               "    v_Color = in_COLOR0;\n"
                               "    v_UV = in_TEXCOORD0.xy;\n"
                               "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                               "}\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "uniform lowp sampler2D ") +
                   texture +
                   ";\n"
                   "in lowp vec4 v_Color;\n"
                   "in highp vec2 v_UV;\n"
                   "layout(location = 0) out lowp vec4 out_Color;\n"
                   "void main() { out_Color = v_Color * texture(" +
                   texture + ", v_UV)" + swizzle +
                   "; }\n"
                   "#endif\n";
        }
    }

    // A glow added to what is on the screen. It writes no depth, so halos do not hide each other
    // or what is drawn later, and unlike the flare it keeps the depth test that a new pass
    // description starts with.
    ShaderAssetDescription MakeLightHaloShaderDescription()
    {
        ShaderPassDescription pass;
        pass.name = "HALO";
        pass.zWrite = 0.0f;
        pass.culling = 0.0f;
        pass.srcBlend = 1.0f;  // one
        pass.destBlend = 1.0f;
        // The falloff texture counts through its alpha alone, and the light's tint comes from the
        // vertex colour, hence channel 3 beside position and texture coordinates.
        pass.variants.push_back(DeferredVariant({}, {{"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}}, {{0, 0}, {3, 3}, {4, 4}},
                                                {"_HaloFalloff"},
                                                DeferredTintedTextureProgram("_HaloFalloff", ".a")));
        // "_HaloFalloff" is the render settings' global.
        return DeferredShader("Hidden/Internal-Halo", {pass}, {{"QUEUE", "Transparent"}});
    }

    // Flares are added over the finished picture. Starting from DeferredScreenPass switches the
    // depth test off, so geometry in front does not cut into them; whether a flare shows at all
    // has to be settled before it is drawn.
    ShaderAssetDescription MakeLensFlareShaderDescription()
    {
        ShaderPassDescription pass = DeferredScreenPass();
        pass.name = "FLARE";
        pass.srcBlend = 1.0f;  // one
        pass.destBlend = 1.0f;
        // The empty swizzle keeps the texture's own colours, tinted by the vertex colour.
        pass.variants.push_back(DeferredVariant({}, {{"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}}, {{0, 0}, {3, 3}, {4, 4}},
                                                {"_FlareTexture"},
                                                DeferredTintedTextureProgram("_FlareTexture", "")));
        // "_FlareTexture" is set globally for each run of flares.
        return DeferredShader("Hidden/Internal-Flare", {pass}, {{"QUEUE", "Transparent"}});
    }

    // Draws a mesh for its effect on the stencil buffer alone: colour and depth writes are both
    // off, and the fragment's output goes nowhere. The pass sets no stencil state of its own, so
    // the draw has to bring it.
    ShaderAssetDescription MakeStencilWriteShaderDescription()
    {
        ShaderPassDescription pass;
        pass.name = "STENCILWRITE";
        pass.zWrite = 0.0f;
        pass.culling = 0.0f;
        pass.colorMask = 0.0f;
        pass.variants.push_back(DeferredVariant({}, {{"velto_ObjectToWorld", kDeferredMatrix}, {"velto_MatrixVP", kDeferredMatrix}}, {{0, 0}}, {},
                                                std::string(kDeferredPositionOnlyVertex) +
                                                    "#ifdef FRAGMENT\n"
                                                    "layout(location = 0) out lowp vec4 out_Color;\n"
                                                    "void main() { out_Color = vec4(0.0); }\n"
                                                    "#endif\n"));
        return DeferredShader("Hidden/Internal-StencilWrite", {pass});
    }

    // Makes the depth-normals texture out of the depth and world-normal textures that already
    // exist, without drawing the geometry again. The output has the format of
    // MakeDepthNormalsShaderDescription.
    ShaderAssetDescription MakeCombineDepthNormalsShaderDescription()
    {
        ShaderPassDescription pass = DeferredScreenPass();
        pass.name = "COMBINE";
        // The depth is made linear first: with _ZBufferParams x = -99 and y = 100, a stored 0
        // gives 1 / 100 = 0.01 and a stored 1 gives 1. The far plane needs its own case, because
        // fract(1.0) is 0 and the split would turn the farthest depth into the nearest. The stored
        // normals are in world space, so they are turned into view space before they are encoded.
        pass.variants.push_back(DeferredVariant({},
                                                {{"velto_ObjectToWorld", kDeferredMatrix},
                                                 {"velto_MatrixVP", kDeferredMatrix},
                                                 {"velto_MatrixV", kDeferredMatrix},
                                                 {"_ZBufferParams", kDeferredVector}},
                                                {{0, 0}, {4, 4}}, {"_CameraDepthTexture", "_CameraNormalsTexture"},
                                                std::string(kDeferredBlitVertex) + "#ifdef FRAGMENT\n" +
                                                    DeferredSamplerDeclarations({"_CameraDepthTexture", "_CameraNormalsTexture"}) +
                                                    "in highp vec2 v_UV;\n"
                                                    "layout(location = 0) out mediump vec4 out_Color;\n"
                                                    "void main()\n"
                                                    "{\n"
                                                    "    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, v_UV).r + _ZBufferParams.y);\n"
                                                    "    highp vec3 world = texture(_CameraNormalsTexture, v_UV).xyz * 2.0 - 1.0;\n"
                                                    "    highp vec3 n = normalize(mat3(velto_MatrixV) * world);\n"
                                                    "    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                                                    "    highp vec2 depthBytes = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));\n"
                                                    "    depthBytes.x -= depthBytes.y / 255.0;\n"
                                                    "    // The far plane (the background) encodes as the cleared value.\n"
                                                    "    out_Color = depth >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(encoded, depthBytes);\n"
                                                    "}\n"
                                                    "#endif\n"));
        return DeferredShader("Hidden/Internal-CombineDepthNormals", {pass});
    }

    // The one list of shaders to write as built-in assets: the name, the local ID, the
    // GraphicsSettings entry or -1 where there is none, and the function that makes the
    // description. The name repeats the one set inside that function for the shaders of this file,
    // so a rename has to touch both.
    const std::vector<DeferredBuiltinShader>& DeferredBuiltinShaders()
    {
        // Built on the first call and shared afterwards, so the returned reference stays valid.
        // The table holds function pointers, and a description is not composed until someone calls
        // one.
        static const std::vector<DeferredBuiltinShader> shaders = {
            {"Hidden/Internal-DeferredShading", 78, GraphicsSettings::kDeferredShading, &MakeDeferredShadingShaderDescription},
            {"Hidden/Internal-DeferredReflections", 79, GraphicsSettings::kDeferredReflections, &MakeDeferredReflectionsShaderDescription},
            {"Hidden/Internal-PrePassLighting", 80, GraphicsSettings::kLegacyDeferredLighting, &MakeLegacyDeferredLightingShaderDescription},
            {"Hidden/Internal-DepthNormalsTexture", 81, GraphicsSettings::kDepthNormals, &MakeDepthNormalsShaderDescription},
            {"Hidden/Internal-MotionVectors", 82, GraphicsSettings::kMotionVectors, &MakeMotionVectorsShaderDescription},
            {"Hidden/Internal-Halo", 83, GraphicsSettings::kLightHalo, &MakeLightHaloShaderDescription},
            {"Hidden/Internal-Flare", 84, GraphicsSettings::kLensFlare, &MakeLensFlareShaderDescription},
            {"Hidden/Internal-StencilWrite", 85, -1, &MakeStencilWriteShaderDescription},
            {"Hidden/Internal-CombineDepthNormals", 86, -1, &MakeCombineDepthNormalsShaderDescription},
            {"Standard", kStandardShaderLocalID, -1, &MakeStandardShaderDescription},
            {"Hidden/GIDebug/TextureUV", kGIDebugTextureUVShaderLocalID, -1, &MakeGIDebugTextureUVShaderDescription},
            {"Unlit/Color", kGIUnlitColorShaderLocalID, -1, &MakeGIUnlitColorShaderDescription},
            {"Hidden/GIDebug/UV1sAsPositions", kGIDebugUVsAsPositionsShaderLocalID, -1, &MakeGIDebugUVsAsPositionsShaderDescription},
        };
        return shaders;
    }

    namespace
    {
        // The mesh of positions alone, triangles turned to face away from the inside point.
        void FillDeferredVolume(Mesh& mesh, const char* name, const std::vector<Vector3f>& positions, std::vector<std::array<uint16_t, 3>> triangles,
                                const Vector3f& inside)
        {
            // Turns corners and triangles into a mesh with one submesh. The triangles may come in
            // with any winding, but the volume has to be convex and the inside point strictly
            // within it, since the facing test below relies on both.
            mesh.SetName(name);
            // Positions are the one channel allocated, which is all that
            // kDeferredPositionOnlyVertex reads. The resize has to come before the channel
            // pointers are taken.
            mesh.ResizeVertices(uint32_t(positions.size()), 1u << kShaderChannelVertex);
            VertexData& data = mesh.GetWritableSharedData().m_VertexData;
            for (uint32_t v = 0; v < positions.size(); ++v)
            {
                // Goes through a plain array so that exactly three packed floats are copied for
                // each vertex.
                const float position[3] = {positions[v].x, positions[v].y, positions[v].z};
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
            }
            // Collected in a list first, because the index buffer is sized from the final count.
            std::vector<uint16_t> indices;
            for (std::array<uint16_t, 3>& t : triangles)
            {
                // A triangle (a, b, c) faces along (b - a) x (c - a).
                const Vector3f& a = positions[t[0]];
                // For the pyramid's triangle (0, 1, 2) the cross product is (0, 2, 2) and a -
                // inside is (0, 0, -0.75). The dot product is -1.5, so the face looks inwards, and
                // swapping two corners turns it round.
                if (Dot(Cross(positions[t[1]] - a, positions[t[2]] - a), a - inside) < 0.0f)
                    std::swap(t[1], t[2]);
                indices.insert(indices.end(), t.begin(), t.end());
            }
            SharedMeshData& shared = mesh.GetWritableSharedData();
            shared.m_IndexFormat = kIndexFormat16;
            // The new bytes are not cleared, which is fine because the copy on the next line fills
            // the same number of bytes: 960 indices, as for the icosphere, take 1920.
            shared.m_IndexBuffer.resize_uninitialized(indices.size() * sizeof(uint16_t));
            std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
            shared.m_SubMeshes[0].indexCount = uint32_t(indices.size());
            // Comes last, together with the bounds, since both are derived from the vertices,
            // indices and count stored above.
            mesh.RecalculateSubMeshVertexRange(0);
            mesh.RecalculateBounds();
        }

        // The icosahedron on the unit sphere: its twelve corners and twenty faces (the corner triples
        // at edge length from one another).
        void DeferredIcosahedron(std::vector<Vector3f>& positions, std::vector<std::array<uint16_t, 3>>& triangles)
        {
            // The golden ratio, about 1.618. The corners are the points (0, ±1, ±phi) and their
            // two rotations of the axes, so four sign pairs times three give twelve.
            const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
            for (float a : {-1.0f, 1.0f})
                for (float b : {-phi, phi})
                {
                    positions.push_back(Normalize(Vector3f(0, a, b)));
                    positions.push_back(Normalize(Vector3f(a, b, 0)));
                    positions.push_back(Normalize(Vector3f(b, 0, a)));
                }
            // The distance between two corners that differ just in the sign of one coordinate,
            // about 1.05 on the unit sphere. The next larger distance between corners is about
            // 1.70, so the tolerance of 1e-4 below absorbs rounding without letting a wrong pair
            // in.
            const float edge = Magnitude(Normalize(Vector3f(0, -1, -phi)) - Normalize(Vector3f(0, 1, -phi)));
            auto adjacent = [&](size_t i, size_t j) { return std::fabs(Magnitude(positions[i] - positions[j]) - edge) < 1e-4f; };
            // With i < j < k a face is found once and not in its other orders. The winding is
            // whatever the indices give; FillDeferredVolume sorts that out.
            for (size_t i = 0; i < positions.size(); ++i)
                for (size_t j = i + 1; j < positions.size(); ++j)
                    for (size_t k = j + 1; k < positions.size(); ++k)
                        if (adjacent(i, j) && adjacent(j, k) && adjacent(i, k))
                            triangles.push_back({uint16_t(i), uint16_t(j), uint16_t(k)});
        }

        // Each triangle split into four at its edges' midpoints pushed onto the unit sphere.
        void DeferredSubdivide(std::vector<Vector3f>& positions, std::vector<std::array<uint16_t, 3>>& triangles)
        {
            // The new triangles gather here, because the old ones are still being read in the loop
            // below.
            std::vector<std::array<uint16_t, 3>> split;
            // Remembers the vertex made for an edge. Neighbouring triangles share an edge, and
            // without this each would add a corner of its own at the same spot. The icosahedron's
            // 30 edges thus give 30 new corners: 12 become 42, and 162 after a second round.
            std::vector<std::pair<std::pair<uint16_t, uint16_t>, uint16_t>> midpoints;
            auto midpoint = [&](uint16_t a, uint16_t b) {
                // The smaller index goes first, so that the edge is the same key whichever of its
                // two triangles asks: (7, 3) and (3, 7) both become (3, 7).
                const std::pair<uint16_t, uint16_t> key(std::min(a, b), std::max(a, b));
                for (const auto& [edge, index] : midpoints)
                    if (edge == key)
                        return index;
                // The sum needs no halving, as Normalize sets the length anyway. It does need the
                // two corners not to be opposite each other, which holds for the short edges used
                // here.
                positions.push_back(Normalize(positions[a] + positions[b]));
                midpoints.push_back({key, uint16_t(positions.size() - 1)});
                return uint16_t(positions.size() - 1);
            };
            for (const std::array<uint16_t, 3>& t : triangles)
            {
                // All three midpoints are fetched before the pieces are built, since these share
                // them.
                const uint16_t ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
                // Three pieces at the corners and one in the middle, with the parent's winding
                // kept, so 20 triangles become 80 and then 320.
                split.push_back({t[0], ab, ca});
                split.push_back({ab, t[1], bc});
                split.push_back({ca, bc, t[2]});
                split.push_back({ab, bc, ca});
            }
            triangles = split;
        }

        // Pushes the corners out until no face plane cuts into the unit sphere.
        void DeferredEncloseUnitSphere(std::vector<Vector3f>& positions, const std::vector<std::array<uint16_t, 3>>& triangles)
        {
            // With corners on the unit sphere the flat faces pass inside it, and a volume drawn
            // like that would miss the outer rim of a light's reach. This finds the face plane
            // nearest to the centre.
            float nearest = 1.0f;
            for (const std::array<uint16_t, 3>& t : triangles)
            {
                const Vector3f n = Normalize(Cross(positions[t[1]] - positions[t[0]], positions[t[2]] - positions[t[0]]));
                // The absolute value is needed because the triangles are not turned outwards yet,
                // and a normal may point either way.
                nearest = std::min(nearest, std::fabs(Dot(n, positions[t[0]])));
            }
            // Scaling all corners alike moves the nearest plane to distance 1 and the others to at
            // least that. For the icosahedron the nearest is about 0.795, so its corners move out
            // to about 1.26.
            for (Vector3f& p : positions)
                p = p / nearest;
        }
    }

    // Fills the mesh that belongs to a built-in name. The match is exact, including case, and the
    // name must not be null. An unknown name returns false and leaves the mesh untouched.
    bool BuildDeferredBuiltinMesh(const char* name, Mesh& mesh)
    {
        const std::string which = name;
        if (which == "Cube")
        {
            BuildCubeMesh(mesh);
            return true;
        }
        std::vector<Vector3f> positions;
        std::vector<std::array<uint16_t, 3>> triangles;
        if (which == "icosahedron" || which == "icosphere")
        {
            DeferredIcosahedron(positions, triangles);
            // Two rounds of splitting make the icosphere out of the icosahedron: 20, 80, then 320
            // triangles.
            if (which == "icosphere")
                for (int step = 0; step < 2; ++step)
                    DeferredSubdivide(positions, triangles);
            // Has to follow the subdivision, which puts new corners at length 1 and would mix them
            // with corners already pushed out.
            DeferredEncloseUnitSphere(positions, triangles);
            FillDeferredVolume(mesh, name, positions, triangles, Vector3f(0, 0, 0));
            return true;
        }
        if (which == "pyramid")
        {
            // The tip is at the origin and the square base lies at z = 1, reaching from -1 to 1 in
            // x and y. Scaling x, y and z therefore sets the opening and the length.
            positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
            // Four sides around the tip and two triangles for the base.
            triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 2, 3}, {1, 3, 4}};
            // The origin would not do as the inside point here. It is the tip itself, so for the
            // sides a - inside would be zero and the facing test could not tell in from out.
            FillDeferredVolume(mesh, name, positions, triangles, Vector3f(0, 0, 0.75f));
            return true;
        }
        return false;
    }

    // The sample's lit shader with the passes for deferred rendering behind its own. Appending
    // keeps the indices of the passes it already has, and the new name keeps it apart from the
    // shader it starts from.
    ShaderAssetDescription MakeDeferredLitTextureShaderDescription()
    {
        ShaderAssetDescription description = MakeLitTextureShaderDescription();
        description.name = "Sample/DeferredLitTexture";
        // A reference into the description, so the passes are added in place; it relies on the lit
        // shader having at least one subshader.
        std::vector<ShaderPassDescription>& passes = description.subShaders[0].passes;
        passes.push_back(DeferredGBufferPass());
        passes.push_back(DeferredPrepassBasePass());
        passes.push_back(DeferredPrepassFinalPass());
        passes.push_back(DeferredObjectMotionPass());
        return description;
    }

    // ---- The deferred sample --------------------------------------------------------------------------

    bool AddDeferredSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t sampleTextureID,
                                  serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID, DeferredSample& sample,
                                  std::string& error)
    {
        // All objects are asked for before the check, so a missing class is reported before
        // anything is set up or handed to the writer. The shader object serves as something to
        // refer to: its content is composed later, in AddDeferredSampleAssets.
        sample.shader = make(TYPEOF(Shader));
        sample.material = static_cast<Material*>(make(TYPEOF(Material)));
        GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        Light* light = static_cast<Light*>(make(TYPEOF(Light)));
        if (sample.shader == nullptr || sample.material == nullptr || go == nullptr || transform == nullptr || light == nullptr)
        {
            error = "the deferred sample's classes are not registered";
            return false;
        }
        // The material is announced to the level under the ID that AddDeferredSampleAssets gives
        // it in the shared file. The two uses of kDeferredMaterialLocalID have to stay the same,
        // or the quad's reference would miss.
        SetUpSampleMaterial(*sample.material, "DeferredMaterial", static_cast<Shader*>(sample.shader), level, levelShared, kDeferredMaterialLocalID);
        // The material's saved textures are looked up by the index of the property name, not by
        // its text, so the name has to be initialised first.
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        sample.material->GetSavedProperties().textures[mainTex.index].textureInstanceID = sampleTextureID;

        // A white point light with its halo on, above the quad and out of its reach.
        go->SetName("Point Light");
        transform->Reset();
        const float* p = kDeferredPointLightPosition;
        transform->SetSerializedLocalValues(Vector3f(p[0], p[1], p[2]), Quaternionf::identity, Vector3f::one);
        go->AddComponentInternal(transform);
        // Reset comes before the shared data is touched, so the values set below are not
        // overwritten by the defaults.
        light->Reset();
        SharedLightData& data = *light->GetSharedLightData();
        data.m_Type = kLightPoint;
        data.m_Range = kDeferredPointLightRange;
        data.m_DrawHalo = true;
        light->SetEnabledFlagInternal(true);
        go->AddComponentInternal(light);
        go->SetActiveFlagInternal(true);
        // The object takes the next ID and its components the ones after: from 20, the object is
        // 20, the transform 21 and the light 22, and localID is left at 23 for the caller. This
        // comes after both components are attached, as the loop writes those it finds.
        level.AddObject(*go, localID++);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        return true;
    }

    // Switches an existing scene over to the deferred sample. It needs the material that
    // AddDeferredSampleObjects made, so that call must have succeeded. A null camera skips the
    // rendering path alone; the flare layer and the quad's material are set all the same.
    void ConfigureDeferredSampleScene(const std::function<Object*(const TypeRecord*)>& make, const DeferredSample& sample, Camera* camera,
                                      GameObject& cameraObject, MeshRenderer& quadRenderer)
    {
        if (camera != nullptr)
            camera->SetRenderingPath(3);
        // The flare layer belongs to the lens flares; a build without them writes the camera without it.
        if (const TypeRecord* flareLayerType = FindTypeByName("FlareLayer"))
            if (Object* flareLayer = make(flareLayerType))
            {
                // Looked up by name, the type is known as a plain Object only. The casts below
                // rest on the flare layer being a Behaviour, and thereby a Component.
                flareLayer->Reset();
                static_cast<Behaviour*>(flareLayer)->SetEnabledFlagInternal(true);
                cameraObject.AddComponentInternal(static_cast<Component*>(flareLayer));
            }
        // Slot 0 of the quad now points to the deferred material by its instance ID.
        quadRenderer.SetMaterial(0, sample.material->GetInstanceID());
    }

    // Writes the sample's shader and material into the shared file and lists both for preloading.
    // The shader goes in as raw data composed from its description, the material as an ordinary
    // object.
    void AddDeferredSampleAssets(const DeferredSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                 const TypeTree& shaderTree)
    {
        // Ties the shader object's instance ID to the local ID of the raw data below. This
        // precedes the material, whose reference to the shader has to resolve to that entry.
        shared.MapObjectToFile(sample.shader->GetInstanceID(), 0, kDeferredLitShaderLocalID);
        serializedwriter::RawObject shader;
        shader.localID = kDeferredLitShaderLocalID;
        shader.classID = ClassID::Shader;
        shader.data = WriteShaderObjectData(MakeDeferredLitTextureShaderDescription());
        // Just the address is stored in the raw object, so the caller's tree has to stay alive
        // while the object is in use.
        shader.tree = &shaderTree;
        shared.AddRawObject(shader);
        shared.AddObject(*sample.material, kDeferredMaterialLocalID);
        // Both are listed so that loading the preload data brings in the shader along with the
        // material that needs it.
        preload.GetAssets().push_back(PPtr<Object>(sample.shader));
        preload.GetAssets().push_back(PPtr<Object>(static_cast<Object*>(sample.material)));
    }
}
