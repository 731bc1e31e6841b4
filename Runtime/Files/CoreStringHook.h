#pragma once
// The engine string for the file layer. Uses the engine's own string when it is part of the build;
// until then a thin stand-in over the standard string with the same spelling keeps this layer
// compiling. Only the common subset (c_str, size, empty, append, substr, find, rfind, compare,
// concatenation, comparison) is used here.
#if __has_include("Runtime/Utilities/CoreString.h")
#include "Runtime/Utilities/CoreString.h"
#else
#include <string>
#include "Runtime/Utilities/CoreStringFwd.h"
namespace core
{
    template<typename T> class StringStorageDefault {};

    template<typename T, typename Storage>
    class basic_string : public std::basic_string<T>
    {
    public:
        using std::basic_string<T>::basic_string;
        basic_string() = default;
        basic_string(const std::basic_string<T>& s) : std::basic_string<T>(s) {}
        basic_string(std::basic_string<T>&& s) : std::basic_string<T>(static_cast<std::basic_string<T>&&>(s)) {}
    };
}
#endif
