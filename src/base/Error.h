#pragma once
// The one error type of the program: a wide message for the user, raised as a C++ exception
// and shown at the boundary of a message handler (or recorded by a worker thread).
#include <windows.h>

#include <exception>
#include <string>

class SetupError : public std::exception {
public:
    explicit SetupError(std::wstring message);
    const std::wstring& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::string narrow_;
};

// The system's text for an error code, without the trailing line end: in the language set by
// SetSystemTextLanguage where Windows has the text in it, else in the system's own choice.
std::wstring SystemErrorText(DWORD code);
// The language the system's texts are asked in (0: the system's own choice, the default).
void SetSystemTextLanguage(LANGID language);

// Raise "what: <system text>" for a system error code the caller kept from the failed call.
[[noreturn]] void ThrowSystemError(DWORD code, const std::wstring& what);
// Raise "what: <system text>" for GetLastError(): only right after the call that failed.
[[noreturn]] void ThrowLastError(const std::wstring& what);
// Raise "what: <system text>" for a failed HRESULT.
[[noreturn]] void ThrowHResult(HRESULT hr, const std::wstring& what);
// Raise when a COM/HRESULT call fails; the call site names what it was doing.
inline void CheckHResult(HRESULT hr, const std::wstring& what) {
    if (FAILED(hr))
        ThrowHResult(hr, what);
}
