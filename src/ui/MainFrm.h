#pragma once
// The installer's main window: borderless, skinned, rounded, with three pages (welcome,
// progress, finish). It owns the run's state, prepares the run at its first showing, and routes
// the worker's reports to the install sequence, for which it is the view.
#include <memory>
#include <optional>
#include <string>

#include "app/ExistingInstallation.h"
#include "app/SetupState.h"
#include "config/LangTexts.h"
#include "controls/ZvVclImageButton.h"
#include "controls/ZvVclUrllabel.h"
#include "engine/InstallSequence.h"
#include "engine/LoggedInstallSteps.h"
#include "engine/RunOutcome.h"
#include "engine/SystemInstallSteps.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

class TfrmMain : public TForm, public InstallView {
public:
    explicit TfrmMain(TComponent* owner);
    ~TfrmMain() override;

    SetupState& State() { return state_; }
    const RunOutcome& Outcome() const { return outcome_; }
    int RunExitCode() const { return static_cast<int>(outcome_.Code()); }

    // The progress display: the filled bar's width and the percentage text.
    void ShowProgress(int percent) override;
    // True when the product runs and the user declines to stop it.
    bool RunningProductCheck();
    // The window's texts and the application title; the licence label and link take theirs only
    // from a language file, the link then placed 5 pixels after the label's end.
    void ShowTexts(const WindowTexts& texts);
    // The folder dialog of the failed space check; changes the folder text when a folder is picked.
    void BrowseAction();

    // InstallView
    HWND WindowHandle() const override { return Handle(); }
    void SetTipText(const std::wstring& text) override;
    void ShowProgressPage() override;
    void ShowFinishPage() override;
    void ProcessMessages() override;
    void CloseWindow() override;
    void BringToForeground() override;
    void ShowError(const std::wstring& message) override;
    bool ConfirmExit() override;
    void ReportNotEnoughSpace(const std::wstring& folderText) override;
    void ReportRefusedFolder(const std::wstring& message) override;

    // The controls, as the form describes them.
    TImage* imgBK;
    TImage* imgCloud;
    TZvVclImageButton* btnClose;
    TImage* imgWelcome;
    TLabel* lblTitle;
    TImagePanel* pnWelcome;
    TZvVclImageButton* btnCheck;
    TZvVclImageButton* btnUnCheck;
    TLabel* lblLicense;
    TZvVclUrllabel* lblLicenseFile;
    TZvVclImageButton* btnInstall;
    TImagePanel* pnInstall;
    TLabel* lblProgreasTip;
    TImage* imgPBBK;
    TImage* imgPBTop;
    TLabel* lblPercent;
    TLabel* lblTip;
    TImagePanel* pnFinish;
    TImage* imgInstallOK;
    TZvVclImageButton* btnFinish;
    TImagePanel* pnHidden;
    TEdit* edFolder;
    // The folder choice under the install button, shown only when the configuration asks for it.
    TLabel* lblInstallTo;
    TZvVclUrllabel* lblSelectFolder;

    // The click handlers, reachable for the window's tests as a user's clicks are.
    void btnCheckClick(TObject* sender);
    void btnUnCheckClick(TObject* sender);
    void btnInstallClick(TObject* sender);
    void btnFinishClick(TObject* sender);
    void btnCloseClick(TObject* sender);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool FormCanResize(int& newWidth, int& newHeight) override;
    bool WindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The rounded outline, the progress bar and the places that follow a text's width, again at
    // the new scale.
    void AfterMonitorDpiChanged(int oldDpi, int newDpi) override;

private:
    void BuildControls();
    // The folder choice's text and place, after the folder text changed.
    // The folder the installation is asked for, in the run's settings; the hidden box shows it.
    void SetFolderText(const std::wstring& text);
    void ShowFolderChoice();
    void PrepareFirstShowing();
    bool RunMayStart();
    std::wstring CannotStartMessage() const;
    void imgBKMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void StartProduct();
    void OpenLog();
    // The licence link 5 pixels after the licence label's end.
    void PlaceLicenseLink();

    SetupState state_;
    UniqueHandle installLock_; // held for the whole run: one setup of a product at a time
    RunOutcome outcome_;
    SystemInstallSteps steps_;
    LoggedInstallSteps loggedSteps_;
    InstallSequence sequence_;
    std::wstring displayName_;
    // The product's installation that the entry of the same AppID names, read at the first showing.
    std::optional<ExistingInstallation> installed_;
    bool licenseLinkPlaced_ = false; // after a language file's licence texts
    int percentShown_ = 0;
};
