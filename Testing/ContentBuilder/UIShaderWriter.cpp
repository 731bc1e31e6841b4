/*
 * Builds the description of the default UI shader, with either one texture or a separate alpha
 * texture. The GLSL text is assembled per variant, then stored with its keywords, parameters and
 * texture bindings in a single pass, which goes into a single sub-shader. Property, uniform and
 * binding names are tied together only by their spelling, so a rename has to be made in each
 * place.
 */
#include "Testing/ContentBuilder/UIShaderWriter.h"

#include <string>
#include <utility>

#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace contentbuilder
{
    namespace
    {
        // The two kinds of switch work differently: etc1 adds or leaves out lines while the string
        // is built, whereas clip and alphaClip only add defines that the GLSL preprocessor tests
        // later.
        std::string UIProgramText(bool etc1, bool clip, bool alphaClip)
        {
            // GLSL ES requires the version directive first, so the defines have to follow it.
            std::string text = "#version 300 es\n";
            if (clip)
                text += "#define VELTO_UI_CLIP_RECT 1\n";
            if (alphaClip)
                text += "#define VELTO_UI_ALPHA_CLIP 1\n";
            // Both stages share this text, and VERTEX or FRAGMENT selects one; neither is defined
            // here. The canvas position is passed on before the matrices apply, so _ClipRect is
            // compared in the vertices' own space.
            text +=
                "uniform highp mat4 velto_ObjectToWorld;\n"
                "uniform highp mat4 velto_MatrixVP;\n"
                "uniform lowp vec4 _TextureSampleAdd;\n"
                "uniform highp vec4 _ClipRect;\n"
                "#ifdef VERTEX\n"
                "in highp vec4 in_POSITION0;\n"
                "in lowp vec4 in_COLOR0;\n"
                "in highp vec4 in_TEXCOORD0;\n"
                "out highp vec2 v_UV;\n"
                "out lowp vec4 v_Color;\n"
                "out highp vec2 v_CanvasPosition;\n"
                "void main()\n"
                "{\n"
                "    v_UV = in_TEXCOORD0.xy;\n"
                "    v_Color = in_COLOR0;\n"
                "    v_CanvasPosition = in_POSITION0.xy;\n"
                "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                "}\n"
                "#endif\n"
                "#ifdef FRAGMENT\n"
                "uniform lowp sampler2D _MainTex;\n";
            // The previous append ends inside the FRAGMENT block, so this sampler is declared for
            // that stage alone.
            if (etc1)
                text += "uniform lowp sampler2D _AlphaTex;\n";
            text +=
                "in highp vec2 v_UV;\n"
                "in lowp vec4 v_Color;\n"
                "in highp vec2 v_CanvasPosition;\n"
                "layout(location = 0) out lowp vec4 out_Color;\n"
                "void main()\n"
                "{\n"
                "    lowp vec4 sampled = texture(_MainTex, v_UV);\n";
            // Replaces the alpha before the add and the tint below, so both act on the separate
            // texture's value.
            if (etc1)
                text += "    sampled.a = texture(_AlphaTex, v_UV).r;\n";
            // The clip rectangle holds its minimum in xy and maximum in zw, edges included. With
            // (0, 0, 100, 50), position (120, 20) gives inside = (0, 1), so alpha becomes 0. The
            // alpha test comes afterwards so that, with both keywords, clipped pixels are
            // discarded too.
            text +=
                "    lowp vec4 colour = (sampled + _TextureSampleAdd) * v_Color;\n"
                "#ifdef VELTO_UI_CLIP_RECT\n"
                "    highp vec2 inside = step(_ClipRect.xy, v_CanvasPosition) * step(v_CanvasPosition, _ClipRect.zw);\n"
                "    colour.a *= inside.x * inside.y;\n"
                "#endif\n"
                "#ifdef VELTO_UI_ALPHA_CLIP\n"
                "    if (colour.a < 0.001)\n"
                "        discard;\n"
                "#endif\n"
                "    out_Color = colour;\n"
                "}\n"
                "#endif\n";
            return text;
        }
    }

    ShaderAssetDescription MakeUIDefaultShaderDescription(bool etc1)
    {
        ShaderAssetDescription description;
        description.name = etc1 ? kUIDefaultETC1ShaderName : kUIDefaultShaderName;
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Sprite Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);
        if (etc1)
        {
            // Copied from the main texture to keep its type and "white" default, whose red channel
            // of 1 reads as full alpha.
            ShaderPropertyDescription alphaTex = mainTex;
            alphaTex.name = "_AlphaTex";
            alphaTex.description = "Alpha Texture";
            description.properties.push_back(alphaTex);
        }

        // The stencil and colour-mask state that masks set on their materials, and the alpha clip.
        const std::pair<const char*, float> stateProperties[] = {{"_StencilCompare", 8.0f},   {"_StencilRef", 0.0f},
                                                                 {"_StencilOperation", 0.0f}, {"_StencilWriteBits", 255.0f},
                                                                 {"_StencilReadBits", 255.0f}, {"_ChannelWriteMask", 15.0f},
                                                                 {"_UIAlphaClip", 0.0f}};
        // These names must match the ones the pass refers to below.
        for (const auto& [name, value] : stateProperties)
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.description = name;
            property.type = 2;
            property.defaultValue[0] = value;
            description.properties.push_back(property);
        }

        ShaderPassDescription pass = AlphaBlendedPass();
        pass.name = "DEFAULT";
        pass.zTestProperty = "velto_GUIZTestMode";
        pass.stencilRefProperty = "_StencilRef";
        pass.stencilOperationProperty = "_StencilOperation";
        pass.stencilCompareProperty = "_StencilCompare";
        pass.stencilReadMaskProperty = "_StencilReadBits";
        pass.stencilWriteMaskProperty = "_StencilWriteBits";
        pass.colorMaskProperty = "_ChannelWriteMask";
        // Bit 0 selects rectangle clipping and bit 1 the alpha test: index 2 gives alpha test
        // only, 3 gives both.
        for (const int variantIndex : {0, 1, 2, 3})
        {
            const bool clip = (variantIndex & 1) != 0;
            const bool alphaClip = (variantIndex & 2) != 0;
            ShaderVariantDescription variant;
            if (clip)
                variant.keywords.push_back("VELTO_UI_CLIP_RECT");
            if (alphaClip)
                variant.keywords.push_back("VELTO_UI_ALPHA_CLIP");
            variant.programText = UIProgramText(etc1, clip, alphaClip);
            variant.channels = {{0, 0}, {3, 3}, {4, 4}};
            // The offsets advance by each value's size in bytes: 64 for a 4 x 4 float matrix, 16
            // for a vector, hence 0, 64, 128, 144. Inserting a parameter shifts those after it.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_TextureSampleAdd", 128, 4, 0}, {"_ClipRect", 144, 4, 0}};
            variant.textures = {{"_MainTex", 0, 2}};
            if (etc1)
                variant.textures.push_back({"_AlphaTex", 1, 2});
            pass.variants.push_back(variant);
        }
        description.subShaders.push_back(TransparentSubShader(pass));
        return description;
    }
}
