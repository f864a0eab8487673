#pragma once
// Texts of the library and the host-side libraries for the screen.
//
// The library's texts are bytes: English ones are ASCII, German ones Windows-1252 (umlauts as
// single bytes). File paths on this system are UTF-8. A text that is valid UTF-8 is shown as
// UTF-8; any other text is read as Windows-1252, which every byte sequence is.
#include <QString>
#include <string>
#include <string_view>

QString FromWindows1252(std::string_view bytes);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DisplayText(std::string_view bytes);
// What the user typed, as the bytes the library and the files take (UTF-8).
std::string ToProgramText(const QString& text);
