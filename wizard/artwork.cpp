#include "wizard/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kDeep(0x12, 0x3a, 0x63);
const QColor kLight(0x3f, 0x86, 0xc4);
const QColor kAccent(0xf2, 0xa9, 0x1b);

// The logo: a rounded badge with the maker's name and three arcs for the radio field.
void DrawLogo(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, box.height() * 0.25, box.height() * 0.25);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(box.height() * 0.42));
    p.setFont(font);
    p.setPen(kDeep);
    QRectF text = box.adjusted(box.height() * 0.2, 0, -box.height() * 0.9, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, "ZORV");
    QPen arc(kAccent, box.height() * 0.07, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    const QPointF c(box.right() - box.height() * 0.55, box.center().y());
    for (int i = 1; i <= 3; ++i) {
        const double r = box.height() * 0.11 * i;
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.restore();
}

}  // namespace

QPixmap WelcomePicture() {
    QPixmap pixmap(478, 255);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 478, 255);
    sky.setColorAt(0, kDeep);
    sky.setColorAt(1, kLight);
    p.fillRect(pixmap.rect(), sky);
    // A few soft waves across the picture.
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    for (int i = 0; i < 5; ++i) {
        QPainterPath wave;
        wave.moveTo(0, 170 + i * 14);
        wave.cubicTo(140, 120 + i * 14, 300, 230 + i * 14, 478, 160 + i * 14);
        p.drawPath(wave);
    }
    QFont heading = p.font();
    heading.setPixelSize(24);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(Qt::white);
    p.drawText(QRectF(28, 34, 430, 70), Qt::AlignLeft | Qt::TextWordWrap,
               "Welcome to the Firmware Update Assistant");
    QFont line = p.font();
    line.setPixelSize(14);
    line.setBold(false);
    p.setFont(line);
    p.drawText(QRectF(28, 108, 430, 50), Qt::AlignLeft | Qt::TextWordWrap,
               "Please follow the instructions to load a new firmware into the Reader.");
    DrawLogo(p, QRectF(318, 200, 140, 38));
    return pixmap;
}

QPixmap PagePicture() {
    QPixmap pixmap(96, 200);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 200);
    band.setColorAt(0, kDeep);
    band.setColorAt(1, kLight);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 0, 96, 200), 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    for (int i = 0; i < 4; ++i) {
        const double r = 16.0 + 14.0 * i;
        p.drawArc(QRectF(48 - r, 70 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
    }
    p.setBrush(kAccent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(48, 70), 7, 7);
    DrawLogo(p, QRectF(8, 160, 80, 24));
    return pixmap;
}
