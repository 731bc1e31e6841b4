#include "Modules/UI/Tests/UITestSupport.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class UITestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            if (!IsJobQueueCreated())
                CreateJobSystem();
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideMeshClassImplementation();
            ProvideTextureClassImplementations();
            ProvideMaterialClassImplementation();
            UI::ProvideCanvasClassImplementation();
            UI::ProvideCanvasGroupClassImplementation();
            ProvideCanvasRendererClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(UITestEnvironment);

UILogCapture::UILogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    GetGlobalCallbacks().onLogEntry.Register(&UILogCapture::OnLogEntry, this);
}

UILogCapture::~UILogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&UILogCapture::OnLogEntry, this); }

int UILogCapture::Count(const std::string& text) const
{
    int count = 0;
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

void UILogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    UILogCapture* capture = const_cast<UILogCapture*>(static_cast<const UILogCapture*>(self));
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}
