#pragma once
// Stored forms of the value types the sprite's fields use that have no transfer of their own:
// "Vector4f" (x, y, z, w) and the render-data key ("pair" of a "GUID" of four unsigned words and an
// "SInt64"); rectangles go through RectfField.
#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/RectfField.h"
#include "Runtime/Utilities/GUID.h"

struct SpriteVector4fField
{
    Vector4f& value;
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};

struct SpriteGUIDField
{
    GUID& value;
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.data[0], "data[0]");
        transfer.Transfer(value.data[1], "data[1]");
        transfer.Transfer(value.data[2], "data[2]");
        transfer.Transfer(value.data[3], "data[3]");
    }
};

template<class TransferFunction>
void TransferRectf(TransferFunction& transfer, Rectf& value, const char* name)
{
    RectfField field{value};
    transfer.Transfer(field, name);
}

template<class TransferFunction>
void TransferVector4f(TransferFunction& transfer, Vector4f& value, const char* name)
{
    SpriteVector4fField field{value};
    transfer.Transfer(field, name);
}
