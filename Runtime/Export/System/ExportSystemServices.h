#pragma once
// What the system calls need from the application shell, which comes later: opening a URL and
// stopping the process after an unhandled managed exception. Each provider fills its members once at
// start-up (copy the current record, set the members, install it); tests install doubles the same way.
struct ExportSystemServices
{
    // The shell's URL opener, given the UTF-8 text. Null: the URL is only recorded (see
    // GetRecordedOpenURLCount); no text is ever handed to a command shell.
    void (*openURL)(const char* url) = nullptr;
    // Stops the process after an unhandled managed exception was recorded. Null: a trap instruction.
    void (*trap)() = nullptr;
};

const ExportSystemServices& GetExportSystemServices();
// Replaces the whole record.
void InstallExportSystemServices(const ExportSystemServices& services);
// Back to the defaults (all null).
void ResetExportSystemServices();
