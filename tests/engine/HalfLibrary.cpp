// A library with 7-Zip's object factory but without its handler description: not a format
// library for the reader.
#include <windows.h>

extern "C" HRESULT WINAPI CreateObject(const GUID*, const GUID*, void** object) {
    if (object != nullptr)
        *object = nullptr;
    return E_NOINTERFACE;
}
