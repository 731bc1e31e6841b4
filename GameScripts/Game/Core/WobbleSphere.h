#pragma once
// WobbleSphere ("Assembly-CSharp.dll", global namespace): builds a UV sphere of 17 rings in code
// (402 vertices, 768 triangles: the poles, 16 rings of 25 with the seam repeated) and lets each
// vertex drift along its own random share of its normal, the drift reversing every interval.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class MeshFilter;
    class Mesh;
}

namespace GameCore
{
    inline constexpr int32_t kWobbleSphereVertexCount = 402;
    // 24 cap triangles at each pole and 15 bands of 24 quads between the rings.
    inline constexpr int32_t kWobbleSphereIndexCount = 3 * (24 + 15 * 24 * 2 + 24);
}

class WobbleSphere : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::MeshFilter* meshFilter;
    VeltoEngine::Mesh* mesh;
    managed::Array* directions;  // Vector3[], one a vertex
    float radius;                // [0.5], not read
    float interval;              // seconds between reversals [1]
    float speed;                 // [3]
};
void WobbleSphere_ctor(WobbleSphere* self);
void WobbleSphere_Start(WobbleSphere* self);
void WobbleSphere_Build(WobbleSphere* self);
void WobbleSphere_Update(WobbleSphere* self);
managed::Object* WobbleSphere_ReverseRoutine(WobbleSphere* self);  // IEnumerator

void DeclareWobbleSphereClasses(managed::Image* image);
