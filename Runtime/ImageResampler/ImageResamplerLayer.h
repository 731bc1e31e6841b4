#pragma once
// The resampler's layer: the image layer's resampled blits and texture resizes run through it.
struct ImageResampleRequest;

// The image layer's resample request as a resize of the whole input onto the whole output;
// non-zero on success.
int ResampleImageRequest(const ImageResampleRequest& request);

// Fills the image layer's resampleImage with ResampleImageRequest.
void InstallImageResamplerLayer();
