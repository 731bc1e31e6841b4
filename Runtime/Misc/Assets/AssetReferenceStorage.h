#pragma once
// Counts of run-time holders per asset (holders that keep an asset without a serialized reference
// the unused-asset collection could see). Every counted asset is an extra root of the collection, so
// an asset in use is not unloaded. Main thread only.
#include <cstdint>

// Inside a holder: the instance id of the asset it holds, 0 for none.
struct AssetReferenceHandle
{
    int32_t instanceID = 0;
};

void ResetHandle(AssetReferenceHandle& handle);
// Takes one reference of the asset into the handle (a handle that held another asset releases it
// first). Instance id 0 leaves the handle empty.
void AcquireAssetReference(AssetReferenceHandle& handle, int32_t instanceID);
// Drops the handle's reference and empties the handle, so that releasing it again cannot take a
// reference another holder owns; the asset leaves the roots when its last reference goes. A handle
// of 0, or of an id the storage does not hold, changes nothing.
void ReleaseAssetReference(AssetReferenceHandle& handle);
// The number of references of the asset (0 when it has none).
int32_t GetAssetReferenceCount(int32_t instanceID);

// Runtime start-up and clean-up of the storage (it registers and unregisters its marking with the
// collection's extra roots). Using the storage before the start-up creates it.
void InitializeAssetReferenceStorage();
void CleanupAssetReferenceStorage();
