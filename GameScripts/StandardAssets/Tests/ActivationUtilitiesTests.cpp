// The activation, scene and diagnostics tools as script components, with the engine's scene loads,
// legacy label, real time, destruction and the hit filter's texture calls replaced by the test's.
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameScripts/StandardAssets/ActivationUtilities.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    namespace ve = VeltoEngine;

    struct ActivationWorld
    {
        float realTime = 0.0f;
        std::map<managed::Object*, std::string> labels;  // GUIText texts
        std::vector<std::pair<std::string, bool>> loads;  // scene name, additive
        std::vector<std::pair<managed::Object*, float>> destroyed;
        // The hit filter's texture: its alpha at the sampled point, whether its pixels read.
        float alpha = 1.0f;
        bool readable = true;
        float sampledU = -1.0f, sampledV = -1.0f;
        managed::Object* texture = nullptr;
    };
    ActivationWorld g_Activation;

    // Copies the text into a std::string so that the runtime's buffer can be freed here and no
    // caller has to do it.
    std::string ActivationTestText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // Real time moves only when a test sets it, independently of the frame time given to Step.
    float ActivationRealTime() { return g_Activation.realTime; }
    void ActivationSetLabel(managed::Object* label, managed::String* text) { g_Activation.labels[label] = ActivationTestText(text); }
    // Handle 100 stands for scene index 0, and only that handle is named "First". A load recorded
    // as "First" therefore shows that the code asked for the scene at index 0 and passed its name
    // on.
    void ActivationSceneAt(int32_t index, int32_t* handle) { *handle = 100 + index; }
    managed::String* ActivationSceneName(int32_t handle) { return managed::StringNew(handle == 100 ? "First" : "Other"); }
    // Records the request and loads nothing; the null result stands in for the load operation.
    managed::Object* ActivationLoad(managed::String* const* name, int32_t, bool additive, bool)
    {
        g_Activation.loads.emplace_back(ActivationTestText(*name), additive);
        return nullptr;
    }
    // Records the object and its delay only, so a test can still inspect the object afterwards.
    void ActivationDestroy(managed::Object* object, float delay) { g_Activation.destroyed.emplace_back(object, delay); }
    // The hit filter's image: a 100 x 100 sprite filling a 200 x 100 texture's right half, on a
    // 100 x 100 rect pivoted at its centre.
    void ActivationSpriteRect(managed::Object*, ve::Rect* rect) { *rect = ve::Rect{100.0f, 0.0f, 100.0f, 100.0f}; }
    managed::Object* ActivationSpriteTexture(managed::Object*) { return g_Activation.texture; }
    int32_t ActivationTextureWidth(managed::Object*) { return 200; }
    int32_t ActivationTextureHeight(managed::Object*) { return 100; }
    // Reports readable every time, so a texture that cannot be read shows itself through the
    // exception of the pixel call below.
    int32_t ActivationIsReadable(managed::Object*) { return 1; }
    managed::Array* ActivationPixels(managed::Object*, int32_t)
    {
        // Raises a managed exception as the code under test would meet it. Its wording is what the
        // unreadable-texture test counts in the log.
        if (!g_Activation.readable)
            managed::RaiseException(managed::ExceptionNewVelto("Texture 'Picture' is not readable."));
        return managed::ArrayNew(managed::ClassOf<ve::Color32>(), 0);
    }
    // Keeps the coordinates it was asked for, so a test can check the mapping from screen point to
    // texture, and returns white with the alpha the test chose.
    void ActivationBilinear(managed::Object*, int32_t, float u, float v, ve::Color* colour)
    {
        g_Activation.sampledU = u;
        g_Activation.sampledV = v;
        *colour = ve::Color{1.0f, 1.0f, 1.0f, g_Activation.alpha};
    }
    // The corner at -50 agrees with the centred pivot below: local points run from -50 to 50 on
    // both axes.
    void ActivationRect(managed::Object*, ve::Rect* rect) { *rect = ve::Rect{-50.0f, -50.0f, 100.0f, 100.0f}; }
    void ActivationPivot(managed::Object*, ve::Vector2* pivot) { *pivot = ve::Vector2{0.5f, 0.5f}; }

    // Paired by position with kActivationStandIns. An entry added, removed or moved here needs the
    // same change there.
    const char* const kActivationCalls[] = {
        "VeltoEngine.Time::get_realtimeSinceStartup",
        "VeltoEngine.GUIText::set_text",
        "VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt",
        "VeltoEngine.SceneManagement.Scene::GetNameInternal",
        "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
        "VeltoEngine.Object::Destroy",
        "VeltoEngine.Sprite::INTERNAL_get_rect",
        "VeltoEngine.Sprite::get_texture",
        "VeltoEngine.Texture::GetDataWidth",
        "VeltoEngine.Texture::GetDataHeight",
        "VeltoEngine.Texture2D::IsReadable",
        "VeltoEngine.Texture2D::GetPixels32",
        "VeltoEngine.Texture2D::GetPixelBilinearImpl_Injected",
        "VeltoEngine.RectTransform::INTERNAL_get_rect",
        "VeltoEngine.RectTransform::INTERNAL_get_pivot",
    };
    const void* const kActivationStandIns[] = {
        reinterpret_cast<const void*>(&ActivationRealTime),      reinterpret_cast<const void*>(&ActivationSetLabel),
        reinterpret_cast<const void*>(&ActivationSceneAt),       reinterpret_cast<const void*>(&ActivationSceneName),
        reinterpret_cast<const void*>(&ActivationLoad),          reinterpret_cast<const void*>(&ActivationDestroy),
        reinterpret_cast<const void*>(&ActivationSpriteRect),    reinterpret_cast<const void*>(&ActivationSpriteTexture),
        reinterpret_cast<const void*>(&ActivationTextureWidth),  reinterpret_cast<const void*>(&ActivationTextureHeight),
        reinterpret_cast<const void*>(&ActivationIsReadable),    reinterpret_cast<const void*>(&ActivationPixels),
        reinterpret_cast<const void*>(&ActivationBilinear),      reinterpret_cast<const void*>(&ActivationRect),
        reinterpret_cast<const void*>(&ActivationPivot),
    };
    // Catches a missing entry, but not two entries in a different order.
    static_assert(std::size(kActivationCalls) == std::size(kActivationStandIns));

    class ActivationUtilitiesTest : public StandardAssetsTest
    {
    protected:
        void SetUp() override
        {
            StandardAssetsTest::SetUp();
            g_Activation = ActivationWorld{};
            for (size_t i = 0; i < std::size(kActivationCalls); ++i)
            {
                // The former binding is read before it is replaced; its place in the vector
                // matches the index in kActivationCalls.
                m_SavedActivation.push_back(managed::LookupInternalCall(kActivationCalls[i]));
                managed::AddInternalCall(kActivationCalls[i], kActivationStandIns[i]);
            }
        }
        void TearDown() override
        {
            for (size_t i = 0; i < m_SavedActivation.size(); ++i)
                if (m_SavedActivation[i] != nullptr)
                    managed::AddInternalCall(kActivationCalls[i], m_SavedActivation[i]);
            g_Activation = ActivationWorld{};
            // The base goes last, in the reverse order of SetUp, with the former calls already
            // bound again.
            StandardAssetsTest::TearDown();
        }
        static managed::Class* AssetClass(const char* name) { return managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", name); }
        template <class T>
        T* AddAsset(const char* className, GameObject* object)
        {
            EXPECT_NE(nullptr, AssetClass(className)) << className;
            return static_cast<T*>(AddScript(object, AssetClass(className))->GetInstance());
        }
        static ve::GameObject* Managed(GameObject* object) { return static_cast<ve::GameObject*>(object->GetCachedScriptingObject()); }
        static ve::GameObject* NewManaged(const char* name) { return ve::GameObject_New(Name(name)); }
        static bool Active(ve::GameObject* object) { return ve::GameObject_get_activeSelf(object); }
        // Keeps the order of the list and accepts null entries, which the platform switch test
        // uses.
        static managed::Array* ObjectArray(std::initializer_list<ve::GameObject*> objects)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), objects.size());
            size_t i = 0;
            for (ve::GameObject* object : objects)
                managed::ArraySetRef(array, i++, object);
            return array;
        }
        // A managed engine object the stand-ins answer for: alive (it has a native pointer) but never
        // handed to the engine.
        // An inactive object on a rect transform, as UI objects stand.
        static GameObject* NewRectObject(const char* name)
        {
            GameObject* gameObject = CreateObjectOfType<GameObject>();
            gameObject->SetName(name);
            RectTransform* rect = CreateObjectOfType<RectTransform>();
            rect->Reset();
            gameObject->AddComponentInternal(rect);
            // Stays inactive until the caller has added the image, its sprite and the filter, so
            // that they start together.
            gameObject->SetActive(false);
            return gameObject;
        }
        template <class T>
        static T* StandInObject()
        {
            // One variable per type lends its address to all objects of that type. The address
            // only makes the cached pointer non-null and does not tell objects apart.
            static int s_Native = 0;
            auto* object = static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
            object->m_CachedPtr = &s_Native;
            return object;
        }

    private:
        std::vector<const void*> m_SavedActivation;
    };
}

