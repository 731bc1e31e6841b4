#pragma once
// What engine classes see of the realtime global-illumination module (its slot: GetIEnlighten).
class Object;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // The renderer's emissive colour (r, g, b, a as scripts read it) in the realtime global
    // illumination.
    virtual void UpdateRendererEmission(Object& renderer, const float* rgba) = 0;
};
