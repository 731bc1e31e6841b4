/*
 * Describes the HUD widgets, the two introduction cards, the resume countdown and two test scenes
 * as objects of a scene description. AddGamePresentScreens gives each screen's content index to a
 * helper, which adds images and texts below it. Two kinds of callback finish the work on the built
 * scripts: fields callbacks set a script's own values, and link callbacks look up other objects by
 * name and store the references, so a name has to be the same where it is added and where it is
 * looked up. The cards and the countdown also store a call in their screen's show event, and the
 * cards take picture tables made here from the UI pictures.
 */
#include "Testing/ContentBuilder/Game/GameContentPresent.h"

#include <iterator>
#include <string>
#include <vector>
#include <tuple>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/World/Presentation.h"
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/ImageMesh.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentInput.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameDefinitions.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        // The mode given to AddStoredCall for the calls on a screen's show event, Show and
        // StartCountdown.
        constexpr int32_t kPresentVoidCall = 1;

        managed::Object* PresentScriptOn(GameObject* go, const char* className)
        { return GameScriptInstanceOn(go, className); }
        // An engine object's scripting wrapper seen as the scripts' type T. Null stays null, so a
        // name that was not built becomes an unset reference. The cast is unchecked: T has to fit
        // the object.
        template <class T>
        T* PresentWrap(Object* object)
        {
            return object != nullptr ? reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)) : nullptr;
        }
        ve::GameObject* PresentObject(const GameSceneObjects& made, const std::string& name) { return PresentWrap<ve::GameObject>(made.Named(name)); }
        ve::Transform* PresentTransform(const GameSceneObjects& made, const std::string& name)
        {
            GameObject* go = made.Named(name);
            return go != nullptr ? PresentWrap<ve::Transform>(go->QueryComponent<Transform>()) : nullptr;
        }
        // The script of class className on the named object. T may be a base of that class, as
        // with the HUD's labels, which are looked up as "Text" and kept as Component; the cast is
        // unchecked.
        template <class T>
        T* PresentScript(const GameSceneObjects& made, const std::string& name, const char* className)
        {
            return static_cast<T*>(PresentScriptOn(made.Named(name), className));
        }

        // A flat-coloured image; a filled one (a bar) fills horizontally from the left on the UI's
        // white sprite, full at the start.
        int PresentImage(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, float x, float y, float width,
                         float height, const int rgb[3], bool active = true, bool filled = false)
        {
            // The returned index is what callers use as a parent for further objects, or to reach
            // the object again and add scripts or callbacks to it.
            const int index = AddGameTopLeftRect(scene, parent, name, x, y, width, height, active);
            GameSceneObject& object = scene.objects[size_t(index)];
            object.canvasRenderer = true;
            // Channels from 0 to 255 become 0 to 1, with full alpha: {200, 200, 60} gives about
            // (0.78, 0.78, 0.24, 1).
            const ve::Color c = {float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f, 1.0f};
            object.scripts.push_back(filled ? GameFilledImageScript(assets, c, ve::UI::ImageFillMethod::Horizontal, 1.0f) : GameFlatImageScript(assets, c));
            return index;
        }
        // A text the HUD's code writes, at the size with the alignment in its rect.
        int PresentText(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, float x, float y, float width,
                        float height, int32_t size = kHudFigureSize, ve::TextAnchor alignment = ve::TextAnchor::MiddleLeft)
        {
            const int index = AddGameTopLeftRect(scene, parent, name, x, y, width, height);
            GameSceneObject& object = scene.objects[size_t(index)];
            object.canvasRenderer = true;
            object.scripts.push_back(GameSizedLabelScript(assets, size, alignment));
            return index;
        }

        // Fixed words in the game's font, right-aligned towards the number they name.
        int PresentWords(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, float x, float y, float width,
                         float height, const char* words)
        {
            const int index = PresentText(scene, assets, parent, name, x, y, width, height, kHudWordsSize, ve::TextAnchor::MiddleRight);
            // PresentText has just pushed the label, so it is the last script on the object.
            GameScript& label = scene.objects[size_t(index)].scripts.back();
            // The label's first callback is kept inside the new one and runs before the words are
            // set; replacing it outright would lose what GameSizedLabelScript sets up. Only the
            // pointer to the words is captured, so the string must still exist when the callback
            // runs, as a string constant does.
            label.fields = [inFont = label.fields, words](MonoBehaviour& behaviour) {
                inFont(behaviour);
                static_cast<ve::UI::Text*>(behaviour.GetInstance())->m_Text = managed::StringNew(words);
            };
            return index;
        }

        // Colours here are 0 to 255 a channel, the range PresentImage and the card button divide
        // down from.
        constexpr int kSegmentColour[3] = {20, 20, 40};
        constexpr int kContinueColour[3] = {60, 60, 90};
        constexpr int kCardBarColour[3] = {200, 200, 60};
        constexpr int kCardPictureTint[3] = {255, 255, 255};
        constexpr int kCardButtonColour[3] = {60, 180, 60};
        // Four separators cut the charge bar into five parts. The names serve both to add the
        // objects and to find them again, and their order is the order of chargeSegments.
        constexpr const char* kSegmentNames[] = {"PlayerHudSegment0", "PlayerHudSegment1", "PlayerHudSegment2", "PlayerHudSegment3"};
        // The middle of a card's panel, across (its texts and picture are centred on it).
        constexpr float kCardMiddle = kCardPanelWidth / 2;

        // A bar's name on the bar's row (its centre's y), in the column of the bars' words.
        int PresentAddBarWord(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, float barY, const char* words)
        {
            return PresentWords(scene, assets, parent, name, kHudBarWordsX, barY, kHudBarWordsWidth, kHudBarWordsHeight, words);
        }

        // The widgets object is added first, as the parent of the bars and texts. Its link
        // callback names objects that are added after it, so it relies on running once they have
        // all been built.
        void PresentAddHudWidgets(GameSceneDescription& scene, const GameAssetSet& assets, int content)
        {
            GameSceneObject widgets;
            widgets.name = kHudWidgetsObject;
            widgets.parent = content;
            widgets.rect = true;
            widgets.rectPlaced = true;
            widgets.scripts.push_back(GameScriptOf(assets, "HudPlayerWidgets"));
            widgets.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* self = static_cast<HudPlayerWidgets*>(PresentScriptOn(&go, "HudPlayerWidgets"));
                // Without the script instance there is nothing to wire, and this is not treated as
                // an error.
                if (self == nullptr)
                    return true;
                self->healthBar = PresentObject(made, kHudHealthBarObject);
                self->heatBar = PresentObject(made, kHudHeatBarObject);
                self->chargeBar = PresentObject(made, kHudChargeBarObject);
                // The labels are stored as plain components, but the lookup still goes by the
                // script's class name, "Text".
                self->scoreLabel = PresentScript<ve::Component>(made, "PlayerHudScore", "Text");
                self->coinsLabel = PresentScript<ve::Component>(made, "PlayerHudCoins", "Text");
                self->readyCountLabel = PresentScript<ve::Component>(made, "PlayerHudReady", "Text");
                self->reserveCountLabel = PresentScript<ve::Component>(made, "PlayerHudReserve", "Text");
                self->continueLabel = PresentScript<ve::Component>(made, "PlayerHudContinueLabel", "Text");
                self->continueObject = PresentObject(made, "PlayerHudContinue");
                // The array's length comes from kSegmentNames, as do the lookups here and the
                // separators added below, so a change to that list carries through to all three.
                self->chargeSegments = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), std::size(kSegmentNames));
                for (size_t i = 0; i < std::size(kSegmentNames); ++i)
                    managed::ArraySetRef(self->chargeSegments, i, PresentObject(made, kSegmentNames[i]));
                return true;
            };
            const int root = scene.Add(widgets);
            // The three bars follow their values.
            PresentImage(scene, assets, root, kHudHealthBarObject, kHudHealthBarX, kHudHealthBarY, kHudHealthBarWidth, kHudHealthBarHeight, kHudHealthBarColour,
                         true, true);
            // The heat's track shows where its gauge will fill: the bar is empty until a gun heats.
            PresentImage(scene, assets, root, "PlayerHudHeatTrack", kHudHeatBarX, kHudHeatBarY, kHudHeatBarWidth, kHudHeatBarHeight, kHudHeatTrackColour);
            // The gauge has exactly the track's rect and comes after it under the same parent, so
            // that it covers the track as it fills.
            PresentImage(scene, assets, root, kHudHeatBarObject, kHudHeatBarX, kHudHeatBarY, kHudHeatBarWidth, kHudHeatBarHeight, kHudHeatBarColour, true,
                         true);
            // The index is kept because the separators are children of this bar and are placed
            // inside its rect. They stand at 1/5, 2/5, 3/5 and 4/5 of its width: a bar 300 wide
            // would have them at 60, 120, 180 and 240.
            const int charge = PresentImage(scene, assets, root, kHudChargeBarObject, kHudBarX, kHudChargeBarY, kHudBarWidth, kHudChargeBarHeight,
                                            kHudChargeBarColour, true, true);
            // The charge's fifths.
            for (size_t i = 0; i < std::size(kSegmentNames); ++i)
                PresentImage(scene, assets, charge, kSegmentNames[i], kHudBarWidth / 5 * float(i + 1), kHudChargeBarHeight / 2, 4, kHudChargeBarHeight,
                             kSegmentColour);
            // What a person reads the three by: the health drains as the runner runs, the heat rises
            // as an automatic gun fires, the charge falls as shots hit.
            PresentAddBarWord(scene, assets, root, "PlayerHudHealthWord", kHudHealthBarY, RunCaptions::kHealth);
            PresentAddBarWord(scene, assets, root, "PlayerHudHeatWord", kHudHeatBarY, RunCaptions::kHeat);
            PresentAddBarWord(scene, assets, root, "PlayerHudChargeWord", kHudChargeBarY, RunCaptions::kCharge);
            // The score and the coins right of the bars, each number after its words on its row.
            for (const auto& [figure, word, words, y] : {std::tuple{"PlayerHudScore", "PlayerHudScoreWord", RunCaptions::kScore, kHudScoreRowY},
                                                         std::tuple{"PlayerHudCoins", "PlayerHudCoinsWord", RunCaptions::kCoins, kHudCoinsRowY}})
            {
                // The figure's name is the one the link callback looks up; the word beside it is
                // fixed, so no script needs a reference to it.
                PresentText(scene, assets, root, figure, kHudFigureX, y, kHudFigureWidth, kHudRowHeight);
                PresentWords(scene, assets, root, word, kHudWordsX, y, kHudWordsWidth, kHudRowHeight, words);
            }
            PresentText(scene, assets, root, "PlayerHudReady", 100, 1000, 120, 40, kHudFigureSize, ve::TextAnchor::MiddleCenter);
            // The count is centred on y = 1000 and 40 high, so it starts at 980, just below its
            // word, which is centred on 964, 30 high and ends at 979.
            PresentText(scene, assets, root, "PlayerHudReserve", 650, 1000, 120, 40, kHudFigureSize, ve::TextAnchor::MiddleCenter);
            // The special gun's shots left, under their word.
            const int reserveWord = PresentText(scene, assets, root, "PlayerHudReserveWord", 650, 964, 120, 30, kHudWordsSize, ve::TextAnchor::MiddleCenter);
            // The word is centred over its number, while PresentWords aligns to the right, so the
            // text is set here with the same kind of wrapped callback.
            GameScript& reserveLabel = scene.objects[size_t(reserveWord)].scripts.back();
            reserveLabel.fields = [inFont = reserveLabel.fields](MonoBehaviour& behaviour) {
                inFont(behaviour);
                static_cast<ve::UI::Text*>(behaviour.GetInstance())->m_Text = managed::StringNew(RunCaptions::kSpecial);
            };
            // The lives left ("x 2") after their word.
            const int continues = PresentImage(scene, assets, root, "PlayerHudContinue", 100, 150, 160, 40, kContinueColour, false);
            // Both texts are children of the panel, which starts inactive and is given to the
            // script as continueObject, so they appear and vanish with it. Across its 160 units
            // the word takes 5 to 85 and the number 90 to 160.
            PresentWords(scene, assets, continues, "PlayerHudContinueWord", 45, 20, 80, 40, RunCaptions::kLives);
            PresentText(scene, assets, continues, "PlayerHudContinueLabel", 125, 20, 70, 40, kHudWordsSize, ve::TextAnchor::MiddleLeft);
        }

        // A card's button below its panel, on the screen's content: its click calls the card's Close,
        // which closes the card into the resume countdown.
        void PresentAddCardButton(GameSceneDescription& scene, const GameAssetSet& assets, int content, int panel, const char* name,
                                  const char* cardClass)
        {
            GameUIBuilder b(scene, assets);
            const float colour[4] = {float(kCardButtonColour[0]) / 255.0f, float(kCardButtonColour[1]) / 255.0f, float(kCardButtonColour[2]) / 255.0f,
                                     1.0f};
            // The button is a child of the content, but its click is aimed at the panel, where the
            // script of class cardClass sits. That class needs a method called Close, as the
            // method is given by name.
            b.Caption(b.Button(content, name, kCardButtonX, kCardButtonY, kCardButtonWidth, kCardButtonHeight, colour, panel, cardClass, "Close"),
                      kCardButtonCaption);
        }

        // A card's screen (its content's parent) calls the card's Show as it begins to show, so that
        // the card is filled and the clock stopped before it fades in; false with the reason.
        bool PresentCallShowOnItsScreen(GameObject& go, managed::Object* card, const std::string& who, std::string& error)
        {
            // The card's object has to be a direct child of the content, and the content a direct
            // child of the screen: the climb is exactly two parents. With a panel nested one level
            // deeper it would end at the content and find no screen there.
            Transform* contentTransform = go.QueryComponent<Transform>()->GetParent();
            Transform* screenTransform = contentTransform != nullptr ? contentTransform->GetParent() : nullptr;
            auto* screen = static_cast<UIScreen*>(screenTransform != nullptr ? PresentScriptOn(&screenTransform->GetGameObject(), "UIScreen") : nullptr);
            if (screen == nullptr)
            {
                // This is an error, unlike a missing card script, because the card would otherwise
                // appear without its Show having been called.
                error = who + "'s screen has no UIScreen";
                return false;
            }
            // The event has to come at the start of the showing; if it came at the end, the fade
            // would run over a card not yet filled.
            screen->showEventAtStart = true;
            // An event that is already there is kept, with the calls stored in it. A new one is
            // made only when there is none, and its constructor is run before a call is added.
            if (screen->onShow == nullptr)
            {
                screen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                ve::Events::VeltoEventBase_ctor(screen->onShow);
            }
            // Show is given by name, so it has to exist under that name in both EnemyCard and
            // ItemInfoCard. A null result means that the call was not stored, which makes the link
            // fail with a reason.
            if (AddStoredCall(screen->onShow, card, "Show", kPresentVoidCall) == nullptr)
            {
                error = who + "'s show call cannot be stored";
                return false;
            }
            return true;
        }

        // Adds the panel with its EnemyCard script, then the texts, picture and bars as its
        // children, and last the close button, which needs the panel's index. The link callback
        // fills the script's references from the children's names.
        void PresentAddEnemyCard(GameSceneDescription& scene, const GameAssetSet& assets, int content)
        {
            const int panel = PresentImage(scene, assets, content, kEnemyCardObject, kCardPanelX, kCardPanelY, kCardPanelWidth, kCardPanelHeight, kCardPanelColour);
            GameSceneObject& object = scene.objects[size_t(panel)];
            // The reference to the panel is last used before the children are added, so growth of
            // the object list cannot leave it dangling.
            object.scripts.push_back(GameScriptOf(assets, "EnemyCard"));
            object.link = [](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* card = static_cast<EnemyCard*>(PresentScriptOn(&go, "EnemyCard"));
                // The check comes before the screen is looked up, so a panel without its script
                // instance links without an error and gets no show call.
                if (card == nullptr)
                    return true;
                card->titleText = PresentScript<ve::UI::Text>(made, "EnemyCardTitle", "Text");
                card->descriptionText = PresentScript<ve::UI::Text>(made, "EnemyCardText", "Text");
                card->detailText = PresentScript<ve::UI::Text>(made, "EnemyCardDetail", "Text");
                card->picture = PresentScript<ve::UI::ImageGraphic>(made, "EnemyCardPicture", "Image");
                card->barA = PresentScript<ve::UI::ImageGraphic>(made, "EnemyCardBarA", "Image");
                card->barB = PresentScript<ve::UI::ImageGraphic>(made, "EnemyCardBarB", "Image");
                card->barC = PresentScript<ve::UI::ImageGraphic>(made, "EnemyCardBarC", "Image");
                // Each species' picture by its key, the one the save's last-seen species names.
                card->pictures = GameEnemyCardPictures();
                // The screen's result is passed on, so a missing screen or a call that cannot be
                // stored fails this link with the card named in the error.
                return PresentCallShowOnItsScreen(go, card, "the enemy card", error);
            };
            // Positions are centres and y grows downwards. The title takes 50 to 110, the picture
            // 150 to 450, the text 490 to 550 and the detail 560 to 620; the three figure rows
            // follow at 660, 700 and 740.
            PresentText(scene, assets, panel, "EnemyCardTitle", kCardMiddle, 80, 500, 60);
            // White, so that the species' picture shows in its own colours.
            PresentImage(scene, assets, panel, "EnemyCardPicture", kCardMiddle, 300, 300, 300, kCardPictureTint);
            PresentText(scene, assets, panel, "EnemyCardText", kCardMiddle, 520, 500, 60);
            PresentText(scene, assets, panel, "EnemyCardDetail", kCardMiddle, 590, 500, 60);
            // The species' three figures as bars, each named on its left: its health, its speed and
            // its bolts' damage (the definition's card bars).
            PresentWords(scene, assets, panel, "EnemyCardWordA", kCardMiddle - 190, 660, 160, 36, kEnemyCardFigureWords[0]);
            // Each word shares its y with its bar. The words end 110 left of the panel's middle
            // (-190 + 80) and the bars begin 100 left of it (60 - 160), which leaves a gap of 10
            // between them.
            PresentWords(scene, assets, panel, "EnemyCardWordB", kCardMiddle - 190, 700, 160, 36, kEnemyCardFigureWords[1]);
            PresentWords(scene, assets, panel, "EnemyCardWordC", kCardMiddle - 190, 740, 160, 36, kEnemyCardFigureWords[2]);
            // The bars start full; the script holds them as barA, barB and barC, in the same order
            // as the words.
            PresentImage(scene, assets, panel, "EnemyCardBarA", kCardMiddle + 60, 660, 320, 16, kCardBarColour, true, true);
            PresentImage(scene, assets, panel, "EnemyCardBarB", kCardMiddle + 60, 700, 320, 16, kCardBarColour, true, true);
            PresentImage(scene, assets, panel, "EnemyCardBarC", kCardMiddle + 60, 740, 320, 16, kCardBarColour, true, true);
            PresentAddCardButton(scene, assets, content, panel, "EnemyCardClose", "EnemyCard");
        }

        // The card that introduces a power-up (or an item) the first time one shows in a run: the
        // item card of the collection, showing the save's card key, its picture table its own; the
        // screen's show fills it and stops the clock, its button closes it into the resume countdown.
        void PresentAddPowerUpCard(GameSceneDescription& scene, const GameAssetSet& assets, int content)
        {
            // The parts go in as on the enemy card: the panel first, then its children, then the
            // button, with the link callback finding the children by name.
            const int panel = PresentImage(scene, assets, content, kPowerUpCardObject, kCardPanelX, kCardPanelY, kCardPanelWidth, kCardPanelHeight, kCardPanelColour);
            GameSceneObject& object = scene.objects[size_t(panel)];
            object.scripts.push_back(GameScriptOf(assets, "ItemInfoCard"));
            object.link = [](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* card = static_cast<ItemInfoCard*>(PresentScriptOn(&go, "ItemInfoCard"));
                // As on the enemy card, a missing script instance ends the link early and without
                // an error.
                if (card == nullptr)
                    return true;
                card->kindText = PresentScript<ve::UI::Text>(made, "PowerUpCardKind", "Text");
                card->titleText = PresentScript<ve::UI::Text>(made, "PowerUpCardTitle", "Text");
                card->descriptionText = PresentScript<ve::UI::Text>(made, "PowerUpCardText", "Text");
                card->picture = PresentScript<ve::UI::ImageGraphic>(made, "PowerUpCardPicture", "Image");
                card->valueBar = PresentScript<ve::UI::ImageGraphic>(made, "PowerUpCardValue", "Image");
                // The table is made anew when the link runs, so the UI pictures have to be
                // available by then; a name without a picture gets no entry.
                card->pictures = GameItemCardPictures();
                return PresentCallShowOnItsScreen(go, card, "the power-up card", error);
            };
            // Down the panel the kind takes 35 to 85, the title 100 to 160, the picture 210 to
            // 510, the text 530 to 630 and the value bar 680 to 700, so none of them overlap.
            PresentText(scene, assets, panel, "PowerUpCardKind", kCardMiddle, 60, 500, 50, kHudWordsSize, ve::TextAnchor::MiddleCenter);
            PresentText(scene, assets, panel, "PowerUpCardTitle", kCardMiddle, 130, 500, 60, kHudFigureSize, ve::TextAnchor::MiddleCenter);
            PresentImage(scene, assets, panel, "PowerUpCardPicture", kCardMiddle, 360, 300, 300, kCardPictureTint);
            PresentText(scene, assets, panel, "PowerUpCardText", kCardMiddle, 580, 540, 100, kHudWordsSize, ve::TextAnchor::MiddleCenter);
            PresentImage(scene, assets, panel, "PowerUpCardValue", kCardMiddle, 690, 400, 20, kCardBarColour, true, true);
            // The objects are named after the power-up card, but the script on the panel is an
            // ItemInfoCard, and the click has to name that class.
            PresentAddCardButton(scene, assets, content, panel, "PowerUpCardClose", "ItemInfoCard");
        }

        // The resume countdown on its screen's root (which stays active, so the countdown runs on
        // when the game screen opens over it) with three digit pictures, "3", "2" and "1", of a
        // second each on the content; the screen's show starts it.
        void PresentAddCountdown(GameSceneDescription& scene, const GameAssetSet& assets, int screenRoot, int content)
        {
            // The script goes on the screen's root while the pictures go under the content, so the
            // two are joined later by the link callback on the digits' holder. Three digits at a
            // step of 1 s make a countdown of 3 s.
            GameScript countdown = GameScriptOf(assets, "ResumeCountdown");
            countdown.fields = [](MonoBehaviour& behaviour) { static_cast<ResumeCountdown*>(behaviour.GetInstance())->stepDelay = 1.0f; };
            scene.objects[size_t(screenRoot)].scripts.push_back(countdown);
            const int digits = AddGameTopLeftRect(scene, content, "CountdownDigits", 375, 667, 200, 200);
            // The order is the order of the script's digits array, with "3" first. kNumbers runs
            // in parallel and must be as long as kDigits, whose length bounds the loop.
            constexpr const char* kDigits[] = {"CountdownDigit3", "CountdownDigit2", "CountdownDigit1"};
            constexpr const char* kNumbers[] = {"3", "2", "1"};
            for (size_t i = 0; i < std::size(kDigits); ++i)
            {
                // Each picture starts inactive, so no digit is seen until the script turns one on.
                const int picture = PresentImage(scene, assets, digits, kDigits[i], 100, 100, 120, 120, kCardBarColour, false);
                // The number is a child of its picture and fills it, 120 by 120 around (60, 60),
                // so the two are shown and hidden together. Its name is built from the picture's,
                // for example "CountdownDigit3Number".
                const int number = PresentText(scene, assets, picture, std::string(kDigits[i]) + "Number", 60, 60, 120, 120, 72, ve::TextAnchor::MiddleCenter);
                GameScript& label = scene.objects[size_t(number)].scripts.back();
                // Here too the label's first callback runs before the text and colour are set, so
                // that the colour given here is the one that stays. The captured pointer is to a
                // string literal and stays valid after this function returns.
                label.fields = [inFont = label.fields, words = kNumbers[i]](MonoBehaviour& behaviour) {
                    inFont(behaviour);
                    auto* text = static_cast<ve::UI::Text*>(behaviour.GetInstance());
                    text->m_Text = managed::StringNew(words);
                    text->m_Color = ve::Color{0.1f, 0.1f, 0.2f, 1.0f};
                };
            }
            // The callback runs after this function has returned, so the names are captured by
            // value. The copy is still an array, which is why std::size works on it inside.
            scene.objects[size_t(digits)].link = [kDigits](const GameSceneObjects& made, GameObject& go, std::string& error) {
                // From the holder the climb is two parents, first the content and then the
                // screen's root, where both ResumeCountdown and UIScreen are looked for.
                Transform* contentTransform = go.QueryComponent<Transform>()->GetParent();
                Transform* screenTransform = contentTransform != nullptr ? contentTransform->GetParent() : nullptr;
                GameObject* screenObject = screenTransform != nullptr ? &screenTransform->GetGameObject() : nullptr;
                auto* self = static_cast<ResumeCountdown*>(PresentScriptOn(screenObject, "ResumeCountdown"));
                if (self == nullptr)
                    return true;
                // The references are stored in the order of kDigits, so element 0 is the picture
                // of "3".
                self->digits = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), std::size(kDigits));
                for (size_t i = 0; i < std::size(kDigits); ++i)
                    managed::ArraySetRef(self->digits, i, PresentObject(made, kDigits[i]));
                auto* screen = static_cast<UIScreen*>(PresentScriptOn(screenObject, "UIScreen"));
                if (screen == nullptr)
                {
                    // Without the screen's event nothing here would start the countdown, so this
                    // case is reported and not passed over.
                    error = "the countdown's screen has no UIScreen";
                    return false;
                }
                // An existing event keeps its calls, as with the cards. Unlike the cards, the
                // countdown leaves the screen's showEventAtStart as it is.
                if (screen->onShow == nullptr)
                {
                    screen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                    ve::Events::VeltoEventBase_ctor(screen->onShow);
                }
                // The call is aimed at the countdown script itself, and StartCountdown is given by
                // name, so a rename in the script has to be made here too.
                if (AddStoredCall(screen->onShow, self, "StartCountdown", kPresentVoidCall) == nullptr)
                {
                    error = "the countdown's show call cannot be stored";
                    return false;
                }
                return true;
            };
        }

        // A bare object with only a name, a parent and a position. The parent is an index into the
        // scene's objects; -1 stands for no parent.
        GameSceneObject PresentPart(const char* name, int parent, Vector3f position = Vector3f(0, 0, 0))
        {
            GameSceneObject part;
            part.name = name;
            part.parent = parent;
            part.position = position;
            return part;
        }
    }

    void AddGamePresentScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
    {
        // ContentOf gives a negative index for a screen that the UI root lacks, and its part is
        // then left out; 0 is a valid index, hence the test for >= 0. The four screens do not
        // depend on each other.
        if (const int hud = parts.ContentOf(GameNames::kHudScreen); hud >= 0)
            PresentAddHudWidgets(scene, assets, hud);
        if (const int card = parts.ContentOf(GameCards::kCardScreen); card >= 0)
            PresentAddEnemyCard(scene, assets, card);
        if (const int card = parts.ContentOf(GameNames::kPowerUpCardScreen); card >= 0)
            PresentAddPowerUpCard(scene, assets, card);
        // The countdown needs two indices, the screen's root for its script and the content for
        // its digits.
        if (const int countdown = parts.ContentOf(GameNames::kCountdownScreen); countdown >= 0)
            PresentAddCountdown(scene, assets, parts.screens.at(GameNames::kCountdownScreen), countdown);
    }

    // Puts the presentation scripts into one scene, each on an object of its own and with the
    // references or values it is given here. World objects come first, then the UI ones under a
    // canvas.
    void DescribePresentationTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera = PresentPart("Camera", -1, Vector3f(0, 2, -10));
        camera.camera = true;
        scene.Add(camera);
        GameSceneObject markerParent = PresentPart("MarkerParent", -1, Vector3f(0, 0, 50));
        const int parent = scene.Add(markerParent);
        GameSceneObject marker = PresentPart("HeightMarker", parent);
        marker.scripts.push_back(GameScriptOf(assets, "PlayerHeightMarker"));
        const int markerIndex = scene.Add(marker);
        scene.Add(PresentPart("HeightMarkerSpinner", markerIndex));
        // The marker is already in the scene at this point, so the callback is set on the stored
        // object, reached by its index; setting it on the local one would come too late.
        scene.objects[size_t(markerIndex)].link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            if (auto* self = static_cast<PlayerHeightMarker*>(PresentScriptOn(&go, "PlayerHeightMarker")))
                self->spinner = PresentTransform(made, "HeightMarkerSpinner");
            return true;
        };
        // These four are given no references and no values, so a loop is enough; the class name
        // serves as the object's name too.
        for (const char* className : {"LightmapAppender", "LightmapRepeater", "AspectScaler", "QuitAfterDelay"})
        {
            GameSceneObject part = PresentPart(className, -1);
            part.scripts.push_back(GameScriptOf(assets, className));
            scene.Add(part);
        }
        GameSceneObject euler = PresentPart("EulerRotator", -1, Vector3f(-2, 0, 0));
        GameScript eulerScript = GameScriptOf(assets, "EulerRotator");
        // Only y is set here and only z on the SpaceRotator below, so the two objects turn about
        // different axes and can be told apart.
        eulerScript.fields = [](MonoBehaviour& behaviour) { static_cast<EulerRotator*>(behaviour.GetInstance())->eulerSpeed = ve::Vector3{0, 90, 0}; };
        euler.scripts.push_back(eulerScript);
        scene.Add(euler);
        GameSceneObject space = PresentPart("SpaceRotator", -1, Vector3f(2, 0, 0));
        GameScript spaceScript = GameScriptOf(assets, "SpaceRotator");
        spaceScript.fields = [](MonoBehaviour& behaviour) { static_cast<SpaceRotator*>(behaviour.GetInstance())->eulerSpeed = ve::Vector3{0, 0, 45}; };
        space.scripts.push_back(spaceScript);
        scene.Add(space);
        GameSceneObject facer = PresentPart("CameraFacer", -1, Vector3f(0, 1, 5));
        facer.scripts.push_back(GameScriptOf(assets, "CameraFacer"));
        scene.Add(facer);
        GameSceneObject screen;
        screen.name = "PresentationCanvas";
        screen.rect = true;
        screen.rectPlaced = true;
        screen.overlayCanvas = true;
        // The canvas index is the parent of the UI parts below, whose positions are therefore
        // measured within the canvas and not in the world.
        const int canvas = scene.Add(screen);
        const int fill = PresentImage(scene, assets, canvas, "LoadingFill", 375, 900, 120, 120, kHudChargeBarColour);
        scene.objects[size_t(fill)].scripts.push_back(GameScriptOf(assets, "FillSpinner"));
        // The script and its image sit on the same object, so both are looked up on go and no name
        // is needed.
        scene.objects[size_t(fill)].link = [](const GameSceneObjects&, GameObject& go, std::string&) {
            if (auto* self = static_cast<FillSpinner*>(PresentScriptOn(&go, "FillSpinner")))
                self->fillImage = static_cast<ve::UI::ImageGraphic*>(PresentScriptOn(&go, "Image"));
            return true;
        };
        const int pulse = PresentImage(scene, assets, canvas, "PulseImage", 375, 200, 200, 60, kHudHeatBarColour);
        scene.objects[size_t(pulse)].scripts.push_back(GameScriptOf(assets, "ColourPulse"));
        scene.objects[size_t(pulse)].link = [](const GameSceneObjects&, GameObject& go, std::string&) {
            auto* self = static_cast<ColourPulse*>(PresentScriptOn(&go, "ColourPulse"));
            managed::Object* image = PresentScriptOn(&go, "Image");
            // Both have to be present: the array takes its element class from the image instance,
            // so without an image it cannot even be made.
            if (self != nullptr && image != nullptr)
            {
                self->graphics = managed::ArrayNew(managed::ObjectGetClass(image), 1);
                managed::ArraySetRef(self->graphics, 0, image);
                self->useEngineDelta = true;
            }
            return true;
        };
        const int loading = AddGameTopLeftRect(scene, canvas, "LoadingAnimator", 375, 1100, 400, 200);
        scene.objects[size_t(loading)].scripts.push_back(GameScriptOf(assets, "LoadingAnimator"));
        PresentImage(scene, assets, loading, "LoadingMarkA", 100, 100, 40, 40, kHudHeatBarColour);
        PresentImage(scene, assets, loading, "LoadingMarkB", 300, 100, 40, 40, kHudHeatBarColour);
        AddGameTopLeftRect(scene, canvas, "LoadingSway", 200, 1000, 60, 60);
        AddGameTopLeftRect(scene, canvas, "LoadingSpin", 550, 1000, 60, 60);
        PresentText(scene, assets, canvas, "LoadingText", 375, 1250, 300, 50);
        // The two marks are children of the animator, while the sway, spin and text objects are
        // its siblings under the canvas. The lookup goes by name alone, so their place in the
        // hierarchy makes no difference to it.
        scene.objects[size_t(loading)].link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            if (auto* self = static_cast<LoadingAnimator*>(PresentScriptOn(&go, "LoadingAnimator")))
            {
                // The marks are found by the class name "Image" but kept as Graphic, its base
                // type.
                self->markA = PresentScript<ve::UI::Graphic>(made, "LoadingMarkA", "Image");
                self->markB = PresentScript<ve::UI::Graphic>(made, "LoadingMarkB", "Image");
                self->swayTarget = PresentTransform(made, "LoadingSway");
                self->spinTarget = PresentTransform(made, "LoadingSpin");
                self->cycleText = PresentScript<ve::UI::Text>(made, "LoadingText", "Text");
            }
            return true;
        };
    }

    // One entry for each species that has a UI picture, with the species' name as its key. A
    // species without a picture is skipped, so the table has no gaps; if none has one, the result
    // is an empty array and not null.
    managed::Array* GameEnemyCardPictures()
    {
        std::vector<EnemyCardPicture*> pictures;
        for (const GameEnemySpeciesLook& look : GameEnemySpeciesLooks())
            if (Sprite* sprite = GameUIPicture(GameEnemyPictureName(look.species)))
            {
                auto* entry = static_cast<EnemyCardPicture*>(managed::ObjectNew(managed::ClassOf<EnemyCardPicture>()));
                entry->key = managed::StringNew(look.species.c_str());
                entry->sprite = PresentWrap<ve::Sprite>(sprite);
                pictures.push_back(entry);
            }
        // A managed array has a fixed length, so the entries are collected first and counted here:
        // five species with one picture missing give a table of four.
        managed::Array* table = managed::ArrayNew(managed::ClassOf<EnemyCardPicture>(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i)
            managed::ArraySetRef(table, i, pictures[i]);
        return table;
    }

    // Built in two passes like the enemy card's table, effects first and then items. Nothing
    // removes duplicates, so a name found in both lists would have two entries.
    managed::Array* GameItemCardPictures()
    {
        // The pictures by the names the card looks up: the effects' and power-ups' names and the
        // items' display names (their keys).
        std::vector<NamedSprite*> pictures;
        // The first argument is the key the card looks up, the second the UI picture's name. When
        // there is no such picture nothing is added, and the key is simply absent from the table.
        auto add = [&pictures](const std::string& name, const std::string& picture) {
            if (Sprite* sprite = GameUIPicture(picture))
                pictures.push_back(NewNamedSprite(managed::StringNew(name.c_str()), PresentWrap<ve::Sprite>(sprite)));
        };
        for (const GameEffectText& effect : GameEffectTexts())
            add(effect.name, GameEffectPictureName(effect.name));
        // The item keys are used unchanged as the table's keys; only the picture's name is derived
        // from them.
        for (const char* key : GameNames::kItemKeys)
            add(key, GameItemPictureName(key));
        managed::Array* table = managed::ArrayNew(managed::ClassOf<NamedSprite>(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i)
            managed::ArraySetRef(table, i, pictures[i]);
        return table;
    }

    // Extends the input play-test scene with a hover enemy to aim at and a contact hazard at each
    // listed spot.
    void DescribeHudCardPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        // The base scene is described first, and the standing segments are then added to the same
        // description. The hazards' segments are numbered from 0, as in "HudCardHazard0", so that
        // their names stay distinct.
        DescribeInputPlayTestScene(scene, assets);
        (void)AddGameStandingSegment(scene, assets, "HudCardTarget", {{GameNames::kTestHoverEnemy, kHudCardHoverSpot}});
        // One hazard a segment: each segment puts out one extra.
        for (size_t i = 0; i < std::size(kHudCardHazardSpots); ++i)
            (void)AddGameStandingSegment(scene, assets, "HudCardHazard" + std::to_string(i), {}, "ContactHazard", kHudCardHazardSpots[i]);
    }
}