TEST_F(ActivationUtilitiesTest, TriggerActivatorFiresOnTheTriggerThatReachesZeroOnly)
{
    GameObject* holder = NewGameObject("Trigger");
    TriggerActivator* activator = AddAsset<TriggerActivator>("TriggerActivator", holder);
    // The defaults matter to scenes that leave these fields alone: activate, on the first trigger.
    EXPECT_EQ(TriggerAction::Activate, activator->action);
    EXPECT_EQ(1, activator->remainingTriggers);
    ve::GameObject* door = NewManaged("Door");
    ve::GameObject_SetActive(door, false);
    activator->target = door;
    activator->remainingTriggers = 3;
    // Starting from 3, the five triggers bring the counter to 2, 1, 0, -1 and -2. Only the one
    // that lands on zero fires.
    const bool expected[] = {false, false, true, false, false};
    for (size_t trigger = 0; trigger < std::size(expected); ++trigger)
    {
        TriggerActivator_OnTriggerEnter(activator, nullptr);
        EXPECT_EQ(expected[trigger], Active(door)) << "trigger " << trigger + 1;
        // Switched off again after each trigger, so an active door can come only from the trigger
        // just sent.
        ve::GameObject_SetActive(door, false);
    }
    EXPECT_EQ(-2, activator->remainingTriggers);

    // Every time: each trigger fires, below zero too.
    activator->fireEveryTime = true;
    // The counter stands at -2 here, so this call fires because of the flag and not because of the
    // count.
    TriggerActivator_Fire(activator);
    EXPECT_TRUE(Active(door));
}

