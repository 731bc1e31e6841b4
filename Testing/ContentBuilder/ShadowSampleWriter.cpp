/*
 * Builds the content of a shadow-rendering sample: a cube mesh, the GLSL programs and shader
 * descriptions that cast and receive shadows, the camera and light rotations, and the objects
 * placed in a level. AddShadowSampleObjects runs first: it creates the objects, fills in the
 * ShadowSample and ties the cube and material to fixed local IDs for the shared file.
 * AddShadowSampleAssets then writes the shader, material and mesh under those IDs. Both read
 * sample.localLights, which picks between screen-space shadows and per-light shadow maps, so the
 * flag must keep its value between the two calls.
 */
#include "Testing/ContentBuilder/ShadowSampleWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // Fills the mesh with a cube of edge 1 centred on the origin. The faces share no vertices,
    // because a cube corner needs a different normal on each of its three faces: 6 faces times 4
    // corners gives 24 vertices, and 6 faces times two triangles gives 36 indices. The first
    // submesh must exist by the time its index count is set, as none is added here.
    void BuildCubeMesh(Mesh& cube)
    {
        cube.SetName("Cube");
        // These are the three channels written through GetChannelPointer below. A further channel
        // has to be in this mask before the resize, or there is no storage laid out for it.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        cube.ResizeVertices(24, channels);
        VertexData& data = cube.GetWritableSharedData().m_VertexData;
        uint16_t indices[36];
        // Each face: its outward normal n and two axes u, v across it; corner k at n + (+-u) + (+-v),
        // all halved.
        const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        // The corners run round the square, so 0-1-2 and 0-2-3 split it along the diagonal from 0
        // to 2. Another order would make the two triangles overlap.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f n = normals[face];
            // u must not be parallel to n, or the cross product is zero and the face collapses.
            // The two Y faces therefore take X, the other four take Y. For the +X face u is (0, 1,
            // 0) and v is (0, 0, 1).
            const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
            const Vector3f v = Cross(n, u);
            Vector3f p[4];
            for (int k = 0; k < 4; ++k)
            {
                // For corner 0 of the +X face: (1, 0, 0) - (0, 1, 0) - (0, 0, 1), halved, is (0.5,
                // -0.5, -0.5).
                p[k] = (n + u * corners[k][0] + v * corners[k][1]) * 0.5f;
                const uint32_t vertex = uint32_t(face * 4 + k);
                const float position[3] = {p[k].x, p[k].y, p[k].z};
                const float normal[3] = {n.x, n.y, n.z};
                const float uv[2] = {(corners[k][0] + 1.0f) / 2.0f, (corners[k][1] + 1.0f) / 2.0f};
                // The copies write raw floats into the vertex's slot, so the channels must hold
                // 32-bit floats: three for the position, three for the normal, two for the UV.
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, vertex), position, sizeof(position));
                std::memcpy(data.GetChannelPointer(kShaderChannelNormal, vertex), normal, sizeof(normal));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, vertex), uv, sizeof(uv));
            }
            // The sample quad's winding: a triangle (a, b, c) faces along (b - a) x (c - a).
            uint16_t order[6] = {0, 2, 1, 0, 3, 2};
            // Checks the first triangle of the default order against the outward normal. On the +X
            // face p[2] - p[0] is (0, 1, 1) and p[1] - p[0] is (0, 1, 0); their cross product is
            // (-1, 0, 0), which faces inwards, so the reversed order is taken. One test is enough
            // for both triangles, as they lie in one plane and turn the same way.
            if (Dot(Cross(p[2] - p[0], p[1] - p[0]), n) < 0.0f)
            {
                const uint16_t reversed[6] = {0, 1, 2, 0, 2, 3};
                std::memcpy(order, reversed, sizeof(order));
            }
            // Turns the face's own corner numbers into mesh-wide ones: face 2 starts at vertex 8,
            // so its corners 0, 1, 2 become 8, 9, 10.
            for (int i = 0; i < 6; ++i)
                indices[face * 6 + i] = uint16_t(face * 4 + order[i]);
        }
        SharedMeshData& shared = cube.GetWritableSharedData();
        shared.m_IndexFormat = kIndexFormat16;
        // The size is in bytes: 36 indices of 2 bytes make 72. The resize leaves the bytes unset,
        // so the copy below has to cover the whole buffer, and the 16-bit format above has to
        // match the uint16_t array.
        shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
        shared.m_SubMeshes[0].indexCount = 36;
        // Both recalculations stay after the positions, indices and index count are stored, since
        // the vertex range and the bounds are derived from them.
        cube.RecalculateSubMeshVertexRange(0);
        cube.RecalculateBounds();
        cube.SetIsReadable(true);
    }

    namespace
    {
        // The variant's text with the keywords defined after its version line.
        std::string ShadowProgramWithDefines(const std::string& text, const std::vector<std::string>& keywords)
        {
            // GLSL wants #version ahead of everything but comments and blank space, so the defines
            // can't simply be put in front. If the text has no line break, find returns npos and
            // adding 1 wraps to 0, which places the defines at the very start.
            const size_t line = text.find('\n') + 1;
            std::string defines;
            for (const std::string& keyword : keywords)
                defines += "#define " + keyword + " 1\n";
            return text.substr(0, line) + defines + text.substr(line);
        }

        // Sequential offsets for the parameter list: 64 bytes a matrix, 16 a vector.
        std::vector<ShaderParameterDescription> ShadowParameters(const std::vector<std::pair<std::string, bool>>& names)
        {
            // The flag in each pair is true for a matrix and false for a vector. Offsets follow
            // the list's order, so inserting a name shifts those after it, while appending leaves
            // the earlier ones where they were.
            std::vector<ShaderParameterDescription> parameters;
            int32_t offset = 0;
            for (const auto& [name, matrix] : names)
            {
                // The offset is stored before it is advanced. A matrix, a matrix and two vectors
                // land at 0, 64, 128 and 144.
                parameters.push_back({name, offset, 4, matrix ? 4 : 0});
                offset += matrix ? 64 : 16;
            }
            return parameters;
        }

        // Depth-only program for filling shadow maps; the colour written is a constant zero. The
        // light vector works for both kinds of light: with w at 0 the xyz is used as a direction,
        // with w at 1 as a position. The normal offset grows with the sine of the angle to the
        // light: c = 0.6 gives 0.8 of bias.z, and c = 1 gives none. The max keeps rounding from
        // feeding sqrt a negative number. With bias.y above 0.5, vertices in front of the near
        // plane are flattened onto it instead of being clipped away.
        const char kShadowCasterProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 velto_LightShadowBias;\n"
            "uniform highp vec4 _WorldSpaceLightPos0;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    if (velto_LightShadowBias.z != 0.0)\n"
            "    {\n"
            "        // Inwards along the normal, the more the more the surface turns from the light.\n"
            "        highp vec3 n = normalize(mat3(velto_ObjectToWorld) * in_NORMAL0);\n"
            "        highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);\n"
            "        highp float c = dot(n, l);\n"
            "        world.xyz -= n * (velto_LightShadowBias.z * sqrt(max(0.0, 1.0 - c * c)));\n"
            "    }\n"
            "    highp vec4 clip = velto_MatrixVP * world;\n"
            "    clip.z += velto_LightShadowBias.x;\n"
            "    if (velto_LightShadowBias.y > 0.5)\n"
            "        clip.z = max(clip.z, -clip.w);\n"
            "    gl_Position = clip;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main() { out_Color = vec4(0.0); }\n"
            "#endif\n";

        // Lights a surface with one directional light plus ambient, and optionally with realtime
        // GI. Attenuation from the screen-space shadow texture scales the direct term alone, so
        // shadowed areas keep their ambient and GI light. Ambient evaluates second-order spherical
        // harmonics: n carries w = 1 for the constant term, b holds the products xy, yz, zz and
        // zx, and the sum is clamped at zero because the fit can go negative. Both stages live in
        // one text, split by VERTEX and FRAGMENT, which have to be defined from outside this text.
        const char kShadowLitProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _WorldSpaceLightPos0;\n"
            "uniform mediump vec4 _LightColor0;\n"
            "uniform mediump vec4 velto_SHAr;\n"
            "uniform mediump vec4 velto_SHAg;\n"
            "uniform mediump vec4 velto_SHAb;\n"
            "uniform mediump vec4 velto_SHBr;\n"
            "uniform mediump vec4 velto_SHBg;\n"
            "uniform mediump vec4 velto_SHBb;\n"
            "uniform mediump vec4 velto_SHC;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef DYNAMICLIGHTMAP_ON\n"
            "uniform highp vec4 velto_DynamicLightmapST;\n"
            "uniform mediump vec4 velto_DynamicLightmap_HDR;\n"
            "#endif\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "out mediump vec3 v_Normal;\n"
            "#ifdef DYNAMICLIGHTMAP_ON\n"
            "in highp vec4 in_TEXCOORD1;\n"
            "out highp vec2 v_DynamicUV;\n"
            "#endif\n"
            "void main()\n"
            "{\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "#ifdef DYNAMICLIGHTMAP_ON\n"
            "    v_DynamicUV = in_TEXCOORD1.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;\n"
            "#endif\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "#ifdef SHADOWS_SCREEN\n"
            "uniform mediump sampler2D _ShadowMapTexture;\n"
            "#endif\n"
            "#ifdef DYNAMICLIGHTMAP_ON\n"
            "uniform mediump sampler2D velto_DynamicLightmap;\n"
            "in highp vec2 v_DynamicUV;\n"
            "// Shared-exponent texels are the irradiance as sampled; RGBM ones (a positive decode scale)\n"
            "// are scaled by the decode vector.\n"
            "mediump vec3 RealtimeIrradiance()\n"
            "{\n"
            "    mediump vec4 c = texture(velto_DynamicLightmap, v_DynamicUV);\n"
            "    if (velto_DynamicLightmap_HDR.x <= 0.0)\n"
            "        return c.rgb;\n"
            "    return velto_DynamicLightmap_HDR.x * pow(c.a, velto_DynamicLightmap_HDR.y) * c.rgb;\n"
            "}\n"
            "#endif\n"
            "in mediump vec3 v_Normal;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "mediump vec3 Ambient(mediump vec4 n)\n"
            "{\n"
            "    mediump vec3 linear = vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n));\n"
            "    mediump vec4 b = n.xyzz * n.yzzx;\n"
            "    mediump vec3 quadratic = vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));\n"
            "    return max(linear + quadratic + velto_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    mediump vec3 n = normalize(v_Normal);\n"
            "    mediump float attenuation = 1.0;\n"
            "#ifdef SHADOWS_SCREEN\n"
            "    // The screen-space shadow texture has the camera's pixel size.\n"
            "    attenuation = texture(_ShadowMapTexture, gl_FragCoord.xy / vec2(textureSize(_ShadowMapTexture, 0))).r;\n"
            "#endif\n"
            "    mediump vec3 light = _LightColor0.rgb * (max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * attenuation) + Ambient(vec4(n, 1.0));\n"
            "#ifdef DYNAMICLIGHTMAP_ON\n"
            "    light += RealtimeIrradiance();\n"
            "#endif\n"
            "    out_Color = vec4(light * _Color.rgb, 1.0);\n"
            "}\n"
            "#endif\n";

        // Full-screen pass that turns the camera's depth and the cascaded shadow map into one
        // shadow value per pixel. It rebuilds the world position from depth, picks a cascade by
        // weights and compares depths. With all weights 0 the pixel counts as lit. For split
        // spheres, subtracting the previous sphere's flag keeps the first hit: (0, 1, 1, 1)
        // becomes (0, 1, 0, 0). That gives a single cascade only if lying inside one sphere
        // implies lying inside the later ones. The result runs from _LightShadowData.x in full
        // shadow to 1, then the distance fade is added and clamped.
        const char kScreenSpaceShadowsProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 glstate_matrix_projection;\n"
            "uniform highp mat4 velto_CameraToWorld;\n"
            "uniform highp mat4 velto_CameraInvProjection;\n"
            "uniform highp mat4 velto_WorldToShadow0;\n"
            "uniform highp mat4 velto_WorldToShadow1;\n"
            "uniform highp mat4 velto_WorldToShadow2;\n"
            "uniform highp mat4 velto_WorldToShadow3;\n"
            "uniform highp vec4 _ZBufferParams;\n"
            "uniform highp vec4 _LightShadowData;\n"
            "uniform highp vec4 _LightSplitsNear;\n"
            "uniform highp vec4 _LightSplitsFar;\n"
            "uniform highp vec4 velto_ShadowSplitSpheres0;\n"
            "uniform highp vec4 velto_ShadowSplitSpheres1;\n"
            "uniform highp vec4 velto_ShadowSplitSpheres2;\n"
            "uniform highp vec4 velto_ShadowSplitSpheres3;\n"
            "uniform highp vec4 velto_ShadowSplitSqRadii;\n"
            "uniform highp vec4 velto_ShadowFadeCenterAndType;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "in highp vec4 in_TEXCOORD1;\n"
            "out highp vec2 v_UV;\n"
            "out highp vec3 v_Ray;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Ray = in_TEXCOORD1.xyz;\n"
            "    // The view is the identity: the quad's 0..1 square through the loaded projection.\n"
            "    gl_Position = glstate_matrix_projection * vec4(in_POSITION0.xyz, 1.0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform highp sampler2D _CameraDepthTexture;\n"
            "uniform highp sampler2DShadow _ShadowMapTexture;\n"
            "in highp vec2 v_UV;\n"
            "in highp vec3 v_Ray;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "highp vec4 CascadeWeights(highp vec3 world, highp float viewDepth)\n"
            "{\n"
            "#if defined(SHADOWS_SINGLE_CASCADE)\n"
            "    return vec4(1.0, 0.0, 0.0, 0.0);\n"
            "#elif defined(SHADOWS_SPLIT_SPHERES)\n"
            "    highp vec3 d0 = world - velto_ShadowSplitSpheres0.xyz;\n"
            "    highp vec3 d1 = world - velto_ShadowSplitSpheres1.xyz;\n"
            "    highp vec3 d2 = world - velto_ShadowSplitSpheres2.xyz;\n"
            "    highp vec3 d3 = world - velto_ShadowSplitSpheres3.xyz;\n"
            "    highp vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), velto_ShadowSplitSqRadii));\n"
            "    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);\n"
            "    return inside;\n"
            "#else\n"
            "    return vec4(greaterThanEqual(vec4(viewDepth), _LightSplitsNear)) * vec4(lessThan(vec4(viewDepth), _LightSplitsFar));\n"
            "#endif\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    highp float depth = texture(_CameraDepthTexture, v_UV).r;\n"
            "#ifdef INVERSE_PROJECTION\n"
            "    highp vec4 view = velto_CameraInvProjection * vec4(v_UV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
            "    highp vec3 position = vec3(view.xy, -view.z) / view.w;\n"
            "#else\n"
            "    highp vec3 position = v_Ray * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));\n"
            "#endif\n"
            "    // The camera-to-world matrix takes the camera's own axes, z forward, as the ray's are.\n"
            "    highp vec4 world = velto_CameraToWorld * vec4(position, 1.0);\n"
            "    highp vec4 weights = CascadeWeights(world.xyz, position.z);\n"
            "    highp vec3 coord = (velto_WorldToShadow0 * world).xyz * weights.x + (velto_WorldToShadow1 * world).xyz * weights.y +\n"
            "                       (velto_WorldToShadow2 * world).xyz * weights.z + (velto_WorldToShadow3 * world).xyz * weights.w;\n"
            "    highp float lit = 1.0;\n"
            "    if (dot(weights, vec4(1.0)) > 0.5)\n"
            "    {\n"
            "#ifdef SOFT\n"
            "        highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));\n"
            "        lit = 0.0;\n"
            "        for (int y = -1; y <= 1; ++y)\n"
            "            for (int x = -1; x <= 1; ++x)\n"
            "                lit += texture(_ShadowMapTexture, vec3(coord.xy + vec2(float(x), float(y)) * texel, coord.z));\n"
            "        lit /= 9.0;\n"
            "#else\n"
            "        lit = texture(_ShadowMapTexture, coord);\n"
            "#endif\n"
            "    }\n"
            "    highp float shadow = mix(_LightShadowData.x, 1.0, lit);\n"
            "    highp float distanceToFade = velto_ShadowFadeCenterAndType.w > 0.5 ? distance(world.xyz, velto_ShadowFadeCenterAndType.xyz) : position.z;\n"
            "    shadow = clamp(shadow + clamp(distanceToFade * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);\n"
            "    out_Color = vec4(shadow);\n"
            "}\n"
            "#endif\n";

        // One text for two passes. Without FORWARD_ADD it writes ambient light with alpha 1; with
        // it, one light's diffuse term with alpha 0, so additive blending leaves the target's
        // alpha alone. Points behind a spot light (w not above 0) or outside its map count as lit,
        // and the w test must come before the divide. The cube branch uses the largest axis
        // distance, since that is the depth along the face the lookup hits: d = (1, -3, 2) gives
        // 3. No range or cone falloff is applied in this text.
        const char kShadowLocalLitProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 _WorldSpaceLightPos0;\n"
            "uniform mediump vec4 _LightColor0;\n"
            "uniform mediump vec4 velto_SHAr;\n"
            "uniform mediump vec4 velto_SHAg;\n"
            "uniform mediump vec4 velto_SHAb;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "uniform highp mat4 velto_WorldToShadow0;\n"
            "#endif\n"
            "#ifdef SHADOWS_CUBE\n"
            "uniform highp vec4 _LightPositionRange;\n"
            "uniform highp vec4 _LightProjectionParams;\n"
            "#endif\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "out mediump vec3 v_Normal;\n"
            "out highp vec3 v_World;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    v_World = world.xyz;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "#ifdef SHADOWS_DEPTH\n"
            "uniform highp sampler2DShadow _ShadowMapTexture;\n"
            "#endif\n"
            "#ifdef SHADOWS_CUBE\n"
            "uniform highp samplerCubeShadow _ShadowMapTexture;\n"
            "#endif\n"
            "in mediump vec3 v_Normal;\n"
            "in highp vec3 v_World;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "highp float Shadow()\n"
            "{\n"
            "#if defined(SHADOWS_DEPTH)\n"
            "    highp vec4 coord = velto_WorldToShadow0 * vec4(v_World, 1.0);\n"
            "    if (coord.w <= 0.0)\n"
            "        return 1.0;\n"
            "    highp vec3 c = coord.xyz / coord.w;\n"
            "    if (any(lessThan(c.xy, vec2(0.0))) || any(greaterThan(c.xy, vec2(1.0))))\n"
            "        return 1.0;\n"
            "    return texture(_ShadowMapTexture, c);\n"
            "#elif defined(SHADOWS_CUBE)\n"
            "    // The face's depth of the fragment: its distance along the face's axis through the\n"
            "    // light's projection, pulled towards the light a little against acne.\n"
            "    highp vec3 d = v_World - _LightPositionRange.xyz;\n"
            "    highp float z = max(abs(d.x), max(abs(d.y), abs(d.z))) * _LightProjectionParams.w;\n"
            "    highp float depth = _LightProjectionParams.y / z - _LightProjectionParams.x;\n"
            "    return texture(_ShadowMapTexture, vec4(d, depth));\n"
            "#else\n"
            "    return 1.0;\n"
            "#endif\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    mediump vec3 n = normalize(v_Normal);\n"
            "#ifdef FORWARD_ADD\n"
            "    highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - v_World);\n"
            "    out_Color = vec4(_LightColor0.rgb * _Color.rgb * (max(0.0, dot(n, l)) * Shadow()), 0.0);\n"
            "#else\n"
            "    mediump vec4 n4 = vec4(n, 1.0);\n"
            "    mediump vec3 ambient = max(vec3(dot(velto_SHAr, n4), dot(velto_SHAg, n4), dot(velto_SHAb, n4)), vec3(0.0));\n"
            "    out_Color = vec4(ambient * _Color.rgb, 1.0);\n"
            "#endif\n"
            "}\n"
            "#endif\n";
    }

    // Pass shared by both lit shaders, so a change here affects either form of the sample. It has
    // a single variant without keywords, which is why the program text is used as it stands. One
    // program serves directional and local lights through the w of the light position.
    ShaderPassDescription MakeShadowCasterPass()
    {
        ShaderVariantDescription variant;
        variant.programText = kShadowCasterProgram;
        variant.channels = {{0, 0}, {1, 1}};
        // The names must match the program's uniforms. The offsets come out as 0, 64, 128 and 144.
        variant.parameters =
            ShadowParameters({{"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"velto_LightShadowBias", false}, {"_WorldSpaceLightPos0", false}});
        ShaderPassDescription pass;
        pass.name = "SHADOWCASTER";
        pass.tags = {{"LIGHTMODE", "SHADOWCASTER"}};
        pass.variants.push_back(variant);
        return pass;
    }

    // Describes the shader used when the sample has no local lights: a forward pass with four
    // keyword variants, the shared caster pass and the GI meta pass. Every variant is generated
    // from the same text, so a uniform added to kShadowLitProgram needs an entry in the parameter
    // list here too.
    ShaderAssetDescription MakeShadowLitShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Sample/ShadowLit";
        description.platforms = {9, 5};
        ShaderPassDescription base;
        base.name = "FORWARD";
        base.tags = {{"LIGHTMODE", "FORWARDBASE"}};
        // The screen-space shadows and the realtime GI lightmap, each on or off.
        for (const std::vector<std::string>& keywords :
             {std::vector<std::string>{}, std::vector<std::string>{"SHADOWS_SCREEN"}, std::vector<std::string>{"DYNAMICLIGHTMAP_ON"},
              std::vector<std::string>{"SHADOWS_SCREEN", "DYNAMICLIGHTMAP_ON"}})
        {
            // Looks the keywords up by name, so their order within a variant's list doesn't matter
            // here.
            const bool shadows = std::find(keywords.begin(), keywords.end(), "SHADOWS_SCREEN") != keywords.end();
            const bool realtimeGI = std::find(keywords.begin(), keywords.end(), "DYNAMICLIGHTMAP_ON") != keywords.end();
            ShaderVariantDescription variant;
            // The keywords are recorded on the variant and also compiled into its text. Both have
            // to come from the same list, or the variant would be labelled for a feature its
            // program lacks.
            variant.keywords = keywords;
            variant.programText = ShadowProgramWithDefines(kShadowLitProgram, keywords);
            variant.channels = {{0, 0}, {1, 1}};
            // Two matrices and ten vectors, the same in all four variants, fill 288 bytes. The GI
            // vectors are appended after them at 288 and 304, so the shared parameters keep the
            // same offsets whether or not GI is on.
            std::vector<std::pair<std::string, bool>> parameters = {
                {"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"_WorldSpaceLightPos0", false}, {"_LightColor0", false},
                {"velto_SHAr", false},         {"velto_SHAg", false},    {"velto_SHAb", false},           {"velto_SHBr", false},
                {"velto_SHBg", false},         {"velto_SHBb", false},    {"velto_SHC", false},            {"_Color", false}};
            // The shadow texture takes index 0, so it has to be added before the lightmap, whose
            // index is taken from the number of textures already there.
            if (shadows)
                variant.textures.push_back({"_ShadowMapTexture", 0, 2});
            if (realtimeGI)
            {
                // Goes with in_TEXCOORD1, an input the program declares only under
                // DYNAMICLIGHTMAP_ON.
                variant.channels.push_back({5, 5});
                parameters.push_back({"velto_DynamicLightmapST", false});
                parameters.push_back({"velto_DynamicLightmap_HDR", false});
                // The size is read before the entry is added: the lightmap gets index 0 on its own
                // and 1 when the shadow texture is there too, so the two never share an index.
                variant.textures.push_back({"velto_DynamicLightmap", int32_t(variant.textures.size()), 2});
            }
            // Has to follow the GI branch, as the offsets are worked out from the finished list.
            variant.parameters = ShadowParameters(parameters);
            base.variants.push_back(variant);
        }
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(base);
        subShader.passes.push_back(MakeShadowCasterPass());
        subShader.passes.push_back(MakeGIMetaPass());
        description.subShaders.push_back(subShader);
        description.properties.push_back(GIMetaColorProperty());
        description.properties.push_back(GIMetaEmissionProperty());
        return description;
    }

    // Describes the shader for the point and spot light sample. The base pass lays down ambient
    // light, and the FORWARDADD pass adds one light on top of it. Unlike the screen-space version
    // it has no GI meta pass and no emission property.
    ShaderAssetDescription MakeShadowLocalLitShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Sample/ShadowLocalLit";
        description.platforms = {9, 5};
        ShaderPassDescription base;
        base.name = "FORWARD";
        base.tags = {{"LIGHTMODE", "FORWARDBASE"}};
        ShaderVariantDescription ambient;
        // Used without defines: with FORWARD_ADD absent, the text compiles to its ambient branch
        // and needs neither a light nor a shadow map.
        ambient.programText = kShadowLocalLitProgram;
        ambient.channels = {{0, 0}, {1, 1}};
        ambient.parameters = ShadowParameters({{"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"velto_SHAr", false}, {"velto_SHAg", false},
                                               {"velto_SHAb", false}, {"_Color", false}});
        base.variants.push_back(ambient);

        ShaderPassDescription added;
        added.name = "FORWARD_DELTA";
        added.tags = {{"LIGHTMODE", "FORWARDADD"}};
        // Added light is summed onto what the base pass drew: ambient 0.1 plus a light's 0.5 gives
        // 0.6. Depth writing is off because the base pass has already written depth for the same
        // surface.
        added.zWrite = 0.0f;
        added.srcBlend = 1.0f;   // one
        added.destBlend = 1.0f;  // one
        // Each light type with and without its shadows.
        for (const std::vector<std::string>& keywords : {std::vector<std::string>{"POINT"}, std::vector<std::string>{"POINT", "SHADOWS_CUBE"},
                                                         std::vector<std::string>{"SPOT"}, std::vector<std::string>{"SPOT", "SHADOWS_DEPTH"}})
        {
            // FORWARD_ADD goes into the text but not into variant.keywords: it belongs to the pass
            // as a whole, while the keywords tell the pass's variants apart. The program doesn't
            // test POINT or SPOT, so the two unshadowed variants differ in name and define but
            // compute the same light.
            std::vector<std::string> defines = keywords;
            defines.push_back("FORWARD_ADD");
            ShaderVariantDescription variant;
            variant.keywords = keywords;
            variant.programText = ShadowProgramWithDefines(kShadowLocalLitProgram, defines);
            variant.channels = {{0, 0}, {1, 1}};
            std::vector<std::pair<std::string, bool>> parameters = {
                {"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"_WorldSpaceLightPos0", false}, {"_LightColor0", false}, {"_Color", false}};
            // The shadow keyword is looked for in second place, so the lists above must keep the
            // light type first. The size test comes first because the unshadowed lists have no
            // element 1.
            if (keywords.size() > 1 && keywords[1] == "SHADOWS_DEPTH")
            {
                // The spot light's shadow matrix follows two matrices and three vectors, so it
                // sits at 2 * 64 + 3 * 16 = 176.
                parameters.push_back({"velto_WorldToShadow0", true});
                variant.textures.push_back({"_ShadowMapTexture", 0, 2});
            }
            if (keywords.size() > 1 && keywords[1] == "SHADOWS_CUBE")
            {
                // The cube lookup needs the light's position and projection terms in place of a
                // matrix; they land at 176 and 192. The texture keeps the name it has in the spot
                // variant, though the program declares it there as a 2D sampler and here as a cube
                // one.
                parameters.push_back({"_LightPositionRange", false});
                parameters.push_back({"_LightProjectionParams", false});
                variant.textures.push_back({"_ShadowMapTexture", 0, 4});
            }
            variant.parameters = ShadowParameters(parameters);
            added.variants.push_back(variant);
        }

        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        // The base pass comes ahead of the additive one, which relies on the colour and depth
        // already being in place.
        subShader.passes.push_back(base);
        subShader.passes.push_back(added);
        subShader.passes.push_back(MakeShadowCasterPass());
        description.subShaders.push_back(subShader);
        description.properties.push_back(GIMetaColorProperty());
        return description;
    }

    // Describes the pass that collects shadows into screen space: one subshader with four passes,
    // one per filter, and four cascade variants in each, 16 programs in total. The passes have no
    // name and are told apart by their ShadowmapFilter tag, so the tag strings act as the lookup
    // key and must stay exact.
    ShaderAssetDescription MakeScreenSpaceShadowsShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = kScreenSpaceShadowsShaderName;
        description.platforms = {9, 5};
        // One filter pass: its tag and the two choices that are compiled into its text instead of
        // being exposed as keywords.
        struct Filter
        {
            const char* tag;
            bool soft;
            bool inverseProjection;
        };
        // The four combinations of hard or soft filtering with position from the interpolated ray
        // or from the inverse projection. Soft averages a 3 by 3 block of comparisons, so 3 lit
        // samples out of 9 give one third.
        const Filter filters[4] = {{"HardShadow", false, false},
                                   {"HardShadow_FORCE_INV_PROJECTION_IN_PS", false, true},
                                   {"PCF_SOFT", true, false},
                                   {"PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", true, true}};
        ShaderSubShaderDescription subShader;
        for (const Filter& filter : filters)
        {
            ShaderPassDescription pass;
            pass.tags = {{"ShadowmapFilter", filter.tag}};
            // A full-screen quad must neither change the depth buffer nor be rejected by depth or
            // facing, so depth writing, the depth test's effect and culling are all turned off.
            pass.zWrite = 0.0f;
            pass.zTest = 8.0f;  // always
            pass.culling = 0.0f;
            // One variant per cascade choice; the pass's own filter is defined in every one.
            for (const std::vector<std::string>& keywords : {std::vector<std::string>{}, std::vector<std::string>{"SHADOWS_SINGLE_CASCADE"},
                                                             std::vector<std::string>{"SHADOWS_SPLIT_SPHERES"},
                                                             std::vector<std::string>{"SHADOWS_SINGLE_CASCADE", "SHADOWS_SPLIT_SPHERES"}})
            {
                // A copy, so the filter's defines don't end up in the keywords stored on the
                // variant. When both cascade keywords are set, the program tests
                // SHADOWS_SINGLE_CASCADE first and uses the first cascade alone.
                std::vector<std::string> defines = keywords;
                if (filter.soft)
                    defines.push_back("SOFT");
                if (filter.inverseProjection)
                    defines.push_back("INVERSE_PROJECTION");
                ShaderVariantDescription variant;
                variant.keywords = keywords;
                variant.programText = ShadowProgramWithDefines(kScreenSpaceShadowsProgram, defines);
                variant.channels = {{0, 0}, {4, 4}, {5, 5}};
                // One list serves all the variants, although each program reads just some of it.
                // Seven matrices take 448 bytes, so _ZBufferParams starts there and
                // velto_ShadowFadeCenterAndType, the last of ten vectors, is at 592.
                variant.parameters = ShadowParameters(
                    {{"glstate_matrix_projection", true}, {"velto_CameraToWorld", true}, {"velto_CameraInvProjection", true}, {"velto_WorldToShadow0", true},
                     {"velto_WorldToShadow1", true}, {"velto_WorldToShadow2", true}, {"velto_WorldToShadow3", true}, {"_ZBufferParams", false},
                     {"_LightShadowData", false}, {"_LightSplitsNear", false}, {"_LightSplitsFar", false}, {"velto_ShadowSplitSpheres0", false},
                     {"velto_ShadowSplitSpheres1", false}, {"velto_ShadowSplitSpheres2", false}, {"velto_ShadowSplitSpheres3", false},
                     {"velto_ShadowSplitSqRadii", false}, {"velto_ShadowFadeCenterAndType", false}});
                // The indices are fixed here, because both textures are read in every variant.
                variant.textures = {{"_CameraDepthTexture", 0, 2}, {"_ShadowMapTexture", 1, 2}};
                pass.variants.push_back(variant);
            }
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    namespace
    {
        // Writes the rotation that looks along forward, with +Y as up, in x, y, z, w order.
        // forward can have any length but zero, since it is normalised first. On failure it
        // returns false and leaves out untouched, so callers must check the result before reading
        // it.
        bool ShadowLookRotation(const Vector3f& forward, float out[4])
        {
            Quaternionf q;
            if (!LookRotationToQuaternion(Normalize(forward), Vector3f(0, 1, 0), &q))
                return false;
            out[0] = q.x;
            out[1] = q.y;
            out[2] = q.z;
            out[3] = q.w;
            return true;
        }
    }

    bool ShadowCameraRotation(float out[4])
    {
        // Negating the position gives the direction from the camera to the origin, where the floor
        // is centred. A camera at (0, 3, -4) would look along (0, -0.6, 0.8). The camera position
        // must therefore not be the origin itself.
        return ShadowLookRotation(-Vector3f(kShadowCameraPosition[0], kShadowCameraPosition[1], kShadowCameraPosition[2]), out);
    }

    // Points the light down at 45 degrees towards +X: normalised, the direction is about (0.707,
    // -0.707, 0).
    bool ShadowLightRotation(float out[4]) { return ShadowLookRotation(Vector3f(1, -1, 0), out); }

    namespace
    {
        // The red point light and the green spot light of the local-lights sample.
        bool AddShadowLocalLights(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int64_t& localID,
                                  std::string& error)
        {
            // One row of the light table. position points at three floats owned elsewhere, which
            // must outlive the table.
            struct LocalLight
            {
                const char* name;
                int type;
                const float* position;
                Vector3f direction;
                float range;
                float spotAngle;
                ColorRGBAf color;
            };
            // The point light shines all round, so its direction and spot angle are mere fillers;
            // the direction still has to be non-zero, because every row goes through
            // ShadowLookRotation.
            const LocalLight lights[2] = {
                {"Point Light", kLightPoint, kShadowPointLightPosition, Vector3f(0, 0, 1), kShadowPointLightRange, 30.0f, ColorRGBAf(1, 0, 0, 1)},
                {"Spot Light", kLightSpot, kShadowSpotLightPosition,
                 Vector3f(kShadowSpotLightDirection[0], kShadowSpotLightDirection[1], kShadowSpotLightDirection[2]), kShadowSpotLightRange,
                 kShadowSpotLightAngle, ColorRGBAf(0, 1, 0, 1)}};
            for (const LocalLight& each : lights)
            {
                GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
                Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
                Light* light = static_cast<Light*>(make(TYPEOF(Light)));
                float rotation[4];
                // Checked before any of the three is used. An early return here or below doesn't
                // undo a light that was already added to the level, nor the local IDs it took.
                if (go == nullptr || transform == nullptr || light == nullptr)
                {
                    error = "the shadow sample's light classes are not registered";
                    return false;
                }
                if (!ShadowLookRotation(each.direction, rotation))
                {
                    error = std::string("the shadow sample's ") + each.name + " has no direction";
                    return false;
                }
                go->SetName(each.name);
                transform->Reset();
                transform->SetSerializedLocalValues(Vector3f(each.position[0], each.position[1], each.position[2]),
                                                    Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), Vector3f::one);
                go->AddComponentInternal(transform);
                // Reset comes before the fields are filled in, so that it can't overwrite the
                // values set below. The transform above follows the same order.
                light->Reset();
                SharedLightData& data = *light->GetSharedLightData();
                data.m_Type = each.type;
                data.m_Range = each.range;
                data.m_SpotAngle = each.spotAngle;
                data.m_Color = each.color;
                data.m_Intensity = 1.0f;
                data.m_Shadows.m_Type = 1;
                data.m_Shadows.m_Strength = 1.0f;
                light->SetEnabledFlagInternal(true);
                go->AddComponentInternal(light);
                go->SetActiveFlagInternal(true);
                // The object takes the next local ID and its components the ones right after. If
                // localID starts at 10, the point light's object, transform and light get 10, 11
                // and 12, and the spot light's get 13, 14 and 15. Both components have to be
                // attached before this, because the loop walks the object's own component list.
                level.AddObject(*go, localID++);
                for (size_t i = 0; i < go->GetComponentCount(); ++i)
                    level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
            }
            return true;
        }
    }

    bool AddShadowSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID, serializedwriter::SerializedFileWriter& level,
                                int32_t levelShared, int64_t& localID, ShadowSample& sample, std::string& error)
    {
        // Creates the sample's objects and places the floor and cube, then the local lights if
        // asked for. sample.localLights is an input, while shader, material and cube are outputs
        // that AddShadowSampleAssets needs later. Nothing made here is freed here, not even on
        // failure.
        sample.shader = static_cast<Shader*>(make(TYPEOF(Shader)));
        sample.material = static_cast<Material*>(make(TYPEOF(Material)));
        sample.cube = static_cast<Mesh*>(make(TYPEOF(Mesh)));
        GameObject* floor = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        GameObject* cube = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        if (sample.shader == nullptr || sample.material == nullptr || sample.cube == nullptr || floor == nullptr || cube == nullptr)
        {
            error = "the shadow sample's classes are not registered";
            return false;
        }
        SetUpSampleMaterial(*sample.material, "ShadowMaterial", sample.shader, level, levelShared, kShadowMaterialLocalID);
        BuildCubeMesh(*sample.cube);
        // The cube mesh is stored in the shared file, not in the level, so the level has to know
        // which file and local ID its references lead to. The ID must be the one
        // AddShadowSampleAssets stores the mesh under; the material's ID has to agree in the same
        // way.
        level.MapObjectToFile(sample.cube->GetInstanceID(), levelShared, kCubeMeshLocalID);

        // The quad faces -Z: a quarter turn about +X lays it face up.
        const float half = 0.70710678f;
        // One row of the placement table; the mesh is given by instance ID, which lets the quad
        // passed in by the caller and the cube built here be handled alike.
        struct Placed
        {
            GameObject* go;
            const char* name;
            Vector3f position;
            Quaternionf rotation;
            Vector3f scale;
            int32_t mesh;
        };
        const float floorScale = kShadowFloorHalfSize;
        // BuildCubeMesh makes a cube reaching 0.5 from its centre, so the scale has to be the full
        // edge: a half size of 0.75 gives a scale of 1.5. The floor above is scaled by the half
        // size itself, which suits a quad reaching 1 from its centre.
        const float cubeScale = kShadowCubeHalfSize * 2.0f;
        const Placed placed[2] = {
            {floor, "Floor", Vector3f(0, 0, 0), Quaternionf(half, 0, 0, half), Vector3f(floorScale, floorScale, floorScale), quadMeshID},
            {cube, "Cube", Vector3f(kShadowCubeCenter[0], kShadowCubeCenter[1], kShadowCubeCenter[2]), Quaternionf::identity,
             Vector3f(cubeScale, cubeScale, cubeScale), sample.cube->GetInstanceID()}};
        for (const Placed& object : placed)
        {
            // A null result means a renderer component could not be created. The object is added
            // to the level only after this succeeds, so a half-built one is not written.
            if (AddPlacedMeshRenderer(*object.go, object.name, object.position, object.rotation, object.scale, object.mesh,
                                      sample.material->GetInstanceID(), make) == nullptr)
            {
                error = "the shadow sample's renderer classes are not registered";
                return false;
            }
            AddActiveGameObject(level, *object.go, localID);
        }
        // Without local lights this returns true at once. With them, the same localID counter is
        // passed on, so the lights follow the floor and cube and their IDs don't collide.
        return !sample.localLights || AddShadowLocalLights(make, level, localID, error);
    }

    // Writes the shared assets and lists them for preloading. It dereferences the sample's
    // pointers unchecked, so it must run after AddShadowSampleObjects has returned true for the
    // same sample.
    void AddShadowSampleAssets(const ShadowSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree)
    {
        // The shader goes in as raw data, not through its object, so its instance ID is tied by
        // hand to the local ID the raw object gets below. This precedes writing the material,
        // which was set up with that shader.
        shared.MapObjectToFile(sample.shader->GetInstanceID(), 0, kShadowLitShaderLocalID);
        serializedwriter::RawObject shader;
        shader.localID = kShadowLitShaderLocalID;
        shader.classID = ClassID::Shader;
        // The content comes from a description; sample.shader itself only stands for the shader's
        // identity in references. Either form is stored under the same local ID, so one file can
        // hold just one of them.
        shader.data = WriteShaderObjectData(sample.localLights ? MakeShadowLocalLitShaderDescription() : MakeShadowLitShaderDescription());
        // Holds the address of the caller's tree, not a copy, so the tree has to stay alive for as
        // long as the raw object's data is in use.
        shader.tree = &shaderTree;
        shared.AddRawObject(shader);
        shared.AddObject(*sample.material, kShadowMaterialLocalID);
        shared.AddObject(*sample.cube, kCubeMeshLocalID);
        preload.GetAssets().push_back(PPtr<Object>(sample.cube));
        preload.GetAssets().push_back(PPtr<Object>(sample.shader));
        preload.GetAssets().push_back(PPtr<Object>(sample.material));
    }
}
