#pragma once
// The shop's and the inventory's screens of the "GameUI" root (GameContentUI.h). Each screen's
// content becomes a rect transform stretched over the screen with a screen-space overlay canvas of
// scale factor 1 and the toolkit's graphic raycaster; the root gets "UIEventSystem" (the event system
// and the standalone input module) and the shop's four stage transforms, which stand in front of the
// menu camera. Places are in pixels from the bottom left; solid colours mark the panels:
// - the shop (ShopScreen on its content): "ShopDragArea" (a faint image with an event trigger whose
//   pointer down and up run OnDragStart and OnDragEnd), "ShopBuyPanel" (blue, its button runs
//   BuySelected), "ShopOwnedPanel" (green), "ShopPricePanel" (yellow) and "ShopSelectButton"
//   (orange, runs SelectCharacter); the screen's onShow runs OnShow;
// - the inventory (InventoryPanel on its content): "InventorySlots", a horizontal layout group the
//   slot clones fill from the left, four equipped places ("InventoryPlace<i>", each a frame, an
//   icon and a lock band saying "Locked") under their heading, the slot template "InventorySlot"
//   (a picture whose button runs the slot's own ToggleEquip, an ItemSlot and its marker) under an
//   inactive holder, and the play and back buttons;
//   the screen's onShow runs Rebuild, then RefreshHeader.
// Every button carries its caption (ShopCaptions) centred over it. The shop also carries the previous
// and next buttons, its texts (in the game's font, each stat's figure under its stat's name), the hidden
// information and details panels and hints, and a vertical scroll view whose content stacks the
// upgrade entries made from the template "ShopUpgradeEntry" (its own button expands it, its blue
// button buys); the inventory's slot template carries its count and price texts.
#include <cstdint>
#include <string>

class GameObject;
namespace VeltoEngine
{
    class GameObject;
}

namespace contentbuilder
{
    struct GameAssetSet;
    struct GameSceneDescription;
    struct GameScript;
    struct GameUIRootParts;

    // The toolkit's classes the screens carry ("VeltoEngine.UI.dll"), each a script asset of the
    // shared file under "VeltoEngine.UI.<class>" in the asset set (the shop's, the inventory's and the
    // menu's pages').
    inline constexpr const char* kGameToolkitScripts[] = {"Image",       "Button",     "EventTrigger", "GraphicRaycaster",    "EventSystem",
                                                          "StandaloneInputModule", "HorizontalLayoutGroup", "VerticalLayoutGroup", "Text",
                                                          "ScrollRect",  "RectMask2D", "Scrollbar",    "Slider",              "CanvasScaler", "Selectable"};

