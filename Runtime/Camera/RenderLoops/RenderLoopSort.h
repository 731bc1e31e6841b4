#pragma once
// The introsort the render loops sort their draw lists with: median of three (of nine above 64
// entries) for the pivot, a Hoare partition, heap sort once the depth budget runs out and insertion
// sort for runs up to 31 entries. Not stable: the orders given to it break every tie themselves.
#include <utility>

namespace RenderLoopSortDetail
{
    template<class T, class Less>
    int Median3(const T* a, int x, int y, int z, Less less)
    {
        if (less(a[y], a[x]))
            std::swap(x, y);
        if (less(a[z], a[y]))
        {
            y = z;
            if (less(a[y], a[x]))
                y = x;
        }
        return y;
    }

    template<class T, class Less>
    void SiftDown(T* a, int root, int count, Less less)
    {
        for (;;)
        {
            int child = 2 * root + 1;
            if (child >= count)
                return;
            if (child + 1 < count && less(a[child], a[child + 1]))
                ++child;
            if (!less(a[root], a[child]))
                return;
            std::swap(a[root], a[child]);
            root = child;
        }
    }

    template<class T, class Less>
    void HeapSort(T* a, int count, Less less)
    {
        for (int i = count / 2 - 1; i >= 0; --i)
            SiftDown(a, i, count, less);
        for (int end = count - 1; end > 0; --end)
        {
            std::swap(a[0], a[end]);
            SiftDown(a, 0, end, less);
        }
    }

    template<class T, class Less>
    void InsertionSort(T* a, int count, Less less)
    {
        for (int i = 1; i < count; ++i)
        {
            T value = a[i];
            int j = i;
            for (; j > 0 && less(value, a[j - 1]); --j)
                a[j] = a[j - 1];
            a[j] = value;
        }
    }

    template<class T, class Less>
    void SortLoop(T* a, int count, int budget, Less less)
    {
        while (count > 31)
        {
            if (budget <= 0)
            {
                HeapSort(a, count, less);
                return;
            }
            budget = budget / 2 + budget / 4;
            const int last = count - 1, mid = count / 2;
            int pick;
            if (count > 64)
            {
                const int step = count / 8;
                pick = Median3(a, Median3(a, 0, step, 2 * step, less), Median3(a, mid - step, mid, mid + step, less),
                               Median3(a, last - 2 * step, last - step, last, less), less);
            }
            else
                pick = Median3(a, 0, mid, last, less);
            // Hoare partition around the value moved to the front: both parts are never empty.
            std::swap(a[0], a[pick]);
            const T pivot = a[0];
            int i = -1, j = count;
            for (;;)
            {
                do
                    ++i;
                while (less(a[i], pivot));
                do
                    --j;
                while (less(pivot, a[j]));
                if (i >= j)
                    break;
                std::swap(a[i], a[j]);
            }
            const int leftCount = j + 1;
            // The smaller part recurses, the larger one loops.
            if (leftCount < count - leftCount)
            {
                SortLoop(a, leftCount, budget, less);
                a += leftCount;
                count -= leftCount;
            }
            else
            {
                SortLoop(a + leftCount, count - leftCount, budget, less);
                count = leftCount;
            }
        }
        InsertionSort(a, count, less);
    }
}

// Sorts a[0..count) by less (true when the first goes before the second); the depth budget starts
// at count.
template<class T, class Less>
void RenderLoopIntroSort(T* a, int count, Less less)
{
    if (count > 1)
        RenderLoopSortDetail::SortLoop(a, count, count, less);
}
