#include "Modules/IMGUI/Tests/GUIShaderTestSupport.h"

#include <cstring>
#include <string>

namespace gui_shader_tests
{
    namespace
    {
        // Position, colour and uv in; the clip texture's coordinates from the eye-space position
        // (text is drawn with a view translation).
        const char* const kGUIVertexStage =
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out lowp vec4 v_Color;\n"
            "out highp vec2 v_ClipUV;\n"
            "out highp vec2 v_Position;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    highp vec4 eye = velto_MatrixV * world;\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0;\n"
            "    v_ClipUV = (velto_GUIClipTextureMatrix * eye).xy;\n"
            "    v_Position = eye.xy;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n";

        const char* const kGUIFragmentInputs =
            "in highp vec2 v_UV;\n"
            "in lowp vec4 v_Color;\n"
            "in highp vec2 v_ClipUV;\n"
            "in highp vec2 v_Position;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n";

        // The vertex colour converted to linear when the material asks for it.
        const char* const kGUITint =
            "    lowp vec4 tint = v_Color;\n"
            "    if (_ManualTex2SRGB > 0.5)\n"
            "        tint.rgb = pow(tint.rgb, vec3(2.2));\n";

        std::string GUIProgramText(const char* uniforms, const std::string& body)
        {
            return std::string("#version 300 es\n"
                               "uniform highp mat4 velto_ObjectToWorld;\n"
                               "uniform highp mat4 velto_MatrixVP;\n"
                               "uniform highp mat4 velto_MatrixV;\n"
                               "uniform highp mat4 velto_GUIClipTextureMatrix;\n") +
                   uniforms + kGUIVertexStage + "#ifdef FRAGMENT\n"
                   "uniform lowp sampler2D _MainTex;\n"
                   "uniform lowp sampler2D _GUIClipTexture;\n" +
                   kGUIFragmentInputs + "void main()\n{\n" + body + "}\n#endif\n";
        }

        contentbuilder::ShaderPropertyDescription GUIProperty(const char* name, int32_t type)
        {
            contentbuilder::ShaderPropertyDescription property;
            property.name = name;
            property.description = name;
            property.type = type;
            if (type == 4)
                property.defaultTexture = "white";
            if (type == 0)
                property.defaultValue[0] = property.defaultValue[1] = property.defaultValue[2] = property.defaultValue[3] = 1.0f;
            return property;
        }

