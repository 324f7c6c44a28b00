/*
 * Turns failures into sentences and raises them as SetupError. ThrowLastError and ThrowHResult
 * both pass through ThrowSystemError, which appends the system's text for the code as the last
 * part. The language of those system texts is one process-wide atomic value.
 */
#include "base/Error.h"

#include <atomic>
#include <cwchar>

#include "base/Unique.h"
#include "base/WideString.h"

// A lookup that returns an empty text falls back to the built-in one, just like a missing lookup.
std::wstring Sentence::In(TextOfKey words) const {
    std::wstring text = words != nullptr ? words(*Key) : std::wstring();
    return FormatParts(text.empty() ? std::wstring_view(Key->BuiltIn) : std::wstring_view(text), Parts);
}

// The narrow text is made here, after told_ as the members are declared, so that what() only
// returns a pointer and cannot throw.
SetupError::SetupError(const TextKey& key, std::vector<std::wstring> parts, DWORD code)
    : told_{&key, std::move(parts)}, code_(code), narrow_(ToUtf8(told_.In())) {}

namespace {

std::atomic<LANGID>& SystemTextLanguage() {
    static std::atomic<LANGID> language{0};
    return language;
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows store a new buffer's address, which is why a
// pointer to the pointer is passed; `buffer` owns it. Inserts stay unfilled, as no arguments are
// given.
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
    // Without a text of Windows' the code alone, without words that would be in one language:
    // a Win32 error in decimal, anything larger (an HRESULT) in hexadecimal.
    if (text.empty()) {
        wchar_t number[16] = {};
        // Code 5 becomes "5" and 0x80070005 becomes "0x80070005".
        swprintf(number, 16, code <= 0xFFFF ? L"%lu" : L"0x%08lX", static_cast<unsigned long>(code));
        text = number;
    }
    return text;
}

void ThrowSystemError(DWORD code, const TextKey& key, std::vector<std::wstring> parts) {
    // Callers leave the reason out of `parts`; it must fill the last "%s".
    parts.push_back(SystemErrorText(code));
    throw SetupError(key, std::move(parts), code);
}

void ThrowLastError(const TextKey& key, std::vector<std::wstring> parts) {
    ThrowSystemError(GetLastError(), key, std::move(parts));
}

void ThrowHResult(HRESULT hr, const TextKey& key, std::vector<std::wstring> parts) {
    ThrowSystemError(static_cast<DWORD>(hr), key, std::move(parts));
}
