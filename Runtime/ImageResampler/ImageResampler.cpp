/*
 * Resizes an image in two separable passes, working in float and, for sRGB images, in linear
 * light. ResizeImage checks the request, sets up an axis for each direction, takes one block of
 * memory for the whole job, works out the weights and then runs one of two vertical passes. An
 * enlarging pass gathers: each output row sums the resampled input rows it needs, kept in a ring.
 * A shrinking pass scatters: each input row is added to the output rows it reaches, and a row is
 * written once the ring needs its slot. Both passes decode and resample one row at a time through
 * buffers shared in ResizeJob, so a decoded row must be resampled before the next one is decoded.
 */
#include "Runtime/ImageResampler/ImageResampler.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace
{
    // Sizes the per-channel arrays on the stack in DecodeResizeRow and EncodeResizeRow.
    // ResizeImage refuses larger counts, which is what keeps those arrays in bounds.
    constexpr int32_t kResizeMaxChannels = 64;
    constexpr int32_t kResizeMaxFilter = 6;
    // The widest coefficient run any kernel gives (support 2 on both sides) with room to spare.
    constexpr int32_t kResizeMaxRun = 16;

    // ---- Kernels: k(x, s) and the support r(s).
    float ResizeMitchell(float x)
    {
        // The two cubics meet at x = 1, where both give 1/18, and the outer one reaches 0 at x =
        // 2. Between them the curve dips below zero, for example to about -0.035 at x = 1.5, so
        // results can overshoot the input range.
        x = std::fabs(x);
        if (x < 1.0f)
            return (16.0f + x * x * (21.0f * x - 36.0f)) / 18.0f;
        if (x < 2.0f)
            return (32.0f + x * (-60.0f + x * (36.0f - 7.0f * x))) / 18.0f;
        return 0.0f;
    }

    // Weight at distance x from the kernel's centre, zero at or beyond ResizeSupport. Only the box
    // uses s, which is at most 1: the scale when shrinking, its inverse when enlarging. Callers
    // normalise the weights afterwards, so the values here need not sum to exactly 1.
    float ResizeKernel(int32_t filter, float x, float s)
    {
        x = std::fabs(x);
        switch (filter)
        {
            case kResizeFilterBox:
            {
                // The box is a trapezoid whose sloping sides are s wide. With s = 0.5 it is 1 up
                // to x = 0.25, 0 from x = 0.75, and (0.75 - 0.5) / 0.5 = 0.5 at x = 0.5.
                const float h = s * 0.5f;
                if (x >= 0.5f + h)
                    return 0.0f;
                if (x <= 0.5f - h)
                    return 1.0f;
                return (0.5f + h - x) / s;
            }
            case kResizeFilterTriangle: return x <= 1.0f ? 1.0f - x : 0.0f;
            // Never negative, so it cannot overshoot, but it gives a sample only 4/6 at its own
            // position and thus blurs even at scale 1.
            case kResizeFilterCubicBSpline:
                if (x < 1.0f)
                    return (4.0f + x * x * (3.0f * x - 6.0f)) / 6.0f;
                if (x < 2.0f)
                    return (8.0f + x * (-12.0f + x * (6.0f - x))) / 6.0f;
                return 0.0f;
            // Gives 1 at x = 0 and 0 at x = 1, so a sample at the exact position is reproduced. It
            // is negative between 1 and 2, for example -0.0625 at x = 1.5.
            case kResizeFilterCatmullRom:
                if (x < 1.0f)
                    return 1.0f - x * x * (2.5f - 1.5f * x);
                if (x < 2.0f)
                    return 2.0f - x * (4.0f + x * (0.5f * x - 2.5f));
                return 0.0f;
            case kResizeFilterMitchell: return ResizeMitchell(x);
            // The lift of 2/27 over a width of 4 raises the kernel's area from 1 to 35/27, and the
            // factor 27/35 brings it back to 1. The lift is larger than Mitchell's deepest dip, so
            // no weight is negative. The curve does not fade to 0 at x = 2 but drops there from
            // 2/35.
            case kResizeFilterLiftedMitchell: return x < 2.0f ? (ResizeMitchell(x) + 0.074074075f) * 27.0f / 35.0f : 0.0f;
            default: return 0.0f;
        }
    }

    // Half the kernel's width, in the pixels the kernel is measured in: input pixels when
    // enlarging, output pixels when shrinking. It must agree with where ResizeKernel becomes 0, or
    // the contributor ranges would cut off weights.
    float ResizeSupport(int32_t filter, float s)
    {
        switch (filter)
        {
            case kResizeFilterBox: return 0.5f + s * 0.5f;
            case kResizeFilterTriangle: return 1.0f;
            default: return 2.0f;
        }
    }

    // ---- Colour tables.
    double ResizeDecodeSRGB(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
    // Used for 16-bit, 32-bit and float samples; 8-bit ones go through ResizeDecodeTable. Negative
    // values take the linear branch and so never reach pow, which would give NaN for them.
    float ResizeDecodeSRGBf(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
    float ResizeEncodeSRGBf(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f; }

    struct ResizeDecodeTable
    {
        // Linear value for each sRGB byte, rounded to six decimals, with the entries listed in
        // kRaised set one millionth higher.
        float values[256];
        ResizeDecodeTable()
        {
            static const int kRaised[] = {167, 168, 175, 183, 188, 194, 195, 200, 215, 223, 250};
            for (int i = 0; i < 256; ++i)
                values[i] = (float)(std::round(ResizeDecodeSRGB(i / 255.0) * 1e6) / 1e6);
            // Works again from the double result rather than adding to the stored float, so the
            // sum is rounded to float just once.
            for (int i : kRaised)
                values[i] = (float)((std::round(ResizeDecodeSRGB(i / 255.0) * 1e6) + 1.0) / 1e6);
        }
    };
    const ResizeDecodeTable& GetResizeDecodeTable()
    {
        // Built on the first call and kept for the life of the program; C++ guarantees that
        // concurrent first calls construct it once.
        static const ResizeDecodeTable table;
        return table;
    }

    // High half: bias; low half: scale; one entry per 2^20 float bit patterns from 2^-13 up to 1.
    const uint32_t kResizeEncodeTable[104] = {
        0x0073000d, 0x007a000d, 0x0080000d, 0x0087000d, 0x008d000d, 0x0094000d, 0x009a000d, 0x00a1000d, 0x00a7001a,
        0x00b4001a, 0x00c1001a, 0x00ce001a, 0x00da001a, 0x00e7001a, 0x00f4001a, 0x0101001a, 0x010e0033, 0x01280033,
        0x01410033, 0x015b0033, 0x01750033, 0x018f0033, 0x01a80033, 0x01c20033, 0x01dc0067, 0x020f0067, 0x02430067,
        0x02760067, 0x02aa0067, 0x02dd0067, 0x03110067, 0x03440067, 0x037800ce, 0x03df00ce, 0x044600ce, 0x04ad00ce,
        0x051400ce, 0x057b00c5, 0x05dd00bc, 0x063b00b5, 0x06970158, 0x07420142, 0x07e30130, 0x087b0120, 0x090b0112,
        0x09940106, 0x0a1700fc, 0x0a9500f2, 0x0b0f01cb, 0x0bf401ae, 0x0ccb0195, 0x0d950180, 0x0e56016e, 0x0f0d015e,
        0x0fbc0150, 0x10630143, 0x11070264, 0x1238023e, 0x1357021d, 0x14660201, 0x156601e9, 0x165a01d3, 0x174401c0,
        0x182401af, 0x18fe0331, 0x1a9602fe, 0x1c1502d2, 0x1d7e02ad, 0x1ed4028d, 0x201a0270, 0x21520256, 0x227d0240,
        0x239f0443, 0x25c003fe, 0x27bf03c4, 0x29a10392, 0x2b6a0367, 0x2d1d0341, 0x2ebe031f, 0x304d0300, 0x31d105b0,
        0x34a80555, 0x37520507, 0x39d504c5, 0x3c37048b, 0x3e7c0458, 0x40a8042a, 0x42bd0401, 0x44c20798, 0x488e071e,
        0x4c1c06b6, 0x4f76065d, 0x52a50610, 0x55ac05cc, 0x5892058f, 0x5b590559, 0x5e0c0a23, 0x631c0980, 0x67db08f6,
        0x6c55087f, 0x70940818, 0x74a007bd, 0x787d076c, 0x7c330723,
    };

    // Encodes by table instead of pow. The bits of x above the minimum select an entry from their
    // upper part, eight per power of two, and the next eight bits, t, interpolate inside it. For
    // example 0.5 has the bits 0x3F000000; less the minimum that is 0x06000000, which gives entry
    // 96 with t = 0.
    uint8_t ResizeEncodeSRGB8(float x)
    {
        uint32_t minimum = 0x39000000u, maximum = 0x3F7FFFFFu, bits;
        float low, high;
        std::memcpy(&low, &minimum, 4);
        std::memcpy(&high, &maximum, 4);
        // Written as a negated comparison so that NaN is replaced as well. The lower clamp keeps
        // the subtraction below from wrapping, and the upper one keeps the index at 103 or less.
        if (!(x > low))  // NaN too
            x = low;
        if (x > high)
            x = high;
        std::memcpy(&bits, &x, 4);
        const uint32_t entry = kResizeEncodeTable[(bits - minimum) >> 20];
        // The bias is shifted by 9 and the result by 16, so a bias unit is 1/128 of an output
        // step. That leaves room for the fraction that the scale and t add before the final
        // truncation.
        const uint32_t bias = (entry >> 16) << 9, scale = entry & 0xffffu, t = (bits >> 12) & 0xffu;
        return (uint8_t)((bias + scale * t) >> 16);
    }

    // NaN fails the first comparison and becomes 0, so the integer conversions that follow a clamp
    // stay defined.
    float ResizeClamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

    // ---- Per-axis metrics and contributors.
    struct ResizeAxis
    {
        int32_t inputSize, outputSize;
        // Output position = input position × scale - offset, so the offset is in output pixels.
        // The enlarging code uses the inverse, (c + o) / s.
        float scale, offset;
        int32_t filter;
        // A scale of exactly 1 counts as shrinking.
        bool enlarging;
        float support;        // r(1/s) enlarging, r(s) shrinking
        // The most input pixels that one output pixel draws on. For Mitchell at scale 0.5 the
        // support is 2, so W = 4 / 0.5 = 8, M = 4 and C = 4.
        int32_t pixelWidth;   // W
        // Pixels decoded beyond each end of a row, filled through the edge mode, so that kernels
        // near the border have input to read.
        int32_t margin;       // M
        // Slots reserved per contributor in the coefficient array. A run may use fewer, so its
        // real length comes from the contributor pair.
        int32_t coefficientWidth;  // C
        // One per output pixel when enlarging; when shrinking, one per input pixel with the
        // margins counted, contributor n standing for input pixel n - M.
        int32_t contributorCount;  // N
        // The pair names input pixels when enlarging and output pixels when shrinking, both
        // inclusive. A last below its first marks an empty range.
        int32_t* contributors = nullptr;  // N pairs (first, last)
        float* coefficients = nullptr;    // N × C
    };

    // Sizes that fit comfortably in 32-bit indices; false for what no image needs.
    bool SetUpResizeAxis(ResizeAxis& axis, int32_t inputSize, int32_t outputSize, float scale, float offset, int32_t filter)
    {
        axis.inputSize = inputSize;
        axis.outputSize = outputSize;
        axis.scale = scale;
        axis.offset = offset;
        axis.enlarging = scale > 1.0f;
        // The default is replaced here because ResizeKernel has no case for it and would return 0
        // throughout.
        axis.filter = filter == kResizeFilterDefault ? (axis.enlarging ? kResizeFilterCatmullRom : kResizeFilterMitchell) : filter;
        // The negated test also refuses a NaN scale.
        if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(offset))
            return false;
        double width, coefficients;
        if (axis.enlarging)
        {
            // When enlarging, the kernel is laid out in input pixels, so the width and the number
            // of weights are the same.
            axis.support = ResizeSupport(axis.filter, 1.0f / scale);
            width = std::ceil(2.0 * axis.support);
            coefficients = width;
        }
        else
        {
            // When shrinking, the kernel is laid out in output pixels. Dividing by the scale turns
            // its width into input pixels, while the number of weights stays that of the output
            // pixels one input pixel can reach.
            axis.support = ResizeSupport(axis.filter, scale);
            width = std::ceil(2.0 * axis.support / scale);
            coefficients = std::ceil(2.0 * axis.support);
        }
        // Compared while still a double, because a tiny scale can give a width that does not fit
        // the int32_t cast below.
        if (width > (1 << 24))
            return false;
        axis.pixelWidth = (int32_t)width;
        axis.margin = axis.pixelWidth / 2;
        axis.coefficientWidth = (int32_t)coefficients;
        axis.contributorCount = axis.enlarging ? outputSize : inputSize + 2 * axis.margin;
        // ComputeEnlargingContributors builds its weights in a fixed array of this order of size,
        // so a wider run must be refused here.
        return axis.coefficientWidth <= kResizeMaxRun;
    }

    // Finds for each output pixel the input pixels under its kernel and their weights. At scale 2
    // with Catmull-Rom, output 0 has its centre at input position 0.25 and draws on input pixels
    // -2 to 1, with weights of about -0.023, 0.227, 0.867 and -0.070.
    void ComputeEnlargingContributors(ResizeAxis& axis)
    {
        const float s = axis.scale, o = axis.offset, R = axis.support * s, kernelScale = 1.0f / s;
        const int32_t C = axis.coefficientWidth;
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            const float c = (float)n + 0.5f;
            // The first input pixel whose centre lies past the kernel's left edge. In the example
            // above the edge is at (0.5 - 4) / 2 = -1.75, and floor(-1.25) = -2.
            int32_t first = (int32_t)std::floor((double)((c - R + o) / s) + 0.5);
            // The last input pixel whose centre is not past the right edge: 2.25 - 0.5 = 1.75
            // gives 1. A centre exactly on that edge has weight 0 and is trimmed below.
            int32_t last = (int32_t)std::floor((double)((c + R + o) / s) - 0.5);
            const float u = (c + o) / s;
            float run[kResizeMaxRun + 2];
            int32_t count = last - first + 1;
            // Rounding or an extreme transform may give an odd count; the bounds keep it inside
            // the run array.
            if (count > kResizeMaxRun + 2)
                count = kResizeMaxRun + 2;
            if (count < 0)
                count = 0;
            for (int32_t j = 0; j < count; ++j)
                run[j] = ResizeKernel(axis.filter, u - ((float)(first + j) + 0.5f), kernelScale);
            int32_t lead = 0;
            // Leading zeros are dropped and first moves along with them, so that the first stored
            // weight still belongs to pixel first.
            while (lead < count && run[lead] == 0.0f)
                ++lead;
            first += lead;
            count -= lead;
            float total = 0.0f;
            for (int32_t j = 0; j < count; ++j)
                total += run[lead + j];
            // Dividing by the sum keeps flat areas at their value whatever the phase. A sum of 0
            // is left alone, as dividing by it would fill the run with NaN or infinity.
            if (total != 0.0f)
                for (int32_t j = 0; j < count; ++j)
                    run[lead + j] /= total;
            while (count > 0 && run[lead + count - 1] == 0.0f)
                --count;
            // Applied after the zeros at both ends are gone, so that a zero weight does not take
            // the slot of a real one. C is the stride between runs, and writing more would spill
            // into the next contributor.
            if (count > C)
                count = C;
            float* coefficients = axis.coefficients + (size_t)n * C;
            for (int32_t j = 0; j < count; ++j)
                coefficients[j] = run[lead + j];
            axis.contributors[2 * n] = first;
            // An empty run is stored as last = first - 1, which the summing loops pass over
            // without a special case.
            axis.contributors[2 * n + 1] = first + count - 1;
        }
    }

    // The reverse view of the enlarging case: for each input pixel, margins included, it finds the
    // output pixels it adds to. It works in three steps that must keep their order: raw weights,
    // normalisation per output pixel, then clipping to the image.
    void ComputeShrinkingContributors(ResizeAxis& axis)
    {
        const float s = axis.scale, o = axis.offset, R = axis.support / s;
        const int32_t C = axis.coefficientWidth, M = axis.margin, O = axis.outputSize;
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            // Centre of input pixel n - M. For Mitchell at scale 0.5, input pixel 0 lies at output
            // position 0.25 and reaches output pixels -2 to 1, of which the last step keeps 0 and
            // 1.
            const float c = (float)(n - M) + 0.5f;
            const int32_t first = (int32_t)std::floor((double)((c - R) * s - o) + 0.5);
            const int32_t last = (int32_t)std::floor((double)((c + R) * s - o) - 0.5);
            const float v = c * s - o;
            int32_t count = last - first + 1;
            if (count > C)
                count = C;
            if (count < 0)
                count = 0;
            float* coefficients = axis.coefficients + (size_t)n * C;
            // The factor s makes up for about 1 / s input pixels falling within one output pixel.
            // With the box at scale 0.5, output 0 gets 0.5 from each of the input pixels 0 and 1
            // and nothing from their neighbours.
            for (int32_t j = 0; j < count; ++j)
                coefficients[j] = ResizeKernel(axis.filter, (float)(first + j) + 0.5f - v, s) * s;
            while (count > 0 && coefficients[count - 1] == 0.0f)
                --count;
            axis.contributors[2 * n] = first;
            axis.contributors[2 * n + 1] = first + count - 1;
        }
        // Each output pixel's weights sum to 1. The totals are summed in a pass per output pixel
        // over the contributors that cover it, so no further memory is needed: contributors cover
        // increasing output ranges, so the walk keeps a window of them.
        int32_t start = 0;
        for (int32_t m = 0; m < O; ++m)
        {
            // A contributor that ends before m cannot cover a later m either, so start only moves
            // forward and the walk stays short.
            while (start < axis.contributorCount && axis.contributors[2 * start + 1] < m)
                ++start;
            float total = 0.0f;
            // Stops at the first range that begins after m. The index m - first finds the weight
            // for m inside a run, so first must still match the stored weights here.
            for (int32_t n = start; n < axis.contributorCount && axis.contributors[2 * n] <= m; ++n)
                if (axis.contributors[2 * n + 1] >= m)
                    total += axis.coefficients[(size_t)n * C + (m - axis.contributors[2 * n])];
            // No contributor gives this output pixel any weight, as when a transform places it
            // away from the input. Its weights stay as they are and nothing is divided by 0.
            if (total == 0.0f)
                continue;
            for (int32_t n = start; n < axis.contributorCount && axis.contributors[2 * n] <= m; ++n)
                if (axis.contributors[2 * n + 1] >= m)
                    axis.coefficients[(size_t)n * C + (m - axis.contributors[2 * n])] /= total;
        }
        // Clips the ranges to the output row, since ResampleResizeRow writes to every pixel in a
        // range without checking it.
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            int32_t first = axis.contributors[2 * n], last = axis.contributors[2 * n + 1];
            float* coefficients = axis.coefficients + (size_t)n * C;
            int32_t drop = 0;
            // Skips output pixels before 0 and zero weights at the start. The test against last
            // comes first and keeps the read inside the run.
            while (first + drop <= last && (first + drop < 0 || coefficients[drop] == 0.0f))
                ++drop;
            if (drop > 0)
            {
                // The weights move down so that index 0 again belongs to the new first.
                for (int32_t j = 0; j + drop <= last - first; ++j)
                    coefficients[j] = coefficients[j + drop];
                first += drop;
            }
            // A range wholly past the right end now has last below first and is skipped as empty.
            if (last > O - 1)
                last = O - 1;
            axis.contributors[2 * n] = first;
            axis.contributors[2 * n + 1] = last;
        }
    }

    // The normalisation walk above relies on contributors ordered by their ranges; shrinking
    // contributors are, as their centres grow with n.

    // ---- The working state of one resize.
    struct ResizeJob
    {
        // Borrowed from the caller of ResizeImage; it has to outlive the passes, which read the
        // edge modes and the colour space from it.
        const ResizeRequest* request;
        ResizeAxis x, y;
        // An alpha of -1 means there is none. ResizeImage then sets both alpha flags, so code that
        // indexes a pixel by alpha is not reached.
        int32_t channels, alpha, flags, type;
        const uint8_t* input;
        uint8_t* output;
        size_t inputStride, outputStride;
        float* decodeRow;      // (I_x + 2 M_x) pixels
        float* ring;           // (W_y + 1) rows of O_x pixels
        float* extraRow;       // O_x pixels
        // Number of rows in the ring. Rows this far apart share a slot, so a pass must be done
        // with one before it starts the other.
        int32_t ringRows;
        size_t outputRowFloats;
    };

    bool ResizeChannelUsesColorSpace(const ResizeJob& job, int32_t channel)
    {
        // Alpha is normally stored linearly and joins the colour conversion only when its flag is
        // set.
        return channel != job.alpha || (job.flags & kResizeAlphaUsesColorSpace) != 0;
    }

    // 8-bit values to floats, linear: v / 255 exactly as the division gives it.
    struct ResizeLinear8Table
    {
        float values[256];
        ResizeLinear8Table()
        {
            for (int i = 0; i < 256; ++i)
                values[i] = (float)i / 255.0f;
        }
    };
    const float* GetResizeLinear8Table()
    {
        static const ResizeLinear8Table table;
        return table.values;
    }

    // Converts `count` source pixels starting at `pixels` into floats. 8-bit values go through a
    // table per channel; a null first table means every channel is linear.
    void DecodeResizePixels(const ResizeJob& job, const uint8_t* pixels, int32_t count, float* out, const bool* convert,
                            const float* const* tables8)
    {
        const int32_t ch = job.channels;
        const size_t values = (size_t)count * ch;
        switch (job.type)
        {
            case kResizeUInt8:
                // DecodeResizeRow clears only this first entry, so the other entries say nothing
                // about whether conversion is needed.
                if (tables8[0] == nullptr)
                {
                    // No channel takes the colour space: the same division as the linear table's.
                    for (size_t i = 0; i < values; ++i)
                        out[i] = (float)pixels[i] / 255.0f;
                }
                else if (ch == 4)
                {
                    const float *t0 = tables8[0], *t1 = tables8[1], *t2 = tables8[2], *t3 = tables8[3];
                    for (size_t i = 0; i < values; i += 4)
                    {
                        out[i] = t0[pixels[i]];
                        out[i + 1] = t1[pixels[i + 1]];
                        out[i + 2] = t2[pixels[i + 2]];
                        out[i + 3] = t3[pixels[i + 3]];
                    }
                }
                else
                    for (size_t i = 0; i < values; ++i)
                        out[i] = tables8[i % ch][pixels[i]];
                break;
            case kResizeUInt16:
                for (size_t i = 0; i < values; ++i)
                {
                    uint16_t v;
                    // Copied byte by byte because the stride is given in bytes and need not keep
                    // the samples aligned to their type.
                    std::memcpy(&v, pixels + i * 2, 2);
                    const float f = (float)v / 65535.0f;
                    out[i] = convert[i % ch] ? ResizeDecodeSRGBf(f) : f;
                }
                break;
            case kResizeUInt32:
                for (size_t i = 0; i < values; ++i)
                {
                    uint32_t v;
                    std::memcpy(&v, pixels + i * 4, 4);
                    // Divided in double because a float holds only 24 significant bits; the value
                    // is then rounded once.
                    const float f = (float)((double)v / 4294967295.0);
                    out[i] = convert[i % ch] ? ResizeDecodeSRGBf(f) : f;
                }
                break;
            default:
                for (size_t i = 0; i < values; ++i)
                {
                    float v;
                    std::memcpy(&v, pixels + i * 4, 4);
                    // Float samples are not clamped, so values outside 0 to 1 carry through the
                    // resize.
                    out[i] = convert[i % ch] ? ResizeDecodeSRGBf(v) : v;
                }
                break;
        }
    }

    // Fills decodeRow with one input row, margins included, as linear floats multiplied by alpha.
    // The row may lie outside the image and is then mapped by the vertical edge mode. The previous
    // contents are lost.
    void DecodeResizeRow(ResizeJob& job, int32_t row)
    {
        const int32_t I = job.x.inputSize, M = job.x.margin, ch = job.channels;
        const size_t rowFloats = (size_t)(I + 2 * M) * ch;
        const int32_t sourceRow = ResizeEdgeIndex(row, job.y.inputSize, job.request->verticalEdge);
        // The zero edge mode reports -1, and the whole row is then blank without touching the
        // input.
        if (sourceRow < 0)
        {
            std::memset(job.decodeRow, 0, rowFloats * sizeof(float));
            return;
        }
        const uint8_t* pixels = job.input + (size_t)sourceRow * job.inputStride;
        const size_t pixelBytes = (size_t)ch * (job.type == kResizeUInt8 ? 1 : (job.type == kResizeUInt16 ? 2 : 4));
        const bool srgb = job.request->colorSpace == kResizeSRGB;
        bool convert[kResizeMaxChannels];
        const float* tables8[kResizeMaxChannels];
        bool anyConverted = false;
        for (int32_t c = 0; c < ch; ++c)
        {
            // The choice depends only on the channel, so it is made once per row rather than for
            // each sample.
            convert[c] = srgb && ResizeChannelUsesColorSpace(job, c);
            anyConverted = anyConverted || convert[c];
            tables8[c] = convert[c] ? GetResizeDecodeTable().values : GetResizeLinear8Table();
        }
        if (!anyConverted)
            tables8[0] = nullptr;  // linear throughout: converted by division, without tables
        // The image's own columns in one run; only the margins go through the edge mapping.
        DecodeResizePixels(job, pixels, I, job.decodeRow + (size_t)M * ch, convert, tables8);
        for (int32_t column = -M; column < I + M; ++column)
        {
            // Jumps over the columns already decoded above. With I = 4 and M = 2 the loop visits
            // -2, -1, 4 and 5.
            if (column == 0)
                column = I;
            if (column >= I + M)
                break;
            float* out = job.decodeRow + (size_t)(column + M) * ch;
            const int32_t sourceColumn = ResizeEdgeIndex(column, I, job.request->horizontalEdge);
            if (sourceColumn < 0)
                std::memset(out, 0, (size_t)ch * sizeof(float));
            else
                DecodeResizePixels(job, pixels + (size_t)sourceColumn * pixelBytes, 1, out, convert, tables8);
        }
        // Multiplying by alpha weights each colour by its coverage, so transparent pixels do not
        // bleed into their neighbours. It must follow the conversion to linear and the filling of
        // the margins.
        if ((job.flags & kResizeAlphaPremultiplied) == 0)
        {
            // The tiny bias keeps a colour under alpha 0 recoverable where only such pixels
            // contribute, while it adds nothing visible next to covered pixels.
            const float bias = job.type != kResizeFloat ? 8.2718061255302767e-25f : 0.0f;  // 2^-80
            for (size_t first = 0; first < rowFloats; first += ch)
            {
                float* out = job.decodeRow + first;
                // A colour of 0.5 under alpha 0 becomes 0.5 × 2^-80 beside an alpha of 2^-80, and
                // the division in EncodeResizeRow gives 0.5 back. Added to an alpha of 1 the bias
                // is lost in rounding.
                out[job.alpha] += bias;
                const float a = out[job.alpha];
                for (int32_t c = 0; c < ch; ++c)
                    if (c != job.alpha)
                        out[c] *= a;
            }
        }
    }

    // One pixel of kChannels floats (0: any count) held in registers while it is spread or summed.
    template<int32_t kChannels>
    struct ResizePixel
    {
        float v[kChannels];
        // The channel count is a template constant here, which lets the loops unroll; the unnamed
        // argument is ignored.
        void Load(const float* p, int32_t)
        {
            for (int32_t c = 0; c < kChannels; ++c)
                v[c] = p[c];
        }
        void Clear(int32_t)
        {
            for (int32_t c = 0; c < kChannels; ++c)
                v[c] = 0.0f;
        }
        // Spreads the held pixel into an output pixel, as shrinking needs; Add is the opposite and
        // gathers source pixels into the held one, as enlarging needs. The restrict pointers
        // require that the memory does not overlap the object.
        void AddTo(float* __restrict out, float weight, int32_t) const
        {
            for (int32_t c = 0; c < kChannels; ++c)
                out[c] += weight * v[c];
        }
        void Add(const float* __restrict p, float weight, int32_t)
        {
            for (int32_t c = 0; c < kChannels; ++c)
                v[c] += weight * p[c];
        }
        void Store(float* out, int32_t) const
        {
            for (int32_t c = 0; c < kChannels; ++c)
                out[c] = v[c];
        }
    };

    // Unrolled paths for one to four channels; more channels take the general loops below, with the
    // same sums in the same order.
    template<int32_t kChannels>
    void ResampleResizeRowImpl(const ResizeJob& job, float* __restrict out)
    {
        const ResizeAxis& axis = job.x;
        const int32_t ch = job.channels, C = axis.coefficientWidth, M = axis.margin;
        const int32_t lastDecoded = axis.inputSize + 2 * M - 1;
        const float* __restrict decoded = job.decodeRow;
        const int32_t* contributors = axis.contributors;
        // Shrinking adds into the output pixels, so they have to start at 0. Pixels that no
        // contributor covers keep that 0.
        std::memset(out, 0, job.outputRowFloats * sizeof(float));
        if (axis.enlarging)
        {
            for (int32_t n = 0; n < axis.contributorCount; ++n)
            {
                const int32_t first = contributors[2 * n], last = contributors[2 * n + 1];
                const float* coefficients = axis.coefficients + (size_t)n * C;
                ResizePixel<kChannels> sum;
                sum.Clear(ch);
                // Here first and last are input pixels, and decodeRow begins at input pixel -M,
                // hence the added M.
                for (int32_t i = first; i <= last; ++i)
                {
                    int32_t index = i + M;  // a transform may reach past the decoded margins
                    index = index < 0 ? 0 : (index > lastDecoded ? lastDecoded : index);
                    sum.Add(decoded + (size_t)index * kChannels, coefficients[i - first], ch);
                }
                sum.Store(out + (size_t)n * kChannels, ch);
            }
        }
        else if constexpr (kChannels == 4)
        {
            // Four channels are one vector: each decoded pixel is spread with one multiply-add per
            // output pixel it covers.
            typedef float ResizeFloat4 __attribute__((vector_size(16)));
            for (int32_t n = 0; n < axis.contributorCount; ++n)
            {
                const int32_t first = contributors[2 * n], last = contributors[2 * n + 1];
                if (last < first)
                    continue;  // covers no output pixel
                const float* coefficients = axis.coefficients + (size_t)n * C;
                ResizeFloat4 pixel;
                // Loading and storing through memcpy makes no demand on alignment and does not
                // treat the float row as another type.
                std::memcpy(&pixel, decoded + (size_t)n * 4, sizeof(pixel));
                float* target = out + (size_t)first * 4;
                for (int32_t j = 0; j <= last - first; ++j)
                {
                    ResizeFloat4 sum;
                    std::memcpy(&sum, target + (size_t)j * 4, sizeof(sum));
                    sum += coefficients[j] * pixel;
                    std::memcpy(target + (size_t)j * 4, &sum, sizeof(sum));
                }
            }
        }
        else
        {
            // Contributor n and decoded pixel n correspond directly, because both count from input
            // pixel -M.
            for (int32_t n = 0; n < axis.contributorCount; ++n)
            {
                const int32_t first = contributors[2 * n], last = contributors[2 * n + 1];
                // Besides saving work, leaving here avoids forming a target pointer from a first
                // that may lie outside the row.
                if (last < first)
                    continue;  // covers no output pixel
                const float* coefficients = axis.coefficients + (size_t)n * C;
                ResizePixel<kChannels> pixel;
                pixel.Load(decoded + (size_t)n * kChannels, ch);
                float* target = out + (size_t)first * kChannels;
                for (int32_t j = 0; j <= last - first; ++j)
                    pixel.AddTo(target + (size_t)j * kChannels, coefficients[j], ch);
            }
        }
    }

    // The general form for five channels and more.
    void ResampleResizeRowAnyChannels(const ResizeJob& job, float* out)
    {
        const ResizeAxis& axis = job.x;
        const int32_t ch = job.channels, C = axis.coefficientWidth, M = axis.margin;
        const int32_t lastDecoded = axis.inputSize + 2 * M - 1;
        // Both branches below add into the output, so it is cleared in either case.
        std::memset(out, 0, job.outputRowFloats * sizeof(float));
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            const int32_t first = axis.contributors[2 * n], last = axis.contributors[2 * n + 1];
            const float* coefficients = axis.coefficients + (size_t)n * C;
            if (axis.enlarging)
            {
                float* pixel = out + (size_t)n * ch;
                for (int32_t i = first; i <= last; ++i)
                {
                    int32_t index = i + M;
                    index = index < 0 ? 0 : (index > lastDecoded ? lastDecoded : index);
                    const float* source = job.decodeRow + (size_t)index * ch;
                    const float weight = coefficients[i - first];
                    for (int32_t c = 0; c < ch; ++c)
                        pixel[c] += weight * source[c];
                }
            }
            else
            {
                const float* pixel = job.decodeRow + (size_t)n * ch;
                // When shrinking, the range names output pixels already clipped to the row; an
                // empty one does not enter the loop.
                for (int32_t m = first; m <= last; ++m)
                {
                    float* target = out + (size_t)m * ch;
                    const float weight = coefficients[m - first];
                    for (int32_t c = 0; c < ch; ++c)
                        target[c] += weight * pixel[c];
                }
            }
        }
    }

    // Turns decodeRow into one row of output width. The direction is taken from the x axis and is
    // independent of the vertical pass that calls this.
    void ResampleResizeRow(const ResizeJob& job, float* out)
    {
        switch (job.channels)
        {
            case 1: ResampleResizeRowImpl<1>(job, out); break;
            case 2: ResampleResizeRowImpl<2>(job, out); break;
            case 3: ResampleResizeRowImpl<3>(job, out); break;
            case 4: ResampleResizeRowImpl<4>(job, out); break;
            default: ResampleResizeRowAnyChannels(job, out); break;
        }
    }

    // Divides by alpha, converts to the output type and writes one output row. The division
    // changes the row in place, so its contents must not be summed into or encoded again
    // afterwards.
    void EncodeResizeRow(const ResizeJob& job, float* row, int32_t outputRow)
    {
        const int32_t ch = job.channels, O = job.x.outputSize;
        const size_t values = (size_t)O * ch;
        uint8_t* pixels = job.output + (size_t)outputRow * job.outputStride;
        const bool srgb = job.request->colorSpace == kResizeSRGB;
        if ((job.flags & kResizeAlphaPremultiplied) == 0)
            for (size_t first = 0; first < values; first += ch)
            {
                float* in = row + first;
                const float a = in[job.alpha];
                // Pixels with alpha 0 get colour 0 instead of an infinity. The division has to
                // come before the sRGB encoding, as the premultiplied values are linear.
                const float inverse = a != 0.0f ? 1.0f / a : 0.0f;
                for (int32_t c = 0; c < ch; ++c)
                    if (c != job.alpha)
                        in[c] *= inverse;
            }
        bool convert[kResizeMaxChannels];
        bool anyConverted = false;
        for (int32_t c = 0; c < ch; ++c)
        {
            convert[c] = srgb && ResizeChannelUsesColorSpace(job, c);
            anyConverted = anyConverted || convert[c];
        }
        switch (job.type)
        {
            case kResizeUInt8:
                // Adding 0.5 before the truncating cast rounds to nearest: 0.5 × 255 + 0.5 = 128.
                if (!anyConverted)
                    for (size_t i = 0; i < values; ++i)
                        pixels[i] = (uint8_t)(ResizeClamp01(row[i]) * 255.0f + 0.5f);
                else
                    for (size_t i = 0; i < values; ++i)
                        pixels[i] = convert[i % ch] ? ResizeEncodeSRGB8(row[i]) : (uint8_t)(ResizeClamp01(row[i]) * 255.0f + 0.5f);
                break;
            case kResizeUInt16:
                for (size_t i = 0; i < values; ++i)
                {
                    const float v = ResizeClamp01(row[i]);
                    // The first clamp removes overshoot from negative weights; the second keeps
                    // the rounding of the curve from passing 1, which would overflow the 16-bit
                    // value.
                    const float f = convert[i % ch] ? ResizeClamp01(ResizeEncodeSRGBf(v)) : v;
                    const uint16_t out = (uint16_t)(f * 65535.0f + 0.5f);
                    std::memcpy(pixels + i * 2, &out, 2);
                }
                break;
            case kResizeUInt32:
                for (size_t i = 0; i < values; ++i)
                {
                    const float v = ResizeClamp01(row[i]);
                    const float f = convert[i % ch] ? ResizeClamp01(ResizeEncodeSRGBf(v)) : v;
                    // Double keeps the low bits that a float would lose. At f = 1 the sum is
                    // 4294967295.5, which truncates to the largest 32-bit value.
                    const uint32_t out = (uint32_t)(uint64_t)((double)f * 4294967295.0 + 0.5);
                    std::memcpy(pixels + i * 4, &out, 4);
                }
                break;
            default:
                for (size_t i = 0; i < values; ++i)
                {
                    // Written without a clamp, so overshoot and values above 1 are kept in float
                    // output.
                    const float out = convert[i % ch] ? ResizeEncodeSRGBf(row[i]) : row[i];
                    std::memcpy(pixels + i * 4, &out, 4);
                }
                break;
        }
    }

    // target += weight × row over a whole row of floats; the two rows never overlap.
    void ResizeAddRow(float* __restrict target, const float* __restrict row, float weight, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            target[i] += weight * row[i];
    }

    float* ResizeRingRow(const ResizeJob& job, int32_t index)
    {
        // The remainder of a negative index is negative in C++, so it is moved up: with 5 rows,
        // index -1 gives -1 and then slot 4.
        int32_t slot = index % job.ringRows;
        if (slot < 0)
            slot += job.ringRows;
        return job.ring + (size_t)slot * job.outputRowFloats;
    }

    // Builds each output row in extraRow from the input rows under its kernel. Resampled rows stay
    // in the ring, so neighbouring outputs reuse them: at scale 2 with Catmull-Rom, output 0 needs
    // rows -2 to 1 and output 1 needs -1 to 2, so just row 2 is new.
    void RunEnlargingVerticalPass(ResizeJob& job)
    {
        // Which input row each ring slot holds; an enlarging axis needs at most five rows.
        int32_t held[kResizeMaxRun + 1];
        // A value that no wanted row has, so the first use of each slot decodes.
        for (int32_t i = 0; i <= kResizeMaxRun; ++i)
            held[i] = std::numeric_limits<int32_t>::min();
        const ResizeAxis& axis = job.y;
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            const int32_t first = axis.contributors[2 * n], last = axis.contributors[2 * n + 1];
            const float* coefficients = axis.coefficients + (size_t)n * axis.coefficientWidth;
            std::memset(job.extraRow, 0, job.outputRowFloats * sizeof(float));
            for (int32_t y = first; y <= last; ++y)
            {
                int32_t slot = y % job.ringRows;
                if (slot < 0)
                    slot += job.ringRows;
                float* row = job.ring + (size_t)slot * job.outputRowFloats;
                // The rows of one output are consecutive and at most W in number, while the ring
                // holds W + 1, so they never push each other out.
                if (held[slot] != y)
                {
                    DecodeResizeRow(job, y);
                    ResampleResizeRow(job, row);
                    held[slot] = y;
                }
                ResizeAddRow(job.extraRow, row, coefficients[y - first], job.outputRowFloats);
            }
            // Encoding alters extraRow, which is harmless because it is cleared for the next
            // output row.
            EncodeResizeRow(job, job.extraRow, n);
        }
    }

    // Decodes each useful input row once and adds it to the output rows it reaches. This relies on
    // contributors ordered by their ranges: a row that leaves the ring is encoded at once and
    // takes no further input.
    void RunShrinkingVerticalPass(ResizeJob& job)
    {
        const ResizeAxis& axis = job.y;
        const int32_t O = axis.outputSize;
        int32_t nextToWrite = 0, started = -1;  // rows nextToWrite ... started are in the ring
        for (int32_t n = 0; n < axis.contributorCount; ++n)
        {
            const int32_t first = axis.contributors[2 * n], last = axis.contributors[2 * n + 1];
            // Skips the decoding of input rows that reach no output row, or only rows already
            // written.
            if (last < first || last < nextToWrite)
                continue;
            DecodeResizeRow(job, n - axis.margin);
            ResampleResizeRow(job, job.extraRow);
            const float* coefficients = axis.coefficients + (size_t)n * axis.coefficientWidth;
            for (int32_t m = first; m <= last; ++m)
            {
                if (m < nextToWrite)
                    continue;
                while (m > started)
                {
                    // A new output row: rows that no longer fit in the ring are finished.
                    ++started;
                    // With 5 ring rows, starting row 5 while row 0 is unwritten gives 5 - 0 + 1 =
                    // 6, so row 0 is written and its slot goes to row 5.
                    while (started - nextToWrite + 1 > job.ringRows)
                    {
                        EncodeResizeRow(job, ResizeRingRow(job, nextToWrite), nextToWrite);
                        ++nextToWrite;
                    }
                    // The slot still holds the row written just before, so it must be cleared
                    // after that encoding and before the first addition.
                    std::memset(ResizeRingRow(job, started), 0, job.outputRowFloats * sizeof(float));
                }
                ResizeAddRow(ResizeRingRow(job, m), job.extraRow, coefficients[m - first], job.outputRowFloats);
            }
        }
        // Writes the rows still in the ring once the input is used up. Rows that no input reached
        // were never started; they are cleared first, so the slot's old contents do not appear in
        // them.
        for (; nextToWrite < O; ++nextToWrite)
        {
            float* row = ResizeRingRow(job, nextToWrite);
            if (nextToWrite > started)
                std::memset(row, 0, job.outputRowFloats * sizeof(float));
            EncodeResizeRow(job, row, nextToWrite);
        }
    }

    // Adds an area of `count` items of `size` bytes, 16-aligned, to a running total; false on overflow.
    bool AddResizeArea(uint64_t& total, uint64_t count, uint64_t size)
    {
        constexpr uint64_t kLimit = uint64_t(1) << 46;
        // Tested by division, so the product below cannot overflow.
        if (count > kLimit / (size == 0 ? 1 : size))
            return false;
        // Rounds the running total up to the next multiple of 16, for example 20 to 32. The take
        // lambda in ResizeImage has to round in the same way.
        total = (total + 15) & ~uint64_t(15);
        total += count * size;
        return total < kLimit;
    }

    int32_t ResizeTypeSize(int32_t type) { return type == kResizeUInt8 ? 1 : (type == kResizeUInt16 ? 2 : 4); }
}

