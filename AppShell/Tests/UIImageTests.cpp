// Images and raw images in the player started as main starts it (headless, on Mesa, on the sample
// without its second scene): a screen-space overlay canvas made by the test with image and raw image
// children, sprites cut from textures the test fills (one with an alpha ramp, one no longer
// readable). Properties and their rebuilds, pixels per unit and native sizes, the alpha hit test,
// the fill settings corrected when a copy is loaded, the raw image's quad. The engine starts once per
// process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/RawImage.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/SteadyAllocation.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;

namespace
{
    WiredPlayer* s_UIImagePlayer = nullptr;
    ::testing::Environment* const s_UIImageEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_UIImagePlayer));

    // Errors the scripts logged ("<type> <text>"), the engine's log call kept.
    std::vector<std::string> g_ImageLogged;
    const void* g_ImageEngineLog = nullptr;
    void ImageRecordLog(int32_t type, managed::String* const* text, managed::Object* context)
    {
        if (type != 3)
        {
            char* utf8 = managed::StringToUtf8(*text);
            g_ImageLogged.push_back(std::to_string(type) + " " + utf8);
            managed::FreeText(utf8);
        }
        reinterpret_cast<void (*)(int32_t, managed::String* const*, managed::Object*)>(const_cast<void*>(g_ImageEngineLog))(type, text, context);
    }

    class UIImageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_UIImagePlayer);
            g_ImageEngineLog = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_Log");
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&ImageRecordLog));
            g_ImageLogged.clear();
            const TypeRecord* canvasTypes[] = {TYPEOF(RectTransform), UI::Canvas::GetClassTypeRecord()};
            m_Canvas = CreateGameObjectWithComponents("Image Test Canvas", canvasTypes, 2);
            m_Canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            Settle();
        }
        void TearDown() override
        {
            DestroyGameObjectHierarchy(*m_Canvas);
            for (ve::Object* object : m_Made)
                if (ve::Object_op_Implicit(object))
                    ve::Object_DestroyImmediate(object);
            m_Made.clear();
            Settle();
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", g_ImageEngineLog);
        }

        // A child of the canvas with a rect transform, a canvas renderer and the component, its rect
        // the size at the canvas's lower-left corner (pivot there too).
        template <class T>
        T* Add(managed::Class* klass, ve::Vector2 size)
        {
            const TypeRecord* types[] = {TYPEOF(RectTransform), UI::CanvasRenderer::GetClassTypeRecord()};
            GameObject* go = CreateGameObjectWithComponents("Image Test Child", types, 2);
            EXPECT_TRUE(SetParent(*go->QueryComponent<Transform>(), m_Canvas->QueryComponent<Transform>(), kLocalPositionStays));
            auto* managedObject = static_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go));
            auto* component = static_cast<T*>(ve::GameObject_AddComponent(managedObject, managed::ClassGetSystemType(klass)));
            EXPECT_NE(nullptr, component);
            ve::RectTransform* rect = ui::Graphic_get_rectTransform(component);
            ve::RectTransform_set_anchorMin(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_anchorMax(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_pivot(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_sizeDelta(rect, size);
            return component;
        }
        ui::ImageGraphic* AddImage(ve::Vector2 size = {100.0f, 100.0f}) { return Add<ui::ImageGraphic>(ui::ImageClass(), size); }

        // A readable RGBA texture whose texel (x, y) has the alpha alphas[x] (opaque white when none).
        ve::Texture2D* NewTexture(int32_t width, int32_t height, const std::vector<float>& alphas = {})
        {
            ve::Texture2D* texture = ve::Texture2D_New(width, height);
            m_Made.push_back(texture);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ve::Texture2D_SetPixel(texture, x, y, ve::Color{1.0f, 1.0f, 1.0f, alphas.empty() ? 1.0f : alphas[size_t(x)]});
            ve::Texture2D_Apply(texture);
            return texture;
        }
        ve::Sprite* NewSprite(ve::Texture2D* texture, float pixelsPerUnit = 100.0f)
        {
            ve::Rect rect{0.0f, 0.0f, float(ve::Texture_get_width(texture)), float(ve::Texture_get_height(texture))};
            ve::Sprite* sprite = ve::Sprite_Create(texture, rect, ve::Vector2{0.5f, 0.5f}, pixelsPerUnit);
            m_Made.push_back(sprite);
            return sprite;
        }

        // The registry's update as the canvases' will-render event runs it: rebuilds what is queued.
        static void Settle() { ve::Canvas_ForceUpdateCanvases(); }
        static int32_t QueuedGraphics() { return ui::IndexedSet_get_Count(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue); }
        int32_t LoggedErrors(const char* part) const
        {
            int32_t count = 0;
            for (const std::string& line : g_ImageLogged)
                if (line.find(part) != std::string::npos)
                    ++count;
            return count;
        }

        GameObject* m_Canvas = nullptr;
        std::vector<ve::Object*> m_Made;
    };
}

