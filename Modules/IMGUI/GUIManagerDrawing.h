#pragma once
// The shared resources the GUI draws with: the clip texture the clip materials cut drawing off
// with, the four GUI materials over their hidden shaders, the font styles without a font fall back
// to, the built-in default font and the built-in default skin. Each is made on first use and kept;
// the runtime's clean-up forgets them. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/Rectf.h"

class Material;
class MonoBehaviour;
class Texture;
class Texture2D;
namespace TextRendering
{
    class Font;
}

// The 16 x 16 alpha texture "VeltoGUIClip": transparent on its outer ring, opaque inside; also the
// global shader texture "_GUIClipTexture".
Texture2D* GetGUIClipTexture();

// Materials over "Hidden/Internal-GUITextureBlit", "-GUITextureClip", "-GUITextureClipText" and
// "-GUIRoundedRect"; null while the shader cannot be found.
Material* GetGUITextureBlitMaterial();
Material* GetGUITextureClipMaterial();
Material* GetGUITextureClipTextMaterial();
Material* GetGUIRoundedRectMaterial();

// Draws the whole texture into the rectangle through the texture-clip material, every pass.
void DrawGUITextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, int left, int right, int top, int bottom);

// The font of styles without one (null: none).
void SetDefaultStyleFont(TextRendering::Font* font);
TextRendering::Font* GetDefaultStyleFont();
// The text module's default font, or null after "Couldn't load default font or font material!".
TextRendering::Font* GetDefaultGUIFont();

// The built-in skin "GameSkin/GameSkin.guiskin" (the script component behind the managed GUISkin),
// loaded once; null for modes other than 0 and when it cannot be found.
MonoBehaviour* GetDefaultGUISkin(int skinMode);
// Loads the built-in skin, with its script, on the calling (main) thread when the default resources
// hold it; the player calls it before the first scene loads, so that a scene referring to the skin,
// or to a skin of the same script, finds them loaded and bound rather than reading them on the
// loading thread, where the script cannot be loaded and bound first.
void LoadDefaultGUISkinBeforeScenes();
// The managed GUISkin of mode 0 (GUIUtility.Internal_GetDefaultSkin); null after "Failed to find
// default skin in editor resources!".
ScriptingObjectPtr GetDefaultGUISkinScriptingObject();

// Forgets the clip texture and the GUI materials (the runtime's clean-up; tests).
void ForgetGUIDrawingResources();
