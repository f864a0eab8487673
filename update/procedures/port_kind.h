#pragma once
// The kind of the port a reader is connected through: the one name of a port's kind in the
// program, from the settings (FwUpdSettings::Port, over the value they store) and the command
// line's addresses to the procedures (s.Port()) and their waits for the reader (ReaderWaitRow::On).
// Adding a kind of port starts here.
#include <cstdint>

enum class PortKind : uint8_t { None, Serial, Usb, Tcp, Other };

// The kind of a port handle of the transport libraries, by its high bits.
PortKind PortKindOf(int portHandle);
