#pragma once
// What the value types' members share: the boxed-value test of Equals, the index exception and
// text through VeltoString.Format.
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    // The unboxed value of other when it is a boxed T (exact class), else null.
    template <class T>
    const T* UnboxExact(managed::Object* other)
    {
        if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<T>())
            return nullptr;
        return static_cast<const T*>(managed::ObjectUnbox(other));
    }

    // System.IndexOutOfRangeException with the raise site's fixed message.
    [[noreturn]] void RaiseIndexOutOfRange(const char* message);
    // The float's text in the numeric format (the class library's Single.ToString(format)).
    managed::String* FloatText(float value, managed::String* format);
    // The values (objects, strings or boxes) through VeltoString.Format with a fixed format text.
    managed::String* FormatObjects(const char* format, managed::Object* const* values, int count);
}
