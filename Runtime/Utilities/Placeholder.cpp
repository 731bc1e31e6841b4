// Utilities library sources are added here as they are written.
