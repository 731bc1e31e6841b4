/*
 * Turns a component's string into a mesh that the MeshRenderer on the same game object draws.
 * Laying out is left to a text mesh generator obtained per call; its result is copied, scaled and
 * flipped into a mesh that the component owns and refers to by instance id. Waking on an active
 * object first connects mesh and font material to the renderer, then fills the mesh. A component
 * added to the object later triggers only the connecting step.
 */
#include "Modules/TextRendering/TextMesh.h"

#include <cstring>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Utilities/UTF16String.h"

using TextRendering::Font;

namespace
{
    constexpr int kTextMeshKeepAliveFrames = 5;
    constexpr int kHideAndDontSave = 61;

    // Null when the component has no game object or the object has no MeshRenderer, so callers
    // must test the result.
    MeshRenderer* RendererOf(const Component& component)
    {
        GameObject* go = component.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
    }

    // The cast relies on the registration below, which ties this handler to TextMesh receivers. It
    // lets a MeshRenderer added after the text pick up the mesh and font material.
    void OnTextMeshDidAddComponent(Component* receiver, int, MessageData&)
    {
        static_cast<TextRenderingPrivate::TextMesh*>(receiver)->ApplyToRenderer();
    }

    void InitializeTextMeshClass()
    {
        GetMessageHandlerTable().RegisterHandler(TYPEOF(TextMesh), kOnDidAddComponentMessage, &OnTextMeshDidAddComponent, TYPEOF(Component));
    }
}

namespace TextRenderingPrivate
{
    TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

    TextMesh::~TextMesh() = default;

    // Text, font, font size, style, rich-text flag, colour and mesh id are not touched here and
    // keep their current values.
    void TextMesh::Reset()
    {
        Component::Reset();
        m_OffsetZ = 0.0f;
        m_Alignment = 0;
        m_Anchor = 0;
        m_CharacterSize = 1.0f;
        m_LineSpacing = 1.0f;
        m_TabSize = 4.0f;
    }

    template<class TransferFunction>
    void TextMesh::Transfer(TransferFunction& transfer)
    {
        // The order of the transfers below defines the stored layout, so moving, adding or
        // removing one affects data already saved.
        transfer.SetVersion(3);
        Component::Transfer(transfer);
        transfer.Transfer(m_Text, "m_Text");  // the string pads itself to 4
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle", kMetaFlagPPtrField);
        transfer.Transfer(m_RichText, "m_RichText");
        // The rich-text flag before this can leave the stream off a 4-byte boundary; the font
        // reference has to start on one.
        transfer.Align();
        transfer.Transfer(m_Font, "m_Font");
        StoredColorRGBA32 color{m_Color};
        transfer.Transfer(color, "m_Color");
    }

    VELTO_INSTANTIATE_TRANSFER_FUNCTION(TextMesh)
    VELTO_IMPLEMENT_OBJECT_TRANSFERS(TextMesh)

