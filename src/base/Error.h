#pragma once
// The one error type of the program: a failure told as a sentence of the language file (its key
// and its variable parts), raised as a C++ exception and written in the run's words where it is
// shown or logged (at the boundary of a message handler, or recorded by a worker thread).
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

// A sentence of the language file: its key and its built-in text, its variable parts in "%s".
struct TextKey {
    const wchar_t* Key;
    const wchar_t* BuiltIn;
};

// The text of a key in some language file's words (RunLog::Text, for one), "%s" unfilled.
using TextOfKey = std::wstring (*)(const TextKey& key);

// A sentence told: its key and the texts of its "%s", in order.
struct Sentence {
    const TextKey* Key = nullptr;
    std::vector<std::wstring> Parts;

    // The sentence in the words `words` gives for its key; without it, in the built-in words.
    std::wstring In(TextOfKey words = nullptr) const;
};

class SetupError : public std::exception {
public:
    // `code`: the system's error code behind the failure (its text is then the last part), or 0.
    SetupError(const TextKey& key, std::vector<std::wstring> parts = {}, DWORD code = 0);
    const TextKey& Key() const noexcept { return *told_.Key; }
    const std::vector<std::wstring>& Parts() const noexcept { return told_.Parts; }
    const Sentence& Told() const noexcept { return told_; }
    DWORD Code() const noexcept { return code_; }
    // The failure in the built-in words.
    std::wstring Message() const { return told_.In(); }
    // The failure in the words `words` gives for its key.
    std::wstring MessageIn(TextOfKey words) const { return told_.In(words); }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    Sentence told_;
    DWORD code_;
    std::string narrow_;
};

// The system's text for an error code, without the trailing line end: in the language set by
// SetSystemTextLanguage where Windows has the text in it, else in the system's own choice.
std::wstring SystemErrorText(DWORD code);
// The language the system's texts are asked in (0: the system's own choice, the default).
void SetSystemTextLanguage(LANGID language);

// Raise the failure `key` for a system error code the caller kept from the failed call: its
// `parts`, then the system's text of the code in the key's last "%s".
[[noreturn]] void ThrowSystemError(DWORD code, const TextKey& key, std::vector<std::wstring> parts = {});
// The same for GetLastError(): only right after the call that failed.
[[noreturn]] void ThrowLastError(const TextKey& key, std::vector<std::wstring> parts = {});
// The same for a failed HRESULT.
[[noreturn]] void ThrowHResult(HRESULT hr, const TextKey& key, std::vector<std::wstring> parts = {});
// Raise when a COM/HRESULT call fails; the call site names what it was doing.
inline void CheckHResult(HRESULT hr, const TextKey& key, std::vector<std::wstring> parts = {}) {
    if (FAILED(hr))
        ThrowHResult(hr, key, std::move(parts));
}
