#pragma once
// ZVDM_FwUpdDlgProcessUpd: the Process Update page. A placeholder that keeps the frame's
// contract with the update worker (OnThreadReport, OnUpdateDone) and lets the wizard walk on;
// the page itself replaces it.
#include "wizard/base_dialog.h"

class ZVDM_FwUpdDlgProcessUpd : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgProcessUpd(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;

    // A progress datum of the update worker, on the UI thread while the worker waits (text
    // may be null; kind is a ProgressKind). Must set the module's acknowledgeEvent.
    virtual void OnThreadReport(const char* text, int kind);
    // The end of a run (posted); the module's failed flag tells how it went.
    virtual void OnUpdateDone(int result);
};
