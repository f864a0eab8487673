/*
 * Decides whether a requested stop must wait, and words what it waits for. Holds gives the plain
 * answer from the way-back count and the flash record; Held describes the same moment for a view,
 * adding packets and the innermost wait, and HeldStopStep and HeldStopNote turn that into text.
 * The lifted flag and the way-back count are atomics, while the wait stack and the give-back text
 * share a mutex. BeginRun clears all four before a run.
 */
#include "update/stop_rule.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/os/time.h"

void StopRule::BeginRun() {
    lifted_ = false;
    wayBack_ = 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    waits_.clear();
    givingBack_.reset();
}

void StopRule::BeginGivingBack(std::string from) {
    const std::lock_guard<std::mutex> lock(mutex_);
    givingBack_ = std::move(from);
}

void StopRule::EndGivingBack() {
    const std::lock_guard<std::mutex> lock(mutex_);
    givingBack_.reset();
}

bool StopRule::GivingBack() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return givingBack_.has_value();
}

std::optional<HeldEntry> StopRule::HeldEntryOf(const FlashRecord& record, bool lineFailed) const {
    // A line that failed sends nothing more: there is nothing left to finish.
    if (lineFailed || lifted_.load()) return std::nullopt;
    return record.Holding();
}

bool StopRule::RecordHolds(const FlashRecord& record, bool lineFailed) const {
    return HeldEntryOf(record, lineFailed).has_value();
}

// A way back holds the stop even after the line failed or the user lifted the hold; those two
// release only the record's part.
bool StopRule::Holds(const FlashRecord& record, bool lineFailed) const {
    return InWayBack() || RecordHolds(record, lineFailed);
}

std::optional<HeldStop> StopRule::Held(const FlashRecord& record, bool lineFailed, int packet,
                                       int packets) const {
    // A way back that gives the reader back: the entry under way, whose flash it left alone.
    std::optional<std::string> from;
    {
        // Copied in a scope of its own because Wait() below takes the same mutex, which a thread
        // must not lock twice.
        const std::lock_guard<std::mutex> lock(mutex_);
        from = givingBack_;
    }
    // Tested before InWayBack(), since giving back happens within a way back and would otherwise
    // be reported as nothing. The lifted flag plays no part here, and the packet counts stay 0.
    if (from && !lineFailed) {
        const std::optional<size_t> index = record.Current();
        const std::optional<ControllerOutcome> entry = index ? record.Entry(*index) : std::nullopt;
        if (!entry) return std::nullopt;
        HeldStop held;
        held.entry = HeldEntry{*index, entry->kind, HeldStep::GivingBack};
        held.wait = Wait();
        held.from = *from;
        return held;
    }
    if (InWayBack()) return std::nullopt;
    const std::optional<HeldEntry> entry = HeldEntryOf(record, lineFailed);
    if (!entry) return std::nullopt;
    HeldStop held;
    held.entry = *entry;
    held.packet = packet;
    held.packets = packets;
    held.wait = Wait();
    return held;
}

void StopRule::WaitBegins(const std::string& what, int64_t boundMs) {
    WaitNotice notice{what, boundMs, zv::os::NowMs()};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waits_.push_back(notice);
    }
    // Called with the mutex released, so the listener may call Wait() itself. The pointer is to a
    // local notice and is good only during the call.
    if (waitListener) waitListener(&notice);
}

void StopRule::WaitEnds() {
    std::optional<WaitNotice> outer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // An end without a beginning changes nothing and the listener is not called.
        if (waits_.empty()) return;
        waits_.pop_back();
        if (!waits_.empty()) outer = waits_.back();
    }
    // A wait within another (a lost answer while an engine installs its image): the outer one
    // goes on and is shown again.
    if (waitListener) waitListener(outer ? &*outer : nullptr);
}

std::optional<WaitNotice> StopRule::Wait() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (waits_.empty()) return std::nullopt;
    return waits_.back();
}

std::string ControllerSpokenName(const std::string& kind) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"BL", "bootloader"},
        {"RFC", "RF controller"},
        {"ACC", "ACC"},
        {"FPGA", "FPGA"},
        {"KB", "keyboard controller"},
        {"WLAN", "WLAN module"},
        {"BC", "barcode engine"},
        {"GPC", "gate people counter"},
        {"LED", "LED controller"},
        {"UPC", "UHF people counter"},
    };
    for (const auto& [short_, spoken] : kNames)
        if (kind == short_) return spoken;
    return "module " + kind;  // a module bank: "Bank 0x60001"
}

std::string WaitText(const WaitNotice& wait) {
    std::string what = wait.what;
    while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
    // Rounded up to whole seconds so that the bound is not understated: 1500 ms gives 2 s, 65000
    // ms gives 65 s.
    const int64_t seconds = (wait.boundMs + 999) / 1000;
    return what + " (up to " + std::to_string(seconds) + " s)";
}

std::string HeldStopStep(const HeldStop& held) {
    const std::string name = ControllerSpokenName(held.entry.kind);
    std::string text = "the " + name;
    // The short kind is added only where the spoken name differs from it: "the bootloader (BL)",
    // but "the ACC" and "the module Bank 0x60001", which already contain it.
    if (name != held.entry.kind && name.rfind("module ", 0) != 0) text += " (" + held.entry.kind + ")";
    switch (held.entry.step) {
        case HeldStep::Writing:
            text += " is being written";
            break;
        case HeldStep::Finishing:
            text += " has its whole image and is writing it";
            break;
        case HeldStep::Restarting:
            text += " is being restarted with its new image";
            break;
        case HeldStep::Ending:
            text += " is finishing its update";
            break;
        case HeldStep::GivingBack:
            text += " is leaving " + held.from;
            break;
    }
    if (held.wait) {
        // A wait under way is told in place of the packet count, even while writing.
        text += ": " + WaitText(*held.wait);
    } else if (held.entry.step == HeldStep::Writing && held.packets > 0) {
        // Packet 5 of 12 leaves "7 to do"; the max keeps the rest at 0 should the count done
        // exceed the total.
        text += ": packet " + std::to_string(held.packet) + " of " + std::to_string(held.packets) + ", " +
                std::to_string(std::max(held.packets - held.packet, 0)) + " to do";
    }
    return text;
}

std::string HeldStopNote(const HeldStop& held, const std::string& then) {
    std::string step = HeldStopStep(held);
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    if (!step.empty()) step[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(step[0])));
    if (held.entry.step == HeldStep::GivingBack)
        return step + ".\nIt is finished first: " + then + " once it runs its firmware again.";
    return step + ".\nIt is finished first: " + then + " once it holds its whole image and runs it.";
}
