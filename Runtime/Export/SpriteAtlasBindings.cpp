// The internal call of VeltoEngine.U2D.SpriteAtlasManager: the registration managed code answers an
// atlas request with.
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace sprite_atlas_bindings
{
    // The atlas's instance id (0 for null or destroyed) goes to the manager, which ignores what is
    // not a loaded atlas.
    void Register(ScriptingObjectPtr atlas)
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
            manager->Register(ScriptingObjectGetInstanceID(atlas));
    }

    void RegisterCalls() { RegisterInternalCallFunction("VeltoEngine.U2D.SpriteAtlasManager::Register", &Register); }

    const InternalCallRegistration registration(&RegisterCalls);
}