TEST_F(ActivationUtilitiesTest, TriggerActivatorResolvesItsTarget)
{
    // Empty: its own object.
    GameObject* holder = NewGameObject("Own", false);
    // No target is set and the holder starts inactive, so its becoming active shows that the
    // script fell back to its own object.
    TriggerActivator* own = AddAsset<TriggerActivator>("TriggerActivator", holder);
    TriggerActivator_Fire(own);
    EXPECT_TRUE(holder->IsActive());

    // A behaviour: its object is the one switched; EnableBehaviour enables that behaviour.
    GameObject* other = NewGameObject("Other");
    TriggerActivator* behaviourTarget = AddAsset<TriggerActivator>("TriggerActivator", other);
    TriggerActivator* deactivator = AddAsset<TriggerActivator>("TriggerActivator", NewGameObject("Switch"));
    // The target is a component rather than a game object, and the check below is on the object
    // that carries it.
    deactivator->target = behaviourTarget;
    deactivator->action = TriggerAction::Deactivate;
    TriggerActivator_Fire(deactivator);
    EXPECT_FALSE(other->IsActive());

    // Disabled beforehand, so that the enabled flag read below can have been set only by the
    // enabler.
    ve::Behaviour_set_enabled(behaviourTarget, false);
    TriggerActivator* enabler = AddAsset<TriggerActivator>("TriggerActivator", NewGameObject("Enabler"));
    enabler->target = behaviourTarget;
    enabler->action = TriggerAction::EnableBehaviour;
    TriggerActivator_Fire(enabler);
    EXPECT_TRUE(ve::Behaviour_get_enabled(behaviourTarget));

    // A game object has no behaviour to enable: nothing happens.
    ve::GameObject* plain = NewManaged("Plain");
    enabler->target = plain;
    // The first call used up the single trigger; without a new one the second would do nothing
    // whatever its target, and the check would prove nothing.
    enabler->remainingTriggers = 1;
    TriggerActivator_Fire(enabler);
    EXPECT_TRUE(Active(plain));
}

TEST_F(ActivationUtilitiesTest, CyclingActivatorMenuWrapsToTheFirstObject)
{
    GameObject* holder = NewGameObject("Menu", false);
    CyclingActivatorMenu* menu = AddAsset<CyclingActivatorMenu>("CyclingActivatorMenu", holder);
    auto* label = StandInObject<ve::GUIText>();
    menu->label = label;
    ve::GameObject* items[] = {NewManaged("Zero"), NewManaged("One"), NewManaged("Two")};
    menu->objects = ObjectArray({items[0], items[1], items[2]});
    holder->SetActive(true);
    // Activating the holder has already written the name of the first object to the label.
    EXPECT_EQ(0, menu->currentIndex);
    EXPECT_EQ("Zero", g_Activation.labels[label]);

    // Starts from the last of three objects, so the next index has to wrap from 2 to 0.
    menu->currentIndex = 2;
    CyclingActivatorMenu_ShowNext(menu);
    EXPECT_EQ(0, menu->currentIndex);
    EXPECT_TRUE(Active(items[0]));
    // All three objects were created active, so both of the others being off shows that the menu
    // switches off every object but the chosen one, not just the previous one.
    EXPECT_FALSE(Active(items[1]));
    EXPECT_FALSE(Active(items[2]));
    EXPECT_EQ("Zero", g_Activation.labels[label]);
    // An ordinary step without a wrap, from index 0 to 1.
    CyclingActivatorMenu_ShowNext(menu);
    EXPECT_EQ("One", g_Activation.labels[label]);
    EXPECT_TRUE(Active(items[1]));
    EXPECT_FALSE(Active(items[0]));

    // Outside what the menu takes: no list or an empty one raise rather than read past the array.
    menu->objects = nullptr;
    // The first 31 characters are the exception's type with the colon and space; whatever message
    // follows is left open.
    EXPECT_EQ("System.NullReferenceException: ", ManagedRaisedText([&] { CyclingActivatorMenu_ShowNext(menu); }).substr(0, 31));
    // With an empty list the failure is checked on enabling as well, where the menu shows its
    // current object.
    menu->objects = ObjectArray({});
    EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.",
              ManagedRaisedText([&] { CyclingActivatorMenu_OnEnable(menu); }));
}

