#include "Modules/CloudWebServices/CloudServiceHandler.h"

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/StringFormat.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
    const char* const kCloudServiceNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "Editor"};

    // One asynchronous read: what the job needs, freed by the job.
    struct CloudFileReadJob
    {
        CloudServiceHandler* handler;
        core::string fileName;
    };

    // Reads a whole file (path as the file system resolves it); false when missing, empty or
    // unreadable.
    bool ReadCloudFile(const core::string& path, core::string& text)
    {
        FileAccessor file;
        if (!file.OpenPath(PathToAbsolutePath(path).c_str(), kFileOpenRead))
            return false;
        const uint64_t length = file.GetFileLength();
        bool read = false;
        if (length != 0 && length < uint64_t(SIZE_MAX))
        {
            core::string content;
            content.resize(size_t(length));
            uint64_t got = 0;
            read = file.Read(length, &content[0], &got) && got == length;
            if (read)
                text = content;
        }
        file.Close();
        return read;
    }
}

const char* GetCloudServiceName(int32_t type)
{
    return type >= 0 && type < kCloudServiceTypeCount ? kCloudServiceNames[type] : nullptr;
}

CloudServiceHandler::CloudServiceHandler(int32_t type, const char* name)
    : m_ServiceType(type)
    , m_ServiceName(name != nullptr ? name : "")
    , m_Dispatcher(&m_RestClient)
    , m_ReadBuffer(nullptr)
    , m_Started(0)
    , m_RefCount(1)
    , m_Downloads(kMemCloudService)
    , m_Listener(nullptr)
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    Stop();
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Stop();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveHandler(this);
    VELTO_DELETE(this, kMemCloudService);
}

core::string CloudServiceHandler::FilePath(const core::string& fileName) const { return m_RootFolder + "/" + fileName; }

void CloudServiceHandler::BuildFolders(uint32_t flags)
{
    core::string base = GetPersistentDataPath();
    if (base.empty())
        base = GetTemporaryCachePath();
    m_RootFolder = Format("%s%c%s%c%s%c%s", base.c_str(), '/', "Velto", '/', m_ServiceId.c_str(), '/', m_ServiceName.c_str());
    if ((flags & kCloudServiceClearRoot) != 0 && FileOrDirectoryExists(m_RootFolder))
        (void)DeleteFileOrDirectory(m_RootFolder, true);
    m_ArchiveFolder = AppendPathName(m_RootFolder, core::string("ArchivedEvents"));
    if ((flags & kCloudServiceClearArchive) != 0 && FileOrDirectoryExists(m_ArchiveFolder))
        (void)DeleteFileOrDirectory(m_ArchiveFolder, true);
    if (!IsDirectoryCreated(m_ArchiveFolder))
        (void)CreateDirectoryRecursive(m_ArchiveFolder);
}

bool CloudServiceHandler::Start(const core::string& serviceId, uint32_t flags)
{
    if (m_Started != 0)
        return false;
    m_ServiceId = serviceId;
    BuildFolders(flags);
    (void)m_Scheduler.Start();
    m_ReadBuffer = static_cast<char*>(VELTO_MALLOC(kMemCloudService, kReadBufferSize));
    (void)m_EventQueue.Start(m_ArchiveFolder, &m_Scheduler);
    (void)m_Dispatcher.Start(m_ArchiveFolder, m_ReadBuffer, kReadBufferSize, &m_Scheduler);
    m_EventQueue.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->AddStartedHandler(this);
    m_Started = 1;
    return true;
}

bool CloudServiceHandler::Stop()
{
    if (m_Started == 0)
        return false;
    m_Started = 0;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveStartedHandler(this);
    (void)m_EventQueue.Stop();
    (void)m_Dispatcher.Shutdown();
    // Queued jobs still run here; none runs after.
    m_Scheduler.Stop();
    VELTO_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    for (FileDownloader* download : m_Downloads)
    {
        download->GetClient().Cancel();
        VELTO_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const core::string& header, uint32_t eventsPerBlock, uint32_t flushIntervalSeconds)
{
    return m_EventQueue.StartSession(header, int32_t(eventsPerBlock), flushIntervalSeconds);
}

bool CloudServiceHandler::PauseEventHandler(bool flush) { return m_EventQueue.Pause(flush); }

bool CloudServiceHandler::StopEventHandler() { return m_EventQueue.EndSession(); }

bool CloudServiceHandler::QueueEvent(QueuedEvent* event) { return event != nullptr && m_EventQueue.Queue(event); }

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const WebRequestRestHeaderMap& headers)
{
    m_Config = config;
    for (size_t i = 0; i < headers.Count(); ++i)
        m_RestClient.SetRequestHeader(headers.At(i).name, headers.At(i).value);
    return m_Dispatcher.Configure(&m_Config);
}

