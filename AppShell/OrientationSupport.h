#pragma once
// Interface orientations (1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape left,
// 0 unknown; masks use bit 1 << orientation), the rotations between them, the view controllers the
// game is shown in (one that autorotates and four locked to one orientation) and the main view's
// content orientation. Main thread only.
#include <string>

// A two-dimensional affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct ShellTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
ShellTransform ConcatTransforms(const ShellTransform& first, const ShellTransform& second);
ShellTransform InvertTransform(const ShellTransform& t);
// Rotation by pi for 2, pi / 2 for 3, -pi / 2 for 4, identity otherwise.
ShellTransform OrientationTransform(int orientation);
ShellTransform TransformBetweenOrientations(int from, int to);
// The orientation after turning by the transform's angle (0, +-90 or +-180 degrees). An orientation
// outside 1 to 4 prints "rotation unhandled: %d\n" with the angle and stays; any other angle is a
// programming error (assertion).
int OrientationAfterTransform(int orientation, const ShellTransform& transform);

class VeltoAppController;

// The view-controller family: `locked` 0 is the autorotating controller, 1 to 4 the controller
// locked to that orientation.
class VeltoViewController
{
public:
    explicit VeltoViewController(int locked) : m_Locked(locked) {}
    int LockedOrientation() const { return m_Locked; }
    // "VeltoDefaultViewController", "VeltoPortraitOnlyViewController", ...
    std::string ClassName() const;
    // Locked: bit 1 << orientation; autorotating: the orientations the engine enables.
    int SupportedInterfaceOrientations() const;
    // A locked controller reports its orientation to the application controller before appearing.
    void ViewWillAppear(VeltoAppController& controller) const;

private:
    int m_Locked;
};

// The main view's orientation state: its content orientation, whether its surface must be rebuilt
// and whether a rotation is under way.
struct VeltoView
{
    int curOrientation = 0;
    bool shouldRecreateView = false;
    bool viewIsRotating = false;
    // Values of 5 or more count as 1; from 0 takes `to` as it is, else the content orientation turns
    // by the rotation between the two.
    void WillRotateToOrientation(int to, int from);
};

// Sum of 1 << o over the orientations 1 to 4 the engine enables.
int AutorotationMask();
