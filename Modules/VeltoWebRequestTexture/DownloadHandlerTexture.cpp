#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"

#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"

DownloadHandlerTexture::DownloadHandlerTexture(bool readable) : m_Texture(nullptr), m_NonReadable(!readable) {}

void DownloadHandlerTexture::ProcessReceivedData()
{
    if (m_Texture != nullptr)
        return;
    const WebRequestServices& services = GetWebRequestServices();
    Mutex::AutoLock lock(m_DataMutex);
    if (m_Data.empty() || services.createTextureFromImage == nullptr)
        return;
    m_Texture = services.createTextureFromImage(m_Data.data(), m_Data.size(), m_NonReadable);
}

void DownloadHandlerTexture::CompleteContent()
{
    const WebRequestServices& services = GetWebRequestServices();
    if (m_Texture != nullptr && services.finishTextureUpload != nullptr)
        services.finishTextureUpload(m_Texture);
    SetDone();
}
