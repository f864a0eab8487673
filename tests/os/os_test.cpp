#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/os/dynlib.h"
#include "platform/os/event.h"
#include "platform/os/files.h"
#include "platform/os/ini.h"
#include "platform/os/memory.h"
#include "platform/os/message_box.h"
#include "platform/os/paths.h"
#include "platform/os/time.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/foreign_file.h"
#include "tests/common/real_time.h"
#include "tests/common/stopped_lock_holder.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;
using namespace zv::os;

namespace {

std::string Slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Spit(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

using zvtest::ScopedTimeScale;

}  // namespace

// ---- memory ----

// The pages of room made present are there before anything is written into it (so filling it
// takes no page fault): as much as asked, within the room, and the room all reserved.
TEST(Memory, RoomMadePresentIsThereBeforeItIsWritten) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Row {
        size_t capacity, present;
    };
    for (const Row row : {Row{8u << 20, 4u << 20}, Row{3u << 20, 8u << 20}, Row{1u << 20, 0}}) {
        SCOPED_TRACE(std::to_string(row.capacity) + "/" + std::to_string(row.present));
        std::vector<uint8_t> room;
        const size_t made = ReservePresent(room, row.capacity, row.present);
        EXPECT_TRUE(room.empty());
        EXPECT_GE(room.capacity(), row.capacity);
        const size_t asked = std::min(row.present, room.capacity());
        EXPECT_LE(made, asked);
        if (asked == 0) continue;
        if (made == 0) GTEST_SKIP() << "this kernel makes no pages present on request";
        EXPECT_GE(made, asked - 2 * page) << "whole pages inside the room";
        const uintptr_t first = (reinterpret_cast<uintptr_t>(room.data()) + page - 1) & ~(page - 1);
        std::vector<unsigned char> resident(made / page);
        ASSERT_EQ(mincore(reinterpret_cast<void*>(first), made, resident.data()), 0);
        EXPECT_EQ(
            std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);
    }
}

// ---- files the program writes ----

// Logs live under predictable names in folders others may share. Whatever is planted under a
// log's name (a symbolic link, a second name of another file, a FIFO, a folder) is refused in
// both modes, without a byte reaching the file behind it and without the open blocking; a log
// the program creates is the user's alone; Truncate empties and Append appends.
TEST(Files, OnlyARegularFileOfItsOwnIsOpenedForWriting) {
    TempDir dir;
    const std::string victim = dir.Write("victim.txt", "precious\n");
    const std::string line = "line\n";
    const auto writeLine = [&](const std::string& path, WriteMode mode) {
        const int fd = OpenOwnFileForWriting(path, mode);
        if (fd < 0) return errno;
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
        return 0;
    };

    const std::string log = dir.File("log.txt");
    EXPECT_EQ(writeLine(log, WriteMode::Truncate), 0);
    EXPECT_EQ(writeLine(log, WriteMode::Append), 0);
    EXPECT_EQ(Slurp(log), line + line);
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(writeLine(log, WriteMode::Truncate), 0);
    EXPECT_EQ(Slurp(log), line);

    fs::create_symlink(victim, dir.File("link.txt"));
    fs::create_symlink(dir.File("created-through-link.txt"), dir.File("dangling.txt"));
    fs::create_hard_link(victim, dir.File("hard.txt"));
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("read-fifo.txt").c_str(), 0600), 0);
    // A FIFO someone reads opens without blocking; it must still be refused.
    const int reading = ::open(dir.File("read-fifo.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reading, 0);
    fs::create_directory(dir.File("folder.txt"));
    struct Planted {
        const char* what;
        std::string path;
        int error;
    };
    const Planted planted[] = {
        {"symbolic link to a file", dir.File("link.txt"), ELOOP},
        {"symbolic link to nothing yet", dir.File("dangling.txt"), ELOOP},
        {"second name of a file", dir.File("hard.txt"), EMLINK},
        {"FIFO without a reader", dir.File("fifo.txt"), ENXIO},
        {"FIFO with a reader", dir.File("read-fifo.txt"), EINVAL},
        {"folder", dir.File("folder.txt"), EISDIR},
    };
    for (const WriteMode mode : {WriteMode::Append, WriteMode::Truncate}) {
        for (const auto& p : planted) {
            EXPECT_EQ(writeLine(p.path, mode), p.error) << p.what;
            EXPECT_FALSE(WriteRefusalText(p.error).empty());
        }
    }
    char buffer[16];
    EXPECT_LE(::read(reading, buffer, sizeof buffer), 0) << "a line went into the FIFO";
    ::close(reading);
    EXPECT_EQ(Slurp(victim), "precious\n");
    EXPECT_FALSE(fs::exists(dir.File("created-through-link.txt")));
}

// A log the program writes is the user's own: a file of the user's that others may read or
// write is narrowed to 0600 before the first byte goes in, in every mode. A new log takes a
// name only when it is free: whatever stands there is told by its kind, and a regular file
// (an earlier run's log) is just a taken name. Renames never replace what stands under the
// new name; removals and renames touch only an own file.
TEST(Files, WrittenFilesAreTheUsersOwnAndNewOnesNeverTakeAName) {
    TempDir dir;
    const std::string line = "line\n";
    for (const WriteMode mode : {WriteMode::Append, WriteMode::Truncate}) {
        const std::string own = dir.Write("own.txt", "before\n");
        ASSERT_EQ(::chmod(own.c_str(), 0644), 0);
        const int fd = OpenOwnFileForWriting(own, mode);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(foreign_file::StatOf(own).mode, 0600u) << "narrowed before anything is written";
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
        EXPECT_EQ(Slurp(own), mode == WriteMode::Append ? "before\n" + line : line);
        fs::remove(own);
    }

    const std::string victim = dir.Write("victim.txt", "precious\n");
    const std::string earlier = dir.Write("earlier.txt", "an earlier run\n");
    fs::create_symlink(victim, dir.File("link.txt"));
    fs::create_hard_link(victim, dir.File("hard.txt"));
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
    fs::create_directory(dir.File("folder.txt"));
    struct Taken {
        const char* what;
        std::string path;
        int error;
    };
    const Taken taken[] = {
        {"regular file", earlier, EEXIST},
        {"symbolic link", dir.File("link.txt"), ELOOP},
        {"second name", dir.File("hard.txt"), EMLINK},
        {"FIFO", dir.File("fifo.txt"), EINVAL},
        {"folder", dir.File("folder.txt"), EISDIR},
    };
    for (const Taken& t : taken) {
        EXPECT_EQ(OpenOwnFileForWriting(t.path, WriteMode::CreateNew), -1) << t.what;
        EXPECT_EQ(errno, t.error) << t.what;
    }
    EXPECT_EQ(Slurp(earlier), "an earlier run\n");
    EXPECT_EQ(Slurp(victim), "precious\n");
    const int fresh = OpenOwnFileForWriting(dir.File("new.txt"), WriteMode::CreateNew);
    ASSERT_GE(fresh, 0);
    ::close(fresh);
    EXPECT_EQ(foreign_file::StatOf(dir.File("new.txt")).mode, 0600u);

    // Renames: never over anything, and only an own file.
    for (const Taken& t : taken) EXPECT_EQ(RenameOwnFile(dir.File("new.txt"), t.path), EEXIST) << t.what;
    EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(Slurp(earlier), "an earlier run\n");
    EXPECT_EQ(RenameOwnFile(dir.File("link.txt"), dir.File("moved.txt")), ELOOP);
    EXPECT_EQ(RenameOwnFile(dir.File("hard.txt"), dir.File("moved.txt")), EMLINK);
    EXPECT_EQ(RenameOwnFile(dir.File("fifo.txt"), dir.File("moved.txt")), EINVAL);
    EXPECT_EQ(RenameOwnFile(dir.File("missing.txt"), dir.File("moved.txt")), ENOENT);
    EXPECT_FALSE(fs::exists(dir.File("moved.txt")));
    EXPECT_EQ(RenameOwnFile(dir.File("new.txt"), dir.File("moved.txt")), 0);
    EXPECT_TRUE(fs::exists(dir.File("moved.txt")));
    EXPECT_FALSE(fs::exists(dir.File("new.txt")));

    // Removals: only an own file.
    EXPECT_EQ(RemoveOwnFile(dir.File("link.txt")), ELOOP);
    EXPECT_EQ(RemoveOwnFile(dir.File("hard.txt")), EMLINK);
    EXPECT_EQ(RemoveOwnFile(dir.File("fifo.txt")), EINVAL);
    for (const char* name : {"link.txt", "hard.txt", "fifo.txt"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.File(name)))) << name;
    EXPECT_EQ(RemoveOwnFile(dir.File("moved.txt")), 0);
    EXPECT_FALSE(fs::exists(dir.File("moved.txt")));
}

