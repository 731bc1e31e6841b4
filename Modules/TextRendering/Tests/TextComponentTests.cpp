// The text module's start and its cache hooks, the generator meshes' fill, and the GUIText and
// TextMesh components: stored forms, the GUIText's pen origin and alignment, the TextMesh's scale
// and its materials, and the default font's messages.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Tests/TextComponentTestSupport.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingLayer.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using TextRendering::Font;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

namespace
{
    // Asks the cache for a generator whose settings are fixed except for text, font and colour, so
    // equal arguments describe the same cache entry. A null font is passed on as a null font
    // state.
    TextMeshGenerator* Generate(Font* font, const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        return GetTextMeshGenerator(UTF16String(text), font != nullptr ? &font->GetState() : nullptr, 0, 0, true, true, color, 0, 0.0f, 4.0f, 1.0f,
                                    1.0f, 0, 5);
    }

    // Text and font are set before the component joins the object. With a null font the field
    // stays as Reset left it, which the test without any font relies on.
    GUIText* AddGUIText(GameObject& go, Font* font, const char* text)
    {
        GUIText* gui = CreateObjectOfType<GUIText>();
        gui->Reset();
        gui->SetText(text);
        if (font != nullptr)
            gui->SetFont(PPtr<Font>(font));
        go.AddComponentInternal(gui);
        return gui;
    }

    // A null material leaves the slots as SetMaterialCount made them. Passing a material needs at
    // least one slot, because it is written to slot 0.
    MeshRenderer* AddRenderer(GameObject& go, int slots, Material* material)
    {
        MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
        renderer->Reset();
        renderer->SetMaterialCount(slots);
        if (material != nullptr)
            renderer->SetMaterial(0, material->GetInstanceID());
        go.AddComponentInternal(renderer);
        return renderer;
    }

    Material* NewMaterial(const char* name)
    {
        Material* material = CreateObjectOfType<Material>();
        material->Reset();
        material->SetName(name);
        return material;
    }

    // Returns the names of the root's direct children in stored order. Nested nodes, such as the
    // parts of a vector, sit at deeper levels and are skipped. The fields of the base classes come
    // first in the list, so callers compare only its tail.
    std::vector<std::string> FieldNames(Object& object)
    {
        TypeTree tree;
        GenerateTypeTree(object, tree, 0);
        std::vector<std::string> names;
        // The object's own fields: the root's children after the base's.
        for (size_t i = 1; i < tree.NodeCount(); ++i)
            if (tree.Nodes()[i].m_Level == 1)
                names.emplace_back(tree.GetString(tree.Nodes()[i].m_NameStrOffset));
        return names;
    }

    int RootVersion(Object& object)
    {
        TypeTree tree;
        GenerateTypeTree(object, tree, 0);
        return tree.Nodes()[0].m_Version;
    }

    // Adds a file system and an async reader to the running text module, for tests that write and
    // read back serialized files. TearDown undoes SetUp in reverse: the reader goes before the
    // file system, and both go before the module.
    class TextFileTest : public TextComponentFixture
    {
    protected:
        void SetUp() override
        {
            TextComponentFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            TextComponentFixture::TearDown();
        }
    };
}

// ---- The module ---------------------------------------------------------------------------------

