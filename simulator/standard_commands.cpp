/*
 * Answers the standard host commands out of the reader's model. InstallStandardCommands puts the
 * handlers into the table keyed by command byte; each one checks the length of the request's data
 * before it touches any state, then reads or changes the reader through the context and returns a
 * status, with data where there is some. The reader is locked while a handler runs, so the
 * handlers use its profile and configuration banks directly. A tunnelled frame is unpacked,
 * matched to a peripheral device, offered to that device's firmware update and otherwise answered
 * by PeripheralAnswer, then packed again.
 */
#include "simulator/standard_commands.h"

#include <algorithm>

#include "simulator/firmware/accessory.h"
#include "simulator/wire_adapter.h"

namespace zv::sim {

namespace {

using Data = std::vector<uint8_t>;

HostReply Answer(Data data) {
    return HostReply{kStatusOk, std::move(data)};
}

// High byte first, whatever the host machine's order: 0x0123 is appended as 0x01, 0x23.
void AppendBe16(Data& d, uint16_t v) {
    d.push_back(static_cast<uint8_t>(v >> 8));
    d.push_back(static_cast<uint8_t>(v));
}

// Mode 0xFF asks for all modes at once: a count byte, then per mode its number and its 30-byte
// block, so three modes give 1 + 3 * 31 = 94 bytes. A profile can answer single modes and still
// refuse 0xFF.
HostReply ReaderInfo(CommandContext& ctx) {
    const ReaderProfile& p = ctx.reader.Profile();
    const Data& req = ctx.request.data;
    if (req.size() != 1) return Status(kStatusLengthError);
    // The oldest readers know the command but none of its modes: the host then falls back
    // to the version query. (0x80 would send it on to the advanced frame instead.)
    if (!p.answersReaderInfo) return Status(kStatusUnknownMode);
    const uint8_t mode = req[0];
    std::array<uint8_t, 30> block{};
    if (mode == 0xFF) {
        if (!p.answersAllModes) return Status(kStatusUnknownMode);
        Data out{0};
        for (uint8_t m : p.infoModes) {
            // A listed mode without a block is left out. The count is raised only for blocks
            // really appended, so it matches the records that follow.
            if (!BuildReaderInfoBlock(p, m, block)) continue;
            out.push_back(m);
            out.insert(out.end(), block.begin(), block.end());
            ++out[0];
        }
        return Answer(std::move(out));
    }
    // A single mode is answered with the bare 30 bytes, without count or mode number.
    if (!BuildReaderInfoBlock(p, mode, block)) return Status(kStatusUnknownMode);
    return Answer(Data(block.begin(), block.end()));
}

HostReply ReadDiagnostic(CommandContext& ctx) {
    const ReaderProfile& p = ctx.reader.Profile();
    const Data& req = ctx.request.data;
    if (req.empty()) return Status(kStatusLengthError);
    const uint8_t mode = req[0];
    // Mode 0x21 carries one parameter byte; every other mode none.
    if (req.size() != (mode == 0x21 ? 2u : 1u)) return Status(kStatusLengthError);
    const std::string& result = ctx.reader.UpdateResultText();
    std::array<uint8_t, 30> block{};
    // No profile flag guards the 0xFF query here, unlike in ReaderInfo; if no listed mode yields a
    // block, the answer is the single count byte 0.
    if (mode == 0xFF) {
        Data out{0};
        for (uint8_t m : p.diagModes) {
            if (!BuildDiagnosticBlock(p, m, result, block)) continue;
            out.push_back(m);
            out.insert(out.end(), block.begin(), block.end());
            ++out[0];
        }
        return Answer(std::move(out));
    }
    if (!BuildDiagnosticBlock(p, mode, result, block)) return Status(kStatusUnknownMode);
    return Answer(Data(block.begin(), block.end()));
}

HostReply SoftVersion(CommandContext& ctx) {
    if (!ctx.request.data.empty()) return Status(kStatusLengthError);
    const auto v = BuildSoftVersionAnswer(ctx.reader.Profile());
    return Answer(Data(v.begin(), v.end()));
}

// Returns no rate: the OK status alone tells the host that its frame got through.
HostReply GetBaud(CommandContext& ctx) {
    if (!ctx.request.data.empty()) return Status(kStatusLengthError);
    return Status(kStatusOk);
}

HostReply CpuReset(CommandContext& ctx) {
    if (!ctx.request.data.empty()) return Status(kStatusLengthError);
    // Only a request: the reset has to wait until the answer has gone out, or the host would never
    // see the OK.
    ctx.resetAfterReply = true;
    return Status(kStatusOk);
}

// The one data byte must be there, but its value is not looked at: every value asks for the same
// reset as CpuReset.
HostReply SystemReset(CommandContext& ctx) {
    if (ctx.request.data.size() != 1) return Status(kStatusLengthError);
    ctx.resetAfterReply = true;
    return Status(kStatusOk);
}

HostReply RfOnOff(CommandContext& ctx) {
    if (ctx.request.data.size() != 1) return Status(kStatusLengthError);
    // Only the low four bits count: 0x01 switches the field on, 0x00 and also 0x10 switch it off.
    ctx.reader.SetRfOn((ctx.request.data[0] & 0x0F) != 0);
    return Status(kStatusOk);
}

HostReply ReadInput(CommandContext& ctx) {
    if (!ctx.request.data.empty()) return Status(kStatusLengthError);
    return Answer(Data{ctx.reader.InputState()});
}

// The CFG address byte of 0x80 and 0x81: block number in bits 0-5, bit 7 set for EEPROM.
struct BlockAddress {
    bool eeprom;
    unsigned block;
};
// 0x85 is EEPROM block 5 and 0x05 RAM block 5. Bit 6 is dropped, so 0x45 is RAM block 5 too.
BlockAddress DecodeCfgAddress(uint8_t adr) {
    return BlockAddress{(adr & 0x80) != 0, adr & 0x3Fu};
}

HostReply ReadConfBlock(CommandContext& ctx) {
    SimulatedReader& r = ctx.reader;
    const Data& req = ctx.request.data;
    if (req.size() != 1) return Status(kStatusLengthError);
    const auto a = DecodeCfgAddress(req[0]);
    // The address can name blocks up to 63, more than a bank may have; this check keeps the
    // iterators below inside the bank.
    if (a.block >= r.ConfigBlocks(a.eeprom)) return Status(kStatusParameterRange);
    const unsigned n = r.ConfigDataSize();
    const auto& bank = r.ConfigBank(a.eeprom);
    // A bank is one flat array without addresses or gaps: with 14 data bytes per block, block 2 is
    // bytes 28 to 41.
    return Answer(Data(bank.begin() + a.block * n, bank.begin() + (a.block + 1) * n));
}

// Checks nothing itself: the caller has made sure that the block lies in the chosen bank and that
// `data` holds a whole block. A write to RAM leaves the EEPROM as it was.
void WriteBlock(SimulatedReader& r, bool eeprom, unsigned block, const uint8_t* data) {
    const unsigned n = r.ConfigDataSize();
    std::copy(data, data + n, r.ConfigBank(eeprom).begin() + block * n);
    // A write to the EEPROM takes effect at once: the RAM copy follows.
    if (eeprom && block < r.ConfigBlocks(false))
        std::copy(data, data + n, r.ConfigBank(false).begin() + block * n);
}

HostReply WriteConfBlock(CommandContext& ctx) {
    SimulatedReader& r = ctx.reader;
    const Data& req = ctx.request.data;
    const unsigned n = r.ConfigDataSize();
    if (req.size() != 1 + n) return Status(kStatusLengthError);
    const auto a = DecodeCfgAddress(req[0]);
    if (a.block >= r.ConfigBlocks(a.eeprom)) return Status(kStatusParameterRange);
    WriteBlock(r, a.eeprom, a.block, req.data() + 1);
    return Status(kStatusOk);
}

// 0x8A request: mode, parameter byte, location (bit 0: EEPROM), first block (16 bits),
// block count. Answer: block count, block size S, then per block its 16-bit address and S bytes.
HostReply ReadConfiguration(CommandContext& ctx) {
    SimulatedReader& r = ctx.reader;
    const Data& req = ctx.request.data;
    if (req.size() != 6) return Status(kStatusLengthError);
    const bool eeprom = (req[2] & 0x01) != 0;
    const unsigned first = (req[3] << 8) | req[4];
    const unsigned count = req[5];
    const unsigned n = r.ConfigDataSize();
    // The sum is formed in unsigned int, so a first block near 0xFFFF cannot wrap round to a small
    // number. A count of 0 passes while the first block is not past the bank's end, and gives only
    // the two header bytes.
    if (first + count > r.ConfigBlocks(eeprom)) return Status(kStatusParameterRange);
    Data out{static_cast<uint8_t>(count), static_cast<uint8_t>(n)};
    const auto& bank = r.ConfigBank(eeprom);
    for (unsigned b = first; b < first + count; ++b) {
        AppendBe16(out, static_cast<uint16_t>(b));
        out.insert(out.end(), bank.begin() + b * n, bank.begin() + (b + 1) * n);
    }
    return Answer(std::move(out));
}

// 0x8B request: mode, parameter byte, location (bit 0: EEPROM), block count, block size
// S, then per block its 16-bit address and S bytes.
HostReply WriteConfiguration(CommandContext& ctx) {
    SimulatedReader& r = ctx.reader;
    const Data& req = ctx.request.data;
    if (req.size() < 5) return Status(kStatusLengthError);
    const bool eeprom = (req[2] & 0x01) != 0;
    const unsigned count = req[3];
    const unsigned size = req[4];
    const unsigned n = r.ConfigDataSize();
    // Checked before the total length, because the record stride below is built from the reader's
    // own block size.
    if (size != n) return Status(kStatusParameterRange);
    // Two records of 14 data bytes need 5 + 2 * 16 = 37 bytes. A count of 0 with just the five
    // header bytes is accepted and writes nothing.
    if (req.size() != 5 + count * (2 + n)) return Status(kStatusLengthError);
    // Check every address before the first write, so a bad request changes nothing.
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* rec = req.data() + 5 + i * (2 + n);
        if (((rec[0] << 8) | rec[1]) >= static_cast<int>(r.ConfigBlocks(eeprom)))
            return Status(kStatusParameterRange);
    }
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* rec = req.data() + 5 + i * (2 + n);
        // Records are written in request order, so if a block is named twice the later one stays.
        WriteBlock(r, eeprom, static_cast<unsigned>((rec[0] << 8) | rec[1]), rec + 2);
    }
    return Status(kStatusOk);
}

