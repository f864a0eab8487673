#pragma once
/* Protocol library (libzvrlx.so): reader instances, the reader host protocol in its standard
 * and advanced frames, one function per host command, transparent send, piggyback frames to
 * peripheral devices, frame build/split, protocol trace log, error and status texts.
 * The wire format of every frame and command is written down in docs/host-protocol.md.
 *
 * Reader handle: a positive int from ZVRLX_NewReader. Every command function takes the
 * reader handle and the bus address first and sends over the port set as "PortHnd"
 * (serial, USB or TCP handle of the transport libraries).
 *
 * Result of a command function: the reader's status byte (0..255; 0 = OK) of the answer,
 * or a negative error. Answer data are copied into the caller's buffers only as far as
 * the answer carries them; an answer that does not fit a buffer gives
 * ZVRLX_ERR_BUFFER_TOO_SMALL and copies nothing.
 *
 * The last argument `flags` of several functions is reserved for asynchronous calls,
 * which this library does not offer: pass 0 (other values give ZVRLX_ERR_NOT_SUPPORTED).
 *
 * Reader parameters (ZVRLX_SetReaderPara / ZVRLX_GetReaderPara; names and the frame values
 * without regard to case):
 *   "PortHnd"       port handle of the transport libraries, decimal ("0" = none)
 *   "FrameSupport"  "STANDARD" or "ADVANCED" (read back in upper case); default STANDARD
 *   "ReaderType"    reader type code, decimal (kept for the caller; default 0)
 *   "LOGPROT"       "1"/"0": protocol recording on/off; while "0" nothing is traced (bulk
 *                   uploads switch it off). Default "0".
 *   "LogFile"       "1"/"0": write the protocol trace to the file "LogFilename" (written
 *                   only while LOGPROT is "1" as well). Default "0".
 *   "LogFilename"   path of the trace file; default "zvrlx_log.txt"
 *   "SENDSTR"       read only: the last request frame as hex text ("02 00 0C ...")
 *   "RECSTR"        read only: the last answer frame as hex text
 *   "RecBusAdr"     read only: bus address of the last answer, decimal
 *   "Timeout"       answer timeout in ms; "0" (default) uses the port's own "Timeout"
 *   "AnnouncedTimeout" the longest time-out (ms, 0..65535) the reader announced for its
 *                   answers (the firmware transfer's activate answer); default "0". The
 *                   answer of a request of this instance that is lost is owed this long
 *                   from its send where the request's own time-out is shorter, to every
 *                   instance on the port
 *   "LastStatus"    read only: status byte of the last answer, decimal
 *   "LastError"     read only: last negative result, decimal
 *   "AnswerOwedMs"  read only: how long (program ms, decimal) the answer of a request on
 *                   the instance's port whose answer was lost (a wait that a wait check cut
 *                   short among them) may still come; "0" when none is owed or its time ran
 *   "LineInStep"    read only: "1" when no answer is owed on the instance's port, else "0"
 * Key and password bytes of the authentication and key commands (0xA0, 0xA1, 0xA2, 0xA3,
 * 0xA4, 0xAD, 0xAE) are masked ("**") in the trace file and in SENDSTR/ZVRLX_GetLastSendProt.
 */