// The fill amount is clamped before the comparison, so 1.7 keeps 1 and queues nothing; a new fill
// method queues one vertices rebuild and resets the origin; equal values queue nothing.
TEST_F(UIImageTest, FillSettingsChangeOnlyWhenTheyDiffer)
{
    ui::ImageGraphic* image = AddImage();
    Settle();
    ASSERT_EQ(0, QueuedGraphics());
    ui::Image_set_fillAmount(image, 1.7f);
    EXPECT_EQ(1.0f, ui::Image_get_fillAmount(image));
    EXPECT_EQ(0, QueuedGraphics());
    ui::Image_set_fillAmount(image, 0.5f);
    EXPECT_EQ(1, QueuedGraphics());
    EXPECT_TRUE(image->m_VertsDirty);
    EXPECT_FALSE(image->m_MaterialDirty);
    Settle();

    ui::Image_set_fillOrigin(image, 3);
    Settle();
    EXPECT_EQ(ui::ImageFillMethod::Radial360, ui::Image_get_fillMethod(image));
    ui::Image_set_fillMethod(image, ui::ImageFillMethod::Horizontal);
    EXPECT_EQ(0, ui::Image_get_fillOrigin(image));
    EXPECT_EQ(1, QueuedGraphics());
    EXPECT_TRUE(image->m_VertsDirty);
    Settle();
    ui::Image_set_fillMethod(image, ui::ImageFillMethod::Horizontal);
    ui::Image_set_type(image, ui::ImageType::Simple);
    ui::Image_set_fillCenter(image, true);
    EXPECT_EQ(0, QueuedGraphics());

    // A sprite dirties layout, vertices and material; the override reads back the plain sprite.
    ve::Sprite* sprite = NewSprite(NewTexture(4, 4));
    ui::Image_set_sprite(image, sprite);
    EXPECT_TRUE(image->m_VertsDirty);
    EXPECT_TRUE(image->m_MaterialDirty);
    EXPECT_EQ(sprite, ui::Image_get_overrideSprite(image));
    Settle();
    ui::Image_set_sprite(image, sprite);
    EXPECT_EQ(0, QueuedGraphics());
}

// A 256 x 128 sprite at 200 pixels per unit on a canvas of reference 100: pixels per unit 2, native
// size (128, 64), anchors collapsed; preferred sizes follow the sprite.
TEST_F(UIImageTest, PixelsPerUnitAndNativeSizeFollowTheSprite)
{
    ui::ImageGraphic* image = AddImage();
    EXPECT_EQ(1.0f, ui::Image_get_pixelsPerUnit(image));  // no sprite: 100 / 100
    EXPECT_EQ(0.0f, ui::Image_get_preferredWidth(image));
    ui::Image_set_sprite(image, NewSprite(NewTexture(256, 128), 200.0f));
    EXPECT_EQ(2.0f, ui::Image_get_pixelsPerUnit(image));
    // As a layout element (through the interface): preferred sizes from the sprite, the rest unset.
    EXPECT_EQ(128.0f, ui::ILayoutElement_Get(image, ui::LayoutElementValue::PreferredWidth));
    EXPECT_EQ(64.0f, ui::ILayoutElement_Get(image, ui::LayoutElementValue::PreferredHeight));
    EXPECT_EQ(0.0f, ui::ILayoutElement_Get(image, ui::LayoutElementValue::MinWidth));
    EXPECT_EQ(-1.0f, ui::ILayoutElement_Get(image, ui::LayoutElementValue::FlexibleHeight));
    EXPECT_EQ(0, ui::ILayoutElement_get_layoutPriority(image));
    ve::RectTransform* rect = ui::Graphic_get_rectTransform(image);
    ve::RectTransform_set_anchorMax(rect, ve::Vector2{1.0f, 1.0f});
    ui::Graphic_SetNativeSize(image);
    const ve::Vector2 size = ve::RectTransform_get_sizeDelta(rect);
    EXPECT_EQ(128.0f, size.x);
    EXPECT_EQ(64.0f, size.y);
    EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMax(rect).x);
}

