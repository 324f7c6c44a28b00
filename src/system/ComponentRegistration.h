#pragma once
// Tells the product's own components about a new installation: the entry points of its three
// helper libraries, the registration of its ActiveX control and the start of its tool.
#include <string>

#include "app/SetupState.h"

class InstallJournal;

// The product's files that the completion loads (the helper libraries), registers (the control)
// or starts (the tool), by name in the installation folder.
inline constexpr const wchar_t* ProductComponentFiles[] = {L"Optaid.DLL", L"SONAID.DLL", L"Vidpeek.DLL",
                                                           L"Wavora.ocx", L"changeq.exe"};

// The registration tool's path in the system folder.
std::wstring Regsvr32Path();
// The parameters of the registration tool for a control: "/s " and the quoted path.
std::wstring Regsvr32Parameters(const std::wstring& controlPath);
// The tool's one parameter: the folder without its final backslash, in double quotes.
std::wstring ChangeqParameters(const std::wstring& installDir);

// Calls, registers and starts what the installation folder holds; waits (up to 10 s) for the
// control's registration only, and reports nothing. The control's registration is recorded in `journal` when
// there is one.
void RegisterProductComponents(const RunSettings& settings, InstallJournal* journal);
