#pragma once
// Forward declaration of the engine string. The definition (CoreString.h) includes this header and
// declares basic_string without repeating the default storage argument.
namespace core
{
    template<typename T> class StringStorageDefault;
    template<typename T, typename Storage = StringStorageDefault<T>> class basic_string;
    typedef basic_string<char> string;
}
