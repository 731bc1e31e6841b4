/*
 * Sets up the engine pieces that sprite renderer tests run on and implements the helpers that
 * make, track and delete their objects. One environment hook creates the job system and change
 * dispatches and provides the class implementations; the other installs the sprites layer and
 * routes the tiling message to the listener class. The fixture's factories put what they make into
 * one list, which teardown empties. Log text reaches a capture through a global callback held
 * between its constructor and destructor.
 */
#include "Runtime/2D/Tests/SpriteRendererTestSupport.h"

#include "Runtime/2D/SpritesLayer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class SpriteRendererTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // A job queue that already exists in the process is kept instead of being created
            // twice.
            if (!IsJobQueueCreated())
                CreateJobSystem();
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRendererClassImplementation();
            ProvideTextureClassImplementations();
            ProvideSpriteClassImplementation();
            ProvideSpriteRendererClassImplementation();
            // TilingListener reports FlareLayer as its type, so the handler registered under that
            // type receives TilingListener objects, which is what makes the unchecked cast in
            // Record valid.
            ProvideEngineClassImplementation(ClassID::FlareLayer, ConcreteClassImplementation<TilingListener>());
        }
        void AfterEngineClasses() override
        {
            InstallSpritesLayer();
            GetMessageHandlerTable().RegisterHandler(TYPEOF(FlareLayer), kOnSpriteTilingPropertyChangeMessage, &Record, nullptr);
        }
        static void Record(Component* receiver, int, MessageData& data)
        {
            TilingListener& listener = *static_cast<TilingListener*>(receiver);
            ++listener.received;
            // Copies the payload into the listener, so a test can read it after the message has
            // been delivered.
            listener.last = *data.GetData<const SpriteTilingPropertyChange*>();
        }
    };
}

VELTO_TEST_ENVIRONMENT(SpriteRendererTestEnvironment);

SpriteLogCapture::SpriteLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    GetGlobalCallbacks().onLogEntry.Register(&SpriteLogCapture::OnLogEntry, this);
}

// Must pass the same function and pointer as the constructor did; otherwise the callback would
// keep a pointer to a destroyed capture.
SpriteLogCapture::~SpriteLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&SpriteLogCapture::OnLogEntry, this); }

int SpriteLogCapture::Count(const std::string& text) const
{
    int count = 0;
    // The search resumes behind the whole match, so overlapping matches are not counted: "aa" in
    // "aaaa" gives 2. The text must not be empty, or the position would not advance.
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

void SpriteLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    SpriteLogCapture* capture = const_cast<SpriteLogCapture*>(static_cast<const SpriteLogCapture*>(self));
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}

void SpriteRendererFixture::TearDown()
{
    // The first pass deletes components and assets, newest first, and the second the game objects.
    // Texture, sprite, game object, transform, renderer go as renderer, transform, sprite,
    // texture, game object. Cleared slots keep the second pass off deleted pointers.
    for (bool gameObjects : {false, true})
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr && (dynamic_cast<GameObject*>(*it) != nullptr) == gameObjects)
            {
                DeleteEngineObject(*it);
                *it = nullptr;
            }
    m_Objects.clear();
}

void SpriteRendererFixture::Delete(Object* object)
{
    // The slot is cleared, not erased, and TearDown skips null entries, so the object is not
    // deleted twice.
    for (Object*& tracked : m_Objects)
        if (tracked == object)
            tracked = nullptr;
    DeleteEngineObject(object);
}

Texture2D* SpriteRendererFixture::NewTexture(int width, int height)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
    m_Objects.push_back(texture);
    return texture;
}

Sprite* SpriteRendererFixture::NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border)
{
    Sprite* sprite = Sprite::Create(kDefaultAwakeFromLoad, kMemBaseObject);
    sprite->Initialize(texture, rect, pivot, pixelsPerUnit, 0, kSpriteMeshTypeFullRect, border, false, -1.0f, nullptr, nullptr, false);
    sprite->AwakeAfterLoad(AwakeFromLoadMode(4));
    m_Objects.push_back(sprite);
    return sprite;
}

SpriteRenderer* SpriteRendererFixture::NewSpriteRenderer(const char* name)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Transform* transform = CreateObjectOfType<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    SpriteRenderer* renderer = CreateObjectOfType<SpriteRenderer>();
    renderer->Reset();
    go->AddComponentInternal(renderer);
    go->SetActiveFlagInternal(true);
    m_Objects.insert(m_Objects.end(), {go, transform, renderer});
    return renderer;
}
