#pragma once
// A float rectangle: position of the lower-left corner, width and height.
struct Rectf
{
    float x, y, width, height;

    Rectf() : x(0), y(0), width(0), height(0) {}
    Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }
};
