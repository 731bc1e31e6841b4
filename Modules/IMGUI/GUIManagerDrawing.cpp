#include "Modules/IMGUI/GUIManagerDrawing.h"

Texture2D* GetGUIClipTexture() { return nullptr; }
Material* GetGUITextureBlitMaterial() { return nullptr; }
Material* GetGUITextureClipMaterial() { return nullptr; }
Material* GetGUITextureClipTextMaterial() { return nullptr; }
Material* GetGUIRoundedRectMaterial() { return nullptr; }
void DrawGUITextureClipped(const Rectf&, Texture*, const ColorRGBAf&, int, int, int, int) {}
void SetDefaultStyleFont(TextRendering::Font*) {}
TextRendering::Font* GetDefaultStyleFont() { return nullptr; }
TextRendering::Font* GetDefaultGUIFont() { return nullptr; }
MonoBehaviour* GetDefaultGUISkin(int) { return nullptr; }
void ForgetGUIDrawingResources() {}
