#pragma once
/* Shared declarations of the host-side libraries (protocol, serial, USB, TCP, support).
 *
 * Conventions of every function of these libraries:
 *  - Results are int: 0 success, a positive count, handle or reader status where the
 *    function says so, a negative error code of the library's own range otherwise
 *    (serial -1000..-1099, USB -1100..-1199, TCP -1200..-1299, protocol -4001..-4099).
 *  - Texts are plain bytes terminated by a zero byte. Every function that writes a text or
 *    data into a caller's buffer takes the buffer's size and never writes past it; a value
 *    that does not fit is an error of the library's "buffer too small" kind, nothing is
 *    written partially except where a function says so.
 *  - Parameter names are compared without regard to case.
 *  - Port handles tell their transport by their high bits: 1..0x0FFFFFFF serial,
 *    bit 0x10000000 USB, bit 0x20000000 TCP, bit 0x40000000 peripheral interface.
 *  - Every timeout is given in program milliseconds and runs through the program's time
 *    scale (ZV_TIME_SCALE).
 */
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZVHOST_API __attribute__((visibility("default")))
#else
#define ZVHOST_API
#endif

#define ZV_PORT_HANDLE_USB_BIT 0x10000000
#define ZV_PORT_HANDLE_TCP_BIT 0x20000000
#define ZV_PORT_HANDLE_PI_BIT 0x40000000
#define ZV_PORT_HANDLE_KIND_MASK 0x70000000

/* Event callback of the transport libraries' AddEventHandler functions: called with the
 * handle, the event code of the library and the caller's user value. */
typedef void (*ZvHostEventCallback)(int handle, int event, void* user);

/* A check the transport libraries look at while they wait for bytes (at least every 100 ms of
 * real time): when it returns non-zero, the wait ends with the library's CANCELLED error. It
 * belongs to the thread that set it and is looked at only by that thread's waits, with the
 * caller's user value. */
typedef int (*ZvHostWaitCancel)(void* user);
