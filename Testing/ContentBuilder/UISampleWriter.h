#pragma once
// The UI sample of the "SampleUIBundle" bundle (the content builder's --ui-sample): its first scene
// "UISample" holds the sample's "Main Camera" (its blue clear colour) and render settings, and a
// screen-space overlay canvas "Canvas" (scale factor 1) on a rect transform. The sample's assets stay
// in the shared assets as in the sample bundle. Later UI samples add their objects after these.
#include <cstdint>
#include <functional>
#include <string>

class Object;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr const char* kUISampleSceneName = "UISample";
    inline constexpr const char* kUISampleCanvasName = "Canvas";

    // Makes "Canvas" with its rect transform and canvas and adds them to the scene from localID on.
    // False with the reason when a class is missing.
    [[nodiscard]] bool AddUISampleCanvas(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level,
                                         int64_t& localID, std::string& error);
}