// 0x9F request: a reserved byte, channel, variant, then the device's own frame. The
// answer carries the device's answer frame.
HostReply Piggyback(CommandContext& ctx) {
    ReaderProfile& p = ctx.reader.Profile();
    const Data& req = ctx.request.data;
    // Three header bytes and at least one byte of the device's frame.
    if (req.size() < 4) return Status(kStatusLengthError);
    const uint8_t channel = req[1];
    HostRequest inner;
    if (!DecodeInnerRequest(Data(req.begin() + 3, req.end()), inner)) return Status(kStatusLengthError);
    // Bus address and channel must both match: a device with the right address on another channel
    // is not found. If two devices match, the first in the profile answers.
    auto it = std::find_if(p.peripherals.begin(), p.peripherals.end(), [&](const PeripheralDevice& d) {
        return d.busAddress == inner.busAddress && PeripheralChannel(d.type) == channel;
    });
    if (it == p.peripherals.end()) return Status(kStatusNoDeviceAnswer);
    // The device's own firmware update (flash loader, transfer, restart) and its restart.
    HostReply own;
    switch (fw::AccessoryFirmwareAnswer(*it, inner, own)) {
        case fw::AccessoryOutcome::Silent:
            return Status(kStatusNoDeviceAnswer);
        case fw::AccessoryOutcome::Answered:
            // The outer status is OK because the tunnel worked; the device's own status, even an
            // error, travels inside the inner frame.
            return Answer(
                EncodeInnerReply(inner.frame, inner.busAddress, inner.command, own.status, own.data));
        case fw::AccessoryOutcome::NotMine:
            break;
    }
    const HostReply answer = PeripheralAnswer(*it, inner);
    return Answer(EncodeInnerReply(inner.frame, inner.busAddress, inner.command, answer.status, answer.data));
}

}  // namespace

