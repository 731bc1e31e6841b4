// Text in the UI sample. In the test's own process the player started on the UI sample bundle draws
// the "Title" TextMesh ("Velto 3D" in the bundle's DejaVu font, white) through its mesh renderer: at
// frame 3 the stem of its "l" reads white and the hole of its "o" the clear colour, at the places
// its mesh projects to through the main camera. A GUIText added with a GUI layer on the camera draws
// its glyphs where its generator put them. The real player saves the same frame as a PNG with
// --save-frame. The engine starts once per process, so this runs in a process of its own with one
// player for its tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppShell/FontCatalogue.h"
#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/UISampleTitleSupport.h"
#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/UTF16String.h"

using uisample::Colour;
using uisample::Place;

namespace
{
    WiredPlayer* s_UISampleTextPlayer = nullptr;

    ::testing::Environment* const s_UISampleTextEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_UISampleTextPlayer));

    struct Picture : BackBufferPicture
    {
        Colour At(int x, int y) const
        {
            const uint8_t* p = Texel(x, y);
            return Colour{p[0], p[1], p[2]};
        }
    };

    Picture RenderAndRead()
    {
        GetRenderManager()->RenderDisplayCameras(0);
        return Picture{ReadBackBufferPicture()};
    }

    Camera& MainCamera()
    {
        GameObject* object = FindGameObjectByName("Main Camera");
        EXPECT_NE(nullptr, object);
        return *object->QueryComponent<Camera>();
    }

    // The centre of a character's quad (four vertices per character, in text order).
    Vector3f QuadCentre(const std::vector<Vector3f>& positions, size_t character)
    {
        Vector3f sum(0, 0, 0);
        for (size_t i = 0; i < 4; ++i)
            sum = sum + positions[character * 4 + i];
        return sum * 0.25f;
    }

    std::vector<Vector3f> Positions(Mesh& mesh)
    {
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        if (!positions.empty())
            mesh.ExtractPositions(&positions[0].x);
        return positions;
    }

    // Where the title's character lands on the screen.
    Place TitleCharacterPlace(size_t character)
    {
        GameObject* title = FindGameObjectByName("Title");
        EXPECT_NE(nullptr, title);
        auto* text = title->QueryComponent<TextRenderingPrivate::TextMesh>();
        EXPECT_NE(nullptr, text);
        const std::vector<Vector3f> positions = Positions(*text->GetMesh());
        EXPECT_GE(positions.size(), (character + 1) * 4);
        if (positions.size() < (character + 1) * 4)
            return Place{0, 0};
        const Vector3f world = title->QueryComponent<Transform>()->GetLocalToWorldMatrix().MultiplyPoint3(QuadCentre(positions, character));
        const Vector3f screen = MainCamera().WorldToScreenPoint(world);
        return Place{int(screen.x), int(screen.y)};
    }
}

// The player's start published the text module with every hook of its tests: the frame's collection
// of unused generators, the clean-up's release, the cameras' GUI layer, the device's two resource
// lists and the clear after a scene's integration; the fallback families end with the shell's names
// for the system language.
TEST(UISampleTextTest, ThePlayersStartInstallsTheTextModulesHooks)
{
    ASSERT_NE(nullptr, s_UISampleTextPlayer);
    ASSERT_NE(nullptr, GetITextRendering());
    EXPECT_EQ(&CollectUnusedTextMeshGenerators, GetPlayerLoopCallbacks().cleanupTextCaches);
    EXPECT_EQ(&ClearTextMeshGeneratorCache, GetPlayerServices().releaseTextCaches);
    EXPECT_EQ(&RenderCameraGUILayer, GetCameraServices().renderGUILayer);
    EXPECT_TRUE(GetGfxDeviceResourceCallbacks().first.IsRegistered(&TextRendering::RebuildAllDynamicFontTextures));
    EXPECT_TRUE(GetGfxDeviceResourceCallbacks().second.IsRegistered(&ClearTextMeshGeneratorCache));
    TextRendering::Font* font = TextRendering::GetDefaultFont();
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, GetITextRendering()->GetTextMeshGenerator(UTF16String("hooks"), font, 0, 0, false, true, ColorRGBA32(255, 255, 255, 255), 0,
                                                                  0.0f, 4.0f, 1.0f, 1.0f, 0, 5));
    ASSERT_NE(0u, GetTextMeshGeneratorCount());
    GetGlobalCallbacks().onLoadingStateChanged.Invoke(false);
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());

    std::vector<std::string> tail;
    for (const char* const* name = GetLanguageStringTable(); *name != nullptr; ++name)
        tail.emplace_back(*name);
    tail.emplace_back("LastResort");
    const dynamic_array<core::string>& families = TextRendering::GetFallbackFontNames();
    ASSERT_EQ(9 + tail.size(), families.size());
    EXPECT_STREQ("Nirmala UI", families[8].c_str());
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(tail[i], families[9 + i].c_str()) << i;
}

