/*
 * Draws a text string on the screen and answers which screen rectangle it covers. Both jobs choose
 * a font, fetch a cached mesh generator for the current settings, and place the text from the
 * generator's rectangle and the element's transform. In pixel-correct mode the position is a
 * fraction of the view and is rounded to whole pixels; otherwise it lies in a 0 to 1 space and the
 * transform's scale sizes the text. The drawing matrix and the screen rectangle repeat the same
 * placement arithmetic, so a change to one needs a matching change in the other.
 */
#include "Modules/TextRendering/GUIText.h"

#include <cmath>
#include <cstring>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/UTF16String.h"

using TextRendering::Font;

namespace
{
    constexpr int kGUITextKeepAliveFrames = 5;
    constexpr uint32_t kTextVertexChannels = 25;  // position, colour, uv0

    // The function-local statics are built on the first call, whichever code makes it, so the
    // registration runs once and the returned reference stays valid until the process ends.
    StaticVertexFormat& GUITextVertexFormat()
    {
        static StaticVertexFormat format;
        static const bool registered = [] {
            RegisterStaticVertexFormat(format, kTextVertexChannels);
            return true;
        }();
        (void)registered;
        return format;
    }
    // Registered before graphics start so that the start resolves it.
    struct GUITextVertexFormatRegistration
    {
        GUITextVertexFormatRegistration() { (void)GUITextVertexFormat(); }
    } s_GUITextVertexFormatRegistration;

    // Gives null for a component without a game object; callers then fall back to position 0 and
    // scale 1.
    Transform* TransformOf(const Component& component)
    {
        GameObject* go = component.GetGameObjectPtr();
        return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    }

    Matrix4x4f Translate(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

}


namespace TextRenderingPrivate
{
    GUIText::GUIText(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    GUIText::~GUIText() = default;

    // Text, font, material, colour, font size, font style and the rich-text flag are not touched
    // here, so a reset element keeps them.
    void GUIText::Reset()
    {
        GUIElement::Reset();
        m_Alignment = 0;
        m_Anchor = 0;
        m_LineSpacing = 1.0f;
        m_TabSize = 4.0f;
        m_PixelCorrect = true;
        m_PixelOffset = Vector2f(0.0f, 0.0f);
    }

    // In a streamed transfer the order of these calls is the stored layout, so a field cannot be
    // moved without changing the format. Anchor and alignment are 16 bits each and together fill
    // four bytes, which keeps the floats after them on a 4-byte boundary.
    template<class TransferFunction>
    void GUIText::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        GUIElement::Transfer(transfer);
        transfer.Transfer(m_Text, "m_Text");  // the string pads itself to 4
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_PixelOffset, "m_PixelOffset", kMetaFlagVectorValue);
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle", kMetaFlagPPtrField);
        // The wrapper holds a reference to m_Color, so when the transfer reads, the loaded value
        // lands in the member with no copy back.
        StoredColorRGBA32 color{m_Color};
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
        transfer.Transfer(m_RichText, "m_RichText");
    }

    VELTO_INSTANTIATE_TRANSFER_FUNCTION(GUIText)
    VELTO_IMPLEMENT_OBJECT_TRANSFERS(GUIText)

    void GUIText::GetFontAndMaterial(Font*& font, Material*& material)
    {
        font = m_Font.Resolve();
        material = m_Material.Resolve();
        if (font != nullptr && material == nullptr)
            material = font->GetMaterial().Resolve();
        if (font != nullptr && material != nullptr)
            return;

        // With `known` true, a default font without a material passes silently and `material` can
        // stay null, so callers must test both results. With `known` false the same case is logged
        // and clears both outputs, even a font the element had itself.
        const bool known = IsDefaultFontRemembered();
        Font* defaultFont = GetRememberedDefaultFont();
        if (defaultFont == nullptr)
        {
            ErrorString("Couldn't load default font!");
            font = nullptr;
            material = nullptr;
            return;
        }
        Material* defaultMaterial = defaultFont->GetMaterial().Resolve();
        if (!known && defaultMaterial == nullptr)
        {
            ErrorString("Couldn't load default font material!");
            font = nullptr;
            material = nullptr;
            return;
        }
        // The defaults fill only the gaps, so an element with a material but no font keeps its
        // material.
        if (font == nullptr)
            font = defaultFont;
        if (material == nullptr)
            material = defaultMaterial;
    }

    // The text goes over as a C string, so it ends at the first zero byte. The settings are passed
    // afresh on each call, so a value changed by a setter takes effect at the next draw or
    // rectangle query without any invalidation.
    TextMeshGenerator* GUIText::GetGenerator(Font& font) const
    {
        const UTF16String text(m_Text.c_str());
        return GetTextMeshGenerator(text, &font.GetState(), m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, m_Color, m_FontSize, 0.0f, m_TabSize,
                                    m_LineSpacing, 1.0f, m_FontStyle, kGUITextKeepAliveFrames);
    }

