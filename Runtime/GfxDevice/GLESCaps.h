#pragma once
// The OpenGL ES device's part of the capability record: the negotiated context level, the limits
// and the driver traits and workarounds its code decides optional features by. Filled once by the
// device's capability detection; zero until then.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

struct GLESCaps
{
    // 0 none, 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 5 to 12
    // desktop OpenGL 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4, 4.5.
    int32_t level = 0;
    bool noExtensions = false;
    int32_t maxVertexAttributes = 0;
    int32_t maxSamples = 1;
    bool hasVertexTextures = false;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int64_t minBufferSize = 0;
    int32_t versionNumberFromString = 0;
    int32_t programTypes[10] = {};
    int32_t programTypeCount = 0;
    int32_t defaultRenderTextureFormat = 0;
    int32_t bufferTargetMode = 0;
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNVIDIA = false, isAMD = false, isVivante = false;
    bool isLowEndGPU = false;
    bool invalidateOnDontCareLoad = false;
    bool clearOnDontCareLoad = false;
    bool hasSRGBDecode = false;
    bool hasFramebufferSRGBControl = false;
    bool hasTextureView = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasUniformBuffers = false;
    bool hasKHRDebug = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleResolve = false;
    uint32_t framebufferTarget = 0;
    bool hasBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    bool desktopWithoutES2Compatibility = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool isNotDesktop = false;
    bool hasTextureRG = false;
    bool isNotES2 = false;
    bool hasDirectStateAccess = false;
    bool enableSeamlessCubemaps = false;
    bool hasTextureStorageES2 = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool useLargeDynamicBuffer = false;
    bool useVertexArrayObjects = false;
    bool hasDrawIndirect = false;
    bool hasBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasSyncObjects = false;
    bool isDesktop = false;
    bool hasOVRMultiview = false;
    bool hasClipDistance = false;
    bool hasDepthClamp = false;
    bool isES31OrLater = false;
    bool hasComputeLevel = false;
    bool hasHighpFragment = false;
    bool hasShaderTextureLod = false;
    bool isVivanteWorkaround = false;
    bool hasMipMaxLevel = false;
    bool noDepthCubemap = false;
    bool discardDepthStencilTogether = false;
    bool resolveWithoutMultisample = false;
    bool forceDisableMSAA = false;
    bool bufferBindAnyTarget = false;
    bool clearBeforePresent = false;
    bool hasPolygonMode = false;
    bool hasClearDepthf = false;
    bool hasDisjointTimerQuery = false;
    bool acceptsESShaders = false;
    bool hasInternalFormatQuery2 = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasRenderToMipLevel = false;
    // Workarounds detection never sets: flush after frame end and texture upload, no uniform buffers.
    bool flushAfterUpload = false;
    bool disableUniformBuffers = false;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    // The fourth word of GL_VERSION on ES ("Mesa" style driver version), else empty.
    core::string driverVersionText;
};

// The capability flags every device describes; the OpenGL ES device fills them at start-up.
struct GraphicsFeatureCaps
{
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 0;
    int32_t maxUniformBlockSizeShared = 0;
    int32_t maxRandomWriteTargets = 0;
    bool isNewerDevice = false;
    bool hasAnisotropicFiltering = false;
    bool hasLodBias = false;
    bool hasMipLevelControl = false;
    bool hasStereoContext = false;
    bool hasMultisample = false;
    bool hasMultisampleAutoResolve = false;
    bool hasMultiview = false;
    bool hasMultiviewMultisample = false;
    bool hasIndependentBlend = false;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool has32BitIndices = false;
    bool hasTimerQuery = false;
    bool hasComputeIndirect = false;
    bool hasHalfFloatFiltering = false;
    bool hasFloatFiltering = false;
    bool isNotES = false;
    bool hasMirrorOnceWrap = false;
    bool isES = false;
    bool has3DTextures = false;
    bool has2DArrayTextures = false;
    int32_t npotSupport = 0;
    int32_t npotRenderSupport = 0;
    bool requiresPOTCompressedTextures = false;  // compressed textures need power-of-two sizes
    bool hasSRGB = false;
    bool has3DAndArrayTextures = false;
    bool hasShadowSamplers = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasShadowCompare = false;
    bool isDesktopFlag = false;
    // The device skins meshes itself (transform feedback on OpenGL ES): skinned renderers may skip
    // the CPU skinning jobs.
    bool hasGPUSkinning = false;
    // Skinning by the built-in compute kernel ("internalskinning.compute") is enabled; it takes
    // effect only together with compute-shader support (GraphicsCaps::UsesComputeSkinning).
    bool hasComputeSkinning = false;
    bool isES2 = false;
    int32_t copyTextureSupport = 0;
    int32_t stereoMode = 0;
    uint8_t vertexFormatSupport[12] = {};
};
