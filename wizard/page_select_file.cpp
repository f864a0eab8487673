#include "wizard/page_select_file.h"

#include <QHBoxLayout>
#include <QLabel>

#include "wizard/main_dialog.h"

ZVDM_FwUpdDlgSelFile::ZVDM_FwUpdDlgSelFile(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_SELFILE, frame, parent) {
    setObjectName("selectFilePage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* text = new QLabel("Please select a file and press the 'Next' button.", this);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(text, 1);
}

void ZVDM_FwUpdDlgSelFile::OnPageActivated() {
    owner->EnableNext(true);
}
