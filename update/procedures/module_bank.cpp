// One bank of a multi-bank module (controller types 0x600nn, target 0x03). The activate frame
// names the bank and the version being installed; the module writes each packet into the
// bank's flash as it comes, so there is no delete, flash poll, reset or wait.
#include <array>
#include <cstdio>
#include <span>

#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint16_t kBankPacketLimit = 4000;
// First data byte of the bank's activate frame, before the three version bytes.
constexpr uint8_t kBankVersionTag = 0x01;

// The version's three numbers as bytes: each number found taken modulo 256, a missing one 0.
std::array<uint8_t, 4> BankActivateData(const std::string& version) {
    int numbers[3] = {0, 0, 0};
    std::sscanf(version.c_str(), "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    return {kBankVersionTag, static_cast<uint8_t>(numbers[0] & 0xFF), static_cast<uint8_t>(numbers[1] & 0xFF),
            static_cast<uint8_t>(numbers[2] & 0xFF)};
}

}  // namespace

static int UpdateModuleBank(TransferSession& s) {
    FirmwareControllerRecord* record = s.SingleRecord(static_cast<ControllerType>(s.Run().bankCode));
    if (record == nullptr) return 0;
    s.ProgressReset();
    s.SaveTimeout();
    s.Say("Firmware Update of RM-121 (Bank %d) to V%s", static_cast<int>(record->controllerSubType),
          record->firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;

    s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    const std::array<uint8_t, 4> data = BankActivateData(record->firmwareVersion);
    TransferRequest activate;
    activate.target = TARGET_RFC;
    activate.function = FUNCTION_ACTIVATE;
    activate.flags = kTransferFlagExtended;
    activate.parameter = static_cast<uint16_t>(record->controllerSubType & 0xFFFF);
    activate.data = data;
    ActivateRules activateRules;
    activateRules.packetLimit = kBankPacketLimit;
    if (!s.Activate(activate, activateRules)) return 0;
    s.BeginTransfer(image.size());

    s.Say("2. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
    s.ProtocolLogOff();
    UploadRules upload;
    upload.target = TARGET_RFC;
    upload.sendFailureLog = SendFailureLog::OneTry;
    upload.cancelAfterSend = true;
    upload.targetError = TargetErrorCode::Bootloader;
    s.UploadInOneTry(image, upload);
    if (s.StopsOnCancelOrFailure()) return 0;
    s.Say("OK").ToProgress();
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
// What its requests do to the flash: a module bank takes its image with the last packet, whose
// good answer confirms it.
namespace {

constexpr FlashStep kModuleBankSteps[] = {
    {FlashRoad::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashConfirms, UPD_ERR_UPLOAD},
};
constexpr FlashRules kModuleBankFlash{.target = TARGET_RFC, .steps = kModuleBankSteps};

// The reader types and records it serves.
constexpr FamilyCase kModuleBankServes[] = {
    {0x60001, 0x60003, {}, DispatchCondition::Always, Conversion::S3},
    {0x60011, 0x60011, {}, DispatchCondition::Always, Conversion::S3},
    {0x60020, 0x60021, {}, DispatchCondition::Always, Conversion::S3},
    {0x60031, 0x60033, {}, DispatchCondition::Always, Conversion::S3},
    {0x60041, 0x60043, {}, DispatchCondition::Always, Conversion::S3},
    {0x60061, 0x60063, {}, DispatchCondition::Always, Conversion::S3},
    {0x60071, 0x60073, {}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kModuleBankFamily{.name = "UpdateModuleBank",
                                   .steps = UpdateModuleBank,
                                   .flash = &kModuleBankFlash,
                                   .serves = kModuleBankServes};
