#pragma once
// The screen text element: draws its string in screen space when a camera's GUI layer renders its
// elements. It keeps no generated state: every draw and every rectangle query asks the cached
// text-mesh generators, which answer from their cache while the settings are unchanged. Without a
// font of its own it uses the built-in default font; without that it draws nothing.
#include <cstdint>
#include <cstring>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Utilities/CoreString.h"

class Material;
class Matrix4x4f;
class TextMeshGenerator;
namespace TextRendering { class Font; }

namespace TextRenderingPrivate
{
    class GUIText : public GUIElement
    {
    public:
        GUIText(MemLabelId label, ObjectCreationMode mode);
        ~GUIText() override;

        const TypeRecord* GetType() const override { return TYPEOF(GUIText); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GUIText); }

        void Reset() override;
        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        // The font and its material: the element's own, the font's default material, else the
        // built-in default font's. Either may be null (the default font's messages are logged then).
        void GetFontAndMaterial(TextRendering::Font*& font, Material*& material);

        void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passContext) override;
        Rectf GetScreenRect(const Rectf& cameraRect) override;

        // The view matrix the element draws with (pixel correct: in the camera rectangle's pixels)
        // and the pen origin it starts from; false when there is nothing to draw.
        bool CalculateDrawMatrix(const Rectf& cameraRect, TextMeshGenerator& generator, TextRendering::Font& font, Matrix4x4f& view) const;
        // The cached generator of the current settings, or null without a font.
        TextMeshGenerator* GetGenerator(TextRendering::Font& font) const;

        const core::string& GetText() const { return m_Text; }
        void SetText(const core::string& text) { m_Text = text; }
        int GetAlignment() const { return m_Alignment; }
        void SetAlignment(int value) { m_Alignment = int16_t(value); }
        int GetAnchor() const { return m_Anchor; }
        void SetAnchor(int value) { m_Anchor = int16_t(value); }
        float GetLineSpacing() const { return m_LineSpacing; }
        void SetLineSpacing(float value) { m_LineSpacing = value; }
        float GetTabSize() const { return m_TabSize; }
        void SetTabSize(float value) { m_TabSize = value; }
        bool GetPixelCorrect() const { return m_PixelCorrect; }
        void SetPixelCorrect(bool value) { m_PixelCorrect = value; }
        bool GetRichText() const { return m_RichText; }
        void SetRichText(bool value) { m_RichText = value; }
        Vector2f GetPixelOffset() const { return m_PixelOffset; }
        void SetPixelOffset(const Vector2f& value) { m_PixelOffset = value; }
        int GetFontSize() const { return m_FontSize; }
        void SetFontSize(int value) { m_FontSize = value; }
        int GetFontStyle() const { return m_FontStyle; }
        void SetFontStyle(int value) { m_FontStyle = value; }
        ColorRGBA32 GetColor() const { return m_Color; }
        void SetColor(ColorRGBA32 value) { m_Color = value; }
        PPtr<TextRendering::Font> GetFont() const { return m_Font; }
        void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
        PPtr<Material> GetMaterial() const { return m_Material; }
        void SetMaterial(PPtr<Material> material) { m_Material = material; }

    private:
        core::string m_Text;
        int16_t m_Alignment = 0;
        int16_t m_Anchor = 0;
        float m_LineSpacing = 1.0f;
        float m_TabSize = 4.0f;
        bool m_PixelCorrect = true;
        bool m_RichText = true;
        Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
        int32_t m_FontSize = 0;
        int32_t m_FontStyle = 0;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
        PPtr<TextRendering::Font> m_Font;
        PPtr<Material> m_Material;
    };
}

// The stored colour of the text components: "ColorRGBA" version 2 holding one "rgba" word.
struct StoredColorRGBA32
{
    ColorRGBA32& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba;
        std::memcpy(&rgba, &color, sizeof(rgba));
        transfer.Transfer(rgba, "rgba", kMetaFlagHidden);
        std::memcpy(&color, &rgba, sizeof(rgba));
    }
};
