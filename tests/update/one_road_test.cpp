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

#include <cstdint>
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
    // Looked for in the families only: the engine's headers declare the session's own handles
    // (privately) and the module the session is made over.
    bool familiesOnly = false;
    // Not looked for in the session's own files either, which make the session of its parts.
    bool notInTheSession = false;
};

// Who a file is: a family (a procedure, which gets a session and nothing else), the session's own
// files beside the families (held as a family, but they name the session's parts), a header of the
// engine (which a family includes, so code in it runs as the family's), or one of the engine's own
// files that make the session over the module (kEngineFilesOverTheModule).
enum class Kind : uint8_t { Family, Session, EngineHeader, EngineOverTheModule };

const std::vector<Road>& SideRoads() {
    static const std::vector<Road> roads = {
        {"a function of a port or protocol library", std::regex(R"(\bZV(RLX|COM|USB|TCP)_\w+\s*\()")},
        {"the reader object", std::regex(R"(\bReader\s*\(\s*\))"), true},
        {"the module's reader object", std::regex(R"(\breaderModule_?\b)")},
        {"a host command sent by the reader object", std::regex(R"(\bSendCommand\b)")},
        {"the reader object's port",
         std::regex(R"(\b(Open(Tcp|Usb|Serial)\w*|ClosePort|SetPortHandle|GetPortHandle|GetReaderHandle|)"
                    R"(ReadPortSetting|WritePortSetting|QueryReaderInfo)\s*\()")},
        {"a cast to the reader object", std::regex(R"(\bZVDM_RLXReader(Module)?\b)"), true},
        {"the lookup of the port libraries' functions",
         std::regex(R"(\b(\w*HostServices|LookupFunction)\b)")},
        {"a function found through the dynamic loader",
         std::regex(
             R"(\b(_r_debug|r_debug|_DYNAMIC|link_map|dl_iterate_phdr|dlsym|dlvsym|dlopen|getauxval)\b)")},
        {"a private member made reachable by a define",
         std::regex(R"(#\s*define\s+(private|protected|class)\b)")},
        // (A family's declaration, which the list of families makes, is no road: it names a
        // description of the procedures' own.)
        {"a function or object brought in from outside the engine",
         std::regex(R"(\bextern\b(?!\s+const\s+Family\s+k[\w#]*Family\s*;))")},
        {"the update module the session is made over", std::regex(R"(\bmodule_\s*(\.|->))")},
        // The session holds its parts out of a procedure's reach; a cast to them (a C-style cast
        // passes over a private base) would hand a procedure what no procedure uses.
        {"the session's parts",
         std::regex(R"(\b(SessionParts|ReaderRoad|BootloaderTerminal|ProcedureTexts|RecordSelection)\b)"),
         true, true},
    };
    return roads;
}

// Headers no family or engine header includes, by whatever path: the port and protocol libraries,
// the reader object, the update module and the interface the session reaches it by (run_host.h),
// the run's record of outcomes (whose public fields a procedure would write by no symbol), the
// dynamic loader.
const std::regex& ForbiddenInclude() {
    static const std::regex include(
        R"re(#\s*include\s*[<"]([^">]*/)?(zv(rlx|com|usb|tcp)|rlx_reader_module|zvdm_base|fwupd_module|)re"
        R"re(run_host|fwupd_main_dialog|flash_record|dlfcn|link)\.h[">])re");
    return include;
}

// An include line that names no file (`#include SOME_MACRO`): what it opens is known only to the
// preprocessor, so no scan of the sources can judge it (the check of the objects' headers does).
const std::regex& ComputedInclude() {
    static const std::regex include(R"re(#\s*include\s*[^\s"<])re");
    return include;
}

// An include a procedure's file does not make: a header by a relative path (out of its folder by
// any name), or a part of the session (the engine's alone; a procedure has the session).
const std::regex& IncludeBeyondTheFolder() {
    static const std::regex include(R"re(#\s*include\s*[<"](\.\.?/|update/procedures/session/))re");
    return include;
}

