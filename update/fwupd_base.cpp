#include <typeinfo>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "library/base/errors.h"
#include "update/fwupd_module.h"

ZVDM_FwUpdBase::ZVDM_FwUpdBase(ZVDM_RLXReaderModule* reader) : readerModule_(reader) {}

ZVDM_RLXReaderModule* ZVDM_FwUpdBase::ReaderObject() const {
    return readerModule_;
}

ZVDM_FwUpdBase::~ZVDM_FwUpdBase() {
    mainDialog.reset();
    fileParser.reset();
    ClearControllerMap();
    firmwareUpdateData.criteria.Clear();
}

FirmwareUpdateData ZVDM_FwUpdBase::ReleaseFirmwareData() {
    FirmwareUpdateData taken;
    taken.controllerRecords = std::move(firmwareUpdateData.controllerRecords);
    taken.updateSequence = std::move(firmwareUpdateData.updateSequence);
    taken.criteria = firmwareUpdateData.criteria;
    firmwareUpdateData.ClearControllerMap();
    return taken;
}

void ZVDM_FwUpdBase::UseFileFormat(bool format20, const FirmwareFileHeader& header) {
    const bool fits =
        format20 ? dynamic_cast<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2*>(fileParser.get()) != nullptr
                 : dynamic_cast<ZVDM_XmlParser_ReaderFirmwareUpdateFile*>(fileParser.get()) != nullptr;
    if (!fits) {
        if (format20)
            fileParser = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&firmwareUpdateData);
        else
            fileParser = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&firmwareUpdateData);
    }
    fileParser->fileHeader = header;
}

int ZVDM_FwUpdBase::SelectFileParser(const char* path) {
    if (path == nullptr) return ZVDM_ERR_NULL_POINTER;
    bool version2 = false;
    // Where the file's bytes are held (judged by its signature), its head is read from them.
    int probe = ProbeXmlFileHeader(path, "Ulvo", kFirmwareDocumentType, kDocumentVersion13, heldFile_);
    if (probe != 0) {
        // A file that cannot be opened is not a file of an unknown format: say so.
        if (probe == ZVDM_ERR_FILE_OPEN) return UPD_ERR_FILE_NOT_FOUND;
        // Nor is one that declares a document type, or whose header holds an "&" that is no
        // reference (no XML of any format), refused as the file list refuses it, nor one that
        // could not be held whole (too large, a read error).
        if (probe == ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION || probe == ZVDM_XML_ERR_REFERENCE ||
            probe == ZVDM_XML_ERR_FILE_TOO_LARGE || probe == ZVDM_ERR_FILE_READ ||
            probe == ZVDM_ERR_NO_MEMORY)
            return probe;
        const int first = probe;
        probe = ProbeXmlFileHeader(path, "Zorv", kFirmwareDocumentType, kDocumentVersion20, heldFile_);
        // A text that is no XML document for either format (junk or a zero byte before the
        // XML declaration, no declaration where it must stand) says so, as the file list's
        // read of it does.
        if (probe == ZVDM_XML_ERR_NOT_XML && first == ZVDM_XML_ERR_NOT_XML) return probe;
        if (probe == ZVDM_XML_ERR_REFERENCE) return probe;
        if (probe != 0) return UPD_ERR_CRITERIA;
        version2 = true;
    }
    const std::type_info& wanted = version2 ? typeid(ZVDM_XmlParser_ReaderFirmwareUpdateFileV2)
                                            : typeid(ZVDM_XmlParser_ReaderFirmwareUpdateFile);
    const ZVDM_XmlParser_Base* current = fileParser.get();
    if (!current || typeid(*current) != wanted) {
        fileParser.reset();
        if (version2) {
            fileParser = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&firmwareUpdateData);
        } else {
            fileParser = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&firmwareUpdateData);
        }
    }
    // The parser reads what its choice read: the held bytes where there are such.
    if (auto* file = dynamic_cast<FirmwareUpdateFileBase*>(fileParser.get())) file->SetHeldFile(heldFile_);
    return 0;
}

int ZVDM_FwUpdBase::CalcCrc16(const unsigned char* bytes, int length, int initial) {
    if (bytes == nullptr || length <= 0) return initial;
    return static_cast<int>(::CalcCrc16(static_cast<uint32_t>(initial), bytes, static_cast<size_t>(length)));
}
