/*
 * Forwards clipboard text and URLs to the desktop shell, after checking that a URL has a plausible
 * form.
 */
#include "AppShell/PlatformServices.h"

#include <cctype>

#include "Platform/Shell/ShellDesktop.h"

std::string GetSystemCopyBuffer() { return ShellGetClipboardText(); }
void SetSystemCopyBuffer(const char* text) { ShellSetClipboardText(text); }

bool IsOpenableURL(const char* url)
{
    // The casts matter because the ctype functions are undefined for negative char values. An
    // empty string fails here too, its first character being the terminator.
    if (url == nullptr || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    const char* at = url + 1;
    while (std::isalnum(static_cast<unsigned char>(*at)) || *at == '+' || *at == '-' || *at == '.')
        ++at;
    if (*at != ':' || at[1] == '\0')
        return false;
    for (const char* c = url; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return false;
    return true;
}

void OpenURL(const char* url)
{
    if (!IsOpenableURL(url))
        return;
    std::string error;
    (void)ShellOpenURL(url, error);  // the caller gets no result, as on the device
}
