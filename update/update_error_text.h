#pragma once
// Texts of the update module's result codes (-400..-449): "Error %d in Firmware Update
// Service: " followed by the code's description.
#include <cstddef>
#include <string>

// Writes the text of code into buffer[size]: 0 gives "OK" and 0; -429..-400 their text and 0;
// -449..-430 "Error %d in Firmware Update Service: Unknown error code (%d | 0x%08X)" and -116.
// Every other code: -116 and nothing written. -121 without a buffer; -105 when the text does
// not fit (buffer emptied).
int GetUpdateServiceErrorText(char* buffer, size_t size, int code);
// The same into a string (left empty for a code of another family).
int GetUpdateServiceErrorText(std::string& text, int code);
