/*
 * Gathers one evidence object, the signature first, then the held bytes, and judges it by the
 * keys.
 */
#include "files/judged_file.h"

#include "library/base/file_limits.h"

FileSignatureVerdict JudgeHeldFile(const TrustedKeys& keys, const std::string& path, HeldFileBytes& held) {
    FileSignatureEvidence evidence;
    evidence.ReadSignatureOf(path);
    HoldFileBytes(path.c_str(), kMaxFirmwareFileBytes, &evidence, held);
    return JudgeFileSignature(keys, evidence);
}
