#pragma once
// ZVDM_FwUpdDlgWelcome: the first page, a greeting picture and nothing else.
#include "wizard/base_dialog.h"

class ZVDM_FwUpdDlgWelcome : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgWelcome(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;
};
