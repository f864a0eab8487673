/*
 * Fills the page with one centred picture and, at each activation, makes Next usable and gives it
 * the focus.
 */
#include "wizard/page_welcome.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "wizard/artwork.h"
#include "wizard/main_dialog.h"

ZVDM_FwUpdDlgWelcome::ZVDM_FwUpdDlgWelcome(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_WELCOME, frame, parent) {
    setObjectName("welcomePage");
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName("welcomePicture");
    picture->setPixmap(WelcomePicture());
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
}

void ZVDM_FwUpdDlgWelcome::OnPageActivated() {
    // Next is enabled before it is given the focus, because Qt gives none to a disabled widget.
    owner->EnableNext(true);
    owner->nextButton->setFocus();
}
