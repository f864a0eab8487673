#include "wizard/natural_order.h"

#include <cctype>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned char Folded(char c) {
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    // The first difference that only the leading zeros make: it decides between names that
    // otherwise read the same.
    int zeros = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t startA = i, startB = j;
            while (i < a.size() && IsDigit(a[i])) ++i;
            while (j < b.size() && IsDigit(b[j])) ++j;
            size_t sigA = startA, sigB = startB;
            while (sigA + 1 < i && a[sigA] == '0') ++sigA;
            while (sigB + 1 < j && b[sigB] == '0') ++sigB;
            // Any number of digits: the longer number without its zeros is the larger.
            const size_t lenA = i - sigA, lenB = j - sigB;
            if (lenA != lenB) return lenA < lenB;
            const int digits = a.substr(sigA, lenA).compare(b.substr(sigB, lenB));
            if (digits != 0) return digits < 0;
            if (zeros == 0 && sigA - startA != sigB - startB) zeros = sigA - startA < sigB - startB ? -1 : 1;
            continue;
        }
        // A digit against any other byte compares as its byte: the digits stand together, so
        // which digit it is does not matter there.
        const unsigned char ca = Folded(a[i]), cb = Folded(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();  // a prefix comes first
    if (zeros != 0) return zeros < 0;
    return a < b;
}
