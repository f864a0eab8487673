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
    QComboBox::showPopup();
    // The list is as wide as its longest entry, at least as wide as the field, and it ends at
    // the window's right edge; entries longer than that are shortened in the middle.
    QWidget* popup = view()->window();
    if (popup == window()) return;
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
    // The entry's margins, the list's frame and its scroll bar where it has one.
    widest += 4 * view()->fontMetrics().averageCharWidth() + popup->width() - view()->viewport()->width();
    const QPoint left = mapToGlobal(QPoint(0, 0));
    const int room = window()->mapToGlobal(QPoint(window()->width(), 0)).x() - left.x();
    QRect geometry = popup->geometry();
    geometry.moveLeft(left.x());
    geometry.setWidth(std::clamp(widest, width(), std::max(width(), room)));
    popup->setGeometry(geometry);
}
