// The binding against the real serial, USB and TCP libraries of the program's library
// folder: every function of the three is found by its exported name and callable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "library/base/zvdm_base.h"
#include "platform/zvcom.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"

namespace {

// The ids that have a function, per library. The gaps are ids inside the range without one, such
// as 1004. A function added to a library is checked only once its id is listed here.
constexpr unsigned kSerialIds[] = {1000, 1001, 1002, 1003, 1010, 1011, 1020, 1021,
                                   1022, 1023, 1024, 1025, 1026, 1030, 1031, 1032};
constexpr unsigned kUsbIds[] = {1100, 1101, 1102, 1103, 1110, 1111, 1112, 1113, 1114, 1120, 1121,
                                1130, 1131, 1132, 1133, 1134, 1135, 1136, 1140, 1141, 1142};
constexpr unsigned kTcpIds[] = {1200, 1201, 1202, 1210, 1211, 1220, 1221, 1222,
                                1223, 1224, 1225, 1226, 1227, 1230, 1231, 1232};

TEST(PortLibraries, EveryFunctionIsBoundFromTheProgramLibraryFolder) {
    // Built without host services of its own, the object uses the default ones, so the real
    // library files must be in place for this test.
    ZVDM_Base base;
    for (unsigned id : kSerialIds) EXPECT_NE(base.GetComLibFunction(id), nullptr) << id;
    for (unsigned id : kUsbIds) EXPECT_NE(base.GetUsbLibFunction(id), nullptr) << id;
    for (unsigned id : kTcpIds) EXPECT_NE(base.GetTcpLibFunction(id), nullptr) << id;
    EXPECT_EQ(base.GetComLibFunction(1004), nullptr);
    // The probe has run with the loads above, but there is no version record on this system, so
    // the code remains 0.
    EXPECT_EQ(base.GetOsPlatform(), 0);
}

TEST(PortLibraries, BoundFunctionsAreTheLibrariesOwnAndCallable) {
    using VersionFn = decltype(&ZVCOM_GetDLLVersion);
    using ErrorTextFn = decltype(&ZVCOM_GetErrorText);
    // The loop below calls all three version functions through one pointer type. That is valid
    // only while their signatures match, so a change to one of them stops the build here instead
    // of causing a wrong call.
    static_assert(std::is_same_v<VersionFn, decltype(&ZVUSB_GetDLLVersion)>);
    static_assert(std::is_same_v<VersionFn, decltype(&ZVTCP_GetDLLVersion)>);

    ZVDM_Base first;
    struct Lib {
        void* version;
        const char* name;
    };
    const Lib libs[] = {{first.GetComLibFunction(FN_ZVCOM_GetDLLVersion), "serial"},
                        {first.GetUsbLibFunction(FN_ZVUSB_GetDLLVersion), "USB"},
                        {first.GetTcpLibFunction(FN_ZVTCP_GetDLLVersion), "TCP"}};
    for (const Lib& lib : libs) {
        // ASSERT rather than EXPECT, because the next step calls through this pointer.
        ASSERT_NE(lib.version, nullptr) << lib.name;
        char text[64];
        // Filled with 'x' so that the terminator must come from the library; the length check
        // below requires it to lie within the 64 bytes.
        std::memset(text, 'x', sizeof text);
        EXPECT_GE(reinterpret_cast<VersionFn>(lib.version)(text, sizeof text), 0) << lib.name;
        EXPECT_GT(std::strlen(text), 0u) << lib.name;
        EXPECT_LT(std::strlen(text), sizeof text) << lib.name;
    }

    // A second reader object reaches the same loaded copy; releasing one keeps the other.
    void* openPort = first.GetComLibFunction(FN_ZVCOM_OpenPort);
    {
        // The second object is destroyed at the end of this block, and the calls through first
        // that follow show that its library is still loaded.
        ZVDM_Base second;
        EXPECT_EQ(second.GetComLibFunction(FN_ZVCOM_OpenPort), openPort);
    }
    auto errorText = reinterpret_cast<ErrorTextFn>(first.GetComLibFunction(FN_ZVCOM_GetErrorText));
    ASSERT_NE(errorText, nullptr);
    // Starts out empty, so a length above 0 shows that the library wrote a text.
    char text[256] = {};
    errorText(-1000, text, sizeof text);
    EXPECT_GT(std::strlen(text), 0u);
}

}  // namespace
