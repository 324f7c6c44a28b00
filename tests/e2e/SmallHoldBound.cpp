// Linked into a test program of the setup in place of the engine's own bound (kMaxHeldFiles):
// of the sample payload's files only the first written and the process plug-in stay held.
#include "engine/InstallWorker.h"

size_t StagedFileHoldBound() {
    return 1;
}
