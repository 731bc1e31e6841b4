#pragma once
// How the math value types take part in the transfers: "Vector3f" (x, y, z), "Quaternionf"
// (x, y, z, w), "ColorRGBA" (r, g, b, a) for float colours and "ColorRGBA" holding one unsigned int
// "rgba" for 32-bit colours (the four bytes in memory order). Include this header wherever a transfer
// function visits one of these types.
#include <cstring>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<class T>
struct SerializeTraitsValueStruct
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template<>
struct SerializeTraits<Vector3f> : SerializeTraitsValueStruct<Vector3f>
{
    static const char* GetTypeString(const Vector3f&) { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Quaternionf> : SerializeTraitsValueStruct<Quaternionf>
{
    static const char* GetTypeString(const Quaternionf&) { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsValueStruct<ColorRGBAf>
{
    static const char* GetTypeString(const ColorRGBAf&) { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct SerializeTraits<ColorRGBA32> : SerializeTraitsValueStruct<ColorRGBA32>
{
    static const char* GetTypeString(const ColorRGBA32&) { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        static_assert(sizeof(ColorRGBA32) == sizeof(uint32_t), "four bytes");
        uint32_t rgba;
        memcpy(&rgba, &data, sizeof(rgba));
        transfer.Transfer(rgba, "rgba");
        memcpy(&data, &rgba, sizeof(rgba));
    }
};
