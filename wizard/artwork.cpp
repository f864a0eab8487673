/*
 * Paints the wizard's pictures at run time with QPainter, so no image files are loaded here. The
 * three public functions share one palette of two blues and an accent colour; the two page
 * pictures end with DrawLogo, while the icon is drawn from its own shapes. Page pictures use fixed
 * pixel sizes, whereas the logo and the icon scale with the box or size they are given.
 */
#include "wizard/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <tuple>

namespace {

const QColor kDeep(0x12, 0x3a, 0x63);
const QColor kLight(0x3f, 0x86, 0xc4);
const QColor kAccent(0xf2, 0xa9, 0x1b);

// The logo: a rounded badge with the maker's name and three arcs for the radio field.
void DrawLogo(QPainter& p, const QRectF& box) {
    // Every measure is a share of the box height, so the logo keeps its look at each size: a
    // height of 38 gives 15-pixel letters, a height of 24 gives 10-pixel ones. Save and restore
    // keep the caller's pen, brush and font as they were.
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
    // The right 0.9 of a height is kept free of text for the arcs. Their centre lies 0.55 of a
    // height from the right edge and the largest radius is 0.33, so they stay inside the badge.
    QRectF text = box.adjusted(box.height() * 0.2, 0, -box.height() * 0.9, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, "ZORV");
    QPen arc(kAccent, box.height() * 0.07, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    const QPointF c(box.right() - box.height() * 0.55, box.center().y());
    for (int i = 1; i <= 3; ++i) {
        const double r = box.height() * 0.11 * i;
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // from -45 degrees over 90 degrees the arc opens to the right.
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
    // A new QPixmap has undefined content; this fill covers all of it, so no separate clearing is
    // needed.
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
    // The painter's font is still the bold heading here, which is why bold has to be switched off
    // again.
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
    // The corners outside the rounded band keep this transparency, so the page's background shows
    // there.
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
        // The radii are 16, 30, 44 and 58 around (48, 70). The widest arc reaches past the
        // 96-pixel width, so its ends are cut off at the sides.
        const double r = 16.0 + 14.0 * i;
        p.drawArc(QRectF(48 - r, 70 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
    }
    p.setBrush(kAccent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(48, 70), 7, 7);
    DrawLogo(p, QRectF(8, 160, 80, 24));
    return pixmap;
}

namespace {

// The program's icon as wizard/desktop/ZorvFirmwareUpdateTool.svg draws it (the menu's icon),
// on its 128 x 128 grid, scaled to the pixmap: a reader, its radio field, and an arrow for the
// firmware that goes into it.
QPixmap IconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates, pen widths and the gradient are in grid units: at size 16 the
    // factor is 0.125, and a pen of 6 becomes 0.75 pixel wide.
    p.scale(size / 128.0, size / 128.0);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    QLinearGradient sky(4, 4, 124, 124);
    sky.setColorAt(0, kDeep);
    sky.setColorAt(1, kLight);
    p.fillPath(badge, sky);
    p.save();
    // The clip keeps the waves inside the badge, as the lower one starts where the corner already
    // curves inwards. The restore after the loop lifts it for the shapes that follow.
    p.setClipPath(badge);
    p.setPen(QPen(QColor(255, 255, 255, 41), 3));
    for (const double y : {92.0, 104.0}) {
        QPainterPath wave;
        wave.moveTo(4, y);
        wave.cubicTo(40, y - 14, 80, y + 20, 124, y - 4);
        p.drawPath(wave);
    }
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(22, 50, 56, 52), 9, 9);
    p.setBrush(kDeep);
    p.drawRoundedRect(QRectF(31, 60, 38, 8), 3, 3);
    p.setBrush(kLight);
    p.drawEllipse(QPointF(36, 86), 5, 5);
    p.drawEllipse(QPointF(50, 86), 5, 5);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(64, 86), 5, 5);
    // Three arcs through the points of the picture, opening to the right.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
    for (const auto& [x, half, r] : {std::tuple{86.0, 10.0, 14.0}, {94.0, 18.0, 26.0}, {102.0, 26.0, 38.0}}) {
        // Each arc is given by the x of its two ends, half the distance between them and its
        // radius; the centre follows by Pythagoras. For 86, 10 and 14 the centre is 86 - sqrt(96),
        // about 76.2, and the half angle asin(10 / 14), about 45.6 degrees.
        const double cx = x - std::sqrt(r * r - half * half);
        const double angle = std::asin(half / r) * 180.0 / M_PI;
        p.drawArc(QRectF(cx - r, 54 - r, 2 * r, 2 * r), static_cast<int>(-angle * 16),
                  static_cast<int>(2 * angle * 16));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(44, 14, 12, 18), 2, 2);
    QPainterPath arrow;
    // The head starts at 30, two units above the shaft's lower end, so no gap shows between them.
    // Its tip at 44 stops short of the reader's top edge at 50.
    arrow.moveTo(36, 30);
    arrow.lineTo(64, 30);
    arrow.lineTo(50, 44);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted anew from the shapes instead of being scaled from one bitmap, which
    // keeps small icons sharp.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(IconPixmap(size));
    return icon;
}
