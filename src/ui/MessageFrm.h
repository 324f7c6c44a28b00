#pragma once
// The exit confirmation: a small skinned dialog that asks whether to stop the installation.
#include <memory>

#include "controls/ZvVclImageButton.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

class TfrmMessage : public TForm {
public:
    // `mainCloseButton` lends the dialog's close button its pictures.
    TfrmMessage(TComponent* owner, TZvVclImageButton& mainCloseButton);

    bool ExitConfirmed() const { return exitConfirmed_; }

    TImage* Image1;
    TLabel* lblDes;
    TZvVclImageButton* btnClose;
    TZvVclImageButton* btnOK;
    TZvVclImageButton* btnCancel;

protected:
    void FormCreate() override;
    // The rounded outline at the new size.
    void AfterMonitorDpiChanged(int oldDpi, int newDpi) override;

private:
    void btnOKClick(TObject* sender);
    void btnCancelClick(TObject* sender);
    void Image1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    TZvVclImageButton& mainCloseButton_;
    bool exitConfirmed_ = false;
};
