// The program zv-reader-sim: help, refused options, serving TCP and ending on signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "sim_test_util.h"
#include "simulator/standard_commands.h"

extern char** environ;

namespace zv::sim::test {
namespace {

std::string ProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zv-reader-sim").string();
}

// A child process of the program with its standard output on a pipe.
class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        args.insert(args.begin(), ProgramPath());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // Reads output until it holds `text` (`times` times) or the child ends or 5 s pass.
    bool ReadUntil(const std::string& text, size_t times = 1) {
        for (int i = 0; i < 500 && Count(text) < times; ++i) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<size_t>(n));
        }
        return Count(text) >= times;
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
        return n;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    const std::string& Output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

TEST(ReaderProgram, HelpAndRefusedOptions) {
    Program help({"--help"});
    EXPECT_TRUE(help.ReadUntil("SIGTERM"));
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Output().find("--tcp PORT"), std::string::npos);

    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Row& row :
         {Row{{"--type", "84"}, "no transport"}, Row{{"--tcp", "0", "--type", "142"}, "not served"},
          Row{{"--tcp", "70000"}, "--tcp"}, Row{{"--tcp", "0", "--fault", "0x66:oops"}, "fault"},
          Row{{"--tcp", "0", "--transfer", "acc:bogus=1"}, "--transfer"},
          Row{{"--tcp", "0", "--fault", "0x66/acc:noanswer"}, "0x0F"},
          Row{{"--tcp", "0", "--log", "--log-data", "some"}, "--log-data"},
          Row{{"--bogus"}, "unknown option"}}) {
        Program p(row.args);
        EXPECT_TRUE(p.ReadUntil(row.message)) << p.Output();
        EXPECT_EQ(p.Wait(), 2);
    }
}

TEST(ReaderProgram, ServesTcpUntilSignalled) {
    for (int sig : {SIGINT, SIGTERM}) {
        Program p({"--tcp", "0", "--type", "84", "--pty"});
        ASSERT_TRUE(p.ReadUntil("\npty ")) << p.Output();
        const auto at = p.Output().find("tcp 127.0.0.1:");
        ASSERT_NE(at, std::string::npos);
        const int port = std::stoi(p.Output().substr(at + 14));
        const int s = ZVTCP_Connect("127.0.0.1", port);
        ASSERT_GT(s, 0);
        // The reader-information query of the protocol library.
        const int rh = ZVRLX_NewReader(s);
        ASSERT_GT(rh, 0);
        ZVRLX_SetReaderPara(rh, "FrameSupport", "ADVANCED");
        uint8_t info[1024];
        int n = 0;
        ASSERT_EQ(ZVRLX_0x66_ReaderInfo(rh, 0xFF, 0xFF, info, sizeof info, &n), 0);
        ASSERT_GT(n, 31);
        EXPECT_EQ(info[1], 0x00);  // the first record is mode 0x00
        EXPECT_EQ(info[2 + 4], 84);
        ZVRLX_DeleteReader(rh);
        ZVTCP_DisConnect(s);
        p.Signal(sig);
        EXPECT_TRUE(p.ReadUntil("stopped"));
        EXPECT_EQ(p.Wait(), 0);
    }
}

// The demo's reader: a type without an ACC of its own is given one on the command line, and
// then has the ACC's transfer target and reports the version in reader-information mode 0x01.
TEST(ReaderProgram, AnAccGivenByVersionIsReported) {
    Program p({"--tcp", "0", "--type", "84", "--version", "acc=1.8.3", "--pty"});
    ASSERT_TRUE(p.ReadUntil("\npty ")) << p.Output();  // the TCP line is complete
    EXPECT_NE(p.Output().find("firmware transfer targets: acc"), std::string::npos) << p.Output();
    const auto at = p.Output().find("tcp 127.0.0.1:");
    const int port = std::stoi(p.Output().substr(at + 14));
    const int s = ZVTCP_Connect("127.0.0.1", port);
    ASSERT_GT(s, 0);
    const int rh = ZVRLX_NewReader(s);
    ASSERT_GT(rh, 0);
    uint8_t info[64];
    int n = 0;
    ASSERT_EQ(ZVRLX_0x66_ReaderInfo(rh, 0xFF, 0x01, info, sizeof info, &n), 0);
    ASSERT_GE(n, 3);
    EXPECT_EQ((std::vector<uint8_t>{info[0], info[1], info[2]}), (std::vector<uint8_t>{1, 8, 3}));
    ZVRLX_DeleteReader(rh);
    ZVTCP_DisConnect(s);
}

