#pragma once
// The managed web-request classes of "VeltoEngine.VeltoWebRequestModule.dll" as C++ objects. Each
// object owns one native record through its first field, m_Ptr (null once released).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::Networking
{
    class CertificateHandler : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    class DownloadHandler : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    class DownloadHandlerBuffer : public DownloadHandler
    {
    };

    class UploadHandler : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    class UploadHandlerRaw : public UploadHandler
    {
    };

    class VeltoWebRequest : public managed::Object
    {
    public:
        enum class VeltoWebRequestMethod : int32_t
        {
            MethodGet = 0,
            MethodPost = 1,
            MethodPut = 2,
            MethodHead = 3,
            MethodCustom = 4,
        };
        enum class VeltoWebRequestError : int32_t
        {
            OK = 0,
        };

        void* m_Ptr;
        DownloadHandler* m_DownloadHandler;
        UploadHandler* m_UploadHandler;
        CertificateHandler* m_CertificateHandler;
        bool m_OwnsCertificateHandler;
        bool m_OwnsDownloadHandler;
        bool m_OwnsUploadHandler;
    };

    // The operation of a send: the core module's operation and the request that produced it.
    class VeltoWebRequestAsyncOperation : public VeltoEngine::AsyncOperation
    {
    public:
        VeltoWebRequest* m_WebRequest;
    };
}
