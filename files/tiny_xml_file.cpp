/*
 * Reads a regular file into a tinyxml2 document over a single stream, refusing one that is too
 * large before any of it is parsed.
 */
#include "files/tiny_xml_file.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <cstdio>

#include "library/base/errors.h"
#include "platform/os/files.h"

int LoadTinyXmlFile(tinyxml2::XMLDocument& document, const std::string& path, uint64_t maxBytes,
                    int failure) {
    std::FILE* file = zv::os::OpenRegularFileStream(path, "rb");
    if (file == nullptr) return failure;
    // The size of the file opened, not of whatever the name points at by now.
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0) {
        std::fclose(file);
        return failure;
    }
    // A file of exactly maxBytes is still accepted.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        std::fclose(file);
        return ZVDM_XML_ERR_FILE_TOO_LARGE;
    }
    // LoadFile leaves a stream it was handed open, so the stream is closed here whether or not the
    // text parsed.
    const tinyxml2::XMLError loaded = document.LoadFile(file);
    std::fclose(file);
    return loaded == tinyxml2::XML_SUCCESS ? 0 : failure;
}