TEST_F(TextComponentFixture, TheModuleConnectsTheGeneratorCacheToFramesLoadsAndTheDevice)
{
    EXPECT_NE(nullptr, GetITextRendering());
    EXPECT_EQ(&CollectUnusedTextMeshGenerators, GetPlayerLoopCallbacks().cleanupTextCaches);
    StartTextRenderingModule();  // a second start changes nothing
    Font* font = MakeStaticTestFont(nullptr);

    // A scene's integration, the device's second resource list and the player's release at clean-up
    // each empty the cache; the first resource list rebuilds the dynamic textures (none here).
    const std::vector<std::function<void()>> clears = {
        [] { GetGlobalCallbacks().onLoadingStateChanged.Invoke(true); },
        [] { GetGfxDeviceResourceCallbacks().second.Invoke(); },
        [] {
            InstallTextRenderingLayer();
            GetPlayerServices().releaseTextCaches();
        },
    };
    for (const auto& clear : clears)
    {
        // Every round fills the cache again, so the fall from 1 to 0 can only come from the hook
        // just called. The generator pointer is not kept, since clearing the cache releases it.
        ASSERT_NE(nullptr, Generate(font, "abc")->GetMesh());
        EXPECT_EQ(1u, GetTextMeshGeneratorCount());
        clear();
        EXPECT_EQ(0u, GetTextMeshGeneratorCount());
    }
    GetGfxDeviceResourceCallbacks().first.Invoke();

    // Through the interface: the font's own state answers.
    TextRendering::ITextRendering& text = *GetITextRendering();
    // This generator also leaves the cache filled, so the zero count after the shutdown below
    // shows that shutting down empties it.
    TextMeshGenerator* generator = text.GetTextMeshGenerator(UTF16String("abc"), font, 0, 0, true, false, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f,
                                                             1.0f, 1.0f, 0, 5);
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(font->GetInstanceID(), generator->GetFontInstanceID());
    // The glyphs have an advance of 6, so 'a' covers 0 to 6 and 'b' covers 6 to 12; a width of 7
    // falls in 'b', index 1. Without a font the answer is -1.
    EXPECT_EQ(1, text.GetCharacterIndexAtWidth(font, UTF16String("abc"), 0, 0, 7.0f));
    EXPECT_EQ(-1, text.GetCharacterIndexAtWidth(nullptr, UTF16String("abc"), 0, 0, 7.0f));

    ShutdownTextRenderingModule();
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
    EXPECT_FALSE(GetGfxDeviceResourceCallbacks().second.IsRegistered(&ClearTextMeshGeneratorCache));
    // The scene-load registration stays (once) for the process.
    StartTextRenderingModule();
}

// ---- Generator meshes -----------------------------------------------------------------------------

TEST_F(TextComponentFixture, FillTextMeshGivesOneSubMeshPerMaterialAndBoundsFromTheRect)
{
    Font* font = MakeStaticTestFont(nullptr);
    // The tags put 'b' in material 2, while 'a' and 'c' stay in material 0. Material 1 has no text
    // but still counts, which gives three materials and an empty middle sub-mesh.
    const UTF16String source("a<material=2>b</material>c");
    dynamic_array<UIVertex> output(kMemDynamicArray);
    // Room for four vertices per source character, tags included, plus one more quad: 26
    // characters give 26 * 4 + 4 = 108. The buffer is sized before the layout receives it.
    output.resize_initialized(size_t(source.length) * 4 + 4, UIVertex());
    TextGenerationState layout(source, font->GetState(), ColorRGBA32(10, 20, 30, 40), 0, Vector2f(0.0f, 3.4e38f), true, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0,
                               4, true, false, false, output);
    (void)layout.Prepare();
    uint32_t error = 0;
    (void)layout.Layout(error);
    ASSERT_EQ(3, layout.GetMaterialCount());

    // The holder is made directly and not through the cache, so clearing the cache would not
    // delete its mesh; the test does that itself at the end.
    TextMeshGenerator holder(source, font->GetInstanceID(), 0, 0, true, false, ColorRGBA32(10, 20, 30, 40), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0, 5);
    // The mesh bounds must come from this rect and not from the glyphs: the centre is (1 + 30/2, 2
    // + 10/2) = (16, 7) and the half size is (15, 5).
    holder.m_Rect = Rectf(1.0f, 2.0f, 30.0f, 10.0f);
    for (int pass = 0; pass < 2; ++pass)  // the second fill reuses the mesh
    {
        FillTextMesh(layout, holder);
        Mesh* mesh = holder.GetMesh();
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(61, mesh->GetHideFlags());
        EXPECT_EQ(25u, mesh->GetAvailableChannels());
        EXPECT_EQ(uint32_t(std::min(layout.GetVertexCount(), 65532)), mesh->GetVertexCount());
        ASSERT_EQ(3u, mesh->GetSubMeshCount());
        EXPECT_NE(0u, mesh->GetSubMesh(0).indexCount);
        EXPECT_EQ(0u, mesh->GetSubMesh(1).indexCount);
        EXPECT_NE(0u, mesh->GetSubMesh(2).indexCount);
        EXPECT_EQ(Vector3f(16.0f, 7.0f, 0.0f), mesh->GetLocalAABB().m_Center);
        EXPECT_EQ(Vector3f(15.0f, 5.0f, 0.0f), mesh->GetLocalAABB().m_Extent);
        std::vector<uint8_t> colors(mesh->GetVertexCount() * 4);
        mesh->ExtractColors32(colors.data());
        EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40}), std::vector<uint8_t>(colors.begin(), colors.begin() + 4));
        EXPECT_EQ(layout.GetCursorPositions().size(), holder.GetCursorPositions().size());
    }
    DeleteEngineObject(holder.m_Mesh);
    // The holder lives on until the end of the scope, so the pointer is cleared to leave it no
    // reference to the deleted mesh.
    holder.m_Mesh = nullptr;
}

