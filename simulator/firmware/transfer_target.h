#pragma once
// The common transfer of most targets: activate, delete, upload in packets, update flash
// with busy polls and text pieces, reset. A kind of target states its rules (what it
// demands of the host, what a reset does) and may override the activate check; the
// bookkeeping of one upload is shared.
#include <string>
#include <utility>
#include <vector>

#include "simulator/firmware/target.h"

namespace zv::sim::fw {

enum class PacketNumbering : uint8_t {
    Zero,     // the parameter bytes of every upload frame are 00 00
    Counted,  // they carry the packet number, 1 for the first packet since the activate
};

struct TransferRules {
    Controller controller = Controller::Acc;
    std::string name;             // in the flash texts: "ACC"
    uint16_t packetLimit = 4000;  // packet length offered unless the settings name one
    bool deleteFirst = false;     // uploads only after a delete since the activate
    bool flashStep = true;        // update flash (0x05) writes the upload; false: the last packet does
    PacketNumbering numbering = PacketNumbering::Zero;
    bool uniformPackets = true;  // every packet but the last as long as the first
    bool resetReboots = true;    // reset (0x04) restarts the whole reader
};

// The activate frame without anything in it: flags 00, parameter 00 00, no data.
bool IsPlainActivate(const TransferRequest& r);

// The revision form of the activate frame (flags 0x01, parameter 03 RR, the data byte AA)
// names the reader an image is for, and a loader takes it only with its own revision and
// assembly bytes; a reader whose bytes are both 0 takes the plain frame instead. 0 when `r`
// is the frame for (revision, assembly), else the status of the refusal.
uint8_t CheckRevisionActivate(const TransferRequest& r, uint8_t revision, uint8_t assembly);

// The room an upload fills, its pages made present ahead of the packets: taking a packet then
// costs a copy and no page fault, so a host's upload is timed without the reader's memory in it.
// The pages come in steps of `ahead` bytes, the first at the activate (a benchmark asks for the
// whole room there); a step is made before the packet that would pass the present part. Every
// reader of the process draws on one budget of present pages (a site of many simulated readers
// updating at once would otherwise hold each one's whole capacity); room beyond it gets its
// pages as the packets come. Released with the session.
class UploadRoom {
  public:
    UploadRoom() = default;
    UploadRoom(UploadRoom&& other) noexcept
        : present_(std::exchange(other.present_, 0)),
          reached_(std::exchange(other.reached_, 0)),
          ahead_(std::exchange(other.ahead_, 0)) {}
    UploadRoom& operator=(UploadRoom&& other) noexcept;
    UploadRoom(const UploadRoom&) = delete;
    UploadRoom& operator=(const UploadRoom&) = delete;
    ~UploadRoom() { Release(); }

    // Reserves `capacity` bytes in `image` (empty) and makes the first `ahead` of them present,
    // as far as the budget leaves. Without the memory the image grows as it goes.
    void Take(std::vector<uint8_t>& image, size_t capacity, size_t ahead);
    // Before the image grows to `size` bytes: the next step made present if `size` passes the
    // room asked for so far.
    void KeepAhead(std::vector<uint8_t>& image, size_t size);
    size_t Present() const { return present_; }
    // Present room of all readers of the process.
    static size_t PresentInProcess();

  private:
    void Extend(std::vector<uint8_t>& image, size_t to);
    void Release();
    size_t present_ = 0;  // bytes drawn on the budget
    size_t reached_ = 0;  // the room's bytes up to which pages were asked for
    size_t ahead_ = 0;
};

class TransferTarget : public Target {
  public:
    TransferTarget(TransferRules rules, const TransferSettings* settings);

    HostReply Handle(const TransferRequest& request, TargetContext& ctx) override;
    uint32_t NextPacketNumber() const override { return session_.packets + 1; }
    void OnReset() override { session_ = Session{}; }

    const TransferRules& Rules() const { return rules_; }
    const TransferSettings& Settings() const { return settings_; }
    uint16_t PacketLength() const;

  protected:
    // 0 when the activate frame has a form this target takes on this reader, else the status
    // to answer. Default: the plain frame.
    virtual uint8_t CheckActivate(const TransferRequest& request, const ReaderProfile& profile) const;

    virtual HostReply Activate(const TransferRequest& request, TargetContext& ctx);
    virtual HostReply Delete(const TransferRequest& request, TargetContext& ctx);
    virtual HostReply Upload(const TransferRequest& request, TargetContext& ctx);
    virtual HostReply UpdateFlash(const TransferRequest& request, TargetContext& ctx);
    virtual HostReply Reset(const TransferRequest& request, TargetContext& ctx);
    // Functions the common transfer does not know (0x06): unknown unless overridden.
    virtual HostReply Other(const TransferRequest& request, TargetContext& ctx);

    // The state of one upload, from its activate to the next activate or reset.
    struct Session {
        bool active = false;
        bool deleted = false;
        bool complete = false;  // the packet without the more-flag came
        bool flashed = false;   // the upload is in the flash
        uint32_t packets = 0;   // packets taken
        size_t firstPacketSize = 0;
        size_t lastPacketSize = 0;
        uint16_t lastNumber = 0;     // parameter of the last packet taken (counted numbering)
        std::vector<uint8_t> image;  // the bytes uploaded
        UploadRoom room;             // the image's room, present ahead of the packets
        uint32_t flashPolls = 0;     // update-flash polls answered so far
    };
    Session session_;

  private:
    std::vector<std::string> FlashTexts() const;

    TransferRules rules_;
    TransferSettings settings_;
};

}  // namespace zv::sim::fw
