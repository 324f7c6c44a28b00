#include "base/Error.h"

#include <atomic>

#include "base/Unique.h"
#include "base/WideString.h"

SetupError::SetupError(std::wstring message) : message_(std::move(message)), narrow_(ToUtf8(message_)) {}

namespace {

std::atomic<LANGID>& SystemTextLanguage() {
    static std::atomic<LANGID> language{0};
    return language;
}

DWORD FormatSystemText(DWORD code, LANGID language, UniqueLocalMemory& buffer) {
    return FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                              FORMAT_MESSAGE_IGNORE_INSERTS,
                          nullptr, code, language, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
}

} // namespace

void SetSystemTextLanguage(LANGID language) {
    SystemTextLanguage() = language;
}

std::wstring SystemErrorText(DWORD code) {
    UniqueLocalMemory buffer;
    const LANGID language = SystemTextLanguage();
    DWORD length = language != 0 ? FormatSystemText(code, language, buffer) : 0;
    // A language whose texts this Windows lacks gives no text: the system's own choice does.
    if (length == 0 || !buffer)
        length = FormatSystemText(code, 0, buffer);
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
