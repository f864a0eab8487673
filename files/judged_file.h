#pragma once
// A firmware file judged by its signature before anything parses it.
//
// Where a site trusts a key, the file's bytes are read once, whole, and the signature beside
// it judged over them before a byte of them reaches a parser (the choice of the file's format
// by its head included). A file the site does not trust is refused for that alone, whatever
// else may be wrong with it, and nothing of it is parsed; a file it trusts is parsed from the
// held bytes, never read again, so the bytes parsed (and the images sent from them) are the
// bytes judged, whatever becomes of the file meanwhile.
#include <string>

#include "files/file_signature.h"
#include "files/text_line_reader.h"

// Reads the file at `path` into `held` (at most kMaxFirmwareFileBytes) and judges the bytes by
// the keys, the signature "path.minisig" read first. A file that cannot be held (held.error says
// why) is judged as one not read to its end: refused wherever keys are trusted.
FileSignatureVerdict JudgeHeldFile(const TrustedKeys& keys, const std::string& path, HeldFileBytes& held);
