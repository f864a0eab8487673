#pragma once
// Loading a named file into a TinyXML document: only a regular file (the open never blocks)
// and only up to a size limit (library/base/file_limits.h).
#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}  // namespace tinyxml2

// 0; ZVDM_XML_ERR_FILE_TOO_LARGE when the file holds more than maxBytes; `failure` when the
// file cannot be opened, is not a regular file, or does not parse.
int LoadTinyXmlFile(tinyxml2::XMLDocument& document, const std::string& path, uint64_t maxBytes, int failure);
