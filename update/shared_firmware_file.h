#pragma once
// A firmware update file read once for many readers.
//
// zv-update reads the file once per run of the program, as the update reads it (the whole
// file, every image decoded and proven by its CRC), and hands it to every reader's update
// module (ZVDM_FwUpdModule::UseSharedFile). Each module then takes its records from it
// instead of reading the file: copies of the records whose images point at the ones held
// here (FirmwareControllerRecord::sharedData), read-only. An image the driver converts
// (S-records, Intel HEX) is converted once, when the first reader needs it, and that result is
// shared as well. So the memory a reader needs does not grow with the size of the file's
// images, and the images are decoded, proven and converted once however many readers run.
//
// Threads: every operation may be called from any number of threads at once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/file_signature.h"
#include "files/firmware_data.h"
#include "update/update_dispatch.h"

class ZVDM_FwUpdModule;

class SharedFirmwareFile {
  public:
    // Takes over what module's ReadFirmwareFile(path) read, which must have succeeded or been
    // refused by the file's signature (-431: then the file holds no records, and every module
    // given it refuses it alike): its records (their images become shared), update sequence,
    // criteria, file header and the verdict on its signature (made over the bytes that read
    // parsed). The module is left without records.
    static std::shared_ptr<const SharedFirmwareFile> TakeFrom(ZVDM_FwUpdModule& module,
                                                              const std::string& path);

    // The path the file was read from, as given.
    const std::string& Path() const { return path_; }
    const FirmwareFileHeader& Header() const { return header_; }
    // Format 2.0 (root "Zorv"), else 1.3.
    bool Format20() const { return format20_; }
    // The verdict on the file's signature by the keys of the module that read it.
    const FileSignatureVerdict& SignatureVerdict() const { return signatureVerdict_; }

    // Replaces data with the file's records, sequence and criteria: copies whose images are
    // the ones held here.
    void CopyTo(FirmwareUpdateData& data) const;

    // The image of the record at `index` (in the map order of the records) converted as
    // `conversion` says (S2, S3 or Intel HEX), made the first time it is asked for. 0 and the
    // image with its size, or the converter's code (-403) and null.
    int Converted(size_t index, Conversion conversion, std::shared_ptr<const std::vector<uint8_t>>& image,
                  int32_t& size) const;

  private:
    SharedFirmwareFile() = default;

    std::string path_;
    FirmwareUpdateData data_;  // records without images of their own: sharedData holds them
    FirmwareFileHeader header_;
    bool format20_ = false;
    FileSignatureVerdict signatureVerdict_;

    struct Made {
        int code = 0;
        std::shared_ptr<const std::vector<uint8_t>> image;
        int32_t size = 0;
    };
    mutable std::mutex mutex_;
    mutable std::map<std::pair<size_t, int>, Made> converted_;  // guarded by mutex_
};
