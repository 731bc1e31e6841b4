#pragma once
// ViewerSample, the application's state when the log viewer received a message: real time, the
// active scene's build index, heap size and frame rate. A class of "Assembly-CSharp.dll" in the
// global namespace.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

class ViewerSample : public managed::Object
{
public:
    float realTime;      // seconds since start-up (real time)
    uint8_t sceneIndex;  // build index of the active scene, truncated to 8 bits (-1 reads 255)
    float heapSizeMb;    // managed heap at the last frame, MB
    float frameRate;     // at the last measurement
    managed::String* frameRateText;
};

ViewerSample* ViewerSample_New();
// The name of the sample's scene in the viewer's scene-name table; null when the index lies outside
// the table.
managed::String* ViewerSample_SceneName(ViewerSample* self);
// The bytes the viewer counts per sample.
float ViewerSample_SampleSize();

managed::Class* ViewerSampleClass();
