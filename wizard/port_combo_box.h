#pragma once
// The serial-port field of the Detect page. Its entries name a device ("5 - /dev/ttyUSB0 (
// usb-...-port0)"), which may be longer than any window: the field grows with the window and
// shows the chosen entry whole where there is room, else shortened in the middle (the number
// in front and the device's end stay); its drop-down list is as wide as the window lets it be,
// its entries shortened the same way. The whole text is the tooltip of the field and of each
// entry.
#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit PortComboBox(QWidget* parent);

    // The text the field shows now (the chosen entry, shortened to fit).
    QString ShownText() const;
    // Adds an entry; its text is its tooltip too.
    void AddPort(const QString& text, const QString& number);

    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Room for the text inside the field, in pixels.
    int TextWidth() const;
};
