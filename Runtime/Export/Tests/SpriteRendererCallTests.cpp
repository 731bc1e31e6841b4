// The calls of VeltoEngine.SpriteRenderer, reached through their full names as the managed side binds
// them: the sprite setter (a first sprite sets the renderer's size, the same sprite again changes
// nothing, null clears it) and the colour setter.
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace ve = VeltoEngine;

// Adds the renderer, texture, sprite and sprite renderer implementations to those of the base
// environment, since the tests put a real SpriteRenderer on a game object and give it sprites made
// from real textures.
class SpriteRendererCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideRendererClassImplementation();
        ProvideTextureClassImplementations();
        ProvideSpriteClassImplementation();
        ProvideSpriteRendererClassImplementation();
    }
};
VELTO_TEST_ENVIRONMENT(SpriteRendererCallEnvironment);

namespace sprite_renderer_calls
{
    // Finds the bound function by its full name and gives it the type the caller asks for. The
    // cast is unchecked, so the signature written at the call must agree with the registered one.
    template<class Function>
    Function* SpriteRendererCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        // Records a missing name without stopping, as a function with a return value cannot use
        // ASSERT_NE; the caller then receives null.
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }
}
using sprite_renderer_calls::SpriteRendererCall;

class SpriteRendererCallTest : public ExportCallTest
{
protected:
    // Builds the sprite on the engine side, without the managed create call, over the whole of a
    // new texture. Its size in world units is pixels divided by pixelsPerUnit, which is what the
    // size checks below rely on.
    Sprite* NewSprite(int width, int height, float pixelsPerUnit)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        // Creation takes two steps: Create only makes the object, and Initialize then gives it its
        // texture, rectangle and pivot. A sprite must not be handed to a renderer between the two.
        Sprite* sprite = Sprite::Create(kDefaultAwakeFromLoad, kMemBaseObject);
        sprite->Initialize(texture, Rectf(0, 0, float(width), float(height)), Vector2f(0.5f, 0.5f), pixelsPerUnit, 0, kSpriteMeshTypeFullRect,
                           Vector4f(0, 0, 0, 0), false, -1.0f, nullptr, nullptr, false);
        return sprite;
    }
};

TEST_F(SpriteRendererCallTest, TheSpriteSetterTakesTheIdAndSizesTheRendererOnce)
{
    GameObject* go = NewGameObject("Sprite");
    SpriteRenderer* renderer = CreateObjectOfType<SpriteRenderer>();
    renderer->Reset();
    go->AddComponentInternal(renderer);
    // The two sprites differ in size on purpose: 200 by 100 pixels at 100 per unit is 2 by 1
    // units, while 50 by 50 is 0.5 by 0.5.
    Sprite* first = NewSprite(200, 100, 100);
    Sprite* second = NewSprite(50, 50, 100);
    auto setSprite = SpriteRendererCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.SpriteRenderer::SetSprite_INTERNAL");
    ScriptingObjectPtr self = Wrap<ve::Object>(renderer);
    setSprite(self, Wrap<ve::Object>(first));
    EXPECT_EQ(first->GetInstanceID(), renderer->GetSpriteID());
    // The renderer had no sprite before, so it takes the first one's size: 200 / 100 = 2 and 100 /
    // 100 = 1.
    EXPECT_FLOAT_EQ(2.0f, renderer->GetSize().x);
    EXPECT_FLOAT_EQ(1.0f, renderer->GetSize().y);
    setSprite(self, Wrap<ve::Object>(second));
    EXPECT_EQ(second->GetInstanceID(), renderer->GetSpriteID());
    // The id has moved on to the second sprite but the width is still 2, not 0.5: replacing one
    // sprite by another leaves the size alone.
    EXPECT_FLOAT_EQ(2.0f, renderer->GetSize().x);
    // Null is a valid argument and raises nothing. It must clear both the stored id and the cached
    // sprite pointer, or the renderer would go on using the old sprite.
    setSprite(self, nullptr);
    EXPECT_EQ(0, renderer->GetSpriteID());
    EXPECT_EQ(nullptr, renderer->GetCachedSprite());
}

TEST_F(SpriteRendererCallTest, TheColourSetterWritesTheFourFloats)
{
    GameObject* go = NewGameObject("Sprite");
    SpriteRenderer* renderer = CreateObjectOfType<SpriteRenderer>();
    renderer->Reset();
    go->AddComponentInternal(renderer);
    // Four different values make a swapped channel visible, and all are exact binary fractions, so
    // the comparison needs no tolerance.
    const ColorRGBAf color(0.5f, 0.25f, 1.0f, 0.75f);
    // The colour goes by address as four packed floats, so the native ColorRGBAf can be passed
    // where the managed side would pass its own struct.
    SpriteRendererCall<void(ScriptingObjectPtr, const void*)>("VeltoEngine.SpriteRenderer::INTERNAL_set_color")(Wrap<ve::Object>(renderer), &color);
    EXPECT_EQ(color, renderer->GetColor());
}