// Maps an index that may lie outside the image to a row or column inside it, or to -1 where zeros
// are wanted. Indices already inside come back unchanged in each mode.
int32_t ResizeEdgeIndex(int32_t n, int32_t size, int32_t edgeMode)
{
    if (n >= 0 && n < size)
        return n;
    switch (edgeMode)
    {
        case kResizeEdgeReflect:
            // Reflection is done once only. An index too far out to land inside ends at the
            // opposite border: with size 4, -4 gives 3 and 8 gives 0. The wider type avoids
            // overflow when negating or doubling.
            if (n < 0)
                return -(int64_t)n < size ? -n : size - 1;
            return (int64_t)n < 2 * (int64_t)size ? (int32_t)(2 * (int64_t)size - 1 - n) : 0;
        case kResizeEdgeWrap:
        {
            if (n >= 0)
                return n % size;
            // With size 4, -1 has remainder 1 and maps to 3, while -4 has remainder 0 and maps to
            // 0; without the test below it would give 4, one past the end.
            const int32_t remainder = (int32_t)(-(int64_t)n % size);
            return remainder == 0 ? 0 : size - remainder;
        }
        case kResizeEdgeZero: return -1;
        default: return n < 0 ? 0 : size - 1;
    }
}

// Shares the resizer's own table, so single colours convert exactly as 8-bit image samples do.
float ResizeSRGB8ToLinear(uint8_t value) { return GetResizeDecodeTable().values[value]; }
uint8_t ResizeLinearToSRGB8(float linear) { return ResizeEncodeSRGB8(linear); }

