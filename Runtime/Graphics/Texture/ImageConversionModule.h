#pragma once
// Adds the image conversion module to the module registry; the static modules' registration calls it
// once at engine start.
void RegisterImageConversionModule();
