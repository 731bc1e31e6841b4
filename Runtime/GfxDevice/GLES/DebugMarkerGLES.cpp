/*
 * Sets up debug marker records and forwards messages to the GL debug output through the entry
 * table of the record's owner. A record needs its owner set first, since inserting through a
 * record without one returns without doing anything.
 */
#include "Runtime/GfxDevice/GLES/DebugMarkerGLES.h"

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

GLESDebugMarkerRecord* InitGLESDebugMarkerRecord(GLESDebugMarkerRecord* record, const ApiGLES* owner)
{
    record->owner = owner;
    record->reserved[0] = record->reserved[1] = record->reserved[2] = nullptr;
    return record;
}

void GLESInsertDebugMarker(const GLESDebugMarkerRecord* record, const char* message)
{
    if (record == nullptr || record->owner == nullptr || message == nullptr || !GetGraphicsCaps().gles.hasKHRDebug)
        return;
    auto insert = reinterpret_cast<PFNGLDEBUGMESSAGEINSERTPROC>(record->owner->GetEntry(kGL_glDebugMessageInsert));
    // The length of -1 makes GL read up to the terminating zero.
    if (insert != nullptr)
        insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, message);
}