// A file another user put under a log's name in a shared folder (sticky, writable by all, as
// /tmp is) is refused in every mode, as a link is: nothing goes into it, it keeps its owner and
// its bits, and the reason names it. A new log counts it as a taken name. It is neither
// renamed nor removed, and no rename takes its name over.
TEST(Files, AFileOfAnotherUserIsNeverWrittenRenamedOrRemoved) {
    if (const std::string why = foreign_file::CannotPlant(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(foreign_file::MakeSharedFolder(shared));
    const std::string planted = shared + "/zvrlx_log.txt";
    ASSERT_TRUE(foreign_file::Plant(planted, "theirs\n"));
    for (const WriteMode mode : {WriteMode::Append, WriteMode::Truncate, WriteMode::CreateNew}) {
        EXPECT_EQ(OpenOwnFileForWriting(planted, mode), -1);
        EXPECT_EQ(errno, mode == WriteMode::CreateNew ? EEXIST : EPERM);
    }
    EXPECT_EQ(CheckOwnFile(planted), EPERM);
    EXPECT_EQ(WriteRefusalText(EPERM), "the name is taken by a file of another user");
    EXPECT_EQ(RenameOwnFile(planted, shared + "/kept.txt"), EPERM);
    EXPECT_EQ(RemoveOwnFile(planted), EPERM);
    const int own = OpenOwnFileForWriting(shared + "/own.txt", WriteMode::CreateNew);
    ASSERT_GE(own, 0);
    ::close(own);
    EXPECT_EQ(RenameOwnFile(shared + "/own.txt", planted), EEXIST);

    EXPECT_EQ(Slurp(planted), "theirs\n");
    const auto after = foreign_file::StatOf(planted);
    EXPECT_EQ(after.owner, static_cast<long>(foreign_file::kOtherUser));
    EXPECT_EQ(after.mode, 0666u);
    EXPECT_FALSE(fs::exists(shared + "/kept.txt"));
}

// ---- INI files ----

struct IniReadCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* def;
    uint32_t size;
    const char* expected;
};

TEST(Ini, ReadTable) {
    const IniReadCase cases[] = {
        {"plain", "[Port]\nType=TCP\n", "Port", "Type", "", 16, "TCP"},
        {"section case", "[port]\nType=TCP\n", "PORT", "Type", "", 16, "TCP"},
        {"key case", "[Port]\ntype=TCP\n", "Port", "TYPE", "", 16, "TCP"},
        {"value keeps case", "[Port]\nType=tcp\n", "Port", "Type", "", 16, "tcp"},
        {"cut to size-1", "[Port]\nCOM=1234\n", "Port", "COM", "", 4, "123"},
        {"missing key gives default", "[Port]\nType=TCP\n", "Port", "COM", "7", 4, "7"},
        {"missing section gives default", "[Other]\nCOM=2\n", "Port", "COM", "x", 4, "x"},
        {"default is cut too", "", "Port", "COM", "123456", 4, "123"},
        {"key in another section not seen", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "", 4, "2"},
        {"crlf lines", "[Port]\r\nType=USB\r\n", "Port", "Type", "", 16, "USB"},
        {"blanks around", "[ Port ]\n  Type =  SERIAL  \n", "Port", "Type", "", 16, "SERIAL"},
        {"empty value", "[Port]\nIPAdr=\n", "Port", "IPAdr", "", 20, ""},
        {"comment ignored", "[Port]\n;Type=USB\nType=TCP\n", "Port", "Type", "", 16, "TCP"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.File("t.ini");
        Spit(file, c.content);
        char buf[64];
        std::memset(buf, 'Z', sizeof buf);
        uint32_t n = GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, file);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
        EXPECT_EQ(buf[c.size], 'Z') << "wrote past the buffer";
    }
}

TEST(Ini, MissingFileReadsDefault) {
    TempDir dir;
    char buf[8];
    EXPECT_EQ(GetPrivateProfileString("Port", "Type", "", buf, sizeof buf, dir.File("none.ini")), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(fs::exists(dir.File("none.ini")));
}

TEST(Ini, WriteCreatesFileSectionAndKey) {
    TempDir dir;
    std::string file = dir.File("settings.ini");
    ASSERT_TRUE(WritePrivateProfileString("Port", "Type", "SERIAL", file));
    ASSERT_TRUE(WritePrivateProfileString("Port", "COM", "1", file));
    ASSERT_TRUE(WritePrivateProfileString("LastPath", "Path", "/home/u/fw", file));
    EXPECT_EQ(Slurp(file), "[Port]\nType=SERIAL\nCOM=1\n\n[LastPath]\nPath=/home/u/fw\n");
}

TEST(Ini, WriteReplacesInPlaceAndKeepsOtherLines) {
    TempDir dir;
    std::string file = dir.File("settings.ini");
    Spit(file, "; settings\n[Port]\nType=SERIAL\nCOM=1\n\n[LastPath]\nPath=/a\n");
    ASSERT_TRUE(WritePrivateProfileString("port", "TYPE", "TCP", file));
    ASSERT_TRUE(WritePrivateProfileString("Port", "IPPort", "10001", file));
    ASSERT_TRUE(WritePrivateProfileString("LASTPATH", "path", "", file));
    EXPECT_EQ(Slurp(file), "; settings\n[Port]\nType=TCP\nCOM=1\nIPPort=10001\n\n[LastPath]\nPath=\n");
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("Port", "Type", "", buf, sizeof buf, file), 3u);
    EXPECT_STREQ(buf, "TCP");
}

TEST(Ini, NullValueRemovesKey) {
    TempDir dir;
    std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nType=TCP\nCOM=3\n");
    ASSERT_TRUE(WritePrivateProfileString("Port", "Type", nullptr, file));
    EXPECT_EQ(Slurp(file), "[Port]\nCOM=3\n");
}

TEST(Ini, WriteIntoMissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(WritePrivateProfileString("Port", "Type", "USB", dir.File("no/such/dir/s.ini")));
}

// A link planted where the writer puts its temporary file must never be written through, and
// a finished write leaves nothing beside the settings file.
TEST(Ini, WriteNeverFollowsAPlantedLinkAndLeavesNoSibling) {
    TempDir dir;
    std::string file = dir.File("s.ini");
    std::string victim = dir.File("victim.txt");
    Spit(victim, "keep me\n");
    Spit(file, "[Port]\nType=TCP\n");
    fs::create_symlink(victim, file + ".tmp." + std::to_string(::getpid()));
    const fs::perms before = fs::status(file).permissions();
    ASSERT_TRUE(WritePrivateProfileString("Port", "COM", "2", file));
    EXPECT_EQ(Slurp(victim), "keep me\n");
    EXPECT_EQ(Slurp(file), "[Port]\nType=TCP\nCOM=2\n");
    EXPECT_EQ(fs::status(file).permissions(), before);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        entries += e.path().string().find(".tmp.") == std::string::npos;
    EXPECT_EQ(entries, 2);  // the settings file and the victim; only the planted link besides
}

// The settings file is replaced whole: a symbolic link of the user's own stays a link and the
// file it names is replaced, in its own folder (also one still to be made), with its mode; a
// shorter text leaves nothing of the longer one behind.
TEST(Ini, WriteGoesThroughAnOwnLinkIntoTheFileItNames) {
    TempDir dir;
    const std::string target = dir.File("real.ini"), link = dir.File("s.ini");
    Spit(target, "[Port]\nType=TCP\nCOM=3\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    fs::create_symlink("real.ini", link);
    struct stat st {};
    EXPECT_EQ(WriteProfileValue("Port", "COM", "12", link), 0);
    EXPECT_EQ(WriteProfileValue("Port", "Type", nullptr, link), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real.ini"));
    EXPECT_EQ(Slurp(target), "[Port]\nCOM=12\n");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the mode the user gave it";

    // A link whose file is still to be made: the file is made where the link points, the
    // user's alone.
    const std::string later = dir.File("later.ini"), dangling = dir.File("d.ini");
    fs::create_symlink("later.ini", dangling);
    EXPECT_EQ(WriteProfileValue("LastPath", "Path", "/fw", dangling), 0);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(Slurp(later), "[LastPath]\nPath=/fw\n");
    EXPECT_EQ(foreign_file::StatOf(later).mode, 0600u);
    // A removal never makes a file.
    EXPECT_EQ(WriteProfileValue("Port", "COM", nullptr, dir.File("none.ini")), 0);
    EXPECT_FALSE(fs::exists(dir.File("none.ini")));
}

// What the rule for written files refuses is never written or replaced, and the write says
// why: a second name, a FIFO, a folder, a file of another user, and a link of another user
// (even one to a file of the user's own).
TEST(Ini, WhatIsNotTheUsersOwnFileIsNeitherWrittenNorReplaced) {
    TempDir dir;
    const std::string own = dir.File("own.ini");
    Spit(own, "[Port]\nCOM=1\n");
    const std::string second = dir.File("second.ini"), fifo = dir.File("fifo.ini"),
                      folder = dir.File("folder.ini");
    fs::create_hard_link(own, second);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", second), EMLINK);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", fifo), EINVAL);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", folder), EISDIR);
    EXPECT_FALSE(WritePrivateProfileString("Port", "COM", "2", second));
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(Slurp(own), "[Port]\nCOM=1\n");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    if (const std::string why = foreign_file::CannotPlant(); !why.empty()) {
        std::cout << "Not checked: files and links of another user: " << why << "\n";
        return;
    }
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(foreign_file::MakeSharedFolder(shared));
    const std::string theirs = shared + "/theirs.ini";
    ASSERT_TRUE(foreign_file::Plant(theirs, "[Port]\nCOM=9\n"));
    const auto before = foreign_file::StatOf(theirs);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", theirs), EPERM);
    EXPECT_EQ(Slurp(theirs), "[Port]\nCOM=9\n");
    EXPECT_EQ(foreign_file::StatOf(theirs).owner, before.owner);
    EXPECT_EQ(foreign_file::StatOf(theirs).mode, before.mode);

    const std::string planted = shared + "/planted.ini";
    fs::create_symlink(own, planted);
    ASSERT_EQ(::lchown(planted.c_str(), foreign_file::kOtherUser, foreign_file::kOtherGroup), 0);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", planted), EPERM);
    EXPECT_EQ(Slurp(own), "[Port]\nCOM=1\n");
    EXPECT_TRUE(fs::is_symlink(planted));
}

// The settings file keeps the mode the user gave it, whatever the write changes; only a file
// the write makes is the program's choice, the user's alone (whatever the umask allows).
TEST(Ini, TheFileKeepsTheModeTheUserGaveIt) {
    TempDir dir;
    const std::string file = dir.File("s.ini");
    for (const unsigned mode : {0644u, 0640u, 0604u, 0600u, 0664u}) {
        Spit(file, "[Port]\nCOM=1\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(WriteProfileValue("Port", "Type", "TCP", file), 0);
        EXPECT_EQ(WriteProfileValue("Port", "COM", nullptr, file), 0);
        EXPECT_EQ(Slurp(file), "[Port]\nType=TCP\n");
        EXPECT_EQ(foreign_file::StatOf(file).mode, mode) << std::oct << mode;
    }
    fs::remove(file);
    const mode_t umask = ::umask(0);
    EXPECT_EQ(WriteProfileValue("Port", "Type", "USB", file), 0);
    ::umask(umask);
    EXPECT_EQ(foreign_file::StatOf(file).mode, 0600u);
}

// Every symbolic link on the way to the settings file is the user's own, not only the first:
// the name's own link, a link its target names, and a link of a folder on the way. A link of
// another user anywhere on the way refuses the write (the file behind it keeps its bytes, its
// line ends and its mode) and the read (it reads as a missing file). Own links are followed
// through folders and chains of them, and stay links; a loop of links ends.
TEST(Ini, EveryLinkOnTheWayIsTheUsersOwn) {
    TempDir dir;
    const std::string mine = dir.File("mine.ini");
    const std::string theirs = "[Port]\r\nCOM=1\r\n";  // as another program writes it
    fs::create_directory(dir.File("real"));
    const std::string inner = dir.File("real/inner.ini");
    fs::create_directory(dir.File("shared"));
    const auto link = [&](const std::string& target, const std::string& name) {
        fs::create_symlink(target, dir.File(name));
        return dir.File(name);
    };
    const bool foreign = foreign_file::CannotPlant().empty();
    const auto theirLink = [&](const std::string& target, const std::string& name) {
        const std::string path = link(target, name);
        EXPECT_EQ(::lchown(path.c_str(), foreign_file::kOtherUser, foreign_file::kOtherGroup), 0);
        return path;
    };

    link("mine.ini", "hop.ini");
    link("real", "own-folder");
    link("loop-b.ini", "loop-a.ini");
    link("loop-a.ini", "loop-b.ini");
    link("made.ini", "hop-to-new.ini");
    struct Case {
        const char* what;
        std::string name;
        std::string reached;  // the file the write goes into, when it may
        int error;
        bool needsForeign;
    };
    std::vector<Case> cases = {
        {"own link to the file", link("mine.ini", "own.ini"), mine, 0, false},
        {"own link to an own link", link("hop.ini", "own-own.ini"), mine, 0, false},
        {"own link through an own folder link", link("own-folder/inner.ini", "own-folder.ini"), inner, 0,
         false},
        {"own link through .. of a folder link", link("own-folder/../mine.ini", "up.ini"), mine, 0, false},
        {"own links to a file still to be made", link("hop-to-new.ini", "to-new.ini"), dir.File("made.ini"),
         0, false},
        {"links in a loop", dir.File("loop-a.ini"), "", ELOOP, false},
    };
    if (foreign) {
        theirLink("../mine.ini", "shared/their-link.ini");
        theirLink("../real", "shared/their-folder");
        ASSERT_TRUE(foreign_file::Plant(dir.File("shared/their-file.ini"), theirs));
        cases.push_back({"own link to a link of another user",
                         link("shared/their-link.ini", "own-foreign.ini"), "", EPERM, true});
        cases.push_back(
            {"link of another user first", theirLink("mine.ini", "foreign-first.ini"), "", EPERM, true});
        cases.push_back({"own link through a folder link of another user",
                         link("shared/their-folder/inner.ini", "their-folder.ini"), "", EPERM, true});
        cases.push_back({"own link to a file of another user",
                         link("shared/their-file.ini", "their-file.ini"), "", EPERM, true});
    } else {
        std::cout << "Not checked: links of another user: " << foreign_file::CannotPlant() << "\n";
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(mine, theirs);
        Spit(inner, theirs);
        fs::remove(dir.File("made.ini"));
        ASSERT_EQ(::chmod(mine.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(inner.c_str(), 0644), 0);
        EXPECT_EQ(WriteProfileValue("Port", "Type", "TCP", c.name), c.error);
        EXPECT_TRUE(fs::is_symlink(c.name));
        if (c.error == 0) {
            const bool made = c.reached == dir.File("made.ini");
            EXPECT_EQ(Slurp(c.reached), made ? "[Port]\nType=TCP\n" : "[Port]\nCOM=1\nType=TCP\n");
            EXPECT_EQ(foreign_file::StatOf(c.reached).mode, made ? 0600u : 0644u);
            EXPECT_EQ(ReadProfileValue("Port", "Type", c.name), std::optional<std::string>("TCP"));
        } else {
            for (const std::string& file : {mine, inner}) {
                EXPECT_EQ(Slurp(file), theirs) << file;
                EXPECT_EQ(foreign_file::StatOf(file).mode, 0644u) << file;
            }
            EXPECT_EQ(ReadProfileValue("Port", "COM", c.name), std::nullopt);
        }
    }
    if (foreign) {
        EXPECT_EQ(Slurp(dir.File("shared/their-file.ini")), theirs);
        EXPECT_EQ(foreign_file::StatOf(dir.File("shared/their-file.ini")).mode, 0666u);
    }
}

// A program stopped while it held the file's lock (SIGSTOP) never lets it go: a write waits
// for it a bounded time, then saves without the lock and says so, as a read does; later
// accesses to that file do not wait again. Once the lock can be had, it is taken again.
TEST(Ini, ALockHeldByAStoppedProgramIsWaitedForABoundedTime) {
    TempDir dir;
    const std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nCOM=1\n");
    StoppedLockHolder holder(file);
    ASSERT_TRUE(holder.Holding());
    {
        // Nothing can happen in the wait: the holder is stopped.
        ScopedTimeScale scale(0.01);
        ProfileAccess access;
        const int64_t start = NowMs();
        EXPECT_EQ(WriteProfileValue("Port", "Type", "TCP", file, &access), 0);
        EXPECT_GE(NowMs() - start, static_cast<int64_t>(kProfileLockWaitMs));
        EXPECT_TRUE(access.lockWaitedOut);
    }
    EXPECT_EQ(Slurp(file), "[Port]\nCOM=1\nType=TCP\n");
    // The save replaced the file: the stopped program holds the lock of the old one, which no
    // longer has the name, so nothing waits for it any more. Unscaled: a wait would last the
    // whole bound.
    for (int i = 0; i < 3; ++i) {
        ProfileAccess read, write;
        const int64_t start = NowMs();
        EXPECT_EQ(ReadProfileValue("Port", "Type", file, &read), std::optional<std::string>("TCP"));
        EXPECT_EQ(WriteProfileValue("Port", "COM", std::to_string(i).c_str(), file, &write), 0);
        EXPECT_LT(NowMs() - start, static_cast<int64_t>(kProfileLockWaitMs)) << "waited again";
        EXPECT_FALSE(read.lockWaitedOut);
        EXPECT_FALSE(write.lockWaitedOut);
    }
    // A read alone replaces nothing: while the holder keeps the file's own lock, later reads
    // of it do not wait again either, and say so.
    const std::string other = dir.File("r.ini");
    Spit(other, "[Port]\nCOM=1\n");
    StoppedLockHolder readHolder(other);
    ASSERT_TRUE(readHolder.Holding());
    {
        ScopedTimeScale scale(0.01);
        ProfileAccess access;
        EXPECT_EQ(ReadProfileValue("Port", "COM", other, &access), std::optional<std::string>("1"));
        EXPECT_TRUE(access.lockWaitedOut);
    }
    for (int i = 0; i < 2; ++i) {
        ProfileAccess read;
        const int64_t start = NowMs();
        EXPECT_EQ(ReadProfileValue("Port", "COM", other, &read), std::optional<std::string>("1"));
        EXPECT_LT(NowMs() - start, static_cast<int64_t>(kProfileLockWaitMs)) << "waited again";
        EXPECT_TRUE(read.lockWaitedOut);
    }
    readHolder.Release();
    holder.Release();
    ProfileAccess access;
    EXPECT_EQ(WriteProfileValue("Port", "COM", "7", file, &access), 0);
    EXPECT_FALSE(access.lockWaitedOut);
    EXPECT_EQ(Slurp(file), "[Port]\nCOM=7\nType=TCP\n");

    // A holder that comes later is waited for in full again.
    StoppedLockHolder later(file);
    ASSERT_TRUE(later.Holding());
    ScopedTimeScale scale(0.01);
    const int64_t start = NowMs();
    EXPECT_EQ(ReadProfileValue("Port", "COM", file, &access), std::optional<std::string>("7"));
    EXPECT_GE(NowMs() - start, static_cast<int64_t>(kProfileLockWaitMs));
    EXPECT_TRUE(access.lockWaitedOut);
}

// Another program saving the settings holds the file's lock while it rewrites it in place: a
// write here waits for it and then changes the text that program left (its key survives), and
// a read waits too, so it never sees the half-written text.
TEST(Ini, AWriteWaitsForAnotherWritersLockAndKeepsItsChange) {
    TempDir dir;
    const std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nCOM=1\n");
    const int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::atomic<bool> done{false};
    int result = -1;
    std::thread writer([&] {
        result = WriteProfileValue("Port", "Type", "TCP", file);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the write did not wait for the lock";
    const std::string theirs = "[Port]\nCOM=1\nIPPort=10001\n";
    EXPECT_EQ(::pwrite(other, theirs.data(), theirs.size(), 0), static_cast<ssize_t>(theirs.size()));
    EXPECT_EQ(::ftruncate(other, static_cast<off_t>(theirs.size())), 0);
    ::close(other);  // releases the lock
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Slurp(file), "[Port]\nCOM=1\nIPPort=10001\nType=TCP\n");
}

// Another program replaces the file (a save of ours in another process) while a save here
// waits for the old file's lock: once it has the lock, the save finds its file no longer has
// the name, opens the new one and changes what that program wrote, which is kept. However often
// that happens while it waits (the other program saving again and again, each time holding the
// new file's lock before it lets the old one go), the save never starts from a file that has
// lost its name, which would undo the other's saves.
TEST(Ini, ASaveWaitingWhileAnotherReplacesTheFileKeepsTheOthersChange) {
    for (const int replacements : {1, 12}) {
        SCOPED_TRACE(replacements);
        TempDir dir;
        const std::string file = dir.File("s.ini");
        std::string text = "[Port]\nCOM=1\n";
        Spit(file, text);
        int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        int result = -1;
        std::thread writer([&] { result = WriteProfileValue("Port", "Type", "TCP", file); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int r = 0; r < replacements; ++r) {
            text += "Key" + std::to_string(r) + "=1\n";
            Spit(dir.File("new.ini"), text);
            const int next = ::open(dir.File("new.ini").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(next, 0);
            ASSERT_EQ(::flock(next, LOCK_EX), 0);
            ASSERT_EQ(::rename(dir.File("new.ini").c_str(), file.c_str()), 0);
            ::close(held);  // releases the old file's lock
            held = next;
            // The save takes the old file's lock, finds it replaced and waits for the new one's.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(held);
        writer.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Slurp(file), text + "Type=TCP\n");
    }
}

// A save that fails midway (the file system's size limit: a full disk behaves alike) leaves
// the file as it was, every key with it, through an own link as well, and nothing beside it;
// the next save that fits goes through.
TEST(Ini, ASaveThatFailsLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string target = dir.File("real.ini"), link = dir.File("s.ini");
    const std::string longPath(3911, 'p');
    const std::string before =
        "[Port]\nType=TCP\nCOM=3\n\n[LastPath]\nPath=" + longPath + "\n\n[Zeta]\nKey=1\n";
    Spit(target, before);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("real.ini", link);
    for (const std::string& name : {link, target}) {
        SCOPED_TRACE(name);
        int error = 0;
        {
            FileSizeLimit limit(before.size() / 2);
            error = WriteProfileValue("Port", "IPAdr", "192.168.10.20", name);
        }
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(Slurp(target), before);
        EXPECT_EQ(foreign_file::StatOf(target).mode, 0640u);
        EXPECT_TRUE(fs::is_symlink(link));
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
        EXPECT_EQ(entries, 2) << "nothing left beside the file";
        EXPECT_EQ(ReadProfileValue("Zeta", "Key", name), std::optional<std::string>("1"));
        EXPECT_EQ(ReadProfileValue("LastPath", "Path", name), std::optional<std::string>(longPath));
    }
    EXPECT_EQ(WriteProfileValue("Port", "IPAdr", "192.168.10.20", link), 0);
    EXPECT_EQ(ReadProfileValue("LastPath", "Path", link), std::optional<std::string>(longPath));
    EXPECT_EQ(ReadProfileValue("Zeta", "Key", link), std::optional<std::string>("1"));
    EXPECT_EQ(ReadProfileValue("Port", "IPAdr", link), std::optional<std::string>("192.168.10.20"));
}

// Four programs save into one settings file at the same moment, a thousand times each, and
// read it between their saves: no save fails (a file that lost its name to another save while
// it was opened is neither a second name nor a missing file), no read finds the file missing,
// and no save is lost (none starts from a file another save has replaced). Each program keeps
// fifty keys of its own, writes one of them at a time with the number of the save, and after
// every save finds each of its keys as it last wrote it: a save of another program made from
// an older text would have set one back.
TEST(Ini, ProgramsSavingAtOnceLoseNothing) {
    constexpr int kPrograms = 4;
    constexpr int kSaves = 1000;
    constexpr int kKeysEach = 50;
    // In memory where the system has such a folder: a save flushes its file to the disk, which
    // on a disk makes these saves take a minute; the programs meet the same way in memory, only
    // more often.
    std::error_code noShm;
    const bool inMemory = ::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", noShm);
    TempDir dir = inMemory ? TempDir("/dev/shm") : TempDir();
    const std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nCOM=1\n");
    struct Tally {
        int failedSaves = 0;
        int firstError = 0;
        int missingReads = 0;
        int lostSaves = 0;
    };
    std::vector<std::pair<pid_t, int>> programs;  // pid, the read end of its tally
    for (int p = 0; p < kPrograms; ++p) {
        int tally[2];
        ASSERT_EQ(::pipe2(tally, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The test runs alone in its process, so the child may use the library as it is.
            Tally t;
            std::vector<int> written(kKeysEach, -1);
            const auto key = [p](int k) { return "p" + std::to_string(p) + "-" + std::to_string(k); };
            for (int i = 0; i < kSaves; ++i) {
                const int k = i % kKeysEach;
                if (const int error =
                        WriteProfileValue("Saves", key(k).c_str(), std::to_string(i).c_str(), file);
                    error != 0) {
                    ++t.failedSaves;
                    if (t.firstError == 0) t.firstError = error;
                } else {
                    written[static_cast<size_t>(k)] = i;
                }
                if (ReadProfileValue("Port", "COM", file) != std::optional<std::string>("1"))
                    ++t.missingReads;
                // One whole version of the file (a save renames a whole new file over it).
                const std::string text = Slurp(file);
                for (int j = 0; j < kKeysEach; ++j) {
                    const int last = written[static_cast<size_t>(j)];
                    if (last >= 0 &&
                        text.find("\n" + key(j) + "=" + std::to_string(last) + "\n") == std::string::npos) {
                        ++t.lostSaves;
                        written[static_cast<size_t>(j)] = -1;  // counted once
                    }
                }
            }
            const bool told = ::write(tally[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
            ::_exit(told ? 0 : 1);
        }
        ::close(tally[1]);
        programs.emplace_back(pid, tally[0]);
    }
    for (int p = 0; p < kPrograms; ++p) {
        const auto [pid, tally] = programs[static_cast<size_t>(p)];
        Tally t;
        const bool told = ::read(tally, &t, sizeof t) == static_cast<ssize_t>(sizeof t);
        ::close(tally);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << p;
        EXPECT_EQ(t.failedSaves, 0) << "program " << p << ", first error: " << std::strerror(t.firstError);
        EXPECT_EQ(t.missingReads, 0) << "program " << p;
        EXPECT_EQ(t.lostSaves, 0) << "program " << p;
    }
    // Every key as its program last wrote it.
    for (int p = 0; p < kPrograms; ++p) {
        for (int k = 0; k < kKeysEach; ++k) {
            const std::string key = "p" + std::to_string(p) + "-" + std::to_string(k);
            EXPECT_EQ(ReadProfileValue("Saves", key, file), std::to_string(kSaves - kKeysEach + k)) << key;
        }
    }
    EXPECT_EQ(ReadProfileValue("Port", "COM", file), std::optional<std::string>("1"));
}

// A save writes a new file beside the old one and renames it over it: the attributes the user
// gave the old file (extended attributes of their own, an access ACL) are the new file's too,
// and an ACL the new file took from its folder's default ACL, where the old file had none, is
// not.
TEST(Ini, ASaveKeepsTheFilesAttributesAndAcl) {
    TempDir dir;
    const std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nCOM=1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const auto attribute = [](const std::string& path, const char* name) -> std::optional<std::string> {
        char value[256];
        const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
        if (n < 0) return std::nullopt;
        return std::string(value, static_cast<size_t>(n));
    };
    if (::setxattr(file.c_str(), "user.origin", "site", 4, 0) != 0) {
        GTEST_SKIP() << "the file system of " << dir.Path() << " keeps no user attributes ("
                     << std::strerror(errno) << "): set TMPDIR to a folder on one that does";
    }
    EXPECT_EQ(WriteProfileValue("Port", "Type", "TCP", file), 0);
    EXPECT_EQ(attribute(file, "user.origin"), std::optional<std::string>("site"));
    EXPECT_EQ(foreign_file::StatOf(file).mode, 0640u);

    // An access ACL as the system keeps it: version 2, then tag, permissions and id per entry.
    // The file's owner, a named user (the owner again, for a user that surely exists), the
    // owning group, the mask and the others.
    const auto acl = [](std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
        std::string bytes;
        const auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
        const uint32_t version = 2;
        put(&version, 4);
        for (const auto& [tag, perm, id] : entries) {
            put(&tag, 2);
            put(&perm, 2);
            put(&id, 4);
        }
        return bytes;
    };
    constexpr uint32_t kNoId = 0xFFFFFFFF;
    const std::string given =
        acl({{0x01, 6, kNoId}, {0x02, 4, ::geteuid()}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});
    if (::setxattr(file.c_str(), "system.posix_acl_access", given.data(), given.size(), 0) != 0) {
        std::cout << "Not checked: ACLs: the file system of " << dir.Path() << " keeps none ("
                  << std::strerror(errno) << ")\n";
        return;
    }
    EXPECT_EQ(WriteProfileValue("Port", "COM", "2", file), 0);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), std::optional<std::string>(given));
    EXPECT_EQ(attribute(file, "user.origin"), std::optional<std::string>("site"));
    EXPECT_EQ(Slurp(file), "[Port]\nCOM=2\nType=TCP\n");

    // A folder whose default ACL would give the named user the file: the old file had no ACL,
    // and the saved one has none either.
    const std::string folder = dir.File("shared");
    fs::create_directory(folder);
    const std::string inFolder = folder + "/s.ini";
    Spit(inFolder, "[Port]\nCOM=1\n");
    ASSERT_EQ(::chmod(inFolder.c_str(), 0600), 0);
    const std::string byDefault =
        acl({{0x01, 7, kNoId}, {0x02, 6, ::geteuid()}, {0x04, 0, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}});
    ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", byDefault.data(), byDefault.size(), 0),
              0)
        << std::strerror(errno);
    EXPECT_EQ(WriteProfileValue("Port", "COM", "3", inFolder), 0);
    EXPECT_EQ(attribute(inFolder, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(foreign_file::StatOf(inFolder).mode, 0600u);
    EXPECT_EQ(Slurp(inFolder), "[Port]\nCOM=3\n");
}

TEST(Ini, AReadWaitsForAWriterAndSeesItsWholeText) {
    TempDir dir;
    const std::string file = dir.File("s.ini");
    Spit(file, "[Port]\nCOM=1\n");
    const int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // The other program is midway: the file holds the start of its new text only.
    const std::string half = "[Port]\n";
    EXPECT_EQ(::ftruncate(other, 0), 0);
    EXPECT_EQ(::pwrite(other, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    std::atomic<bool> done{false};
    std::optional<std::string> value;
    std::thread reader([&] {
        value = ReadProfileValue("Port", "COM", file);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the read did not wait for the lock";
    const std::string whole = "[Port]\nCOM=2\n";
    EXPECT_EQ(::pwrite(other, whole.data(), whole.size(), 0), static_cast<ssize_t>(whole.size()));
    ::close(other);
    reader.join();
    EXPECT_EQ(value, std::optional<std::string>("2"));
}

// ---- time and events ----

TEST(Time, ScaleShortensSleepsAndSpeedsTheClock) {
    ScopedTimeScale scale(0.01);
    auto realStart = std::chrono::steady_clock::now();
    int64_t programStart = NowMs();
    SleepMs(3000);  // 30 ms real
    auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart)
            .count();
    EXPECT_LT(realMs, 1000);
    EXPECT_GE(NowMs() - programStart, 3000);
    EXPECT_EQ(ToRealMs(3000), 30);
    EXPECT_EQ(ToRealMs(1), 1) << "a nonzero wait never becomes zero";
    EXPECT_EQ(ToRealMs(0), 0);
}

TEST(Time, DeadlineExpires) {
    ScopedTimeScale scale(0.01);
    // Looked at before it ends: far off (a second real), so a stalled thread still sees it
    // running. The short one is only looked at after it has been slept through.
    Deadline far(100000);
    Deadline d(500);
    EXPECT_FALSE(far.Expired());
    EXPECT_GT(far.RemainingMs(), 0);
    SleepMs(600);
    EXPECT_TRUE(d.Expired());
    EXPECT_EQ(d.RemainingMs(), 0);
}

TEST(Event, SetResetAndWaits) {
    ScopedTimeScale scale(0.01);
    ManualResetEvent ev;
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(1000));  // times out after about 10 ms real
    ev.Set();
    EXPECT_TRUE(ev.Wait(0)) << "an already set event satisfies every wait";
    EXPECT_TRUE(ev.Wait(1000));
    EXPECT_TRUE(ev.IsSet()) << "manual reset: waiting does not clear it";
    ev.Reset();
    EXPECT_FALSE(ev.Wait(0));
}

TEST(Event, WakesWaiterFromAnotherThread) {
    ManualResetEvent ev;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ev.Set();
    });
    EXPECT_TRUE(ev.Wait(kInfinite));
    t.join();
}

// ---- message boxes ----

TEST(MessageBox, RecorderRecordsAndAnswers) {
    MessageBoxRecorder rec;
    rec.QueueAnswer(kIdNo);
    EXPECT_EQ(MessageBox("Really?", "Update", kMbYesNo | kMbIconQuestion), kIdNo);
    EXPECT_EQ(MessageBox("Done", "Update"), kIdOk);
    auto boxes = rec.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Really?");
    EXPECT_EQ(boxes[0].flags, kMbYesNo | kMbIconQuestion);
    EXPECT_EQ(boxes[1].caption, "Update");
}

TEST(MessageBox, DefaultAnswers) {
    EXPECT_EQ(DefaultAnswer(kMbOk), kIdOk);
    EXPECT_EQ(DefaultAnswer(kMbYesNo), kIdYes);
    EXPECT_EQ(DefaultAnswer(kMbYesNo | kMbDefButton2), kIdNo);
    EXPECT_EQ(DefaultAnswer(kMbRetryCancel), kIdRetry);
}

TEST(MessageBox, WithoutHandlerWritesToStderr) {
    testing::internal::CaptureStderr();
    int answer = MessageBox("No reader found.", "Detect", kMbOkCancel);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kIdOk);
    EXPECT_NE(err.find("No reader found."), std::string::npos);
}

// ---- libraries and folders ----

TEST(Paths, ProgramFolders) {
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_TRUE(fs::exists(ProgramDir() + "/test_os"));
    EXPECT_EQ(fs::path(ProgramLibraryDir()).filename(), "lib");
    EXPECT_TRUE(fs::exists(JoinPath(ProgramLibraryDir(), "libzvos.so")));
}

TEST(DynLib, LoadsOnlyFromTheProgramLibraryFolder) {
    LibraryHandle lib = LoadProgramLibrary("libzvos.so");
    ASSERT_NE(lib, nullptr) << LastLibraryError();
    EXPECT_NE(LookupSymbol(lib, "_ZN2zv2os5NowMsEv"), nullptr);
    EXPECT_EQ(LookupSymbol(lib, "no_such_symbol"), nullptr);
    ReleaseLibrary(lib);

    EXPECT_EQ(LoadProgramLibrary("../lib/libzvos.so"), nullptr) << "no paths, only file names";
    EXPECT_EQ(LoadProgramLibrary("libm.so.6"), nullptr) << "system search path is not used";
    EXPECT_EQ(LoadLibraryAbsolute("libzvos.so"), nullptr) << "relative paths are refused";
}