#include "platform/zvhost_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the protocol library (-4001..-4099). */
#define ZVRLX_ERR_UNKNOWN_HANDLE -4001    /* no reader instance with this handle */
#define ZVRLX_ERR_NO_PORT -4002           /* "PortHnd" is 0 or not an open port */
#define ZVRLX_ERR_TIMEOUT -4003           /* no (complete) answer within the timeout */
#define ZVRLX_ERR_BUFFER_TOO_SMALL -4004  /* caller's buffer cannot hold the answer */
#define ZVRLX_ERR_CRC -4005               /* answer frame with a wrong check */
#define ZVRLX_ERR_FRAME -4006             /* answer frame malformed (length, start byte) */
#define ZVRLX_ERR_WRONG_COMMAND -4007     /* answer carries another command byte */
#define ZVRLX_ERR_UNKNOWN_PARAMETER -4008 /* unknown parameter name */
#define ZVRLX_ERR_PARAMETER_VALUE -4009   /* parameter value out of range */
#define ZVRLX_ERR_NULL_POINTER -4010      /* a required pointer argument is NULL */
#define ZVRLX_ERR_FRAME_TOO_LONG -4011    /* request does not fit any frame */
#define ZVRLX_ERR_TRANSPORT -4012         /* the port library failed to send */
#define ZVRLX_ERR_TOO_MANY_READERS -4013  /* no more reader instances */
#define ZVRLX_ERR_NOT_SUPPORTED -4014     /* function or flag not supported */
#define ZVRLX_ERR_LOG_FILE -4015          /* trace file cannot be opened */
#define ZVRLX_ERR_ANSWER_DATA -4016       /* answer data shorter than the command's layout */
#define ZVRLX_ERR_READ_ONLY -4017         /* parameter can only be read */
#define ZVRLX_ERR_LENGTH -4018            /* a length argument is out of range */
#define ZVRLX_ERR_CANCELLED -4019         /* the port's wait check ended the wait for the answer */
/* the port's wait check ended the wait before the send: the request did not go out */
#define ZVRLX_ERR_NOT_SENT -4020
/* an earlier request's answer was lost and the reader did not show the line in step again in
 * time: the request did not go out (see ZVRLX_SyncLine) */
#define ZVRLX_ERR_OUT_OF_STEP -4021

/* Reader status bytes that the library itself looks at. */
#define ZVRLX_STATUS_OK 0x00
#define ZVRLX_STATUS_WANTS_ADVANCED 0x80

/* ---- Library ---------------------------------------------------------------------------- */

/* Version text "07.09.01" (at or above "%d.%d.%d"). Returns 0, or -4004 when it does not
 * fit `size` bytes with its terminator. */
ZVHOST_API int ZVRLX_GetDLLVersion(char* version, size_t size);
/* Text of a protocol-library error code (-4099..-4001). Returns 0; unknown codes of the
 * range get a text "unknown error code". */
ZVHOST_API int ZVRLX_GetErrorText(int errorCode, char* text, size_t size);
/* Text of a reader status byte. Returns 0. */
ZVHOST_API int ZVRLX_GetStatusText(int status, char* text, size_t size);

/* ---- Reader instances ------------------------------------------------------------------- */

/* Creates a reader instance bound to `portHandle` (0 = none yet). Returns the reader
 * handle (> 0). */
ZVHOST_API int ZVRLX_NewReader(int portHandle);
/* Deletes a reader instance. Returns 0. */
ZVHOST_API int ZVRLX_DeleteReader(int readerHandle);
/* Walks the reader instances: previous handle 0 gives the first, then the next after the
 * given one; 0 when there is none further. */
ZVHOST_API int ZVRLX_GetReaderList(int previousHandle);
/* Reads one reader parameter (see above) as text into value[size]. */
ZVHOST_API int ZVRLX_GetReaderPara(int readerHandle, const char* name, char* value, size_t size);
/* Writes one reader parameter. */
ZVHOST_API int ZVRLX_SetReaderPara(int readerHandle, const char* name, const char* value);
/* Parameters of a peripheral-interface port (handle bit 0x40000000) of the reader; kept by
 * the instance, no transfer uses them. Returns 0. */
ZVHOST_API int ZVRLX_PI_SetPortPara(int readerHandle, const char* name, const char* value);

/* Last request / answer frame as hex text. mode 1: bytes separated by blanks; mode 0:
 * without blanks. Key bytes of key commands are masked. */
ZVHOST_API int ZVRLX_GetLastSendProt(int readerHandle, char* text, size_t size, int mode);
ZVHOST_API int ZVRLX_GetLastRecProt(int readerHandle, char* text, size_t size, int mode);
/* A text that describes the last exchange: command, status with its text, or the error
 * with its text. */
ZVHOST_API int ZVRLX_GetLastState(int readerHandle, char* text, size_t size);

/* ---- Frames ----------------------------------------------------------------------------- */

