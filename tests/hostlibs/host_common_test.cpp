// The pieces every host library shares: handle allocation and the read lengths of a
// frame-wise receive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "hostlibs/common/handles.h"
#include "hostlibs/common/host_util.h"
#include "hostlibs/common/stream_io.h"
#include "hostlibs/wire/wire.h"
#include "tests/common/foreign_file.h"
#include "tests/common/temp_dir.h"

namespace {

using zv::hostlib::HandleTable;

struct Item {
    int handle = 0;
    std::mutex io;
    zv::hostlib::EventHandlers handlers;
};

int Add(HandleTable<Item>& table) {
    std::lock_guard<std::mutex> lock(table.Mutex());
    return table.AddLocked(std::make_shared<Item>());
}

TEST(HandleTable, HandlesCarryTheKindBitAndWrapAroundPastThoseInUse) {
    HandleTable<Item> table(0x10000000, 3);
    EXPECT_EQ(Add(table), 0x10000001);
    EXPECT_EQ(Add(table), 0x10000002);
    EXPECT_EQ(Add(table), 0x10000003);
    ASSERT_TRUE(table.Remove(0x10000002));
    // After the last index it starts again at 1, but 1 and 3 are still open.
    EXPECT_EQ(Add(table), 0x10000002);
    EXPECT_FALSE(table.Remove(0x10000004));
    EXPECT_EQ(table.After(0), 0x10000001);
    EXPECT_EQ(table.After(0x10000003), 0);
}

int g_closedHandle = 0;
int g_closedEvent = 0;
void OnClosed(int handle, int event, void*) {
    g_closedHandle = handle;
    g_closedEvent = event;
}

TEST(HandleTable, CloseTakesTheHandleOutAndTellsItsHandlersOnce) {
    HandleTable<Item> table(0, 100);
    int h = Add(table);
    ASSERT_TRUE(table.AddHandler(h, OnClosed, nullptr));
    bool closed = false;
    EXPECT_TRUE(table.Close(h, 7, [&](Item&) { closed = true; }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(g_closedHandle, h);
    EXPECT_EQ(g_closedEvent, 7);
    EXPECT_EQ(table.Find(h), nullptr);
    EXPECT_FALSE(table.Close(h, 7, [](Item&) {}));
    EXPECT_FALSE(table.AddHandler(h, OnClosed, nullptr));
}

TEST(NextReadLength, ReadsNoFurtherThanTheFrameItIsIn) {
    std::vector<uint8_t> standard = zv::wire::BuildFrame(zv::wire::FrameKind::Standard, 0, 0x52, {1, 2, 3});
    std::vector<uint8_t> advanced = zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0, 0x52, {1, 2, 3});
    const int sLen = static_cast<int>(standard.size());
    const int aLen = static_cast<int>(advanced.size());
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int got;
        int size;
        bool frames;
        int want;
    };
    const Case cases[] = {
        {"nothing yet: as much as the shortest frame", &standard, 0, 64, true, 5},
        {"nothing yet, a buffer shorter than any frame", &standard, 0, 3, true, 3},
        {"standard length known", &standard, 1, 64, true, sLen - 1},
        {"advanced: up to the shortest advanced frame", &advanced, 1, 64, true, 6},
        {"advanced: two bytes in", &advanced, 2, 64, true, 5},
        {"advanced length known", &advanced, 3, 64, true, aLen - 3},
        {"complete frame", &standard, sLen, 64, true, 0},
        {"frame larger than the buffer", &standard, 1, sLen - 1, true, zv::hostlib::kFrameTooLarge},
        {"raw: what still fits", &standard, 2, 64, false, 62},
        {"raw: full buffer", &standard, 4, 4, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::hostlib::NextReadLength(c.bytes->data(), c.got, c.size, c.frames), c.want) << c.what;
    }
    const uint8_t notAFrame[] = {0x00, 0x00, 0x00};
    EXPECT_EQ(zv::hostlib::NextReadLength(notAFrame, 1, 64, true), 0) << "bytes that cannot begin a frame";
}

// Trace and port logs go to names in the current folder. A symbolic link or a second name
// planted there must not send them into another file, a FIFO must not hang the exchange, and a
// new log is the user's alone.
TEST(LogLines, OnlyARegularFileOfItsOwnIsWritten) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string victim = dir.Write("victim.txt", "precious\n");
    const std::string line = "SEND: 02 00 07 FF 66 ...\n";

    const std::string log = dir.File("zvrlx_log.txt");
    EXPECT_TRUE(zv::hostlib::AppendLine(log, line));
    EXPECT_TRUE(zv::hostlib::AppendLine(log, line));
    EXPECT_EQ(TempDir::Read(log), line + line);
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Planted {
        const char* what;
        std::string path;
    };
    const Planted planted[] = {
        {"symbolic link to a file", dir.File("link.txt")},
        {"symbolic link to nothing yet", dir.File("dangling.txt")},
        {"second name of a file", dir.File("hard.txt")},
        {"FIFO without a reader", dir.File("fifo.txt")},
    };
    fs::create_symlink(victim, planted[0].path);
    fs::create_symlink(dir.File("created-through-link.txt"), planted[1].path);
    fs::create_hard_link(victim, planted[2].path);
    ASSERT_EQ(::mkfifo(planted[3].path.c_str(), 0600), 0);
    for (const auto& p : planted) EXPECT_FALSE(zv::hostlib::AppendLine(p.path, line)) << p.what;
    EXPECT_EQ(TempDir::Read(victim), "precious\n");
    EXPECT_FALSE(fs::exists(dir.File("created-through-link.txt")));

    // A trace of the user's own that others could read is theirs no more once a line goes in.
    const std::string wide = dir.Write("ZVCOM_LogFile_V03.04.01_COM1.txt", "earlier\n");
    ASSERT_EQ(::chmod(wide.c_str(), 0644), 0);
    EXPECT_TRUE(zv::hostlib::AppendLine(wide, line));
    EXPECT_EQ(TempDir::Read(wide), "earlier\n" + line);
    EXPECT_EQ(foreign_file::StatOf(wide).mode, 0600u);
}

// A trace name taken by another user's file in a shared folder: no line goes into it, and it
// stays theirs, with its bits.
TEST(LogLines, AFileOfAnotherUserIsNotWritten) {
    if (const std::string why = foreign_file::CannotPlant(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(foreign_file::MakeSharedFolder(shared));
    const std::string log = shared + "/zvrlx_log.txt";
    ASSERT_TRUE(foreign_file::Plant(log, ""));
    EXPECT_FALSE(zv::hostlib::AppendLine(log, "SEND: 02 00 07 FF 66 ...\n"));
    EXPECT_EQ(TempDir::Read(log), "");
    EXPECT_EQ(foreign_file::StatOf(log).owner, static_cast<long>(foreign_file::kOtherUser));
    EXPECT_EQ(foreign_file::StatOf(log).mode, 0666u);
}

}  // namespace
