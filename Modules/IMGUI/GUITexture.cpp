/*
 * Turns a GUI rectangle and a texture into four or sixteen vertices and submits them through the
 * device's dynamic vertex buffer, once for each selected material pass. The other draw calls end
 * in DrawGUITexture, which picks a material, writes the shader properties, has
 * BuildGUITextureGeometry fill local arrays and copies those into a buffer chunk. Pixel snapping
 * reads the file-level matrix, inverse and identity flag, so SetGUIMatrix must run before the
 * draws it is meant to affect. The hidden materials are looked up on demand and kept until
 * ForgetGUITextureMaterials drops them.
 */
#include "Modules/IMGUI/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Export/ExportServices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    Matrix4x4f s_GUITextureMatrix = Matrix4x4f::identity;
    Matrix4x4f s_GUITextureInverse = Matrix4x4f::identity;
    bool s_GUITextureMatrixIdentity = true;

    // Vertex colours go to the shader unconverted; in a linear project the shader converts them.
    bool s_GUITextureManualSRGB = true;

    // Position, colour and the first texture coordinate.
    StaticVertexFormat s_GUIQuadVertexFormat;
    // Registers the vertex format from a static constructor. It must stay below
    // s_GUIQuadVertexFormat, because statics in one source file are constructed in declaration
    // order.
    struct GUIQuadFormatRegistration
    {
        GUIQuadFormatRegistration() { RegisterStaticVertexFormat(s_GUIQuadVertexFormat, 25); }
    } s_GUIQuadFormatRegistration;

    PPtr<Material> s_GUITextureDefaultMaterial;
    PPtr<Material> s_GUITextureRoundedRectMaterial;

    struct GUITexturePropertyIDs
    {
        int32_t mainTex, mainTexST, rect, borderWidths, cornerRadiuses, manualTex2SRGB;
    };

    // The names the drawing writes, with the companions of "_MainTex" and "_PixelScale" registered
    // for the shaders that read them.
    const GUITexturePropertyIDs& GUITextureProperties()
    {
        static const GUITexturePropertyIDs ids = [] {
            GUITexturePropertyIDs p;
            p.mainTex = ShaderPropertyNameToID("_MainTex");
            p.mainTexST = ShaderPropertyNameToID("_MainTex_ST");
            (void)ShaderPropertyNameToID("_MainTex_TexelSize");
            (void)ShaderPropertyNameToID("_MainTex_HDR");
            p.rect = ShaderPropertyNameToID("_Rect");
            p.borderWidths = ShaderPropertyNameToID("_BorderWidths");
            p.cornerRadiuses = ShaderPropertyNameToID("_CornerRadiuses");
            (void)ShaderPropertyNameToID("_PixelScale");
            p.manualTex2SRGB = ShaderPropertyNameToID("_ManualTex2SRGB");
            return p;
        }();
        return ids;
    }

    // Returns the cached material or builds one from the named shader. A missing mapper or shader
    // returns null and leaves the cache empty, so the next call tries again.
    Material* GUITextureHiddenMaterial(PPtr<Material>& cache, const char* shaderName)
    {
        if (Material* material = cache)
            return material;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kMaterialEngineHideFlags);
        cache = material;
        return material;
    }

    // Halves go up, towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2. Edges therefore
    // round the same way on both sides of zero, which std::round would not do.
    float GUITextureSnap(float v) { return std::floor(v + 0.5f); }

    // Through the matrix with z and w taken as 1.
    Vector2f GUITextureCarry(const Matrix4x4f& m, const Vector2f& p)
    {
        return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) + m.Get(0, 3),
                        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) + m.Get(1, 3));
    }

    bool GUITextureIsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // "_MainTex_ST": a two-dimensional texture padded to powers of two for a device that cannot
    // sample it at its data size uses only the part its data fills.
    Vector4f GUITextureScaleOffset(Texture& texture)
    {
        Texture2D* texture2D = dynamic_engine_cast<Texture2D>(&texture);
        if (texture2D == nullptr || texture.GetDimension() != 2)
            return Vector4f(1, 1, 0, 0);
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        // Padding matters only if a side is not a power of two and the texture may not keep such a
        // size; otherwise the whole texture is used, with scale 1 and offset 0.
        if ((GUITextureIsPowerOfTwo(width) && GUITextureIsPowerOfTwo(height)) || texture.IsNonPowerOfTwoAllowed())
            return Vector4f(1, 1, 0, 0);
        // The master texture limit drops top mip levels, so both the data size and the stored size
        // are shifted by it. Data of 100x60 stored as 128x64 gives (0.78125, 0.9375), and a shift
        // of 1 gives 50/64 and 30/32, the same scale.
        const int shift = texture.HasMipMap() ? std::max(0, Texture::GetMasterTextureLimit()) : 0;
        const int storedWidth = std::max(1, texture.GetDeviceWidth() >> shift);
        const int storedHeight = std::max(1, texture.GetDeviceHeight() >> shift);
        return Vector4f(float(width >> shift) / float(storedWidth), float(height >> shift) / float(storedHeight), 0, 0);
    }

    // Expects a rectangle already snapped to pixels. Radii are limited first, because the limits
    // for the border widths are computed from the limited radii.
    void GUITextureSetRoundedRectProperties(Material& material, const Rectf& r, const Vector4f& borderWidths, const Vector4f& cornerRadii)
    {
        const GUITexturePropertyIDs& ids = GUITextureProperties();
        const float w = r.width, h = r.height;
        material.SetVectorUnsaved(ids.rect, Vector4f(r.x, r.y, std::max(w, 0.0f), std::max(h, 0.0f)));
        // A radius can reach at most half the shorter side: for 100x40 the limit is 20, so a
        // requested 30 becomes 20. The inner max keeps the upper bound at 0 or more for negative
        // sizes, since std::clamp requires low <= high.
        const float limit = std::min(w * 0.5f, h * 0.5f);
        float radii[4];
        for (int i = 0; i < 4; ++i)
            radii[i] = std::clamp(cornerRadii[i], 0.0f, std::max(limit, 0.0f));
        material.SetVectorUnsaved(ids.cornerRadiuses, Vector4f(radii[0], radii[1], radii[2], radii[3]));
        // Four zero border widths select the full width and height instead. If one is non-zero,
        // all four are clamped to the side less the matching radius: with width 100 and radius 20,
        // a border of 90 becomes 80.
        Vector4f widths(w, h, w, h);
        if (borderWidths.x != 0.0f || borderWidths.y != 0.0f || borderWidths.z != 0.0f || borderWidths.w != 0.0f)
            widths = Vector4f(std::clamp(borderWidths.x, 0.0f, std::max(w - radii[0], 0.0f)), std::clamp(borderWidths.y, 0.0f, std::max(h - radii[1], 0.0f)),
                              std::clamp(borderWidths.z, 0.0f, std::max(w - radii[2], 0.0f)), std::clamp(borderWidths.w, 0.0f, std::max(h - radii[3], 0.0f)));
        material.SetVectorUnsaved(ids.borderWidths, widths);
    }
}