// The title holds its text and font; its renderer's empty slot took the font's material, and its mesh
// is the text's quads laid out by the font.
TEST(UISampleTextTest, TheTitleIsATextMeshWithTheFontsMaterial)
{
    ASSERT_NE(nullptr, s_UISampleTextPlayer);
    GameObject* title = FindGameObjectByName("Title");
    ASSERT_NE(nullptr, title);
    auto* text = title->QueryComponent<TextRenderingPrivate::TextMesh>();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("Velto 3D", text->GetText());
    TextRendering::Font* font = text->GetFont();
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("DejaVuSans", font->GetName());
    MeshRenderer* renderer = title->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(font->GetMaterial().GetInstanceID(), renderer->GetMaterial(0));
    EXPECT_EQ(text->GetMesh()->GetInstanceID(), renderer->GetSharedMeshID());
    EXPECT_GE(text->GetMesh()->GetVertexCount(), 8u * 4u);
}

// Frame 3 read back: the "l" (third character) shows white at its stem's centre, the "o" (fifth)
// the clear colour in its hole; the places are the ones the README names.
TEST(UISampleTextTest, TheThirdFrameShowsTheTitleWhiteWithTheClearInTheHoleOfTheO)
{
    ASSERT_NE(nullptr, s_UISampleTextPlayer);
    s_UISampleTextPlayer->Controller().DisplayLink()->Fire();  // frame 3
    const Picture picture = RenderAndRead();
    ASSERT_EQ(uisample::kFrameWidth, picture.width);
    ASSERT_EQ(uisample::kFrameHeight, picture.height);
    const Place stem = TitleCharacterPlace(2);
    const Place hole = TitleCharacterPlace(4);
    EXPECT_NEAR(uisample::kStemOfL.x, stem.x, 1);
    EXPECT_NEAR(uisample::kStemOfL.y, stem.y, 1);
    EXPECT_NEAR(uisample::kHoleOfO.x, hole.x, 1);
    EXPECT_NEAR(uisample::kHoleOfO.y, hole.y, 1);
    // The title lies in the frame's upper half, about a third of its width.
    EXPECT_GT(stem.y, picture.height / 2);
    EXPECT_TRUE(uisample::Near(picture.At(stem.x, stem.y), uisample::kWhite)) << picture.At(stem.x, stem.y) << " at " << stem.x << ", " << stem.y;
    EXPECT_TRUE(uisample::Near(picture.At(hole.x, hole.y), uisample::kClear)) << picture.At(hole.x, hole.y) << " at " << hole.x << ", " << hole.y;
    EXPECT_TRUE(uisample::Near(picture.At(5, 5), uisample::kClear)) << picture.At(5, 5);
}

