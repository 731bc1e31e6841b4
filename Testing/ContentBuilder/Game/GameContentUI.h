#pragma once
// The game bundle's user interface: the "GameUI" root that "Menu" and every gameplay scene carry.
// Its canvas is a screen-space overlay scaled with the screen (reference 750 x 1334, match 0.5) with
// a graphic raycaster; the screens and their contents are rect transforms stretched over it, and the
// stack lists the screens in order, each named by its screen name.
// The first root loaded stays across scene loads and a later scene's copy removes itself. It holds
// the screen stack and one screen per screen name of the names table (each a root object with its
// content as first child); the first listed screen is the one the stack shows at start (the lobby
// in "Menu", the game screen in the gameplay scenes). Each screen's name is its screen name and the
// stack lists the screens in that order. Later content hangs its components on the
// screens through the parts record, one call line each in AddGameUIRoot.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class Sprite;

namespace VeltoEngine
{
    struct Color;
    namespace UI
    {
        enum class ImageFillMethod : int32_t;
    }
}

namespace contentbuilder
{
    inline constexpr const char* kGameUIRootObject = "GameUI";
    // The screen the canvas's scaler refers to: on it a page's units are pixels.
    inline constexpr float kGameUIReferenceWidth = 750, kGameUIReferenceHeight = 1334;

    // The trophy room's two piles: the achievement cards' and the level cards', each centred on its
    // closed header (reference pixels from the centre of the achievement screen's content). A card is
    // its picture's flat colour with a white icon above its centre, shown at 0.4 alpha while locked,
    // and its caption (two lines at most) across its middle, which shows while the card stands in an
    // open row. Each header's name is a button above its pile, clear of the tilted cards.
    inline constexpr float kAchievementPileX = -200, kLevelPileX = 200, kCardPileY = 250;
    // The trophy room's open row: the band its scroll view takes (centred on the piles, tall enough
    // for a tilted card), its scroll bar's centre and height under it, and the headers' open places
    // below the bar, where a pile lies clear of the row (places from the room's centre).
    inline constexpr float kCardRowViewHeight = 380, kCardRowBarY = kCardPileY - 215, kCardRowBarHeight = 24, kCardOpenPileY = -250;
    inline constexpr float kAchievementCardWidth = 200, kAchievementCardHeight = 280;
    inline constexpr float kAchievementCardIconY = 80, kAchievementCardIconSize = 90;
    inline constexpr float kAchievementCaptionWidth = 184, kAchievementCaptionHeight = 60;
    inline constexpr int32_t kAchievementCaptionSize = 24, kAchievementHeaderSize = 26;
    inline constexpr float kAchievementHeaderAbove = 200, kAchievementHeaderHeight = 50;
    inline constexpr int kAchievementCardColour[3] = {60, 90, 170};
    // The popup's banner, anchored at the top edge's centre (its y the popup's own hidden and shown
    // places), between the HUD's pause button at the top left and the tutorial's skip button at the
    // top right, clear of both; its title and detail in the sizes of the HUD's words and figures.
    inline constexpr float kPopupBannerX = 0, kPopupBannerWidth = 500, kPopupBannerHeight = 100, kPopupBannerLineHeight = 40;
    inline constexpr int32_t kPopupBannerTitleSize = 26, kPopupBannerDetailSize = 24;
    inline constexpr int kPopupBannerColour[3] = {200, 120, 40};

    // Where the root's parts sit in the scene description (object indices).
    struct GameUIRootParts
    {
        int root = -1;    // "GameUI", with the stack
        int canvas = -1;  // the overlay canvas under the root, the screens' parent
        // Every screen's root object and its content (the first child), by screen name.
        std::map<std::string, int> screens;
        std::map<std::string, int> contents;
        // The content of the named screen, -1 when there is none.
        int ContentOf(const std::string& screenName) const;
    };

