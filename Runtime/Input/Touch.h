#pragma once
// One touch as the shell's touch tracker publishes it, laid out as the managed value type that
// scripts receive byte for byte (68 bytes).
#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

enum TouchType : int32_t
{
    kTouchDirect = 0,
    kTouchIndirect = 1,
    kTouchStylus = 2,
};

struct Touch
{
    int32_t fingerId = 0;
    float positionX = 0, positionY = 0;        // screen pixels, origin at the bottom left
    float rawPositionX = 0, rawPositionY = 0;
    float deltaX = 0, deltaY = 0;
    float deltaTime = 0;
    int32_t tapCount = 0;
    int32_t phase = kTouchBegan;
    int32_t type = kTouchDirect;
    float pressure = 1;
    float maximumPossiblePressure = 1;
    float radius = 0;
    float radiusVariance = 0;
    float altitudeAngle = 0;
    float azimuthAngle = 0;
};
static_assert(sizeof(Touch) == 68, "the managed touch record is 68 bytes");
