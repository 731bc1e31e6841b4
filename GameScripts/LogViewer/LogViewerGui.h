#pragma once
// The drawing half of the log viewer and its GUI companion, in "Assembly-CSharp.dll" (global
// namespace).
// - LogViewerGui: a script component that exists only while the viewer is open; Awake takes the
//   LogViewer of its object into `viewer`, OnGUI draws the viewer.
// - The viewer's drawing members: DrawViewer (the per-pass entry: the logs page with its toolbar,
//   virtualised list and lower panel, or the information page), BuildStyles (styles and skins from
//   the size unit) and BuildContents (the button contents, an icon and a tool-tip each).
#include "ManagedApi/CoreModule/CoreModule.h"

namespace managed
{
    struct Class;
    struct Image;
}

class LogViewer;

class LogViewerGui : public VeltoEngine::MonoBehaviour
{
public:
    LogViewer* viewer;
};

// The managed class of LogViewerGui (null before DeclareLogViewerGui ran).
managed::Class* LogViewerGuiClass();

void LogViewer_DrawViewer(LogViewer* self);
void LogViewer_BuildStyles(LogViewer* self);
void LogViewer_BuildContents(LogViewer* self);

// Declares LogViewerGui into the image and adds the drawing members (DrawViewer, BuildStyles, the
// panels and pages) to the viewer's class, which must be declared already.
void DeclareLogViewerGui(managed::Image* image);
