#pragma once
/* USB library (libzvusb.so).
 *
 * On this platform USB readers are reached as devices that the simulated reader (or a
 * bridge to real hardware) publishes as Unix sockets in the device folder: the environment
 * variable ZVUSB_DEVICE_DIR (default "/tmp/zvusb-devices"). A device with id 0x0000A1B2 is
 * the socket "<folder>/0000A1B2.usbdev"; the link format is in docs/host-protocol.md.
 * A device handle is a positive int with bit 0x10000000 set; it stays bound to its device
 * id, so after the reader rebooted the same handle reaches it again once it is back.
 *
 * Device ids are 32-bit numbers written as 8 upper-case hexadecimal digits ("0000A1B2").
 *
 * Scan-list parameters (ZVUSB_GetScanListPara): "Device-ID", "PCSC-Name", "Device-Name".
 * Device parameters (ZVUSB_GetDevicePara / ZVUSB_SetDevicePara; names without regard to case):
 *   "Device-ID"        read only: the device id as 8 hex digits
 *   "Timeout"          answer timeout in ms, 0..99999; default "3000"
 *   "ExclusiveAccess"  "1"/"0", a library-wide switch (pass handle 0): with "1" a device is
 *                      opened by at most one handle; default "1"
 *   "PCSC-Name"        read only: the device's reader name as it announced it
 *   "Device-Name"      read only: the device's product name as it announced it
 *
 * Channels of Transceive/Transmit/Receive: NULL or "" is the host-protocol channel (a
 * receive ends when a complete frame has arrived); "Ulvo-RCI2" is the raw channel of the
 * bootloader terminal (a receive ends on an idle gap after the first byte).
 */
#include "platform/zvhost_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVUSB_ERR_UNKNOWN_HANDLE -1101    /* no open device with this handle */
#define ZVUSB_ERR_NOT_FOUND -1102         /* no device with this id in the device folder */
#define ZVUSB_ERR_OPEN -1103              /* device present but cannot be opened (in use) */
#define ZVUSB_ERR_ALREADY_OPEN -1104      /* exclusive access: the device is already open */
#define ZVUSB_ERR_UNKNOWN_PARAMETER -1105 /* unknown parameter name */
#define ZVUSB_ERR_PARAMETER_VALUE -1106   /* parameter value out of range */
#define ZVUSB_ERR_UNKNOWN_CHANNEL -1107   /* unknown channel name */
#define ZVUSB_ERR_TRANSMIT -1108          /* sending to the device failed */
#define ZVUSB_ERR_RECEIVE -1109           /* receiving from the device failed */
#define ZVUSB_ERR_TIMEOUT -1110           /* no answer within the timeout */
#define ZVUSB_ERR_DEVICE_GONE -1111       /* the device disappeared (reset, unplugged) */
#define ZVUSB_ERR_NULL_POINTER -1112      /* a required pointer argument is NULL */
#define ZVUSB_ERR_BUFFER_TOO_SMALL -1113  /* caller's buffer too small */
#define ZVUSB_ERR_SCAN_INDEX -1114        /* scan-list index out of range */
#define ZVUSB_ERR_INCOMPLETE_FRAME -1115  /* the answer frame stayed incomplete */
#define ZVUSB_ERR_DEVICE_DIR -1116        /* the device folder cannot be read */
#define ZVUSB_ERR_READ_ONLY -1117         /* parameter can only be read */
#define ZVUSB_ERR_CANCELLED -1118         /* the wait check ended the wait (ZVUSB_SetWaitCancel) */

/* Scan flags. */
#define ZVUSB_SCAN_ALL 15      /* every kind of device */
#define ZVUSB_SCAN_NEW 0x20000 /* rescan after a close: drop entries that are gone */

/* Event codes of ZVUSB_AddEventHandler callbacks. */
#define ZVUSB_EVENT_CLOSED 1

/* Version texts: library "06.00.03", driver "06.00.03". Return 0. */
ZVHOST_API int ZVUSB_GetDLLVersion(char* version, size_t size);
ZVHOST_API int ZVUSB_GetDrvVersion(char* version, size_t size);
/* Text of a USB-library code (-1199..-1100, and the system codes 0xE0000001..0xE8001000
 * read as unsigned). Returns 0. */