/* Sends a ready frame (from its first byte) of `length` bytes. appendCheck 1: the library
 * appends the 2 check bytes (the frame's length field must already count them); 0: the
 * frame holds them. Reads the answer frame to the length its header gives and copies it
 * whole (check included) into reply[replySize]. Returns the number of answer bytes, or a
 * negative error (a wrong answer check is ZVRLX_ERR_CRC). flags: 0. */
ZVHOST_API int ZVRLX_SendTransparent(int readerHandle, const uint8_t* frame, int length, uint8_t* reply,
                                     int replySize, int appendCheck, int flags);

/* Modes of ZVRLX_SyncLine. */
#define ZVRLX_SYNC_WAIT 0  /* send nothing: wait the lost request's time out */
#define ZVRLX_SYNC_PROBE 1 /* probe with host command 0x52 */

/* After a request whose answer was lost (none in time, a damaged one, another command's, a wait
 * cut short), every request on that port waits until the line is in step again: answers carry
 * no sequence number. ZVRLX_SyncLine does that now, so that the caller learns the lost request's
 * late answer (the whole answer frame into lateAnswer[size], its length into *lateLength; 0 when
 * it did not come). With ZVRLX_SYNC_PROBE it sends host command 0x52 (in the lost request's frame
 * kind, to its bus address): an answer of the lost request's kind and command that comes before
 * the probe's is its late answer; the late answer or the probe's own puts the line in step. With
 * ZVRLX_SYNC_WAIT (a reader that answers no frame now) it sends nothing and waits until the late
 * answer comes or the lost request's time has run; a damaged answer or another command's meanwhile
 * does not end the wait. The wait lasts until the longer of the lost request's own time-out and
 * the time-out its sender announced ("AnnouncedTimeout") has run since its send, or boundMs
 * (program ms) from now, whichever is later; the first probe's answer is awaited at least a probe window
 * (ZVRLX_GetProbeWindowMs), a probe without an answer is followed by another while the wait leaves
 * it a window (a reader that restarts drops what it hears while it boots), and once the late
 * answer came its probe's answer is awaited at most a probe window more. One exchange or sync at a
 * time per port, whatever the instance or thread: a call waits for the port's turn (a wait that
 * the port's wait check ends: ZVRLX_ERR_CANCELLED here, ZVRLX_ERR_NOT_SENT for a request). The
 * late answer is handed to the instance whose request lost it, also when
 * another instance on the port read it. Returns 0 in step (at once when nothing is owed);
 * ZVRLX_ERR_OUT_OF_STEP when neither answer came in time (the lost request stays owed);
 * ZVRLX_ERR_CANCELLED when the port's wait check cut the wait; the port's errors;
 * ZVRLX_ERR_BUFFER_TOO_SMALL when the late answer does not fit lateAnswer[size] (the line is in
 * step all the same, and *lateLength gets the length it needs); ZVRLX_ERR_NULL_POINTER for a
 * NULL lateAnswer with a size above 0. */
ZVHOST_API int ZVRLX_SyncLine(int readerHandle, int mode, int boundMs, uint8_t* lateAnswer, int size,
                              int* lateLength);
/* A probe's answer window in program ms: 3000, but at least one second of real time, so that a
 * busy host does not take a reader that answers for one out of step. */
ZVHOST_API int ZVRLX_GetProbeWindowMs(void);

/* Builds a complete request frame (frame kind of "FrameSupport") for `busAddress` and
 * `command` with `dataLength` data bytes into frame[frameSize]. Returns the frame length.
 * flags: 0. */
ZVHOST_API int ZVRLX_BuildSendProtocol(int readerHandle, uint8_t busAddress, uint8_t command,
                                       const uint8_t* data, int dataLength, uint8_t* frame, int frameSize,
                                       int flags);

/* Takes an answer frame apart: checks its length and check, writes the status byte, the
 * command byte and the data bytes after the status into data[dataSize], their number into
 * *dataLength. Returns the status byte (>= 0) or a negative error. Any out pointer may be
 * NULL. flags: 0. */
