// The reader master database as it comes from disk, read as the maker's database and as a
// vendor's, and as a parameter description. Whatever a read loads, the writer either refuses
// it or writes a file that its own reader accepts with the same key: anything else aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/master_db.h"
#include "fuzz/input_file.h"
#include "library/base/errors.h"

namespace {

const MasterDbFileKey kKey = {1, 2, 3, 4, 5, 6, 7, 8};

using zv::fuzz::Folder;

void ReadAndRewrite(const std::string& input, const std::string& vendor) {
    ZVRD_XmlParser_ReaderMasterDatabase db;
    const int read = db.ReadFile(input, vendor, "", kKey);
    if (read != 0 && read != ZVDM_ERR_FILE_CHECKSUM) return;
    const std::string output = Folder() + "/output.xml";
    if (db.WriteFile(output, vendor, "", kKey) != 0) return;
    ZVRD_XmlParser_ReaderMasterDatabase back;
    if (back.ReadFile(output, vendor, "", kKey) != 0) std::abort();
    if (back.ReaderEntryMap.size() != db.ReaderEntryMap.size()) std::abort();
    if (back.fileHeader.checksum != db.fileHeader.checksum) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = Folder() + "/input.xml";
    if (!zv::fuzz::WriteInput(input, data, size)) return 0;

    ReadAndRewrite(input, "");
    ReadAndRewrite(input, "Acme");

    // The same bytes as a parameter description under the root element.
    ZVRD_XmlParser_ReaderMasterDatabase db;
    std::wstring text(size, L'\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<wchar_t>(data[i]);
    if (db.Reader().SetDocumentText(text) == 0) {
        if (ZVDM_XmlItem* root = db.FindNestedItem(L"parameter", 0, false)) {
            GuiControlDescription gui;
            ParameterDescription parameter;
            parameter.gui = &gui;
            db.Reader().ReadParameter(parameter, root, 1);
            db.AddChild(nullptr, root);
        }
    }
    return 0;
}
