#pragma once
// The terms of the reader's protocol that code judging answers needs without the reader object:
// the protocol frames, the access ids of the last result and the reader information, the
// statuses the program judges by, the port handle bits.

// Protocol frames of the protocol library ("FrameSupport").
enum ProtocolFrame : int {
    ZVDM_FRAME_STANDARD = 1,
    ZVDM_FRAME_ADVANCED = 2,
};

// Access ids of the last result in bank 10.
inline constexpr const char* ZVDM_AID_LAST_ERROR = "03 10 00 01 04 00 00";
inline constexpr const char* ZVDM_AID_LAST_STATUS = "03 10 00 00 01 00 00";
// Mode byte of host command 0x66.
inline constexpr const char* ZVDM_AID_READER_INFO_MODE = "03 10 20 00 01 00 00";
// Mirror of the last mode-0x00 (and 0x65) answer; byte 3 is the hardware type.
inline constexpr const char* ZVDM_AID_RFC_INFO = "03 10 05 00 16 00 00";
inline constexpr const char* ZVDM_AID_HARDWARE_TYPE = "03 10 05 03 01 00 00";
// Answer area of the last single-mode 0x66 query.
inline constexpr const char* ZVDM_AID_READER_INFO_ANSWER = "03 10 20 01 31 00 00";

// Reader statuses the program judges by.
inline constexpr int ZVDM_STATUS_OK = 0x00;
inline constexpr int ZVDM_STATUS_WRITE_PROTECTED = 0x16;
inline constexpr int ZVDM_STATUS_AUTH_REQUIRED = 0x19;
inline constexpr int ZVDM_STATUS_WANTS_ADVANCED = 0x80;
inline constexpr int ZVDM_STATUS_RF_WARNING = 0x84;
inline constexpr int ZVDM_STATUS_HW_WARNING = 0xF1;

// Port handle bits of the transport libraries.
inline constexpr int ZVDM_PORT_USB_BIT = 0x10000000;
inline constexpr int ZVDM_PORT_TCP_BIT = 0x20000000;
inline constexpr int ZVDM_PORT_PI_BIT = 0x40000000;
