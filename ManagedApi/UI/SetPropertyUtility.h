#pragma once
// VeltoEngine.UI.SetPropertyUtility: the setters through which the toolkit's properties assign a
// field only when the value really changes, answering whether it did.
// - SetStruct: false when the type's default equality calls the two equal (floats: NaN equals NaN
//   and 0 equals -0; the colour block, and a record declaring RecordEquals, their own equality;
//   other values their bytes).
// - SetClass: false when both are null, or when the current value is not null and its Equals with
//   the new one holds (for engine objects the engine-object equality, so a destroyed object over
//   null is no change).
// The toolkit's C++ code calls the templates; managed code reaches SetClass (generic) and the
// SetStruct overloads of the value types in use (bool, char, int, float, ColorBlock).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ManagedApi/UI/ColorBlock.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    template <class T>
    bool StructEquals(const T& a, const T& b)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else if constexpr (std::is_same_v<T, ColorBlock>)
            return ColorBlock_Equals(a, b);
        else if constexpr (requires { RecordEquals(a, b); })
            return RecordEquals(a, b);  // a record with its own equality (navigation, sprite state)
        else
            return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    template <class T>
    bool SetPropertyUtility_SetStruct(T& currentValue, T newValue)
    {
        if (StructEquals(currentValue, newValue))
            return false;
        currentValue = newValue;
        return true;
    }

    // Whether the current value's Equals (its class's override) holds for the other value.
    bool SetPropertyUtility_ReferenceEquals(managed::Object* current, managed::Object* value);

    template <class T>
    bool SetPropertyUtility_SetClass(T*& currentValue, T* newValue)
    {
        static_assert(std::is_base_of_v<managed::Object, T>);
        if ((currentValue == nullptr && newValue == nullptr) ||
            (currentValue != nullptr && SetPropertyUtility_ReferenceEquals(currentValue, newValue)))
            return false;
        currentValue = newValue;
        return true;
    }
}

void DeclareUISetPropertyUtility(managed::Image* image);
