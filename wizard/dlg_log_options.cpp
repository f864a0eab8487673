/*
 * Builds the logging dialog and moves its settings between public members and controls. exec and
 * open load the controls from the members, a click on the port log box brings both sides into
 * step, and accept saves the controls before the dialog closes. UpdateData is the one place where
 * values cross, in the direction its argument gives.
 */
#include "wizard/dlg_log_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ZVDM_FwUpdDlgLogOptions::ZVDM_FwUpdDlgLogOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("logOptionsDialog");
    setWindowTitle("Additional Options for Logging");
    auto* layout = new QHBoxLayout(this);
    auto* group = new QGroupBox("Log Options", this);
    auto* options = new QVBoxLayout(group);
    protocolLogBox = new QCheckBox("Logging of Reader Protocols", group);
    portLogBox = new QCheckBox("Logging of serial port events", group);
    options->addWidget(protocolLogBox);
    options->addWidget(portLogBox);
    // The group makes the three amounts exclude one another; the button ids equal the values of
    // portLogLevel.
    auto* levels = new QButtonGroup(this);
    const char* levelTexts[3] = {"low amount of log data", "high amount of log data",
                                 "very high amount of log data"};
    for (int i = 0; i < 3; ++i) {
        levelButtons[i] = new QRadioButton(levelTexts[i], group);
        levels->addButton(levelButtons[i], i);
        auto* indented = new QHBoxLayout;
        indented->addSpacing(24);
        indented->addWidget(levelButtons[i]);
        options->addLayout(indented);
    }
    keepLogsBox = new QCheckBox("Do not delete Log Files", group);
    options->addWidget(keepLogsBox);
    options->addStretch(1);
    layout->addWidget(group, 1);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZVDM_FwUpdDlgLogOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZVDM_FwUpdDlgLogOptions::reject);
    layout->addWidget(buttons);
    // The clicked signal comes from the user's action and not from setChecked, so the loading in
    // UpdateData does not call the slot again.
    connect(portLogBox, &QCheckBox::clicked, this, &ZVDM_FwUpdDlgLogOptions::OnPortLogClicked);
}

void ZVDM_FwUpdDlgLogOptions::UpdateData(bool save) {
    if (save) {
        protocolLog = protocolLogBox->isChecked() ? 1 : 0;
        portLog = portLogBox->isChecked() ? 1 : 0;
        keepLogs = keepLogsBox->isChecked() ? 1 : 0;
        // With no button checked the member keeps its value, so a level outside 0 to 2 survives
        // the save.
        for (int i = 0; i < 3; ++i) {
            if (levelButtons[i]->isChecked()) portLogLevel = i;
        }
    } else {
        protocolLogBox->setChecked(protocolLog != 0);
        portLogBox->setChecked(portLog != 0);
        keepLogsBox->setChecked(keepLogs != 0);
        // A level the dialog does not offer shows no button and stays as it is.
        for (int i = 0; i < 3; ++i) levelButtons[i]->setChecked(portLogLevel == i);
    }
    // This reads the box and not the member, so it is right after either direction of the
    // transfer.
    for (QRadioButton* button : levelButtons) button->setEnabled(portLogBox->isChecked());
    keepLogsBox->setVisible(extended != 0);
}

void ZVDM_FwUpdDlgLogOptions::OnInitDialog() {
    UpdateData(false);
    keepLogsBox->setVisible(extended != 0);
}

void ZVDM_FwUpdDlgLogOptions::OnPortLogClicked() {
    // The save has to come first: loading first would set the box back to the old member value and
    // undo the click. It also means the members can change before OK, so a caller must look at the
    // dialog's result before applying them.
    UpdateData(true);
    for (QRadioButton* button : levelButtons) button->setEnabled(portLogBox->isChecked());
    UpdateData(false);
    UpdateData(true);
}

int ZVDM_FwUpdDlgLogOptions::exec() {
    // Members set after this point no longer reach the controls; the caller fills them in first.
    OnInitDialog();
    return QDialog::exec();
}

void ZVDM_FwUpdDlgLogOptions::open() {
    OnInitDialog();
    QDialog::open();
}

void ZVDM_FwUpdDlgLogOptions::accept() {
    // Saving comes before the base call, so whoever reacts to the accepted signal already reads
    // the new values.
    UpdateData(true);
    QDialog::accept();
}