    // The achievement card prefab in the shared file, and what the scenes must preload of it: the
    // card's picture (a flat-coloured image on the card), its icon, its four level marks and three
    // medals, its filled progress bar and its caption text.
    [[nodiscard]] bool MakeGameUIAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    const std::vector<Object*>& GameUIPreloadObjects();
    // The UI's 4 x 4 white sprite in the shared file (made by MakeGameUIAssets): a filled image fills
    // only with a sprite.
    Sprite* GameUIWhiteSprite();
    // A rect anchored at the parent's top left, its centre at (x, -y) from that corner (pixels from
    // the top left); its index in the scene.
    int AddGameTopLeftRect(GameSceneDescription& scene, int parent, const std::string& name, float x, float y, float width, float height,
                           bool active = true);
    // The canvas scaler of every screen-space canvas of the game: scaled with the screen from the
    // 750 x 1334 portrait screen the pages are laid out on (factor 1 there), width and height
    // weighing alike.
    GameScript GameCanvasScalerScript(const GameAssetSet& assets);
    // The script of a flat-coloured image without a sprite that does not take the pointer.
    GameScript GameFlatImageScript(const GameAssetSet& assets, const VeltoEngine::Color& colour);
    // The same image filled by the method from the amount on the UI's white sprite (a bar, a dial).
    GameScript GameFilledImageScript(const GameAssetSet& assets, const VeltoEngine::Color& colour, VeltoEngine::UI::ImageFillMethod method, float amount);
    // The generated pictures (kGamePictureSize texels square, point filtered), made before the
    // prefabs that show them and preloaded with the UI's assets: per consumable item key a disc, per
    // upgrade icon name (the upgrade definitions' icon field) a gun on a dark square with its number
    // in dots, per character key a figure (in grey for one not owned), per level key its track under
    // a sky, each in a colour of its own; per enemy species its body's outline in its own colour; per
    // effect and power-up name a diamond.
    // GameUIPicture is null for a name without one.
    [[nodiscard]] bool MakeGameUIPictures(const MakeBuiltObject& make, GameSharedFile& shared, std::string& error);
    inline constexpr int kGamePictureSize = 32;
    // The upgrade pictures' square (no other graphic of the shop has its colour).
    inline constexpr uint8_t kGameUpgradePictureBackdrop[3] = {24, 44, 64};
    // The level pictures' sky, above the horizon a little over half-way up (its sun at the right).
    inline constexpr uint8_t kGameLevelPictureSky[3] = {120, 170, 230};
    std::string GameItemPictureName(const std::string& key);
    std::string GameUpgradePictureName(const std::string& icon);
    std::string GameCharacterPictureName(const std::string& key, bool owned = true);
    std::string GameLevelPictureName(const std::string& key);
    std::string GameAchievementPictureName(const std::string& key);
    // An achievement's name in a word, under its badge: the kind a kill count counts ("Crawlers"),
    // "Distance" or "Coins".
    std::string GameAchievementShortName(const std::string& key);
    // An enemy species' picture (the enemy card's, by the species key).
    std::string GameEnemyPictureName(const std::string& species);
    // An effect's or power-up's picture (the item card's, by the effect's name).
    std::string GameEffectPictureName(const std::string& name);
    Sprite* GameUIPicture(const std::string& name);

    // Makes the control the one its screen selects first when it shows (content: the screen's
    // content, whose parent carries the screen's ScreenFocus); nothing when the class is not compiled
    // into this builder.
    void SetScreenFirstSelected(GameObject& content, GameObject* control);

    // Adds the "GameUI" root with its canvas, stack and screens; firstScreen is listed first. The
    // canvas also holds the achievement popup's "PopupBanner" (its panel the flat-coloured "Banner"
    // child with the title, detail and icon), and the achievement screen's content the trophy room
    // ("Room": the card container, the scroll content, the three headers and their markers).
    // The cards' own canvas under the UI root, sorted above the tutorial's canvas (kTutorialCanvasOrder).
    inline constexpr const char* kGameUICardCanvasObject = "CardCanvas";
    inline constexpr int16_t kGameUICardCanvasOrder = 60;
    GameUIRootParts AddGameUIRoot(GameSceneDescription& scene, const GameAssetSet& assets, const char* firstScreen);
}
