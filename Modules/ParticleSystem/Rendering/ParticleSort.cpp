// The draw order of a renderer's particles: one key per particle (its camera depth or its remaining
// life), ordered in the job's scratch by an introspective sort on the key bits, then padded to
// whole groups of four for the writers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderContext.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

namespace
{
    // Ranges up to this size are finished by insertion sort.
    constexpr size_t kSortInsertionLimit = 31;
    // Above this size the pivot is the median of three medians.
    constexpr size_t kSortNintherLimit = 65;
    // Depth keys stop here: particles on or behind the camera plane share it and draw last.
    constexpr float kSortNearestDepth = -0.000001f;

    struct SortAscending
    {
        bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const { return a.key < b.key; }
    };
    struct SortDescending
    {
        bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const { return a.key > b.key; }
    };

    template<class Before>
    void SortInsertion(ParticleSortEntry* a, size_t n, Before before)
    {
        for (size_t i = 1; i < n; ++i)
        {
            const ParticleSortEntry e = a[i];
            size_t j = i;
            for (; j > 0 && before(e, a[j - 1]); --j)
                a[j] = a[j - 1];
            a[j] = e;
        }
    }

    template<class Before>
    void SortSiftDown(ParticleSortEntry* a, size_t root, size_t n, Before before)
    {
        const ParticleSortEntry e = a[root];
        for (;;)
        {
            size_t child = 2 * root + 1;
            if (child >= n)
                break;
            if (child + 1 < n && before(a[child], a[child + 1]))
                ++child;
            if (!before(e, a[child]))
                break;
            a[root] = a[child];
            root = child;
        }
        a[root] = e;
    }

    template<class Before>
    void SortHeap(ParticleSortEntry* a, size_t n, Before before)
    {
        for (size_t i = n / 2; i-- > 0;)
            SortSiftDown(a, i, n, before);
        for (size_t end = n; end-- > 1;)
        {
            std::swap(a[0], a[end]);
            SortSiftDown(a, 0, end, before);
        }
    }

    template<class Before>
    const ParticleSortEntry& SortMedian(const ParticleSortEntry& x, const ParticleSortEntry& y, const ParticleSortEntry& z, Before before)
    {
        if (before(x, y))
            return before(y, z) ? y : (before(x, z) ? z : x);
        return before(x, z) ? x : (before(y, z) ? z : y);
    }

    template<class Before>
    ParticleSortEntry SortPivot(const ParticleSortEntry* a, size_t n, Before before)
    {
        const size_t mid = n / 2;
        if (n <= kSortNintherLimit)
            return SortMedian(a[0], a[mid], a[n - 1], before);
        const size_t step = n / 8;
        return SortMedian(SortMedian(a[0], a[step], a[2 * step], before), SortMedian(a[mid - step], a[mid], a[mid + step], before),
                          SortMedian(a[n - 1 - 2 * step], a[n - 1 - step], a[n - 1], before), before);
    }

    // Hoare partition around the pivot's value; the answer is the size of the front part, which
    // holds nothing after the pivot and is never empty nor the whole range (the pivot is a median
    // of samples, so an entry not before it stands ahead of the last one).
    template<class Before>
    size_t SortPartition(ParticleSortEntry* a, size_t n, const ParticleSortEntry& pivot, Before before)
    {
        size_t i = 0;
        size_t j = n - 1;
        for (;;)
        {
            while (before(a[i], pivot))
                ++i;
            while (before(pivot, a[j]))
                --j;
            if (i >= j)
                return j + 1;
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
    }

    template<class Before>
    void SortIntro(ParticleSortEntry* a, size_t n, size_t budget, Before before)
    {
        while (n > kSortInsertionLimit)
        {
            if (budget == 0)
            {
                SortHeap(a, n, before);
                return;
            }
            budget = budget / 2 + budget / 4;
            const size_t front = SortPartition(a, n, SortPivot(a, n, before), before);
            // The smaller part by recursion, the larger one in this loop: the stack stays shallow.
            if (front < n - front)
            {
                SortIntro(a, front, budget, before);
                a += front;
                n -= front;
            }
            else
            {
                SortIntro(a + front, n - front, budget, before);
                n = front;
            }
        }
        SortInsertion(a, n, before);
    }

    uint32_t SortKeyBits(float key) { return std::bit_cast<uint32_t>(key); }
}

void SortParticleEntries(ParticleSortEntry* entries, size_t count, bool descending, size_t budget)
{
    if (descending)
        SortIntro(entries, count, budget, SortDescending());
    else
        SortIntro(entries, count, budget, SortAscending());
}

void SortParticles(const Matrix4x4f& simToCamera, const Matrix4x4f& cameraToSim, const ParticleStore& store, int sortMode,
                   ParticleRenderScratch& scratch)
{
    ParticleSortEntry* entries = scratch.sortEntries;
    const size_t count = store.GetParticleCount();
    const size_t padded = (count + 3) & ~size_t(3);
    if (entries == nullptr || count == 0 || scratch.paddedCount < padded)
        return;

    const float* px = store.position[0].data();
    const float* py = store.position[1].data();
    const float* pz = store.position[2].data();
    if (sortMode == kParticleSortByDistance)
    {
        // The camera's view axis in simulation space and the camera's position along it: the key is
        // the particle's depth in camera space, negative in front of the camera.
        const Vector3f axis = NormalizeSafe(Vector3f(simToCamera.Get(2, 0), simToCamera.Get(2, 1), simToCamera.Get(2, 2)));
        const float offset = Dot(axis, cameraToSim.GetPosition());
        for (size_t i = 0; i < count; ++i)
        {
            const float depth = axis.x * px[i] + axis.y * py[i] + axis.z * pz[i] - offset;
            entries[i] = {uint32_t(i), SortKeyBits(std::fmin(depth, kSortNearestDepth))};
        }
    }
    else if (sortMode == kParticleSortOldestInFront || sortMode == kParticleSortYoungestInFront)
    {
        // The life left: the remaining per cent of the start lifetime times the start lifetime.
        const float* age = store.ageFraction.data();
        const float* invLifetime = store.invStartLifetime.data();
        for (size_t i = 0; i < count; ++i)
            entries[i] = {uint32_t(i), SortKeyBits((100.0f - age[i]) / invLifetime[i])};
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            entries[i] = {uint32_t(i), 0u};
    }

    // Farthest first by distance (all keys negative, so the largest bits are the deepest), most
    // life left first for oldest-in-front, least life left first for youngest-in-front.
    if (sortMode == kParticleSortByDistance || sortMode == kParticleSortOldestInFront)
        SortParticleEntries(entries, count, true, count);
    else if (sortMode == kParticleSortYoungestInFront)
        SortParticleEntries(entries, count, false, count);

    std::fill(entries + count, entries + padded, entries[count - 1]);
}
