/*
 * Instantiates the engine string and its four concatenation operators for char once, so units that
 * see the extern declarations need not.
 */
#include "Runtime/Utilities/CoreStringImpl.h"

namespace core
{
    template class basic_string<char, StringStorageDefault<char>>;
    template basic_string<char> operator+(const basic_string<char>&, const basic_string<char>&);
    template basic_string<char> operator+(const basic_string<char>&, const char*);
    template basic_string<char> operator+(const char*, const basic_string<char>&);
    template basic_string<char> operator+(const basic_string<char>&, char);
}
