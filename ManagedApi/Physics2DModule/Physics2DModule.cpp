/*
 * Declares the managed 2D physics types to the runtime and supplies the native bodies of their
 * methods. Registration hands the runtime a callback; when it runs, it builds Collider2D, the
 * RaycastHit2D value type and Physics2D, binding fields to native members and methods to the
 * functions here. Physics2D's static constructor fills one shared list, which managed code sees as
 * a static field and native code reads through an accessor. The core module's image must be
 * present first, since the types build on its classes.
 */
#include "ManagedApi/Physics2DModule/Physics2DModule.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Null until the static constructor has run. The managed field m_LastDisabledBodies is
        // bound to this variable, so both sides see the same reference.
        managed::Object* s_Physics2DList = nullptr;

        void Physics2DStaticInitializer()
        {
            managed::Class* element = managed::GetCoreClass("System", "Object");
            managed::Class* list = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
            s_Physics2DList = managed::ObjectNewAndConstruct(list, nullptr);
        }
    }

    Vector2 RaycastHit2D_get_point(RaycastHit2D* self) { return self->m_Point; }
    Vector2 RaycastHit2D_get_normal(RaycastHit2D* self) { return self->m_Normal; }
    float RaycastHit2D_get_distance(RaycastHit2D* self) { return self->m_Distance; }

    Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self)
    {
        // The hit stores an instance ID, not a reference, so the collider is looked up anew on
        // each call.
        return static_cast<Collider2D*>(FindObjectOfClassFromInstanceID(self->m_Collider, managed::ClassOf<Collider2D>()));
    }

    managed::Object* Physics2D_GetStaticList() { return s_Physics2DList; }
}

namespace
{
    using namespace VeltoEngine;

    void DeclarePhysics2DModule(managed::Image* image)
    {
        using namespace managed;
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine classes are not there to derive from
        Class* systemObject = GetCoreClass("System", "Object");
        Class* vector2 = ClassOf<Vector2>();
        Class* single = GetCoreClass("System", "Single");
        Class* int32 = GetCoreClass("System", "Int32");

        // Declared before RaycastHit2D, whose get_collider names this class as its return type.
        auto collider = DeclareClass<Collider2D>(image, "VeltoEngine", "Collider2D", ClassOf<Behaviour>());

        auto hit = DeclareValueType<RaycastHit2D>(image, "VeltoEngine", "RaycastHit2D");
        hit.FieldOf("m_Centroid", &RaycastHit2D::m_Centroid, TypeRef{vector2}, kFieldPrivate);
        hit.FieldOf("m_Point", &RaycastHit2D::m_Point, TypeRef{vector2}, kFieldPrivate);
        hit.FieldOf("m_Normal", &RaycastHit2D::m_Normal, TypeRef{vector2}, kFieldPrivate);
        hit.FieldOf("m_Distance", &RaycastHit2D::m_Distance, TypeRef{single}, kFieldPrivate);
        hit.FieldOf("m_Fraction", &RaycastHit2D::m_Fraction, TypeRef{single}, kFieldPrivate);
        hit.FieldOf("m_Collider", &RaycastHit2D::m_Collider, TypeRef{int32}, kFieldPrivate);
        hit.InstanceMethod<&RaycastHit2D_get_point>("get_point");
        hit.InstanceMethod<&RaycastHit2D_get_normal>("get_normal");
        hit.InstanceMethod<&RaycastHit2D_get_distance>("get_distance");
        hit.InstanceMethod<&RaycastHit2D_get_collider>("get_collider").Returns(collider.Get());

        Class* element = systemObject;
        // The same List<object> the static constructor creates, so the field's type fits the
        // object stored in it.
        Class* list = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        auto physics = DeclareDerivedClass(image, "VeltoEngine", "Physics2D", systemObject, kClassPublic | kClassSealed);
        physics.StaticFieldOf("m_LastDisabledBodies", &s_Physics2DList, TypeRef{list}, kFieldPrivate);
        physics.Method<&Physics2DStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    }

    bool g_Registered = false;
}

void RegisterPhysics2DModuleImage()
{
    // Repeated calls do nothing, so the image contents are registered once.
    if (g_Registered)
        return;
    g_Registered = true;
    managed::RegisterImageContents("VeltoEngine.Physics2DModule.dll", &DeclarePhysics2DModule);
}
