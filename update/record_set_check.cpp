#include "update/record_set_check.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include "library/base/file_limits.h"
#include "library/reader/rlx_reader_module.h"
#include "update/fwupd_module.h"
#include "update/procedures/family.h"
#include "update/procedures/record_rules.h"
#include "update/update_dispatch.h"

namespace {

// A controller as the texts name it; a type nobody knows by its number.
std::string NameOf(ControllerType type) {
    if (IsKnownControllerType(type)) return ControllerDisplayName(type);
    char text[40];
    std::snprintf(text, sizeof text, "controller type 0x%X", type);
    return text;
}

// "record 2", "records 2 and 5", "records 2, 3 and 5".
std::string Places(const std::vector<size_t>& places) {
    std::string text = places.size() == 1 ? "record " : "records ";
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
        text += std::to_string(places[i]);
    }
    return text;
}

// One run of the judgment over the module's file, in the driver's order.
class RecordSetJudgment {
  public:
    RecordSetJudgment(ZVDM_FwUpdModule& module, bool portWaived)
        : module_(module),
          reader_(*module.ReaderObject()),
          records_(module.controllerMap()),
          sequence_(module.updateSequence()),
          readerType_(reader_.GetReaderType()),
          portWaived_(portWaived) {}

    RecordSetVerdict Run() {
        const RecordSetSize size = SizeOfRecordSet(records_);
        if (size.records > kMaxFirmwareRecords) {
            return Refuse(UPD_ERR_TOO_MUCH_WORK, "the file holds " + std::to_string(size.records) +
                                                     " records, and a reader takes at most " +
                                                     std::to_string(kMaxFirmwareRecords));
        }
        if (size.partitions > kMaxFirmwarePartitions) {
            return Refuse(UPD_ERR_TOO_MUCH_WORK, "the file holds " + std::to_string(size.partitions) +
                                                     " partitions, and a reader takes at most " +
                                                     std::to_string(kMaxFirmwarePartitions));
        }
        std::map<ControllerType, size_t> handedOut;
        for (size_t index = 0; index < sequence_.size(); ++index) {
            const ControllerType type = sequence_[index];
            RecordSetVerdict verdict = Judge(index + 1, type, handedOut[type]++);
            if (verdict.code != 0) return verdict;
        }
        // A file of which the driver would pass every record over (no update of it for this
        // reader type, or none in this program) writes nothing: it is no update for this reader,
        // and a run of it must not end as one.
        if (considered_ > 0 && passedOver_.size() == considered_) {
            std::string which;
            for (size_t i = 0; i < passedOver_.size(); ++i) which += (i == 0 ? "" : "; ") + passedOver_[i];
            return Refuse(UPD_ERR_NOTHING_FOR_READER,
                          "the file holds no update for this Reader (reader type " +
                              std::to_string(readerType_) + "): every controller of it is passed over (" +
                              which + ")");
        }
        return {};
    }

  private:
    // The record at `place` in the file, the `handed`-th of its type the driver hands out.
    RecordSetVerdict Judge(size_t place, ControllerType type, size_t handed) {
        auto [first, last] = records_.equal_range(type);
        const auto count = static_cast<size_t>(std::distance(first, last));
        if (count == 0) return {};
        const std::string name = NameOf(type);
        ++considered_;
        const auto passedOver = [&](const std::string& why) {
            passedOver_.push_back("record " + std::to_string(place) + ", " + name + ": " + why);
            return RecordSetVerdict{};
        };

        // The driver's pick.
        if (count > 1 && !PickedOneAtATime(type)) return Several(place, type);
        if (count > 1 && handed >= count) {
            return Refuse(UPD_ERR_MULTIPLE_BANKS, place, type,
                          "is one " + name + " record more than the file holds");
        }
        FirmwareControllerRecord& record =
            *std::next(first, count == 1 ? 0 : static_cast<long>(handed))->second;
        const bool bankItem = (type == CONTROLLER_FPGA || type == CONTROLLER_RFC) && record.hasBankNumber;

        // The driver's dispatch.
        const DispatchRow* row = FindDispatchRow(
            type, readerType_, FactsOf(record, reader_.GetReaderInfo(), module_.ReaderInformation()));
        if (row == nullptr) {
            if (IsKnownControllerType(type))
                return passedOver("no update of this controller for reader type " +
                                  std::to_string(readerType_));
            return Refuse(UPD_ERR_UNSUPPORTED_CONTROLLER, place, type,
                          "is for a controller this program does not know");
        }
        switch (row->action) {
            case DispatchAction::Skip:
                return passedOver("this program has no update for this controller");
            case DispatchAction::ConvertOnly:
                // Its image is converted all the same (a conversion that fails ends the run).
                return {};
            case DispatchAction::Refuse:
                return Refuse(UPD_ERR_DEVICE_INFO_REQUIREMENTS, place, type,
                              "is for reader revision " +
                                  std::to_string(reader_.GetReaderInfo().RfcInfo[13]) +
                                  ", for which this program has no update of " + name);
            case DispatchAction::Run:
                break;
        }
        if (type == CONTROLLER_BL && readerType_ == 64) {
            const bool extended = module_.WizardFrame() != nullptr && module_.WizardFrame()->IsExtended();
            bootloaderWanted_ =
                bootloaderWanted_ || BootloaderUpdateWanted(record, module_.ReaderInformation(), extended);
            if (!bootloaderWanted_) return {};  // passed over as not necessary
        }
        if (row->family == nullptr) {
            return Refuse(UPD_ERR_UNSUPPORTED_CONTROLLER, place, type,
                          "is not supported yet by this program version");
        }

        // The procedure's look for its record. The ACC records of partitions are numbered by
        // the driver as it hands them out, so their procedure always finds the one handed over.
        RecordFault fault = RecordFault::None;
        if (row->family->records == RecordLook::OfBank) {
            fault = FindRecordOfBank(records_, type, bankItem, record.bankNumber).fault;
        } else if (row->family->records == RecordLook::Single) {
            fault = FindSingleRecord(records_, type, bankItem).fault;
        }
        if (fault != RecordFault::None) return RecordRefused(fault, place, type, record);

        // What the procedure asks of the port and the reader.
        if (row->family->throughBootloaderTerminal && !portWaived_) {
            const PortKind port = PortKindOf(reader_.GetPortHandle());
            if (!BootloaderTerminalReaches(port)) {
                return Refuse(UPD_ERR_PORT_TYPE, place, type,
                              "goes through the reader's bootloader terminal, which the serial port and USB "
                              "reach and " +
                                  std::string(port == PortKind::Tcp ? "TCP/IP" : "this port") + " does not");
            }
        }
        if (const std::string missing = MissingAccessoryText(type, reader_.GetReaderInfo()); !missing.empty())
            return Refuse(UPD_ERR_FIRMWARE_REQUIREMENTS, place, type,
                          "is for a device the reader lacks:\n" + missing);
        return {};
    }

