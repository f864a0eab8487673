// Binding of the serial, USB and TCP libraries: id ranges, lazy loading, caching,
// retry after a failed load, release on destruction, and the platform probe.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "library/base/zvdm_base.h"

namespace {

// Host services that record what the binding asks for.
class FakeHost : public ZVDM_HostServices {
  public:
    std::map<std::string, bool> available;  // file name -> loadable
    // Names for which LookupFunction returns null, as if the library did not export them.
    std::vector<std::string> missingFunctions;
    std::vector<std::string> loads;
    std::vector<std::string> lookups;
    // Filled when a ZVDM_Base is destroyed, so the host has to outlive the base object. The tests
    // declare the host first and check this list after the inner block has ended.
    std::vector<void*> releases;
    bool hasVersion = false;
    ZVDM_OsVersionRecord version;

    // The request is logged before its outcome is known, so loads counts failed attempts as well.
    // A name that is not in available fails to load.
    void* LoadLibrary(const std::string& fileName) override {
        loads.push_back(fileName);
        auto it = available.find(fileName);
        if (it == available.end() || !it->second) return nullptr;
        return HandleOf(fileName);
    }
    // Each lookup is logged, found or not, which lets the tests see whether an entry point came
    // from the cache or was asked for again.
    void* LookupFunction(void* library, const char* name) override {
        lookups.push_back(name);
        for (const auto& m : missingFunctions)
            if (m == name) return nullptr;
        // A distinct address per (library, name): the library's handle plus the name's index.
        auto [it, inserted] = symbols_.try_emplace(name, symbols_.size() + 1);
        // Handles lie 0x10000 apart and name indexes start at 1: handle 0x20000 with index 3 gives
        // 0x20003. The result is distinct and not null, but it points to no code and must not be
        // called.
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(library) + it->second);
    }
    void ReleaseLibrary(void* library) override { releases.push_back(library); }
    // Without a version the record stays untouched and the answer is false, as on a system that
    // has none to report.
    bool QueryOsVersion(ZVDM_OsVersionRecord& record) override {
        if (hasVersion) record = version;
        return hasVersion;
    }
    // A file name keeps its handle once given: the first gets 0x10000, the next 0x20000. The tests
    // can therefore call this later to learn which handle the binding received.
    void* HandleOf(const std::string& fileName) {
        auto [it, inserted] = handles_.try_emplace(fileName, 0x10000 * (handles_.size() + 1));
        return reinterpret_cast<void*>(it->second);
    }

  private:
    std::map<std::string, uintptr_t> handles_;
    // One index per name, shared by all libraries; the library's handle keeps the addresses apart.
    std::map<std::string, uintptr_t> symbols_;
};

struct LookupCase {
    ZVDM_Base::PortLibrary library;
    unsigned id;
    const char* exportedName;  // null: the id yields no function
    bool loads;                // whether the request loads the library
};

