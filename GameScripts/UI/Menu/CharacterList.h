#pragma once
// The menu's character list: the current character large, every other playable character as a
// button tinted by ownership and marked when the player cannot afford it. Tapping a button remembers
// that character for the shop (the save's shop preselection), saves, and opens the shop a frame
// later.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}

namespace GameMenu
{
    inline constexpr const char* kCharacterListCurrentText = "CharacterList: current character ";
    inline constexpr const char* kCharacterItemText = "CharacterList: ";
    inline constexpr const char* kCharacterItemInfix = " on ";
}

class CharacterListItem : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* picture;
    VeltoEngine::UI::Text* nameLabel;
    int32_t characterIndex;
    VeltoEngine::GameObject* lockBadge;
    VeltoEngine::Color ownedPictureColour;
    VeltoEngine::Color otherPictureColour;
    VeltoEngine::Color ownedLabelColour;
    VeltoEngine::Color otherLabelColour;

    void Setup(VeltoEngine::Sprite* sprite, managed::String* key, int32_t index, bool owned, bool affordable);
    void OnClick();
    managed::Object* OpenShopRoutine();  // IEnumerator
};

class CharacterListPanel : public VeltoEngine::MonoBehaviour
{
public:
    managed::Object* items;     // List<CharacterListItem>
    managed::Object* pictures;  // List<NamedSprite>
    VeltoEngine::UI::ImageGraphic* currentPicture;
    VeltoEngine::UI::Text* currentLabel;

    void OnEnable();
    VeltoEngine::Sprite* FindPicture(managed::String* key);
    bool IsOwned(int32_t index);
    bool CanAfford(int32_t index);
    void OpenShop();
    void PlayIntro();
};

void CharacterListPanel_ctor(CharacterListPanel* self);
managed::Class* CharacterListItemListClass();

void DeclareCharacterListClasses(managed::Image* image);
