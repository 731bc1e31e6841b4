#pragma once
// The media kit: assets and tracks read through FFmpeg (files, http and https, other schemes through
// a resource loader's delegate), compositions, playback with audio through SDL2 and taps, pixel
// outputs and asset readers. One include for all of it.
#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/AVAssetResourceLoader.h"
#include "Platform/MediaKit/AVComposition.h"
#include "Platform/MediaKit/AVAssetReader.h"
#include "Platform/MediaKit/AVPlayer.h"
#include "Platform/MediaKit/CMSampleBuffer.h"
#include "Platform/MediaKit/MKDispatch.h"
#include "Platform/MediaKit/MTAudioProcessingTap.h"
#include "Platform/MediaKit/MediaKitTypes.h"

// Runs work on the kit thread (after what is queued there) and waits for it; for tests that need
// the kit's callbacks delivered. Never call it on the kit thread.
void MKWaitForKitThread();

// Test-only: a certificate file (PEM) whose authorities https media is checked against instead of
// the system's, for media opened after the call. An empty path goes back to the system's.
void MKSetExtraTrustedCertificateFile(const std::string& path);