    bool GUIText::CalculateDrawMatrix(const Rectf& cameraRect, TextMeshGenerator& generator, Font& font, Matrix4x4f& view) const
    {
        const float w = generator.GetRect().width, h = generator.GetRect().height;
        Vector2f offset = generator.GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
        // Alignment 1 shifts by half the width, 2 by all of it, and other values by nothing. In
        // pixel-correct mode the half is rounded to whole pixels: a width of 5 gives floor(3.0) =
        // 3 instead of 2.5.
        if (m_Alignment == 1)
            offset.x += m_PixelCorrect ? std::floor(w * 0.5f + 0.5f) : w * 0.5f;
        else if (m_Alignment == 2)
            offset.x += w;

        Transform* transform = TransformOf(*this);
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        if (m_PixelCorrect)
        {
            const float sx = std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5f);
            const float sy = std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5f);
            // Applied from right to left: shift the mesh by its offset, flip y, then move to the
            // rounded position. A mesh point at height v lands at sy + offset.y - v, so growing
            // mesh y runs down the screen.
            view = Translate(sx, sy, 0.0f) * Scale(1.0f, -1.0f, 1.0f) * Translate(offset.x, -offset.y, 0.0f);
        }
        else
        {
            const Vector3f q = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
            const float k = font.GetState().m_PixelScale;
            // These factors turn mesh units into fractions of the view, with y negated for the
            // flip. With scale 1 and a pixel scale of 0.1, sx is 0.005, so text 200 units wide
            // spans the whole view.
            const float sx = q.x * k * 0.05f, sy = q.y * k * -0.05f;
            view = Translate(p.x + offset.x * sx, p.y - offset.y * sy, 0.0f) * Scale(sx, sy, 1.0f);
        }
        return true;
    }

    void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passContext)
    {
        if (m_Text.empty())
            return;
        Font* font = nullptr;
        Material* material = nullptr;
        GetFontAndMaterial(font, material);
        if (font == nullptr || material == nullptr)
            return;
        TextMeshGenerator* generator = GetGenerator(*font);
        if (generator == nullptr || generator->GetMesh() == nullptr || generator->GetMesh()->GetVertexCount() == 0)
            return;

        GfxDevice& device = GetGfxDevice();
        // Created before any matrix is changed, and a local, so its scope also covers the early
        // return below.
        DeviceMVPMatricesState saved(device);
        if (m_PixelCorrect)
            LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true);
        else
        {
            Matrix4x4f projection;
            projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
            device.SetProjectionMatrix(projection);
        }
        Matrix4x4f view;
        if (!CalculateDrawMatrix(cameraRect, *generator, *font, view))
            return;
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const int passCount = material->GetPassCount();
        for (int pass = 0; pass < passCount; ++pass)
        {
            const int channels = material->SetPass(pass, passContext, 0);
            // Cast to unsigned, -1 would become a channel mask with every bit set, so such a pass
            // has to be skipped before the draw.
            if (channels == -1)
                continue;
            DrawMeshThroughDynamicVBO(uint32_t(channels), *generator->GetMesh(), kTextVertexChannels, GUITextVertexFormat());
        }
    }

    Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
    {
        (void)cameraRect;
        if (m_Text.empty())
            return Rectf();
        // Measuring needs a font but no material, so this can answer a rectangle for an element
        // that draws nothing for want of a material.
        Font* font = m_Font.Resolve();
        if (font == nullptr)
            font = GetRememberedDefaultFont();
        if (font == nullptr)
            return Rectf();
        TextMeshGenerator* generator = GetGenerator(*font);
        if (generator == nullptr)
            return Rectf();
        const float w = generator->GetRect().width, h = generator->GetRect().height;
        const Vector2f offset = generator->GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));

        float screenWidth = 0.0f, screenHeight = 0.0f;
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screenWidth = float(screen->GetWidth());
            screenHeight = float(screen->GetHeight());
        }
        Transform* transform = TransformOf(*this);
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        if (m_PixelCorrect)
        {
            const float x = std::floor(screenWidth * p.x + m_PixelOffset.x + 0.5f);
            const float y = std::floor(screenHeight * p.y + m_PixelOffset.y + 0.5f);
            return Rectf(offset.x + x, offset.y + y - h, w, h);
        }
        const Vector3f q = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = font->GetState().m_PixelScale;
        const float sx = q.x * k * 0.05f, sy = q.y * k * -0.05f;
        Rectf r((offset.x * sx + p.x) * screenWidth, (p.y - offset.y * sy) * screenHeight, w * sx * screenWidth, h * sy * screenHeight);
        // For a positive scale sy is negative, and so is the height. Moving y by it and negating
        // it describes the same area: y 300 with height -60 becomes y 240 with height 60.
        if (r.height < 0.0f)
        {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }
}
