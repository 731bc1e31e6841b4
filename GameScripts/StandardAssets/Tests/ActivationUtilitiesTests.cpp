// The activation, scene and diagnostics tools as script components.
