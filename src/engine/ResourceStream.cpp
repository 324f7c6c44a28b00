#include "engine/ResourceStream.h"

namespace {

// Only an image whose sections lie page-aligned in its file is mapped straight from the file
// (Windows always, Wine only then); otherwise Wine copies the sections into private memory,
// where a reset page would come back empty.
bool ImageMappedFromItsFile() {
    static const bool mapped = [] {
        const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        return dos->e_magic == IMAGE_DOS_SIGNATURE && nt->Signature == IMAGE_NT_SIGNATURE &&
               nt->OptionalHeader.FileAlignment >= 4096 &&
               nt->OptionalHeader.FileAlignment == nt->OptionalHeader.SectionAlignment;
    }();
    return mapped;
}

} // namespace

void ReleaseImagePages(const void* data, size_t size) {
    if (!ImageMappedFromItsFile())
        return;
    constexpr uintptr_t kPage = 4096;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (end <= start)
        return;
    void* pages = reinterpret_cast<void*>(start);
    // Wine drops reset pages of a file mapping (they come back from the file); Windows removes
    // unlocked pages from the working set on VirtualUnlock. Neither changes what is read.
    if (VirtualAlloc(pages, end - start, MEM_RESET, PAGE_READONLY) == nullptr)
        VirtualUnlock(pages, end - start);
}
