/*
 * Sets up what the wizard pages have in common: their number, a plain pointer to the frame, which
 * is not deleted here, and the picture label.
 */
#include "wizard/base_dialog.h"

#include <QLabel>

#include "wizard/artwork.h"

ZVDM_FwUpdBaseDialog::ZVDM_FwUpdBaseDialog(WizardPageId pageId, ZVDM_FwUpdMainDialog* ownerFrame,
                                           QWidget* parent)
    : QWidget(parent), owner(ownerFrame), pageId_(pageId) {}

ZVDM_FwUpdBaseDialog::~ZVDM_FwUpdBaseDialog() = default;

QLabel* MakePagePicture(QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setObjectName("pagePicture");
    picture->setPixmap(PagePicture());
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The fixed width keeps a layout from stretching the label sideways.
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return picture;
}