// Three outcomes are told apart. An id with a function loads the library and looks up one name; an
// id in range without a function loads the library but looks up nothing; an id outside the range
// does neither. The range belongs to the getter, not to the id alone: 1100 is refused for serial
// although it is a USB id.
TEST(PortBinding, IdsMapToExportedNamesWithinEachLibrarysRange) {
    const LookupCase cases[] = {
        {ZVDM_Base::PORT_LIB_SERIAL, 1000, "ZVCOM_GetDLLVersion", true},
        {ZVDM_Base::PORT_LIB_SERIAL, 1020, "ZVCOM_OpenPort", true},
        {ZVDM_Base::PORT_LIB_SERIAL, 1032, "ZVCOM_Receive", true},
        {ZVDM_Base::PORT_LIB_SERIAL, 1004, nullptr, true},  // in range, no function
        {ZVDM_Base::PORT_LIB_SERIAL, 1099, nullptr, true},
        {ZVDM_Base::PORT_LIB_SERIAL, 1100, nullptr, false},  // outside the serial range
        {ZVDM_Base::PORT_LIB_SERIAL, 999, nullptr, false},
        {ZVDM_Base::PORT_LIB_USB, 1110, "ZVUSB_Scan", true},
        {ZVDM_Base::PORT_LIB_USB, 1132, "ZVUSB_IsDevicePresent", true},
        {ZVDM_Base::PORT_LIB_USB, 1142, "ZVUSB_Receive", true},
        {ZVDM_Base::PORT_LIB_USB, 1104, nullptr, true},
        {ZVDM_Base::PORT_LIB_USB, 1020, nullptr, false},
        {ZVDM_Base::PORT_LIB_TCP, 1221, "ZVTCP_Connect", true},
        {ZVDM_Base::PORT_LIB_TCP, 1222, "ZVTCP_DisConnect", true},
        {ZVDM_Base::PORT_LIB_TCP, 1203, nullptr, true},
        {ZVDM_Base::PORT_LIB_TCP, 1300, nullptr, false},
    };
    for (const LookupCase& c : cases) {
        // A fresh host and base for each case, so the logs hold only what this one id caused.
        FakeHost host;
        const std::string file = ZVDM_Base::DefaultPortLibFileName(c.library);
        host.available[file] = true;
        ZVDM_Base base(&host);
        // Each library has its own getter, so the case's library decides which one receives the
        // id.
        void* fn = c.library == ZVDM_Base::PORT_LIB_SERIAL ? base.GetComLibFunction(c.id)
                   : c.library == ZVDM_Base::PORT_LIB_USB  ? base.GetUsbLibFunction(c.id)
                                                           : base.GetTcpLibFunction(c.id);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fn != nullptr, c.exportedName != nullptr);
        EXPECT_EQ(host.loads, c.loads ? std::vector<std::string>{file} : std::vector<std::string>{});
        EXPECT_EQ(host.lookups,
                  c.exportedName ? std::vector<std::string>{c.exportedName} : std::vector<std::string>{});
        EXPECT_EQ(base.IsPortLibLoaded(c.library), c.loads);
    }
    EXPECT_STREQ(ZVDM_Base::DefaultPortLibFileName(ZVDM_Base::PORT_LIB_SERIAL), "libzvcom.so");
    EXPECT_STREQ(ZVDM_Base::DefaultPortLibFileName(ZVDM_Base::PORT_LIB_USB), "libzvusb.so");
    EXPECT_STREQ(ZVDM_Base::DefaultPortLibFileName(ZVDM_Base::PORT_LIB_TCP), "libzvtcp.so");
}

TEST(PortBinding, EntryPointsAreCachedAndTheLibraryLoadedOnce) {
    FakeHost host;
    host.available["libzvcom.so"] = true;
    host.missingFunctions = {"ZVCOM_DetectPort"};
    std::vector<void*> released;
    {
        // The inner block ends the base's life before the release check below it.
        ZVDM_Base base(&host);
        void* first = base.GetComLibFunction(FN_ZVCOM_OpenPort);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_OpenPort), first);
        EXPECT_NE(base.GetComLibFunction(FN_ZVCOM_ClosePort), first);
        // A function the library lacks is looked for again on the next request.
        EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_DetectPort), nullptr);
        // The failed lookup is not cached, so ZVCOM_DetectPort appears twice in the log, while
        // ZVCOM_OpenPort, also requested twice, appears once.
        EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_DetectPort), nullptr);
        EXPECT_EQ(host.loads.size(), 1u);
        EXPECT_EQ(host.lookups, (std::vector<std::string>{"ZVCOM_OpenPort", "ZVCOM_ClosePort",
                                                          "ZVCOM_DetectPort", "ZVCOM_DetectPort"}));
        // The file name can be changed only before the library is loaded; afterwards the call is
        // refused with -106.
        EXPECT_EQ(base.SetPortLibFileName(ZVDM_Base::PORT_LIB_SERIAL, "other.so"), -106);  // already loaded
        EXPECT_TRUE(host.releases.empty());
    }
    // One release per successful load.
    EXPECT_EQ(host.releases, std::vector<void*>{host.HandleOf("libzvcom.so")});
}

// Failure to load is not remembered: three requests make three attempts, and the fourth succeeds
// once the file is available. Only that success yields a handle, so there is one release for four
// loads.
TEST(PortBinding, AMissingLibraryIsTriedAgainOnEveryRequest) {
    FakeHost host;  // nothing loadable
    {
        ZVDM_Base base(&host);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_OpenPort), nullptr);
        EXPECT_EQ(host.loads.size(), 3u);
        EXPECT_TRUE(host.lookups.empty());
        EXPECT_FALSE(base.IsPortLibLoaded(ZVDM_Base::PORT_LIB_SERIAL));
        // Once it appears, the next request binds it.
        host.available["libzvcom.so"] = true;
        EXPECT_NE(base.GetComLibFunction(FN_ZVCOM_OpenPort), nullptr);
        EXPECT_EQ(host.loads.size(), 4u);
    }
    EXPECT_EQ(host.releases.size(), 1u);
}

