// What a site's files hold as they come from disk: a public key file and a signature file in
// minisign's forms, and the text of a firmware file read as XML reads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_signature.h"
#include "files/xml_content.h"
#include "library/base/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SignaturePublicKey key;
    FileSignature signature;
    std::string why;
    ParsePublicKey(text, key, &why);
    ParseSignature(text, signature, &why);
    std::wstring document = XmlWiden(text);
    NormalizeXmlText(document);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        XmlReference reference;
        ReadXmlReference(text.substr(i), reference);
    }
    return 0;
}
