// Answers of the reader-information query (0x66) and the diagnostic query (0x6E) through the
// reader's own decoders, as its command handling hands them over, then the peripheral
// devices and the reader-information report built from what was decoded. Whatever a reader
// sends ends in a result code: no crash, no read past the answer (it lies in a heap block of
// exactly its length).
//
// Input: reader-information mode, diagnostic mode, then the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t infoMode = data[0];
    const uint8_t diagnosticMode = data[1];
    const std::vector<uint8_t> answer(data + 2, data + size);
    const int length = static_cast<int>(answer.size());
    static const uint8_t kNothing = 0;
    const uint8_t* bytes = answer.empty() ? &kNothing : answer.data();

    ZVDM_RLXReader reader;
    // As the command handling does: a single mode leaves its 30 data bytes and a zero byte in
    // the answer area of bank 10 (mode 0x00 also its first 16 bytes in block 5), where the
    // report of that mode reads them.
    if (infoMode != 0xFF && length >= 30) {
        uint8_t area[31] = {};
        std::copy(bytes, bytes + 30, area);
        if (infoMode == 0x00) reader.SetBytes(ZVDM_AID_RFC_INFO, area, 16);
        reader.SetBytes(ZVDM_AID_READER_INFO_ANSWER, area, 31);
    }
    if (reader.DecodeReaderInfo(infoMode, bytes, length) == 0) {
        reader.UpdatePeripheralDevices();
        ZvdmRlxReport_ReaderInfo report(&reader);
        std::string text;
        report.BuildReport(0xFF, text);
        report.BuildReport(infoMode, text);
    }

    DiagnosticInfo record;
    record.Clear();
    reader.DecodeDiagnostic(diagnosticMode, bytes, length, record);
    return 0;
}
