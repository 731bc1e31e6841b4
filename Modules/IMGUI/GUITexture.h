#pragma once
// Textured quads drawn straight into GUI space: a texture into a screen rectangle, optionally as a
// nine-slice with pixel borders, with a colour, a material and a pass, through the device's dynamic
// vertex buffer. Graphics.DrawTexture and the immediate-mode GUI draw through it. Rectangles are
// snapped to whole pixels through the GUI matrix kept here.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Rectf.h"

class Material;
struct ScriptTextureDraw;
class Texture;

// The GUI matrix pixel snapping goes through; the identity flag is set when the matrix equals the
// identity within 0.00001.
void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
const Matrix4x4f& GetGUIMatrix();
bool IsGUIMatrixIdentity();

// floor(v + 0.5) of each coordinate, in the GUI matrix's space.
Vector2f SnapPointToPixel(const Vector2f& point);
// The rounded origin and the rounded far corner, in the GUI matrix's space.
Rectf RoundRectToPixels(const Rectf& rect);

// Source (0, 0, 1, 1), no borders, border texel scale 1, no border widths or corner radii.
void DrawTexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int pass);
// The same with pixel borders (left, right, top, bottom) and the border texel scale.
void DrawTexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, float borderTexelScale,
                 const ColorRGBA32& color, Material* material, int pass);

// Draws the texture's source rectangle (texture coordinates 0..1) into the screen rectangle; with
// any border above 0 as a nine-slice of sixteen vertices. Material null: the default GUI texture
// material; pass -1: every pass. A null texture and a pass outside the material are reported.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom,
                    const ColorRGBA32& color, float borderTexelScale, Material* material, int pass,
                    const Vector4f& borderWidths = Vector4f(0, 0, 0, 0), const Vector4f& cornerRadii = Vector4f(0, 0, 0, 0));

// The vertex of a GUI quad as the dynamic vertex buffer holds it.
struct GUIQuadVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIQuadVertex) == 24, "GUI quad vertices are 24 bytes");

// The geometry DrawGUITexture writes: 4 vertices and 6 indices without borders, 16 and 54 with.
// Returns the vertex count; indices get the index count.
int BuildGUITextureGeometry(const Rectf& screenRect, const Vector2f& uvScale, const Vector2f& texelSize, const Rectf& sourceRect, int left,
                            int right, int top, int bottom, const ColorRGBA32& color, float borderTexelScale, GUIQuadVertex vertices[16],
                            uint16_t indices[54], int& indexCount);

// One Graphics.DrawTexture (ExportServices::drawGUITexture): border texel scale 1.
void DrawScriptGUITexture(const ScriptTextureDraw& draw);
// Forgets the default GUI texture and rounded-rect materials (the runtime's clean-up; tests).
void ForgetGUITextureMaterials();
