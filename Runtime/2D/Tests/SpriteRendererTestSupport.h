#pragma once
// The sprite renderer tests' environment (the object model with transforms, textures, sprites and
// sprite renderers, the job system for the sliced and tiled generation) and helpers: textures and
// sprites made in tests, game objects carrying a sprite renderer, the log of the run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"

class Texture2D;

// A behaviour that keeps what the last "OnSpriteTilingPropertyChange" carried (registered under a
// class these tests do not otherwise use).
class TilingListener : public Behaviour
{
public:
    TilingListener(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(FlareLayer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(FlareLayer); }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    int received = 0;
    SpriteTilingPropertyChange last;
};

// Collects the log's messages while it lives.
class SpriteLogCapture
{
public:
    SpriteLogCapture();
    ~SpriteLogCapture();
    SpriteLogCapture(const SpriteLogCapture&) = delete;
    SpriteLogCapture& operator=(const SpriteLogCapture&) = delete;
    int Count(const std::string& text) const;
    const std::string& Text() const { return m_Text; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};

class SpriteRendererFixture : public ::testing::Test
{
protected:
    void TearDown() override;
    // An RGBA32 texture of the size, readable, every texel the colour.
    Texture2D* NewTexture(int width, int height);
    // A full-rectangle sprite over the whole texture.
    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                      const Vector4f& border = Vector4f(0, 0, 0, 0));
    // An active game object with a transform and a sprite renderer.
    SpriteRenderer* NewSpriteRenderer(const char* name = "Sprite");
    // Deleted with the others at the end of the test.
    template<class T>
    T* Track(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    // Deleted now.
    void Delete(Object* object);

private:
    std::vector<Object*> m_Objects;  // in the order made; deleted in reverse, game objects last
};
