/*
 * Turns triangle strips of 16-bit or 32-bit indices into lists of 32-bit indices. The public
 * functions only choose the index type for the templates below. Appending first counts the
 * triangles, grows the list by three indices for each, then writes into the new space, so the
 * counting and the writing must drop exactly the same windows.
 */
#include "Runtime/Graphics/TriangleStrips.h"

namespace
{
    template<class T>
    size_t CountStripWindows(const T* strip, size_t count)
    {
        size_t triangles = 0;
        // Adding 2 to i, rather than subtracting it from the unsigned count, keeps strips of zero
        // or one index from wrapping around.
        for (size_t i = 0; i + 2 < count; ++i)
        {
            const T a = strip[i], b = strip[i + 1], c = strip[i + 2];
            if (a != b && a != c && b != c)
                ++triangles;
        }
        return triangles;
    }

    template<class T>
    size_t WriteStripTriangles(const T* strip, size_t count, uint32_t* out)
    {
        size_t triangles = 0;
        for (size_t i = 0; i + 2 < count; ++i)
        {
            const uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
            if (a == b || a == c || b == c)
                continue;
            // Needs room in out for three indices per counted triangle.
            uint32_t* triangle = out + 3 * triangles++;
            // The swap follows the window's position, not the number of triangles written, so
            // dropped windows do not flip later ones. The strip 0 1 2 3 gives 0 1 2 and 2 1 3.
            triangle[0] = (i & 1) != 0 ? b : a;
            triangle[1] = (i & 1) != 0 ? a : b;
            triangle[2] = c;
        }
        return triangles;
    }

    template<class T>
    void AppendStrip(const T* strip, size_t count, dynamic_array<uint32_t>& out)
    {
        const size_t triangles = CountStripWindows(strip, count);
        if (triangles == 0)
            return;
        // The write position is kept as an index and data() is read after the growth.
        const size_t start = out.size();
        out.resize_initialized(start + 3 * triangles, 0);
        WriteStripTriangles(strip, count, out.data() + start);
    }
}

size_t CountStripTriangles16(const uint16_t* strip, size_t count) { return CountStripWindows(strip, count); }
size_t CountStripTriangles32(const uint32_t* strip, size_t count) { return CountStripWindows(strip, count); }
size_t StripToTriangles16(const uint16_t* strip, size_t count, uint32_t* out) { return WriteStripTriangles(strip, count, out); }
size_t StripToTriangles32(const uint32_t* strip, size_t count, uint32_t* out) { return WriteStripTriangles(strip, count, out); }
void AppendStripTriangles16(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out) { AppendStrip(strip, count, out); }
void AppendStripTriangles32(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out) { AppendStrip(strip, count, out); }