// The session's declaration names the run it is made over, in these two lines and nowhere else.
std::string WithoutTheSessionsMaker(std::string code) {
    for (const char* line : {"class RunHost;", "explicit TransferSession(RunHost& host);"}) {
        const size_t at = code.find(line);
        if (at != std::string::npos) code.erase(at, std::string(line).size());
    }
    return code;
}

// The side roads `source` takes, by name (empty when it has none).
std::vector<std::string> SideRoadsIn(const std::string& source, Kind kind = Kind::Family) {
    std::vector<std::string> found;
    if (kind == Kind::EngineOverTheModule) return found;
    const std::string code =
        kind == Kind::Session ? WithoutTheSessionsMaker(CodeOnly(source)) : CodeOnly(source);
    for (const Road& road : SideRoads()) {
        const bool family = kind == Kind::Family || (kind == Kind::Session && !road.notInTheSession);
        if (road.familiesOnly && !family) continue;
        std::smatch match;
        if (std::regex_search(code, match, road.pattern))
            found.push_back(std::string(road.name) + ": " + match.str());
    }
    // A procedure never names the update module, nor the interface the session reaches it by: it has
    // its session. The engine's headers name that interface as what the session is made over, and
    // only that.
    static const std::regex module(R"(\b(ZVDM_(FwUpdModule|FwUpdBase|XMLBase)|RunHost)\b)");
    std::smatch match;
    if ((kind == Kind::Family || kind == Kind::Session) && std::regex_search(code, match, module))
        found.push_back("the update module: " + match.str());
    if (std::regex_search(source, match, ForbiddenInclude()))
        found.push_back("a library header: " + match.str());
    if (std::regex_search(code, match, ComputedInclude()))
        found.push_back("an include by a computed name: " + match.str());
    if ((kind == Kind::Family || kind == Kind::Session) &&
        std::regex_search(source, match, IncludeBeyondTheFolder()))
        found.push_back("a header beyond the procedures' folder: " + match.str());
    return found;
}

// The engine's files that make the session over the update module and the reader object: only they
// may include their headers, call the port libraries and reach the module's fields. A new file of the
// engine that would do so is added here on purpose.
constexpr const char* kEngineFilesOverTheModule[] = {
    "bootloader_terminal.cpp", "procedure_texts.cpp",  "reader_wait.cpp",
    "reader_road.cpp",         "reader_road_port.cpp", "reader_road_requests.cpp",
};

// The files beside the families that make the session of its parts.
constexpr const char* kSessionFiles[] = {"transfer_session.h", "transfer_session.cpp"};

