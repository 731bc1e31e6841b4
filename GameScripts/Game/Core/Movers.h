#pragma once
// The game's small motion components, in "Assembly-CSharp.dll" (global namespace):
// - BackAndForthMover: shuttles its object between two marker transforms, one leg per travel time
//   of engine time, endlessly (the engine's time scale slows it; the game clock does not).
// - YawSpinner: turns its object about the world's vertical axis at 100 degrees a second of engine
//   time, starting from the world Euler angles it had at start.
// - Spinner: turns its object by a local and then a world angular velocity every frame.
// - PingPongMover: moves a transform (or a UI rectangle) from a start to an end point in a duration
//   of game or engine time, then back, or once when it does not loop.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class RectTransform;
}

namespace GameCore
{
    // The spinner's turn rate about world y, in degrees a second.
    inline constexpr float kYawSpinnerDegreesPerSecond = 100.0f;
}

class BackAndForthMover : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* pointA;
    VeltoEngine::Transform* pointB;
    float travelTime;  // seconds of one leg [8]
    bool towardsB;     // [true]
};
void BackAndForthMover_ctor(BackAndForthMover* self);
void BackAndForthMover_Start(BackAndForthMover* self);
managed::Object* BackAndForthMover_MoveLoop(BackAndForthMover* self);  // IEnumerator

class YawSpinner : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 angles;
};
void YawSpinner_Start(YawSpinner* self);
void YawSpinner_Update(YawSpinner* self);

class Spinner : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 worldAngularVelocity;
    VeltoEngine::Vector3 localAngularVelocity;
};
void Spinner_Update(Spinner* self);

class PingPongMover : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::RectTransform* rect;
    VeltoEngine::Transform* target;
    VeltoEngine::Vector3 startPoint;
    VeltoEngine::Vector3 endPoint;
    bool localSpace;
    bool useRect;
    bool gameTime;  // [true]
    bool loop;      // [true]
    float duration;  // [1]
    float pause;     // [1], not read
};
void PingPongMover_ctor(PingPongMover* self);
void PingPongMover_Start(PingPongMover* self);
void PingPongMover_Apply(PingPongMover* self, float t);
managed::Object* PingPongMover_Run(PingPongMover* self);  // IEnumerator

// The game clock's frame delta (the registered time scaler's); a scene without a time scaler runs
// its wobble spheres and game-time ping-pong movers on the engine's delta.
float GameMoversScaledDelta();

void DeclareMoverClasses(managed::Image* image);
