#pragma once
// Move-only owners of system resources. Each owner type names how its value is released and
// what "none" is; logic code never calls CloseHandle, RegCloseKey or FreeLibrary itself.
#include <windows.h>

#include <utility>

template <typename Traits> class Unique {
public:
    using Value = typename Traits::Value;

    Unique() noexcept : value_(Traits::None()) {}
    explicit Unique(Value value) noexcept : value_(value) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Unique() { reset(); }

    Value get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::None(); }
    Value release() noexcept { return std::exchange(value_, Traits::None()); }
    void reset(Value value = Traits::None()) noexcept {
        const Value old = std::exchange(value_, value);
        if (old != Traits::None())
            Traits::Close(old);
    }
    // For out-parameters: releases what is held and gives the address of the empty slot.
    Value* put() noexcept {
        reset();
        return &value_;
    }

private:
    Value value_;
};

struct HandleTraits {
    using Value = HANDLE;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { CloseHandle(v); }
};
// A kernel handle whose "none" is null: threads, processes, snapshots, events.
using UniqueHandle = Unique<HandleTraits>;

struct FileHandleTraits {
    using Value = HANDLE;
    static Value None() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { CloseHandle(v); }
};
// A file handle from CreateFileW, whose "none" is INVALID_HANDLE_VALUE.
using UniqueFile = Unique<FileHandleTraits>;

struct FindHandleTraits {
    using Value = HANDLE;
    static Value None() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { FindClose(v); }
};
using UniqueFind = Unique<FindHandleTraits>;

struct ModuleTraits {
    using Value = HMODULE;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { FreeLibrary(v); }
};
using UniqueModule = Unique<ModuleTraits>;

struct RegKeyTraits {
    using Value = HKEY;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { RegCloseKey(v); }
};
using UniqueRegKey = Unique<RegKeyTraits>;

template <typename T> struct GdiObjectTraits {
    using Value = T;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { DeleteObject(v); }
};
template <typename T> using UniqueGdiObject = Unique<GdiObjectTraits<T>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueRegion = UniqueGdiObject<HRGN>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;

struct MemoryDcTraits {
    using Value = HDC;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { DeleteDC(v); }
};
// A device context from CreateCompatibleDC.
using UniqueMemoryDc = Unique<MemoryDcTraits>;

template <typename T> struct CoTaskMemoryTraits {
    using Value = T;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { CoTaskMemFree(v); }
};
// Memory the shell or COM allocated for the caller with CoTaskMemAlloc (item id lists, texts).
template <typename T> using UniqueCoTaskMemory = Unique<CoTaskMemoryTraits<T>>;

// A window's device context, borrowed with GetDC and given back with ReleaseDC on scope exit.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    ~ScopedWindowDc() {
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a device context and selects the old one back on scope exit,
// so an object is never deleted while it is still selected.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;
    ~ScopedSelect() {
        if (old_ != nullptr && old_ != HGDI_ERROR)
            SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

struct LocalMemoryTraits {
    using Value = HLOCAL;
    static Value None() noexcept { return nullptr; }
    static void Close(Value v) noexcept { LocalFree(v); }
};
// Memory the system allocated with LocalAlloc for the caller (security descriptors, texts).
using UniqueLocalMemory = Unique<LocalMemoryTraits>;
