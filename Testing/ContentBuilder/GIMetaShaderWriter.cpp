/*
 * Builds the shader descriptions that realtime GI and its debug views draw with. The GLSL ES texts
 * below each hold both stages, split by VERTEX and FRAGMENT defines, and the functions after them
 * pair a text with vertex channels, uniform offsets, textures and material properties. The three
 * debug and unlit shaders go through one shared one-pass builder, while the meta pass is returned
 * as a bare pass for a lit shader to carry. A uniform's name is written in both the text and the
 * parameter list, so the two must be changed together.
 */
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"

#include "Testing/ContentBuilder/ShadowSampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        // The mesh's position is not read, only its second UV set. With a scale and offset of
        // (0.25, 0.25, 0.5, 0), the UV (0.5, 0.5) lands at (0.625, 0.125) before the projection.
        // The colour is held at 0 or above because pow of a negative base is undefined in GLSL.
        // When neither x nor y of the fragment control is above 0.5, the result is opaque black.
        const char kGIMetaProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 velto_LightmapST;\n"
            "uniform highp vec4 velto_DynamicLightmapST;\n"
            "uniform highp vec4 velto_MetaVertexControl;\n"
            "uniform highp vec4 velto_MetaFragmentControl;\n"
            "uniform highp float velto_OneOverOutputBoost;\n"
            "uniform highp float velto_MaxOutputValue;\n"
            "uniform mediump vec4 _Color;\n"
            "uniform mediump vec4 _EmissionColor;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_TEXCOORD1;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 st = velto_MetaVertexControl.x > 0.5 ? velto_LightmapST : velto_DynamicLightmapST;\n"
            "    gl_Position = velto_MatrixVP * vec4(in_TEXCOORD1.xy * st.xy + st.zw, 0.0, 1.0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out highp vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    if (velto_MetaFragmentControl.x > 0.5)\n"
            "    {\n"
            "        highp vec3 albedo = pow(max(_Color.rgb, vec3(0.0)), vec3(clamp(velto_OneOverOutputBoost, 0.0, 1.0)));\n"
            "        out_Color = vec4(clamp(albedo, vec3(0.0), vec3(velto_MaxOutputValue)), 1.0);\n"
            "    }\n"
            "    else\n"
            "        out_Color = vec4(velto_MetaFragmentControl.y > 0.5 ? _EmissionColor.rgb : vec3(0.0), 1.0);\n"
            "}\n"
            "#endif\n";

        // Unlike the meta program this one places the mesh by its positions and uses the UVs only
        // for the lookup. For a "_Decode_HDR" of (5, 1), a texel with rgb 0.2 and alpha 0.5
        // decodes to 5 × 0.5 × 0.2 = 0.5. The optional gamma step comes after decoding, so that
        // 0.5 is then shown as about 0.73. Alpha is written as 1 because the texel's alpha has
        // already been spent as a multiplier.
        const char kGIDebugTextureUVProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 velto_LightmapST;\n"
            "uniform highp vec4 velto_DynamicLightmapST;\n"
            "uniform highp float _StaticUV1;\n"
            "uniform highp vec4 _Decode_HDR;\n"
            "uniform highp float _ConvertToLinearSpace;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 st = _StaticUV1 > 0.5 ? velto_LightmapST : velto_DynamicLightmapST;\n"
            "    v_UV = in_TEXCOORD0.xy * st.xy + st.zw;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform highp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "layout(location = 0) out highp vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 c = texture(_MainTex, v_UV);\n"
            "    highp vec3 rgb = _Decode_HDR.x < 0.0 ? c.rgb : _Decode_HDR.x * pow(c.a, _Decode_HDR.y) * c.rgb;\n"
            "    if (_ConvertToLinearSpace > 0.5)\n"
            "        rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / 2.2));\n"
            "    out_Color = vec4(rgb, 1.0);\n"
            "}\n"
            "#endif\n";

        // The plain case: object to world to clip space, and one colour for every pixel. It reads
        // nothing but positions, so it works for a mesh without UVs.
        const char kUnlitColorProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main() { out_Color = _Color; }\n"
            "#endif\n";

        // There is no object-to-world matrix here: the UVs already are atlas coordinates, so
        // moving the object does not move the drawing. The placement is the same formula as in the
        // meta program, which lets the layout be laid over what the meta pass drew.
        const char kGIDebugUVsAsPositionsProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 velto_LightmapST;\n"
            "uniform highp vec4 velto_DynamicLightmapST;\n"
            "uniform highp float _StaticUV1;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_TEXCOORD1;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 st = _StaticUV1 > 0.5 ? velto_LightmapST : velto_DynamicLightmapST;\n"
            "    gl_Position = velto_MatrixVP * vec4(in_TEXCOORD1.xy * st.xy + st.zw, 0.0, 1.0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main() { out_Color = _Color; }\n"
            "#endif\n";

        // Sequential offsets: 64 bytes a matrix, 16 a vector or float.
        std::vector<ShaderParameterDescription> GIMetaParameters(const std::vector<std::pair<const char*, bool>>& names)
        {
            std::vector<ShaderParameterDescription> parameters;
            // The offset depends on the names that come before, so reordering or inserting a name
            // shifts the ones after it. Two matrices followed by two vectors get 0, 64, 128 and
            // 144.
            int32_t offset = 0;
            for (const auto& [name, matrix] : names)
            {
                // The last value is 4 for a matrix and 0 for anything else.
                parameters.push_back({name, offset, 4, matrix ? 4 : 0});
                offset += matrix ? 64 : 16;
            }
            return parameters;
        }

        // The name doubles as the description. Callers here pass type 0 for colours, 1 for a
        // vector, 2 for single numbers and 4 for a texture; a single number has its default in x
        // and the other three are 0.
        ShaderPropertyDescription GIMetaProperty(const char* name, int32_t type, float x, float y, float z, float w)
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.description = name;
            property.type = type;
            property.defaultValue[0] = x;
            property.defaultValue[1] = y;
            property.defaultValue[2] = z;
            property.defaultValue[3] = w;
            return property;
        }

        // A one-pass shader drawing without culling.
        ShaderAssetDescription GIMetaOnePassShader(const char* name, const char* program, std::vector<std::pair<int32_t, int32_t>> channels,
                                                   std::vector<ShaderParameterDescription> parameters, std::vector<ShaderTextureDescription> textures,
                                                   std::vector<ShaderPropertyDescription> properties)
        {
            // The description is built from the inside out, variant, pass, subshader, shader,
            // because push_back stores a copy: a level has to be complete before it is pushed, and
            // later changes to the local would be lost.
            ShaderVariantDescription variant;
            variant.programText = program;
            variant.channels = std::move(channels);
            variant.parameters = std::move(parameters);
            variant.textures = std::move(textures);
            ShaderPassDescription pass;
            // With depth neither tested nor written, the draw covers whatever is already in the
            // target and leaves its depth as it was.
            pass.culling = 0.0f;
            pass.zTest = 8.0f;  // always
            pass.zWrite = 0.0f;
            pass.variants.push_back(variant);
            ShaderSubShaderDescription subShader;
            subShader.passes.push_back(pass);
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            description.properties = std::move(properties);
            description.subShaders.push_back(subShader);
            return description;
        }
    }

    ShaderPassDescription MakeGIMetaPass()
    {
        ShaderVariantDescription variant;
        variant.programText = kGIMetaProgram;
        // The channel pairs go with the program's inputs: {0, 0} appears with in_POSITION0, {4, 4}
        // with in_TEXCOORD0 and {5, 5} with in_TEXCOORD1. This program has only the last one.
        variant.channels = {{5, 5}};
        // The matrix takes 0 to 63 and the eight others follow 16 bytes apart, so
        // "velto_LightmapST" is at 64, "_Color" at 160 and "_EmissionColor" at 176.
        variant.parameters = GIMetaParameters({{"velto_MatrixVP", true},
                                               {"velto_LightmapST", false},
                                               {"velto_DynamicLightmapST", false},
                                               {"velto_MetaVertexControl", false},
                                               {"velto_MetaFragmentControl", false},
                                               {"velto_OneOverOutputBoost", false},
                                               {"velto_MaxOutputValue", false},
                                               {"_Color", false},
                                               {"_EmissionColor", false}});
        ShaderPassDescription pass;
        pass.name = "META";
        pass.tags = {{"LIGHTMODE", "META"}};
        // Every triangle of the layout, whichever way it winds, with no depth test between charts.
        pass.culling = 0.0f;
        pass.zTest = 8.0f;
        pass.zWrite = 0.0f;
        // The variant is copied into the pass, so its channels and parameters must be filled in by
        // now.
        pass.variants.push_back(variant);
        return pass;
    }

    // A material that sets neither property gives the meta pass a full white albedo, since 1
    // raised to any power stays 1 until the maximum clamps it, and no emission.
    ShaderPropertyDescription GIMetaColorProperty() { return GIMetaProperty("_Color", 0, 1, 1, 1, 1); }
    ShaderPropertyDescription GIMetaEmissionProperty() { return GIMetaProperty("_EmissionColor", 0, 0, 0, 0, 1); }

    ShaderAssetDescription MakeStandardShaderDescription()
    {
        // Only the name differs, so a change to the shadow-lit shader, its passes or its
        // properties carries over to this one.
        ShaderAssetDescription description = MakeShadowLitShaderDescription();
        description.name = "Standard";
        return description;
    }

    ShaderAssetDescription MakeGIDebugTextureUVShaderDescription()
    {
        // The texture property is made apart from the others because it also needs a default
        // texture, which GIMetaProperty does not set.
        ShaderPropertyDescription texture = GIMetaProperty("_MainTex", 4, 0, 0, 0, 0);
        texture.defaultTexture = "white";
        // The defaults show the texel undecoded, as "_Decode_HDR".x starts at -1, with the dynamic
        // scale and offset and no gamma step. The seven parameters get the offsets 0, 64, 128,
        // 144, 160, 176 and 192.
        return GIMetaOnePassShader("Hidden/GIDebug/TextureUV", kGIDebugTextureUVProgram, {{0, 0}, {4, 4}},
                                   GIMetaParameters({{"velto_ObjectToWorld", true},
                                                     {"velto_MatrixVP", true},
                                                     {"velto_LightmapST", false},
                                                     {"velto_DynamicLightmapST", false},
                                                     {"_StaticUV1", false},
                                                     {"_Decode_HDR", false},
                                                     {"_ConvertToLinearSpace", false}}),
                                   {{"_MainTex", 0, 2}},
                                   {texture, GIMetaProperty("_StaticUV1", 2, 0, 0, 0, 0), GIMetaProperty("_Decode_HDR", 1, -1, 1, 0, 0),
                                    GIMetaProperty("_ConvertToLinearSpace", 2, 0, 0, 0, 0)});
    }

    ShaderAssetDescription MakeGIUnlitColorShaderDescription()
    {
        // The offsets come out as 0 and 64 for the matrices and 128 for "_Color". The texture list
        // is empty because the program samples nothing.
        return GIMetaOnePassShader("Unlit/Color", kUnlitColorProgram, {{0, 0}},
                                   GIMetaParameters({{"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"_Color", false}}), {},
                                   {GIMetaProperty("_Color", 0, 1, 1, 1, 1)});
    }

    ShaderAssetDescription MakeGIDebugUVsAsPositionsShaderDescription()
    {
        // "_StaticUV1" defaults to 0, so a material that does not set it shows the layout through
        // "velto_DynamicLightmapST". Without a matrix for the object, the first vector sits at 64
        // and "_Color" at 112.
        return GIMetaOnePassShader("Hidden/GIDebug/UV1sAsPositions", kGIDebugUVsAsPositionsProgram, {{5, 5}},
                                   GIMetaParameters({{"velto_MatrixVP", true},
                                                     {"velto_LightmapST", false},
                                                     {"velto_DynamicLightmapST", false},
                                                     {"_StaticUV1", false},
                                                     {"_Color", false}}),
                                   {}, {GIMetaProperty("_Color", 0, 1, 1, 1, 1), GIMetaProperty("_StaticUV1", 2, 0, 0, 0, 0)});
    }
}