// A GUIText drawn by the camera's GUI layer in the built-in font at size 64: the centre of its "l"
// quad, where the generator put it in camera pixels, reads white; beside the text the clear stays.
TEST(UISampleTextTest, AGUITextDrawnByTheGUILayerShowsItsGlyphWhereTheGeneratorPutIt)
{
    ASSERT_NE(nullptr, s_UISampleTextPlayer);
    // The layer and the text stay on the camera's object: a restarted test process adds and
    // draws them, so that every repetition finds the camera as the sample's scene made it.
    RunInRestartedProcess([&] {
        Camera& camera = MainCamera();
        GUILayer* layer = CreateObjectOfType<GUILayer>();
        camera.GetGameObjectPtr()->AddComponentInternal(layer);
        layer->SetEnabled(true);

        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName("Label");
        Transform* transform = CreateObjectOfType<Transform>();
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetPosition(Vector3f(0.5f, 0.25f, 0.0f));
        auto* gui = CreateObjectOfType<TextRenderingPrivate::GUIText>();
        gui->Reset();
        gui->SetText("l");
        gui->SetFontSize(64);
        gui->SetAnchor(4);
        go->AddComponentInternal(gui);
        go->SetActive(true);
        gui->SetEnabled(true);

        TextRendering::Font* font = nullptr;
        Material* material = nullptr;
        gui->GetFontAndMaterial(font, material);
        ASSERT_NE(nullptr, font);
        ASSERT_NE(nullptr, material);
        const Rectf cameraRect = camera.GetScreenViewportRect();
        TextMeshGenerator* generator = gui->GetGenerator(*font);
        ASSERT_NE(nullptr, generator);
        ASSERT_NE(nullptr, generator->GetMesh());
        Matrix4x4f view;
        ASSERT_TRUE(gui->CalculateDrawMatrix(cameraRect, *generator, *font, view));
        const Vector3f glyph = view.MultiplyPoint3(QuadCentre(Positions(*generator->GetMesh()), 0));

        const Picture picture = RenderAndRead();
        const int x = int(glyph.x), y = int(glyph.y);
        ASSERT_TRUE(x > 40 && x < picture.width - 40 && y > 40 && y < picture.height - 40) << x << ", " << y;
        EXPECT_TRUE(uisample::Near(picture.At(x, y), uisample::kWhite)) << picture.At(x, y) << " at " << x << ", " << y;
        EXPECT_TRUE(uisample::Near(picture.At(x + 30, y), uisample::kClear)) << picture.At(x + 30, y);
        EXPECT_TRUE(uisample::Near(picture.At(x - 30, y), uisample::kClear)) << picture.At(x - 30, y);

        // Measured in the built-in font too (it has no font of its own), its screen rectangle holds the
        // glyph, and the layer's hit test answers it there and nothing beside the text.
        const Rectf rect = gui->GetScreenRect(cameraRect);
        EXPECT_TRUE(rect.x <= glyph.x && glyph.x < rect.x + rect.width && rect.y <= glyph.y && glyph.y < rect.y + rect.height)
            << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height;
        EXPECT_EQ(gui, layer->HitTest(Vector3f(glyph.x, glyph.y, 0.0f)));
        EXPECT_EQ(nullptr, layer->HitTest(Vector3f(glyph.x + 100.0f, glyph.y, 0.0f)));

        // Without the layer's camera drawing it, the place shows the clear again.
        layer->SetEnabled(false);
        const Picture without = RenderAndRead();
        EXPECT_TRUE(uisample::Near(without.At(x, y), uisample::kClear)) << without.At(x, y);
        gui->SetEnabled(false);
    });
}

// The real player without a display saves frame 3 of the UI sample with the same two places.
TEST(UISampleTextPlayerProcessTest, TheSavedThirdFrameShowsTheTitleHeadless)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_SAMPLE_UI_BUNDLE, 3, "ui-title");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    ASSERT_EQ(uisample::kFrameWidth, frame.width);
    ASSERT_EQ(uisample::kFrameHeight, frame.height);
    auto at = [&](const Place& place) {
        const ColorRGBA32& p = frame.pixels[size_t(place.y) * size_t(frame.width) + size_t(place.x)];
        return Colour{p.r, p.g, p.b};
    };
    EXPECT_TRUE(uisample::Near(at(uisample::kStemOfL), uisample::kWhite)) << at(uisample::kStemOfL);
    EXPECT_TRUE(uisample::Near(at(uisample::kHoleOfO), uisample::kClear)) << at(uisample::kHoleOfO);
}