TEST_F(TextComponentFixture, AVeryLongTextNeverGivesAMeshOfMoreThan65532Vertices)
{
    Font* font = MakeStaticTestFont(nullptr);
    TextMessageLog log;
    // 20000 glyphs of four vertices would need 80000, more than the limit of 65532, which is 16383
    // whole quads. The lower bound of 65000 shows that the text is cut close to the limit and not
    // dropped.
    const std::string text(20000, 'a');
    TextMeshGenerator* generator = Generate(font, text.c_str());
    ASSERT_NE(nullptr, generator->GetMesh());
    EXPECT_LE(generator->GetMesh()->GetVertexCount(), 65532u);
    EXPECT_GT(generator->GetMesh()->GetVertexCount(), 65000u);
}

// ---- Stored forms ----------------------------------------------------------------------------------

TEST_F(TextFileTest, StoredFormsKeepTheirFieldsInOrderAndReadBack)
{
    Font* font = MakeStaticTestFont(nullptr);
    Material* material = NewMaterial("Own");

    GUIText* gui = CreateObjectOfType<GUIText>();
    gui->Reset();
    gui->SetText("stored text");
    gui->SetAnchor(7);
    gui->SetAlignment(2);
    gui->SetPixelOffset(Vector2f(3.5f, -2.0f));
    gui->SetLineSpacing(1.5f);
    gui->SetTabSize(8.0f);
    gui->SetFont(PPtr<Font>(font));
    gui->SetMaterial(PPtr<Material>(material));
    gui->SetFontSize(21);
    gui->SetFontStyle(3);
    gui->SetColor(ColorRGBA32(1, 2, 3, 4));
    gui->SetPixelCorrect(false);
    gui->SetRichText(false);
    EXPECT_EQ(3, RootVersion(*gui));
    std::vector<std::string> guiNames = FieldNames(*gui);
    // The order counts as well as the names. The base classes' fields come before these fourteen,
    // so only the tail is compared; a field that is renamed, moved or inserted among them fails
    // here.
    EXPECT_EQ((std::vector<std::string>{"m_Enabled", "m_Text", "m_Anchor", "m_Alignment", "m_PixelOffset", "m_LineSpacing", "m_TabSize", "m_Font",
                                        "m_Material", "m_FontSize", "m_FontStyle", "m_Color", "m_PixelCorrect", "m_RichText"}),
              std::vector<std::string>(guiNames.end() - 14, guiNames.end()));

    TextMesh* mesh = CreateObjectOfType<TextMesh>();
    mesh->Reset();
    mesh->SetText("3D");
    mesh->SetFont(PPtr<Font>(font));
    mesh->SetOffsetZ(-1.25f);
    mesh->SetAlignment(1);
    mesh->SetAnchor(4);
    mesh->SetCharacterSize(0.5f);
    mesh->SetLineSpacing(2.0f);
    mesh->SetTabSize(2.0f);
    mesh->SetFontSize(30);
    mesh->SetFontStyle(1);
    mesh->SetColor(ColorRGBA32(9, 8, 7, 6));
    mesh->SetRichText(false);
    EXPECT_EQ(3, RootVersion(*mesh));
    std::vector<std::string> names = FieldNames(*mesh);
    EXPECT_EQ((std::vector<std::string>{"m_Text", "m_OffsetZ", "m_CharacterSize", "m_LineSpacing", "m_Anchor", "m_Alignment", "m_TabSize",
                                        "m_FontSize", "m_FontStyle", "m_RichText", "m_Font", "m_Color"}),
              std::vector<std::string>(names.end() - 12, names.end()));

    // Both byte orders are tried, so a field whose bytes are not swapped correctly shows up in one
    // of the two rounds.
    for (bool bigEndian : {false, true})
    {
        serializedwriter::SerializedFileWriter writer;
        writer.options.bigEndian = bigEndian;
        writer.AddObject(*gui, 1);
        writer.AddObject(*mesh, 2);
        // The GUIText refers to the material and the font, and the TextMesh to the font, so these
        // are written too, under their own ids, beside objects 1 and 2 that are read back.
        writer.AddObject(*material, 3);
        writer.AddObject(*font, 4);
        GUIText* readGUI = CreateObjectOfType<GUIText>();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *readGUI));
        EXPECT_EQ("stored text", readGUI->GetText());
        EXPECT_EQ(7, readGUI->GetAnchor());
        EXPECT_EQ(2, readGUI->GetAlignment());
        EXPECT_EQ(Vector2f(3.5f, -2.0f), readGUI->GetPixelOffset());
        EXPECT_EQ(1.5f, readGUI->GetLineSpacing());
        EXPECT_EQ(8.0f, readGUI->GetTabSize());
        EXPECT_EQ(21, readGUI->GetFontSize());
        EXPECT_EQ(3, readGUI->GetFontStyle());
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), readGUI->GetColor());
        EXPECT_FALSE(readGUI->GetPixelCorrect());
        EXPECT_FALSE(readGUI->GetRichText());

        TextMesh* readMesh = CreateObjectOfType<TextMesh>();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 2, *readMesh));
        EXPECT_EQ("3D", readMesh->GetText());
        EXPECT_EQ(-1.25f, readMesh->GetOffsetZ());
        EXPECT_EQ(1, readMesh->GetAlignment());
        EXPECT_EQ(4, readMesh->GetAnchor());
        EXPECT_EQ(0.5f, readMesh->GetCharacterSize());
        EXPECT_EQ(2.0f, readMesh->GetLineSpacing());
        EXPECT_EQ(2.0f, readMesh->GetTabSize());
        EXPECT_EQ(30, readMesh->GetFontSize());
        EXPECT_EQ(1, readMesh->GetFontStyle());
        EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), readMesh->GetColor());
        EXPECT_FALSE(readMesh->GetRichText());
        // Each round reads into new objects and deletes them at its end, so values from the first
        // byte order cannot satisfy the checks of the second.
        DeleteEngineObject(readGUI);
        DeleteEngineObject(readMesh);
    }

    // The pointers travel with an object copy.
    GUIText* copiedGUI = CreateObjectOfType<GUIText>();
    CopySerialized(*gui, *copiedGUI);
    EXPECT_EQ(font->GetInstanceID(), copiedGUI->GetFont().GetInstanceID());
    EXPECT_EQ(material->GetInstanceID(), copiedGUI->GetMaterial().GetInstanceID());
    TextMesh* copiedMesh = CreateObjectOfType<TextMesh>();
    CopySerialized(*mesh, *copiedMesh);
    EXPECT_EQ(font->GetInstanceID(), copiedMesh->GetFontPPtr().GetInstanceID());
}