// The machine running the test counts as the current platform, so content meant for other
// platforms goes off and content for the current one goes on.
TEST_F(ActivationUtilitiesTest, OtherPlatformSwitchTurnsItsContentOffOnEnable)
{
    struct Case
    {
        PlatformGroup group;
        bool active;
    };
    for (const Case& c : {Case{PlatformGroup::OtherPlatforms, false}, Case{PlatformGroup::CurrentPlatform, true}})
    {
        GameObject* holder = NewGameObject("Switch", false);
        PlatformContentSwitch* platformSwitch = AddAsset<PlatformContentSwitch>("PlatformContentSwitch", holder);
        EXPECT_EQ(PlatformGroup::OtherPlatforms, platformSwitch->platformGroup);
        platformSwitch->platformGroup = c.group;
        ve::GameObject* content = NewManaged("Content");
        // Content, child and behaviour each start in the opposite state, so each check passes only
        // if the switch really changed it.
        ve::GameObject_SetActive(content, !c.active);
        platformSwitch->content = ObjectArray({content, nullptr});  // empty entries are skipped
        ve::GameObject* child = NewManaged("Child");
        ve::GameObject_SetActive(child, !c.active);
        // The child is in no list; it is reached only through includeChildren, as a child of the
        // switch's own transform.
        ve::Transform_SetParent(ve::GameObject_get_transform(child), ve::Component_get_transform(platformSwitch));
        platformSwitch->includeChildren = true;
        TriggerActivator* behaviour = AddAsset<TriggerActivator>("TriggerActivator", NewGameObject("Behaviour"));
        // Sits on a separate object, so it is affected through the behaviours array and not as a
        // child.
        ve::Behaviour_set_enabled(behaviour, !c.active);
        managed::Array* behaviours = managed::ArrayNew(managed::ClassOf<ve::MonoBehaviour>(), 1);
        managed::ArraySetRef(behaviours, 0, behaviour);
        platformSwitch->behaviours = behaviours;
        // The switch acts on being enabled, so all its fields have to be set before this.
        holder->SetActive(true);
        EXPECT_EQ(c.active, Active(content));
        EXPECT_EQ(c.active, Active(child));
        EXPECT_EQ(c.active, ve::Behaviour_get_enabled(behaviour));
    }
}

TEST_F(ActivationUtilitiesTest, EventSystemEnsurerAddsAForcedModuleOnlyWhenNoneExists)
{
    // Counts the event systems in the whole scene, which lets the same check cover both the one
    // made and the one not made.
    auto eventSystems = [] { return managed::ArrayGetLengthOrZero(ve::Object_FindObjectsOfType(ve::TypeOf<ve::UI::EventSystem>())); };
    (void)AddAsset<EventSystemEnsurer>("EventSystemEnsurer", NewGameObject("Ensurer"));
    // Adding the script to an active object is enough to make the event system; no frame has to
    // run.
    ASSERT_EQ(1u, eventSystems());
    ve::GameObject* made = ve::GameObject_Find(Name(StandardAssets::kEnsuredEventSystemName));
    // Asserted rather than expected, because the lines below use the object and its module.
    ASSERT_TRUE(ve::Object_op_Implicit(made));
    auto* module = ve::GameObject_GetComponent<ve::UI::StandaloneInputModule>(made);
    ASSERT_TRUE(ve::Object_op_Implicit(module));
    EXPECT_TRUE(module->m_ForceModuleActive);

    (void)AddAsset<EventSystemEnsurer>("EventSystemEnsurer", NewGameObject("Second"));
    // The second ensurer finds the system the first one made and adds none, so the count stays at
    // one.
    EXPECT_EQ(1u, eventSystems());
}