// The inverse is stored as given, not computed or checked, so the caller must pass the true
// inverse of the matrix; snapping uses it to come back to GUI space.
void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUITextureMatrix = matrix;
    s_GUITextureInverse = inverse;
    s_GUITextureMatrixIdentity = matrix.IsIdentity(0.00001f);
}

const Matrix4x4f& GetGUIMatrix() { return s_GUITextureMatrix; }
bool IsGUIMatrixIdentity() { return s_GUITextureMatrixIdentity; }

Vector2f SnapPointToPixel(const Vector2f& point)
{
    if (s_GUITextureMatrixIdentity)
        return Vector2f(GUITextureSnap(point.x), GUITextureSnap(point.y));
    // Rounding happens after the matrix, then the result is carried back. With a scale of 2, 3.3
    // becomes 6.6, rounds to 7 and returns as 3.5, so the returned coordinate need not be whole.
    const Vector2f carried = GUITextureCarry(s_GUITextureMatrix, point);
    return GUITextureCarry(s_GUITextureInverse, Vector2f(GUITextureSnap(carried.x), GUITextureSnap(carried.y)));
}

Rectf RoundRectToPixels(const Rectf& rect)
{
    if (s_GUITextureMatrixIdentity)
    {
        const float x = GUITextureSnap(rect.x), y = GUITextureSnap(rect.y);
        // The size comes from the two rounded edges, not from rounding the width. x 0.4 with width
        // 1.2 has edges 0 and 2, so the width is 2. Rectangles that share an edge value thus still
        // meet after snapping.
        return Rectf(x, y, GUITextureSnap(rect.x + rect.width) - x, GUITextureSnap(rect.y + rect.height) - y);
    }
    const Vector2f first = SnapPointToPixel(Vector2f(rect.x, rect.y));
    const Vector2f second = SnapPointToPixel(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(first.x, first.y, second.x - first.x, second.y - first.y);
}

void DrawTexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, 1.0f, material, pass);
}

void DrawTexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, float borderTexelScale,
                 const ColorRGBA32& color, Material* material, int pass)
{
    // The border texel scale comes before the colour in this overload but after it in
    // DrawGUITexture, so the arguments change order here.
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, color, borderTexelScale, material, pass);
}

int BuildGUITextureGeometry(const Rectf& screenRect, const Vector2f& uvScale, const Vector2f& texelSize, const Rectf& sourceRect, int left,
                            int right, int top, int bottom, const ColorRGBA32& color, float borderTexelScale, GUIQuadVertex vertices[16],
                            uint16_t indices[54], int& indexCount)
{
    // The source rectangle is scaled into texture coordinates: with uvScale.x 1, a source x of
    // 0.25 and width of 0.5 give 0.25 to 0.75.
    const float umin = uvScale.x * sourceRect.x, umax = uvScale.x * (sourceRect.x + sourceRect.width);
    const float vmin = uvScale.y * sourceRect.y, vmax = uvScale.y * (sourceRect.y + sourceRect.height);
    const Rectf r = RoundRectToPixels(screenRect);
    const float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
    auto put = [&](int index, float x, float y, float u, float v) { vertices[index] = GUIQuadVertex{x, y, 0.0f, color, u, v}; };

    // The GUI's y grows downwards: the bottom row (y1) takes the texture's first row.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        put(0, x0, y1, umin, vmin);
        put(1, x1, y1, umax, vmin);
        put(2, x0, y0, umin, vmax);
        put(3, x1, y0, umax, vmax);
        // The two triangles share the diagonal between vertices 1 and 2. The nine-slice cells
        // below use the same corner order, so both paths have the same winding.
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
        indexCount = 6;
        return 4;
    }

    // The inner corners are snapped again because the borders are added in GUI units, and under a
    // scaled matrix the sums need not land on whole pixels.
    const Vector2f inner0 = SnapPointToPixel(Vector2f(x0 + float(left), y1 - float(bottom)));
    const Vector2f inner1 = SnapPointToPixel(Vector2f(x1 - float(right), y0 + float(top)));
    // Rows run from bottom to top to match vs. A 100x50 rectangle at the origin with left 10,
    // right 20, top 5 and bottom 8 gives columns 0, 10, 80, 100 and rows 50, 42, 5, 0.
    const float rows[4] = {y1, inner0.y, inner1.y, y0};
    const float columns[4] = {x0, inner0.x, inner1.x, x1};
    // The texel scale changes how much of the texture a border samples, not its size on screen.
    // With texelSize.x 1/64, scale 1 and a full source, left 10 and right 20 put the inner u
    // values at 0.15625 and 0.6875.
    const float tx = texelSize.x * borderTexelScale, ty = texelSize.y * borderTexelScale;
    const float us[4] = {umin, umin + float(left) * tx, umax - float(right) * tx, umax};
    const float vs[4] = {vmin, vmin + float(bottom) * ty, vmax - float(top) * ty, vmax};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            put(row * 4 + column, columns[column], rows[row], us[column], vs[row]);
    indexCount = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // n is the cell's first corner in the 4x4 grid, and n + 4 is the vertex one row on.
            // Cell n = 5 yields 5, 9, 6, 6, 9, 10; the last cell, n = 10, ends at vertex 15. Nine
            // cells of six fill all 54 indices.
            const uint16_t n = uint16_t(row * 4 + column);
            const uint16_t cell[6] = {n, uint16_t(n + 4), uint16_t(n + 1), uint16_t(n + 1), uint16_t(n + 4), uint16_t(n + 5)};
            std::memcpy(indices + indexCount, cell, sizeof(cell));
            indexCount += 6;
        }
    return 16;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom,
                    const ColorRGBA32& color, float borderTexelScale, Material* material, int pass, const Vector4f& borderWidths,
                    const Vector4f& cornerRadii)
{
    Material* defaultMaterial = GUITextureHiddenMaterial(s_GUITextureDefaultMaterial, "Hidden/Internal-GUITexture");
    (void)GUITextureHiddenMaterial(s_GUITextureRoundedRectMaterial, "Hidden/Internal-GUIRoundedRect");
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // The caller's material takes precedence. If there is none and the default shader was not
    // found either, the draw ends silently below, as it does without a graphics device.
    if (material == nullptr)
        material = defaultMaterial;
    if (material == nullptr || !IsGfxDeviceCreated())
        return;

    const GUITexturePropertyIDs& ids = GUITextureProperties();
    // These values are written into the chosen material itself, including one the caller passed
    // in, and must be set before SetPass in the loop below.
    material->SetTextureFromScript(ids.mainTex, texture);
    material->SetFloatFromScript(ids.manualTex2SRGB, s_GUITextureManualSRGB && GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    const Vector4f st = GUITextureScaleOffset(*texture);
    material->SetTextureScaleAndOffset(ids.mainTex, Vector2f(st.x, st.y), Vector2f(st.z, st.w));
    GUITextureSetRoundedRectProperties(*material, RoundRectToPixels(screenRect), borderWidths, cornerRadii);

    const int passCount = material->GetPassCount();
    // Only the upper bound is tested, because a negative pass is valid and selects every pass.
    if (pass >= passCount)
    {
        ErrorStringFormat("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(), passCount);
        return;
    }

    float texelX = 0, texelY = 0;
    texture->GetTexelSize(texelX, texelY);
    // Data size times texel size: the factor is 1 when a texel is the reciprocal of the data size,
    // and smaller when the texel size refers to a larger, padded texture.
    const Vector2f uvScale(texelX * float(texture->GetDataWidth()), texelY * float(texture->GetDataHeight()));
    GUIQuadVertex vertices[16];
    uint16_t indices[54];
    int indexCount = 0;
    const int vertexCount = BuildGUITextureGeometry(screenRect, uvScale, Vector2f(texelX, texelY), sourceRect, left, right, top, bottom, color,
                                                    borderTexelScale, vertices, indices, indexCount);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The chunk is requested with the exact counts just built. If the buffer cannot provide both
    // vertex and index memory, the draw is dropped without a message.
    if (vbo == nullptr || !vbo->GetChunk(sizeof(GUIQuadVertex), uint32_t(vertexCount), uint32_t(indexCount), kPrimitiveTriangles, &chunk) ||
        chunk.vbPtr == nullptr || chunk.ibPtr == nullptr)
        return;
    std::memcpy(chunk.vbPtr, vertices, sizeof(GUIQuadVertex) * size_t(vertexCount));
    std::memcpy(chunk.ibPtr, indices, sizeof(uint16_t) * size_t(indexCount));
    // The chunk's memory must not be written after this. The handle stays in use, since each pass
    // below draws from the same chunk.
    vbo->ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));

    ShaderPassContext* context = GetGlobalPassContext();
    if (context == nullptr || s_GUIQuadVertexFormat.resolved == nullptr)
        return;
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        const int channels = material->SetPass(i, *context, 0);
        // SetPass reports -1 when there is nothing to draw with for this pass; later passes are
        // still tried. Otherwise the result gives the vertex channels for which the declaration is
        // chosen.
        if (channels == -1)
            continue;
        vbo->DrawChunk(chunk, s_GUIQuadVertexFormat.resolved->GetVertexDeclaration(device, uint32_t(channels)), nullptr, 0);
    }
}