// ---- GUIText ---------------------------------------------------------------------------------------

TEST_F(TextComponentFixture, GUITextPenOriginAndCentredAlignmentArePixelExact)
{
    Material* material = NewMaterial("Font");
    Font* font = MakeStaticTestFont(material);
    GameObject* go = NewTextObject("Label", Vector3f(0.5f, 0.5f, 0.0f));
    GUIText* gui = AddGUIText(*go, font, "M");
    // The pen's x is 0.5 * 1024 + 10.4 = 522.4, which must land on the whole pixel 522. Its y is
    // 0.5 * 768 = 384 and needs no rounding.
    gui->SetPixelOffset(Vector2f(10.4f, 0.0f));
    const Rectf camera(0.0f, 0.0f, 1024.0f, 768.0f);

    TextMeshGenerator* generator = gui->GetGenerator(*font);
    ASSERT_NE(nullptr, generator);
    ASSERT_EQ(33.0f, generator->GetRect().width);
    const float w = generator->GetRect().width, h = generator->GetRect().height;
    const Vector2f offset = generator->GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    Matrix4x4f view;
    ASSERT_TRUE(gui->CalculateDrawMatrix(camera, *generator, *font, view));
    // The point the anchor offset moves to the pen origin.
    const Vector3f origin = view.MultiplyPoint3(Vector3f(-offset.x, offset.y, 0.0f));
    EXPECT_EQ(Vector3f(522.0f, 384.0f, 0.0f), origin);

    gui->SetAlignment(1);
    TextMeshGenerator* centred = gui->GetGenerator(*font);
    Matrix4x4f centredView;
    ASSERT_TRUE(gui->CalculateDrawMatrix(camera, *centred, *font, centredView));
    const Vector2f centredOffset = centred->GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Taking off each anchor offset leaves only the shift made by the alignment. Half of the width
    // 33 is 16.5, which has to become 17 whole pixels; an even width would not show the rounding.
    EXPECT_EQ(17.0f, (centredView.Get(0, 3) - centredOffset.x) - (view.Get(0, 3) - offset.x));
}

