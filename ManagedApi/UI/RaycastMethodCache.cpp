/*
 * Finds physics queries by name and signature and wraps those it finds in delegates, which are
 * then kept for good. The first RaycastMethodCache_GetInstance call resolves the physics classes
 * and calls Bind once per query; Bind finds the method, then gets a delegate class of the same
 * signature from CallbackClass. A missing module, type or method travels through these steps as
 * null and ends as an empty delegate. DeclareUIRaycastMethodCache has to run first, because it
 * sets the image and class that the lookup builds on.
 */
#include "ManagedApi/UI/RaycastMethodCache.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_CacheClass = nullptr;
        managed::Image* g_Image = nullptr;
        // Also the storage behind the managed static field s_Instance, so both sides see the same
        // instance.
        RaycastMethodCache* s_Instance = nullptr;

        // One expected parameter. A null klass means the type could not be resolved, and byRef
        // marks an out or ref parameter.
        struct Parameter
        {
            managed::Class* klass;
            bool byRef;
        };

        managed::Class* PhysicsClass(const char* imageName, const char* name)
        {
            // An unregistered module gives null instead of an error; the null is passed on and
            // FindMethod turns it down.
            managed::Image* image = managed::ImageFromName(imageName);
            return image != nullptr ? managed::ClassFromName(image, "VeltoEngine", name) : nullptr;
        }

        // The public static method of that name taking exactly those parameter types; null when none.
        managed::Method* FindMethod(managed::Class* klass, const char* name, std::initializer_list<Parameter> parameters)
        {
            if (klass == nullptr)
                return nullptr;
            // A type that could not be resolved rules out a match, so the search ends before a
            // method is examined.
            for (const Parameter& parameter : parameters)
                if (parameter.klass == nullptr)
                    return nullptr;
            for (int i = 0; i < managed::ClassGetMethodCount(klass); ++i)
            {
                managed::Method* method = managed::ClassGetMethod(klass, i);
                const uint32_t flags = managed::MethodGetFlags(method);
                // Narrows down overloads, which share a name. The access level is masked out and
                // compared as a whole, since it is a value within the flags and not a single bit.
                if (std::strcmp(managed::MethodGetName(method), name) != 0 || (flags & managed::kMethodStatic) == 0 ||
                    (flags & managed::kMethodAccessMask) != managed::kMethodPublic || managed::MethodGetParamCount(method) != int(parameters.size()))
                    continue;
                bool matches = true;
                int index = 0;
                for (const Parameter& parameter : parameters)
                {
                    managed::Type* type = managed::MethodGetParamType(method, index++);
                    // Types have to be identical, with no conversions: an int parameter does not
                    // stand in for float, and a RaycastHit passed by value does not match the
                    // by-reference one asked for.
                    if (managed::TypeIsByRef(type) != parameter.byRef || managed::ClassFromType(type) != parameter.klass)
                        matches = false;
                }
                if (matches)
                    return method;
            }
            return nullptr;
        }

        // A delegate class nested in the cache for the query's signature, declared when first needed
        // (the physics images may be registered after the toolkit's).
        managed::Class* CallbackClass(const char* name, std::initializer_list<Parameter> parameters, managed::Class* result)
        {
            // A delegate class declared earlier is found by its nested path, for example
            // RaycastMethodCache/Raycast3DCallback, and reused, so the same name is not declared
            // twice.
            managed::Class* nested = managed::ClassFromName(g_Image, "VeltoEngine.UI", (std::string("RaycastMethodCache/") + name).c_str());
            if (nested != nullptr)
                return nested;
            // Room for four parameters, the most that a query here has. A longer list needs a
            // larger array and a further case below.
            managed::TypeRef types[4];
            int count = 0;
            for (const Parameter& parameter : parameters)
                types[count++] = managed::TypeRef{parameter.klass, parameter.byRef};
            // The type list has to be written out per length, so lengths of three and four are the
            // ones handled; the default case reads all four slots.
            switch (count)
            {
                case 3:
                    return managed::DeclareDelegateClass(g_Image, "VeltoEngine.UI", name, 0, {types[0], types[1], types[2]}, managed::TypeRef{result}, g_CacheClass);
                default:
                    return managed::DeclareDelegateClass(g_Image, "VeltoEngine.UI", name, 0, {types[0], types[1], types[2], types[3]}, managed::TypeRef{result},
                                                         g_CacheClass);
            }
        }

        managed::Delegate* Bind(managed::Class* physics, const char* methodName, const char* callbackName, std::initializer_list<Parameter> parameters,
                                managed::Class* result)
        {
            // The method is chosen by its parameters alone; the result class only shapes the
            // delegate. The null test on it therefore has to be made here, for example for
            // RaycastHit2D when the 2D module is absent.
            managed::Method* method = FindMethod(physics, methodName, parameters);
            if (method == nullptr || result == nullptr)
                return nullptr;
            // The target is null because FindMethod accepts only static methods.
            return managed::DelegateNew(CallbackClass(callbackName, parameters, result), nullptr, method);
        }

        RaycastMethodCache* GetInstanceThunk() { return RaycastMethodCache_GetInstance(); }
    }

    RaycastMethodCache* RaycastMethodCache_GetInstance()
    {
        // Later calls return the first result, so a physics module registered after the first call
        // is not picked up until the class is declared again and the instance reset.
        if (s_Instance != nullptr)
            return s_Instance;
        using managed::ClassOf;
        auto* cache = static_cast<RaycastMethodCache*>(managed::ObjectNew(g_CacheClass));
        managed::Class* physics = PhysicsClass("VeltoEngine.PhysicsModule.dll", "Physics");
        managed::Class* physics2D = PhysicsClass("VeltoEngine.Physics2DModule.dll", "Physics2D");
        managed::Class* hit = PhysicsClass("VeltoEngine.PhysicsModule.dll", "RaycastHit");
        managed::Class* hit2D = PhysicsClass("VeltoEngine.Physics2DModule.dll", "RaycastHit2D");
        // An array class is formed only from an element class that exists; otherwise the null
        // carries on into Bind.
        managed::Class* hits = hit != nullptr ? managed::ArrayClassOf(hit, 1) : nullptr;
        managed::Class* hits2D = hit2D != nullptr ? managed::ArrayClassOf(hit2D, 1) : nullptr;
        const Parameter ray{ClassOf<Ray>(), false};
        const Parameter single{ClassOf<float>(), false};
        const Parameter int32{ClassOf<int32_t>(), false};
        const Parameter vector2{ClassOf<Vector2>(), false};
        managed::Class* boolean = ClassOf<bool>();
        managed::Class* integer = ClassOf<int32_t>();
        // The hit is the one by-reference parameter among the six queries, matching the out
        // parameter of Physics.Raycast.
        cache->raycast3D = Bind(physics, "Raycast", "Raycast3DCallback", {ray, Parameter{hit, true}, single, int32}, boolean);
        cache->raycast2D = Bind(physics2D, "Raycast", "Raycast2DCallback", {vector2, vector2, single, int32}, hit2D);
        cache->raycast3DAll = Bind(physics, "RaycastAll", "RaycastAllCallback", {ray, single, int32}, hits);
        cache->getRayIntersectionAll = Bind(physics2D, "RayIntersectAll", "GetRayIntersectionAllCallback", {ray, single, int32}, hits2D);
        // The buffer is an array and so already a reference, which is why it is matched as a
        // by-value parameter. The managed method's name differs from both the field's and the
        // delegate's, so the strings have to be kept apart.
        cache->getRayIntersectionAllNonAlloc = Bind(physics2D, "RayIntersectIntoBuffer", "GetRayIntersectionAllNonAllocCallback",
                                                    {ray, Parameter{hits2D, false}, single, int32}, integer);
        cache->getRaycastNonAlloc = Bind(physics, "RaycastIntoBuffer", "GetRaycastNonAllocCallback", {ray, Parameter{hits, false}, single, int32}, integer);
        // Published only after the six lookups are done, so the early return above hands out a
        // fully bound cache.
        s_Instance = cache;
        return s_Instance;
    }
}

