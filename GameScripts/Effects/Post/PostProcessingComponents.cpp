/*
 * Creates and clears the context object that the effects share during a frame, answers their
 * questions about the camera, and registers the context and the component base with the managed
 * runtime. The getters keep no copies: each one asks the stored camera at the moment of the call,
 * so a camera must be set before they are used. An interruption raised through the context stays
 * in force until the next reset.
 */
#include "GameScripts/Effects/Post/PostProcessingComponents.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    PostProcessingContext* NewPostProcessingContext()
    {
        // The object comes from the managed runtime under the class declared below, not from a
        // plain C++ new.
        return static_cast<PostProcessingContext*>(managed::ObjectNew(managed::ClassOf<PostProcessingContext>()));
    }

    // Only drops the references; the camera, profile and factories themselves are left alone.
    // Until a camera is stored again, the getters below have nothing to ask.
    void PostProcessingContext_Reset(PostProcessingContext* self)
    {
        self->profile = nullptr;
        self->camera = nullptr;
        self->materialFactory = nullptr;
        self->renderTextureFactory = nullptr;
        self->interrupted = false;
    }

    // EnabledAndRunning reads this flag, so a component whose active() relies on it turns off at
    // once, even with its model enabled.
    void PostProcessingContext_Interrupt(PostProcessingContext* self) { self->interrupted = true; }

    // The camera's actual rendering path: 3 is deferred shading.
    bool PostProcessingContext_get_isGBufferAvailable(PostProcessingContext* self) { return ve::Camera_get_actualRenderingPath(self->camera) == 3; }
    // Tells what the camera allows, not the format its target actually has.
    bool PostProcessingContext_get_isHdr(PostProcessingContext* self) { return ve::Camera_get_allowHDR(self->camera); }
    // The size of the camera's target, which the effects read and write: at the dynamic resolution's
    // scale (motion blur's frame and its history at the full size cost a full-screen copy and
    // compression a frame, of a picture drawn at a third of it).
    int32_t PostProcessingContext_get_width(PostProcessingContext* self) { return ve::Camera_get_scaledPixelWidth(self->camera); }
    int32_t PostProcessingContext_get_height(PostProcessingContext* self) { return ve::Camera_get_scaledPixelHeight(self->camera); }
    ve::Rect PostProcessingContext_get_viewport(PostProcessingContext* self) { return ve::Camera_get_rect(self->camera); }
}

void DeclarePostProcessingComponentClasses(managed::Image* image)
{
    using namespace managed;
    using namespace PostProcessing;
    const char* ns = "";
    auto context = DeclareClass<PostProcessingContext>(image, ns, "PostProcessingContext", nullptr, kClassPublic | kClassSealed);
    context.Field("profile", &PostProcessingContext::profile);
    context.Field("camera", &PostProcessingContext::camera);
    context.Field("materialFactory", &PostProcessingContext::materialFactory);
    context.Field("renderTextureFactory", &PostProcessingContext::renderTextureFactory);
    // Private on the managed side although the C++ member is public; managed callers change it
    // through Interrupt and Reset.
    context.Field("interrupted", &PostProcessingContext::interrupted, kFieldPrivate);
    context.InstanceMethod<&PostProcessingContext_Reset>("Reset");
    context.InstanceMethod<&PostProcessingContext_Interrupt>("Interrupt");
    context.InstanceMethod<&PostProcessingContext_get_isGBufferAvailable>("get_isGBufferAvailable");
    context.InstanceMethod<&PostProcessingContext_get_isHdr>("get_isHdr");
    context.InstanceMethod<&PostProcessingContext_get_width>("get_width");
    context.InstanceMethod<&PostProcessingContext_get_height>("get_height");
    context.InstanceMethod<&PostProcessingContext_get_viewport>("get_viewport");

    // Only the context field is registered: the replaceable operations are C++ virtuals and have
    // no managed method entries here.
    auto base = DeclareClass<PostProcessingComponentBase>(image, ns, "PostProcessingComponentBase", nullptr, kClassPublic | kClassAbstract);
    base.Field("context", &PostProcessingComponentBase::context);
}
