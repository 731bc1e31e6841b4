#pragma once
// The URL a redirect leads to: the "Location" value resolved against the current URL by the managed
// VeltoEngineInternal.WebRequestUtils.RedirectTo (the same rule runs natively while no managed
// runtime has the module's class table).
#include "Runtime/Utilities/CoreString.h"

// False with the reason (the managed exception's message) when the location cannot be resolved.
// Without a managed domain the rule runs natively.
[[nodiscard]] bool ResolveRedirectLocation(bool managedDomain, const core::string& currentUrl, const core::string& location, core::string& result, core::string& error);
