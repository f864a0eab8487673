#pragma once
// The kind of the port a reader is connected through, as the procedures tell it apart.
#include <cstdint>

enum class PortKind : uint8_t { None, Serial, Usb, Tcp, Other };

// The kind of a port handle of the transport libraries, by its high bits.
PortKind PortKindOf(int portHandle);
