#pragma once
// Receivers that write a call's body to a file: RestFileDownloader opens the file before the call
// and writes the bytes as they arrive; WebFileDownloader adds its own REST client and the download's
// name, body and ETag, for the service handler's queue of file downloads.
#include <cstdint>

#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class RestFileDownloader : public RestDownloader
    {
    public:
        RestFileDownloader();
        ~RestFileDownloader() override;

        // Writes the bytes, opening the file on the first piece; 0 once opening failed (which
        // stops the call).
        uint32_t OnData(const void* data, uint32_t length) override;
        void OnContentLength(uint64_t length) override { m_ExpectedLength = length; }
        void OnComplete() override;
        void OnFailed() override;

        // Closes a file opened before, creates the missing folders of the path's parent and the file
        // itself when missing; true when the path then is a file.
        [[nodiscard]] virtual bool Open(const core::string& path);

        const core::string& GetPath() const { return m_Path; }
        uint64_t GetBytesWritten() const { return m_BytesWritten; }
        uint64_t GetExpectedLength() const { return m_ExpectedLength; }

    private:
        void CloseFile();

        bool m_FilePrepared;
        bool m_FileOpen;
        bool m_OpenFailed;
        core::string m_Path;
        FileAccessor m_File;
        uint64_t m_ExpectedLength;
        uint64_t m_BytesWritten;
    };

    template<class Client, class HeaderMap>
    class WebFileDownloader : public RestFileDownloader
    {
    public:
        WebFileDownloader() : m_Changed(true) {}
        ~WebFileDownloader() override { m_Client.Reset(); }

        Client& GetClient() { return m_Client; }
        void SetBody(const core::string& body) { m_Body = body; }
        const core::string& GetBody() const { return m_Body; }
        // The name the download was asked for, reported to the handler's listener.
        void SetFileName(const core::string& name) { m_FileName = name; }
        const core::string& GetFileName() const { return m_FileName; }
        const core::string& GetETag() const { return m_ETag; }
        bool IsChanged() const { return m_Changed; }

        // A body makes the call a POST, else a GET; true when sent.
        [[nodiscard]] bool StartDownload()
        {
            if (m_Body.empty())
            {
                m_Client.SetUploadData(nullptr, 0);
                return m_Client.Get();
            }
            m_Client.SetUploadData(m_Body.c_str(), m_Body.size());
            return m_Client.Post();
        }

        // After the call ended: the response's "ETag" becomes the download's; with an
        // "If-None-Match" sent as well, changed is whether the two differ.
        void ComputeETagResult()
        {
            m_Changed = true;
            core::string etag;
            if (!m_Client.GetResponseHeader("ETag", etag))
                return;
            m_ETag = etag;
            core::string sent;
            if (m_Client.GetRequestHeader("If-None-Match", sent))
                m_Changed = sent != m_ETag;
        }

    private:
        Client m_Client;
        core::string m_ETag;
        bool m_Changed;
        core::string m_FileName;
        core::string m_Body;
    };

    typedef WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> CloudWebFileDownloader;
}
}
