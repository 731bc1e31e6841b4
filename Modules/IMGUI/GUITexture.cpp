#include "Modules/IMGUI/GUITexture.h"

namespace
{
    Matrix4x4f s_GUITextureMatrix = Matrix4x4f::identity;
    Matrix4x4f s_GUITextureInverse = Matrix4x4f::identity;
    bool s_GUITextureMatrixIdentity = true;
}

void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUITextureMatrix = matrix;
    s_GUITextureInverse = inverse;
    s_GUITextureMatrixIdentity = matrix.IsIdentity(0.00001f);
}
const Matrix4x4f& GetGUIMatrix() { return s_GUITextureMatrix; }
bool IsGUIMatrixIdentity() { return s_GUITextureMatrixIdentity; }
Vector2f SnapPointToPixel(const Vector2f& point) { return point; }
Rectf RoundRectToPixels(const Rectf& rect) { return rect; }
void DrawTexture(const Rectf&, Texture*, const ColorRGBA32&, Material*, int) {}
void DrawTexture(const Rectf&, Texture*, int, int, int, int, float, const ColorRGBA32&, Material*, int) {}
void DrawGUITexture(const Rectf&, Texture*, const Rectf&, int, int, int, int, const ColorRGBA32&, float, Material*, int, const Vector4f&, const Vector4f&) {}
int BuildGUITextureGeometry(const Rectf&, const Vector2f&, const Vector2f&, const Rectf&, int, int, int, int, const ColorRGBA32&, float, GUIQuadVertex*,
                            uint16_t*, int& indexCount)
{
    indexCount = 0;
    return 0;
}
void InstallGUITextureDrawing() {}
