#pragma once
/* Serial library (libzvcom.so): serial ports through POSIX termios.
 *
 * Port numbers 1..256 cover the serial devices present. Port N is /dev/ttyS<N-1> up to the
 * last ttyS slot of the kernel (S slots: the highest ttyS index + 1); it is present when a
 * UART is behind it. USB adapters follow in blocks of 32: /dev/ttyUSB<k> is port S+1+k and
 * /dev/ttyACM<k> port S+33+k, present while their device node exists; a device's name under
 * /dev/serial/by-id is its stable name. The port map, the environment variable ZVCOM_PORTS
 * ("1=/dev/ttyUSB0,7=/tmp/reader-pty"), replaces the numbers it names. A device named by its
 * path that has no number gets one from 256 down for the process (ZVCOM_GetPortNumber).
 * ZVCOM_DEV_DIR and ZVCOM_SYS_DIR replace the folders /dev and /sys (for tests).
 * A port handle is a positive int below 0x10000000.
 *
 * Port parameters (ZVCOM_GetPortPara / ZVCOM_SetPortPara; names without regard to case):
 *   "Baud"          "921600", "460800", "230400", "115200", "57600", "38400", "19200",
 *                   "9600", "4800" (also 2400, 1200); default "38400"
 *   "Frame"         character frame "8E1", "8N1", "8O1", "7E1", "7O1", "7N1", "8E2", "8N2", "8O2";
 *                   default "8E1". A pseudo-terminal that cannot take the parity keeps
 *                   the requested frame as the port's setting and carries on.
 *   "Timeout"       answer timeout in ms, 0..99999; default "3000"
 *   "PortNr"        read only: the port number
 *   "DeviceName"    read only: the device path the port number maps to
 *   "UseUlvo"       "1" (default): a receive ends when a complete host-protocol frame has
 *                   arrived; "0": raw bytes, a receive ends on an idle gap after the first byte
 *   "TxTimeControl" "1": keep at least "TxDelayTime" ms between the end of a receive and
 *                   the next transmit (bus turn-around); default "0"
 *   "TxDelayTime"   ms, 0..999; default "0"
 *   "RTS", "DTR"    read only: "ON"/"OFF" (set with ZVCOM_DoPortCmd)
 *   "LogFile"       "1"/"0": port log on/off. The log is the file "LogFilename", opened for
 *                   each entry, so renaming or deleting it while logging simply starts a new
 *                   file under that name.
 *   "LogFilename"   path of the port log; default
 *                   "ZVCOM_LogFile_V<version>_COM<port number>.txt" in the current directory
 *   "LogLevel"      0..9: 0 and 1 log open/close and settings, 2 and above also the bytes
 *                   sent and received (key bytes of key commands masked); default "1"
 */
#include "platform/zvhost_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVCOM_ERR_UNKNOWN_HANDLE -1001    /* no open port with this handle */
#define ZVCOM_ERR_PORT_NUMBER -1002       /* port number text not 1..256 */
#define ZVCOM_ERR_OPEN -1003              /* device cannot be opened */
#define ZVCOM_ERR_ALREADY_OPEN -1004      /* the port is already open (see GetPortHnd) */
#define ZVCOM_ERR_UNKNOWN_PARAMETER -1005 /* unknown parameter name */
#define ZVCOM_ERR_PARAMETER_VALUE -1006   /* parameter value out of range */
#define ZVCOM_ERR_SETTINGS -1007          /* the device refused the line settings */
#define ZVCOM_ERR_TRANSMIT -1008          /* writing to the device failed */
#define ZVCOM_ERR_RECEIVE -1009           /* reading from the device failed */
#define ZVCOM_ERR_TIMEOUT -1010           /* no byte within the timeout */
#define ZVCOM_ERR_NULL_POINTER -1011      /* a required pointer argument is NULL */
#define ZVCOM_ERR_BUFFER_TOO_SMALL -1012  /* caller's buffer too small */
#define ZVCOM_ERR_INCOMPLETE_FRAME -1013  /* frame mode: the answer frame stayed incomplete */
#define ZVCOM_ERR_PORT_MAP -1014          /* malformed ZVCOM_PORTS entry */
#define ZVCOM_ERR_UNKNOWN_COMMAND -1015   /* DoPortCmd command or value unknown */
#define ZVCOM_ERR_NOT_PRESENT -1016       /* no device behind this port number */
#define ZVCOM_ERR_READ_ONLY -1017         /* parameter can only be read */
#define ZVCOM_ERR_CANCELLED -1018         /* the wait check ended the wait (ZVCOM_SetWaitCancel) */
#define ZVCOM_ERR_PORT_IN_USE -1019       /* another program holds the serial device (see OpenPort) */

/* Event codes of ZVCOM_AddEventHandler callbacks. */
#define ZVCOM_EVENT_CLOSED 1