TEST_F(TextComponentFixture, GUITextsWithEqualSettingsShareOneGenerator)
{
    Material* material = NewMaterial("Font");
    Font* font = MakeStaticTestFont(material);
    GUIText* a = AddGUIText(*NewTextObject("A", Vector3f(0.1f, 0.1f, 0.0f)), font, "same");
    GUIText* b = AddGUIText(*NewTextObject("B", Vector3f(0.7f, 0.2f, 0.0f)), font, "same");
    // The two objects stand at different positions and still share. The position is not part of
    // what identifies a generator; it comes in later, when the draw matrix is calculated.
    EXPECT_EQ(a->GetGenerator(*font), b->GetGenerator(*font));
    b->SetColor(ColorRGBA32(255, 0, 0, 255));
    EXPECT_NE(a->GetGenerator(*font), b->GetGenerator(*font));
    // After the colour change the first text still uses the old generator and the second has its
    // own, hence two.
    EXPECT_EQ(2u, GetTextMeshGeneratorCount());
}

TEST_F(TextComponentFixture, WithoutAnyFontTheGUITextLogsDrawsNothingAndHasAnEmptyRect)
{
    GameObject* go = NewTextObject("Label", Vector3f(0.5f, 0.5f, 0.0f));
    GUIText* gui = AddGUIText(*go, nullptr, "text");
    TextMessageLog log;
    Font* font = nullptr;
    Material* material = nullptr;
    gui->GetFontAndMaterial(font, material);
    EXPECT_EQ(nullptr, font);
    EXPECT_EQ(nullptr, material);
    // No font was set and no default font can be loaded here, so both results are null and the
    // failure is logged once.
    EXPECT_EQ(1, log.Count("Couldn't load default font!"));
    EXPECT_EQ(Rectf(), gui->GetScreenRect(Rectf(0, 0, 100, 100)));
    // The draw stops before any layout or device call (this process has no graphics device).
    ShaderPassContext context;
    gui->RenderGUIElement(Rectf(0, 0, 100, 100), context);
    // The count is cumulative: the direct query gave the first message, and the rect query and the
    // draw together add exactly one more.
    EXPECT_EQ(2, log.Count("Couldn't load default font!"));
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());

    // With a font it measures; with empty text it is empty again.
    Material* fontMaterial = NewMaterial("Font");
    gui->SetFont(PPtr<Font>(MakeStaticTestFont(fontMaterial)));
    gui->GetFontAndMaterial(font, material);
    EXPECT_EQ(fontMaterial, material);
    EXPECT_NE(Rectf(), gui->GetScreenRect(Rectf(0, 0, 100, 100)));
    gui->SetText("");
    EXPECT_EQ(Rectf(), gui->GetScreenRect(Rectf(0, 0, 100, 100)));
}

