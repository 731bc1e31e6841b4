#pragma once
// Debug markers of the OpenGL ES device: application messages inserted into the GL debug output,
// where GPU debuggers and a context's debug callback see them. Each device's GL object (ApiGLES)
// owns one record pointing back at it; markers go through that object's GL entry table.
class ApiGLES;

struct GLESDebugMarkerRecord
{
    const ApiGLES* owner;
    void* reserved[3];
};

// Points the record at its owner and clears the rest; answers the record.
GLESDebugMarkerRecord* InitGLESDebugMarkerRecord(GLESDebugMarkerRecord* record, const ApiGLES* owner);
// Inserts the zero-terminated message as an application notification (source GL_DEBUG_SOURCE_APPLICATION,
// type GL_DEBUG_TYPE_OTHER, id 0, severity GL_DEBUG_SEVERITY_NOTIFICATION) when the capabilities
// report debug output (GLESCaps::hasKHRDebug) and the owner loaded the insertion entry; otherwise
// nothing. A null record or message does nothing.
void GLESInsertDebugMarker(const GLESDebugMarkerRecord* record, const char* message);