    // The places in the file of the records of `type`, in file order.
    std::vector<size_t> PlacesOf(ControllerType type) const {
        std::vector<size_t> places;
        for (size_t i = 0; i < sequence_.size(); ++i)
            if (sequence_[i] == type) places.push_back(i + 1);
        return places;
    }

    // The place of the i-th record of `type` in the map (records of one type keep their
    // file order in the map and in the sequence alike).
    size_t PlaceOf(ControllerType type, size_t i) const {
        const std::vector<size_t> places = PlacesOf(type);
        return i < places.size() ? places[i] : 0;
    }

    RecordSetVerdict Several(size_t place, ControllerType type) {
        const std::vector<size_t> places = PlacesOf(type);
        const std::string name = NameOf(type);
        return Refuse(UPD_ERR_MULTIPLE_BANKS, place, type,
                      "is one of " + std::to_string(records_.count(type)) + " " + name +
                          " records in the file (" + Places(places) + "), and the update of " + name +
                          " takes one");
    }

    RecordSetVerdict RecordRefused(RecordFault fault, size_t place, ControllerType type,
                                   const FirmwareControllerRecord& record) {
        const std::string name = NameOf(type);
        auto [first, last] = records_.equal_range(type);
        switch (fault) {
            case RecordFault::Several:
                return Several(place, type);
            case RecordFault::BankItem:
                return Refuse(UPD_ERR_MULTIPLE_BANKS, place, type,
                              "names bank " + std::to_string(record.bankNumber) + ", and the update of " +
                                  name + " on this reader takes no bank");
            case RecordFault::NoBankNumber: {
                // The record at fault is the first one without a number.
                size_t i = 0;
                for (auto it = first; it != last && it->second->hasBankNumber; ++it) ++i;
                return Refuse(UPD_ERR_MULTIPLE_BANKS, PlaceOf(type, i), type,
                              "has no bank number, and the file holds " +
                                  std::to_string(records_.count(type)) + " " + name + " records (" +
                                  Places(PlacesOf(type)) +
                                  "), which the update tells apart by their bank numbers alone");
            }
            case RecordFault::BankTwice: {
                std::vector<size_t> places;
                size_t i = 0;
                for (auto it = first; it != last; ++it, ++i) {
                    const FirmwareControllerRecord& other = *it->second;
                    if (other.hasBankNumber && other.bankNumber == record.bankNumber)
                        places.push_back(PlaceOf(type, i));
                }
                return Refuse(UPD_ERR_MULTIPLE_BANKS, Places(places) + " (" + name + ") each name bank " +
                                                          std::to_string(record.bankNumber) +
                                                          ", and the update tells the " + name +
                                                          " records apart by their bank numbers alone");
            }
            default:
                return Refuse(RecordFaultCode(fault), place, type,
                              "is not found by the update of " + name + " on this reader");
        }
    }

    static RecordSetVerdict Refuse(int code, const std::string& cause) {
        return {code, "Firmware file refused before the update: " + cause};
    }
    static RecordSetVerdict Refuse(int code, size_t place, ControllerType type, const std::string& cause) {
        return Refuse(code, "record " + std::to_string(place) + " (" + NameOf(type) + ") " + cause);
    }

    ZVDM_FwUpdModule& module_;
    ZVDM_RLXReaderModule& reader_;
    ControllerRecordMap& records_;
    const UpdateSequence& sequence_;
    const unsigned readerType_;
    const bool portWaived_;                // nothing will be sent: the port's reach refuses nothing
    bool bootloaderWanted_ = false;        // once one bootloader record qualified, every later one does
    size_t considered_ = 0;                // records of the sequence the driver reaches
    std::vector<std::string> passedOver_;  // those it passes over as no update for this reader
};

}  // namespace

RecordSetVerdict JudgeRecordSet(ZVDM_FwUpdModule& module, bool portWaived) {
    module.NoteRecordSetJudged();
    if (module.ReaderObject() == nullptr) return {};
    return RecordSetJudgment(module, portWaived).Run();
}

RecordSetSize SizeOfRecordSet(const ControllerRecordMap& records) {
    RecordSetSize size;
    size.records = records.size();
    for (const auto& [type, record] : records) size.partitions += record->partitionChecksum.size();
    return size;
}

bool WithinWorkBounds(const RecordSetSize& size) {
    return size.records <= kMaxFirmwareRecords && size.partitions <= kMaxFirmwarePartitions;
}