// A mode the device does not have breaks out of its switch and ends at the unknown-mode status at
// the bottom. Answers are always 30 bytes, and those not set here stay 0.
HostReply PeripheralAnswer(const PeripheralDevice& device, const HostRequest& inner) {
    if (inner.data.size() != 1) return Status(kStatusLengthError);
    const uint8_t mode = inner.data[0];
    Data d(30, 0);
    if (inner.command == kCmdReaderInfo) {
        switch (mode) {
            case 0x00:
                d[0] = device.firmware.major;
                d[1] = device.firmware.minor;
                d[2] = device.firmware.patch;
                d[3] = device.hardwareType;
                d[4] = PeripheralChannel(device.type);
                d[7] = 0x00;
                d[8] = 0x80;  // receive buffer 128
                d[9] = 0x00;
                d[10] = 0x80;  // transmit buffer 128
                return Answer(std::move(d));
            case 0x10:
                d[1] = 0x01;
                d[3] = 0x02;
                d[5] = 0x03;
                d[7] = kPortRs4xx;
                return Answer(std::move(d));
            case 0x60:
                if (device.type == kLedController) break;
                // Copies into the 30 bytes already there and does not grow them, so `io` must not
                // be longer than that.
                std::copy(device.io.begin(), device.io.end(), d.begin());
                return Answer(std::move(d));
            default:
                break;
        }
    } else if (inner.command == kCmdReadDiagnostic) {
        switch (mode) {
            case 0x04:
                d[0] = static_cast<uint8_t>(device.errorWord >> 8);
                d[1] = static_cast<uint8_t>(device.errorWord);
                return Answer(std::move(d));
            case 0xE0:
                if (device.type == kExternalIo) break;
                d[0] = device.ledBits;
                d[1] = device.temperature;
                // High byte first, as with the error word: 300 goes out as 0x01, 0x2C.
                d[2] = static_cast<uint8_t>(device.rfDetectMv >> 8);
                d[3] = static_cast<uint8_t>(device.rfDetectMv);
                return Answer(std::move(d));
            default:
                break;
        }
    }
    // Also reached by every command other than the two above, once its data is one byte long.
    return Status(kStatusUnknownMode);
}

// Assigning replaces a handler already in the table for the same byte, so one meant to override a
// standard command has to be set after this call.
void InstallStandardCommands(std::map<uint8_t, CommandHandler>& h) {
    h[kCmdGetBaud] = GetBaud;
    h[kCmdCpuReset] = CpuReset;
    h[kCmdSystemReset] = SystemReset;
    h[kCmdSoftVersion] = SoftVersion;
    h[kCmdReaderInfo] = ReaderInfo;
    h[kCmdRfOnOff] = RfOnOff;
    h[kCmdReadDiagnostic] = ReadDiagnostic;
    h[kCmdReadInput] = ReadInput;
    h[kCmdReadConfBlock] = ReadConfBlock;
    h[kCmdWriteConfBlock] = WriteConfBlock;
    h[kCmdReadConfiguration] = ReadConfiguration;
    h[kCmdWriteConfiguration] = WriteConfiguration;
    h[kCmdPiggyback] = Piggyback;
}

}  // namespace zv::sim