TEST_F(ActivationUtilitiesTest, SceneResetButtonAndTimedListLoadTheFirstSceneByName)
{
    (void)AddAsset<SceneResetButton>("SceneResetButton", NewGameObject("Reset"));
    Step(1.0f / 30.0f);
    // A frame without the button shows that the load depends on the press.
    EXPECT_TRUE(g_Activation.loads.empty());
    InputWorld().downButtons = {StandardAssets::kSceneResetButtonName};
    Step(1.0f / 30.0f);
    ASSERT_EQ(1u, g_Activation.loads.size());
    EXPECT_EQ("First", g_Activation.loads[0].first);
    // The scene replaces the current one instead of being added to it.
    EXPECT_FALSE(g_Activation.loads[0].second) << "single mode";
    // The reset button object stays in the scene. If its button were still down, it would load
    // again in the steps below and spoil the count of the timed list.
    InputWorld().downButtons.clear();
    g_Activation.loads.clear();

    // The timed list: each entry after its own delay.
    GameObject* holder = NewGameObject("Timeline", false);
    TimedActionList* list = AddAsset<TimedActionList>("TimedActionList", holder);
    ve::GameObject* shown = NewManaged("Shown");
    // Starts inactive so that the first entry has something to change. The last entry, with no
    // delay, names the same object and must leave it off.
    ve::GameObject_SetActive(shown, false);
    ve::GameObject* hidden = NewManaged("Hidden");
    ve::GameObject* doomed = NewManaged("Doomed");
    struct Entry
    {
        ve::GameObject* target;
        TimedAction action;
        float delay;
    };
    // The delays of 0.15 and 0.35 fall midway between steps of 0.1, so rounding in the summed time
    // cannot move an action into another step.
    const Entry entries[] = {{shown, TimedAction::Activate, 0.15f}, {hidden, TimedAction::Deactivate, 0.35f}, {doomed, TimedAction::Destroy, 2.0f},
                             {nullptr, TimedAction::ReloadScene, 0.35f}, {shown, TimedAction::DoNothing, 0.0f}};
    managed::Array* records = managed::ArrayNew(managed::ClassOf<TimedEntry>(), std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i)
    {
        auto* record = static_cast<TimedEntry*>(managed::ObjectNew(managed::ClassOf<TimedEntry>()));
        record->target = entries[i].target;
        record->action = entries[i].action;
        record->delay = entries[i].delay;
        managed::ArraySetRef(records, i, record);
    }
    // Only the array is replaced; the record holding it came with the component.
    list->entries->list = records;
    holder->SetActive(true);  // awake schedules them
    // The destroy entry does not wait its 2 seconds: it is passed to the engine at once together
    // with its delay, and the engine does the waiting.
    ASSERT_EQ(1u, g_Activation.destroyed.size());
    EXPECT_EQ(doomed, g_Activation.destroyed[0].first);
    EXPECT_EQ(2.0f, g_Activation.destroyed[0].second);
    // Time 0.1: nothing is due except the entry that does nothing.
    Step(0.1f);
    EXPECT_FALSE(Active(shown));
    // Time 0.2: the first entry, due at 0.15, has run, and those due at 0.35 have not.
    Step(0.1f);
    EXPECT_TRUE(Active(shown));
    EXPECT_TRUE(Active(hidden));
    EXPECT_TRUE(g_Activation.loads.empty());
    Step(0.1f);
    // Time 0.4: both entries due at 0.35 have run, the deactivation and the scene load.
    Step(0.1f);
    EXPECT_FALSE(Active(hidden));
    ASSERT_EQ(1u, g_Activation.loads.size());
    EXPECT_EQ("First", g_Activation.loads[0].first);
}

TEST_F(ActivationUtilitiesTest, FrameRateDisplayShowsSixtyAtASteadySixty)
{
    GameObject* holder = NewGameObject("Rate", false);
    // The text component is added before the display, which is expected to find it on its own
    // object.
    auto* text = static_cast<ve::UI::Text*>(AddScript(holder, ve::UI::TextClass())->GetInstance());
    FrameRateDisplay* display = AddAsset<FrameRateDisplay>("FrameRateDisplay", holder);
    holder->SetActive(true);
    // Frame k runs at k / 60 s of real time; three periods close.
    for (int frame = 0; frame <= 92; ++frame)
    {
        // Divided in double from the frame number rather than summed, so no rounding error builds
        // up over the frames.
        g_Activation.realTime = float(double(frame) / 60.0);
        Step(1.0f / 60.0f);
    }
    EXPECT_EQ(text, display->text);
    // Thirty frames in a period of half a second make 30 / 0.5 = 60.
    EXPECT_EQ(60, display->currentRate);
    EXPECT_EQ("60 FPS", Text(ve::UI::Text_get_text(text)));
    // The next end is 2.0, a multiple of 0.5. Had each period been counted from the frame that
    // closed the last, the late frames would have pushed it further.
    EXPECT_NEAR(2.0f, display->periodEnd, 1e-6f) << "periods follow each other from the start";

    // After a stall each frame closes one of the periods that passed.
    g_Activation.realTime = 3.2f;
    Step(1.0f / 60.0f);
    EXPECT_NEAR(2.5f, display->periodEnd, 1e-6f);
    Step(1.0f / 60.0f);
    EXPECT_NEAR(3.0f, display->periodEnd, 1e-6f);
    // The period closed by this step held a single frame: 1 / 0.5 = 2.
    EXPECT_EQ(2, display->currentRate);
}

