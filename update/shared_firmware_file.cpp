/*
 * Moves a parsed file out of the module that read it and serves it to other modules. TakeFrom
 * turns each record's bytes into shared read-only ones, CopyTo gives a module records that point
 * at them, and Converted keeps one result per record and conversion. After TakeFrom returns, only
 * the conversion cache still changes, so that cache alone needs the mutex.
 */
#include "update/shared_firmware_file.h"

#include <iterator>

#include "files/firmware_file.h"
#include "update/fwupd_module.h"
#include "update/image_convert.h"
#include "update/update_errors.h"

std::shared_ptr<const SharedFirmwareFile> SharedFirmwareFile::TakeFrom(ZVDM_FwUpdModule& module,
                                                                       const std::string& path) {
    std::shared_ptr<SharedFirmwareFile> file(new SharedFirmwareFile);
    file->path_ = path;
    if (const ZVDM_XmlParser_Base* parser = module.FileParser()) {
        file->header_ = parser->fileHeader;
        file->format20_ = dynamic_cast<const ZVDM_XmlParser_ReaderFirmwareUpdateFileV2*>(parser) != nullptr;
    }
    file->signatureVerdict_ = module.SignatureVerdict();
    FirmwareUpdateData from = module.ReleaseFirmwareData();
    for (auto& [type, record] : from.controllerRecords) {
        (void)type;
        if (!record) continue;
        if (!record->sharedData)
            record->sharedData = std::make_shared<const std::vector<uint8_t>>(std::move(record->data));
        // Swapping with an empty vector gives up the memory as well as the bytes. It also drops a
        // private copy left in a record whose image was already shared.
        std::vector<uint8_t>().swap(record->data);
        if (!record->sharedPartitionData)
            record->sharedPartitionData = std::make_shared<const std::map<uint32_t, std::vector<uint8_t>>>(
                std::move(record->partitionData));
        record->partitionData.clear();
    }
    file->data_.controllerRecords = std::move(from.controllerRecords);
    file->data_.updateSequence = std::move(from.updateSequence);
    file->data_.criteria = from.criteria;
    return file;
}

void SharedFirmwareFile::CopyTo(FirmwareUpdateData& data) const {
    data.ClearControllerMap();
    for (const auto& [type, record] : data_.controllerRecords) {
        // The record is duplicated but not its image: TakeFrom emptied data, so the copy carries
        // the shared pointer.
        if (record) data.controllerRecords.emplace(type, std::make_unique<FirmwareControllerRecord>(*record));
    }
    data.updateSequence = data_.updateSequence;
    data.criteria = data_.criteria;
}

int SharedFirmwareFile::Converted(size_t index, Conversion conversion,
                                  std::shared_ptr<const std::vector<uint8_t>>& image, int32_t& size) const {
    if (index >= data_.controllerRecords.size()) return UPD_ERR_FILE_CORRUPTION;
    // Records of one bank and of none are converted alike.
    if (conversion == Conversion::S3Banked) conversion = Conversion::S3;
    // Held through the conversion itself: a second thread asking for the same image waits and then
    // finds it made. Conversions of different records therefore also run one after another.
    std::lock_guard<std::mutex> lock(mutex_);
    // S3Banked has become S3 by now, so both requests share one entry.
    const auto key = std::make_pair(index, static_cast<int>(conversion));
    auto made = converted_.find(key);
    if (made == converted_.end()) {
        // The record's text converted in a record of its own; the held image stays as it is
        // for every other conversion and reader.
        const FirmwareControllerRecord& source =
            *std::next(data_.controllerRecords.begin(), static_cast<std::ptrdiff_t>(index))->second;
        FirmwareControllerRecord work;
        work.controllerType = source.controllerType;
        work.data = source.Image();
        work.dataSize = source.dataSize;
        Made result;
        switch (conversion) {
            case Conversion::S2:
                result.code = ConvertS2Records(work);
                break;
            case Conversion::S3:
            case Conversion::S3Banked:
                result.code = ConvertS3Records(work);
                break;
            case Conversion::IntelHex:
                result.code = ConvertIntelHex(work);
                break;
            case Conversion::None:
                break;
        }
        if (result.code == 0) {
            result.size = work.dataSize;
            result.image = std::make_shared<const std::vector<uint8_t>>(std::move(work.data));
        }
        // A failed conversion is kept too: later callers get the same code without a second
        // attempt.
        made = converted_.emplace(key, std::move(result)).first;
    }
    if (made->second.code != 0) return made->second.code;
    // Reached on success alone; after a failure the caller's image and size stay as they were.
    image = made->second.image;
    size = made->second.size;
    return 0;
}