TEST(PortBinding, FileNameOverrideAndIndependentLibraries) {
    FakeHost host;
    host.available["libzvtcp-test.so"] = true;
    host.available["libzvusb.so"] = true;
    {
        ZVDM_Base base(&host);
        // The override has to come before the first request for this library, since that request
        // loads it.
        EXPECT_EQ(base.SetPortLibFileName(ZVDM_Base::PORT_LIB_TCP, "libzvtcp-test.so"), 0);
        EXPECT_NE(base.GetTcpLibFunction(FN_ZVTCP_Connect), nullptr);
        EXPECT_NE(base.GetUsbLibFunction(FN_ZVUSB_OpenDevice), nullptr);
        EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_OpenPort), nullptr);
        // Libraries load in the order they are first requested, and one that fails does not affect
        // the others. Serial is missing here, so three attempts lead to two releases.
        EXPECT_EQ(host.loads, (std::vector<std::string>{"libzvtcp-test.so", "libzvusb.so", "libzvcom.so"}));
    }
    EXPECT_EQ(host.releases.size(), 2u);
}

TEST(PlatformProbe, MapsTheVersionRecord) {
    struct Case {
        uint32_t platformId;
        uint32_t major;
        uint32_t minor;
        int expected;
    };
    // For platform 1 the minor version decides: up to 9 gives 1, 10 to 89 gives 2, and 90 gives 3.
    // For platform 2 the major version decides: 3 and 4 give 4, while 5 and 6 give 5. Platform 3
    // gives 6, and the platform ids 0 and 7 give 0.
    for (const Case& c : {Case{1, 4, 0, 1}, Case{1, 4, 9, 1}, Case{1, 4, 10, 2}, Case{1, 4, 89, 2},
                          Case{1, 4, 90, 3}, Case{2, 3, 51, 4}, Case{2, 4, 0, 4}, Case{2, 5, 0, 5},
                          Case{2, 6, 1, 5}, Case{3, 4, 2, 6}, Case{0, 3, 1, 0}, Case{7, 5, 0, 0}}) {
        ZVDM_OsVersionRecord record;
        record.platformId = c.platformId;
        record.majorVersion = c.major;
        record.minorVersion = c.minor;
        EXPECT_EQ(MapOsPlatform(record), c.expected) << c.platformId << " " << c.major << "." << c.minor;
    }
}

// The platform code is 0 until a load is attempted. As nothing is loadable here, each request
// attempts a load and probes again, so the second version record replaces the first result.
TEST(PlatformProbe, RunsBeforeEachLoadAttempt) {
    FakeHost host;
    host.hasVersion = true;
    host.version.platformId = ZVDM_OsVersionRecord::kPlatform9x;
    host.version.minorVersion = 10;
    ZVDM_Base base(&host);
    EXPECT_EQ(base.GetOsPlatform(), 0);
    EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_OpenPort), nullptr);  // load fails, probe ran
    EXPECT_EQ(base.GetOsPlatform(), 2);
    // The minor version stays at 10 from before; for this platform the major version 6 alone leads
    // to 5.
    host.version.platformId = ZVDM_OsVersionRecord::kPlatformNT;
    host.version.majorVersion = 6;
    EXPECT_EQ(base.GetComLibFunction(FN_ZVCOM_OpenPort), nullptr);
    EXPECT_EQ(base.GetOsPlatform(), 5);

    ZVDM_Base onThisSystem;  // no version record here: the code stays 0
    onThisSystem.DetectOsPlatform();
    EXPECT_EQ(onThisSystem.GetOsPlatform(), 0);
}

TEST(LastError, StoreLastErrorReturnsWhatItWasGiven) {
    ZVDM_Base base;
    EXPECT_EQ(base.GetStoredLastError(), 0);
    // Success and positive values are stored like errors, so a 0 overwrites an earlier error code.
    for (int code : {-121, 0, 5, -4000, 1}) {
        EXPECT_EQ(base.StoreLastError(code), code);
        EXPECT_EQ(base.GetStoredLastError(), code);
    }
}

}  // namespace
