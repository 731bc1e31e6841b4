#pragma once
// How execution reads a recorded command: a payload field at its byte position, and an object the
// payload names by instance ID.
#include <cstdint>
#include <cstring>

class Object;
struct TypeRecord;

// The value of type T stored at the payload position (payloads are not aligned for T).
template<class T> T ReadPayload(const uint8_t* payload)
{
    T value;
    std::memcpy(&value, payload, sizeof(T));
    return value;
}

// The live object with this instance ID when it is of the type (or derives from it); null for 0, a
// missing object or another type.
Object* ResolvePayloadObject(int32_t instanceID, const TypeRecord* type);

template<class T> T* ResolvePayloadObject(int32_t instanceID)
{
    return static_cast<T*>(ResolvePayloadObject(instanceID, T::GetClassTypeRecord()));
}