// Thresholds against a texture whose three columns have alphas 0, 0.4 and 0.5, hit just inside each
// column's left edge (the bilinear sample at u blends texel u x width with the next, so there it reads
// the column alone): 0 accepts even the transparent one, 0.5 rejects 0.4 and accepts 0.5, 1.01
// rejects all.
TEST_F(UIImageTest, TheAlphaThresholdDecidesHits)
{
    ui::ImageGraphic* image = AddImage(ve::Vector2{30.0f, 10.0f});
    ui::Image_set_sprite(image, NewSprite(NewTexture(3, 1, {0.0f, 0.4f, 128.0f / 255.0f})));
    Settle();
    // The overlay canvas's world space is its screen space.
    managed::Array* corners = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), 4);
    ve::RectTransform_GetWorldCorners(ui::Graphic_get_rectTransform(image), corners);
    const ve::Vector3 lowerLeft = corners->Elements<ve::Vector3>()[0];
    struct Case
    {
        float threshold;
        bool accepted[3];
    };
    const Case cases[] = {{0.0f, {true, true, true}}, {0.5f, {false, false, true}}, {1.01f, {false, false, false}}};
    for (const Case& c : cases)
    {
        ui::Image_set_alphaHitTestMinimumThreshold(image, c.threshold);
        for (int column = 0; column < 3; ++column)
        {
            const ve::Vector2 point{lowerLeft.x + 0.01f + 10.0f * float(column), lowerLeft.y + 5.0f};
            EXPECT_EQ(c.accepted[column], ui::Image_IsRaycastLocationValid(image, point, nullptr)) << "threshold " << c.threshold << ", column " << column;
        }
    }
    EXPECT_NEAR(-0.01f, ui::Image_get_eventAlphaThreshold(image), 1e-6f);
}

// A texture that is no longer readable: a positive threshold logs one error per test and accepts.
TEST_F(UIImageTest, AnUnreadableTextureLogsAndAccepts)
{
    ui::ImageGraphic* image = AddImage();
    ve::Texture2D* texture = NewTexture(4, 4);
    ve::Texture2D_Apply(texture, false, true);
    ui::Image_set_sprite(image, NewSprite(texture));
    ui::Image_set_alphaHitTestMinimumThreshold(image, 0.5f);
    EXPECT_TRUE(ui::Image_IsRaycastLocationValid(image, ve::Vector2{50.0f, 50.0f}, nullptr));
    EXPECT_EQ(1, LoggedErrors(ui::kImageUnreadablePrefix));
}

// A copy is loaded from the original's stored fields: a vertical fill's origin 2 becomes 0, a radial
// 180's origin 3 stays, a negative origin becomes 0.
TEST_F(UIImageTest, StoredFillOriginsAreCorrectedOnLoad)
{
    struct Case
    {
        ui::ImageFillMethod method;
        int32_t stored;
        int32_t loaded;
    };
    const Case cases[] = {{ui::ImageFillMethod::Vertical, 2, 0},
                          {ui::ImageFillMethod::Vertical, 1, 1},
                          {ui::ImageFillMethod::Radial180, 3, 3},
                          {ui::ImageFillMethod::Radial90, 4, 0},
                          {ui::ImageFillMethod::Radial360, -1, 0}};
    for (const Case& c : cases)
    {
        ui::ImageGraphic* image = AddImage();
        image->m_FillMethod = c.method;
        image->m_FillOrigin = c.stored;
        image->m_FillAmount = 3.0f;
        auto* copy = static_cast<ui::ImageGraphic*>(ve::Object_Instantiate(image));
        ASSERT_NE(nullptr, copy);
        m_Made.push_back(ve::Component_get_gameObject(copy));
        EXPECT_EQ(c.loaded, copy->m_FillOrigin) << int32_t(c.method) << " " << c.stored;
        EXPECT_EQ(1.0f, copy->m_FillAmount);
    }
}

