/*
 * Builds shader descriptions for the GUI tests from the content builder's own list: one looked up
 * by name, and a two-pass one that starts from such a lookup and swaps its passes.
 */
#include "Modules/IMGUI/Tests/GUIShaderTestSupport.h"

#include <cstring>
#include <string>

#include "Testing/ContentBuilder/GUISkinWriter.h"

namespace gui_shader_tests
{
    contentbuilder::ShaderAssetDescription MakeGUIShaderDescription(const char* name)
    {
        for (const contentbuilder::GUIBuiltinShader& shader : contentbuilder::GUIBuiltinShaders())
        {
            if (std::strcmp(name, shader.name) == 0)
                return shader.describe();
        }
        return contentbuilder::GUITextureShaderDescription(name);
    }

    contentbuilder::ShaderAssetDescription MakeTwoPassShaderDescription()
    {
        // No built-in shader has this name, so the lookup falls through to the texture-clip
        // description.
        contentbuilder::ShaderAssetDescription description = MakeGUIShaderDescription("Test/GUITwoPasses");
        contentbuilder::ShaderPassDescription pass = description.subShaders[0].passes[0];
        pass.srcBlend = 1.0f;  // One One
        pass.destBlend = 1.0f;
        // The pass was copied out first because clearing destroys the original; both new passes
        // start from that copy and differ only in colour.
        description.subShaders[0].passes.clear();
        for (const char* colour : {"vec4(1.0, 0.0, 0.0, 1.0)", "vec4(0.0, 1.0, 0.0, 1.0)"})
        {
            contentbuilder::ShaderPassDescription added = pass;
            added.variants[0].programText = contentbuilder::GUIShaderProgramText(
                "uniform mediump float _ManualTex2SRGB;\n", std::string("    out_Color = ") + colour + " * texture(_MainTex, v_UV).a;\n");
            description.subShaders[0].passes.push_back(added);
        }
        return description;
    }
}
