#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"

#include <cstdint>

#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    Texture2D* FindTexture(int32_t instanceID) { return instanceID != 0 ? dynamic_engine_cast<Texture2D>(FindRegisteredObject(instanceID)) : nullptr; }

    // Main thread: the texture of the id (if it still exists) is no root of the collection any more.
    void LetTextureUnload(int32_t instanceID)
    {
        if (Texture2D* texture = FindTexture(instanceID))
            texture->SetHideFlags(texture->GetHideFlags() & ~DownloadHandlerTexture::kKeepLoadedHideFlag);
    }

    void LetTextureUnloadJob(void* userData) { LetTextureUnload(int32_t(reinterpret_cast<intptr_t>(userData))); }
}

DownloadHandlerTexture::DownloadHandlerTexture(bool readable) : m_Texture(nullptr), m_TextureID(0), m_HandedToScript(false), m_NonReadable(!readable) {}

DownloadHandlerTexture::~DownloadHandlerTexture()
{
    if (m_TextureID == 0 || m_HandedToScript.load(std::memory_order_acquire))
        return;
    // The hide flags are read by the collection on the main thread: they change there only.
    BackgroundWorker* worker = GetBackgroundWorker();
    if (worker == nullptr || CurrentThreadIsMainThread())
        LetTextureUnload(m_TextureID);
    else
        worker->QueueMainThreadCallback(&LetTextureUnloadJob, reinterpret_cast<void*>(intptr_t(m_TextureID)));
}

void DownloadHandlerTexture::ProcessReceivedData()
{
    if (m_Texture != nullptr)
        return;
    const WebRequestServices& services = GetWebRequestServices();
    Mutex::AutoLock lock(m_DataMutex);
    // The image decodes from one block: the chunks a long body arrived in are joined first.
    if (m_Size == 0 || services.createTextureFromImage == nullptr || !JoinData())
        return;
    m_Texture = services.createTextureFromImage(m_Data.data(), m_Data.size(), m_NonReadable);
    m_TextureID = m_Texture != nullptr ? m_Texture->GetInstanceID() : 0;
}

void DownloadHandlerTexture::CompleteContent()
{
    const WebRequestServices& services = GetWebRequestServices();
    Texture2D* texture = FindTexture(m_TextureID);
    if (texture != nullptr && services.finishTextureUpload != nullptr)
        services.finishTextureUpload(texture);
    SetDone();
}

Texture2D* DownloadHandlerTexture::GetTexture() const { return IsDone() ? FindTexture(m_TextureID) : nullptr; }

void DownloadHandlerTexture::MarkTextureHandedToScript()
{
    if (m_TextureID == 0 || m_HandedToScript.exchange(true, std::memory_order_acq_rel))
        return;
    LetTextureUnload(m_TextureID);
}