ZVHOST_API int ZVUSB_GetErrorText(int errorCode, char* text, size_t size);
/* Last error of the calling thread. */
ZVHOST_API int ZVUSB_GetLastError(void);

/* Scans the device folder. flags: see above (any of 1..15 scans all). The second
 * argument is reserved (0). Returns the number of devices in the scan list. */
ZVHOST_API int ZVUSB_Scan(int flags, int reserved);
/* Scans, then opens the device `deviceId` (0 = the first found). Returns the handle. */
ZVHOST_API int ZVUSB_ScanAndOpen(int flags, uint32_t deviceId);
/* One parameter of scan-list entry `index` as text into value[size]. */
ZVHOST_API int ZVUSB_GetScanListPara(int index, const char* name, char* value, size_t size);
/* Number of entries of the scan list. */
ZVHOST_API int ZVUSB_GetScanListSize(void);
/* Empties the scan list. Returns 0. */
ZVHOST_API int ZVUSB_ClearScanList(void);

ZVHOST_API int ZVUSB_AddEventHandler(int deviceHandle, ZvHostEventCallback callback, void* user);
ZVHOST_API int ZVUSB_DelEventHandler(int deviceHandle, ZvHostEventCallback callback);

/* Opens the device with this id (the scan list need not hold it). Returns the handle
 * (> 0, bit 0x10000000), ZVUSB_ERR_NOT_FOUND while the device is not there. */
ZVHOST_API int ZVUSB_OpenDevice(uint32_t deviceId);
/* Closes a device handle. Returns 0. */
ZVHOST_API int ZVUSB_CloseDevice(int deviceHandle);
/* 1 when the device of this handle is reachable (it reconnects the handle to a device that
 * came back under its id), 0 when not, negative for an unknown handle. */
ZVHOST_API int ZVUSB_IsDevicePresent(int deviceHandle);
/* Walks the open device handles: 0 gives the first, then the next; 0 at the end. */
ZVHOST_API int ZVUSB_GetDeviceList(int previousHandle);
/* Reads / writes a device parameter (handle 0 for "ExclusiveAccess"). */
ZVHOST_API int ZVUSB_GetDevicePara(int deviceHandle, const char* name, char* value, size_t size);
ZVHOST_API int ZVUSB_SetDevicePara(int deviceHandle, const char* name, const char* value);
/* Handle of the open device with this id, or 0 when it is not open. */
ZVHOST_API int ZVUSB_GetDeviceHnd(uint32_t deviceId);

/* Sends `length` bytes on `channel` and receives the answer into receive[receiveSize]
 * (see Channels above), at most the device's "Timeout". flags: 0. Returns the number of
 * bytes received (> 0) or a negative error. */
ZVHOST_API int ZVUSB_Transceive(int deviceHandle, const char* channel, int flags, const uint8_t* send,
                                int length, uint8_t* receive, int receiveSize);
/* Sends without waiting. Returns the number of bytes sent. */
ZVHOST_API int ZVUSB_Transmit(int deviceHandle, const char* channel, const uint8_t* send, int length);
/* Waits up to the device's "Timeout" for bytes on `channel`. Returns their number (> 0)
 * or a negative error (<= 0 when none came). */
ZVHOST_API int ZVUSB_Receive(int deviceHandle, const char* channel, uint8_t* receive, int receiveSize);
/* Sets the check the waits for bytes of this library made by the calling thread look at
 * (NULL: none); one per thread, replaced by that thread's next call. 0. */
ZVHOST_API int ZVUSB_SetWaitCancel(ZvHostWaitCancel check, void* user);
/* Whether the check set by the calling thread (above) now says to end its waits: 1, else 0
 * (also without a check). For a caller that waits for something of its own on this library's
 * port, so the same check ends that wait too. */
ZVHOST_API int ZVUSB_WaitCancelled(void);

#ifdef __cplusplus
}
#endif
