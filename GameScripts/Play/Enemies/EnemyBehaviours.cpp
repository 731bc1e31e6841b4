/*
 * Moves, turns and fires enemies through six interchangeable behaviours, each driven by Begin,
 * Step and Stop calls that are dispatched on the object's exact class. Begin stores the enemy and
 * starts coroutines on it; Step does the fixed-step work; Stop ends coroutines and attacks. Hover
 * and path flight live wholly in coroutines, swing wholly in Step, and the dive and the two
 * turrets use both. Movement reads its numbers from the enemy's shared stats, turrets read theirs
 * from a BehaviourSettings, and time comes from EnemyDelta and EnemyFixedDelta.
 */
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace ge = GameEnemies;
    using ve::Quaternion;
    using ve::Transform;
    using ve::Vector3;

    // Set by DeclareEnemyBehaviourInterface and read by DeclareEnemyBehaviourClasses, so the
    // interface has to be declared first. EnemyBehaviourInterface returns null until then.
    managed::Class* g_BehaviourInterface = nullptr;

    Vector3 BvAdd(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
    Vector3 BvSub(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
    Vector3 BvMul(Vector3 a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
    float BvSqr(Vector3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
    // Gives the zero vector for a length of 1e-5 or less instead of dividing by almost nothing, so
    // something already at its goal gets no direction and stays where it is.
    Vector3 BvNorm(Vector3 a)
    {
        const float length = std::sqrt(BvSqr(a));
        return length > 1e-5f ? BvMul(a, 1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
    }
    Vector3 BvPos(Transform* t) { return ve::Transform_get_position(t); }
    // The offsets and forward vectors passed in are world vectors. Translating in local space
    // would turn them once more by the enemy's own rotation.
    void BvTranslate(Transform* t, Vector3 by) { ve::Transform_Translate(t, by, int32_t(ve::Space::World)); }

    // A missing enemy gives empty text, so the warnings can be built without checking the enemy
    // first.
    std::string BvName(Enemy* enemy)
    {
        if (!pm::Exists(enemy))
            return std::string();
        char* utf8 = managed::StringToUtf8(ve::Object_get_name(ve::Component_get_gameObject(enemy)));
        std::string text(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return text;
    }
    // Warns once per behaviour that a part or the target is missing.
    void BvWarnMissing(bool& warned, Enemy* enemy)
    {
        if (!warned)
            LogTool_Log(ge::kMissingPartText + BvName(enemy), 4, 12);
        warned = true;
    }
    // Flight effects are optional: an enemy without the component is left as it is.
    void BvSetFlying(Enemy* enemy, bool on)
    {
        if (!pm::Exists(enemy))
            return;
        FlightEffects* effects = ve::Component_GetComponent<FlightEffects>(enemy);
        if (pm::Exists(effects))
            FlightEffects_SetFlying(effects, on);
    }
    // Takes the handle by reference and clears it, so a second stop does nothing. The routine is
    // stopped on the enemy because BvStart started it there, and Unity stops a coroutine only
    // through the component that runs it.
    void BvStop(Enemy* enemy, ve::Coroutine*& routine)
    {
        if (routine != nullptr && pm::Exists(enemy))
            ve::MonoBehaviour_StopCoroutine(enemy, routine);
        routine = nullptr;
    }
    ve::Coroutine* BvStart(Enemy* enemy, managed::Iterator routine) { return ve::MonoBehaviour_StartCoroutine(enemy, routine.Get()); }
    // Null when there is no director or no live player, so callers have to test the result before
    // using it.
    Transform* BvPlayerTransform()
    {
        GameDirector* director = GameDirector_Find();
        return director != nullptr && pm::Exists(director->player) ? ve::Component_get_transform(director->player) : nullptr;
    }
    size_t BvPathLength(managed::Array* path) { return managed::ArrayGetLengthOrZero(path); }
    // The guard to use before BvWaypoint, which does no range check of its own. A path of 3
    // accepts 0 to 2; the values 3 and -1, reached when a flight runs past either end, count as
    // outside.
    bool BvWithin(managed::Array* path, int32_t index) { return index >= 0 && size_t(index) < BvPathLength(path); }
    Transform* BvWaypoint(managed::Array* path, int32_t index)
    {
        // Needs an index that BvWithin accepts. An unset or destroyed waypoint comes back as a
        // plain null, so callers can compare pointers.
        auto* point = pm::RefAt<Transform>(path, size_t(index));
        return pm::Exists(point) ? point : nullptr;
    }
    float BvWorldSpeed()
    {
        GameDirector* director = GameDirector_Find();
        return director != nullptr ? director->worldSpeed : 0.0f;
    }
    // Without a director the answer is true, so the missing object does not hold a turret back;
    // otherwise IsBossPhase alone decides.
    bool BvIsRunning()
    {
        GameDirector* director = GameDirector_Find();
        return director == nullptr || director->IsBossPhase();
    }
}

// Frame time for the enemies' coroutines: the TimeScaler's enemy time if there is one, else
// Unity's own. Code that read Unity's time directly would ignore any scaling of enemy time; a
// delta of zero freezes the movement built on it.
float EnemyDelta()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    return pm::Exists(clock) ? TimeScaler_GetEnemyDeltaTime(clock) : ve::Time_get_deltaTime();
}
// The counterpart of EnemyDelta for work done in Step, with the same fallback.
float EnemyFixedDelta()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    return pm::Exists(clock) ? TimeScaler_GetEnemyFixedDeltaTime(clock) : ve::Time_get_fixedDeltaTime();
}

// ---- The classes ----
class HoverBehaviour : public managed::Object
{
public:
    Enemy* enemy;
    Transform* body;
    // Started only when stats->hover is set; without it the enemy simply keeps its height.
    ve::Coroutine* bobRoutine;
};

// Rocks one part around z, to about half of yawRange on either side of zero. Everything happens in
// Step, so there is no coroutine to stop.
class SwingBehaviour : public managed::Object
{
public:
    Transform* swingPart;
    BehaviourSettings* settings;
    // Degrees covered in the current leg, counted upward in both directions, so the turning test
    // needs no sign.
    float legTravel;
    bool swingPositive;
    Enemy* enemy;
    // Accumulated here instead of being read back from the transform, because Unity returns Euler
    // angles wrapped to 0 to 360 and a negative swing would be lost.
    float angle;
    bool warned;
};

// Flies the enemy along the waypoints. Its coroutines share speed: accelerating and decelerating
// write it, following reads it each frame, so following works the same during a ramp and at
// cruise.
class PathFlightBehaviour : public managed::Object
{
public:
    Enemy* enemy;
    Transform* body;
    managed::Array* path;
    int32_t waypointIndex;
    // Added to the height of each waypoint, so the goal lies this far off the marker itself.
    float waypointRaise;
    // flyOn and slowingDown tell FlightFollow what to do once the index has left the path. At most
    // one gets set; with neither set, following ends.
    bool flyOn;
    bool slowingDown;
    float speed;
    ve::Coroutine* accelerateRoutine;
    ve::Coroutine* followRoutine;
    ve::Coroutine* decelerateRoutine;
};

// Works in two phases. First a coroutine moves the enemy along the path while Step turns it and
// scans for an actor; once diving is set, Step alone steers and moves it.
class PathDiveBehaviour : public managed::Object
{
public:
    Enemy* enemy;
    managed::Array* path;
    int32_t waypointIndex;
    float waypointRaise;
    Transform* target;
    Transform* body;
    // Must not be zero, because DiveStep divides by it to get the roll goal. NewPathDiveBehaviour
    // sets it to 40.
    float maxYaw;
    float maxRoll;
    float yawGoal;
    float rollGoal;
    float yaw;
    float roll;
    // Set once by DiveScan and not cleared in this class. It ends DiveFollow and switches DiveStep
    // from scanning to steering.
    bool diving;
    ve::Coroutine* followRoutine;
};

// Turns one part, or a yaw and pitch pair, toward the target and fires while the target is within
// fireAngle. Step does the aiming; a repeating coroutine measures how the target moves so that the
// aim can lead it.
class AimTurretBehaviour : public managed::Object
{
public:
    Enemy* enemy;
    Transform* part;
    Transform* target;
    bool firing;
    BehaviourSettings* settings;
    // The target's movement over one sampleInterval, with the world's scroll added on z. It is not
    // a speed per second, which is why AimPoint divides by the interval.
    Vector3 targetDrift;
    float sampleInterval;
    Transform* yawPart;
    Transform* pitchPart;
    ve::Coroutine* sampleRoutine;
    bool warned;
};

// Swings its yaw from side to side in a coroutine, whatever the target does, while Step pitches
// toward the target and switches the attack with the enemy clock.
class SweepTurretBehaviour : public managed::Object
{
public:
    Enemy* enemy;
    Transform* part;
    Transform* target;
    bool firing;
    BehaviourSettings* settings;
    Transform* yawPart;
    Transform* pitchPart;
    ve::Coroutine* sweepRoutine;
    bool warned;
};

namespace
{
    // ---- Shared turret rules ----
    float BvEnemyFixed() { return EnemyFixedDelta(); }
    // Turns a part along the normalised Euler difference toward the direction.
    void BvTurn(Transform* part, Vector3 direction, float rate, bool wrapX)
    {
        // The direction becomes Euler angles first, so the turn is worked out per axis and not as
        // a single shortest rotation.
        Quaternion look = ve::Quaternion_LookRotationForward(direction);
        Vector3 goal = ve::Quaternion_get_eulerAngles(&look);
        Vector3 current = ve::Transform_get_eulerAngles(part);
        Vector3 d = BvSub(goal, current);
        // Takes the pitch the short way round: with a goal of 350 and a current angle of 0 the
        // difference of 350 becomes -10, so the part tips up 10 degrees instead of going nearly
        // full circle.
        if (wrapX && d.x > 180.0f)
            d.x = -(360.0f - d.x);
        // The difference is normalised, so rate is the total degrees per second over the three
        // axes, however far the goal is. A rate of 50 with a fixed delta of 0.02 turns 1 degree
        // per step.
        ve::Transform_set_eulerAngles(part, BvAdd(current, BvMul(BvNorm(d), rate * BvEnemyFixed())));
    }
    // Limits an angle from 0 to 360 to half of range on either side of zero, treating values above
    // 180 as negative. With a range of 60, 45 becomes 30, 320 becomes 330, and 350, which means
    // -10, stays.
    float BvClampAngle(float a, float range)
    {
        const float half = range * 0.5f;
        if (a < 180.0f && a > half)
            return half;
        if (a > 180.0f && a < 360.0f - half)
            return 360.0f - half;
        return a;
    }
    // Clamps the local angle, so the limit is measured from the part's parent and turns with the
    // enemy.
    void BvClampYaw(Transform* part, BehaviourSettings* s)
    {
        if (!s->clampAngles)
            return;
        Vector3 e = ve::Transform_get_localEulerAngles(part);
        e.y = BvClampAngle(e.y, s->yawRange);
        ve::Transform_set_localEulerAngles(part, e);
    }
    void BvClampPitch(Transform* part, BehaviourSettings* s)
    {
        if (!s->clampAngles)
            return;
        Vector3 e = ve::Transform_get_localEulerAngles(part);
        e.x = BvClampAngle(e.x, s->pitchRange);
        ve::Transform_set_localEulerAngles(part, e);
    }
    // Null for a missing enemy or weapon, an index outside the gun list or a destroyed gun, so
    // callers need just one test.
    WeaponGun* BvGun(Enemy* enemy, int32_t index)
    {
        if (!pm::Exists(enemy) || !pm::Exists(enemy->weapon))
            return nullptr;
        managed::ListObject* guns = enemy->weapon->guns;
        if (index < 0 || index >= pm::Count(guns))
            return nullptr;
        WeaponGun* gun = pm::At<WeaponGun*>(guns, index);
        return pm::Exists(gun) ? gun : nullptr;
    }
    // Writes a gun's sound key; a gun outside the weapon's list is skipped with a warning.
    void BvSetSoundKey(Enemy* enemy, int32_t index, const std::string& key, bool append)
    {
        WeaponGun* gun = BvGun(enemy, index);
        if (gun == nullptr)
        {
            LogTool_Log(ge::kNoGunText + std::to_string(index) + " on " + BvName(enemy), 4, 12);
            return;
        }
        std::string text = key;
        // Appending keeps the gun's present key in front of the new text; a gun without a key gets
        // the new text alone.
        if (append && gun->soundKey != nullptr)
        {
            char* utf8 = managed::StringToUtf8(gun->soundKey);
            text = std::string(utf8 != nullptr ? utf8 : "") + key;
            managed::FreeText(utf8);
        }
        gun->soundKey = managed::StringNew(text.c_str());
    }

    // ---- Hover ----
    managed::Iterator BvBob(HoverBehaviour* self)
    {
        // Each leg runs t from 0 to 1 between the two hover heights, and towardB swaps which is
        // start and which is goal. Heights are world heights, and x and z are read afresh each
        // frame so that other movement is kept.
        bool towardB = true;
        float t = 0.0f;
        float rate = 0.0f;
        bool startLeg = true;
        for (;;)
        {
            if (startLeg)
            {
                Enemy* enemy = self->enemy;
                // Health is looked at only when a leg starts, so an enemy that dies halfway
                // finishes that leg before the bobbing ends.
                if (!pm::Exists(enemy) || enemy->stats == nullptr || enemy->stats->health <= 0)
                {
                    // Ending here is the stop: the handle is dropped rather than stopped from within.
                    self->bobRoutine = nullptr;
                    co_return;
                }
                t = 0.0f;
                rate = 1.0f / enemy->stats->hoverLegTime;
                startLeg = false;
            }
            else
                t += EnemyDelta() * rate;
            // With heights 10 and 14, a leg time of 2 and frames of 0.5 seconds, t goes 0, 0.25,
            // 0.5, 0.75 and y goes 10, 11, 12, 13. At t = 1 the next leg takes over and places the
            // enemy at 14.
            if (t < 1.0f)
            {
                EnemyStats* stats = self->enemy->stats;
                Vector3 p = BvPos(self->body);
                const float from = towardB ? stats->hoverHeightA : stats->hoverHeightB;
                const float to = towardB ? stats->hoverHeightB : stats->hoverHeightA;
                ve::Transform_set_position(self->body, Vector3{p.x, from + (to - from) * ve::Mathf_Clamp01(t), p.z});
                co_yield ve::NewWaitForEndOfFrame();
            }
            else
            {
                // There is no yield here: the next leg starts in the same frame, and its t of 0
                // sets the exact end height.
                towardB = !towardB;
                startLeg = true;
            }
        }
    }
    void HoverBegin(HoverBehaviour* self, Enemy* enemy)
    {
        self->enemy = enemy;
        self->body = ve::Component_get_transform(enemy);
        if (enemy->stats != nullptr && enemy->stats->hover)
            self->bobRoutine = BvStart(enemy, BvBob(self));
        // Clears the flying state that a path flight switches on, whether or not the enemy bobs.
        BvSetFlying(enemy, false);
    }
    void HoverStep(HoverBehaviour* self) { (void)self; }
    void HoverStop(HoverBehaviour* self) { BvStop(self->enemy, self->bobRoutine); }

    // ---- Swing ----
    void SwingBegin(SwingBehaviour* self, Enemy* enemy)
    {
        self->enemy = enemy;
        // A mirrored enemy starts its swing the other way.
        self->swingPositive = !enemy->mirrored;
        // The part starts in the middle, so the first leg counts as half done. With a yawRange of
        // 60 it turns about 30 degrees, and each later leg turns about 60.
        self->legTravel = self->settings != nullptr ? self->settings->yawRange * 0.5f : 0.0f;
        self->angle = 0.0f;
        self->swingPart = self->settings != nullptr ? self->settings->part : nullptr;
        if (pm::Exists(self->swingPart))
            ve::Transform_set_localEulerAngles(self->swingPart, Vector3{0.0f, 0.0f, 0.0f});
    }
    void SwingStep(SwingBehaviour* self)
    {
        if (self->settings == nullptr || !pm::Exists(self->swingPart))
        {
            BvWarnMissing(self->warned, self->enemy);
            return;
        }
        const float step = self->settings->turnSpeed * EnemyFixedDelta();
        self->legTravel += step;
        self->angle += self->swingPositive ? step : -step;
        ve::Transform_set_eulerAngles(self->swingPart, Vector3{0.0f, 0.0f, self->angle});
        // With a yawRange of 60 and 1.8 degrees per step, the first leg goes from 30 to 60.6 in 17
        // steps and turns at 30.6 degrees. The next needs 34 steps and turns at -30.6, so the
        // swing stays even.
        if (self->legTravel > self->settings->yawRange)
        {
            self->swingPositive = !self->swingPositive;
            self->legTravel = 0.0f;
        }
    }
    void SwingStop(SwingBehaviour* self) { (void)self; }

    // ---- Path flight ----
    void FlightRotate(PathFlightBehaviour* self)
    {
        Transform* point = BvWithin(self->path, self->waypointIndex) ? BvWaypoint(self->path, self->waypointIndex) : nullptr;
        // Turns a twentieth of the remaining way toward the waypoint's rotation on each frame that
        // moves, so the turn eases out and the enemy takes on the marker's facing rather than its
        // direction of travel.
        if (point != nullptr)
            ve::Transform_set_rotation(self->body, ve::Quaternion_Slerp(ve::Transform_get_rotation(self->body), ve::Transform_get_rotation(point), 0.05f));
    }
    managed::Iterator FlightAccelerate(PathFlightBehaviour* self)
    {
        // Reaches cruise speed in two seconds of enemy time, since t grows by 0.5 per second.
        // Unity's Lerp clamps t, so a long last frame cannot push speed past cruiseSpeed.
        float t = 0.0f;
        for (;;)
        {
            t += 0.5f * EnemyDelta();
            self->speed = ve::Mathf_Lerp(0.0f, self->enemy->stats->cruiseSpeed, t);
            co_yield ve::NewWaitForEndOfFrame();
            if (t >= 1.0f)
                co_return;
        }
    }
    managed::Iterator FlightDecelerate(PathFlightBehaviour* self)
    {
        // Braking begins at the speed held now, so an enemy that leaves a short path below cruise
        // speed does not jump.
        const float start = self->speed;
        float t = 0.0f;
        while (t < 1.0f)
        {
            t += 0.5f * EnemyDelta();
            self->speed = ve::Mathf_Lerp(start, 0.0f, t);
            co_yield ve::NewWaitForEndOfFrame();
        }
        // Speed has to end at exactly zero, because FlightFollow compares it with 0 before it
        // hands over to hovering.
        self->speed = 0.0f;
    }
    // Moves toward the current waypoint's goal; true when the goal lies within this frame's step
    // (or the waypoint is missing: it is passed as if reached).
    bool FlightMove(PathFlightBehaviour* self, float dt)
    {
        // Reads the waypoint without a range check, so the caller must have tested the index with
        // BvWithin.
        Transform* point = BvWaypoint(self->path, self->waypointIndex);
        if (point == nullptr)
            return true;
        Vector3 goal = BvAdd(BvPos(point), Vector3{0.0f, self->waypointRaise, 0.0f});
        Vector3 offset = BvSub(goal, BvPos(self->body));
        const float step = self->speed * dt;
        // Compares the goal's distance with this frame's step. A goal within the step counts as
        // reached without moving onto it, which keeps the enemy from overshooting and jittering
        // around the point.
        if (BvSqr(offset) > step * step)
        {
            FlightRotate(self);
            BvTranslate(self->body, BvMul(BvNorm(offset), step));
            return false;
        }
        return true;
    }
    managed::Iterator FlightFollow(PathFlightBehaviour* self)
    {
        // Direction along the path, flipped at each end when loopPath is set.
        bool forward = true;
        for (;;)
        {
            if (BvWithin(self->path, self->waypointIndex))
            {
                const float dt = EnemyDelta();
                if (FlightMove(self, dt))
                {
                    self->waypointIndex += forward ? 1 : -1;
                    // Moves toward the next waypoint in the same frame, so the enemy does not
                    // stand still for a frame at each point. The result is ignored; a next point
                    // that is also within reach is handled on the next frame.
                    if (BvWithin(self->path, self->waypointIndex))
                        (void)FlightMove(self, dt);
                    else if (self->enemy->stats->loopPath)
                    {
                        // The index has just left the path, so after the flip it is stepped back
                        // inside. Three waypoints are visited as 0, 1, 2, then 3 turns back to 2,
                        // 1, 0, and -1 turns back to 0.
                        forward = !forward;
                        self->waypointIndex += forward ? 1 : -1;
                    }
                    else if (self->enemy->slowDownAfterPath)
                    {
                        // The index stays outside the path from here on, so the next pass goes to
                        // the slowing branch, which moves the enemy while FlightDecelerate lowers
                        // speed.
                        self->slowingDown = true;
                        self->decelerateRoutine = BvStart(self->enemy, FlightDecelerate(self));
                    }
                    else if (self->enemy->flyOnAfterPath)
                        self->flyOn = true;
                    else
                    {
                        // After this the loop yields once, finds the index outside the path with
                        // neither flag set, and leaves through the end of the routine.
                        Enemy_FallBackToHover(self->enemy);
                    }
                }
                co_yield ve::NewWaitForEndOfFrame();
                continue;
            }
            if (self->flyOn)
            {
                // Has no exit of its own: the enemy flies straight ahead until the coroutine is
                // stopped from outside, for instance by FlightStop.
                for (;;)
                {
                    BvTranslate(self->body, BvMul(ve::Transform_get_forward(self->body), self->speed * EnemyDelta()));
                    co_yield ve::NewWaitForEndOfFrame();
                }
            }
            if (self->slowingDown)
            {
                while (self->speed > 0.0f)
                {
                    BvTranslate(self->body, BvMul(ve::Transform_get_forward(self->body), self->speed * EnemyDelta()));
                    co_yield ve::NewWaitForEndOfFrame();
                }
                if (self->speed == 0.0f)
                {
                    Enemy_FallBackToHover(self->enemy);
                    co_return;
                }
            }
            break;
        }
        // Reached when nothing follows the path, and at once for an empty path, where index 0 is
        // already outside.
        BvSetFlying(self->enemy, false);
    }
    void FlightBegin(PathFlightBehaviour* self, Enemy* enemy)
    {
        self->speed = 0.0f;
        self->enemy = enemy;
        self->body = ve::Component_get_transform(enemy);
        self->path = enemy->stats->path;
        // Gaps are reported here, one warning per missing waypoint, because FlightMove later
        // passes them silently.
        for (size_t i = 0; i < BvPathLength(self->path); ++i)
            if (BvWaypoint(self->path, int32_t(i)) == nullptr)
                LogTool_Log(ge::kMissingWaypointText + BvName(enemy), 4, 12);
        self->waypointIndex = 0;
        BvSetFlying(enemy, true);
        // The fields above must be set before this, since Unity runs a coroutine up to its first
        // yield inside StartCoroutine, and both routines read enemy and speed or path at once.
        self->accelerateRoutine = BvStart(enemy, FlightAccelerate(self));
        self->followRoutine = BvStart(enemy, FlightFollow(self));
    }
    void FlightStep(PathFlightBehaviour* self) { (void)self; }
    void FlightStop(PathFlightBehaviour* self)
    {
        BvStop(self->enemy, self->accelerateRoutine);
        BvStop(self->enemy, self->followRoutine);
    }

    // ---- Path dive ----
    managed::Iterator DiveFollow(PathDiveBehaviour* self)
    {
        if (self->path == nullptr)
            co_return;
        bool forward = true;
        for (;;)
        {
            // Once the index has left the path or the dive has begun, the routine clears its own
            // handle and ends, so DiveStop has nothing left to stop.
            if (!BvWithin(self->path, self->waypointIndex) || self->diving)
            {
                self->followRoutine = nullptr;
                co_return;
            }
            // Uses stats->speed at full value from the first frame; there is no ramp like the one
            // in path flight.
            const float step = self->enemy->stats->speed * EnemyDelta();
            // Makes one step toward the current waypoint and returns true when that point is
            // reached or missing. It captures by reference, so the second call below sees the
            // advanced index.
            auto move = [&]() -> bool {
                Transform* point = BvWaypoint(self->path, self->waypointIndex);
                if (point == nullptr)
                    return true;
                Vector3 offset = BvSub(BvAdd(BvPos(point), Vector3{0.0f, self->waypointRaise, 0.0f}), BvPos(self->body));
                if (BvSqr(offset) > step * step)
                {
                    BvTranslate(self->body, BvMul(BvNorm(offset), step));
                    return false;
                }
                return true;
            };
            if (move())
            {
                self->waypointIndex += forward ? 1 : -1;
                if (BvWithin(self->path, self->waypointIndex))
                    (void)move();
                else if (self->enemy->stats->loopPath)
                {
                    // Turns back at the ends in the same way as FlightFollow.
                    forward = !forward;
                    self->waypointIndex += forward ? 1 : -1;
                }
                else
                    Enemy_FallBackToHover(self->enemy);
            }
            co_yield ve::NewWaitForEndOfFrame();
        }
    }
    void DiveBegin(PathDiveBehaviour* self, Enemy* enemy)
    {
        self->enemy = enemy;
        self->path = enemy->stats->path;
        self->body = ve::Component_get_transform(enemy);
        self->target = BvPlayerTransform();
        if (self->target != nullptr)
            LogTool_LogPlain("Enemy dive: target " + BvName(enemy));
        self->waypointIndex = 0;
        // Comes last, because DiveFollow reads path, body and the index as soon as it is started.
        self->followRoutine = BvStart(enemy, DiveFollow(self));
    }
    void DiveScan(PathDiveBehaviour* self)
    {
        // Without a target there is nothing to scan toward.
        if (!pm::Exists(self->target))
            return;
        Vector3 forward4 = BvMul(ve::Transform_get_forward(self->body), 4.0f);
        // The ray starts 4 units in front of the enemy's position rather than at its centre.
        Vector3 origin = BvAdd(BvPos(self->body), forward4);
        Vector3 direction = BvAdd(BvSub(BvPos(self->target), BvPos(self->body)), forward4);
        ve::RaycastHit hit{};
        if (!ve::Physics_Raycast(origin, direction, &hit))
            return;
        ve::Collider* collider = ve::RaycastHit_get_collider(&hit);
        if (!pm::Exists(collider))
            return;
        ve::GameObject* object = ve::Component_get_gameObject(collider);
        // The collider may sit on a child of the actor, so the parents are searched when its own
        // object has none. Hitting any Actor starts the dive, not just the player.
        Actor* actor = ve::GameObject_GetComponent<Actor>(object);
        if (!pm::Exists(actor))
            actor = ve::GameObject_GetComponentInParent<Actor>(object);
        if (!pm::Exists(actor))
            return;
        self->diving = true;
        // The path coroutine has to stop here, or it and DiveStep could both move the enemy in the
        // same frame.
        BvStop(self->enemy, self->followRoutine);
        // Doubles the speed in the enemy's own stats, and it stays doubled. It happens once per
        // dive, since DiveStep scans only while diving is false.
        self->enemy->stats->speed *= 2.0f;
    }
    void DiveStep(PathDiveBehaviour* self)
    {
        const float dt = EnemyFixedDelta();
        if (!self->diving)
        {
            Transform* point = BvWithin(self->path, self->waypointIndex) ? BvWaypoint(self->path, self->waypointIndex) : nullptr;
            // On the path the position belongs to DiveFollow; only the rotation is eased here, at
            // 3 times the fixed delta.
            if (point != nullptr)
                ve::Transform_set_rotation(self->body, ve::Quaternion_Slerp(ve::Transform_get_rotation(self->body), ve::Transform_get_rotation(point), 3.0f * dt));
            DiveScan(self);
            return;
        }
        if (pm::Exists(self->target))
        {
            Vector3 n = BvNorm(BvSub(BvPos(self->target), BvPos(self->body)));
            // The sideways part of the direction sets the yaw goal, at full yaw from 0.5 upward.
            // With maxYaw 40 and n.x 0.25 the goal is -20, and with maxRoll 25 the roll goal is
            // then 12.5.
            self->yawGoal = ve::Mathf_Clamp(-self->maxYaw * 2.0f * n.x, -self->maxYaw, self->maxYaw);
            // Yaw follows its goal by at most 30 degrees per second and roll by at most 16, so the
            // enemy banks gradually even when the target jumps sideways.
            self->yaw += ve::Mathf_Clamp(self->yawGoal - self->yaw, -30.0f * dt, 30.0f * dt);
            self->rollGoal = -(self->yawGoal / self->maxYaw) * self->maxRoll;
            self->roll += ve::Mathf_Clamp(self->rollGoal - self->roll, -16.0f * dt, 16.0f * dt);
            // The extra 180 turns the enemy to face against the world's forward axis, so yaw and
            // roll are offsets from that heading. The easing comes on top of the limits above.
            Vector3 e = ve::Vector3_Lerp(ve::Transform_get_localEulerAngles(self->body), Vector3{0.0f, self->yaw + 180.0f, self->roll}, 0.6f * dt);
            ve::Transform_set_localEulerAngles(self->body, Vector3{0.0f, e.y, e.z});
        }
        Vector3 f = ve::Transform_get_forward(self->body);
        // Height is dropped from the forward vector, so the dive stays level. Without a target the
        // steering is skipped and the enemy keeps flying straight on.
        BvTranslate(self->body, BvMul(Vector3{f.x, 0.0f, f.z}, self->enemy->stats->speed * dt));
    }
    void DiveStop(PathDiveBehaviour* self) { BvStop(self->enemy, self->followRoutine); }

    // ---- Aiming turret ----
    Vector3 AimPoint(AimTurretBehaviour* self, Transform* from)
    {
        Vector3 target = BvPos(self->target);
        if (!self->settings->leadTarget)
            return target;
        const float distance = std::sqrt(BvSqr(BvSub(target, BvPos(from))));
        // Flight time divided by the sample interval tells how many measured drifts to look ahead.
        // At distance 100 with projectile speed 150 and world speed 50 the shot takes 0.5 seconds;
        // with an interval of 0.5 that is exactly one drift.
        const float scale = distance / (self->settings->projectileSpeed + BvWorldSpeed()) / self->sampleInterval;
        Vector3 p = BvAdd(target, BvMul(self->targetDrift, scale));
        // Only x and z are led; the height stays the target's present one, so a jump is not
        // projected onward.
        return Vector3{p.x, target.y, p.z};
    }
    managed::Object* AimSampleRoutine(AimTurretBehaviour* self);
    managed::Iterator AimSample(AimTurretBehaviour* self)
    {
        float scroll = 0.0f;
        // The start position is taken when the routine begins, so the target has to be found
        // before this is started.
        Vector3 start = pm::Exists(self->target) ? BvPos(self->target) : Vector3{0.0f, 0.0f, 0.0f};
        float remaining = self->sampleInterval;
        co_yield ve::NewWaitForEndOfFrame();
        for (;;)
        {
            const float dt = EnemyDelta();
            // Sums how far the world has scrolled during the interval, so that the drift includes
            // forward motion that the target's own position does not show.
            scroll += BvWorldSpeed() * dt;
            remaining -= dt;
            if (remaining <= 0.0f)
                break;
            co_yield ve::NewWaitForEndOfFrame();
        }
        // If the target is gone, the last measured drift is kept.
        if (pm::Exists(self->target))
            self->targetDrift = BvAdd(BvSub(BvPos(self->target), start), Vector3{0.0f, 0.0f, scroll});
        // A new measurement follows (its own coroutine; this one ends).
        self->sampleRoutine = ve::MonoBehaviour_StartCoroutine(self->enemy, AimSampleRoutine(self));
    }
    managed::Object* AimSampleRoutine(AimTurretBehaviour* self) { return AimSample(self).Get(); }
    void AimOnePart(AimTurretBehaviour* self)
    {
        // One part does both axes, so it is turned once and then limited in yaw and pitch
        // separately.
        BvTurn(self->part, BvSub(AimPoint(self, self->part), BvPos(self->part)), self->settings->turnSpeed, true);
        BvClampYaw(self->part, self->settings);
        BvClampPitch(self->part, self->settings);
    }
    void AimTwoPart(AimTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        BvTurn(self->yawPart, BvSub(AimPoint(self, self->yawPart), BvPos(self->yawPart)), s->turnSpeed, false);
        // Only yaw is kept on this part. Pitch and roll are cleared because BvTurn changes all
        // three angles and the pitch belongs to the other part.
        ve::Transform_set_localEulerAngles(self->yawPart, Vector3{0.0f, ve::Transform_get_localEulerAngles(self->yawPart).y, 0.0f});
        Vector3 direction = s->leadTarget ? BvSub(AimPoint(self, self->pitchPart), BvPos(self->pitchPart)) : BvSub(BvPos(self->target), BvPos(self->yawPart));
        // The pitch part turns at half the yaw part's rate.
        BvTurn(self->pitchPart, direction, s->turnSpeed * 0.5f, true);
        ve::Transform_set_localEulerAngles(self->pitchPart, Vector3{ve::Transform_get_localEulerAngles(self->pitchPart).x, 0.0f, 0.0f});
        // The limits come after the unwanted axes are cleared, so they apply to the final local
        // angles.
        BvClampYaw(self->yawPart, s);
        BvClampPitch(self->pitchPart, s);
    }
    void AimFireByAngle(AimTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        // While the run does not allow it or the enemy clock stands still, the attack is stopped
        // on every step. firing is cleared too, so that the angle test can start it again later.
        if (!BvIsRunning() || EnemyDelta() == 0.0f)
        {
            self->firing = false;
            Enemy_StopAttack(self->enemy, s->attackKind, s->gunIndex);
            return;
        }
        Vector3 t = BvPos(self->target);
        Vector3 p = BvPos(self->part);
        // The height difference is taken out of the target direction, so a target straight ahead
        // but higher or lower does not count as far off to the side.
        const float angle = ve::Vector3_Angle(Vector3{t.x - p.x, 0.0f, t.z - p.z}, ve::Transform_get_forward(self->part));
        // Start and stop are sent only when the state changes. An angle exactly equal to fireAngle
        // changes nothing.
        if (self->firing && angle > s->fireAngle)
        {
            self->firing = false;
            Enemy_StopAttack(self->enemy, s->attackKind, s->gunIndex);
        }
        else if (!self->firing && angle < s->fireAngle)
        {
            self->firing = true;
            Enemy_StartAttack(self->enemy, s->attackKind, s->gunIndex);
        }
    }
    void AimBegin(AimTurretBehaviour* self, Enemy* enemy)
    {
        BehaviourSettings* s = self->settings;
        self->part = s->part;
        self->yawPart = s->yawPart;
        self->pitchPart = s->pitchPart;
        self->enemy = enemy;
        self->target = BvPlayerTransform();
        // Without a player from the director the scene is searched by tag. If that fails too,
        // target stays null and AimStep warns once instead of aiming.
        if (self->target == nullptr)
        {
            ve::GameObject* tagged = ve::GameObject_FindGameObjectWithTag(managed::StringNew(ge::kPlayerTag));
            if (pm::Exists(tagged))
                self->target = ve::GameObject_get_transform(tagged);
        }
        // Started after the target lookup, because AimSample reads the target's position straight
        // away.
        self->sampleRoutine = BvStart(enemy, AimSample(self));
        if (s->armed)
        {
            self->firing = true;
            Enemy_StartAttack(enemy, s->attackKind, s->gunIndex);
            // Only attack kind 0 gets the aim sound; it replaces the gun's key and keeps nothing
            // of it.
            if (s->attackKind == 0)
                BvSetSoundKey(enemy, s->gunIndex, ge::kAimSoundKey, false);
        }
    }
    void AimStep(AimTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        // The base part is needed even for two-part aiming, because AimFireByAngle measures from
        // it.
        const bool parts = pm::Exists(self->part) && (!s->twoPartAim || (pm::Exists(self->yawPart) && pm::Exists(self->pitchPart)));
        if (!parts || !pm::Exists(self->target))
        {
            BvWarnMissing(self->warned, self->enemy);
            return;
        }
        // The turret is given up once the part or the enemy itself is less than this distance
        // ahead of the target along z, since the world scrolls enemies toward and past the player.
        const float limit = BvPos(self->target).z + ge::kTurretClearDistance;
        if (BvPos(self->part).z < limit || (pm::Exists(self->enemy) && BvPos(ve::Component_get_transform(self->enemy)).z < limit))
            Enemy_ClearBehaviour(self->enemy, self);
        // firing keeps the aim moving on the step in which the run stops allowing it, before
        // AimFireByAngle below clears the flag.
        if (s->armed && (BvIsRunning() || self->firing))
        {
            if (s->twoPartAim)
                AimTwoPart(self);
            else
                AimOnePart(self);
        }
        AimFireByAngle(self);
    }
    // Ends the measuring before the attack. settings is read without a check, so the behaviour
    // must have been created with one.
    void AimStop(AimTurretBehaviour* self)
    {
        BvStop(self->enemy, self->sampleRoutine);
        Enemy_StopAttack(self->enemy, self->settings->attackKind, self->settings->gunIndex);
    }

    // ---- Sweeping turret ----
    managed::Iterator SweepRun(SweepTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        // The part is chosen once, at the start; later changes to twoPartAim do not affect a
        // running sweep.
        Transform* swept = s->twoPartAim ? self->yawPart : self->part;
        if (!pm::Exists(swept))
            co_return;
        const float half = s->yawRange * 0.5f;
        bool negative = false;
        Vector3 e = ve::Transform_get_eulerAngles(swept);
        // Picks the starting side at random, with about even chances. With a yawRange of 60 the
        // part starts at a world yaw of 210 and turns negative, or at 150 and turns positive.
        if (ve::Random_Range(0.0f, 2.0f) > 1.0f)
        {
            ve::Transform_set_eulerAngles(swept, Vector3{e.x, 180.0f + half, e.z});
            negative = true;
        }
        else
            ve::Transform_set_eulerAngles(swept, Vector3{e.x, 180.0f - half, e.z});
        float remaining = s->yawRange;
        for (;;)
        {
            while (remaining > 0.0f)
            {
                // The sweep runs at 0.3 of turnSpeed: a speed of 50 gives 15 degrees per second,
                // so a leg of 60 degrees takes four seconds. With the enemy clock at zero the step
                // is zero and the leg waits.
                float step = s->turnSpeed * EnemyDelta() * 0.3f;
                if (negative)
                    step = -step;
                ve::Transform_Rotate(swept, BvMul(ve::Transform_get_up(swept), step), int32_t(ve::Space::World));
                const float y = ve::Transform_get_localEulerAngles(swept).y;
                // Besides the degrees used up, a leg also ends when the local yaw passes its edge.
                // For a range of 60 that is 30 to 180 on the positive way and 180 to 330 on the
                // negative way.
                if (y > half && y < 180.0f && !negative)
                    remaining = 0.0f;
                else if (y > 180.0f && y < 360.0f - half && negative)
                    remaining = 0.0f;
                remaining -= std::fabs(step);
                co_yield ve::NewWaitForEndOfFrame();
            }
            // This yield lies outside the leg, so with a yawRange of zero, where the inner loop
            // never runs, the routine still gives up the frame instead of looping forever.
            co_yield ve::NewWaitForEndOfFrame();
            negative = !negative;
            remaining = s->yawRange;
        }
    }
    void SweepAim(SweepTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        // Without a target the turret sweeps but does not pitch.
        if (!pm::Exists(self->target))
            return;
        Transform* part = s->twoPartAim ? self->pitchPart : self->part;
        if (!pm::Exists(part))
        {
            BvWarnMissing(self->warned, self->enemy);
            return;
        }
        BvTurn(part, BvSub(BvPos(self->target), BvPos(part)), s->turnSpeed, true);
        Vector3 e = ve::Transform_get_localEulerAngles(part);
        // Roll is cleared in both cases. A single part keeps its yaw, because the sweep coroutine
        // turns that same part.
        ve::Transform_set_localEulerAngles(part, s->twoPartAim ? Vector3{e.x, 0.0f, 0.0f} : Vector3{e.x, e.y, 0.0f});
        BvClampPitch(part, s);
    }
    void SweepBegin(SweepTurretBehaviour* self, Enemy* enemy)
    {
        BehaviourSettings* s = self->settings;
        self->part = s->part;
        self->yawPart = s->yawPart;
        self->pitchPart = s->pitchPart;
        self->enemy = enemy;
        // Comes after the parts are stored, since SweepRun picks and places its part as soon as it
        // is started.
        self->sweepRoutine = BvStart(enemy, SweepRun(self));
        self->target = BvPlayerTransform();
        if (s->armed)
        {
            self->firing = true;
            // The key, made of the attack kind, a separator and the gun index, is in place before
            // the attack starts. For kind 0 a suffix is then appended to whatever key the gun
            // holds.
            BvSetSoundKey(enemy, s->gunIndex, std::to_string(s->attackKind) + ge::kSweepSoundSeparator + std::to_string(s->gunIndex), false);
            Enemy_StartAttack(enemy, s->attackKind, s->gunIndex);
            if (s->attackKind == 0)
                BvSetSoundKey(enemy, s->gunIndex, ge::kSweepSoundSuffix, true);
        }
    }
    void SweepStep(SweepTurretBehaviour* self)
    {
        BehaviourSettings* s = self->settings;
        // Measured from the enemy alone, not from the part as well, unlike the aiming turret.
        if (pm::Exists(self->target) && BvPos(ve::Component_get_transform(self->enemy)).z < BvPos(self->target).z + ge::kTurretClearDistance)
            Enemy_ClearBehaviour(self->enemy, self);
        const float dt = EnemyFixedDelta();
        // A fixed delta of zero means the enemy clock stands still, which ends the attack; the
        // first step with a nonzero delta starts it again. SweepAim still runs, but turns nothing
        // at a zero delta.
        if (self->firing && dt == 0.0f)
        {
            self->firing = false;
            Enemy_StopAttack(self->enemy, s->attackKind, s->gunIndex);
            SweepAim(self);
            return;
        }
        if (dt != 0.0f)
        {
            self->firing = true;
            Enemy_StartAttack(self->enemy, s->attackKind, s->gunIndex);
        }
        SweepAim(self);
    }
    // Stops the yaw movement where it is, without turning the part back, and then ends the attack.
    void SweepStop(SweepTurretBehaviour* self)
    {
        BvStop(self->enemy, self->sweepRoutine);
        Enemy_StopAttack(self->enemy, self->settings->attackKind, self->settings->gunIndex);
    }

    template <class T>
    T* BvNew()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }
    // Compares the exact class, so an object of a derived class does not match. The object must
    // not be null, which is why EnemyBehaviour_ClassName tests for that first.
    template <class T>
    bool BvIs(managed::Object* object)
    {
        return managed::ObjectGetClass(object) == managed::ClassOf<T>();
    }
}

managed::Class* EnemyBehaviourInterface() { return g_BehaviourInterface; }

managed::Object* NewHoverBehaviour() { return BvNew<HoverBehaviour>(); }
managed::Object* NewPathFlightBehaviour()
{
    auto* b = BvNew<PathFlightBehaviour>();
    // Set at creation and not in Begin, so beginning the same behaviour again keeps the value.
    b->waypointRaise = ge::kWaypointRaise;
    return b;
}
managed::Object* NewPathDiveBehaviour()
{
    auto* b = BvNew<PathDiveBehaviour>();
    b->waypointRaise = ge::kWaypointRaise;
    b->maxYaw = 40.0f;
    b->maxRoll = 25.0f;
    return b;
}
// settings must not be null: AimBegin, AimStep and AimStop read it without a check.
managed::Object* NewAimTurretBehaviour(BehaviourSettings* settings)
{
    auto* b = BvNew<AimTurretBehaviour>();
    b->settings = settings;
    // Seconds between two measurements of the target's movement. It must stay above zero, since
    // AimPoint divides by it.
    b->sampleInterval = 0.5f;
    return b;
}
// Needs settings as well, because the sweep reads them unchecked from Begin to Stop.
managed::Object* NewSweepTurretBehaviour(BehaviourSettings* settings)
{
    auto* b = BvNew<SweepTurretBehaviour>();
    b->settings = settings;
    return b;
}
// Here null settings are tolerated: SwingBegin falls back to no part, and SwingStep warns once and
// does nothing.
managed::Object* NewSwingBehaviour(BehaviourSettings* settings)
{
    auto* b = BvNew<SwingBehaviour>();
    b->settings = settings;
    return b;
}

// An object of a class not listed is ignored without a warning. A new behaviour therefore needs a
// branch here, in Step, Stop and ClassName, and its own declaration below.
void EnemyBehaviour_Begin(managed::Object* b, Enemy* enemy)
{
    if (BvIs<HoverBehaviour>(b))
        HoverBegin(static_cast<HoverBehaviour*>(b), enemy);
    else if (BvIs<SwingBehaviour>(b))
        SwingBegin(static_cast<SwingBehaviour*>(b), enemy);
    else if (BvIs<PathFlightBehaviour>(b))
        FlightBegin(static_cast<PathFlightBehaviour*>(b), enemy);
    else if (BvIs<PathDiveBehaviour>(b))
        DiveBegin(static_cast<PathDiveBehaviour*>(b), enemy);
    else if (BvIs<AimTurretBehaviour>(b))
        AimBegin(static_cast<AimTurretBehaviour*>(b), enemy);
    else if (BvIs<SweepTurretBehaviour>(b))
        SweepBegin(static_cast<SweepTurretBehaviour*>(b), enemy);
}
// Meant for the fixed step, since the Step functions that do work take their time from
// EnemyFixedDelta. Begin must have run before, because they use the enemy or part stored there.
void EnemyBehaviour_Step(managed::Object* b)
{
    if (BvIs<HoverBehaviour>(b))
        HoverStep(static_cast<HoverBehaviour*>(b));
    else if (BvIs<SwingBehaviour>(b))
        SwingStep(static_cast<SwingBehaviour*>(b));
    else if (BvIs<PathFlightBehaviour>(b))
        FlightStep(static_cast<PathFlightBehaviour*>(b));
    else if (BvIs<PathDiveBehaviour>(b))
        DiveStep(static_cast<PathDiveBehaviour*>(b));
    else if (BvIs<AimTurretBehaviour>(b))
        AimStep(static_cast<AimTurretBehaviour*>(b));
    else if (BvIs<SweepTurretBehaviour>(b))
        SweepStep(static_cast<SweepTurretBehaviour*>(b));
}
// Stop leaves the behaviour object and its fields in place, apart from the cleared coroutine
// handles.
void EnemyBehaviour_Stop(managed::Object* b)
{
    if (BvIs<HoverBehaviour>(b))
        HoverStop(static_cast<HoverBehaviour*>(b));
    else if (BvIs<SwingBehaviour>(b))
        SwingStop(static_cast<SwingBehaviour*>(b));
    else if (BvIs<PathFlightBehaviour>(b))
        FlightStop(static_cast<PathFlightBehaviour*>(b));
    else if (BvIs<PathDiveBehaviour>(b))
        DiveStop(static_cast<PathDiveBehaviour*>(b));
    else if (BvIs<AimTurretBehaviour>(b))
        AimStop(static_cast<AimTurretBehaviour*>(b));
    else if (BvIs<SweepTurretBehaviour>(b))
        SweepStop(static_cast<SweepTurretBehaviour*>(b));
}
// Returns literals, so the caller does not free them. Null and an unknown class both give an empty
// text.
const char* EnemyBehaviour_ClassName(managed::Object* b)
{
    if (b == nullptr)
        return "";
    if (BvIs<HoverBehaviour>(b))
        return "HoverBehaviour";
    if (BvIs<SwingBehaviour>(b))
        return "SwingBehaviour";
    if (BvIs<PathFlightBehaviour>(b))
        return "PathFlightBehaviour";
    if (BvIs<PathDiveBehaviour>(b))
        return "PathDiveBehaviour";
    if (BvIs<AimTurretBehaviour>(b))
        return "AimTurretBehaviour";
    if (BvIs<SweepTurretBehaviour>(b))
        return "SweepTurretBehaviour";
    return "";
}

// Needs the enemy's class because Begin takes an enemy as its parameter. It is separate from the
// class declarations below, which rely on the interface stored here.
void DeclareEnemyBehaviourInterface(managed::Image* image, managed::Class* enemyClass)
{
    using namespace managed;
    const TypeRef voidType{GetCoreClass("System", "Void")};
    auto behaviour = DeclareInterface(image, "", "EnemyBehaviour");
    g_BehaviourInterface = behaviour.Get();
    behaviour.AbstractMethod("Begin", {TypeRef{enemyClass}}, voidType);
    behaviour.AbstractMethod("Step", {}, voidType);
    behaviour.AbstractMethod("Stop", {}, voidType);
}

void DeclareEnemyBehaviourClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // The behaviours' fields are runtime state filled by Begin and the New functions, so they are
    // kept private and out of serialization.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto hover = DeclareClass<HoverBehaviour>(image, "", "HoverBehaviour");
    hover.Implements(g_BehaviourInterface);
    hover.Field("enemy", &HoverBehaviour::enemy, kState);
    hover.Field("body", &HoverBehaviour::body, kState);
    hover.Field("bobRoutine", &HoverBehaviour::bobRoutine, kState);
    // The method names have to match the interface's Begin, Step and Stop.
    hover.InstanceMethod<&HoverBegin>("Begin", kVirtual);
    hover.InstanceMethod<&HoverStep>("Step", kVirtual);
    hover.InstanceMethod<&HoverStop>("Stop", kVirtual);

    auto swing = DeclareClass<SwingBehaviour>(image, "", "SwingBehaviour");
    swing.Implements(g_BehaviourInterface);
    swing.Field("swingPart", &SwingBehaviour::swingPart, kState);
    swing.Field("settings", &SwingBehaviour::settings, kState);
    swing.Field("legTravel", &SwingBehaviour::legTravel, kState);
    swing.Field("swingPositive", &SwingBehaviour::swingPositive, kState);
    swing.Field("enemy", &SwingBehaviour::enemy, kState);
    swing.Field("angle", &SwingBehaviour::angle, kState);
    swing.Field("warned", &SwingBehaviour::warned, kState);
    swing.InstanceMethod<&SwingBegin>("Begin", kVirtual);
    swing.InstanceMethod<&SwingStep>("Step", kVirtual);
    swing.InstanceMethod<&SwingStop>("Stop", kVirtual);

    auto flight = DeclareClass<PathFlightBehaviour>(image, "", "PathFlightBehaviour");
    flight.Implements(g_BehaviourInterface);
    flight.Field("enemy", &PathFlightBehaviour::enemy, kState);
    flight.Field("body", &PathFlightBehaviour::body, kState);
    // The path's type is given explicitly, because the field's C++ type does not say that the
    // array holds Transforms.
    flight.FieldOf("path", &PathFlightBehaviour::path, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)}, kState);
    flight.Field("waypointIndex", &PathFlightBehaviour::waypointIndex, kState);
    flight.Field("waypointRaise", &PathFlightBehaviour::waypointRaise, kState);
    flight.Field("flyOn", &PathFlightBehaviour::flyOn, kState);
    flight.Field("slowingDown", &PathFlightBehaviour::slowingDown, kState);
    flight.Field("speed", &PathFlightBehaviour::speed, kState);
    flight.Field("accelerateRoutine", &PathFlightBehaviour::accelerateRoutine, kState);
    flight.Field("followRoutine", &PathFlightBehaviour::followRoutine, kState);
    flight.Field("decelerateRoutine", &PathFlightBehaviour::decelerateRoutine, kState);
    flight.InstanceMethod<&FlightBegin>("Begin", kVirtual);
    flight.InstanceMethod<&FlightStep>("Step", kVirtual);
    flight.InstanceMethod<&FlightStop>("Stop", kVirtual);

    auto dive = DeclareClass<PathDiveBehaviour>(image, "", "PathDiveBehaviour");
    dive.Implements(g_BehaviourInterface);
    dive.Field("enemy", &PathDiveBehaviour::enemy, kState);
    dive.FieldOf("path", &PathDiveBehaviour::path, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)}, kState);
    dive.Field("waypointIndex", &PathDiveBehaviour::waypointIndex, kState);
    dive.Field("waypointRaise", &PathDiveBehaviour::waypointRaise, kState);
    dive.Field("target", &PathDiveBehaviour::target, kState);
    dive.Field("body", &PathDiveBehaviour::body, kState);
    dive.Field("maxYaw", &PathDiveBehaviour::maxYaw, kState);
    dive.Field("maxRoll", &PathDiveBehaviour::maxRoll, kState);
    dive.Field("yawGoal", &PathDiveBehaviour::yawGoal, kState);
    dive.Field("rollGoal", &PathDiveBehaviour::rollGoal, kState);
    dive.Field("yaw", &PathDiveBehaviour::yaw, kState);
    dive.Field("roll", &PathDiveBehaviour::roll, kState);
    dive.Field("diving", &PathDiveBehaviour::diving, kState);
    dive.Field("followRoutine", &PathDiveBehaviour::followRoutine, kState);
    // DiveFollow and DiveScan are not registered; they are reached only through these three
    // methods.
    dive.InstanceMethod<&DiveBegin>("Begin", kVirtual);
    dive.InstanceMethod<&DiveStep>("Step", kVirtual);
    dive.InstanceMethod<&DiveStop>("Stop", kVirtual);

    auto aim = DeclareClass<AimTurretBehaviour>(image, "", "AimTurretBehaviour");
    aim.Implements(g_BehaviourInterface);
    aim.Field("enemy", &AimTurretBehaviour::enemy, kState);
    aim.Field("part", &AimTurretBehaviour::part, kState);
    aim.Field("target", &AimTurretBehaviour::target, kState);
    aim.Field("firing", &AimTurretBehaviour::firing, kState);
    aim.Field("settings", &AimTurretBehaviour::settings, kState);
    aim.Field("targetDrift", &AimTurretBehaviour::targetDrift, kState);
    aim.Field("sampleInterval", &AimTurretBehaviour::sampleInterval, kState);
    aim.Field("yawPart", &AimTurretBehaviour::yawPart, kState);
    aim.Field("pitchPart", &AimTurretBehaviour::pitchPart, kState);
    aim.Field("sampleRoutine", &AimTurretBehaviour::sampleRoutine, kState);
    aim.Field("warned", &AimTurretBehaviour::warned, kState);
    aim.InstanceMethod<&AimBegin>("Begin", kVirtual);
    aim.InstanceMethod<&AimStep>("Step", kVirtual);
    aim.InstanceMethod<&AimStop>("Stop", kVirtual);

    auto sweep = DeclareClass<SweepTurretBehaviour>(image, "", "SweepTurretBehaviour");
    sweep.Implements(g_BehaviourInterface);
    sweep.Field("enemy", &SweepTurretBehaviour::enemy, kState);
    sweep.Field("part", &SweepTurretBehaviour::part, kState);
    sweep.Field("target", &SweepTurretBehaviour::target, kState);
    sweep.Field("firing", &SweepTurretBehaviour::firing, kState);
    sweep.Field("settings", &SweepTurretBehaviour::settings, kState);
    sweep.Field("yawPart", &SweepTurretBehaviour::yawPart, kState);
    sweep.Field("pitchPart", &SweepTurretBehaviour::pitchPart, kState);
    sweep.Field("sweepRoutine", &SweepTurretBehaviour::sweepRoutine, kState);
    sweep.Field("warned", &SweepTurretBehaviour::warned, kState);
    sweep.InstanceMethod<&SweepBegin>("Begin", kVirtual);
    sweep.InstanceMethod<&SweepStep>("Step", kVirtual);
    sweep.InstanceMethod<&SweepStop>("Stop", kVirtual);
}
