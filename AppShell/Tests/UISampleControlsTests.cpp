// The UI sample's canvas controls. In the test's own process the player started on the UI sample
// bundle runs Sample.SampleImage and Sample.SampleLabel: at frame 3 the image's centre shows the
// sample texture's orange and its bottom-left corner red, the label's "l" stem white and the hole of
// its "o" the clear colour, at the places the label's text lays out to natively with the script's
// settings; the 3D title still shows. A forced rebuild of the font textures makes the label lay
// itself out again, so its glyphs read white in the next frame. The real player saves the same
// frame headless. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/UISampleTitleSupport.h"
#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

using uisample::Colour;
using uisample::Place;

namespace
{
    WiredPlayer* s_UISampleControlsPlayer = nullptr;

    ::testing::Environment* const s_UISampleControlsEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_UISampleControlsPlayer));

    struct ControlsPicture : BackBufferPicture
    {
        Colour At(const Place& p) const
        {
            const uint8_t* c = Texel(p.x, p.y);
            return Colour{c[0], c[1], c[2]};
        }
    };

    // The display's cameras and overlays drawn again and read back.
    ControlsPicture RenderControlsAndRead()
    {
        GetRenderManager()->RenderDisplayCameras(0);
        UI::GetCanvasManager()->RenderOverlays(0);
        return ControlsPicture{ReadBackBufferPicture()};
    }

    TextRendering::Font* LabelFont()
    {
        std::vector<Object*> fonts;
        Object::CollectObjectsOfType(TYPEOF(Font), fonts, false);
        for (Object* font : fonts)
            if (std::string(static_cast<TextRendering::Font*>(font)->GetName()) == "DejaVuSans")
                return static_cast<TextRendering::Font*>(font);
        return nullptr;
    }

    // The label's text laid out natively as Sample.SampleLabel lays it out: the centre of a
    // character's quad in the frame (the label's pivot, its top-left corner, is 40 pixels in from the
    // left and the top).
    Place LabelCharacterPlace(int frameHeight, size_t character)
    {
        NativeTextGenerator generator;
        uint32_t error = 0;
        UTF16String text("Velto");
        generator.Populate(text, LabelFont(), ColorRGBA32(255, 255, 255, 255), 64, 0, true, false, 1.0f, 1.0f, 0, 0, 0, 0, false, 0, Vector2f(400, 100),
                           Vector2f(0, 1), false, false, error);
        EXPECT_GE(generator.vertices.size(), (character + 1) * 4);
        if (generator.vertices.size() < (character + 1) * 4)
            return Place{0, 0};
        Vector3f sum(0, 0, 0);
        for (size_t i = 0; i < 4; ++i)
            sum = sum + generator.vertices[character * 4 + i].position;
        return Place{int(40.0f + sum.x * 0.25f), int(float(frameHeight) - 40.0f + sum.y * 0.25f)};
    }

    std::string Show(const Colour& c, const Place& p) { return std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + " at " +
                                                              std::to_string(p.x) + ", " + std::to_string(p.y); }
}

// Frame 3: the image and the label where the README names them, the title as before; the label's
// places are where its text lays out natively.
TEST(UISampleControlsTest, TheThirdFrameShowsTheImageTheLabelAndTheTitle)
{
    ASSERT_NE(nullptr, s_UISampleControlsPlayer);
    ASSERT_NE(nullptr, LabelFont());
    GameObject* label = FindGameObjectByName("Label");
    ASSERT_NE(nullptr, label);
    auto* renderer = label->QueryComponent<UI::CanvasRenderer>();
    ASSERT_NE(nullptr, renderer);
    EXPECT_NE(nullptr, renderer->GetMeshData());
    EXPECT_TRUE(renderer->IsAlphaOnlyTexture());

    s_UISampleControlsPlayer->Controller().DisplayLink()->Fire();  // frame 3
    const ControlsPicture picture = RenderControlsAndRead();
    ASSERT_EQ(uisample::kFrameWidth, picture.width);
    ASSERT_EQ(uisample::kFrameHeight, picture.height);
    const Place stem = LabelCharacterPlace(picture.height, 2);
    const Place hole = LabelCharacterPlace(picture.height, 4);
    EXPECT_NEAR(uisample::kLabelStemOfL.x, stem.x, 1);
    EXPECT_NEAR(uisample::kLabelStemOfL.y, stem.y, 1);
    EXPECT_NEAR(uisample::kLabelHoleOfO.x, hole.x, 1);
    EXPECT_NEAR(uisample::kLabelHoleOfO.y, hole.y, 1);
    struct Expected
    {
        Place place;
        Colour colour;
    };
    for (const Expected& e : {Expected{uisample::kImageCentre, uisample::kOrange}, Expected{uisample::kImageCorner, uisample::kRed},
                              Expected{stem, uisample::kWhite}, Expected{hole, uisample::kClear}, Expected{uisample::kStemOfL, uisample::kWhite},
                              Expected{uisample::kHoleOfO, uisample::kClear}})
        EXPECT_TRUE(uisample::Near(picture.At(e.place), e.colour)) << Show(picture.At(e.place), e.place);
}

// A rebuild of the font's texture drops every glyph; the label hears of it and lays itself out
// again, so its "l" reads white in the next frame.
TEST(UISampleControlsTest, AfterAForcedFontTextureRebuildTheLabelIsWhiteAgain)
{
    ASSERT_NE(nullptr, s_UISampleControlsPlayer);
    TextRendering::Font* font = LabelFont();
    ASSERT_NE(nullptr, font);
    const int32_t textureBefore = font->GetFontTexture();
    // More large glyphs than the texture holds: it is cleared, refilled and grown.
    std::vector<uint16_t> many;
    for (uint16_t c = 'A'; c <= 'z'; ++c)
        many.push_back(c);
    (void)TextRendering::EnsureCharactersInTexture(font->GetState(), many.data(), many.size(), 200, 0, nullptr, 0, 1.0f);
    EXPECT_EQ(textureBefore, font->GetFontTexture());
    s_UISampleControlsPlayer->Controller().DisplayLink()->Fire();
    const ControlsPicture picture = RenderControlsAndRead();
    EXPECT_TRUE(uisample::Near(picture.At(uisample::kLabelStemOfL), uisample::kWhite)) << Show(picture.At(uisample::kLabelStemOfL), uisample::kLabelStemOfL);
    EXPECT_TRUE(uisample::Near(picture.At(uisample::kLabelHoleOfO), uisample::kClear)) << Show(picture.At(uisample::kLabelHoleOfO), uisample::kLabelHoleOfO);
}

// The real player without a display saves frame 3 with the same places.
TEST(UISampleControlsPlayerProcessTest, TheSavedThirdFrameShowsTheControlsHeadless)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_SAMPLE_UI_BUNDLE, 3, "ui-controls");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    ASSERT_EQ(uisample::kFrameWidth, frame.width);
    auto at = [&](const Place& place) {
        const ColorRGBA32& p = frame.pixels[size_t(place.y) * size_t(frame.width) + size_t(place.x)];
        return Colour{p.r, p.g, p.b};
    };
    for (auto [place, colour] : {std::pair{uisample::kImageCentre, uisample::kOrange}, std::pair{uisample::kImageCorner, uisample::kRed},
                                 std::pair{uisample::kLabelStemOfL, uisample::kWhite}, std::pair{uisample::kLabelHoleOfO, uisample::kClear},
                                 std::pair{uisample::kStemOfL, uisample::kWhite}})
        EXPECT_TRUE(uisample::Near(at(place), colour)) << Show(at(place), place);
}
