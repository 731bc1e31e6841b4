/*
 * Extends scene descriptions that already hold their basic objects with the tutorial, the pause
 * control, the menu's extra panels, the flow screens, the sound test and the log viewer. The work
 * has two stages: a function first adds objects and scripts to a scene and keeps the indices it
 * gets, and the callbacks stored with them later turn those indices into the made game objects and
 * fill the script fields. A field callback sees its own script alone, so references between
 * objects are set in link callbacks. Scripts and objects are looked up by name, and a lookup that
 * finds nothing mostly skips that part. The log viewer's pictures are the one shared state: they
 * have to be made before the viewer's field callback runs.
 */
#include "Testing/ContentBuilder/Game/GameContentTutorial.h"

#include <cstring>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/TestPanels.h"
#include "GameScripts/Game/Flow/DebugPanel.h"
#include "GameScripts/Game/Flow/LevelEndScreen.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/UI/Menu/CharacterList.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Tutorial/TutorialDirector.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/UI/Slider.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentData.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentOptions.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentSound.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/ContentBuilder/LogViewerSampleWriter.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerTest.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The script instance of the class (its name without the namespace) on the game object; null
        // when it has none or the class is not compiled into this builder.
        managed::Object* TutScriptOn(GameObject* go, const char* className)
        { return GameScriptInstanceOn(go, className); }

        // Gives the script-side wrapper of a native game object, the form in which script fields
        // hold it. Null stays null, so an optional object such as a prefab that was not found can
        // be passed straight through.
        ve::GameObject* TutObject(GameObject* go) { return go != nullptr ? reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go)) : nullptr; }
        // The same for the object's transform, for fields typed as a transform rather than as a
        // game object, such as a muzzle or a spawn point.
        ve::Transform* TutTransform(GameObject* go)
        {
            return go != nullptr ? reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(go->QueryComponent<Transform>())) : nullptr;
        }

        // Colours are red, green, blue and opacity from 0 to 1. At 0.85 the panel still lets a
        // little of the scene behind it show.
        const float kTutPanel[4] = {0.1f, 0.1f, 0.15f, 0.85f};
        const float kTutButton[4] = {0.3f, 0.35f, 0.45f, 1};
        const float kTutBadge[4] = {0.85f, 0.6f, 0.2f, 1};
        // A met goal's row on the level end, lighter than the panel under it.
        const float kLevelEndRow[4] = {0.2f, 0.22f, 0.3f, 1};
        // Opacity 0: the full-screen fade image starts out invisible, although it covers the whole
        // canvas. The director gets it as its fade overlay.
        const float kTutFade[4] = {0, 0, 0, 0};
        // How far ahead of the runner the enemy step's enemy waits.
        constexpr float kTutorialEnemyAhead = 30.0f;

        // The UI objects of the tutorial's canvas and the flow screens: rects anchored at the
        // parent's bottom left in pixels of the 750 x 1334 reference screen.
        class TutorialBuilder : public GameUIBuilder
        {
        public:
            using GameUIBuilder::GameUIBuilder;

            // A button in the tutorial's colour whose click calls the method (no argument) of the
            // class's component on the target object.
            int Button(int parent, const std::string& name, float x, float y, float width, float height, int target, const char* targetClass,
                       const char* method)
            { return GameUIBuilder::Button(parent, name, x, y, width, height, kTutButton, target, targetClass, method); }
        };

        // Index of the first object with the name that stands at the top of the scene (parent
        // below 0), or -1. An object of the same name under a parent is passed over, so use this
        // for roots such as "Director" or "Services", and FindAnyObject for parts deeper in a
        // hierarchy. The index stays valid while objects are only appended.
        int FindObject(const GameSceneDescription& scene, const std::string& name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
                if (scene.objects[i].name == name && scene.objects[i].parent < 0)
                    return int(i);
            return -1;
        }

        // Index of the first object with the name at any depth, or -1. With equal names the one
        // added earliest wins, so it suits names that occur once in a scene, such as the gun
        // mounts and the player's weapon.
        int FindAnyObject(const GameSceneDescription& scene, const std::string& name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
                if (scene.objects[i].name == name)
                    return int(i);
            return -1;
        }

        // The tutorial's runner comes with its guns in hand (its controller mounts none): a
        // semi-automatic one on the first mount and an automatic one on the second, whose heat gauge
        // fills in four seconds of fire and empties soon after (the weapon step), both firing the
        // laser bolt.
        void AddTutorialGuns(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            // The weapon, the player and the mounts must already be in the scene, as the guns hang
            // on them and are linked to them. If the weapon, the player or the bolt prefab is
            // missing, the scene is left as it was, with no half-built guns.
            const int weapon = FindAnyObject(scene, "Weapon");
            const int player = FindAnyObject(scene, kGamePlayerObject);
            const auto bolt = assets.prefabs.find("LaserBolt");
            if (weapon < 0 || player < 0 || bolt == assets.prefabs.end())
                return;
            GameObject* boltPrefab = bolt->second;
            std::vector<int> guns;
            for (int g = 0; g < 2; ++g)
            {
                // Looks for "GunMount0" and then "GunMount1". A missing mount costs only its own
                // gun; the other is still made and keeps its number and its kind, since both come
                // from g and not from the count of guns made.
                const int mount = FindAnyObject(scene, "GunMount" + std::to_string(g));
                if (mount < 0)
                    continue;
                const bool automatic = g == 1;
                GameSceneObject gun;
                gun.name = "TutorialGun" + std::to_string(g);
                gun.parent = mount;
                GameScript script = GameScriptOf(assets, "WeaponGun");
                // Captures by value, because the callback is stored with the script and runs after
                // this loop's variables are gone.
                script.fields = [automatic, boltPrefab](MonoBehaviour& behaviour) {
                    auto* self = static_cast<WeaponGun*>(behaviour.GetInstance());
                    self->projectilePrefab = reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(boltPrefab->QueryComponent<Transform>()));
                    self->automatic = automatic;
                    // 600 rounds a minute is 10 a second, one every 0.1 seconds; 300 is 5 a
                    // second, one every 0.2 seconds.
                    self->roundsPerMinute = automatic ? 600 : 300;
                    self->maxRounds = 0;  // never runs dry
                    // Only the automatic gun gets a heat capacity; the semi-automatic one has 0.
                    // The weapon step works with the gauge of the second gun.
                    self->heatCapacity = automatic ? 4.0f : 0.0f;
                    self->spreadX = 1.0f;
                    self->spreadY = 1.0f;
                };
                gun.scripts.push_back(script);
                // The gun goes in before its muzzle, because the muzzle needs the gun's index as
                // its parent. The script was copied into the gun above, so later changes to the
                // local variable would not reach the scene.
                const int index = scene.Add(gun);
                GameSceneObject muzzle;
                muzzle.name = "TutorialGun" + std::to_string(g) + "Muzzle";
                muzzle.parent = index;
                // Relative to the gun: 0.8 ahead along its own z axis, so the muzzle moves and
                // turns with the gun.
                muzzle.position = Vector3f(0, 0, 0.8f);
                const int muzzleIndex = scene.Add(muzzle);
                // The player's own gun: its shots count and come from the player.
                scene.objects[size_t(index)].link = [muzzleIndex, player](const GameSceneObjects& made, GameObject& go, std::string&) {
                    // The script is missing when its class is not compiled into the builder. The
                    // link then leaves the fields alone and still reports success, so that a
                    // builder without the scripts can make the scene. The other links here treat a
                    // missing script the same way.
                    if (auto* self = reinterpret_cast<WeaponGun*>(TutScriptOn(&go, "WeaponGun")))
                    {
                        self->muzzle = TutTransform(made.gameObjects[size_t(muzzleIndex)]);
                        self->attached = true;
                        // The owner is looked up by the tutorial's own controller class. On a
                        // player that carries another controller the lookup gives null, and the
                        // gun has no owner.
                        self->owner = reinterpret_cast<ve::MonoBehaviour*>(TutScriptOn(made.gameObjects[size_t(player)], "TutorialPlayerController"));
                    }
                    return true;
                };
                guns.push_back(index);
            }
            // This reference is taken only after the last Add of this function, since adding
            // objects can move the stored ones and leave an earlier reference dangling. Inside the
            // loop the objects are reached by index for the same reason.
            GameSceneObject& weaponObject = scene.objects[size_t(weapon)];
            // An object has a single link, and the weapon may have one from the player's parts. It
            // is copied and called first by the new one; assigning over it without this would lose
            // the weapon's earlier set-up.
            auto earlier = weaponObject.link;
            weaponObject.link = [earlier, guns](const GameSceneObjects& made, GameObject& go, std::string& error) {
                // An empty earlier link is skipped. If an earlier link fails, its failure and its
                // error text are passed on and no gun is added.
                if (earlier && !earlier(made, go, error))
                    return false;
                auto* held = reinterpret_cast<Weapon*>(TutScriptOn(&go, "Weapon"));
                if (held == nullptr)
                    return true;
                // Guns enter the weapon's list in mount order, so with both mounts present the
                // semi-automatic gun comes first and the automatic one second. A gun without its
                // script adds no entry, rather than a null one.
                for (int index : guns)
                    if (auto* gun = reinterpret_cast<WeaponGun*>(TutScriptOn(made.gameObjects[size_t(index)], "WeaponGun")))
                        managed::ListOf<WeaponGun*>(held->guns).Add(gun);
                return true;
            };
        }

        // The Text component of the object made for a scene index, or null when it has none. The
        // index has to be one that adding to the same scene returned; it is used without a range
        // check.
        ve::UI::Text* TutTextOf(const GameSceneObjects& made, int index)
        {
            return reinterpret_cast<ve::UI::Text*>(TutScriptOn(made.gameObjects[size_t(index)], "Text"));
        }

        // The sound test's panel: its component, and under it an overlay canvas with the four sliders
        // (volumes 0 to 1, pitches 0.5 to 2, each at 1) and the buttons "PlayTestClip" and "NextClip",
        // with the event system that works them, and a sound board. The panel plays its own test tone under "Clips" and
        // steps through the clips' sources there.
        void AddSoundTestPanel(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            // Both objects have to stand at the top of the scene beforehand: the panel carries the
            // component and the canvas, and the children of "Clips" give the sources. Without
            // either of them nothing is added.
            const int panel = FindObject(scene, "SoundTestPanel");
            const int clips = FindObject(scene, "Clips");
            if (panel < 0 || clips < 0)
                return;
            scene.objects[size_t(panel)].scripts.push_back(GameScriptOf(assets, "SoundTestPanel"));
            GameUIBuilder b(scene, assets);
            GameSceneObject canvas;
            canvas.name = "SoundTestCanvas";
            canvas.parent = panel;
            canvas.rect = true;
            canvas.rectPlaced = true;
            canvas.overlayCanvas = true;
            canvas.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.GraphicRaycaster"));
            canvas.scripts.push_back(GameCanvasScalerScript(assets));
            const int canvasIndex = scene.Add(canvas);
            const float centre = kGameUIReferenceWidth * 0.5f;
            // The position in this table ties three things together: the slider made for row i,
            // its index in made[i], and the component field at place i in the link below.
            // Reordering the rows means reordering the fields too, or a slider would be stored in
            // another one's field while still calling its own method.
            const struct
            {
                const char* name;
                float y, minimum, maximum;
                const char* method;
            } sliders[] = {
                {kSoundTestMusicVolumeObject, 1000, 0.0f, 1.0f, "SetMusicVolume"},
                {kSoundTestMusicPitchObject, 850, 0.5f, 2.0f, "SetMusicPitch"},
                {kSoundTestEffectsVolumeObject, 700, 0.0f, 1.0f, "SetEffectsVolume"},
                {kSoundTestEffectsPitchObject, 550, 0.5f, 2.0f, "SetEffectsPitch"},
            };
            // Filled here with scene indices and copied into the link, which looks up the real
            // sliders once the objects exist.
            int made[4];
            for (size_t i = 0; i < 4; ++i)
                made[i] = b.Slider(canvasIndex, sliders[i].name, centre, sliders[i].y, 600, 60, sliders[i].minimum, sliders[i].maximum, 1.0f, panel,
                                   "SoundTestPanel", sliders[i].method);
            const float buttonColour[4] = {0.3f, 0.35f, 0.45f, 1};
            (void)b.Button(canvasIndex, kSoundTestPlayButtonObject, centre - 160, 350, 280, 100, buttonColour, panel, "SoundTestPanel", "PlayTestClip");
            (void)b.Button(canvasIndex, kSoundTestNextButtonObject, centre + 160, 350, 280, 100, buttonColour, panel, "SoundTestPanel", "NextClip");
            GameSceneObject events;
            events.name = "SoundTestEventSystem";
            events.parent = panel;
            events.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.EventSystem"));
            events.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.StandaloneInputModule"));
            scene.Add(events);
            // Opened on its own rather than from the game's start (whose board lives on across
            // loads), the scene plays through a board of its own; where a board is alive already,
            // this one removes itself at its awake and the panel plays through that one.
            AddGameSoundBoard(scene, panel, assets);

            // This lookup throws when the asset set has no such clip, so the test tone must have
            // been made before the scene is described. A missing tone stops the build here instead
            // of leaving the panel with a null clip.
            AudioClip* tone = assets.clips.at(GameNames::kTestToneClip);
            scene.objects[size_t(panel)].link = [=](const GameSceneObjects& objects, GameObject& go, std::string& error) {
                auto* self = reinterpret_cast<SoundTestPanel*>(TutScriptOn(&go, "SoundTestPanel"));
                if (self == nullptr)
                    return true;
                // Addresses of the component's fields in the order of the slider table: music
                // volume, music pitch, effects volume, effects pitch.
                ve::UI::Slider** fields[4] = {&self->musicVolumeSlider, &self->musicPitchSlider, &self->effectsVolumeSlider, &self->effectsPitchSlider};
                for (size_t i = 0; i < 4; ++i)
                    *fields[i] = reinterpret_cast<ve::UI::Slider*>(TutScriptOn(objects.gameObjects[size_t(made[i])], "Slider"));
                GameObject* clipsObject = objects.gameObjects[size_t(clips)];
                Transform* clipsTransform = clipsObject->QueryComponent<Transform>();
                self->testClip = reinterpret_cast<ve::AudioClip*>(GetOrCreateScriptingWrapper(tone));
                self->clipParent = reinterpret_cast<ve::Transform*>(GetOrCreateScriptingWrapper(clipsTransform));
                // Collects the audio sources on the direct children of "Clips", in child order. A
                // child without a source is skipped and deeper descendants are not searched. They
                // are gathered first because the managed array needs its final length when it is
                // created: five children of which one has no source give an array of four.
                std::vector<AudioSource*> sources;
                for (size_t i = 0; i < clipsTransform->GetChildCount(); ++i)
                    if (AudioSource* source = clipsTransform->GetChild(i).GetGameObject().QueryComponent<AudioSource>())
                        sources.push_back(source);
                managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::AudioSource>(), sources.size());
                for (size_t i = 0; i < sources.size(); ++i)
                    managed::ArraySetRef(array, i, GetOrCreateScriptingWrapper(sources[i]));
                self->clips = array;
                self->clipIndex = 0;
                // A panel with nothing to step through counts as a broken scene, so this fails the
                // link with a message. The comma expression sets the error text and then yields
                // false as the result.
                if (sources.empty())
                    return error = "the sound test's clips have no sources", false;
                return true;
            };
        }

        // The tutorial's root with its canvas, panels, markers, spawn point and enemy.
        void AddTutorialRoot(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            // The root object has to be in the scene already; without it no part of the tutorial
            // is added. The canvas, the first markers, the spawn point and the enemy all hang
            // under it, and so share its life across scene loads.
            const int root = FindObject(scene, kTutorialRootObject);
            if (root < 0)
                return;
            scene.objects[size_t(root)].scripts.push_back(GameScriptOf(assets, "PersistAcrossScenes"));
            scene.objects[size_t(root)].scripts.push_back(GameScriptOf(assets, "TutorialDirector"));
            TutorialBuilder b(scene, assets);
            GameSceneObject canvas;
            canvas.name = "TutorialCanvas";
            canvas.parent = root;
            canvas.rect = true;
            canvas.rectPlaced = true;
            canvas.overlayCanvas = true;
            // An explicit sorting order places the tutorial's canvas relative to the other overlay
            // canvases it shares the screen with, such as the shop's, over which its balance and
            // markers are drawn.
            canvas.canvasSortingOrder = kTutorialCanvasOrder;
            canvas.scripts.push_back(GameScriptOf(assets, "VeltoEngine.UI.GraphicRaycaster"));
            canvas.scripts.push_back(GameCanvasScalerScript(assets));
            const int canvasIndex = scene.Add(canvas);
            const int panelsParent = b.Rect(canvasIndex, "TutorialPanels", kTutorialPanelX, kTutorialPanelY, kTutorialPanelWidth, kTutorialPanelHeight);
            // The order is a contract with two other lists: the panel texts, read by the same
            // index, and the director's fields in the link below. Place 7 must stay the shop's
            // panel, because the loop gives that index another height.
            const char* panelNames[] = {"SteerPanel", "ClimbPanel", "ActionPanelA", "ActionPanelB", "PrimaryPanel",
                                        "WeaponPanel", "SecondaryPanel", "ShopPanel", "ItemPanel"};
            std::vector<int> panels;
            // Each step's panel says what to do, for the keys and for the touch controls.
            // The run's panels stand in the parent; the shop's (panel 7) lower, over the shop's stage,
            // clear of the upgrade's details and of the step's marker.
            for (size_t i = 0; i < std::size(panelNames); ++i)
            {
                // Heights are counted from the bottom edge of the parent, not of the screen. For
                // the shop's panel the parent's bottom edge (its centre less half its height) is
                // therefore taken off the wanted screen height. With a parent centred at 900 and
                // 200 high, the bottom is at 800, and a wanted height of 500 becomes -300, below
                // the parent. The other panels sit at half the height and fill the parent exactly.
                const float y = i == 7 ? kTutorialShopPanelY - (kTutorialPanelY - kTutorialPanelHeight * 0.5f) : kTutorialPanelHeight * 0.5f;
                panels.push_back(b.Image(panelsParent, std::string("Tutorial") + panelNames[i], kTutorialPanelWidth * 0.5f, y, kTutorialPanelWidth,
                                         kTutorialPanelHeight, kTutPanel, false, false));
                b.Caption(panels.back(), kTutorialPanelTexts[i], 30);
            }
            // The skip button in the top bar's right end, clear of the run's progress bar (which ends
            // at 630) and of the figures below the bar.
            const int skip = b.Button(canvasIndex, kTutorialSkipButtonObject, 688, 1284, 96, 80, root, "TutorialDirector", "Skip");
            // Positions are centres: a button 96 wide at 688 reaches from 640 to 736, which leaves
            // 10 after the progress bar's end and 14 before the screen's edge at 750.
            b.Caption(skip, kTutorialSkipCaption, 30);
            // Centred at half of 750 x 1334 with the full size, so this image and the fade cover
            // the whole reference screen.
            const int loading = b.Image(canvasIndex, "TutorialLoading", 375, 667, 750, 1334, kTutPanel, false, false);
            const int fade = b.Image(canvasIndex, "TutorialFade", 375, 667, 750, 1334, kTutFade, false, false);
            // The balance of the shop's steps (hidden until the tutorial shows it; it leaves with the
            // shop), over the shop's own balance in its place and size, so that the two draw as one.
            const int coins = b.Figure(canvasIndex, "TutorialCoins", kShopCoinsTextX + kShopCoinsTextWidth * 0.5f, kShopCoinsTextY + kShopCoinsTextHeight * 0.5f,
                                       kShopCoinsTextWidth, kShopCoinsTextHeight, kShopCoinsTextSize, ve::TextAnchor::MiddleLeft, false);
            // Pairs of step number and scene index. The step goes along with the index because the
            // markers come from two sources, the plain objects here and the table of later steps,
            // and the director is given them as step and object together.
            std::vector<std::pair<int, int>> markers;
            // The first three steps' markers are bare objects under the root with no picture or
            // words. They start inactive.
            for (int step : {1, 2, 3})
            {
                GameSceneObject marker;
                marker.name = "TutorialMarker" + std::to_string(step);
                marker.parent = root;
                marker.active = false;
                markers.emplace_back(step, scene.Add(marker));
            }
            // The later steps' markers say what to do; in the lobby their button does it.
            for (const TutorialMarkerStep& shown : kTutorialMarkerSteps)
            {
                // The names carry on the numbering of the three plain markers, so the table's
                // steps should not repeat 1, 2 or 3; a repeated step would give two markers the
                // same name and the same step number.
                const std::string name = "TutorialMarker" + std::to_string(shown.step);
                const TutorialMarkerPlace place = TutorialMarkerPlaceOf(shown.step);
                const int marker = b.Image(canvasIndex, name, place.x, place.y, place.width, place.height, kTutPanel, false, false);
                // Words over the button, or across the whole marker when it has none.
                const float wordsY = shown.method != nullptr ? place.height * 0.72f : place.height * 0.5f;
                // A marker with a button keeps its lower part free for it. At a height of 200 the
                // words are centred at 144 and 80 high, so they fill 104 to 184; without a button
                // they are centred at 100 and 190 high, which leaves 5 at either edge.
                const float wordsHeight = shown.method != nullptr ? 80.0f : place.height - 10.0f;
                (void)b.Words(marker, name + "Words", place.width * 0.5f, wordsY, place.width - 20, wordsHeight, shown.words, place.wordsSize);
                // The method decides whether there is a button at all. The click goes to the
                // director on the root, so the method named in the table must be one the director
                // has, without arguments.
                if (shown.method != nullptr)
                    b.Caption(b.Button(marker, name + "Button", place.width * 0.5f, kTutorialMarkerButtonY, kTutorialMarkerButtonWidth,
                                       kTutorialMarkerButtonHeight, root, "TutorialDirector", shown.method),
                              shown.caption, 30);
                markers.emplace_back(shown.step, marker);
            }
            GameSceneObject spawn;
            spawn.name = "TutorialSpawn";
            spawn.parent = root;
            // Relative to the root: in the middle of the track, one unit up and 40 along z, ten
            // beyond the place of the enemy step's enemy at 30.
            spawn.position = Vector3f(0, 1, 40);
            const int spawnIndex = scene.Add(spawn);
            // The enemy step's enemy: hovering in the middle of the track ahead of the runner, where
            // its guns (either side of the middle) reach it, and waiting there until it is shot.
            const int enemyIndex = AddGameTutorialEnemy(scene, assets, root, "TutorialEnemy", Vector3f(0, 1.2f, kTutorialEnemyAhead));
            // The pick-ups the health and charge steps spawn ahead of the runner (the track's own).
            auto prefabOf = [&assets](const char* name) {
                // A prefab that is not in the set comes out as null rather than as an error. It
                // stays null through TutObject, and the director's field is then null too.
                const auto found = assets.prefabs.find(name);
                return found != assets.prefabs.end() ? found->second : nullptr;
            };
            GameObject* healthPickup = prefabOf("HealthPickup");
            GameObject* chargePickup = prefabOf("ChargePickup");
            // Copies all the indices and prefab pointers it uses, since it runs after this
            // function has returned. The scene description is deliberately not touched in it;
            // everything is reached through the made objects.
            scene.objects[size_t(root)].link = [=](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* director = reinterpret_cast<TutorialDirector*>(TutScriptOn(&go, "TutorialDirector"));
                if (director == nullptr)
                    return true;
                // The marker list has to come from the director's own construction, as the link
                // only adds to it. A director that exists without a list is reported as an error,
                // unlike a missing director, which is let pass.
                if (director->stepMarkers == nullptr)
                {
                    error = "the tutorial director has no marker list";
                    return false;
                }
                auto object = [&made](int index) { return TutObject(made.gameObjects[size_t(index)]); };
                // Same order as panelNames above: field i receives the object made for panels[i].
                // A new panel needs its name, its text and its field at the same place in all
                // three lists.
                ve::GameObject** fields[] = {&director->steerPanel,    &director->climbPanel,     &director->actionPanelA,
                                             &director->actionPanelB,  &director->primaryPanel,   &director->weaponPanel,
                                             &director->secondaryPanel, &director->shopPanel,     &director->itemPanel};
                for (size_t i = 0; i < std::size(fields); ++i)
                    *fields[i] = object(panels[i]);
                director->loadingPanel = object(loading);
                // The field takes the general graphic type, but the component is looked up by its
                // own class name, "Image", because the lookup goes by the name of the class on the
                // object.
                director->fadeOverlay = reinterpret_cast<ve::UI::Graphic*>(TutScriptOn(made.gameObjects[size_t(fade)], "Image"));
                director->coinLabel = TutTextOf(made, coins);
                director->spawnPoint = TutTransform(made.gameObjects[size_t(spawnIndex)]);
                director->tutorialEnemy = object(enemyIndex);
                // The two pick-ups are prefabs from the asset set and not objects of this scene,
                // so they are wrapped directly instead of being looked up by an index.
                director->healthPickupPrefab = TutObject(healthPickup);
                director->chargePickupPrefab = TutObject(chargePickup);
                for (const auto& [step, index] : markers)
                    managed::ListOf<StepMarker*>(director->stepMarkers).Add(NewStepMarker(step, object(index)));
                (void)skip;
                return true;
            };
        }

        // Puts the pause component on the top-level "Director" object of a run scene. A scene
        // without that object simply gets no pause control.
        void AddPauseControl(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            const int director = FindObject(scene, "Director");
            if (director >= 0)
                scene.objects[size_t(director)].scripts.push_back(GameScriptOf(assets, "PauseControl"));
        }

        // Adds the tutorial's introduction and the character list under the menu's stage. Both
        // start inactive, so the menu opens without them. The list's link collects its four items
        // and one picture entry for each character key.
        void AddMenuPanels(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            const int stage = FindObject(scene, "MenuStage");
            if (stage < 0)
                return;
            GameSceneObject intro;
            intro.name = "TutorialIntro";
            intro.parent = stage;
            intro.active = false;
            intro.scripts.push_back(GameScriptOf(assets, "TutorialIntroPages"));
            scene.Add(intro);
            GameSceneObject list;
            list.name = "CharacterList";
            list.parent = stage;
            list.active = false;
            list.scripts.push_back(GameScriptOf(assets, "CharacterListPanel"));
            // The list is added before its items, which need its index as their parent.
            const int listIndex = scene.Add(list);
            std::vector<int> items;
            for (int i = 0; i < 4; ++i)
            {
                GameSceneObject item;
                item.name = "CharacterListItem" + std::to_string(i + 1);
                item.parent = listIndex;
                item.scripts.push_back(GameScriptOf(assets, "CharacterListItem"));
                items.push_back(scene.Add(item));
            }
            scene.objects[size_t(listIndex)].link = [items](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* panel = reinterpret_cast<CharacterListPanel*>(TutScriptOn(&go, "CharacterListPanel"));
                if (panel == nullptr)
                    return true;
                // Items can only be appended to a list the panel created itself, so a panel
                // without one fails the link with a message.
                if (panel->items == nullptr)
                {
                    error = "the character list has no item list";
                    return false;
                }
                for (int index : items)
                    managed::ListOf<CharacterListItem*>(panel->items)
                        .Add(reinterpret_cast<CharacterListItem*>(TutScriptOn(made.gameObjects[size_t(index)], "CharacterListItem")));
                // Each character's generated picture, by its key.
                for (const char* key : GameNames::kCharacterKeys)
                {
                    // A character without a generated picture still gets an entry, with its key
                    // and a null sprite, so the picture list has one entry for each key, in the
                    // order of the keys.
                    Sprite* picture = GameUIPicture(GameCharacterPictureName(key));
                    managed::ListOf<NamedSprite*>(panel->pictures)
                        .Add(NewNamedSprite(managed::StringNew(key), picture != nullptr ? reinterpret_cast<ve::Sprite*>(GetOrCreateScriptingWrapper(picture)) : nullptr));
                }
                return true;
            };
        }
    }

    namespace
    {
        // The log viewer's textures, at the index of their picture number. The list does not own
        // them. It is filled by MakeGameLogViewerAssets and read by the preload list and by the
        // viewer's field callback.
        std::vector<Object*> g_LogViewerPictures;
    }

    // Makes the viewer's pictures in number order, adds each to the shared file and remembers it.
    // It has to run before any scene with a viewer is built. The first picture that cannot be made
    // ends it with an error that names the number; the ones made before it stay in the list.
    bool MakeGameLogViewerAssets(const MakeBuiltObject& make, GameSharedFile& shared, std::string& error)
    {
        // Starting from an empty list keeps a second call from appending after the old pictures,
        // which would shift each new picture off its index and leave the old ones in the viewer's
        // slots.
        g_LogViewerPictures.clear();
        for (int i = 0; i < kLogViewerImageCount; ++i)
        {
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            if (texture == nullptr || !MakeLogViewerPicture(*texture, i))
            {
                error = "cannot make the log viewer's picture " + std::to_string(i);
                return false;
            }
            shared.Add(*texture);
            g_LogViewerPictures.push_back(texture);
        }
        return true;
    }

    // Returns the live list and not a copy: it is empty until the pictures are made, and a later
    // call of MakeGameLogViewerAssets changes what a held reference shows.
    const std::vector<Object*>& GameLogViewerPreloadObjects() { return g_LogViewerPictures; }

    // The viewer's object: the message receiver first, then the viewer with the generated pictures.
    GameSceneObject MakeLogViewerObject(const GameAssetSet& assets, int parent)
    {
        GameSceneObject viewer;
        viewer.name = kLogViewerObjectName;
        viewer.parent = parent;
        viewer.scripts.push_back(GameScriptOf(assets, "LogViewerMessageReceiver"));
        GameScript viewerScript = GameScriptOf(assets, "LogViewer");
        // Captures nothing and reads the shared picture list when it runs, so what counts is that
        // the pictures exist by then, not when the viewer was described.
        viewerScript.fields = [](MonoBehaviour& behaviour) {
            auto* shown = reinterpret_cast<LogViewer*>(behaviour.GetInstance());
            auto* images = static_cast<ViewerImages*>(managed::ObjectNew(ViewerImagesClass()));
            // Slot i takes picture i, so this order has to follow the numbering by which the
            // pictures are drawn: picture 0 becomes the clear icon, picture 12 the close icon and
            // picture 24 the selected row. Swapping two entries swaps their pictures on screen
            // with no error.
            ve::Texture2D* ViewerImages::* const slots[kLogViewerImageCount] = {
                &ViewerImages::clearIcon, &ViewerImages::collapseIcon, &ViewerImages::clearOnSceneLoadIcon, &ViewerImages::timeIcon,
                &ViewerImages::sceneIcon, &ViewerImages::userIcon, &ViewerImages::memoryIcon, &ViewerImages::softwareIcon,
                &ViewerImages::dateIcon, &ViewerImages::fpsIcon, &ViewerImages::infoIcon, &ViewerImages::searchIcon,
                &ViewerImages::closeIcon, &ViewerImages::buildIcon, &ViewerImages::systemInfoIcon, &ViewerImages::graphicsInfoIcon,
                &ViewerImages::backIcon, &ViewerImages::logIcon, &ViewerImages::warningIcon, &ViewerImages::errorIcon,
                &ViewerImages::barImage, &ViewerImages::buttonActiveImage, &ViewerImages::evenRowImage, &ViewerImages::oddRowImage,
                &ViewerImages::selectedImage};
            // Bounded by both the list and the slot table. If no pictures were made, the viewer
            // still gets its image set, with the slots left unset.
            for (size_t i = 0; i < g_LogViewerPictures.size() && i < size_t(kLogViewerImageCount); ++i)
                images->*slots[i] = reinterpret_cast<ve::Texture2D*>(GetOrCreateScriptingWrapper(g_LogViewerPictures[i]));
            shown->images = images;
        };
        viewer.scripts.push_back(viewerScript);
        return viewer;
    }

    // Fills an empty scene with all it needs to run alone: a camera five units back on z, a light,
    // the test script and the viewer.
    void DescribeLogViewerTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera;
        camera.name = "Main Camera";
        camera.position = Vector3f(0, 0, -5);
        camera.camera = true;
        scene.Add(camera);
        GameSceneObject sun;
        sun.name = "Directional Light";
        sun.position = Vector3f(0, 3, -3);
        sun.light = true;
        scene.Add(sun);
        GameSceneObject test;
        test.name = GameNames::kLogViewerTestScene;
        test.scripts.push_back(GameScriptOf(assets, "LogViewerTest"));
        scene.Add(test);
        // Parent -1 puts the viewer at the top of the scene; in the launch scene it hangs under
        // the services object instead.
        scene.Add(MakeLogViewerObject(assets, -1));
    }

    // Fills the level end, options and debug screens of the menu's UI. The parts give the index of
    // each screen's content object, and a negative index skips that screen alone, so the three do
    // not depend on each other.
    void AddGameMenuFlowScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
    {
        TutorialBuilder b(scene, assets);
        const int levelEnd = parts.ContentOf(GameNames::kLevelEndScreen);
        if (levelEnd >= 0)
        {
            // A finished level's screen (the run modes open it at the level's end): its title, the
            // goals met as rows revealed one by one, each naming its goal and the coins it paid
            // (its amount also rises and fades beside it), the caption naming the goal just
            // revealed, and the run's score and coins above the buttons. White words on the dark
            // panel and rows.
            GameScript levelEndScript = GameScriptOf(assets, "LevelEndScreen");
            levelEndScript.fields = [](MonoBehaviour& behaviour) { static_cast<LevelEndScreen*>(behaviour.GetInstance())->revealDelay = kLevelEndRevealSeconds; };
            b.At(levelEnd).scripts.push_back(levelEndScript);
            b.Image(levelEnd, "LevelEndBackground", 375, 667, 750, 1334, kTutPanel);
            b.Words(levelEnd, "LevelEndTitle", 375, 1150, 650, 100, kLevelEndTitle, 56);
            const int caption = b.Figure(levelEnd, "LevelEndCaption", 375, 1000, 650, 60, 36, ve::TextAnchor::MiddleCenter);
            // One entry for each of the three goals, all appended in the same pass of the loop, so
            // index g means the same goal in all four lists and in the arrays the link builds from
            // them.
            std::vector<int> badges, labels, names, paid;
            for (int g = 0; g < 3; ++g)
            {
                // Rows run downwards, as heights count from the bottom: with a first row at 800
                // and a step of 100 they lie at 800, 700 and 600.
                const float y = kLevelEndFirstRowY - kLevelEndRowStep * float(g);
                badges.push_back(b.Image(levelEnd, "LevelEndBadge" + std::to_string(g + 1), kLevelEndRowX, y, kLevelEndRowWidth, kLevelEndRowHeight, kLevelEndRow,
                                         false, false));
                b.Image(badges.back(), "LevelEndBadgeMark", 35, kLevelEndRowHeight * 0.5f, 40, 40, kTutBadge);
                // Measured from the row's left edge, the mark fills 15 to 55 and the name 70 to
                // 400 (centre 70 + 165, width 330). The coins end 15 before the right edge and are
                // 180 wide, so a row narrower than 595 would make the name and the coins overlap.
                names.push_back(b.Figure(badges.back(), "LevelEndGoalName", 70 + 165, kLevelEndRowHeight * 0.5f, 330, 70, 26, ve::TextAnchor::MiddleLeft));
                paid.push_back(b.Figure(badges.back(), "LevelEndGoalCoins", kLevelEndRowWidth - 15 - 90, kLevelEndRowHeight * 0.5f, 180, 40, 26,
                                        ve::TextAnchor::MiddleRight));
                // The amount rises from beside its row (its pop-in moves it within this holder).
                const int holder = b.Rect(levelEnd, "LevelEndAmountPlace" + std::to_string(g + 1), kLevelEndAmountX, y - 10, 80, 50);
                // 40 and 25 are half of the holder's 80 x 50, so the label starts out centred in
                // it and its movement stays relative to the row's place.
                labels.push_back(b.Figure(holder, "LevelEndAmount" + std::to_string(g + 1), 40, 25, 80, 50, 36, ve::TextAnchor::MiddleCenter, false));
            }
            const int score = b.Figure(levelEnd, "LevelEndScore", 375, kLevelEndScoreY, 600, 50, 32, ve::TextAnchor::MiddleCenter);
            // Ten units lie between this line and the score above it: both are 50 high and their
            // centres are 60 apart. The line below is 40 high with its centre 52 lower, which
            // leaves 7.
            const int coins = b.Figure(levelEnd, "LevelEndCoins", 375, kLevelEndScoreY - 60, 600, 50, 32, ve::TextAnchor::MiddleCenter);
            const int coinsFrom = b.Figure(levelEnd, "LevelEndCoinsFrom", 375, kLevelEndScoreY - 112, 600, 40, 26, ve::TextAnchor::MiddleCenter);
            // The two buttons are 240 wide at 250 and 500, so they fill 130 to 370 and 380 to 620:
            // a gap of 10, with the pair centred on the screen's middle at 375.
            b.Caption(b.Button(levelEnd, kLevelEndMenuButtonObject, 250, 300, 240, 100, levelEnd, "LevelEndScreen", "QuitToMenu"), "Menu");
            b.Caption(b.Button(levelEnd, kLevelEndRestartButtonObject, 500, 300, 240, 100, levelEnd, "LevelEndScreen", "Restart"), "Again");
            b.At(levelEnd).link = [=](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* screen = reinterpret_cast<LevelEndScreen*>(TutScriptOn(&go, "LevelEndScreen"));
                if (screen == nullptr)
                    return true;
                screen->rewardCaption = TutTextOf(made, caption);
                // The arrays are made at link time with exactly three places, matching the three
                // rows above. A change in the number of goals has to be made in the row loop, in
                // these lengths and in the loop that fills them.
                screen->goalBadges = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 3);
                screen->rewardLabels = managed::ArrayNew(ve::UI::TextClass(), 3);
                screen->goalNames = managed::ArrayNew(ve::UI::TextClass(), 3);
                screen->goalCoins = managed::ArrayNew(ve::UI::TextClass(), 3);
                for (size_t g = 0; g < 3; ++g)
                {
                    managed::ArraySetRef(screen->goalBadges, g, TutObject(made.gameObjects[size_t(badges[g])]));
                    managed::ArraySetRef(screen->rewardLabels, g, TutTextOf(made, labels[g]));
                    managed::ArraySetRef(screen->goalNames, g, TutTextOf(made, names[g]));
                    managed::ArraySetRef(screen->goalCoins, g, TutTextOf(made, paid[g]));
                }
                screen->scoreText = TutTextOf(made, score);
                screen->coinsText = TutTextOf(made, coins);
                screen->coinsFromText = TutTextOf(made, coinsFrom);
                return true;
            };
        }
        const int options = parts.ContentOf(GameNames::kOptionsScreen);
        if (options >= 0)
            AddGameOptionsPage(scene, assets, options);
        const int debug = parts.ContentOf(GameNames::kDebugScreen);
        if (debug >= 0)
        {
            b.At(debug).scripts.push_back(GameScriptOf(assets, "DebugPanel"));
            const int cheat = b.Text(debug, "DebugChargeCheat", 375, 900, 400, 60);
            const int flag = b.Text(debug, "DebugFlagB", 375, 800, 400, 60);
            b.Caption(b.Button(debug, "DebugClose", 375, 200, 240, 100, debug, "DebugPanel", "CloseDebugScreen"), "Close");
            // The two labels are handed over by index, as their text components exist only once
            // the scene's objects are made.
            b.At(debug).link = [cheat, flag](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* panel = reinterpret_cast<DebugPanel*>(TutScriptOn(&go, "DebugPanel"));
                if (panel == nullptr)
                    return true;
                panel->chargeCheatLabel = TutTextOf(made, cheat);
                panel->flagBLabel = TutTextOf(made, flag);
                return true;
            };
        }
    }

    // Goes through the described scenes and adds to each what its name calls for. It has to run
    // after the scenes have their basic objects, because the parts are attached to objects found
    // by name. The development flag only decides whether the launch scene gets the log viewer.
    void AddGameTutorialContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets, bool development)
    {
        for (GameSceneDescription& scene : scenes)
        {
            if (scene.name == GameNames::kTutorialScene)
            {
                AddTutorialRoot(scene, assets);
                AddTutorialGuns(scene, assets);
            }
            // The tutorial is a run as well, so it gets the pause control on top of its own
            // content, along with the three run modes.
            if (scene.name == GameNames::kTutorialScene || scene.name == GameNames::kTimedRunScene || scene.name == GameNames::kTargetRunScene ||
                scene.name == GameNames::kWeaponRunScene)
                AddPauseControl(scene, assets);
            if (scene.name == GameNames::kMenuScene)
                AddMenuPanels(scene, assets);
            if (scene.name == GameNames::kLaunchScene)
            {
                // The gesture and the viewer both attach to the services object, so a launch scene
                // without it gets neither.
                const int services = FindObject(scene, "Services");
                if (services >= 0)
                {
                    scene.objects[size_t(services)].scripts.push_back(GameScriptOf(assets, "DebugGesture"));
                    // A development build's testers read the log on the device.
                    if (development)
                        scene.Add(MakeLogViewerObject(assets, services));
                }
            }
            if (scene.name == GameNames::kTransferTestScene)
            {
                const int transfer = FindObject(scene, "TransferTest");
                if (transfer >= 0)
                {
                    GameScript script = GameScriptOf(assets, "TransferTest");
                    // The base address is read now and copied into the callback, so the fields
                    // take the value from when the scene was described. The material lookup next
                    // to it throws if the material is not in the set.
                    const std::string base = GameDataWebBase();
                    Material* material = assets.materials.at("TransferTarget");
                    script.fields = [base, material](MonoBehaviour& behaviour) {
                        auto* test = reinterpret_cast<TransferTest*>(behaviour.GetInstance());
                        test->targetMaterial = reinterpret_cast<ve::Material*>(GetOrCreateScriptingWrapper(material));
                        // Without a base address the two address fields keep the values they had
                        // from construction. The material is set before this check, so it is there
                        // in either case.
                        if (base.empty())
                            return;
                        // The path is appended as it stands, with no separator put between, so the
                        // base or the path has to bring the slash.
                        const std::string picture = base + kTransferTestPicturePath;
                        const std::string upload = base + kTransferTestUploadPath;
                        test->pictureAddress = managed::StringNewLength(picture.data(), picture.size());
                        test->uploadAddress = managed::StringNewLength(upload.data(), upload.size());
                    };
                    scene.objects[size_t(transfer)].scripts.push_back(script);
                }
            }
            // Only an empty scene is filled, since the function brings its own camera and light; a
            // scene that already has objects would otherwise get a second set.
            if (scene.name == GameNames::kLogViewerTestScene && scene.objects.empty())
                DescribeLogViewerTestScene(scene, assets);
            if (scene.name == GameNames::kSoundTestScene)
                AddSoundTestPanel(scene, assets);
        }
    }
}