ZVHOST_API int ZVRLX_SplitRecProtocol(int readerHandle, const uint8_t* frame, int frameLength,
                                      uint8_t* status, uint8_t* command, uint8_t* data, int dataSize,
                                      int* dataLength, int flags);

/* Host command 0x9F: carries `frame` (a complete frame for a peripheral device) through the
 * reader on `channel` with `variant`; mode is 0. The device's answer frame goes to
 * answer[answerSize], its length to *answerLength. Returns 0 when the reader and the device
 * answered with status 0; a positive reader status (or, when the reader's status was 0,
 * the device's); a negative error. */
ZVHOST_API int ZVRLX_0x9F_Piggyback_Command(int readerHandle, uint8_t busAddress, uint8_t mode,
                                            uint8_t channel, uint8_t variant, const uint8_t* frame,
                                            int frameLength, uint8_t* answer, int answerSize,
                                            int* answerLength);

/* ---- Host commands ---------------------------------------------------------------------- *
 * Request arguments are sent in the order given (numbers big-endian at their width);
 * answers are described per function. answerLength pointers may be NULL. */

/* Transponder commands without answer data. */
ZVHOST_API int ZVRLX_0x18_Destroy(int readerHandle, uint8_t busAddress, uint8_t mode, const uint8_t* bytes3,
                                  const uint8_t* id, int idLength);
