/*
 * Builds a sphere mesh in code and makes its surface pulse. Build writes the geometry and gives
 * each vertex a random signed length along its normal in directions; Update moves the vertices
 * along these by a scaled step, and the reverse routine negates them after each interval, so the
 * surface swings out and back. The mesh and directions are the shared state, and Start has to
 * fetch the mesh filter before Build uses it.
 */
#include "GameScripts/Game/Core/WobbleSphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "GameScripts/Game/Core/Movers.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector2;
    using ve::Vector3;

    // Vertex 0 is the north pole, the 16 rings take 25 each from 1 to 400, and 401 is the south
    // pole. The literals in the triangle loops are worked out from these numbers and have to
    // change with them.
    constexpr int32_t kWobbleRings = 17;    // the polar angle runs in 17 steps: 16 rings between the poles
    constexpr int32_t kWobbleSegments = 24; // 25 vertices a ring, the last repeating the seam

    // T has to be the array's element type, and access through the pointer is not range-checked.
    // Build holds such pointers across later ArrayNew calls, so it relies on arrays staying in
    // place.
    template <class T>
    T* WobbleElements(managed::Array* array)
    {
        return static_cast<T*>(managed::ArrayElementAddress(array, sizeof(T), 0));
    }

    // Does one wait and one flip, then starts a fresh routine, so a changed interval counts from
    // the next round. The array is read after the wait, and each Build call starts a chain of its
    // own.
    managed::Iterator WobbleReverseAfter(WobbleSphere* self)
    {
        co_yield ve::NewWaitForSeconds(self->interval);
        Vector3* directions = WobbleElements<Vector3>(self->directions);
        const size_t count = managed::ArrayGetLength(self->directions);
        for (size_t i = 0; i < count; ++i)
            directions[i] = Vector3{-directions[i].x, -directions[i].y, -directions[i].z};
        (void)ve::MonoBehaviour_StartCoroutine(self, WobbleSphere_ReverseRoutine(self));
    }
}

void WobbleSphere_ctor(WobbleSphere* self)
{
    self->radius = 0.5f;
    self->interval = 1.0f;
    self->speed = 3.0f;
}

void WobbleSphere_Start(WobbleSphere* self)
{
    self->meshFilter = ve::Component_GetComponent<ve::MeshFilter>(self);
    WobbleSphere_Build(self);
}

void WobbleSphere_Build(WobbleSphere* self)
{
    using GameCore::kWobbleSphereIndexCount;
    using GameCore::kWobbleSphereVertexCount;
    self->mesh = ve::MeshFilter_get_mesh(self->meshFilter);
    ve::Mesh_Clear(self->mesh);

    managed::Array* vertices = managed::ArrayNew(managed::ClassOf<Vector3>(), kWobbleSphereVertexCount);
    managed::Array* normals = managed::ArrayNew(managed::ClassOf<Vector3>(), kWobbleSphereVertexCount);
    managed::Array* uvs = managed::ArrayNew(managed::ClassOf<Vector2>(), kWobbleSphereVertexCount);
    Vector3* v = WobbleElements<Vector3>(vertices);
    Vector2* uv = WobbleElements<Vector2>(uvs);
    const float pi = std::numbers::pi_v<float>;
    v[0] = Vector3{0.0f, 1.0f, 0.0f};
    uv[0] = Vector2{0.0f, 1.0f};
    for (int32_t r = 1; r < kWobbleRings; ++r)
    {
        const float theta = pi * float(r) / float(kWobbleRings);
        for (int32_t i = 0; i <= kWobbleSegments; ++i)
        {
            // The ring's last vertex takes angle 0 instead of 2 pi, whose float sine is not
            // exactly 0. It thus matches the first vertex's position while its u is 1 rather than
            // 0.
            const float phi = i == kWobbleSegments ? 0.0f : 2.0f * pi * float(i) / float(kWobbleSegments);
            // Ring 1 starts at 0 * 25 + 0 + 1 = 1 and ring 16 ends at 15 * 25 + 24 + 1 = 400, just
            // before the south pole.
            const int32_t index = (r - 1) * (kWobbleSegments + 1) + i + 1;
            v[index] = Vector3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            uv[index] = Vector2{float(i) / float(kWobbleSegments), 1.0f - float(r) / float(kWobbleRings)};
        }
    }
    v[kWobbleSphereVertexCount - 1] = Vector3{0.0f, -1.0f, 0.0f};
    uv[kWobbleSphereVertexCount - 1] = Vector2{0.0f, 0.0f};
    Vector3* n = WobbleElements<Vector3>(normals);
    for (int32_t i = 0; i < kWobbleSphereVertexCount; ++i)
        n[i] = ve::Vector3_NormalizeValue(v[i]);

    // The index list holds the caps and bands only: a list sized for 6 indices a vertex would end
    // in 108 zeros, 36 triangles folded onto the north pole.
    managed::Array* triangles = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), kWobbleSphereIndexCount);
    // The lambda advances this pointer without a bounds check. The loops write 24 + 720 + 24 = 768
    // triangles, 2304 indices, which the array's length has to match.
    int32_t* out = WobbleElements<int32_t>(triangles);
    auto triangle = [&out](int32_t a, int32_t b, int32_t c) {
        *out++ = a;
        *out++ = b;
        *out++ = c;
    };
    // A fan round the north pole over ring 1, from (2, 1, 0) to (25, 24, 0).
    for (int32_t k = 2; k <= 25; ++k)
        triangle(k, k - 1, 0);
    for (int32_t band = 0; band < 15; ++band)
        for (int32_t quad = 0; quad < 24; ++quad)
        {
            // d and d - 1 lie on the lower ring, d - 25 and d - 26 above them. Band 0, quad 0
            // gives d = 27 and the triangles (1, 2, 27) and (1, 27, 26); band 14, quad 23 gives d
            // = 400, the last ring vertex.
            const int32_t d = 25 * band + 27 + quad;
            triangle(d - 26, d - 25, d);
            triangle(d - 26, d, d - 1);
        }
    // The south fan runs from (401, 399, 400) to (401, 376, 377). Its corner order is the reverse
    // of the north fan's, which keeps the faces of both caps turned the same way relative to the
    // outside.
    for (int32_t m = 3; m <= 26; ++m)
        triangle(401, 402 - m, 403 - m);

    // Vertices go in first, since normals and uvs pair with them by index and the triangles refer
    // to them.
    ve::Mesh_set_vertices(self->mesh, vertices);
    ve::Mesh_set_normals(self->mesh, normals);
    ve::Mesh_set_uv(self->mesh, uvs);
    ve::Mesh_set_triangles(self->mesh, triangles);
    ve::Mesh_RecalculateBounds(self->mesh);
    ve::MeshFilter_set_mesh(self->meshFilter, self->mesh);

    // Has to be filled before the routine that flips it starts. With a random factor of 0.5, speed
    // 3 and scaled deltas that sum to 1 over an interval, a vertex moves 1.5 out and then 1.5
    // back.
    self->directions = managed::ArrayNew(managed::ClassOf<Vector3>(), kWobbleSphereVertexCount);
    Vector3* directions = WobbleElements<Vector3>(self->directions);
    for (int32_t i = 0; i < kWobbleSphereVertexCount; ++i)
        directions[i] = ve::Vector3_op_Multiply(ve::Vector3_NormalizeValue(v[i]), ve::Random_Range(-1.0f, 1.0f));
    (void)ve::MonoBehaviour_StartCoroutine(self, WobbleSphere_ReverseRoutine(self));
}

