#pragma once
// ZVDM_RLXReader: one reader of the host protocol, on top of the data store.
//
// It binds a reader instance of the protocol library (libzvrlx, the ZVRLX_ functions) and
// adds what belongs to one reader: the last result of every operation, the host command
// dispatch (SendCommand), the serial baud-rate search (DetectBaudRate), the
// reader-information and diagnostic records with their decoders, the reader type with its
// model name, CFG geometry and parameter namespace, the transponder tables and the
// peripheral-device map. The connected reader ZVDM_RLXReaderModule (rlx_reader_module.h)
// derives from it and owns the port; this class never opens one.
//
// Every value a host command sends or receives passes through bank 10 (temporary protocol
// data) of the data store, addressed by access ids "03 10 ...": callers write the request
// fields there, call SendCommand, and read the answer fields from there.
//
// Results: negative error codes (errors.h and the host libraries' ranges), 0 success,
// positive reader status bytes where an operation says so. Nearly every operation ends
// with SetLastResult, so GetLastError / GetLastStatus tell what the last one did.
//
// Threads: one caller at a time. The wizard hands the object to the update worker only
// after it has finished with it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/base/data_base.h"
#include "library/reader/peripheral_device.h"
#include "library/reader/reader_info.h"
#include "library/reader/reader_terms.h"
#include "library/reader/reader_type.h"
#include "library/transponder/transponder_tables.h"

// Progress of the baud-rate search, called before each probe.
using ZVDM_BaudSearchCallback = void (*)(void* user, int portNumber, int busAddress, const char* baud,
                                         const char* charFrame, int protocolFrame);

class ZVDM_RLXReader : public ZVDM_DataBase {
  public:
    static constexpr size_t kReceiveBufferSize = 65537;
    static constexpr size_t kChannelAnalyzeBufferSize = 2064;
    static constexpr size_t kTextSize = 256;  // size of the code forms' text buffers

    // The protocol-library reader is created by the connected reader, not here.
    explicit ZVDM_RLXReader(ZVDM_HostServices* host = nullptr);
    ~ZVDM_RLXReader() override;

    // ---- last result --------------------------------------------------------------------
    // code < 0: last error := code, last status := 0; code >= 0: last status := low byte,
    // last error := 0. The object's error word follows the last error.
    void SetLastResult(int code);
    // The int at ZVDM_AID_LAST_ERROR / the byte at ZVDM_AID_LAST_STATUS (0..255).
    virtual int GetLastError();
    virtual int GetLastStatus();
    // Not offered by this class: -118.
    virtual int ReservedOperation(int argument);

    // ---- texts ----------------------------------------------------------------------------
    // Text of any result code (library, serial, USB, TCP, protocol ranges) into buffer[size].
    // 0 or the text source's result; -116 for a code of no range; -121 null buffer or a
    // port library that cannot be bound. Never changes the last result.
    virtual int GetErrorText(char* buffer, size_t size, int code);
    // The same text in a buffer of the calling thread; the next call of the same thread
    // overwrites it.
    virtual const char* GetErrorText(int code);
    // Text of a reader status byte.
    virtual int GetStatusText(char* buffer, size_t size, int status);
    virtual const char* GetStatusText(int status);
    // Last frame as hex text: kind "SEND", "SENDSTR", "REC" or "RECSTR" (any case).
    // -105 when the text does not fit out[size] (as much as fits is written, terminated).
    virtual int GetLastProtocolText(const char* kind, char* out, size_t size);

    // ---- protocol-library settings --------------------------------------------------------
    virtual int SetPortHandle(int portHandle);
    virtual int GetPortHandle();
    // 1 standard, 2 advanced (ProtocolFrame).
    virtual int SetProtocolFrame(int frame);
    virtual int GetProtocolFrame();
    // count (<= 8) 32-bit words of bank 10 from "03 10 34 02 01 05 03" on, in host byte
    // order, into words[capacity]. -106 for count > 8, -105 when capacity is smaller.
    int GetParameterSlots(int count, uint32_t* words, size_t capacity);