ZVHOST_API int ZVRLX_0x1A_Halt(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x1B_ResetQuietBit(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x1C_EASRequest(int readerHandle, uint8_t busAddress);

/* Buffered read. 0x21: answer = format byte, record count (1 byte), records. The records go
 * to records[recordsSize]. */
ZVHOST_API int ZVRLX_0x21_ReadBuffer(int readerHandle, uint8_t busAddress, uint8_t count, uint8_t* format,
                                     uint8_t* recordCount, uint8_t* records, int recordsSize, int flags);
/* 0x22: answer = format byte 1, format byte 2 (present only when bit 7 of byte 1 is set;
 * else 0 is returned in format[1]), record count (2 bytes), records. format points to 2
 * bytes. */
ZVHOST_API int ZVRLX_0x22_ReadBuffer(int readerHandle, uint8_t busAddress, uint16_t count, uint8_t* format,
                                     int* recordCount, uint8_t* records, int recordsSize, int flags);
/* 0x31: answer = three 16-bit values. */
ZVHOST_API int ZVRLX_0x31_ReadDataBufferInfo(int readerHandle, uint8_t busAddress, uint16_t* tableSize,
                                             uint16_t* tableStart, uint16_t* tableLength);
ZVHOST_API int ZVRLX_0x32_ClearDataBuffer(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x33_InitBuffer(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x34_ForceNotifyTrigger(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x35_SoftwareTrigger(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                          uint8_t b3, uint16_t value);
ZVHOST_API int ZVRLX_0x3A_AdjustAutoReadMode(int readerHandle, uint8_t busAddress, uint8_t mode,
                                             uint32_t value32, uint16_t value16);

/* 0x52: baud-rate probe; no data either way. The status proves a reader listens. */
ZVHOST_API int ZVRLX_0x52_GetBaud(int readerHandle, uint8_t busAddress);
/* 0x55: start the flash loader. */
ZVHOST_API int ZVRLX_0x55_StartFlashLoaderEx(int readerHandle, uint8_t busAddress);
/* 0x63: CPU reset. 0x64: system reset with a mode byte. */
ZVHOST_API int ZVRLX_0x63_CPUReset(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x64_SystemReset(int readerHandle, uint8_t busAddress, uint8_t mode);
/* 0x65: software version; answer data (16 bytes) to answer[answerSize]. */
ZVHOST_API int ZVRLX_0x65_SoftVersion(int readerHandle, uint8_t busAddress, uint8_t* answer, int answerSize,
                                      int* answerLength);
/* 0x66: reader information of one mode; answer data to answer[answerSize]. */
ZVHOST_API int ZVRLX_0x66_ReaderInfo(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t* answer,
                                     int answerSize, int* answerLength);
/* 0x68: channel analysis. Each answer data byte becomes one 32-bit entry (value in the low
 * byte) of entries[entryCount]. */
ZVHOST_API int ZVRLX_0x68_ChannelAnalyze(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                         uint8_t b2, uint8_t b3, uint16_t value, uint32_t* entries,
                                         int entryCount);
ZVHOST_API int ZVRLX_0x69_RFReset(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x6A_RFOnOff(int readerHandle, uint8_t busAddress, uint8_t value);
ZVHOST_API int ZVRLX_0x6B_CentralizedRFSync(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                            uint16_t value);
/* 0x6C: 6 bytes noise level; 0x6D answers them. */
ZVHOST_API int ZVRLX_0x6C_SetNoiseLevel(int readerHandle, uint8_t busAddress, const uint8_t* level6);
ZVHOST_API int ZVRLX_0x6D_GetNoiseLevel(int readerHandle, uint8_t busAddress, uint8_t* level6);
/* 0x6E: reader diagnostic of one mode. `request` holds the mode's request data after the
 * mode byte (mode 0x21: one byte), may be NULL with requestLength 0. Answer data to
 * answer[answerSize]; request and answer may share one buffer. */
ZVHOST_API int ZVRLX_0x6E_RdDiag(int readerHandle, uint8_t busAddress, uint8_t mode, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength);
ZVHOST_API int ZVRLX_0x6F_AntennaTuning(int readerHandle, uint8_t busAddress);
ZVHOST_API int ZVRLX_0x71_SetOutput(int readerHandle, uint8_t busAddress, uint16_t v1, uint16_t v2,
                                    uint16_t v3, uint16_t v4);
/* 0x72: mode, count n, n 32-bit words (each sent as 4 bytes, big-endian). n <= 8. */
ZVHOST_API int ZVRLX_0x72_SetOutput(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t count,
                                    const uint32_t* words);
/* 0x74: the input byte. */
ZVHOST_API int ZVRLX_0x74_ReadInput(int readerHandle, uint8_t busAddress, uint8_t* input);
/* 0x75: 2 answer bytes. */
ZVHOST_API int ZVRLX_0x75_AdjAntenna(int readerHandle, uint8_t busAddress, uint8_t* value2);
/* 0x76: answer 0 or 5 bytes to result5; their number to *answerLength. */
ZVHOST_API int ZVRLX_0x76_CheckAntennas(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t* result5,
                                        int* answerLength);

/* Configuration. cfgAddress: block number in bits 0-5, bit 7 = EEPROM (1) / RAM (0). */
/* 0x80: one block's data bytes to data[dataSize]. */
ZVHOST_API int ZVRLX_0x80_ReadConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress,
                                        uint8_t* data, int dataSize, int* answerLength);
/* 0x81: writes dataLength data bytes to one block. */
ZVHOST_API int ZVRLX_0x81_WriteConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress,
                                         const uint8_t* data, int dataLength);
ZVHOST_API int ZVRLX_0x82_SaveConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress);
ZVHOST_API int ZVRLX_0x83_ResetConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress);
ZVHOST_API int ZVRLX_0x85_SetSysTimer(int readerHandle, uint8_t busAddress, const uint8_t* timer4);
ZVHOST_API int ZVRLX_0x86_GetSysTimer(int readerHandle, uint8_t busAddress, uint8_t* timer4);
/* 0x87/0x88: seven date bytes (century, year, month, day, timezone, hour, minute) and a
 * 16-bit millisecond value. */
ZVHOST_API int ZVRLX_0x87_SetSystemDate(int readerHandle, uint8_t busAddress, const uint8_t* date7,
                                        uint16_t milliseconds);
ZVHOST_API int ZVRLX_0x88_GetSystemDate(int readerHandle, uint8_t busAddress, uint8_t* date7,
                                        uint16_t* milliseconds);
/* 0x8A: several blocks. Answer = block count, block size S, then count records of S+2
 * bytes (16-bit block address, S data bytes) to records[recordsSize]. */
ZVHOST_API int ZVRLX_0x8A_ReadConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                            uint8_t location, uint16_t firstBlock, uint8_t blockCount,
                                            uint8_t* returnedCount, uint8_t* returnedBlockSize,
                                            uint8_t* records, int recordsSize, int flags);
/* 0x8B: five request bytes, then the block records (address + data) as given. */
ZVHOST_API int ZVRLX_0x8B_WriteConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                             uint8_t location, uint8_t blockCount, uint8_t blockSize,
                                             const uint8_t* records, int recordsLength);
ZVHOST_API int ZVRLX_0x8C_ResetConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                             uint8_t location, uint16_t firstBlock, uint8_t blockCount);

