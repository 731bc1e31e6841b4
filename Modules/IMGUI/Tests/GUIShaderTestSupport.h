#pragma once
// The hidden GUI shaders as the GUI tests make them (GLSL ES 3.00): the texture-blit, texture-clip,
// clip-text and rounded-rect shaders, which cut drawing off with "_GUIClipTexture" sampled through
// velto_GUIClipTextureMatrix at the eye-space position, and a two-pass test shader.
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace gui_shader_tests
{
    // "Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"
    // or "Hidden/Internal-GUIRoundedRect" (any other name: the texture-clip program under that name).
    contentbuilder::ShaderAssetDescription MakeGUIShaderDescription(const char* name);
    // "Test/GUITwoPasses": pass 0 adds red, pass 1 adds green, both times "_MainTex"'s alpha.
    contentbuilder::ShaderAssetDescription MakeTwoPassShaderDescription();
}
