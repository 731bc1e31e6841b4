#pragma once
// The stored form of a rectangle of floats: "Rectf" with "x", "y", "width" and "height", transferred
// in place over the rectangle it refers to.
#include "Runtime/Transform/Rectf.h"

struct RectfField
{
    Rectf& value;
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
};
