/*
 * Lays a TransferRequest out as frame bytes, its length checked before any are written, and tells
 * a cancelled exchange from other replies.
 */
#include "update/procedures/transfer_frame.h"

#include "library/base/errors.h"
#include "update/update_errors.h"

int BuildTransferFrame(uint8_t busAddress, const TransferRequest& request, std::vector<uint8_t>& frame) {
    size_t header = 10;
    if (request.form == FrameForm::Function) header = 7;
    if (request.form == FrameForm::WithFlags) header = 8;
    if (request.form != FrameForm::Full && !request.data.empty()) return ZVDM_ERR_PARAMETER;
    // Counts the two check bytes, which are not appended here: 256 data bytes in a full frame give
    // 268 (01 0C), and 266 is returned.
    const size_t length = header + request.data.size() + 2;
    if (length > kMaxTransferFrame) return ZVDM_ERR_BUFFER_LENGTH;

    // Both refusals come earlier, so a failed call leaves the caller's frame untouched.
    frame.clear();
    frame.reserve(length);
    frame.push_back(0x02);
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(static_cast<uint8_t>(length));
    frame.push_back(busAddress);
    frame.push_back(kFirmwareTransferCommand);
    frame.push_back(request.target);
    frame.push_back(request.function);
    if (request.form != FrameForm::Function) frame.push_back(request.flags);
    if (request.form == FrameForm::Full) {
        frame.push_back(static_cast<uint8_t>(request.parameter >> 8));
        frame.push_back(static_cast<uint8_t>(request.parameter));
        frame.insert(frame.end(), request.data.begin(), request.data.end());
    }
    return static_cast<int>(frame.size());
}

// Step and Activate ask this before judging a reply, so a cancel does not set the step's failure
// code.
bool TransferReply::Cancelled() const {
    return error == UPD_ERR_CANCELED;
}
