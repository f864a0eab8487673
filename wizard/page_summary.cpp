#include "wizard/page_summary.h"

#include <QHBoxLayout>
#include <QLabel>

#include "wizard/main_dialog.h"

ZVDM_FwUpdDlgSummary::ZVDM_FwUpdDlgSummary(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_SUMMARY, frame, parent) {
    setObjectName("summaryPage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* text = new QLabel("Please press the 'Next' button.", this);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(text, 1);
}

void ZVDM_FwUpdDlgSummary::OnPageActivated() {
    owner->EnableNext(true);
}