// Returns false for a refused request or a failed allocation, in both cases before writing to the
// output. Once the block is allocated nothing else can fail, so it is freed in one place.
bool ResizeImage(const ResizeRequest& request)
{
    ResizeJob job{};
    job.request = &request;
    job.channels = request.channelCount;
    job.alpha = request.alphaChannel;
    job.flags = request.flags;
    job.type = request.dataType;
    // Without alpha there is nothing to multiply or divide by, and the flags keep both steps from
    // indexing channel -1.
    if (job.alpha == -1)
        job.flags |= kResizeAlphaPremultiplied | kResizeAlphaUsesColorSpace;

    // Refusals. Besides the request's own limits, sizes, types, modes and pointers the resize
    // cannot work with are refused here rather than read out of bounds later.
    if (job.channels > kResizeMaxChannels || job.channels < 1)
        return false;
    if (request.horizontalFilter > kResizeMaxFilter || request.verticalFilter > kResizeMaxFilter || request.horizontalFilter < 0 ||
        request.verticalFilter < 0)
        return false;
    if (job.alpha >= job.channels || job.alpha < -1)
        return false;
    if (job.type < kResizeUInt8 || job.type > kResizeFloat)
        return false;
    if (request.horizontalEdge < kResizeEdgeClamp || request.horizontalEdge > kResizeEdgeZero ||
        request.verticalEdge < kResizeEdgeClamp || request.verticalEdge > kResizeEdgeZero)
        return false;
    if (request.colorSpace != kResizeLinear && request.colorSpace != kResizeSRGB)
        return false;
    if (request.inputPixels == nullptr || request.outputPixels == nullptr || request.allocator.allocate == nullptr ||
        request.allocator.free == nullptr)
        return false;
    if (request.inputWidth < 1 || request.inputHeight < 1 || request.outputWidth < 1 || request.outputHeight < 1)
        return false;

    const uint64_t pixelBytes = (uint64_t)job.channels * ResizeTypeSize(job.type);
    const uint64_t inputPacked = pixelBytes * (uint64_t)request.inputWidth;
    const uint64_t outputPacked = pixelBytes * (uint64_t)request.outputWidth;
    // A stride of 0 means tightly packed rows. Negative strides become huge when cast, so the test
    // below looks at the request's own signed values.
    job.inputStride = request.inputStride == 0 ? (size_t)inputPacked : (size_t)request.inputStride;
    job.outputStride = request.outputStride == 0 ? (size_t)outputPacked : (size_t)request.outputStride;
    if (request.inputStride < 0 || request.outputStride < 0 || job.inputStride < inputPacked || job.outputStride < outputPacked)
        return false;

    float sx, sy, ox, oy;
    // A transform replaces the s and t region entirely; the region is then not even checked.
    if (request.transform != nullptr)
    {
        sx = request.transform->xScale;
        sy = request.transform->yScale;
        ox = request.transform->xOffset;
        oy = request.transform->yOffset;
    }
    else
    {
        const float width = request.s1 - request.s0, height = request.t1 - request.t0;
        // Refuses empty, reversed and NaN regions before the divisions below.
        if (!(width > 0.0f) || !(height > 0.0f))
            return false;
        // For the right half of a 200-pixel input on 100 output pixels, width is 0.5, the scale is
        // 0.5 / 0.5 = 1 and the offset is 100 × 0.5 / 0.5 = 100. Output centre 0.5 then maps to
        // input position 100.5.
        sx = (float)request.outputWidth / (float)request.inputWidth / width;
        sy = (float)request.outputHeight / (float)request.inputHeight / height;
        ox = (float)request.outputWidth * request.s0 / width;
        oy = (float)request.outputHeight * request.t0 / height;
    }
    if (!SetUpResizeAxis(job.x, request.inputWidth, request.outputWidth, sx, ox, request.horizontalFilter) ||
        !SetUpResizeAxis(job.y, request.inputHeight, request.outputHeight, sy, oy, request.verticalFilter))
        return false;

    // One row more than the kernel can span, so the next row has a slot while the current ones are
    // still in use.
    job.ringRows = job.y.pixelWidth + 1;
    job.outputRowFloats = (size_t)request.outputWidth * job.channels;
    uint64_t total = 0;
    const uint64_t pixelFloats = (uint64_t)job.channels * sizeof(float);
    // Counts, order and item sizes must match the take calls below one for one, or the last areas
    // would run past the block.
    if (!AddResizeArea(total, (uint64_t)job.x.contributorCount * 2, sizeof(int32_t)) ||
        !AddResizeArea(total, (uint64_t)job.x.contributorCount * job.x.coefficientWidth, sizeof(float)) ||
        !AddResizeArea(total, (uint64_t)job.y.contributorCount * 2, sizeof(int32_t)) ||
        !AddResizeArea(total, (uint64_t)job.y.contributorCount * job.y.coefficientWidth, sizeof(float)) ||
        !AddResizeArea(total, (uint64_t)request.inputWidth + 2 * (uint64_t)job.x.margin, pixelFloats) ||
        !AddResizeArea(total, (uint64_t)job.ringRows * request.outputWidth, pixelFloats) ||
        !AddResizeArea(total, (uint64_t)request.outputWidth, pixelFloats))
        return false;
    uint8_t* block = static_cast<uint8_t*>(request.allocator.allocate((size_t)total, request.allocator.user));
    if (block == nullptr)
        return false;
    // Coefficient slots beyond the end of a run are not written later and keep this 0.
    std::memset(block, 0, (size_t)total);
    uint64_t offset = 0;
    // Hands out areas in sequence. The offsets are multiples of 16, so the areas are as well
    // aligned as the block itself, up to 16 bytes.
    auto take = [&](uint64_t count, uint64_t size) {
        offset = (offset + 15) & ~uint64_t(15);
        uint8_t* area = block + offset;
        offset += count * size;
        return area;
    };
    job.x.contributors = reinterpret_cast<int32_t*>(take((uint64_t)job.x.contributorCount * 2, sizeof(int32_t)));
    job.x.coefficients = reinterpret_cast<float*>(take((uint64_t)job.x.contributorCount * job.x.coefficientWidth, sizeof(float)));
    job.y.contributors = reinterpret_cast<int32_t*>(take((uint64_t)job.y.contributorCount * 2, sizeof(int32_t)));
    job.y.coefficients = reinterpret_cast<float*>(take((uint64_t)job.y.contributorCount * job.y.coefficientWidth, sizeof(float)));
    job.decodeRow = reinterpret_cast<float*>(take((uint64_t)request.inputWidth + 2 * (uint64_t)job.x.margin, pixelFloats));
    job.ring = reinterpret_cast<float*>(take((uint64_t)job.ringRows * request.outputWidth, pixelFloats));
    job.extraRow = reinterpret_cast<float*>(take((uint64_t)request.outputWidth, pixelFloats));
    job.input = static_cast<const uint8_t*>(request.inputPixels);
    job.output = static_cast<uint8_t*>(request.outputPixels);

    // Both axes need their contributors before either pass starts, as each decoded row is
    // resampled along x at once.
    for (ResizeAxis* axis : {&job.x, &job.y})
    {
        if (axis->enlarging)
            ComputeEnlargingContributors(*axis);
        else
            ComputeShrinkingContributors(*axis);
    }
    // Only the y axis decides the pass; one image may be enlarged one way and shrunk the other.
    if (job.y.enlarging)
        RunEnlargingVerticalPass(job);
    else
        RunShrinkingVerticalPass(job);
    request.allocator.free(block, request.allocator.user);
    return true;
}