// --log prints the first data bytes of each command and the data's length; --log-data says how
// many, or all of them.
TEST(ReaderProgram, TheLogPrintsAsMuchOfTheDataAsAsked) {
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    const auto frame = Request(0x77, data);  // a command the reader does not know
    struct Row {
        std::vector<std::string> args;
        const char* shown;  // how the data ends in the line
    };
    for (const Row& row : {Row{{}, " 1E 1F ... (40 bytes)] -> status 0x80"},
                           Row{{"--log-data", "4"}, "[00 01 02 03 ... (40 bytes)] -> status 0x80"},
                           Row{{"--log-data", "all"}, " 26 27] -> status 0x80"}}) {
        std::vector<std::string> args = {"--tcp", "0", "--type", "84", "--log", "--pty"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Program p(args);
        ASSERT_TRUE(p.ReadUntil("\npty ")) << p.Output();
        const int port = std::stoi(p.Output().substr(p.Output().find("tcp 127.0.0.1:") + 14));
        const int s = ZVTCP_Connect("127.0.0.1", port);
        ASSERT_GT(s, 0);
        uint8_t answer[64];
        EXPECT_GT(ZVTCP_Transceive(s, frame.data(), static_cast<int>(frame.size()), answer, sizeof answer),
                  0);
        ZVTCP_DisConnect(s);
        EXPECT_TRUE(p.ReadUntil(row.shown)) << p.Output();
    }
}

// The endpoint ports in the order the program prints them.
std::vector<int> TcpPorts(const std::string& output) {
    std::vector<int> ports;
    for (size_t at = output.find("\ntcp 127.0.0.1:"); at != std::string::npos;
         at = output.find("\ntcp 127.0.0.1:", at + 1))
        ports.push_back(std::stoi(output.substr(at + 15)));
    return ports;
}

// The device id a reader tells in reader-information mode 0x80, or nothing.
std::optional<uint32_t> ToldDeviceId(int port) {
    const int s = ZVTCP_Connect("127.0.0.1", port);
    if (s <= 0) return std::nullopt;
    const int rh = ZVRLX_NewReader(s);
    uint8_t info[64];
    int n = 0;
    const bool read = rh > 0 && ZVRLX_0x66_ReaderInfo(rh, 0xFF, 0x80, info, sizeof info, &n) == 0 && n >= 4;
    if (rh > 0) ZVRLX_DeleteReader(rh);
    ZVTCP_DisConnect(s);
    if (!read) return std::nullopt;
    return uint32_t{info[0]} << 24 | uint32_t{info[1]} << 16 | uint32_t{info[2]} << 8 | info[3];
}

// Every reader a device of its own: the id given (decimal or 0x-hexadecimal) and the next ones
// for --count, told in mode 0x80 and printed before the endpoints; without one, a random id,
// another in the next start.
TEST(ReaderProgram, EachReaderIsADeviceOfItsOwn) {
    struct Row {
        std::vector<std::string> args;
        std::string printed;
        std::vector<uint32_t> told;
    };
    for (const Row& row : {
             Row{{"--device-id", "305419896"}, "\ndevice id 305419896 (0x12345678)\n", {0x12345678}},
             Row{{"--device-id", "0xFFFFFFFE", "--count", "2"},
                 "\ndevice ids 4294967294 to 4294967295 (0xFFFFFFFE to 0xFFFFFFFF), one per endpoint in "
                 "order\n",
                 {0xFFFFFFFE, 0xFFFFFFFF}},
         }) {
        std::vector<std::string> args{"--tcp", "0", "--type", "84"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Program p(args);
        // An endpoint line is whole once the line after it (or the last one's end) came.
        ASSERT_TRUE(p.ReadUntil("\ntcp 127.0.0.1:", row.told.size())) << p.Output();
        ASSERT_TRUE(p.ReadUntil("\n", p.Count("\n") + (p.Output().back() == '\n' ? 0 : 1))) << p.Output();
        const auto ports = TcpPorts(p.Output());
        ASSERT_EQ(ports.size(), row.told.size()) << p.Output();
        EXPECT_NE(p.Output().find(row.printed), std::string::npos) << p.Output();
        EXPECT_LT(p.Output().find(row.printed), p.Output().find("\ntcp ")) << p.Output();
        for (size_t i = 0; i < ports.size(); ++i) EXPECT_EQ(ToldDeviceId(ports[i]), row.told[i]) << i;
    }

    std::vector<uint32_t> drawn;
    for (int start = 0; start < 2; ++start) {
        Program p({"--tcp", "0", "--type", "84"});
        ASSERT_TRUE(p.ReadUntil("\ntcp 127.0.0.1:")) << p.Output();
        ASSERT_TRUE(p.ReadUntil("\n", p.Count("\n") + (p.Output().back() == '\n' ? 0 : 1))) << p.Output();
        const auto told = ToldDeviceId(TcpPorts(p.Output()).at(0));
        ASSERT_TRUE(told);
        char printed[64];
        std::snprintf(printed, sizeof printed, "\ndevice id %lu (0x%08lX)\n",
                      static_cast<unsigned long>(*told), static_cast<unsigned long>(*told));
        EXPECT_NE(p.Output().find(printed), std::string::npos) << p.Output();
        drawn.push_back(*told);
    }
    EXPECT_NE(drawn[0], drawn[1]);

    for (const char* id : {"0", "0x100000000", "4294967296", "-1", "12x"}) {
        Program p({"--tcp", "0", "--device-id", id});
        EXPECT_TRUE(p.ReadUntil("--device-id needs")) << id << ": " << p.Output();
        EXPECT_EQ(p.Wait(), 2);
    }
    Program past({"--tcp", "0", "--device-id", "0xFFFFFFFF", "--count", "2"});
    EXPECT_TRUE(past.ReadUntil("device ids run past")) << past.Output();
    EXPECT_EQ(past.Wait(), 2);
}

}  // namespace
}  // namespace zv::sim::test
