#include "base/Error.h"

#include "base/Unique.h"
#include "base/WideString.h"

SetupError::SetupError(std::wstring message) : message_(std::move(message)), narrow_(ToUtf8(message_)) {}

std::wstring SystemErrorText(DWORD code) {
    UniqueLocalMemory buffer;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer) {
        text.assign(static_cast<const wchar_t*>(buffer.get()), length);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
    }
    if (text.empty())
        text = L"Error " + std::to_wstring(code);
    return text;
}

void ThrowSystemError(DWORD code, const std::wstring& what) {
    throw SetupError(what + L": " + SystemErrorText(code));
}

void ThrowLastError(const std::wstring& what) {
    ThrowSystemError(GetLastError(), what);
}

void ThrowHResult(HRESULT hr, const std::wstring& what) {
    ThrowSystemError(static_cast<DWORD>(hr), what);
}
