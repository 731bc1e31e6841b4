/*
 * Streams a call's body into a file in two stages: Open prepares the path and clears the counters
 * of written bytes and failure, and the first OnData opens the file for writing. Both ends of a
 * call close the file before the base class publishes done, so a thread that polls IsDone finds it
 * closed.
 */
#include "Modules/CloudWebServices/CloudFileDownloader.h"

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    RestFileDownloader::RestFileDownloader()
        : m_FilePrepared(false), m_FileOpen(false), m_OpenFailed(false), m_ExpectedLength(0), m_BytesWritten(0)
    {
    }

    RestFileDownloader::~RestFileDownloader() { CloseFile(); }

    void RestFileDownloader::CloseFile()
    {
        if (m_FileOpen)
            m_File.Close();
        m_FileOpen = false;
    }

    bool RestFileDownloader::Open(const core::string& path)
    {
        CloseFile();
        m_FilePrepared = false;
        m_OpenFailed = false;
        m_BytesWritten = 0;
        m_Path = path;
        const core::string parent = DeleteLastPathNameComponent(path);
        if (!parent.empty() && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
            return false;
        if (!CreateFileIfNeeded(path))
            return false;
        m_FilePrepared = IsFileCreated(path);
        return m_FilePrepared;
    }

    uint32_t RestFileDownloader::OnData(const void* data, uint32_t length)
    {
        if (m_OpenFailed || !m_FilePrepared)
            return 0;
        // Opening waits for data, so a call that ends without delivering a body, such as one
        // answered with status 304, leaves the file's earlier contents in place.
        if (!m_FileOpen)
        {
            // Opening for writing empties what an earlier download left.
            if (!m_File.OpenPath(PathToAbsolutePath(m_Path).c_str(), kFileOpenWrite))
            {
                m_OpenFailed = true;
                return 0;
            }
            m_FileOpen = true;
        }
        uint64_t written = 0;
        if (!m_File.Write(length, data, &written))
            return uint32_t(written);
        m_BytesWritten += written;
        return uint32_t(written);
    }

    void RestFileDownloader::OnComplete()
    {
        if (m_FilePrepared)
            CloseFile();
        // Comes last: the base class sets done, after which a polling thread may destroy this
        // object, so no member may be touched afterwards.
        RestDownloader::OnComplete();
    }

    void RestFileDownloader::OnFailed()
    {
        if (m_FilePrepared)
            CloseFile();
        RestDownloader::OnFailed();
    }
}
}
