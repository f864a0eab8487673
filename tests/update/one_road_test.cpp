// The procedures reach the reader one way: through their TransferSession, whose road lives in
// update/procedures/session/. What every frame must obey (the look at the cancel before it, a cut
// or lost answer taken for a frame that went out, reads answered whole, the login when the reader
// asks for its key) is written there once; a procedure that called the reader object or a port
// library itself would go around all of it.
//
// The build refuses such a procedure: the procedures' objects are read before the update module
// links, and a symbol of the reader object, the module or a port library in them fails the build
// (cmake/ZvOneRoadCheck.cmake; its own cases are the OneRoadCheck tests). This scan of the
// sources is the cheap early word with the line to look at, and it sees what leaves no symbol: a
// port library's header included, a call in code that the optimiser dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The text without comments and string literals, so that a comment naming a library function
// (or a message text) is not taken for a call.
std::string CodeOnly(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i++];
            while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
            ++i;
            out += "\"\"";
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct Road {
    const char* name;
    std::regex pattern;
};

const std::vector<Road>& SideRoads() {
    static const std::vector<Road> roads = {
        {"a function of a port or protocol library", std::regex(R"(\bZV(RLX|COM|USB|TCP)_\w+\s*\()")},
        {"the reader object", std::regex(R"(\bReader\s*\(\s*\))")},
        {"the module's reader object", std::regex(R"(\breaderModule\b)")},
        {"a host command sent by the reader object", std::regex(R"(\bSendCommand\b)")},
        {"the reader object's port",
         std::regex(R"(\b(Open(Tcp|Usb|Serial)\w*|ClosePort|SetPortHandle|GetPortHandle|GetReaderHandle|)"
                    R"(ReadPortSetting|WritePortSetting|QueryReaderInfo)\s*\()")},
        {"a cast to the reader object", std::regex(R"(\bZVDM_RLXReader(Module)?\b)")},
    };
    return roads;
}

// The side roads `code` takes, by name (empty when it has none).
std::vector<std::string> SideRoadsIn(const std::string& source) {
    const std::string code = CodeOnly(source);
    std::vector<std::string> found;
    for (const Road& road : SideRoads()) {
        std::smatch match;
        if (std::regex_search(code, match, road.pattern))
            found.push_back(std::string(road.name) + ": " + match.str());
    }
    // The library headers themselves, included (a define or a type could still lead there), and
    // the module's and the record's, whose public fields a procedure would write by no symbol.
    static const std::regex include(
        R"re(#include\s+"(platform/zv(rlx|com|usb|tcp)\.h|library/reader/rlx_reader_module\.h|)re"
        R"re(update/fwupd_module\.h|update/flash_record\.h)")re");
    std::smatch match;
    if (std::regex_search(source, match, include)) found.push_back("a library header: " + match.str());
    return found;
}

TEST(OneRoad, TheCheckFindsEachSideRoad) {
    struct Case {
        const char* code;
        bool sideRoad;
    };
    const Case cases[] = {
        {"s.Reader().SendCommand(0x80);", true},
        {"ZVDM_RLXReaderModule& reader = s.Reader();", true},
        {"ZVUSB_OpenDevice(id);", true},
        {"const int rc = ZVRLX_0x66_ReaderInfo(h, b, 9, info, 32, &n);", true},
        {"module->readerModule->ClosePort();", true},
        {"reader.WritePortSetting(\"Timeout\", 5000);", true},
        {"#include \"platform/zvcom.h\"\nint x;", true},
        {"#include \"update/fwupd_module.h\"\nint x;", true},
        {"#include \"update/flash_record.h\"\nint x;", true},
        {"auto& r = static_cast<ZVDM_RLXReaderModule&>(s.Store());", true},
        {"s.Query(0x74);", false},
        {"// ZVRLX_SendTransparent(handle, frame) is the session's\ns.Command(0x63);", false},
        {"s.Say(\"Reader() answered\").P();", false},
        {"if (rc == ZVRLX_ERR_TIMEOUT) return;", false},
        {"const ReaderInfo& info = s.ReaderInformation();", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!SideRoadsIn(c.code).empty(), c.sideRoad);
    }
}

TEST(OneRoad, TheProceduresReachTheReaderOnlyThroughTheirSession) {
    const char* root = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "ZV_SOURCE_DIR names the source tree";
    const fs::path folder = fs::path(root) / "update" / "procedures";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // Every file of the folder: the road is in session/, which this does not read.
    int procedures = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path file = entry.path();
        if (file.extension() != ".cpp" && file.extension() != ".h") continue;
        ++procedures;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& road : SideRoadsIn(text.str()))
            ADD_FAILURE() << file.filename().string() << " reaches the reader by " << road
                          << " (send it through its TransferSession)";
    }
    EXPECT_GE(procedures, 10) << "the procedures' sources were not found in " << folder;
}

// The file check asks the reader too (a type-60 reader's configuration block, read and written
// back): it sends only through a session, which looks at the run's cancel, logs in when the
// reader asks and keeps the line in step. It may know the reader object's type, name and port.
TEST(OneRoad, TheFileCheckSendsOnlyThroughASession) {
    const char* root = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "ZV_SOURCE_DIR names the source tree";
    const fs::path file = fs::path(root) / "update" / "file_check.cpp";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = CodeOnly(text.str());
    static const std::regex sends(
        R"(\b(SendCommand|QueryReaderInfo|DetectBaudRate|ZV(RLX|COM|USB|TCP)_\w+)\s*\()");
    std::smatch match;
    EXPECT_FALSE(std::regex_search(code, match, sends)) << "the file check sends by " << match.str();
    EXPECT_NE(code.find("TransferSession"), std::string::npos);
}

}  // namespace