    // The shop's places (pixels from the bottom left of the canvas): the drag area, the name's text,
    // the buy and owned panels, and their colours.
    inline constexpr float kShopDragX = 75, kShopDragY = 500, kShopDragWidth = 600, kShopDragHeight = 400;
    inline constexpr float kShopBuyX = 450, kShopBuyY = 100, kShopPanelWidth = 250, kShopPanelHeight = 120;
    inline constexpr float kShopOwnedX = 50, kShopOwnedY = 100;
    // The name's text ends left of the tutorial's skip button, which stands at the top right.
    inline constexpr float kShopNameTextX = 75, kShopNameTextY = 1250, kShopNameTextWidth = 480, kShopNameTextHeight = 50;
    // The balance below the name. The tutorial's own balance stands on the same place in the same
    // size, so that over the shop the two draw as one.
    inline constexpr float kShopCoinsTextX = 75, kShopCoinsTextY = 1150, kShopCoinsTextWidth = 360, kShopCoinsTextHeight = 40;
    inline constexpr int32_t kShopCoinsTextSize = 28;
    inline constexpr float kShopBuyColour[3] = {0.0f, 0.0f, 1.0f};
    inline constexpr float kShopOwnedColour[3] = {0.0f, 1.0f, 0.0f};
    // The seven stats' columns (their figures, the stats' names above them) between the equipment
    // line and the drag area.
    inline constexpr float kShopStatX = 27, kShopStatStep = 100, kShopStatWidth = 96;
    inline constexpr float kShopStatFigureY = 385, kShopStatFigureHeight = 34, kShopStatNameY = 421, kShopStatNameHeight = 64;
    inline constexpr int32_t kShopStatFigureSize = 26, kShopStatNameSize = 24, kShopCaptionSize = 34;
    // The words on the shop's and the inventory's buttons, and the names of the shown stats in the
    // order of the stat texts (the game's stat names: stats 1, 3, 4, 2, 6, 7 and 8).
    namespace ShopCaptions
    {
        inline constexpr const char* kBuy = "Buy";
        inline constexpr const char* kSelect = "Make current";
        inline constexpr const char* kPrevious = "<";
        inline constexpr const char* kNext = ">";
        inline constexpr const char* kPlay = "Play";
        inline constexpr const char* kBack = "Back";
        // Over the run setup's equipped places, and on each place the save has not opened yet.
        inline constexpr const char* kEquippedHeading = "Items for the run";
        inline constexpr const char* kLockedPlace = "Locked";
        // An upgrade's title while its character is not bought.
        inline constexpr const char* kLockedUpgrade = "Locked";
        inline constexpr const char* kStatNames[7] = {"charge", "cruise speed", "top speed", "min speed", "health", "armour", "luck"};
    }
    // The three rows of an upgrade's details, hidden until the shop shows them (an expanded entry,
    // a purchase, the tutorial's upgrade): its heading, its name with what it gives, its price or
    // what it cost; the shop writes their words. Their rows stand from kShopDetailsTop down, left
    // of the upgrade list.
    struct ShopTutorialDetail
    {
        const char* name;
        const char* words;
    };
    inline constexpr ShopTutorialDetail kShopTutorialDetails[] = {
        {"ShopTutorialHintA", ""},
        {"ShopTutorialHintB", ""},
        {"ShopTutorialHintC", ""},
    };
    inline constexpr float kShopDetailsX = 75, kShopDetailsTop = 1140, kShopDetailsWidth = 365, kShopDetailHeight = 72;
    // The holder of the shop's stage and its poses, there while the shop shows.
    inline constexpr const char* kShopStagesObject = "ShopStages";
    // The inventory's slot row: the clones stand in it from the left, each a square (its picture, a
    // square item's, keeps its shape), the spacing between them.
    inline constexpr float kInventorySlotsX = 75, kInventorySlotsY = 600, kInventorySlotsWidth = 600, kInventorySlotsHeight = 150;
    inline constexpr float kInventorySlotSize = kInventorySlotsHeight, kInventorySlotSpacing = 40;
    // The equipped bar's places (the first one's bottom left, their size and the step between them)
    // and the locked ones' grey under their band; an open place takes the colour of the run's open
    // item slot (kHudUnlockedSlotColour): empty, a coloured square, never a blank white one, which
    // reads as a missing picture.
    inline constexpr int kInventoryPlaces = 4;
    inline constexpr float kInventoryPlaceSize = 120, kInventoryPlaceSpacing = 160, kInventoryPlacesX = 75, kInventoryPlacesY = 300;
    inline constexpr float kInventoryLockedPlaceShade = 0.3f;

    // The shop's parts of a character's display model (the prefab's first object is its root): a
    // ShopCharacterModel, a small world-space canvas over the figure with the badge, the hidden
    // information panel and its two markers, and per upgrade part key of the character (0 to 2) a
    // blink graphic and an owned graphic.
    void AddShopDisplayParts(GameSceneDescription& prefab, const GameAssetSet& assets, int character);
    // A vertical or horizontal layout group of the toolkit ("VerticalLayoutGroup" or
    // "HorizontalLayoutGroup") that leaves its children's sizes as they are, with the spacing between
    // them.
    GameScript GameStackingGroup(const GameAssetSet& assets, const char* className, float spacing = 0);

    // Hangs the shop and the inventory on their screens of the root.
    void AddGameShopScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts);
}
