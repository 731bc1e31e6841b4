#pragma once
// The hidden GUI shaders for the GUI tests: the content builder's texture-blit, texture-clip,
// clip-text and rounded-rect shaders (GLSL ES 3.00, cut off by "_GUIClipTexture" sampled through
// velto_GUIClipTextureMatrix at the eye-space position), and a two-pass test shader like them.
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace gui_shader_tests
{
    // "Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"
    // or "Hidden/Internal-GUIRoundedRect" (any other name: the texture-clip program under that name).
    contentbuilder::ShaderAssetDescription MakeGUIShaderDescription(const char* name);
    // "Test/GUITwoPasses": pass 0 adds red, pass 1 adds green, both times "_MainTex"'s alpha.
    contentbuilder::ShaderAssetDescription MakeTwoPassShaderDescription();
}
