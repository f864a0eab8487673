/*
 * Two check boxes edit a pair of int flags that the caller sets before showing the dialog and
 * reads after OK. Both ways of showing it load the flags into the boxes first, and only accepting
 * copies the boxes back.
 */
#include "wizard/dlg_serial_options.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZVDM_FwUpdDlgSerialOptions::ZVDM_FwUpdDlgSerialOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("serialOptionsDialog");
    setWindowTitle("Additional Options for Serial Port Converter");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("for Serial to TTL Converter", this);
    auto* inner = new QVBoxLayout(group);
    auto* lines = new QHBoxLayout;
    dtrBox = new QCheckBox("DTR", group);
    rtsBox = new QCheckBox("RTS", group);
    lines->addWidget(dtrBox);
    lines->addSpacing(32);
    lines->addWidget(rtsBox);
    lines->addStretch(1);
    inner->addLayout(lines);
    inner->addWidget(new QLabel("Note: more energie for signal-powered converter", group));
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZVDM_FwUpdDlgSerialOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZVDM_FwUpdDlgSerialOptions::reject);
    layout->addWidget(buttons);
}

// Any nonzero flag ticks its box, but saving writes just 0 or 1: a dtr of 5 comes back as 1 after
// OK.
void ZVDM_FwUpdDlgSerialOptions::UpdateData(bool save) {
    if (save) {
        dtr = dtrBox->isChecked() ? 1 : 0;
        rts = rtsBox->isChecked() ? 1 : 0;
    } else {
        dtrBox->setChecked(dtr != 0);
        rtsBox->setChecked(rts != 0);
    }
}

// Reloading on each run drops ticks left over from an earlier cancelled one.
int ZVDM_FwUpdDlgSerialOptions::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void ZVDM_FwUpdDlgSerialOptions::open() {
    OnInitDialog();
    QDialog::open();
}

// Saves before the base class closes the dialog, so handlers of its accepted signal already read
// the new flags; Cancel goes to reject and leaves them unchanged.
void ZVDM_FwUpdDlgSerialOptions::accept() {
    UpdateData(true);
    QDialog::accept();
}
