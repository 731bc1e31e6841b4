// PlayerTests.CharacterScript: on "Character" of the character bundle. Its Start logs whether the
// Animator has bound playables ("CharacterScript: hasBoundPlayables True" or False) and where the tip
// lands on the screen with the bones straight and bent ("CharacterScript: straight at X,Y" for
// (0, 1, 0), "bent at X,Y" for the bent chain's tip, through Camera.main.WorldToScreenPoint). Its fifth
// Update sets the trigger "Bend" and logs "CharacterScript: SetTrigger Bend", so that the controller
// goes from "Idle" to "Bend" in the next frame. OnBendEvent(int), the bend clip's event, logs
// "CharacterScript: OnBendEvent(<n>)".
#include "Testing/PlayerScripts/CharacterScript.h"

#include <cmath>
#include <string>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        class CharacterScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t updates;
        };

        void LogCharacter(const std::string& text) { Debug_Log(managed::StringNew(("CharacterScript: " + text).c_str())); }

        void LogCharacterPoint(const char* name, Vector3 world)
        {
            Camera* camera = Camera_get_main();
            if (camera == nullptr)
                return;
            const Vector3 screen = Camera_WorldToScreenPoint(camera, world);
            LogCharacter(std::string(name) + " at " + std::to_string(int(std::lround(screen.x))) + "," + std::to_string(int(std::lround(screen.y))));
        }

        Animator* CharacterAnimator(CharacterScript* self)
        {
            Animator* animator = Component_GetComponent<Animator>(self);
            if (animator == nullptr)
                Debug_LogError(managed::StringNew("CharacterScript: no Animator"));
            return animator;
        }

        void CharacterStart(CharacterScript* self)
        {
            Animator* animator = CharacterAnimator(self);
            if (animator == nullptr)
                return;
            LogCharacter(std::string("hasBoundPlayables ") + (Animator_get_hasBoundPlayables(animator) ? "True" : "False"));
            // The root stands at (0, -1, 0); Bone0 at the root, each bone 2/3 above the one before and
            // the tip 2/3 above the last. Bent, Bone1 and Bone2 turn 45 degrees about z each.
            const float length = 2.0f / 3.0f, diagonal = length * std::sqrt(0.5f);
            LogCharacterPoint("straight", Vector3{0.0f, 1.0f, 0.0f});
            LogCharacterPoint("bent", Vector3{-diagonal - length, -1.0f + length + diagonal, 0.0f});
        }

        void CharacterUpdate(CharacterScript* self)
        {
            if (++self->updates != 5)
                return;
            Animator* animator = CharacterAnimator(self);
            if (animator == nullptr)
                return;
            Animator_SetTrigger(animator, managed::StringNew("Bend"));
            LogCharacter("SetTrigger Bend");
        }

        void OnBendEvent(CharacterScript*, int32_t value) { LogCharacter("OnBendEvent(" + std::to_string(value) + ")"); }
    }

    void DeclareCharacterScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<CharacterScript>(image, "PlayerTests", "CharacterScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("updates", &CharacterScript::updates, kFieldPrivate);
        script.InstanceMethod<&CharacterStart>("Start", kMethodPrivate);
        script.InstanceMethod<&CharacterUpdate>("Update", kMethodPrivate);
        script.InstanceMethod<&OnBendEvent>("OnBendEvent", kMethodPrivate);
    }
}
