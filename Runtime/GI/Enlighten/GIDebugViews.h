#pragma once
// Diagnostic views of GI textures: a texture fitted into the screen's corner inside a one-pixel
// frame, optionally with one renderer's GI UV layout drawn over it in wireframe, and a box around an
// object in the scene. The three debug materials are made on first use from their shaders
// ("Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions") and kept; without a
// shader its step reports -1 and the drawing it serves is skipped. Main thread only.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

class Object;
class Texture;

// The debug colours.
inline const ColorRGBAf kGIDebugOutlineColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
inline const ColorRGBAf kGIDebugHighlightColor(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);
inline const ColorRGBAf kGIDebugWhiteColor(1.0f, 1.0f, 1.0f, 1.0f);

// The box's twelve edges (each extent grown by 1 %) as lines in the outline colour, in world space.
void DrawGIDebugBounds(const AABB& box);
// The texture in the rectangle (5, 5, w, h) inside a border of (4, 4, w + 2, h + 2): at its own size
// for scale <= 0 (border in the highlight colour), else fitted into scale × the screen less 10 pixels
// (border white) and, when an object is given, that object's UV layout of the UV set (0 baked, 1
// realtime) over it. The device's viewport and matrices are as before afterwards.
void DrawGITextureView(Texture* texture, int uvSet, Object* object, int32_t type, float scale);
// The size DrawGITextureView shows a textureWidth × textureHeight texture at on the screen.
void GetGITextureViewSize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale, int& width, int& height);

// The material steps: each sets its material's properties and applies its pass 0; the pass (0) or -1
// when the material's shader is missing or the pass cannot be set up.
int SetupGIDebugTextureUV(Texture* texture, int32_t type, const Vector4f& scaleOffset, const Vector4f& decode);
int SetupGIDebugColor(const ColorRGBAf& color);
// uvSet -1 is refused (-1).
int SetupGIDebugUVsAsPositions(const ColorRGBAf& color, const Vector4f& scaleOffset, int uvSet);

// Sets the device's built-in "velto_LightmapST" and "velto_DynamicLightmapST" to the scale-offset.
void SetGIObjectScaleOffset(const Vector4f& scaleOffset);
