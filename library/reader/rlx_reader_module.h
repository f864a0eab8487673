#pragma once
// ZVDM_RLXReaderModule: the reader object that owns a connection.
//
// It creates the reader instance in the protocol library, opens a serial port, a USB
// device or a TCP connection through the transport libraries (bound at run time by
// ZVDM_Base), hands the port to the protocol library, reads and writes port settings,
// closes the port again and queries the reader's information mode by mode. The
// application holds the program's one instance; the wizard's Detect page, the update
// module and the update procedures use it, one thread at a time.
//
// Port handles tell their transport by their high bits: 1..0x0FFFFFFF serial, bit
// 0x10000000 USB, 0x20000000 TCP, 0x40000000 peripheral interface; <= 0 no port.
#include <cstddef>
#include <cstdint>

#include "library/reader/rlx_reader.h"

// PortType of the module.
enum PortType : int {
    ZVDM_PORT_SERIAL = 0,
    ZVDM_PORT_USB = 1,
    ZVDM_PORT_TCP = 2,
    ZVDM_PORT_PERIPHERAL = 4,
    ZVDM_PORT_NONE = 255,
};

class ZVDM_RLXReaderModule : public ZVDM_RLXReader {
  public:
    // Creates the protocol-library reader (with protocol recording on); without one, every
    // open creates it.
    explicit ZVDM_RLXReaderModule(ZVDM_HostServices* host = nullptr);
    ~ZVDM_RLXReaderModule() override;

    // ---- ports -------------------------------------------------------------------------
    // Serial port 1..256, set to 38400 baud, "8E1", 3000 ms (also when the serial library
    // already had it open). -137 already connected, -106 port number out of range.
    int OpenSerialPort(int portNumber);
    // TCP connection to host:port (1..65535). -157 when another reader object holds the
    // same connection.
    int OpenTcpConnection(const char* hostAddress, int port);
    // USB device by id; 0 opens the first device a scan finds (-120 when there is none).
    int OpenUsbDevice(uint32_t deviceId);
    // Closes the port unless another protocol-library reader uses it; the module is closed
    // afterwards either way. -138 when no port is open.
    int ClosePort();
    // True while a port is open (or the protocol library holds a USB, TCP or peripheral
    // handle for this reader).
    bool IsConnected();
    int GetPortType() const { return PortTypeValue; }

    // One setting of the open port, by the transport library's parameter name. The text
    // form writes into value[size]; the int form reads the text as a decimal number.
    int ReadPortSetting(const char* name, char* value, size_t size);
    int ReadPortSetting(const char* name, int& value);
    // "PortPrefix" is accepted and ignored; "ExclusiveAccess" goes to the USB library
    // whatever port is open; "SetRTS" / "SetDTR" ("ON"/"OFF") switch the serial lines.
    int WritePortSetting(const char* name, const char* value);
    int WritePortSetting(const char* name, int value);

    // Hands the port handle to the protocol library and derives PortType from it.
    int SetPortHandle(int portHandle) override;

    // ---- reader information ---------------------------------------------------------------
    // Rebuilds the ReaderInfo record: mode 0xFF, or mode 0x00 / the version query 0x65 and
    // then the modes of the reader's family one by one. frame: the protocol frame to start
    // with (readers that speak only the advanced frame get it anyway). Null with the cause
    // as last result on the first library error, and when the reader wants authentication
    // first (last status 0x19).
    ReaderInfo* QueryReaderInfo(int frame);

  private:
    // Creates the protocol-library reader if there is none; 0 or the library's failure.
    int EnsureReaderHandle(int portHandle);
    // Asks one 0x66 mode; the SendCommand result, or the failure of writing the mode.
    int AskReaderInfoMode(uint8_t mode);
    int ReadPortSettingText(const char* name, char* value, size_t size, int wrongPortType);
    int WritePortSettingText(const char* name, const char* value, bool textForm);

    int PortTypeValue = ZVDM_PORT_NONE;
};
