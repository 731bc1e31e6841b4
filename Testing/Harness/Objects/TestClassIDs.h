#pragma once
// Class ids the tests write into serialized data for classes this build does not register; the
// engine classes' own ids are ClassID::<Name> (Runtime/Objects/Core/EngineClasses.h).
#include <cstdint>

namespace TestClassID
{
    // What a script of the built-in resources that this build lacks loads as: no code, no factory.
    inline constexpr int32_t MissingBuiltinScript = 218;
}