// Clears only the references and destroys no material. The next DrawGUITexture call fills them
// again through GUITextureHiddenMaterial.
void ForgetGUITextureMaterials()
{
    s_GUITextureDefaultMaterial = PPtr<Material>();
    s_GUITextureRoundedRectMaterial = PPtr<Material>();
}

void DrawScriptGUITexture(const ScriptTextureDraw& draw)
{
    // An object of another type casts to null. For the texture that leads to the error in
    // DrawGUITexture, for the material to the default one.
    Texture* texture = draw.texture != nullptr ? dynamic_engine_cast<Texture>(draw.texture) : nullptr;
    Material* material = draw.material != nullptr ? dynamic_engine_cast<Material>(draw.material) : nullptr;
    const ColorRGBA32 color(draw.color[0], draw.color[1], draw.color[2], draw.color[3]);
    // The borders array is ordered left, right, top, bottom, and the rectangles are x, y, width,
    // height.
    DrawGUITexture(Rectf(draw.screenRect[0], draw.screenRect[1], draw.screenRect[2], draw.screenRect[3]), texture,
                   Rectf(draw.sourceRect[0], draw.sourceRect[1], draw.sourceRect[2], draw.sourceRect[3]), draw.borders[0], draw.borders[1],
                   draw.borders[2], draw.borders[3], color, 1.0f, material, draw.pass,
                   Vector4f(draw.borderWidths[0], draw.borderWidths[1], draw.borderWidths[2], draw.borderWidths[3]),
                   Vector4f(draw.cornerRadii[0], draw.cornerRadii[1], draw.cornerRadii[2], draw.cornerRadii[3]));
}