// ---- TextMesh --------------------------------------------------------------------------------------

TEST_F(TextComponentFixture, TextMeshScalesByPixelScaleTimesCharacterSizeFlippingY)
{
    Font* font = MakeStaticTestFont(nullptr);
    // The pixel scale 0.1 times the character size 2 gives the factor 0.2 used in the checks
    // below. It is set before GenerateMesh, because the scale goes into the vertices themselves.
    font->GetState().m_PixelScale = 0.1f;
    GameObject* go = NewTextObject("Title", Vector3f(0, 0, 0));
    AddRenderer(*go, 1, nullptr);
    TextMesh* text = CreateObjectOfType<TextMesh>();
    text->Reset();
    text->SetText("ab");
    text->SetFont(PPtr<Font>(font));
    text->SetCharacterSize(2.0f);
    text->SetOffsetZ(0.5f);
    go->AddComponentInternal(text);
    text->GenerateMesh();

    // Fetches the unscaled layout of the same text and font as the reference to compare with. The
    // sixth argument is false here, unlike in the Generate helper.
    TextMeshGenerator* generator = GetTextMeshGenerator(UTF16String("ab"), &font->GetState(), 0, 0, true, false, ColorRGBA32(255, 255, 255, 255), 0,
                                                        0.0f, 4.0f, 1.0f, 1.0f, 0, 5);
    Mesh& source = *generator->GetMesh();
    Mesh& mesh = *text->GetMesh();
    ASSERT_EQ(source.GetVertexCount(), mesh.GetVertexCount());
    std::vector<Vector3f> from(source.GetVertexCount()), to(mesh.GetVertexCount());
    // The positions are written as consecutive floats from the first x on, so the vectors must
    // already hold one element per vertex. The equal counts asserted above make one index valid
    // for both.
    source.ExtractPositions(&from[0].x);
    mesh.ExtractPositions(&to[0].x);
    const float w = generator->GetRect().width, h = generator->GetRect().height;
    const Vector2f offset = generator->GetRectOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    for (size_t i = 0; i < from.size(); ++i)
    {
        // With the factor 0.2, a source vertex at (5, 7) lands at x = offset.x * 0.2 + 1 and y =
        // offset.y * 0.2 - 1.4, so only y is flipped. The z offset stays 0.5, untouched by the
        // factor.
        EXPECT_NEAR(offset.x * 0.2f + from[i].x * 0.2f, to[i].x, 1e-4f) << i;
        EXPECT_NEAR(offset.y * 0.2f - from[i].y * 0.2f, to[i].y, 1e-4f) << i;
        EXPECT_NEAR(0.5f, to[i].z, 1e-4f) << i;
    }
    EXPECT_EQ(mesh.GetInstanceID(), go->QueryComponent<MeshRenderer>()->GetSharedMeshID());
}