    void TextMesh::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        Component::AwakeAfterLoad(mode);
        GameObject* go = GetGameObjectPtr();
        if (go != nullptr && go->IsActiveInHierarchy())
        {
            ApplyToRenderer();
            GenerateMesh();
        }
    }

    void TextMesh::CleanupBeforeDelete()
    {
        // The lookup goes by id, so a mesh already destroyed elsewhere is simply not found and
        // nothing is deleted twice.
        if (Mesh* mesh = dynamic_engine_cast<Mesh>(FindRegisteredObject(m_MeshID)))
            DeleteEngineObject(mesh);
        m_MeshID = 0;
        Component::CleanupBeforeDelete();
    }

    // Can still be null, when neither the component's own font nor the remembered default exists.
    Font* TextMesh::GetFont() const
    {
        if (Font* font = m_Font.Resolve())
            return font;
        return GetRememberedDefaultFont();
    }

    // Creates the mesh on first use, and again if the old one has been destroyed, in which case
    // the id changes. Callers therefore hand the current id to the renderer each time.
    Mesh* TextMesh::GetMesh()
    {
        Mesh* mesh = dynamic_engine_cast<Mesh>(FindRegisteredObject(m_MeshID));
        if (mesh == nullptr)
        {
            mesh = CreateObjectOfType<Mesh>();
            mesh->Reset();
            mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            mesh->SetHideFlags(kHideAndDontSave);
            m_MeshID = mesh->GetInstanceID();
        }
        return mesh;
    }

    void TextMesh::GenerateMesh()
    {
        Mesh* mesh = GetMesh();
        Font* font = GetFont();
        const UTF16String text(m_Text.c_str());
        TextMeshGenerator* generator =
            GetTextMeshGenerator(text, font != nullptr ? &font->GetState() : nullptr, m_Anchor, m_Alignment, m_RichText, false, m_Color, m_FontSize,
                                 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle, kTextMeshKeepAliveFrames);
        if (generator == nullptr || generator->GetMesh() == nullptr)
        {
            // Nothing to lay out (no font at all): the mesh shows nothing.
            mesh->Clear(false);
        }
        else
        {
            const float w = generator->GetRect().width, h = generator->GetRect().height;
            // The offset is still in layout units. Alignment 1 adds half the text width and 2 the
            // full width: for w = 40 that is 20 or 40.
            Vector2f offset = generator->GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
            if (m_Alignment == 1)
                offset.x += w * 0.5f;
            else if (m_Alignment == 2)
                offset.x += w;
            // Layout units to local units: a pixel scale of 0.1 and a character size of 2 give c =
            // 0.2, so text 40 wide becomes 8 wide.
            const float c = (font != nullptr ? font->GetState().m_PixelScale : 0.1f) * m_CharacterSize;
            Matrix4x4f translate, scale;
            translate.SetTranslate(Vector3f(offset.x * c, offset.y * c, m_OffsetZ));
            // Layout y grows downwards, hence the negative y scale. Scaling applies before
            // translation, which is why the offset was multiplied by c beforehand while m_OffsetZ
            // stays unscaled.
            scale.SetScale(Vector3f(c, -c, c));
            const Matrix4x4f matrix = translate * scale;
            Mesh& source = *generator->GetMesh();
            // Copying leaves the generator's own mesh unchanged, and the component does not depend
            // on how long that generator lives.
            mesh->CopyTransformed(source, matrix);
            AABB bounds;
            TransformAABB(source.GetLocalAABB(), matrix, bounds);
            mesh->SetLocalAABB(bounds);
        }
        if (MeshRenderer* renderer = RendererOf(*this))
            renderer->SetSharedMeshID(mesh->GetInstanceID());
    }

    void TextMesh::ApplyToRenderer()
    {
        GameObject* go = GetGameObjectPtr();
        if (go == nullptr || !go->IsActiveInHierarchy())
            return;
        MeshRenderer* renderer = RendererOf(*this);
        if (renderer == nullptr)
            return;
        renderer->SetSharedMeshID(GetMesh()->GetInstanceID());
        // Only an existing first slot whose material does not resolve is filled, so a material
        // chosen by the user is kept.
        if (renderer->GetMaterialCount() >= 1 && PPtr<Material>(renderer->GetMaterial(0)).Resolve() == nullptr)
        {
            Font* font = GetFont();
            if (font != nullptr)
                renderer->SetMaterial(0, font->GetMaterial().GetInstanceID());
        }
    }
}

void RegenerateAllTextMeshes()
{
    // Gathered into a list first, because GenerateMesh may itself create Mesh objects while the
    // loop runs. Unlike waking, this does not check whether the game object is active.
    std::vector<Object*> meshes;
    Object::CollectObjectsOfType(TYPEOF(TextMesh), meshes, false);
    for (Object* object : meshes)
        static_cast<TextRenderingPrivate::TextMesh*>(object)->GenerateMesh();
}

void ProvideTextComponentClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::GUIText, ConcreteClassImplementation<TextRenderingPrivate::GUIText>());
    ProvideEngineClassImplementation(ClassID::TextMesh, ConcreteClassImplementation<TextRenderingPrivate::TextMesh>(&InitializeTextMeshClass));
}