void DeclareUIRaycastMethodCache(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::UI;
    g_Image = image;
    s_Instance = nullptr;  // the class's initialisation: no instance yet
    auto cache = DeclareClass<RaycastMethodCache>(image, "VeltoEngine.UI", "RaycastMethodCache", nullptr, kClassPublic | kClassSealed);
    g_CacheClass = cache.Get();
    // The fields have the common delegate base as their type because the nested delegate classes
    // do not exist yet; CallbackClass declares them on first use.
    Class* callback = GetCoreClass("System", "MulticastDelegate");
    cache.FieldOf("raycast3D", &RaycastMethodCache::raycast3D, TypeRef{callback});
    cache.FieldOf("raycast3DAll", &RaycastMethodCache::raycast3DAll, TypeRef{callback});
    cache.FieldOf("raycast2D", &RaycastMethodCache::raycast2D, TypeRef{callback});
    cache.FieldOf("getRayIntersectionAll", &RaycastMethodCache::getRayIntersectionAll, TypeRef{callback});
    cache.FieldOf("getRayIntersectionAllNonAlloc", &RaycastMethodCache::getRayIntersectionAllNonAlloc, TypeRef{callback});
    cache.FieldOf("getRaycastNonAlloc", &RaycastMethodCache::getRaycastNonAlloc, TypeRef{callback});
    cache.StaticField("s_Instance", &s_Instance, kFieldPrivate);
    cache.Method<&GetInstanceThunk>("GetInstance");
}