    // ---- host commands ----------------------------------------------------------------------
    // Sends one host command with its request fields from bank 10 (or the CFG banks) and
    // stores the answer. Returns the reader status (>= 0) or a negative error; the last
    // result holds the same value. -112 for a byte that is no host command.
    virtual int SendCommand(uint8_t command);
    // The records of a 0x8A answer into the CFG banks with their read flags: count records of
    // a 2-byte block address and size data bytes in records[length], of transfer mode 2 or 3
    // (other modes store nothing), from the EEPROM when bit 0 of location is set. Every
    // record is checked before any is stored: 0, -160 when the records do not fit in
    // records[length], -104 for a block outside its bank. Never changes the last result.
    int StoreConfigurationRecords(uint8_t mode, uint8_t location, uint8_t count, uint8_t size,
                                  const uint8_t* records, size_t length);
    // After a reset over USB: waits until the device is back (1.5 to 11.5 s). Never
    // changes the last result.
    void WaitForUsbDevice();

    // ---- serial baud-rate search --------------------------------------------------------------
    // Tries baud rates, character frames and protocol frames with host command 0x52 until a
    // reader answers. searchMode: 0 both frames, switching after each pass; 1 standard only;
    // 2 advanced only; 3 both frames at each baud rate, one pass. A stop flag of 1 ends the
    // search. Returns the status that answered (0x00 or 0x19) or a negative error (-120
    // nothing found).
    virtual int DetectBaudRate(const std::atomic<uint8_t>* stop, int timeoutMs, int searchMode,
                               ZVDM_BaudSearchCallback callback, void* user);

    // ---- reader type ------------------------------------------------------------------------
    // Makes the object fit a reader type: model name, desktop flag, CFG block size and block
    // counts, parameter namespace. -122 for a code it does not serve.
    virtual int ApplyReaderType(unsigned type);
    bool IsDesktopReader() const { return DesktopFlag; }
    // Name overrides consulted before the built-in model names (empty unless filled).
    std::map<unsigned, std::string> ModelNameOverrides;
    std::map<unsigned, std::string> VariantNameOverrides;  // type 94 with hardware bit 0

    // ---- reader information ----------------------------------------------------------------
    // Decodes a 0x66 answer of `length` bytes into the ReaderInfo record (mode 0xFF: the
    // record is rebuilt from all records of the answer). 0, -160 for an answer shorter
    // than its records, or the failure of a bank-10 write or of ApplyReaderType.
    int DecodeReaderInfo(uint8_t mode, const uint8_t* answer, int length);
    // The same for a 0x6E answer into `record`.
    int DecodeDiagnostic(uint8_t mode, const uint8_t* answer, int length, DiagnosticInfo& record);
    // Reader type from the record's mode-0x00 block (0 while unread).
    uint16_t GetReaderInfoType() const { return Info.GetReaderType(); }
    static unsigned GetReaderTypeFamily(unsigned type) { return ReaderTypeFamily(type); }
    ReaderInfo& GetReaderInfo() { return Info; }
    const ReaderInfo& GetReaderInfo() const { return Info; }
    DiagnosticInfo& GetDiagnosticInfo() { return Diagnostic; }
    const DiagnosticInfo& GetDiagnosticInfo() const { return Diagnostic; }

