// VeltoEngine.SpriteRenderer's sprite and colour setters. The sprite setter goes through the
// renderer's SetSprite (a null or destroyed sprite is id 0; a first sprite sets the renderer's size
// from it); the colour is written into the renderer and picked up by its next render node.
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Export/ScriptingBindings.h"

namespace sprite_renderer_bindings
{
    void SetSprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
    {
        SpriteRenderer& renderer = ScriptingObjectToNativeOrThrow<SpriteRenderer>(self);
        const Sprite* native = ScriptingObjectGetCachedPtr<Sprite>(sprite);
        renderer.SetSprite(native != nullptr ? native->GetInstanceID() : 0);
    }

    void SetColor(ScriptingObjectPtr self, const void* color)
    {
        ScriptingObjectToNativeOrThrow<SpriteRenderer>(self).SetColor(ValueIn<ColorRGBAf>(color));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.SpriteRenderer::SetSprite_INTERNAL", &SetSprite);
        RegisterInternalCallFunction("VeltoEngine.SpriteRenderer::INTERNAL_set_color", &SetColor);
    }

    const InternalCallRegistration registration(&Register);
}
