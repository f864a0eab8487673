#pragma once
// ZVDM_FwUpdDlgSummary: the Summary page. A placeholder that only lets the wizard walk on; the page itself
// replaces it.
#include "wizard/base_dialog.h"

class ZVDM_FwUpdDlgSummary : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgSummary(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;
};
