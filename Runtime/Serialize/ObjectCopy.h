#pragma once
// Objects written to and read from byte arrays with their streamed transfers, and the copy of every
// serialized field of one object into another of the same class.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// Replaces the array's contents (and storage) with the object's streamed form (build target -2).
// Logs "Error while writing serialized data." when the written size does not come out right.
void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags = 0);
// Reads the object's streamed form from the array. Logs "Error while reading serialized data." when
// the read ran past the end of the array; the object keeps what was read.
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, uint32_t flags = 0);
// Copies the serialized fields of source into destination through a temporary array (transfer flag
// kTransferObjectCopy), then checks the destination's consistency and wakes it with mode 0. Objects
// of different classes, or script objects whose field layouts differ, are not copied: "Source and
// Destination Types do not match" is logged and the destination is left untouched.
void CopySerialized(Object& source, Object& destination);
