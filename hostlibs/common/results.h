#pragma once
// How a host-side library reports: the calling thread's last result, kept per library, and
// texts copied into the caller's buffer with its size.
#include <cstddef>
#include <string>

#include "hostlibs/common/host_util.h"

namespace zv::hostlib {

// "<library>: OK" for 0, "<library>: <text>", or "<library>: unknown error code (N)" when
// there is no text for the code.
std::string ErrorMessage(const char* library, int code, const char* text);

// Library names one library: kName ("ZVCOM") and the codes it gives for a null or too small
// caller buffer (kErrNullPointer, kErrBufferTooSmall). Declare it in the library's anonymous
// namespace: each library then has its own last result, as each has its own GetLastError.
template <typename Library>
class Results {
  public:
    static int Fail(int code) {
        last_ = code;
        return code;
    }
    static int Ok(int result = 0) {
        last_ = 0;
        return result;
    }
    // A negative result is an error; anything else is a success that returns it.
    static int Pass(int result) { return result < 0 ? Fail(result) : Ok(result); }
    static int Last() { return last_; }

    // Copies text into out[size]; 0 or the library's null/too-small code.
    static int Text(const std::string& text, char* out, size_t size) {
        return Pass(CopyText(text, out, size, Library::kErrNullPointer, Library::kErrBufferTooSmall));
    }
    // The error text of code (known: the library's own text for it, or null).
    static int ErrorText(int code, const char* known, char* out, size_t size) {
        return Text(ErrorMessage(Library::kName, code, known), out, size);
    }

  private:
    static inline thread_local int last_ = 0;
};

}  // namespace zv::hostlib
