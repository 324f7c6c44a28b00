#pragma once
// What the install sequence asks of the main window. Every call is made on the user-interface
// thread.
#include <windows.h>

#include <string>

class InstallView {
public:
    virtual ~InstallView() = default;

    // The window the worker and the product-run waiter post their StatusMessage reports to.
    virtual HWND WindowHandle() const = 0;
    // The progress display, 0 to 100 (values above 100 show 100).
    virtual void ShowProgress(int percent) = 0;
    // The hidden tip label that receives the current file's path.
    virtual void SetTipText(const std::wstring& text) = 0;
    // Hides the welcome page; shows the welcome picture, the cloud and the progress page in front.
    virtual void ShowProgressPage() = 0;
    // Hides the progress page and the welcome picture; shows the finish page in front.
    virtual void ShowFinishPage() = 0;
    // Lets pending painting and input through.
    virtual void ProcessMessages() = 0;
    // A request to close the window; it passes through the closing rule (AllowClose).
    virtual void CloseWindow() = 0;
    virtual void BringToForeground() = 0;
    // A message box with the application title.
    virtual void ShowError(const std::wstring& message) = 0;
    // The exit confirmation shown modally: true when the user chose to stop.
    virtual bool ConfirmExit() = 0;
    // Interactive runs only: the not-enough-space message for the folder text, then the browse
    // action.
    virtual void ReportNotEnoughSpace(const std::wstring& folderText) = 0;
    // Interactive runs only: the refused installation folder's message, then the browse action.
    virtual void ReportRefusedFolder(const std::wstring& message) = 0;
};
