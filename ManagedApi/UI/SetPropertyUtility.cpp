/*
 * Decides whether a reference property really changes, and registers the setters that managed code
 * calls. The SetClass template calls SetPropertyUtility_ReferenceEquals once it knows the current
 * value is not null; the registered wrappers forward to the same templates that C++ callers use,
 * so both sides share one notion of equality.
 */
#include "ManagedApi/UI/SetPropertyUtility.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    // Needs a non-null current, which SetClass checks first; value may be null.
    bool SetPropertyUtility_ReferenceEquals(managed::Object* current, managed::Object* value)
    {
        if (managed::ObjectIsInstanceOf(current, managed::ClassOf<Object>()))
            return Object_Equals(static_cast<Object*>(current), value);
        managed::Class* klass = managed::ObjectGetClass(current);
        managed::Method* equals = managed::ClassGetMethodFromName(klass, "Equals", 1);
        // Without an instance override of Equals below System.Object, the library's own comparison
        // answers directly and the invoke is skipped.
        if (equals == nullptr || !managed::MethodIsInstance(equals) || managed::MethodGetClass(equals) == managed::GetCoreClass("System", "Object"))
            return managed::LibraryObjectEquals(current, value);
        void* args[] = {value};
        managed::Object* result = managed::RuntimeInvoke(equals, current, args, nullptr);
        // The invoke hands back a boxed bool; a null result counts as not equal, so the setter
        // then assigns.
        return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
    }

    namespace
    {
        class SetPropertyUtilityClass : public managed::Object
        {
        };

        bool SetClassObject(managed::Object*& currentValue, managed::Object* newValue) { return SetPropertyUtility_SetClass(currentValue, newValue); }
        template <class T>
        bool SetStructOf(T& currentValue, T newValue)
        {
            return SetPropertyUtility_SetStruct(currentValue, newValue);
        }
    }
}

void DeclareUISetPropertyUtility(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::UI;
    auto setters = DeclareClass<SetPropertyUtilityClass>(image, "VeltoEngine.UI", "SetPropertyUtility", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    // One native body typed on the base object serves the generic method, whatever its type
    // argument.
    setters.Method<&SetClassObject>("SetClass").GenericParameters(1).Param(0, TypeRef{nullptr, true, 0, false}).Param(1, GenericParameter(0));
    setters.Method<&SetStructOf<bool>>("SetStruct");
    setters.Method<&SetStructOf<char16_t>>("SetStruct");
    setters.Method<&SetStructOf<int32_t>>("SetStruct");
    setters.Method<&SetStructOf<float>>("SetStruct");
    setters.Method<&SetStructOf<ColorBlock>>("SetStruct");
}
