#pragma once
// A picture table's entry ("Assembly-CSharp.dll", global namespace): a serializable record of a name
// and a sprite. Screens keep arrays or lists of them and look a picture up by the first entry whose
// name equals a key.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Sprite;
}

class NamedSprite : public managed::Object
{
public:
    managed::String* name;
    VeltoEngine::Sprite* sprite;
};

NamedSprite* NewNamedSprite(managed::String* name, VeltoEngine::Sprite* sprite);
// The sprite of the first entry named key (NamedSprite[] or List<NamedSprite>); null when none is.
VeltoEngine::Sprite* NamedSprite_FindInArray(managed::Array* entries, managed::String* key);
VeltoEngine::Sprite* NamedSprite_FindInList(managed::Object* entries, managed::String* key);

// The class List<NamedSprite>.
managed::Class* NamedSpriteListClass();

void DeclareNamedSpriteClasses(managed::Image* image);
