#pragma once
// The records a material's saved values are stored as: the texture environment, the (name, value)
// pairs of the saved maps and the key of files whose property sheet is of version 2 or less. The
// material's transfer and the content builder's material writer both store through these.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/CoreString.h"

struct MaterialLegacyPropertyKey
{
    core::string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
};

struct MaterialStoredTexEnv
{
    TextureReference m_Texture;
    Vector2f m_Scale = Vector2f(1, 1);
    Vector2f m_Offset = Vector2f(0, 0);
    static const char* GetTypeString() { return "VeltoTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

template<class Key, class Value>
struct MaterialStoredPair
{
    Key first;
    Value second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
