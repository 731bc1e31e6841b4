/*
 * Converts orientation numbers to rotations and back, and answers which orientations a view
 * controller supports. A view's rotation runs through all the matrix code: the old orientation's
 * transform is inverted, joined with the new one's, and the resulting angle picks the next content
 * orientation from a table. Controllers locked to 1 to 4 answer for themselves, while the others
 * ask the engine for its enabled orientations.
 */
#include "AppShell/OrientationSupport.h"

#include <cmath>
#include <cstdio>

#include "AppShell/VeltoAppController.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Logging/LogAssert.h"

// Row-vector order: t1 is applied first and t2 second, so swapping the arguments changes the
// result once translations are involved.
ShellTransform ConcatTransforms(const ShellTransform& t1, const ShellTransform& t2)
{
    ShellTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

ShellTransform InvertTransform(const ShellTransform& t)
{
    const double det = t.a * t.d - t.b * t.c;
    // A singular matrix has no inverse and comes back unchanged, which avoids dividing by zero.
    if (det == 0.0)
        return t;
    ShellTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation uses the already inverted a to d, so those four must be set first.
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

namespace
{
    ShellTransform Rotation(double angle)
    {
        ShellTransform t;
        t.a = std::cos(angle);
        t.b = std::sin(angle);
        t.c = -t.b;
        t.d = t.a;
        return t;
    }
}

ShellTransform OrientationTransform(int orientation)
{
    switch (orientation)
    {
        case 2: return Rotation(M_PI);
        case 3: return Rotation(M_PI / 2);
        case 4: return Rotation(-M_PI / 2);
        default: return ShellTransform();
    }
}

// Undoes `from`, then applies `to`. From 3 to 2 that is -90 + 180 = +90 degrees.
ShellTransform TransformBetweenOrientations(int from, int to)
{
    return ConcatTransforms(InvertTransform(OrientationTransform(from)), OrientationTransform(to));
}

int OrientationAfterTransform(int orientation, const ShellTransform& transform)
{
    // Rounding to whole degrees absorbs the tiny residue cos and sin leave. A half turn may come
    // out as 180 or -180, so both are accepted below.
    const float degrees = float(std::atan2(float(transform.b), float(transform.a)) * 57.29577951308232);
    const int rotDeg = int(std::lround(degrees));
    if (rotDeg == 0)
        return orientation;
    if (rotDeg != 90 && rotDeg != -90 && rotDeg != 180 && rotDeg != -180)
    {
        AssertString("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    // Indexed by orientation - 1: a +90 turn from orientation 1 gives 3, and a -90 turn from 3
    // gives 1.
    static const int kPlus90[4] = {3, 4, 2, 1};
    static const int kMinus90[4] = {4, 3, 1, 2};
    static const int kHalf[4] = {2, 1, 4, 3};
    const int* table = rotDeg == 90 ? kPlus90 : rotDeg == -90 ? kMinus90 : kHalf;
    return table[orientation - 1];
}

std::string VeltoViewController::ClassName() const
{
    static const char* const kNames[5] = {"VeltoDefaultViewController", "VeltoPortraitOnlyViewController",
                                          "VeltoPortraitUpsideDownOnlyViewController", "VeltoLandscapeRightOnlyViewController",
                                          "VeltoLandscapeLeftOnlyViewController"};
    return m_Locked >= 0 && m_Locked <= 4 ? kNames[m_Locked] : "";
}

int VeltoViewController::SupportedInterfaceOrientations() const
{
    if (m_Locked >= 1 && m_Locked <= 4)
        return 1 << m_Locked;
    if (!VeltoShouldAutorotate())
        AssertString("VeltoDefaultViewController should be used only if velto is set to autorotate");
    return AutorotationMask();
}

void VeltoViewController::ViewWillAppear(VeltoAppController& controller) const
{
    if (m_Locked >= 1 && m_Locked <= 4)
        controller.UpdateAppOrientation(m_Locked);
}

void VeltoView::WillRotateToOrientation(int to, int from)
{
    if (to >= 5)
        to = 1;
    if (from >= 5)
        from = 1;
    // The content may differ from the interface: content 3 with a turn from 1 to 4 (-90 degrees)
    // becomes 1, not 4.
    curOrientation = from == 0 ? to : OrientationAfterTransform(curOrientation, TransformBetweenOrientations(from, to));
    viewIsRotating = true;
}

// Bit 0 stays clear because orientations start at 1; with all four enabled the mask is 2 + 4 + 8 +
// 16 = 30.
int AutorotationMask()
{
    int mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (VeltoIsOrientationEnabled(o))
            mask += 1 << o;
    return mask;
}
