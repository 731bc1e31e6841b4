#pragma once
// 3D text: turns its string into a mesh in the game object's local space (through the cached
// text-mesh generators, scaled by the font's pixel scale and the character size, y up) and hands it
// to the object's mesh renderer, whose empty first material slot takes the font's material. The
// mesh is regenerated on awake and after every dynamic font texture rebuild; field changes take
// effect at the next of these.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Utilities/CoreString.h"

class Mesh;
namespace TextRendering { class Font; }

namespace TextRenderingPrivate
{
    class TextMesh : public Component
    {
    public:
        TextMesh(MemLabelId label, ObjectCreationMode mode);
        ~TextMesh() override;

        const TypeRecord* GetType() const override { return TYPEOF(TextMesh); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TextMesh); }

        void Reset() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        void CleanupBeforeDelete() override;
        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        // m_Font when it resolves, else the built-in default font (or null).
        TextRendering::Font* GetFont() const;
        // The owned mesh, made on first use.
        Mesh* GetMesh();
        // Lays the text out again into the owned mesh and hands it to the mesh renderer.
        void GenerateMesh();
        // Hands the mesh to the mesh renderer of an active game object and fills its empty first
        // material slot with the font's material.
        void ApplyToRenderer();

        const core::string& GetText() const { return m_Text; }
        void SetText(const core::string& text) { m_Text = text; }
        PPtr<TextRendering::Font> GetFontPPtr() const { return m_Font; }
        void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
        float GetOffsetZ() const { return m_OffsetZ; }
        void SetOffsetZ(float value) { m_OffsetZ = value; }
        int GetAlignment() const { return m_Alignment; }
        void SetAlignment(int value) { m_Alignment = int16_t(value); }
        int GetAnchor() const { return m_Anchor; }
        void SetAnchor(int value) { m_Anchor = int16_t(value); }
        float GetCharacterSize() const { return m_CharacterSize; }
        void SetCharacterSize(float value) { m_CharacterSize = value; }
        float GetLineSpacing() const { return m_LineSpacing; }
        void SetLineSpacing(float value) { m_LineSpacing = value; }
        float GetTabSize() const { return m_TabSize; }
        void SetTabSize(float value) { m_TabSize = value; }
        int GetFontSize() const { return m_FontSize; }
        void SetFontSize(int value) { m_FontSize = value; }
        int GetFontStyle() const { return m_FontStyle; }
        void SetFontStyle(int value) { m_FontStyle = value; }
        ColorRGBA32 GetColor() const { return m_Color; }
        void SetColor(ColorRGBA32 value) { m_Color = value; }
        bool GetRichText() const { return m_RichText; }
        void SetRichText(bool value) { m_RichText = value; }

    private:
        core::string m_Text;
        PPtr<TextRendering::Font> m_Font;
        float m_OffsetZ = 0.0f;
        int16_t m_Alignment = 0;
        int16_t m_Anchor = 0;
        float m_CharacterSize = 1.0f;
        float m_LineSpacing = 1.0f;
        float m_TabSize = 4.0f;
        int32_t m_FontSize = 0;
        int32_t m_FontStyle = 0;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
        bool m_RichText = true;
        int32_t m_MeshID = 0;  // the owned mesh, by id: it may be destroyed before the component
    };
}

// Regenerates the mesh of every text mesh (after a dynamic font texture rebuild).
void RegenerateAllTextMeshes();

// Hands the GUIText and TextMesh factories and the text mesh's message handler to the object model;
// call before the engine classes are registered.
void ProvideTextComponentClassImplementations();