    // ---- transponder tables -----------------------------------------------------------------------
    // Thin calls into the reader's ZVDM_TransponderTables (library/transponder), which says
    // what each does; outcomes are recorded as this reader's last result.
    // Accessors: (index, TableId, FieldId, ...). A negative index is handed back as the
    // result, so that a failed search can be passed straight on; every outcome but a null
    // pointer or a zero length is recorded as the last result.
    virtual int GetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                    std::string* out);
    virtual int GetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block, uint8_t* buffer,
                                   int length);
    virtual int GetTableString(int index, int tableId, uint32_t fieldId, std::string* out);
    // The text of GetTableString into buffer[length], with its terminating zero.
    virtual int GetTableChars(int index, int tableId, uint32_t fieldId, char* buffer, int length);
    virtual int GetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t* out);
    virtual int GetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t* out);
    virtual int GetTableBytes(int index, int tableId, uint32_t fieldId, uint8_t* buffer, int length);
    virtual int GetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t* out);
    virtual int GetTableBool(int index, int tableId, uint32_t fieldId, bool* out);
    virtual int SetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                    std::string text);
    virtual int SetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block,
                                   const uint8_t* bytes, int length);
    virtual int SetTableString(int index, int tableId, uint32_t fieldId, std::string text);
    virtual int SetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t value);
    virtual int SetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t value);
    virtual int SetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t value);
    virtual int SetTableBool(int index, int tableId, uint32_t fieldId, bool value);
    // Compares blocks of RxData with the same blocks of TxData: 0 or -128.
    virtual int VerifyTableBlocks(int index, int tableId, int firstBlock, int blockCount);
    // Index of the first valid item whose field equals value; negative codes recorded.
    virtual int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, std::string value);
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, const char* value) {
        return LocateTableItem(startIndex, tableId, fieldId, std::string(value ? value : ""));
    }
    virtual int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint64_t value);
    virtual int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint32_t value);
    virtual int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint8_t value);
    virtual int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, bool value);
    virtual int AllocateTable(int tableId, int itemCount);
    virtual int TableCapacity(int tableId);
    virtual int TableItemCount(int tableId);
    // TableId 1: no valid items; 2: state flags of the valid items cleared (mode 0xFFFF0000:
    // their data too); 3: emptied. -124 for another id.
    virtual int ClearTable(int tableId, int mode);
    virtual int SetTableBytes(int index, int tableId, uint32_t fieldId, const uint8_t* bytes, int length);
    virtual int AllocateTable(int tableId, int itemCount, int rxBlockCount, int rxBlockSize, int txBlockCount,
                              int txBlockSize);
    // Host command 0xB0: request data into request[size] (length or error) and answers into
    // the ISO table and bank 10.
    virtual int BuildIsoCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    virtual int BuildIsoWriteBlocksRequest(uint8_t* request, int size);
    virtual int BuildIsoWriteAfiRequest(uint8_t* request, int size);
    virtual int BuildIsoWriteDsfidRequest(uint8_t* request, int size);
    virtual int BuildIsoCmdA1Request(uint8_t* request, int size);
    virtual int ParseIsoCmdResponse(const uint8_t* answer, int length, int status);
    virtual int ParseIsoReadBlocksResponse(const uint8_t* answer, int length);
    virtual int ParseIsoSelectResponse(const uint8_t* answer, int length);
    virtual int ParseIsoResetToReadyResponse(const uint8_t* answer, int length);
    virtual int ParseIsoSystemInfoResponse(const uint8_t* answer, int length, int status);
    virtual int ParseIsoSecurityStatusResponse(const uint8_t* answer, int length);
    virtual int ParseIsoCmdA0Response(const uint8_t* answer, int length);
    // Host command 0xB1: the manufacturer code in bank 10 chooses the request and answer layout.
    virtual int BuildIsoCustCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    virtual int ParseIsoCustCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    // Host command 0xB2 (second ISO set) and 0xB5 (manufacturer 0x04, no mode byte or UID).
    virtual int BuildIsoCmdB2Request(uint8_t subCommand, uint8_t* request, int size);
    virtual int ParseIsoCmdB2Response(const uint8_t* answer, int length, int status);
    virtual int ParseIsoCmdB2SystemInfo(const uint8_t* answer, int length);
    virtual int BuildIsoCustCmdB5Request(uint8_t subCommand, uint8_t* request, int size);
    int ParseIsoCustCmdB5Response(uint8_t subCommand, const uint8_t* answer, int length);
    // Host command 0xB3: EPC transponder commands.
    virtual int BuildEpcCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    // The block write of sub-command 0x24 behind the first `length` request bytes.
    virtual int BuildEpcCmdRequestVariant2(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    virtual int BuildEpcCmdRequestVariant3(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    virtual int BuildEpcCmdRequestVariant4(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    virtual int ParseEpcCmdResponse(const uint8_t* answer, int length, int status);
    // Host command 0xB4: UHF custom commands of manufacturers 0x04 and 0x16.
    virtual int BuildEpcUhfCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int ParseEpcUhfCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    // Host commands 0xC1, 0xC3 (DESFire) and 0xC2 (MIFARE Plus).
    virtual int BuildDesfireCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    virtual int BuildMifarePlusCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    virtual int BuildDesfireCmdC3Request(uint8_t subCommand, uint8_t mode, uint8_t* request, int size);
    virtual int ParseDesfireCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    virtual int ParseMifarePlusCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    virtual int ParseDesfireCmdC3Response(uint8_t subCommand, const uint8_t* answer, int length);
    // Records of a buffered-read answer (0x21, 0x22) or input event (0x74) into the BRM table,
    // flag bytes and record count from bank 10.
    virtual int ParseBufferedReadRecords(uint8_t command, const uint8_t* answer, int length);
    // A 0x68 answer (entryCount 32-bit entries) into the channel-analyze table.
    virtual int StoreChannelAnalyzeResponse(uint8_t mode, const uint32_t* entries, int entryCount);
    std::vector<std::unique_ptr<ZVDM_BrmTableItem>>& BrmTable() { return Transponders.BrmItems; }
    std::vector<std::unique_ptr<ZVDM_IsoTableItem>>& IsoTable() { return Transponders.IsoItems; }
    ZVDM_ChannelAnalyzeTable& ChannelAnalyzeTable() { return Transponders.ChannelAnalyze; }

    // ---- peripheral devices --------------------------------------------------------------------
    // Brings the device map in step with the 0x61 list of the ReaderInfo record.
    void UpdatePeripheralDevices();
    const std::map<uint8_t, std::unique_ptr<ZvdmRlxPeripheralDevice>>& PeripheralDevices() const {
        return PeripheralDeviceMap;
    }

    // ---- parameter-namespace builders (each empties the map and fills its type's table) --------
    void BuildParameterNamespace_31();
    void BuildParameterNamespace_43();
    void BuildParameterNamespace_44();
    void BuildParameterNamespace_45();
    void BuildParameterNamespace_46();
    void BuildParameterNamespace_50();
    void BuildParameterNamespace_54();
    void BuildParameterNamespace_60();
    void BuildParameterNamespace_62();
    void BuildParameterNamespace_63();
    void BuildParameterNamespace_64();
    void BuildParameterNamespace_77();
    void BuildParameterNamespace_80();
    void BuildParameterNamespace_82();
    void BuildParameterNamespace_84();
    void BuildParameterNamespace_85();
    void BuildParameterNamespace_86();
    void BuildParameterNamespace_89();
    void BuildParameterNamespace_91();
    void BuildParameterNamespace_94();
    void BuildParameterNamespace_100();
    void BuildParameterNamespace_101();
    void BuildParameterNamespace_111();
    void BuildParameterNamespace_113();
    void BuildParameterNamespace_114();
    void BuildParameterNamespace_115();
    void BuildParameterNamespace_116();
    void BuildParameterNamespace_130();
    void BuildParameterNamespace_131();
    void BuildParameterNamespace_140();
    void BuildParameterNamespace_303();
    void BuildParameterNamespace_351();
    void BuildParameterNamespace_396();
    void BuildParameterNamespace_398();
    void BuildParameterNamespace_607();
    void BuildParameterNamespace_654();
    void BuildParameterNamespace_863();

  protected:
    // Stores code as last result and returns it.
    int Fail(int code) {
        SetLastResult(code);
        return code;
    }
    // "PortHnd" of the protocol-library reader into portHandle; 0 or the library's error.
    // Touches no last result.
    int ReadLibraryPortHandle(int& portHandle);
    // The device object for a listed peripheral device; null for a type without one.
    virtual std::unique_ptr<ZvdmRlxPeripheralDevice> CreatePeripheralDevice(uint8_t type, uint8_t busAddress);

    // The transponder tables, with this reader's data store and last result.
    class ReaderTransponderTables final : public ZVDM_TransponderTables {
      public:
        explicit ReaderTransponderTables(ZVDM_RLXReader& reader)
            : ZVDM_TransponderTables(reader), Reader(reader) {}

      protected:
        void SetLastResult(int code) override { Reader.SetLastResult(code); }
        bool IsDesktopReader() const override { return Reader.IsDesktopReader(); }

      private:
        ZVDM_RLXReader& Reader;
    };

    bool DesktopFlag = false;
    ReaderTransponderTables Transponders;  // TableIds 1 (BRM), 2 (ISO), 3 (channel analysis)
    DiagnosticInfo Diagnostic;
    ReaderInfo Info;
    std::map<uint8_t, std::unique_ptr<ZvdmRlxPeripheralDevice>> PeripheralDeviceMap;
    // Answers that carry records, and the request of 0x8B. Part of the object so that no
    // command allocates.
    std::vector<uint8_t> ReceiveBuffer;
    std::vector<uint8_t> ChannelAnalyzeBuffer;

  private:
    int SendReaderInfo();
    int SendSoftVersion();
    int SendDiagnostic();
    int SendReadConfBlock();
    int SendWriteConfBlock();
    int SendReadConfiguration();
    int SendWriteConfiguration();
    int SendKeyCommand(uint8_t command);
    int SendSimpleCommand(uint8_t command, bool& handled);
    int SendIsoCommand();
    int SendBufferedRead(uint8_t command);
    int SendIsoCustCommand();
    int SendIsoCommandB2();
    int SendEpcCommand();
    int SendEpcUhfCommand();
    int SendCardCommand(uint8_t command);
    int SendIsoCustCommandB5();
    int SendChannelAnalyze();
};
