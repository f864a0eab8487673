#include "wizard/port_combo_box.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    // The number and the start of the device fit at the smallest window; the rest is the
    // window's to give.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void PortComboBox::AddPort(const QString& text, const QString& number) {
    addItem(text, number);
    setItemData(count() - 1, text, Qt::ToolTipRole);
}

int PortComboBox::TextWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn one pixel in from each side of the field (as the style does it).
    return std::max(0, field.width() - 2);
}

QString PortComboBox::ShownText() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, TextWidth());
}

void PortComboBox::paintEvent(QPaintEvent* /*event*/) {
    // As the combo box paints itself, with the label shortened in the middle instead of cut off
    // at the field's end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PortComboBox::showPopup() {
    // The list may be wider than the field, as wide as its longest entry, but it ends at the
    // window's right edge; entries longer than that are shortened in the middle.
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    const int margins = 4 * fontMetrics().averageCharWidth();
    const int room = window()->mapToGlobal(QPoint(window()->width(), 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    view()->setMinimumWidth(std::max(width(), std::min(widest + margins, room)));
    view()->setMaximumWidth(std::max(width(), room));
    QComboBox::showPopup();
}
