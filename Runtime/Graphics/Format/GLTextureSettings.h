#pragma once
// A texture's sampling settings as they are stored: filter mode (0 point, 1 bilinear, 2 trilinear),
// anisotropic level (0 disables it), mip bias and the wrap mode of each axis (0 repeat, 1 clamp,
// 2 mirror, 3 mirror once). Version 2; a version-1 node stores one "m_WrapMode" for all three axes.
#include <algorithm>
#include <cstdint>

struct GLTextureSettings
{
    int32_t m_FilterMode = 1;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = 0;
    int32_t m_WrapV = 0;
    int32_t m_WrapW = 0;

    static const char* GetTypeString() { return "GLTextureSettings"; }

    // The value rules of the texture's consistency check: filter mode 0..2, wrap modes 0..3.
    void ClampValues()
    {
        m_FilterMode = std::clamp(m_FilterMode, 0, 2);
        m_WrapU = std::clamp(m_WrapU, 0, 3);
        m_WrapV = std::clamp(m_WrapV, 0, 3);
        m_WrapW = std::clamp(m_WrapW, 0, 3);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        if (transfer.IsOldVersion(1))
        {
            int32_t wrapMode = m_WrapU;
            transfer.Transfer(wrapMode, "m_WrapMode");
            if (transfer.DidReadLastProperty())
                m_WrapU = m_WrapV = m_WrapW = wrapMode;
            return;
        }
        transfer.Transfer(m_WrapU, "m_WrapU");
        transfer.Transfer(m_WrapV, "m_WrapV");
        transfer.Transfer(m_WrapW, "m_WrapW");
    }
};