TEST_F(ActivationUtilitiesTest, AlphaHitFilterHitsOnlyAboveATenthOfAlpha)
{
    auto* texture = StandInObject<ve::Texture2D>();
    g_Activation.texture = texture;
    GameObject* holder = NewRectObject("Shaped");
    auto* image = static_cast<ve::UI::ImageGraphic*>(AddScript(holder, ve::UI::ImageClass())->GetInstance());
    image->m_Sprite = StandInObject<ve::Sprite>();
    AlphaHitFilter* filter = AddAsset<AlphaHitFilter>("AlphaHitFilter", holder);
    holder->SetActive(true);
    // A step of no length lets the script start without any time passing.
    Step(0.0f);
    EXPECT_EQ(image, filter->image);
    EXPECT_EQ(0, CountLogged(StandardAssets::kAlphaHitFilterUnreadableText));
    // The canvas asks only components with this interface whether a point hits, so the filter
    // would have no effect without it.
    EXPECT_TRUE(managed::ObjectIsInstanceOf(filter, ve::ICanvasRaycastFilterClass()));

    struct Case
    {
        float alpha;
        bool hit;
    };
    // The limit is exclusive: exactly 0.1 misses and 0.11 hits.
    for (const Case& c : {Case{0.1f, false}, Case{0.11f, true}, Case{1.0f, true}, Case{0.0f, false}})
    {
        g_Activation.alpha = c.alpha;
        // Without a camera the point is taken as it is, and with the rect at the origin it is also
        // the local point.
        EXPECT_EQ(c.hit, AlphaHitFilter_IsHitValid(filter, ve::Vector2{25.0f, -25.0f}, nullptr)) << c.alpha;
    }
    // (25, -25) from the centre: 3/4 across and 1/4 up the sprite, which starts half way along.
    EXPECT_NEAR((100.0f + 75.0f) / 200.0f, g_Activation.sampledU, 1e-5f);
    EXPECT_NEAR(0.25f, g_Activation.sampledV, 1e-5f);
}

TEST_F(ActivationUtilitiesTest, AlphaHitFilterWithoutAReadableTextureLogsItsError)
{
    struct Case
    {
        bool texture;
        bool readable;
        int engineMessages;
    };
    // With no texture the filter logs its own error alone. With one that cannot be read, the
    // exception's text is logged as well, and the filter goes on to its own error.
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 1}})
    {
        // Cleared for each case, as the counts below run over the whole log.
        InputWorld().logged.clear();
        g_Activation.texture = c.texture ? StandInObject<ve::Texture2D>() : nullptr;
        g_Activation.readable = c.readable;
        GameObject* holder = NewRectObject("Shaped");
        auto* image = static_cast<ve::UI::ImageGraphic*>(AddScript(holder, ve::UI::ImageClass())->GetInstance());
        image->m_Sprite = StandInObject<ve::Sprite>();
        (void)AddAsset<AlphaHitFilter>("AlphaHitFilter", holder);
        holder->SetActive(true);
        Step(0.0f);
        EXPECT_EQ(1, CountLogged(StandardAssets::kAlphaHitFilterUnreadableText)) << c.texture;
        // This count is zero in the first case although the filter's own error was logged, so that
        // text must not contain this phrase.
        EXPECT_EQ(c.engineMessages, CountLogged("is not readable")) << c.texture;
    }
}

namespace
{
    // The shader replacer's scene: renderers, their materials and shaders, and the names, answered
    // here; copies are named "<name> (Clone)" as the engine names them.
    struct ReplacerWorld
    {
        managed::Array* renderers = nullptr;
        std::map<managed::Object*, managed::Array*> shared, assigned;
        std::map<managed::Object*, managed::Object*> shaders, owners;
        std::map<managed::Object*, std::string> names;
        const void* realGetGameObject = nullptr;
    } g_Replacer;
    // Its address serves as the native pointer of all the objects made below, which makes them
    // count as alive.
    int s_ReplacerNative = 0;

