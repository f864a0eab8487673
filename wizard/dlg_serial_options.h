#pragma once
// ZVDM_FwUpdDlgSerialOptions: the DTR and RTS lines of the serial port, which some
// signal-powered serial-to-TTL converters take their power from.
#include <QDialog>

class QCheckBox;

class ZVDM_FwUpdDlgSerialOptions : public QDialog {
    Q_OBJECT
  public:
    explicit ZVDM_FwUpdDlgSerialOptions(QWidget* parent = nullptr);

    int dtr = 0;
    int rts = 0;

    void OnInitDialog() { UpdateData(false); }
    void UpdateData(bool save);

    int exec() override;
    void open() override;
    void accept() override;

    QCheckBox* dtrBox = nullptr;
    QCheckBox* rtsBox = nullptr;
};
