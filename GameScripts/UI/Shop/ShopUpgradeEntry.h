#pragma once
// One entry of the shop's upgrade list ("Assembly-CSharp.dll", global namespace): the component on
// the entry prefab. It shows the upgrade's title (or its locked text), price and icon, and two short
// texts built from the upgrade's stat modifiers: the improvements and the drawbacks. A tap expands
// the entry to show both texts and previews the upgrade's part on the character model; a second tap
// collapses it. Its buy button asks the shop to buy the upgrade.
//
// The texts use the modifiers' stats 1, 2, 3, 4, 6, 7 and 8 in this order; stat 5 is never shown,
// and 0 appears in neither text.
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class RectTransform;
}
namespace VeltoEngine::UI
{
    class ImageGraphic;
    class Text;
}
class ShopScreen;
class UpgradeDefinition;

namespace ShopUpgradeEntryText
{
    inline constexpr const char* kNoIconImage = "ShopUpgradeEntry: no icon image";
    // Between the upgrade's own description and its stat changes: "A pistol, +1 minimum speed".
    inline constexpr const char* kDescriptionSeparator = ", ";
}

class ShopUpgradeEntry : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* iconImage;
    float collapsedHeight;
    float expandedHeightWithDrawbacks;
    float expandedHeight;
    VeltoEngine::RectTransform* rect;  // found on awake
    VeltoEngine::GameObject* buyButton;
    VeltoEngine::UI::Text* priceText;
    VeltoEngine::UI::Text* statusText;
    VeltoEngine::UI::Text* benefitsText;
    VeltoEngine::UI::Text* drawbacksText;
    ShopScreen* shop;                  // set by Setup
    UpgradeDefinition* definition;     // set by Setup
    bool isExpanded;
    bool isOwned;
    bool isCharacterOwned;
};

void ShopUpgradeEntry_Awake(ShopUpgradeEntry* self);
void ShopUpgradeEntry_Setup(ShopUpgradeEntry* self, managed::String* key, UpgradeDefinition* definition, bool owned, bool characterOwned,
                            ShopScreen* shop);
void ShopUpgradeEntry_ToggleExpand(ShopUpgradeEntry* self);
void ShopUpgradeEntry_Refresh(ShopUpgradeEntry* self);
void ShopUpgradeEntry_Buy(ShopUpgradeEntry* self);
// The improvements and the drawbacks texts of a definition ("" without one or its modifiers).
managed::String* ShopUpgradeEntry_BenefitsText(UpgradeDefinition* definition);
managed::String* ShopUpgradeEntry_DrawbacksText(UpgradeDefinition* definition);
// What the upgrade gives as its entry says it: its description followed by the improvements
// ("A pistol, +1 minimum speed"); either alone when the other is empty.
managed::String* ShopUpgradeEntry_DescriptionText(UpgradeDefinition* definition);

void DeclareShopUpgradeEntryClasses(managed::Image* image);