    managed::Object* ReplacerObject(managed::Class* klass, const std::string& name)
    {
        managed::Object* object = managed::ObjectNew(klass);
        static_cast<ve::Object*>(object)->m_CachedPtr = &s_ReplacerNative;
        g_Replacer.names[object] = name;
        return object;
    }
    managed::Array* ReplacerArray(managed::Class* klass, std::initializer_list<managed::Object*> items)
    {
        managed::Array* array = managed::ArrayNew(klass, items.size());
        size_t i = 0;
        for (managed::Object* item : items)
            managed::ArraySetRef(array, i++, item);
        return array;
    }
    // Ignores the requested type: the replacer's search is expected to be for renderers, and the
    // list holds nothing else.
    managed::Array* ReplacerFind(managed::Object*) { return g_Replacer.renderers; }
    managed::Array* ReplacerShared(managed::Object* renderer) { return g_Replacer.shared[renderer]; }
    // Hands out a new array, so what the replacer writes into it leaves the shared list as it was.
    // The materials inside stay the same objects, which lets the test recognise an untouched slot
    // by identity.
    managed::Array* ReplacerInstances(managed::Object* renderer)
    {
        managed::Array* source = g_Replacer.shared[renderer];
        managed::Array* copy = managed::ArrayNew(managed::ClassOf<ve::Material>(), managed::ArrayGetLength(source));
        for (size_t i = 0; i < managed::ArrayGetLength(source); ++i)
            managed::ArraySetRef(copy, i, managed::ArrayGetRef(source, i));
        return copy;
    }
    // Only records the array; a renderer missing from this map was never given new materials.
    void ReplacerAssign(managed::Object* renderer, managed::Array* materials) { g_Replacer.assigned[renderer] = materials; }
    managed::Object* ReplacerGetShader(managed::Object* material) { return g_Replacer.shaders[material]; }
    void ReplacerSetShader(managed::Object* material, managed::Object* shader) { g_Replacer.shaders[material] = shader; }
    // The copy begins with the original's shader, as a cloned material would. A later change goes
    // to the copy's own entry, which is how the test can tell that the original kept its shader.
    managed::Object* ReplacerClone(managed::Object* original)
    {
        managed::Object* copy = ReplacerObject(managed::ObjectGetClass(original), g_Replacer.names[original] + " (Clone)");
        g_Replacer.shaders[copy] = g_Replacer.shaders[original];
        return copy;
    }
    managed::String* ReplacerName(managed::Object* object) { return managed::StringNew(g_Replacer.names[object].c_str()); }
    managed::Object* ReplacerGameObject(managed::Object* component)
    {
        // Every component's game object goes through this call while it is replaced. The made-up
        // renderers get their listed owner, and the others are passed on to the saved engine
        // function.
        if (auto found = g_Replacer.owners.find(component); found != g_Replacer.owners.end())
            return found->second;
        return reinterpret_cast<managed::Object* (*)(managed::Object*)>(const_cast<void*>(g_Replacer.realGetGameObject))(component);
    }

    // Paired by position with kReplacerStandIns, as for the two activation tables above.
    const char* const kReplacerCalls[] = {
        "VeltoEngine.Object::FindObjectsOfType",         "VeltoEngine.Renderer::GetSharedMaterialArray", "VeltoEngine.Renderer::GetMaterialArray",
        "VeltoEngine.Renderer::SetMaterialArray",        "VeltoEngine.Material::get_shader",             "VeltoEngine.Material::set_shader",
        "VeltoEngine.Object::Internal_CloneSingle",      "VeltoEngine.Object::GetName",                  "VeltoEngine.Component::get_gameObject",
    };
    const void* const kReplacerStandIns[] = {
        reinterpret_cast<const void*>(&ReplacerFind),      reinterpret_cast<const void*>(&ReplacerShared),
        reinterpret_cast<const void*>(&ReplacerInstances), reinterpret_cast<const void*>(&ReplacerAssign),
        reinterpret_cast<const void*>(&ReplacerGetShader), reinterpret_cast<const void*>(&ReplacerSetShader),
        reinterpret_cast<const void*>(&ReplacerClone),     reinterpret_cast<const void*>(&ReplacerName),
        reinterpret_cast<const void*>(&ReplacerGameObject),
    };
    static_assert(std::size(kReplacerCalls) == std::size(kReplacerStandIns));
}

