#pragma once
// Drawing outside the scene graph: VeltoEngine.GL (immediate-mode vertices, the matrix stack and
// clears on the active device), the texture drawing and blits of VeltoEngine.Graphics with its
// instancing limit, the debug drawing of VeltoEngine.Gizmos (nothing in the player), and the
// marker attributes of image effects and the inspector. The managed side supplies the defaults
// and builds the texture drawing's argument record; all drawing is the engine's.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    // The argument record of Graphics.DrawTexture, laid out as the engine reads it.
    struct Internal_DrawTextureArguments
    {
        Rect screenRect;
        Rect sourceRect;
        int32_t leftBorder;
        int32_t rightBorder;
        int32_t topBorder;
        int32_t bottomBorder;
        Color32 color;
        Vector4 borderWidths;
        Vector4 cornerRadiuses;
        int32_t pass;
        Texture* texture;
        Material* mat;
    };

    // The marker attributes the engine looks for on scripts, and the help link of a script class.
    class HelpURLAttribute : public managed::Object
    {
    public:
        managed::String* m_Url;
    };
    class HideInInspector : public managed::Object
    {
    };
    class ImageEffectOpaque : public managed::Object
    {
    };
    class ImageEffectTransformsToLDR : public managed::Object
    {
    };
    class ImageEffectAfterScale : public managed::Object
    {
    };

    // ---- GL ----
    // GL.Begin's primitive kinds: lines, line strip, triangles, triangle strip and quads; any other
    // mode raises System.ArgumentException "Invalid mode for GL.Begin: <mode>".
    inline constexpr int32_t kGLLines = 1;
    inline constexpr int32_t kGLLineStrip = 2;
    inline constexpr int32_t kGLTriangles = 4;
    inline constexpr int32_t kGLTriangleStrip = 5;
    inline constexpr int32_t kGLQuads = 7;

    void GL_Vertex3(float x, float y, float z);
    void GL_TexCoord3(float x, float y, float z);
    // The texture coordinate (x, y, 0) for every texture unit.
    void GL_TexCoord2(float x, float y);
    bool GL_get_invertCulling();
    void GL_set_invertCulling(bool value);
    // Saves and restores the view, world and projection matrices together.
    void GL_PushMatrix();
    void GL_PopMatrix();
    // Projection: orthographic over (0, 1) x (0, 1) with near -1 and far 100; view: identity.
    void GL_LoadOrtho();
    void GL_Begin(int32_t mode);
    void GL_End();
    // Clears the active render target: colour when clearColor, depth and stencil when clearDepth.
    void GL_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    // As above with depth 1.
    void GL_Clear(bool clearDepth, bool clearColor, Color backgroundColor);

    // ---- Graphics ----
    // The tint of a texture drawn without a colour: 128 in every channel.
    inline constexpr float kDrawTextureDefaultTint = 128.0f / 255.0f;

    // The full form: builds the argument record (colour clamped to 0..1, times 255, truncated;
    // border widths and corner radii zero) and hands it to the engine.
    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Color color, Material* mat, int32_t pass);
    // The grey tint (kDrawTextureDefaultTint in every channel).
    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Material* mat, int32_t pass);
    // Every pass (-1).
    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Material* mat);
    // Copies the source into dest (null: the screen) with the built-in blit material.
    void Graphics_Blit(Texture* source, RenderTexture* dest);
    // Draws the source into dest with the material's pass (-1: every pass), dest becoming the render
    // target; a null material raises System.ArgumentNullException "mat".
    void Graphics_Blit(Texture* source, RenderTexture* dest, Material* mat, int32_t pass);
    void Graphics_Blit(Texture* source, RenderTexture* dest, Material* mat);
    // Renders into the colour buffers (one to eight, RenderBuffer[]) and the depth buffer of one
    // kind: all of render textures or all of the screen; the engine refuses anything else with
    // System.ArgumentException. The short form: mip level 0, no cube face (-1), depth slice 0.
    void Graphics_SetRenderTarget(managed::Array* colorBuffers, RenderBuffer depthBuffer, int32_t mipLevel, int32_t face, int32_t depthSlice);
    void Graphics_SetRenderTarget(managed::Array* colorBuffers, RenderBuffer depthBuffer);
    // Graphics.maxDrawMeshInstanceCount: read once from the engine by the class's static initialiser.
    int32_t Graphics_get_maxDrawMeshInstanceCount();

    // ---- Gizmos (the engine draws nothing in the player) ----
    void Gizmos_DrawLine(Vector3 from, Vector3 to);
    void Gizmos_DrawWireSphere(Vector3 center, float radius);
    void Gizmos_DrawWireCube(Vector3 center, Vector3 size);
    void Gizmos_set_color(Color value);
}

// Adds GL, Graphics (its drawing members and instancing limit), Internal_DrawTextureArguments,
// Gizmos and the marker attributes to "VeltoEngine.CoreModule.dll".
void DeclareImmediateDrawingClasses(managed::Image* image);
