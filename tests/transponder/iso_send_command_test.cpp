// Host command 0xB0 through SendCommand: the real protocol and TCP libraries talk to a
// peer scripted here on TCP loopback, which answers each 0xB0 frame with the next answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "hostlibs/wire/wire.h"
#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs whole commands over a loopback connection and checks both ends: what the peer received, and
// what the module stored in its tables and bank 10. A worker thread in the peer collects bytes
// until a frame is complete, records its body and replies with the next scripted status and data.
// The tests set fields, call SendCommand, then read results back through the module. The script
// must list answers in the order the commands are sent, since the peer does not look at which
// command it answers.
struct ScriptedAnswer {
    uint8_t status;
    Bytes data;
};

// One client; every frame gets the next scripted answer (status 0x01 when the script ran out).
class ScriptedReader {
  public:
    // Port 0 lets the system pick a free port, which getsockname then reports. If a step fails
    // PortNumber stays 0, which the tests check before connecting. The thread starts last, when
    // the listener and all members are ready.
    explicit ScriptedReader(std::deque<ScriptedAnswer> script) : Script(std::move(script)) {
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(Listener, 1) == 0 &&
            getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            PortNumber = ntohs(address.sin_port);
        Worker = std::thread([this] { Serve(); });
    }
    // The order matters: the worker still polls Listener until it is joined, so the descriptor may
    // be closed only afterwards.
    ~ScriptedReader() {
        Stop = true;
        Worker.join();
        close(Listener);
    }
    int Port() const { return PortNumber; }
    // Returns a copy taken under the lock, so the caller can inspect it while the worker goes on.
    std::vector<Bytes> Requests() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Received;
    }

  private:
    // Both waits use a 20 ms poll instead of blocking, so the thread notices Stop soon and the
    // destructor's join returns even if no client ever connects.
    void Serve() {
        pollfd p{Listener, POLLIN, 0};
        while (!Stop && poll(&p, 1, 20) <= 0) {
        }
        if (Stop) return;
        const int client = accept(Listener, nullptr, nullptr);
        if (client < 0) return;
        Bytes buffer;
        while (!Stop) {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 20) <= 0) continue;
            uint8_t chunk[4096];
            const ssize_t n = read(client, chunk, sizeof chunk);
            if (n <= 0) break;
            // TCP keeps no message borders: a frame may arrive in several reads, so bytes pile up
            // here until ParseFrame gives a positive length.
            buffer.insert(buffer.end(), chunk, chunk + n);
            zv::wire::Frame frame;
            const int length = zv::wire::ParseFrame(buffer.data(), buffer.size(), &frame);
            if (length <= 0) continue;
            ScriptedAnswer answer{0x01, {}};
            {
                std::lock_guard<std::mutex> lock(Mutex);
                // Recorded before the answer is written, so once SendCommand has its answer the
                // request is already visible in Requests().
                Received.emplace_back(frame.body, frame.body + frame.bodyLength);
                if (!Script.empty()) {
                    answer = Script.front();
                    Script.pop_front();
                }
            }
            const Bytes out = zv::wire::BuildAnswer(frame.kind, frame.busAddress, frame.command,
                                                    answer.status, answer.data);
            // Drops just the frame that was answered; bytes after it stay for the next round.
            buffer.erase(buffer.begin(), buffer.begin() + length);
            if (write(client, out.data(), out.size()) != static_cast<ssize_t>(out.size())) break;
        }
        close(client);
    }

    std::deque<ScriptedAnswer> Script;
    // Guards Script and Received while the worker runs.
    std::mutex Mutex;
    std::vector<Bytes> Received;
    // Written by the destructor's thread and read by the worker, hence atomic.
    std::atomic<bool> Stop{false};
    int Listener = -1;
    int PortNumber = 0;
    std::thread Worker;
};