TEST_F(ActivationUtilitiesTest, ShaderReplacerMakesOneCopyPerMaterialAndLogsEachSlot)
{
    GameObject* holder = NewGameObject("Replacer", false);
    MobileShaderReplacer* replacer = AddAsset<MobileShaderReplacer>("MobileShaderReplacer", holder);
    // A new component has its record with an empty list in place, so the test can fill in the
    // items without creating the record.
    ASSERT_NE(nullptr, replacer->replacements);
    EXPECT_EQ(0u, managed::ArrayGetLength(replacer->replacements->items));

    g_Replacer = ReplacerWorld{};
    g_Replacer.realGetGameObject = managed::LookupInternalCall("VeltoEngine.Component::get_gameObject");
    std::vector<const void*> saved;
    for (size_t i = 0; i < std::size(kReplacerCalls); ++i)
    {
        // Kept locally rather than in the fixture, because this test alone replaces these calls.
        saved.push_back(managed::LookupInternalCall(kReplacerCalls[i]));
        managed::AddInternalCall(kReplacerCalls[i], kReplacerStandIns[i]);
    }
    managed::Class* materialClass = managed::ClassOf<ve::Material>();
    managed::Object* from = ReplacerObject(managed::ClassOf<ve::Shader>(), "Desktop");
    managed::Object* to = ReplacerObject(managed::ClassOf<ve::Shader>(), "Mobile");
    managed::Object* other = ReplacerObject(managed::ClassOf<ve::Shader>(), "Other");
    managed::Object* hull = ReplacerObject(materialClass, "Hull");
    managed::Object* glass = ReplacerObject(materialClass, "Glass");
    g_Replacer.shaders[hull] = from;
    // The glass uses a shader that no replacement names, so it has to come through untouched.
    g_Replacer.shaders[glass] = other;
    managed::Object* ship = ReplacerObject(managed::ClassOf<ve::Renderer>(), "Ship renderer");
    managed::Object* rock = ReplacerObject(managed::ClassOf<ve::Renderer>(), "Rock renderer");
    g_Replacer.owners[ship] = ReplacerObject(managed::ClassOf<ve::GameObject>(), "Ship");
    g_Replacer.owners[rock] = ReplacerObject(managed::ClassOf<ve::GameObject>(), "Rock");
    g_Replacer.renderers = ReplacerArray(managed::ClassOf<ve::Renderer>(), {ship, rock});
    // Hull fills slots 0 and 2, which tells one copy per material apart from one copy per slot.
    g_Replacer.shared[ship] = ReplacerArray(materialClass, {hull, glass, hull});
    // A renderer with nothing to replace, for checking that it is given no materials at all.
    g_Replacer.shared[rock] = ReplacerArray(materialClass, {glass});
    auto* record = static_cast<ShaderReplacement*>(managed::ObjectNew(managed::ClassOf<ShaderReplacement>()));
    record->fromShader = static_cast<ve::Shader*>(from);
    record->toShader = static_cast<ve::Shader*>(to);
    replacer->replacements->items = ReplacerArray(managed::ClassOf<ShaderReplacement>(), {record});

    holder->SetActive(true);
    Step(0.0f);
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != nullptr)
            managed::AddInternalCall(kReplacerCalls[i], saved[i]);

    // The ship's two hull slots share one copy on the mobile shader; the glass and the rock stay.
    ASSERT_EQ(1u, g_Replacer.assigned.size());
    managed::Array* assigned = g_Replacer.assigned[ship];
    ASSERT_EQ(3u, managed::ArrayGetLength(assigned));
    managed::Object* copy = managed::ArrayGetRef(assigned, 0);
    // The same object in both slots: the second hull slot reused the copy made for the first.
    EXPECT_EQ(copy, managed::ArrayGetRef(assigned, 2));
    EXPECT_EQ(glass, managed::ArrayGetRef(assigned, 1));
    // The copy was moved to the new shader, while the next check but one covers the original.
    EXPECT_EQ(to, g_Replacer.shaders[copy]);
    EXPECT_EQ(from, g_Replacer.shaders[hull]) << "the shared material keeps its shader";
    // The log names each slot by owner and index and gives totals: two slots replaced, but one
    // material made.
    for (const char* line : {"2 renderers found for shader replacement", "Replacing the material of Ship at slot 0 with Hull (Clone)",
                             "Replacing the material of Ship at slot 2 with Hull (Clone)", "2 material slots replaced",
                             "1 replacement materials made", "Hull (Desktop) became Hull (Clone) (Mobile)"})
        EXPECT_EQ(1, CountLogged(line)) << line;
    // The renderer left alone does not appear in the log either.
    EXPECT_EQ(0, CountLogged("Rock"));
    // Drops the references to the managed objects, which would otherwise outlive the test in this
    // global.
    g_Replacer = ReplacerWorld{};
}
