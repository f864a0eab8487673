// Serial transport over a pseudo-terminal. The host opens the slave side as its serial
// port; the reader reads and writes the master side.
//
// Baud rate and character frame: on Linux the termios that tcgetattr returns for the
// master is the slave's, i.e. what the host set. The reader reads it for every complete
// frame and stays silent when the baud rate or the character frame is not its own, as a
// reader on a real line would see only noise. A pseudo-terminal keeps the data bits, the
// stop bits and PARODD, but clears PARENB: even parity and no parity look alike there,
// so the frame check compares data bits, stop bits and odd parity only.
//
// The reader keeps a slave descriptor of its own open, so the master never reports a
// hang-up while no host has the port open; that descriptor also puts the line into raw
// mode before the host comes.
//
// Line rate: a pseudo-terminal moves bytes at once, so the reader holds each answer back
// until a line at the host's baud rate would have carried the request and the answer
// (10 bits a byte) plus the reader's turnaround, counted from when the request's first byte
// came in: the pieces a frame arrives in, and this thread's wake-ups for them, are the line's
// time, not extra time on top of it. Nothing is counted from before the first byte was here, so
// no answer comes sooner than the line allows. Answers that follow one another on the line
// queue behind each other. The pause is in program time, so a time-scaled test keeps the
// ratio of line time to its time-outs.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os/time.h"
#include "simulator/transport.h"

namespace zv::sim {

namespace {

struct BaudEntry {
    speed_t code;
    uint32_t baud;
};
constexpr BaudEntry kBauds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
    {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

speed_t SpeedCode(uint32_t baud) {
    for (const auto& b : kBauds)
        if (b.baud == baud) return b.code;
    return B38400;
}

uint32_t BaudOf(speed_t code) {
    for (const auto& b : kBauds)
        if (b.code == code) return b.baud;
    return 1;  // a rate the reader never uses: it hears noise
}

class PtyTransport final : public Transport {
  public:
    PtyTransport(std::shared_ptr<SimulatedReader> reader, LinePacing pacing)
        : Transport(std::move(reader)), pacing_(pacing) {}
    ~PtyTransport() override { Stop(); }

    std::string Endpoint() const override { return "pty " + path_; }
    const std::string& Path() const { return path_; }

  protected:
    int Open(std::string* error) override {
        auto fail = [&](const char* what) {
            const int err = errno;
            if (error) *error = std::string("pty: ") + what + ": " + std::strerror(err);
            Close();
            return -err;
        };
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) return fail("posix_openpt");
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) return fail("unlockpt");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
        path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) return fail("open slave");
        termios t{};
        if (tcgetattr(slave_, &t) != 0) return fail("tcgetattr");
        cfmakeraw(&t);
        const uint32_t baud = reader_->Options().baud;
        cfsetispeed(&t, SpeedCode(baud));
        cfsetospeed(&t, SpeedCode(baud));
        if (tcsetattr(slave_, TCSANOW, &t) != 0) return fail("tcsetattr");
        // Non-blocking: with no host reading, the line's buffer fills and a blocking write
        // would hold the reader for ever.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return 0;
    }