// Packs its arguments into a request for the whole image and calls ResizeImage, so the same
// refusals and the same return value apply.
bool ResizeImageFull(const void* inputPixels, int32_t inputWidth, int32_t inputHeight, int32_t inputStride, void* outputPixels,
                     int32_t outputWidth, int32_t outputHeight, int32_t outputStride, int32_t dataType, int32_t channelCount,
                     int32_t alphaChannel, int32_t flags, int32_t horizontalEdge, int32_t verticalEdge, int32_t horizontalFilter,
                     int32_t verticalFilter, int32_t colorSpace, const ResizeAllocator& allocator)
{
    ResizeRequest request{};
    request.allocator = allocator;
    request.inputPixels = inputPixels;
    request.inputWidth = inputWidth;
    request.inputHeight = inputHeight;
    request.inputStride = inputStride;
    request.outputPixels = outputPixels;
    request.outputWidth = outputWidth;
    request.outputHeight = outputHeight;
    request.outputStride = outputStride;
    // The region from 0 to 1 covers the full input, which makes the scales plain ratios of output
    // to input size with an offset of 0.
    request.s0 = 0.0f;
    request.t0 = 0.0f;
    request.s1 = 1.0f;
    request.t1 = 1.0f;
    request.transform = nullptr;
    request.channelCount = channelCount;
    request.alphaChannel = alphaChannel;
    request.flags = flags;
    request.dataType = dataType;
    request.horizontalFilter = horizontalFilter;
    request.verticalFilter = verticalFilter;
    request.horizontalEdge = horizontalEdge;
    request.verticalEdge = verticalEdge;
    request.colorSpace = colorSpace;
    // The request lives on this stack frame, which is enough because ResizeImage finishes with it
    // before returning.
    return ResizeImage(request);
}