// The raw image's quad over its rect, its uvs from the UV rect (a negative width mirrors), its native
// size from the texture and the UV rect; equal values queue nothing.
TEST_F(UIImageTest, ARawImageDrawsItsUVRect)
{
    auto* raw = Add<ui::RawImage>(ui::RawImageClass(), ve::Vector2{100.0f, 50.0f});
    ve::Texture2D* texture = NewTexture(256, 128);
    ui::RawImage_set_texture(raw, texture);
    EXPECT_TRUE(raw->m_VertsDirty);
    EXPECT_TRUE(raw->m_MaterialDirty);
    Settle();
    ui::RawImage_set_texture(raw, texture);
    ui::RawImage_set_uvRect(raw, ve::Rect{0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(0, QueuedGraphics());

    ui::RawImage_set_uvRect(raw, ve::Rect{0.0f, 0.0f, 0.5f, 1.0f});
    EXPECT_TRUE(raw->m_VertsDirty);
    EXPECT_FALSE(raw->m_MaterialDirty);
    ui::Graphic_SetNativeSize(raw);
    const ve::Vector2 size = ve::RectTransform_get_sizeDelta(ui::Graphic_get_rectTransform(raw));
    EXPECT_EQ(128.0f, size.x);
    EXPECT_EQ(128.0f, size.y);

    struct Case
    {
        ve::Rect uv;
        float left, right;
    };
    const Case cases[] = {{{0.25f, 0.0f, 0.5f, 1.0f}, 0.25f, 0.75f}, {{1.0f, 0.0f, -1.0f, 1.0f}, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        ui::RawImage_set_uvRect(raw, c.uv);
        ui::VertexHelper* helper = ui::VertexHelper_New();
        ui::Graphic_OnPopulateMesh(raw, helper);
        ASSERT_EQ(4, ui::VertexHelper_get_vertexCount(helper));
        const ve::Vector2* uv = helper->m_Uv0S->m_Items->Elements<ve::Vector2>();
        const ve::Vector3* position = helper->m_Positions->m_Items->Elements<ve::Vector3>();
        EXPECT_FLOAT_EQ(c.left, uv[0].x);
        EXPECT_FLOAT_EQ(c.right, uv[2].x);
        EXPECT_FLOAT_EQ(0.0f, position[0].x);
        EXPECT_FLOAT_EQ(128.0f, position[2].x);  // the native size set above
        EXPECT_FLOAT_EQ(1.0f, uv[1].y);
        ui::VertexHelper_Dispose(helper);
    }
}

// Images with a sprite recoloured and rebuilt by the registry's update: after warm-up, 100 updates
// allocate no managed memory.
TEST_F(UIImageTest, RebuildingImagesAllocatesNoManagedMemory)
{
    ve::Sprite* sprite = NewSprite(NewTexture(4, 4));
    std::vector<ui::ImageGraphic*> images;
    for (int i = 0; i < 50; ++i)
    {
        images.push_back(AddImage(ve::Vector2{20.0f, 20.0f}));
        ui::Image_set_sprite(images.back(), sprite);
    }
    ui::CanvasUpdateRegistry* registry = ui::CanvasUpdateRegistry_get_instance();
    const ve::Color colours[2] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    auto update = [&](int turn) {
        for (ui::ImageGraphic* image : images)
            ui::Graphic_set_color(image, colours[turn & 1]);
        ui::CanvasUpdateRegistry_PerformUpdate(registry);
    };
    for (int turn = 0; turn < 5; ++turn)
        update(turn);
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int turn = 0; turn < 100; ++turn)
                      update(turn);
              }));
    EXPECT_EQ(0, QueuedGraphics());
    EXPECT_TRUE(g_ImageLogged.empty()) << g_ImageLogged.front();
}