TEST(IsoCommandThroughSendCommand, InventoryThenReadBlocks) {
    const Bytes uid{0xE0, 0x04, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44};
    // One record: type 0x03, DSFID 0x00, then the UID appended below.
    Bytes inventory{1, 0x03, 0x00};
    inventory.insert(inventory.end(), uid.begin(), uid.end());
    // The second answer carries one block of four bytes: count, size, security byte, data. The
    // third has an error status with two bytes of detail.
    ScriptedReader peer(
        {{0x00, inventory}, {0x00, {1, 4, 0x00, 0xA1, 0xA2, 0xA3, 0xA4}}, {0x95, {0x0F, 0x07}}});
    ASSERT_NE(peer.Port(), 0);

    ZVDM_RLXReaderModule module;
    ASSERT_EQ(module.OpenTcpConnection("127.0.0.1", peer.Port()), 0);
    ASSERT_EQ(module.AllocateTable(2, 4), 0);

    ASSERT_GE(module.SetUInt8("03 10 08 00 01 00 00", 0x01), 0);
    ASSERT_GE(module.SetUInt8("03 10 08 01 01 00 00", 0x00), 0);
    EXPECT_EQ(module.SendCommand(0xB0), 0);
    EXPECT_EQ(module.TableItemCount(2), 1);
    std::string text;
    ASSERT_EQ(module.GetTableString(0, 2, FIELD_SNR, &text), 0);
    EXPECT_EQ(text, "E004010011223344");

    // Read block 2 of that transponder, addressed by its UID.
    Bytes uidField(96, 0);
    std::copy(uid.begin(), uid.end(), uidField.begin());
    ASSERT_GE(module.SetBytes("03 10 110 00 96 00 00", uidField.data(), 96), 0);
    ASSERT_GE(module.SetUInt8("03 10 08 00 01 00 00", 0x23), 0);
    ASSERT_GE(module.SetUInt8("03 10 08 01 01 00 00", 0x01), 0);
    // First block 2, then a count of 1; they close the expected request as 0x02, 0x01.
    ASSERT_GE(module.SetUInt8("03 10 09 03 01 00 00", 2), 0);
    ASSERT_GE(module.SetUInt8("03 10 09 04 01 00 00", 1), 0);
    EXPECT_EQ(module.SendCommand(0xB0), 0);
    uint8_t block[4] = {};
    ASSERT_EQ(module.GetTableBlockBytes(0, 2, FIELD_RX_DB, 2, block, 4), 0);
    // The table holds each block reversed, so A1 A2 A3 A4 reads back backwards.
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{0xA4, 0xA3, 0xA2, 0xA1}));

    // A transponder error: its code and the failing block land in bank 10.
    ASSERT_GE(module.SetUInt8("03 10 08 00 01 00 00", 0x22), 0);
    // A status from the reader is returned as a positive number, unlike the library's own error
    // codes such as those passed on as negative indexes.
    EXPECT_EQ(module.SendCommand(0xB0), 0x95);
    uint8_t error = 0, failed = 0;
    module.GetUInt8("03 10 11 25 01 00 00", &error);
    module.GetUInt8("03 10 10 05 01 00 00", &failed);
    EXPECT_EQ(error, 0x0F);
    EXPECT_EQ(failed, 0x07);
    EXPECT_EQ(module.GetLastStatus(), 0x95);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (Bytes{0x01, 0x00}));
    Bytes read{0x23, 0x01};
    read.insert(read.end(), uid.begin(), uid.end());
    read.insert(read.end(), {0x02, 0x01});
    EXPECT_EQ(requests[1], read);

    // A request that cannot be built is not sent.
    ASSERT_GE(module.SetUInt8("03 10 08 01 01 00 00", 0x05), 0);
    ASSERT_GE(module.SetUInt8("03 10 08 00 01 00 00", 0x27), 0);
    EXPECT_EQ(module.SendCommand(0xB0), ZVDM_ERR_UNKNOWN_ADDRESS_MODE);
    EXPECT_EQ(module.GetLastError(), ZVDM_ERR_UNKNOWN_ADDRESS_MODE);
    // Still three requests: the address mode is refused before a frame goes out.
    EXPECT_EQ(peer.Requests().size(), 3u);
    module.ClosePort();
}

TEST(BufferedReadThroughSendCommand, RecordsFillTheBrmTable) {
    // 0x22: flag bytes 0x81 0x00, two records with their length and an ISO 15693 serial number.
    Bytes answer{0x81, 0x00, 0x00, 0x02};
    // The length 13 counts its own two bytes: 2 for length, 3 for type, DSFID and serial length, 8
    // for the serial number.
    for (uint8_t last = 1; last <= 2; ++last)
        answer.insert(answer.end(), {0x00, 13, 0x03, 0x00, 8, 0xE0, 0x04, 0, 0, 0, 0, 0, last});
    ScriptedReader peer({{0x00, answer}, {0x92, {}}});
    ASSERT_NE(peer.Port(), 0);
    ZVDM_RLXReaderModule module;
    ASSERT_EQ(module.OpenTcpConnection("127.0.0.1", peer.Port()), 0);
    ASSERT_EQ(module.AllocateTable(1, 4), 0);
    ASSERT_GE(module.SetUInt32("03 10 18 00 02 00 00", 10), 0);
    EXPECT_EQ(module.SendCommand(0x22), 0);
    EXPECT_EQ(module.TableItemCount(1), 2);
    std::string text;
    ASSERT_EQ(module.GetTableString(1, 1, FIELD_SNR, &text), 0);
    EXPECT_EQ(text, "E004000000000002");
    uint32_t count = 0;
    module.GetUInt32("03 10 18 05 02 00 00", &count);
    EXPECT_EQ(count, 2u);
    // A status without records empties the table.
    EXPECT_EQ(module.SendCommand(0x22), 0x92);
    EXPECT_EQ(module.TableItemCount(1), 0);
    ASSERT_EQ(peer.Requests().size(), 2u);
    // The value 10 set above travels as two bytes, high byte first.
    EXPECT_EQ(peer.Requests()[0], (Bytes{0x00, 0x0A}));
    module.ClosePort();
}

TEST(CardCommandThroughSendCommand, ErrorAnswerOfTheCardLandsInBank10) {
    // No table is allocated here, as this answer goes only to bank 10: the first byte to one
    // field, the remaining two to the next.
    ScriptedReader peer({{0x97, {0x0C, 0x91, 0xAE}}});
    ASSERT_NE(peer.Port(), 0);
    ZVDM_RLXReaderModule module;
    ASSERT_EQ(module.OpenTcpConnection("127.0.0.1", peer.Port()), 0);
    ASSERT_GE(module.SetUInt8("03 10 41 00 01 00 00", 0x6C), 0);
    ASSERT_GE(module.SetUInt8("03 10 41 06 01 00 00", 0x01), 0);
    EXPECT_EQ(module.SendCommand(0xC1), 0x97);
    EXPECT_EQ(module.GetLastStatus(), 0x97);
    uint8_t first = 0;
    uint8_t next[2] = {};
    module.GetUInt8("03 10 44 00 01 00 00", &first);
    module.GetBytes("03 10 44 01 02 00 00", next, 2);
    EXPECT_EQ(first, 0x0C);
    EXPECT_EQ(next[0], 0x91);
    EXPECT_EQ(next[1], 0xAE);
    ASSERT_EQ(peer.Requests().size(), 1u);
    module.ClosePort();
}

}  // namespace