Kind KindOf(const fs::path& file, bool inSession) {
    if (!inSession) {
        for (const char* name : kSessionFiles)
            if (file.filename() == name) return Kind::Session;
        return Kind::Family;
    }
    if (file.extension() == ".h") return Kind::EngineHeader;
    for (const char* name : kEngineFilesOverTheModule)
        if (file.filename() == name) return Kind::EngineOverTheModule;
    return Kind::EngineHeader;  // a file of the engine that does not make the session: held as a header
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
        // Ways around the session a review took, each with nothing to start from now: a private
        // member made public by a define, the module's header by a relative path, the module's
        // pointer in a void*, an extern function pointer, a lookup through the loader's debug
        // list, the module's fields, the port libraries' lookup called virtually.
        {"#define private public\n#include \"update/procedures/transfer_session.h\"", true},
        {"#include \"../fwupd_module.h\"\nint x;", true},
        {"#include \"../../library/reader/rlx_reader_module.h\"\nint x;", true},
        {"int P(void* m) { return static_cast<ZVDM_FwUpdModule*>(m)->GetLastError(); }", true},
        {"extern int (*gSend)(const uint8_t*, int);\nint P() { return gSend(nullptr, 0); }", true},
        {"auto* map = _r_debug.r_map;", true},
        {"int P(ZVDM_FwUpdModule& m) { m.checkWithoutWrites = true; return 0; }", true},
        {"s.module_.factoryDefaultsNote = 1;", true},
        {"auto* f = host.LookupFunction(\"ZVCOM_Transceive\");", true},
        {"ZVDM_HostServices& host = *h;", true},
        {"auto& parts = (SessionParts&)s;\nparts.road.SearchBaudRate();", true},
        {"ReaderRoad& road = *reinterpret_cast<ReaderRoad*>(&s);", true},
        // The session taken apart by its types, and headers reached by a name no include line
        // shows: the compiler and the check of the objects' headers refuse them too (the
        // OneRoadTypes and OneRoadIncludes tests); the scan names the line.
        {"auto& parts = *reinterpret_cast<std::unique_ptr<SessionParts>*>(&s);", true},
        {"static_cast<ProcedureTexts::RunSink&>(sink).Log(text, true);", true},
        {"#define PARTS \"update/procedures/session/session_parts.h\"\n#include PARTS", true},
        {"#define H(n) <update/n.h>\n#include H(fwupd_module)", true},
        {"#include \"update/procedures/session/procedure_texts.h\"", true},
        {"#include \"../record_set_check.h\"", true},
        {"#include \"./session/reader_road.h\"", true},
        {"#include \"update/procedures/transfer_session.h\"\n#include <vector>", false},
        {"s.Query(0x74);", false},
        {"// ZVRLX_SendTransparent(handle, frame) is the session's\ns.Command(0x63);", false},
        {"s.Say(\"Reader() answered\").ToProgress();", false},
        {"if (rc == ZVRLX_ERR_TIMEOUT) return;", false},
        {"const ReaderInfo& info = s.ReaderInformation();", false},
        {"s.NoteFactoryDefaults(true);", false},
        {"extern const Family kAccFamily;", false},
        {"extern const Family kAccFamily;\nextern const Family* gAny;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!SideRoadsIn(c.code).empty(), c.sideRoad);
    }
    // The engine's headers name the module the session is made over, and reach nothing of it.
    EXPECT_TRUE(
        SideRoadsIn("class ZVDM_FwUpdModule;\nexplicit ReaderRoad(ZVDM_FwUpdModule& m);", Kind::EngineHeader)
            .empty());
    EXPECT_FALSE(SideRoadsIn("inline int Sneak(ReaderRoad& r) { return r.module_.GetLastError(); }",
                             Kind::EngineHeader)
                     .empty());
    EXPECT_FALSE(SideRoadsIn("#include \"../../fwupd_module.h\"", Kind::EngineHeader).empty());
    EXPECT_FALSE(
        SideRoadsIn("#include \"update/procedures/session/run_host.h\"", Kind::EngineHeader).empty());
    // The session's own files name its parts' type, and are held as a family in all else: the
    // run is named only where the session is made over it, and the module nowhere.
    EXPECT_TRUE(SideRoadsIn("std::unique_ptr<SessionParts> parts_;", Kind::Session).empty());
    EXPECT_TRUE(
        SideRoadsIn("class RunHost;\nexplicit TransferSession(RunHost& host);", Kind::Session).empty());
    EXPECT_FALSE(SideRoadsIn("int P(ZVDM_FwUpdModule& m);", Kind::Session).empty());
    EXPECT_FALSE(SideRoadsIn("int P(RunHost& run);", Kind::Session).empty());
    EXPECT_FALSE(
        SideRoadsIn("#include \"update/procedures/session/session_parts.h\"", Kind::Session).empty());
}

TEST(OneRoad, TheProceduresReachTheReaderOnlyThroughTheirSession) {
    const char* root = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "ZV_SOURCE_DIR names the source tree";
    const fs::path folder = fs::path(root) / "update" / "procedures";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // Every file of the families, and every file of the engine (session/): a helper there runs as
    // the procedure that calls it.
    int procedures = 0;
    int engine = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path file = entry.path();
        if (file.extension() != ".cpp" && file.extension() != ".h") continue;
        const bool inSession = file.parent_path().filename() == "session";
        ++(inSession ? engine : procedures);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& road : SideRoadsIn(text.str(), KindOf(file, inSession)))
            ADD_FAILURE() << fs::relative(file, folder).string() << " reaches the reader by " << road
                          << " (send it through its TransferSession)";
    }
    EXPECT_GE(procedures, 10) << "the procedures' sources were not found in " << folder;
    EXPECT_GE(engine, 5) << "the engine's sources were not found in " << folder / "session";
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
