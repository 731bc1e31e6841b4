/*
 * Registers ten classes with the managed image in a single pass: two helper records without a
 * parent, then eight components under a base class that is looked up by name first. Every class is
 * public and sealed. Selected members are then attached through pointers to members, all with one
 * shared set of field flags. Nothing is returned and no instance is created; the whole effect is
 * on the image passed in.
 */
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

// The components and their helper records as managed classes; the fields holding engine objects
// are declared so the collector sees them.
void DeclareDepthTemporalComponentClasses(managed::Image* image)
{
    using namespace managed;
    using namespace PostProcessing;
    const char* ns = "";
    // Marks runtime state: the fields stay private to managed code and are kept out of serialized
    // data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // Must be looked up before the component declarations below, which pass it as their parent.
    // The C++ classes derive from templates over a settings model; the managed side gets this one
    // common parent instead.
    Class* base = ClassFromName(image, ns, "PostProcessingComponentBase");

    auto arrows = DeclareClass<ArrowArray>(image, ns, "ArrowArray", nullptr, kClassPublic | kClassSealed);
    arrows.Field("mesh", &ArrowArray::mesh, kState);
    arrows.Field("columnCount", &ArrowArray::columnCount, kState);
    arrows.Field("rowCount", &ArrowArray::rowCount, kState);

    // The three arrays are the references this class holds. Its times, compression flag, format
    // and frame count are plain values and are not declared.
    auto frames = DeclareClass<FrameBlendingFilter>(image, ns, "FrameBlendingFilter", nullptr, kClassPublic | kClassSealed);
    frames.Field("m_Luma", &FrameBlendingFilter::m_Luma, kState);
    frames.Field("m_Chroma", &FrameBlendingFilter::m_Chroma, kState);
    frames.Field("m_MRT", &FrameBlendingFilter::m_MRT, kState);

    auto debugViews = DeclareClass<BuiltinDebugViewsComponent>(image, ns, "BuiltinDebugViewsComponent", base,
                                                               kClassPublic | kClassSealed);
    debugViews.Field("m_Arrows", &BuiltinDebugViewsComponent::m_Arrows, kState);
    auto occlusion = DeclareClass<AmbientOcclusionComponent>(image, ns, "AmbientOcclusionComponent", base,
                                                             kClassPublic | kClassSealed);
    occlusion.Field("m_MRT", &AmbientOcclusionComponent::m_MRT, kState);
    // The returned builder is dropped because this class holds only integers of its own, and the
    // fog class after it adds no fields.
    DeclareClass<ScreenSpaceReflectionComponent>(image, ns, "ScreenSpaceReflectionComponent", base,
                                                 kClassPublic | kClassSealed);
    DeclareClass<FogComponent>(image, ns, "FogComponent", base, kClassPublic | kClassSealed);
    auto motionBlur = DeclareClass<MotionBlurComponent>(image, ns, "MotionBlurComponent", base,
                                                        kClassPublic | kClassSealed);
    motionBlur.Field("m_FrameBlendingFilter", &MotionBlurComponent::m_FrameBlendingFilter, kState);
    auto taa = DeclareClass<TaaComponent>(image, ns, "TaaComponent", base, kClassPublic | kClassSealed);
    taa.Field("m_HistoryTexture", &TaaComponent::m_HistoryTexture, kState);
    taa.Field("m_MRT", &TaaComponent::m_MRT, kState);
    auto eye = DeclareClass<EyeAdaptationComponent>(image, ns, "EyeAdaptationComponent", base,
                                                    kClassPublic | kClassSealed);
    // Five references are declared for this class; the pool index and first-frame flag are plain
    // values and stay out. A new pointer member needs its own line here, as nothing derives this
    // list from the C++ class.
    eye.Field("m_EyeCompute", &EyeAdaptationComponent::m_EyeCompute, kState);
    eye.Field("m_HistogramBuffer", &EyeAdaptationComponent::m_HistogramBuffer, kState);
    eye.Field("m_AutoExposurePool", &EyeAdaptationComponent::m_AutoExposurePool, kState);
    eye.Field("m_CurrentAutoExposure", &EyeAdaptationComponent::m_CurrentAutoExposure, kState);
    eye.Field("m_DebugHistogram", &EyeAdaptationComponent::m_DebugHistogram, kState);
    auto dof = DeclareClass<DepthOfFieldComponent>(image, ns, "DepthOfFieldComponent", base, kClassPublic | kClassSealed);
    dof.Field("m_CoCHistory", &DepthOfFieldComponent::m_CoCHistory, kState);
}
