#pragma once
// The JSON module's record in the engine's module registry. Registered at start-up (static module
// registration); its initialise callback makes the JSON transfer kinds' tables follow the other
// kinds' tables (they are created when the script manager has loaded) and adds the JSON command lists
// to every script's command cache; its cleanup callback takes both back.
void RegisterJSONSerializeModule();
void JSONSerializeModuleInitialize();
void JSONSerializeModuleCleanup();
