#pragma once
/* TCP library (libzvtcp.so): connections to readers over TCP/IP (POSIX sockets, connect
 * timeout, TCP_NODELAY). A socket handle is a positive int with bit 0x20000000 set.
 *
 * Socket parameters (ZVTCP_GetSocketPara / ZVTCP_SetSocketPara; names without regard to case):
 *   "HostAdr"         read only: the host address as given to ZVTCP_Connect
 *   "PortNr"          read only: the TCP port, decimal
 *   "Timeout"         answer timeout in ms, 0..99999; default "3000"
 *   "ConnectTimeout"  library-wide (handle 0) connect timeout in ms; default "3000"
 *   "State"           read only: "1" connected, "0" closed by the peer
 */
#include "platform/zvhost_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVTCP_ERR_UNKNOWN_HANDLE -1201    /* no connection with this handle */
#define ZVTCP_ERR_HOST_ADDRESS -1202      /* host address cannot be resolved */
#define ZVTCP_ERR_PORT_NUMBER -1203       /* port not 1..65535 */
#define ZVTCP_ERR_REFUSED -1204           /* the peer refused the connection */
#define ZVTCP_ERR_CONNECT_TIMEOUT -1205   /* no connection within the connect timeout */
#define ZVTCP_ERR_CONNECT -1206           /* connect failed otherwise */
#define ZVTCP_ERR_UNKNOWN_PARAMETER -1207 /* unknown parameter name */
#define ZVTCP_ERR_PARAMETER_VALUE -1208   /* parameter value out of range */
#define ZVTCP_ERR_TRANSMIT -1209          /* sending failed */
#define ZVTCP_ERR_RECEIVE -1210           /* receiving failed */
#define ZVTCP_ERR_TIMEOUT -1211           /* no answer within the timeout */
#define ZVTCP_ERR_CLOSED -1212            /* the peer closed the connection */
#define ZVTCP_ERR_NULL_POINTER -1213      /* a required pointer argument is NULL */
#define ZVTCP_ERR_BUFFER_TOO_SMALL -1214  /* caller's buffer too small */
#define ZVTCP_ERR_INCOMPLETE_FRAME -1215  /* the answer frame stayed incomplete */
#define ZVTCP_ERR_READ_ONLY -1216         /* parameter can only be read */
#define ZVTCP_ERR_CANCELLED -1217         /* the wait check ended the wait (ZVTCP_SetWaitCancel) */

/* Event codes of ZVTCP_AddEventHandler callbacks. */
#define ZVTCP_EVENT_CLOSED 1

/* Version text "03.01.00". Returns 0. */
ZVHOST_API int ZVTCP_GetDLLVersion(char* version, size_t size);
/* Text of a TCP-library code (-1299..-1200). Returns 0. */
ZVHOST_API int ZVTCP_GetErrorText(int errorCode, char* text, size_t size);
/* Last error of the calling thread. */
ZVHOST_API int ZVTCP_GetLastError(void);

ZVHOST_API int ZVTCP_AddEventHandler(int socketHandle, ZvHostEventCallback callback, void* user);
ZVHOST_API int ZVTCP_DelEventHandler(int socketHandle, ZvHostEventCallback callback);

/* 0 when a connection to host:port can be made now (it is closed again at once). */
ZVHOST_API int ZVTCP_Detect(const char* hostAddress, int port);
/* Connects within the connect timeout. Returns the socket handle (> 0) or a negative
 * error (ZVTCP_ERR_REFUSED, ZVTCP_ERR_CONNECT_TIMEOUT, ...). */
ZVHOST_API int ZVTCP_Connect(const char* hostAddress, int port);
/* Closes a connection. Returns 0. */
ZVHOST_API int ZVTCP_DisConnect(int socketHandle);
/* Walks the open connections: 0 gives the first, then the next; 0 at the end. */
ZVHOST_API int ZVTCP_GetSocketList(int previousHandle);
ZVHOST_API int ZVTCP_GetSocketPara(int socketHandle, const char* name, char* value, size_t size);
ZVHOST_API int ZVTCP_SetSocketPara(int socketHandle, const char* name, const char* value);
/* Handle of the open connection to host:port (same address text), or 0 when none. */
ZVHOST_API int ZVTCP_GetSocketHnd(const char* hostAddress, int port);
/* 1 connected, 0 closed by the peer, negative for an unknown handle. */
ZVHOST_API int ZVTCP_GetSocketState(int socketHandle);

/* Sends `length` bytes and receives one complete host-protocol answer frame into
 * receive[receiveSize] within the "Timeout". Returns the number of bytes received. */
ZVHOST_API int ZVTCP_Transceive(int socketHandle, const uint8_t* send, int length, uint8_t* receive,
                                int receiveSize);
/* Sends without waiting. Returns the number of bytes sent. */
ZVHOST_API int ZVTCP_Transmit(int socketHandle, const uint8_t* send, int length);
/* Waits up to the "Timeout" for bytes, then reads what has come until a short idle gap.
 * Returns their number (> 0) or a negative error. */
ZVHOST_API int ZVTCP_Receive(int socketHandle, uint8_t* receive, int receiveSize);
/* Sets the check the waits for bytes of this library made by the calling thread look at
 * (NULL: none); one per thread, replaced by that thread's next call. 0. */
ZVHOST_API int ZVTCP_SetWaitCancel(ZvHostWaitCancel check, void* user);
/* Whether the check set by the calling thread (above) now says to end its waits: 1, else 0
 * (also without a check). For a caller that waits for something of its own on this library's
 * port, so the same check ends that wait too. */
ZVHOST_API int ZVTCP_WaitCancelled(void);

#ifdef __cplusplus
}
#endif
