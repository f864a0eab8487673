/*
 * Turns byte texts into QString for the screen and typed text into UTF-8; DisplayText falls back
 * to FromWindows1252, which maps each byte to one character and so cannot fail.
 */
#include "wizard/text_codec.h"

#include <QStringDecoder>

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their Latin-1 control codes.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside the table a byte is its own Unicode code: 0xFC gives U+00FC, while 0x80 gives
        // U+20AC.
        text.append(b >= 0x80 && b <= 0x9F ? QChar(kHighControls[b - 0x80])
                                           : QChar(static_cast<char16_t>(b)));
    }
    return text;
}

QString DisplayText(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end an error, so a text ending in 0xC4 is read as
    // Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return FromWindows1252(bytes);
}

std::string ToProgramText(const QString& text) {
    return text.toStdString();
}
