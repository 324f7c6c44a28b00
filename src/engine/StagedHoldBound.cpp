#include "base/HeldFiles.h"
#include "engine/InstallWorker.h"

size_t StagedFileHoldBound() {
    return kMaxHeldFiles;
}
