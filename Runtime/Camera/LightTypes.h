#pragma once
// The kinds of light, as stored in light data and read by culling and the render loops.
enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};