void WobbleSphere_Update(WobbleSphere* self)
{
    if (self->mesh == nullptr || self->directions == nullptr)
        return;  // not built yet
    managed::Array* vertices = ve::Mesh_get_vertices(self->mesh);
    // The shorter array bounds the loop, so neither is overrun; a missing vertex array counts as
    // length 0 and nothing moves.
    const size_t count = std::min(managed::ArrayGetLengthOrZero(vertices), managed::ArrayGetLength(self->directions));
    Vector3* v = count > 0 ? WobbleElements<Vector3>(vertices) : nullptr;
    const Vector3* directions = WobbleElements<Vector3>(self->directions);
    const float step = GameMoversScaledDelta() * self->speed;
    for (size_t i = 0; i < count; ++i)
        v[i] = ve::Vector3_op_Addition(v[i], ve::Vector3_op_Multiply(directions[i], step));
    ve::Mesh_set_vertices(self->mesh, vertices);
    ve::MeshFilter_set_mesh(self->meshFilter, self->mesh);
}

managed::Object* WobbleSphere_ReverseRoutine(WobbleSphere* self)
{
    ve::RequireReceiver(self);
    return WobbleReverseAfter(self).Get();
}

void DeclareWobbleSphereClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    // Start and Build make these three fields anew, so they need not be serialized; radius,
    // interval and speed are declared without these flags.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto sphere = DeclareClass<WobbleSphere>(image, "", "WobbleSphere", ClassOf<ve::MonoBehaviour>());
    sphere.Field("meshFilter", &WobbleSphere::meshFilter, kState);
    sphere.Field("mesh", &WobbleSphere::mesh, kState);
    sphere.FieldOf("directions", &WobbleSphere::directions, TypeRef{ArrayClassOf(ClassOf<Vector3>(), 1)}, kState);
    sphere.Field("radius", &WobbleSphere::radius);
    sphere.Field("interval", &WobbleSphere::interval);
    sphere.Field("speed", &WobbleSphere::speed);
    sphere.InstanceMethod<&WobbleSphere_ctor>(".ctor");
    sphere.InstanceMethod<&WobbleSphere_Start>("Start", kMethodPrivate);
    sphere.InstanceMethod<&WobbleSphere_Update>("Update", kMethodPrivate);
    sphere.InstanceMethod<&WobbleSphere_ReverseRoutine>("ReverseRoutine", kMethodPrivate).Returns(enumerator);
}
