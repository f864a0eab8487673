#pragma once
// ZVDM_FwUpdDlgSummary: the Summary page. Each time it is shown it reads the head and the
// controller records of the chosen file again and tells the user, in plain text, which reader,
// port and file were chosen and which controller updates the file will perform, from which
// version to which. It leaves the number of planned updates (the frame's plannedUpdates) and
// one short label per update (the frame's controllerLabels[1..5]) for the Process Update page.
// Next stays disabled when the file does not read or an update cannot be performed.
#include <array>
#include <string>
#include <vector>

#include "update/update_plan.h"
#include "wizard/base_dialog.h"

class QLabel;
class QPlainTextEdit;
struct FirmwareUpdateData;
struct ReaderInfo;

class ZVDM_FwUpdDlgSummary : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgSummary(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;
    // Where the reader already holds what the file carries for a controller (it runs the file's
    // version, or this host's history holds the file's image as the last one installed), the user
    // is asked before Next writes it again.
    bool ConfirmNext() override;

    // What the walk over a file's update sequence found (update/update_plan.h; Next is
    // disabled when it is not possible).
    using UpdatePlan = ::UpdatePlan;
    // Walks the update sequence of data against the reader's information record. labels
    // starts as the caller's, so an update without a label keeps its earlier text.
    static UpdatePlan PlanUpdates(const FirmwareUpdateData& data, const ReaderInfo& info,
                                  const std::array<std::string, 6>& labels);

    // ---- the page's values and controls (tests look at them) -----------------------------------
    std::string summaryText;
    std::string lowerCaption;
    std::string upperCaption;
    // The controllers the reader holds already, as the summary names them (asked at Next).
    std::vector<std::string> alreadyThere;
    QPlainTextEdit* textView = nullptr;
    QLabel* upperCaptionLabel = nullptr;
    QLabel* lowerCaptionLabel = nullptr;

  private:
    // members -> controls.
    void UpdateData();
};