        contentbuilder::ShaderAssetDescription GUIDescription(const char* name, const std::string& program,
                                                              std::vector<contentbuilder::ShaderPropertyDescription> properties,
                                                              std::vector<contentbuilder::ShaderParameterDescription> extra)
        {
            contentbuilder::ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            description.properties = std::move(properties);
            contentbuilder::ShaderVariantDescription variant;
            variant.programText = program;
            variant.channels = {{0, 0}, {3, 3}, {4, 4}};
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"velto_MatrixV", 128, 4, 4},
                                  {"velto_GUIClipTextureMatrix", 192, 4, 4}};
            for (const auto& parameter : extra)
                variant.parameters.push_back(parameter);
            variant.textures = {{"_MainTex", 0, 2}, {"_GUIClipTexture", 1, 2}};
            contentbuilder::ShaderPassDescription pass = contentbuilder::AlphaBlendedPass();
            pass.zTest = 8.0f;
            pass.variants.push_back(variant);
            contentbuilder::ShaderSubShaderDescription subShader;
            subShader.passes.push_back(pass);
            description.subShaders.push_back(subShader);
            return description;
        }
    }

    contentbuilder::ShaderAssetDescription MakeGUIShaderDescription(const char* name)
    {
        if (std::strcmp(name, "Hidden/Internal-GUITextureClipText") == 0)
        {
            // Font textures carry coverage in alpha; the colour is the vertex colour times "_Color".
            const std::string program = GUIProgramText("uniform lowp vec4 _Color;\n",
                                                       "    lowp vec4 c = vec4(v_Color.rgb * _Color.rgb, v_Color.a * _Color.a * texture(_MainTex, v_UV).a);\n"
                                                       "    c.a *= texture(_GUIClipTexture, v_ClipUV).a;\n"
                                                       "    out_Color = c;\n");
            return GUIDescription(name, program, {GUIProperty("_MainTex", 4), GUIProperty("_Color", 0)}, {{"_Color", 256, 4, 0}});
        }
        if (std::strcmp(name, "Hidden/Internal-GUIRoundedRect") == 0)
        {
            // Outside a corner's radius, and inside the border widths, alpha is 0.
            const std::string program = GUIProgramText(
                "uniform mediump float _ManualTex2SRGB;\n"
                "uniform highp vec4 _Rect;\n"
                "uniform highp vec4 _CornerRadiuses;\n"
                "uniform highp vec4 _BorderWidths;\n",
                std::string(kGUITint) +
                    "    highp vec2 p = v_Position - _Rect.xy;\n"
                    "    highp vec2 size = _Rect.zw;\n"
                    "    highp float r = p.x < size.x * 0.5 ? (p.y < size.y * 0.5 ? _CornerRadiuses.x : _CornerRadiuses.w)\n"
                    "                                       : (p.y < size.y * 0.5 ? _CornerRadiuses.y : _CornerRadiuses.z);\n"
                    "    highp vec2 centre = clamp(p, vec2(r), size - vec2(r));\n"
                    "    lowp float inside = r > 0.0 && distance(p, centre) > r ? 0.0 : 1.0;\n"
                    "    bool hollow = p.x > _BorderWidths.x && p.y > _BorderWidths.y && p.x < size.x - _BorderWidths.z && p.y < size.y - _BorderWidths.w;\n"
                    "    if (hollow)\n"
                    "        inside = 0.0;\n"
                    "    lowp vec4 c = texture(_MainTex, v_UV) * tint;\n"
                    "    c.a *= inside * texture(_GUIClipTexture, v_ClipUV).a;\n"
                    "    out_Color = c;\n");
            return GUIDescription(name, program,
                                  {GUIProperty("_MainTex", 4), GUIProperty("_ManualTex2SRGB", 2), GUIProperty("_Rect", 1), GUIProperty("_CornerRadiuses", 1),
                                   GUIProperty("_BorderWidths", 1)},
                                  {{"_ManualTex2SRGB", 256, 1, 0}, {"_Rect", 272, 4, 0}, {"_CornerRadiuses", 288, 4, 0}, {"_BorderWidths", 304, 4, 0}});
        }
        // The texture-blit and texture-clip shaders: the texture times the vertex colour, cut off
        // by the clip texture.
        const std::string program = GUIProgramText("uniform mediump float _ManualTex2SRGB;\n",
                                                   std::string(kGUITint) +
                                                       "    lowp vec4 c = texture(_MainTex, v_UV) * tint;\n"
                                                       "    c.a *= texture(_GUIClipTexture, v_ClipUV).a;\n"
                                                       "    out_Color = c;\n");
        return GUIDescription(name, program, {GUIProperty("_MainTex", 4), GUIProperty("_ManualTex2SRGB", 2)}, {{"_ManualTex2SRGB", 256, 1, 0}});
    }

    contentbuilder::ShaderAssetDescription MakeTwoPassShaderDescription()
    {
        contentbuilder::ShaderAssetDescription description = MakeGUIShaderDescription("Test/GUITwoPasses");
        contentbuilder::ShaderPassDescription pass = description.subShaders[0].passes[0];
        pass.srcBlend = 1.0f;  // One One
        pass.destBlend = 1.0f;
        description.subShaders[0].passes.clear();
        for (const char* colour : {"vec4(1.0, 0.0, 0.0, 1.0)", "vec4(0.0, 1.0, 0.0, 1.0)"})
        {
            contentbuilder::ShaderPassDescription added = pass;
            added.variants[0].programText = GUIProgramText("uniform mediump float _ManualTex2SRGB;\n",
                                                           std::string("    out_Color = ") + colour + " * texture(_MainTex, v_UV).a;\n");
            description.subShaders[0].passes.push_back(added);
        }
        return description;
    }
}
