#pragma once
// The uninstaller's window, in the setup's look: borderless, rounded, dragged by its background,
// with three pages in turn: confirm (lblTip, btnOK, btnCancel), progress (lblProgreasTip and the
// bar) and finish (lblStep3, btnFinish). Closing while the removal runs is refused: the removal
// takes seconds, and stopping halfway would leave a product that neither runs nor can be
// removed by its record.
#include <string>

#include "UninstallExitCodes.h"
#include "UninstallSession.h"
#include "controls/ZvVclImageButton.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

class TfrmUninstall : public TForm {
public:
    TfrmUninstall(TComponent* owner, UninstallSession* session);

    int RunExitCode() const { return static_cast<int>(exitCode_); }
    bool Removing() const { return removing_; }
    void ShowProgress(int percent);

    TImage* imgBK;
    TImage* imgCloud;
    TZvVclImageButton* btnClose;
    TLabel* lblTitle;
    TImagePanel* pnConfirm;
    TLabel* lblTip;
    TLabel* lblUndone; // shown when an interrupted setup was undone first
    TZvVclImageButton* btnOK;
    TZvVclImageButton* btnCancel;
    TImagePanel* pnProgress;
    TLabel* lblProgreasTip;
    TImage* imgPBBK;
    TImage* imgPBTop;
    TLabel* lblPercent;
    TImagePanel* pnFinish;
    TLabel* lblStep3;
    TLabel* lblNote;
    TZvVclImageButton* btnFinish;

    void btnOKClick(TObject* sender);
    void btnCancelClick(TObject* sender);
    void btnFinishClick(TObject* sender);
    void btnCloseClick(TObject* sender);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool FormCanResize(int& newWidth, int& newHeight) override;
    // The rounded outline at the new size.
    void AfterMonitorDpiChanged(int oldDpi, int newDpi) override;

private:
    void BuildControls();
    void ShowPage(TImagePanel* page);
    void imgBKMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    UninstallSession& session_;
    UninstallExit exitCode_ = UninstallExit::Cancelled;
    bool removing_ = false;
    bool shown_ = false;
};
