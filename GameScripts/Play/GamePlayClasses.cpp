/*
 * Registers the play library's script classes with the managed runtime, together with the engine
 * modules they use. One public function does the work behind a run-once flag: it registers the
 * base game scripts, then four engine modules, and finally hands the runtime a callback for the
 * script image. That callback receives the image and passes it to one declare function per script
 * file, in a fixed order. The two halves meet only through the function pointer, so a script
 * file's classes are reached through its line in the callback.
 */
#include "GameScripts/Play/GamePlayScripts.h"

#include "GameScripts/Game/GameScripts.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Pool/PoolExerciser.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/PlayerHudBinder.h"
#include "GameScripts/Play/Player/TutorialPlayerController.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/World/Presentation.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Track/HitZoneRelay.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackManager.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "GameScripts/Play/Damage/BurstShot.h"
#include "GameScripts/Play/Damage/DamageLatch.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Damage/DebugSpawner.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/HomingMissile.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Damage/RollingBomb.h"
#include "GameScripts/Play/Damage/ShockwaveField.h"

namespace
{
    // One line per file of the play library's scripts.
    void GamePlayDeclareClasses(managed::Image* image)
    {
        DeclareSpawnedObjectClasses(image);  // the pooled-object interface and base come before their users
        // The same image pointer goes through the whole list, and the calls run strictly top to
        // bottom. A line for a new script file therefore belongs below the lines for the classes
        // it builds on, and moving an existing line up can put a class ahead of its base.
        DeclareActorClasses(image);
        DeclarePrefabPoolClasses(image);
        DeclarePoolExerciserClasses(image);
        DeclareFollowerClasses(image);
        DeclareNumberPopupClasses(image);
        DeclareNamedSoundListClasses(image);
        DeclareControlSchemeClasses(image);
        DeclareTouchControlsClasses(image);
        DeclareInputHubClasses(image);
        DeclarePlayerStatsClasses(image);
        DeclareWeaponGunClasses(image);
        DeclareWeaponClasses(image);
        DeclarePlayerSkinClasses(image);
        DeclarePlayerControllerClasses(image);
        DeclareFlightEffectsClasses(image);
        DeclareEnemyClasses(image);
        DeclareEnemyBehaviourClasses(image);
        DeclareEnemyAtlasClasses(image);
        DeclareTrackSegmentClasses(image);
        DeclareSegmentChainClasses(image);
        DeclareTrackManagerClasses(image);
        DeclareHitZoneRelayClasses(image);
        DeclarePickupClasses(image);
        DeclareEffectControllerClasses(image);
        DeclareActiveItemsClasses(image);
        DeclareDamageRulesClasses(image);
        DeclareGrenadeClasses(image);
        DeclareBurstShotClasses(image);
        DeclareLaserBoltClasses(image);
        DeclareRollingBombClasses(image);
        DeclareDamageLatchClasses(image);
        DeclareHomingMissileClasses(image);
        DeclareShockwaveFieldClasses(image);
        DeclareDebugSpawnerClasses(image);
        DeclareTutorialPlayerControllerClasses(image);
        DeclarePlayerHudBinderClasses(image);
        DeclareEnemyCardClasses(image);
        DeclarePresentationClasses(image);
    }
}

// Can be called repeatedly: the first call does all the registration, and a second one finds the
// flag set and returns before reaching any of it.
void RegisterGamePlayScripts()
{
    // Function-local static, so the value outlives the call and is shared by all callers; it
    // starts false and nothing sets it back, which makes registration last for the life of the
    // process.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work rather than after it, so a call that came back here during the
    // registrations below would return at once instead of starting them again.
    s_Registered = true;
    RegisterGameScripts();  // the classes the play scripts derive from and call come first
    RegisterParticleSystemModuleImage();  // the pooled objects' effects
    RegisterAudioModuleImage();           // the actors' death sounds and the music tracks' clips
    RegisterAnimationModuleImage();       // the player's animators
    RegisterPhysicsModuleImage();         // the enemies' colliders and the dive's scan
    // Only the address of the declare function is passed, and this line is its sole use, since the
    // unnamed namespace hides it from other source files. It stays last so that the base scripts
    // and the four modules are registered before the play classes are offered.
    managed::RegisterImageContents("Assembly-CSharp.dll", &GamePlayDeclareClasses);
}