    void Run() override {
        using Clock = std::chrono::steady_clock;
        uint64_t boots = reader_->BootCount();
        Clock::time_point lastByte = Clock::now();
        while (!stopping_) {
            pollfd fd{master_, POLLIN, 0};
            const int rc = poll(&fd, 1, 10);
            if (reader_->BootCount() != boots) {
                boots = reader_->BootCount();
                ResetAssembler();
            }
            if (rc <= 0 || !(fd.revents & POLLIN)) {
                if (rc > 0 && (fd.revents & (POLLHUP | POLLERR))) Pause(os::ToProgramMs(10) + 1);
                continue;
            }
            uint8_t buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno != EAGAIN && errno != EINTR) Pause(os::ToProgramMs(10) + 1);
                continue;
            }
            // A pause between bytes ends a partial frame, as on a real line.
            const auto now = Clock::now();
            if (now - lastByte > std::chrono::milliseconds(50)) ResetAssembler();
            lastByte = now;
            if (reader_->InRawSession() || AssemblerEmpty()) requestAt_ = now;
            if (!reader_->IsUp()) continue;  // booting: the bytes are lost
            const LineSettings line = CurrentLine();
            size_t taken = 0;
            if (reader_->InRawSession()) {
                const auto answer = reader_->HandleRawBytes(buf, static_cast<size_t>(n), &taken);
                if (!answer.empty() && PaceAnswer(taken, answer.size(), &line)) WriteAll(answer);
                // A session that ended within this read (RESET's carriage return) leaves the bytes
                // behind it to the firmware: a host that sent its next frame before this thread
                // read the line (a busy machine) is heard as on a line read byte by byte.
                if (taken >= static_cast<size_t>(n)) continue;
            }
            HandleBytes(buf + taken, static_cast<size_t>(n) - taken, TransportKind::Serial, &line,
                        [this](const std::vector<uint8_t>& reply) { return WriteAll(reply); });
        }
    }

    void Close() override {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        slave_ = master_ = -1;
    }

    bool PaceAnswer(size_t requestBytes, size_t answerBytes, const LineSettings* line) override {
        using namespace std::chrono;
        if (!pacing_.enabled || !line || line->baud <= 1) return !stopping_;
        const int64_t programUs = LineTimeUs(requestBytes, answerBytes, line->baud, pacing_.turnaroundUs);
        const auto realUs = static_cast<int64_t>(static_cast<double>(programUs) * os::TimeScale());
        const auto due = std::max(requestAt_, lastDue_) + microseconds(realUs);
        lastDue_ = due;
        // A sleep wakes a tenth of a millisecond late or more, a twentieth of a packet at
        // 921600 baud: the last stretch is spent yielding instead.
        constexpr auto kSpin = microseconds(300);
        while (!stopping_) {
            const auto now = steady_clock::now();
            if (now >= due) return true;
            if (due - now > kSpin) {
                std::this_thread::sleep_until(std::min(due - kSpin, now + milliseconds(10)));
            } else {
                std::this_thread::yield();
            }
        }
        return false;
    }

  private:
    LineSettings CurrentLine() const {
        LineSettings line;
        termios t{};
        if (tcgetattr(master_, &t) != 0) return line;
        line.baud = BaudOf(cfgetospeed(&t));
        char frame[4] = {'8', '?', '1', 0};
        switch (t.c_cflag & CSIZE) {
            case CS5:
                frame[0] = '5';
                break;
            case CS6:
                frame[0] = '6';
                break;
            case CS7:
                frame[0] = '7';
                break;
            default:
                frame[0] = '8';
                break;
        }
        if (t.c_cflag & PARODD) {
            frame[1] = 'O';
        } else if (t.c_cflag & PARENB) {
            frame[1] = 'E';
        }
        frame[2] = (t.c_cflag & CSTOPB) ? '2' : '1';
        line.charFrame = frame;
        return line;
    }

    bool WriteAll(const std::vector<uint8_t>& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN) return false;
                pollfd fd{master_, POLLOUT, 0};
                if (poll(&fd, 1, 100) <= 0) return false;  // nobody reads the line: the answer is lost
                continue;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    }

    LinePacing pacing_;
    std::chrono::steady_clock::time_point requestAt_{};  // when the request's first bytes came in
    std::chrono::steady_clock::time_point lastDue_{};    // when the last answer went out
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

std::unique_ptr<Transport> MakePtyTransport(std::shared_ptr<SimulatedReader> reader, LinePacing pacing) {
    return std::make_unique<PtyTransport>(std::move(reader), pacing);
}

std::string PtyPath(const Transport& t) {
    const auto* pty = dynamic_cast<const PtyTransport*>(&t);
    return pty ? pty->Path() : std::string();
}

}  // namespace zv::sim