bool CloudServiceHandler::StopEventDispatcher() { return m_Dispatcher.StopDispatching(); }

void CloudServiceHandler::ResetDispatcherRetry() { m_Dispatcher.ResetRetry(); }

bool CloudServiceHandler::FlushEvents()
{
    if (m_Started == 0)
        return false;
    m_Dispatcher.Kick();
    (void)m_EventQueue.Flush();
    return true;
}

bool CloudServiceHandler::DownloadFile(const core::string& fileName, const core::string& url, const WebRequestRestHeaderMap& headers,
                                       const core::string& body)
{
    if (m_Started == 0)
        return false;
    FileDownloader* download = VELTO_NEW(FileDownloader, kMemCloudService);
    download->GetClient().SetUrl(url);
    download->GetClient().SetDownloader(download);
    if (!download->Open(FilePath(fileName)))
    {
        VELTO_DELETE(download, kMemCloudService);
        return false;
    }
    download->SetFileName(fileName);
    for (size_t i = 0; i < headers.Count(); ++i)
        download->GetClient().SetRequestHeader(headers.At(i).name, headers.At(i).value);
    download->SetBody(body);
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1)
        StartNextDownload();
    return true;
}

void CloudServiceHandler::StartNextDownload()
{
    // A download that cannot even be sent ends at once, failed, and is reported like any other
    // (without its unsent call, which would never end).
    if (!m_Downloads.empty() && !m_Downloads[0]->StartDownload())
    {
        m_Downloads[0]->GetClient().Reset();
        m_Downloads[0]->OnFailed();
    }
}

bool CloudServiceHandler::SaveFile(const core::string& fileName, const void* bytes, size_t length)
{
    if (m_Started == 0)
        return false;
    const core::string path = FilePath(fileName);
    const core::string parent = DeleteLastPathNameComponent(path);
    if (!parent.empty() && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    FileAccessor file;
    if (!file.OpenPath(PathToAbsolutePath(path).c_str(), kFileOpenWrite))
        return false;
    uint64_t written = 0;
    const bool wrote = length == 0 || (file.Write(length, bytes, &written) && written == length);
    file.Close();
    return wrote;
}

bool CloudServiceHandler::ReadFile(const core::string& fileName, core::string& text)
{
    if (m_Started == 0)
        return false;
    return ReadCloudFile(FilePath(fileName), text);
}

void CloudServiceHandler::ReadFileJob(void* userData)
{
    CloudFileReadJob* job = static_cast<CloudFileReadJob*>(userData);
    core::string content;
    const bool read = ReadCloudFile(job->handler->FilePath(job->fileName), content);
    if (ICloudServiceHandlerListener* listener = job->handler->m_Listener)
        listener->OnCloudFileRead(job->fileName, content, read);
    VELTO_DELETE(job, kMemCloudService);
}

bool CloudServiceHandler::ReadFileAsync(const core::string& fileName)
{
    if (m_Started == 0)
        return false;
    CloudFileReadJob* job = VELTO_NEW(CloudFileReadJob, kMemCloudService);
    job->handler = this;
    job->fileName = fileName;
    if (!m_Scheduler.ScheduleJob(&CloudServiceHandler::ReadFileJob, job))
    {
        VELTO_DELETE(job, kMemCloudService);
        return false;
    }
    return true;
}

bool CloudServiceHandler::Update()
{
    if (m_Started == 0 || m_ServiceType == kCloudServiceEditor)
        return true;
    // The receiver is done before the request has its final state; the response headers (and so
    // the ETag) are there once both are.
    if (!m_Downloads.empty() && m_Downloads[0]->IsDone() && (m_Downloads[0]->GetClient().IsDone() || m_Downloads[0]->GetClient().GetRequest() == nullptr))
    {
        // Told while still first in the queue: a download the listener asks for waits behind it.
        FileDownloader* download = m_Downloads[0];
        download->ComputeETagResult();
        if (m_Listener != nullptr)
            m_Listener->OnCloudFileDownloaded(download->GetFileName(), download->GetETag(), download->IsChanged(), download->GetClient().GetResponseCode());
        if (m_Started == 0)
            return true;  // the listener stopped the service, which dropped the downloads
        m_Downloads.erase(m_Downloads.begin());
        VELTO_DELETE(download, kMemCloudService);
        StartNextDownload();
    }
    m_EventQueue.CheckFlushTimer();
    m_Dispatcher.Update();
    return false;
}
