#include "wizard/page_process_update.h"

#include <QHBoxLayout>
#include <QLabel>

#include "update/fwupd_module.h"
#include "wizard/main_dialog.h"

ZVDM_FwUpdDlgProcessUpd::ZVDM_FwUpdDlgProcessUpd(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_PROCESSUPD, frame, parent) {
    setObjectName("processUpdatePage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* text = new QLabel("Process Update", this);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(text, 1);
}

void ZVDM_FwUpdDlgProcessUpd::OnPageActivated() {
    owner->EnableNext(true);
}

void ZVDM_FwUpdDlgProcessUpd::OnThreadReport(const char* /*text*/, int /*kind*/) {
    if (owner->Module() != nullptr) owner->Module()->acknowledgeEvent.Set();
}

void ZVDM_FwUpdDlgProcessUpd::OnUpdateDone(int /*result*/) {
    owner->EnableNext(true);
}