/* Login and keys. Their data bytes are masked in every trace. */
ZVHOST_API int ZVRLX_0xA0_RdLogin(int readerHandle, uint8_t busAddress, const uint8_t* password4);
/* 0xA1: two texts (user, password), each with its length (<= 16), sent length-prefixed. */
ZVHOST_API int ZVRLX_0xA1_RdLogin(int readerHandle, uint8_t busAddress, const char* user, int userLength,
                                  const char* password, int passwordLength);
ZVHOST_API int ZVRLX_0xA2_WriteMifareKeys(int readerHandle, uint8_t busAddress, uint8_t keyType,
                                          uint8_t keyAddress, const uint8_t* key6);
ZVHOST_API int ZVRLX_0xA3_Write_DES_AES_Keys(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                             uint8_t b3, uint8_t keyLength, const uint8_t* key);
ZVHOST_API int ZVRLX_0xA4_SetupReaderPassword(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                              const char* user, int userLength, const char* password,
                                              int passwordLength);
ZVHOST_API int ZVRLX_0xAD_WriteReaderAuthentKey(int readerHandle, uint8_t busAddress, uint8_t b1,
                                                uint8_t keyType, uint8_t keyLength, const uint8_t* key);
/* 0xAE: reader authentication; keyLength 16, 24 or 32 bytes (at most 32). */
ZVHOST_API int ZVRLX_0xAE_ReaderAuthent(int readerHandle, uint8_t busAddress, uint8_t keyAddress,
                                        uint8_t keyType, uint8_t keyLength, const uint8_t* key);

/* Transponder command families. The request data are sent as given (after the listed
 * leading bytes); the answer data go to answer[answerSize] and their number to
 * *answerLength. request and answer may be the same buffer. */
ZVHOST_API int ZVRLX_0xB0_ISOCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags);
ZVHOST_API int ZVRLX_0xB1_ISOCustAndPropCmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                            const uint8_t* request, int requestLength, uint8_t* answer,
                                            int answerSize, int* answerLength, int flags);
ZVHOST_API int ZVRLX_0xB2_ISOCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags);
ZVHOST_API int ZVRLX_0xB3_EPCCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags);
ZVHOST_API int ZVRLX_0xB4_EPC_UHF_Cmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                      const uint8_t* request, int requestLength, uint8_t* answer,
                                      int answerSize, int* answerLength, int flags);
ZVHOST_API int ZVRLX_0xB5_ISOCustAndPropCmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                            const uint8_t* request, int requestLength, uint8_t* answer,
                                            int answerSize, int* answerLength, int flags);
/* 0xC1: sub-command, mode, three bytes, one byte, request data. */
ZVHOST_API int ZVRLX_0xC1_DESFireCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand, uint8_t mode,
                                     const uint8_t* bytes3, uint8_t b4, const uint8_t* request,
                                     int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                     int flags);
ZVHOST_API int ZVRLX_0xC2_MifarePlusCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand,
                                        uint8_t mode, const uint8_t* request, int requestLength,
                                        uint8_t* answer, int answerSize, int* answerLength, int flags);
ZVHOST_API int ZVRLX_0xC3_DESFireCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand, uint8_t mode,
                                     const uint8_t* request, int requestLength, uint8_t* answer,
                                     int answerSize, int* answerLength, int flags);

#ifdef __cplusplus
}
#endif