TEST_F(TextComponentFixture, TextMeshKeepsARenderersMaterialAndFillsAnEmptySlotAlsoOnAdd)
{
    Material* fontMaterial = NewMaterial("Font");
    Material* own = NewMaterial("Own");
    Font* font = MakeStaticTestFont(fontMaterial);
    // Holds the renderer's slot count, the material put in slot 0 and the instance id expected
    // there afterwards. A null material means an empty slot, whose id reads as 0.
    struct Case
    {
        const char* name;
        int slots;
        Material* material;
        int32_t expected;
    };
    const Case cases[] = {
        {"own material", 1, own, own->GetInstanceID()},
        {"empty slot", 1, nullptr, fontMaterial->GetInstanceID()},
        {"no slot", 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewTextObject(c.name, Vector3f(0, 0, 0));
        MeshRenderer* renderer = AddRenderer(*go, c.slots, c.material);
        TextMesh* text = CreateObjectOfType<TextMesh>();
        text->Reset();
        text->SetText("x");
        text->SetFont(PPtr<Font>(font));
        go->AddComponentInternal(text);
        // Waking the text builds its mesh and hands mesh and material to the renderer, so it comes
        // after the renderer, the string and the font are in place.
        text->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_EQ(text->GetMesh()->GetInstanceID(), renderer->GetSharedMeshID()) << c.name;
        // With no slot there is no material to read, so 0 is used instead and that case rests on
        // the mesh id checked above.
        EXPECT_EQ(c.expected, c.slots > 0 ? renderer->GetMaterial(0) : 0) << c.name;
    }

    // The renderer arrives after the text: adding it re-applies mesh and material.
    GameObject* go = NewTextObject("Later", Vector3f(0, 0, 0));
    TextMesh* text = CreateObjectOfType<TextMesh>();
    text->Reset();
    text->SetFont(PPtr<Font>(font));
    go->AddComponentInternal(text);
    text->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    MeshRenderer* renderer = AddRenderer(*go, 1, nullptr);
    // Adding the renderer this way leaves its slot empty, so it must be the message sent next that
    // fills it.
    EXPECT_EQ(0, renderer->GetMaterial(0));
    MessageData data;
    go->SendEngineMessage(kOnDidAddComponentMessage, data);
    EXPECT_EQ(fontMaterial->GetInstanceID(), renderer->GetMaterial(0));
    EXPECT_EQ(text->GetMesh()->GetInstanceID(), renderer->GetSharedMeshID());
}

TEST_F(TextComponentFixture, ARebuiltFontTextureRegeneratesEveryTextMesh)
{
    Font* font = MakeStaticTestFont(nullptr);
    GameObject* go = NewTextObject("Title", Vector3f(0, 0, 0));
    AddRenderer(*go, 1, nullptr);
    TextMesh* text = CreateObjectOfType<TextMesh>();
    text->Reset();
    text->SetText("ab");
    text->SetFont(PPtr<Font>(font));
    go->AddComponentInternal(text);
    text->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const uint32_t before = text->GetMesh()->GetVertexCount();
    ASSERT_NE(0u, before);
    text->SetText("abcd");  // takes effect at the next regeneration
    EXPECT_EQ(before, text->GetMesh()->GetVertexCount());
    // Regenerates the text without a call on the component itself, and this is when the longer
    // string takes effect: four glyphs need more vertices than two.
    TextRendering::RefreshAllTextMeshes();
    EXPECT_GT(text->GetMesh()->GetVertexCount(), before);
    // A count of one means that the entry for "ab" is gone and only the one for "abcd" is left;
    // keeping both would give two.
    EXPECT_EQ(1u, GetTextMeshGeneratorCount());  // the stale generator went first
}