/* Version text "03.04.01" into version[size]. Returns 0. */
ZVHOST_API int ZVCOM_GetDLLVersion(char* version, size_t size);
/* Text of a serial-library error code (-1099..-1000). Returns 0. The text of
 * ZVCOM_ERR_PORT_IN_USE names the device of the calling thread's last refused open. */
ZVHOST_API int ZVCOM_GetErrorText(int errorCode, char* text, size_t size);
/* Last error of the calling thread (0 when the last call succeeded). */
ZVHOST_API int ZVCOM_GetLastError(void);
/* 0 when a device is present behind port number `portNumber` (1..256), else a negative
 * error. Does not open the port for use. */
ZVHOST_API int ZVCOM_DetectPort(int portNumber);
/* The device behind a present port number into device[size]: its path (stableName 0), or its
 * name under /dev/serial/by-id (stableName 1; "" when it has none). 0, or
 * ZVCOM_ERR_NOT_PRESENT. */
ZVHOST_API int ZVCOM_GetPortDevice(int portNumber, int stableName, char* device, size_t size);
/* The port number of a serial device given by its path (also a link such as a by-id name or a
 * pseudo-terminal): the number of the device present or mapped, else a free number from 256
 * down that names this path for the rest of the process. ZVCOM_ERR_NOT_PRESENT when the path
 * is no character device. */
ZVHOST_API int ZVCOM_GetPortNumber(const char* devicePath);

/* Registers / removes a callback for port events of one port. Returns 0. */
ZVHOST_API int ZVCOM_AddEventHandler(int portHandle, ZvHostEventCallback callback, void* user);
ZVHOST_API int ZVCOM_DelEventHandler(int portHandle, ZvHostEventCallback callback);

/* Opens the port given as decimal text ("1".."256") with the default settings (38400,
 * "8E1", 3000 ms). Returns the port handle (> 0) or a negative error.
 * A serial device is one program's at a time: the open takes an exclusive lock on the device
 * (flock, without waiting) and asks the driver to refuse further opens (TIOCEXCL, where the
 * device offers it). A device another program holds that way is refused at once with
 * ZVCOM_ERR_PORT_IN_USE, before anything is sent; the error text of that code, asked for on
 * the same thread, names the device and, where it can be found, the program and its process
 * id ("The serial port /dev/ttyUSB0 is in use by zv-update (process 4711)"). */
ZVHOST_API int ZVCOM_OpenPort(const char* portNumber);
/* Closes a port. Returns 0. */
ZVHOST_API int ZVCOM_ClosePort(int portHandle);
/* Walks the open ports: 0 gives the first handle, then the next after the given one; 0 at
 * the end. */
ZVHOST_API int ZVCOM_GetPortList(int previousHandle);
/* Handle of the open port with this number (decimal text), or 0 when it is not open;
 * negative for a malformed number. */
ZVHOST_API int ZVCOM_GetPortHnd(const char* portNumber);
/* Reads one port parameter as text into value[size]. */
ZVHOST_API int ZVCOM_GetPortPara(int portHandle, const char* name, char* value, size_t size);
/* Writes one port parameter. */
ZVHOST_API int ZVCOM_SetPortPara(int portHandle, const char* name, const char* value);
/* Port command: "SetRTS" or "SetDTR" with "ON" or "OFF"; "Flush" (value ignored) drops
 * pending input. Returns 0. */
ZVHOST_API int ZVCOM_DoPortCmd(int portHandle, const char* command, const char* value);

/* Sends `length` bytes and receives the answer into receive[receiveSize]: with "UseUlvo"
 * "1" until a complete host-protocol frame has arrived, with "0" until an idle gap after
 * the first byte or a full buffer; in both cases at most the port's "Timeout". Returns the
 * number of bytes received (> 0) or a negative error (ZVCOM_ERR_TIMEOUT when nothing came). */
ZVHOST_API int ZVCOM_Transceive(int portHandle, const uint8_t* send, int length, uint8_t* receive,
                                int receiveSize);
/* Sends `length` bytes without waiting for an answer. Returns the number sent. */
ZVHOST_API int ZVCOM_Transmit(int portHandle, const uint8_t* send, int length);
/* Waits up to the port's "Timeout" for bytes and reads them as ZVCOM_Transceive does.
 * Returns their number (> 0) or a negative error (<= 0 when none came). */
ZVHOST_API int ZVCOM_Receive(int portHandle, uint8_t* receive, int receiveSize);
/* Sets the check the waits for bytes of this library made by the calling thread look at
 * (NULL: none); one per thread, replaced by that thread's next call. 0. */
ZVHOST_API int ZVCOM_SetWaitCancel(ZvHostWaitCancel check, void* user);
/* Whether the check set by the calling thread (above) now says to end its waits: 1, else 0
 * (also without a check). For a caller that waits for something of its own on this library's
 * port, so the same check ends that wait too. */
ZVHOST_API int ZVCOM_WaitCancelled(void);

#ifdef __cplusplus
}
#endif
