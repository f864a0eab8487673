#pragma once
// ZVDM_FwUpdDlgSelFile: the Select File page. A placeholder that only lets the wizard walk on; the page
// itself replaces it.
#include "wizard/base_dialog.h"

class ZVDM_FwUpdDlgSelFile : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgSelFile(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;
};
