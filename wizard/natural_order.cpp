#include "wizard/natural_order.h"

#include <cctype>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

unsigned char Folded(char c) {
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// The length of the name without its ending: the points at its end each followed by a letter
// and letters or digits (".ulvo.fw.xml", ".v2"). A point with a digit after it belongs to the
// name's numbers ("fw-1.9"); a name is never all ending (".xml" stays itself).
size_t StemLength(std::string_view name) {
    size_t stem = name.size();
    while (stem > 0) {
        size_t start = stem;
        while (start > 0 && (IsLetter(name[start - 1]) || IsDigit(name[start - 1]))) --start;
        if (start == stem || start < 2 || name[start - 1] != '.' || !IsLetter(name[start])) break;
        stem = start - 1;
    }
    return stem;
}

// The whole names compared as described in the header.
bool WholeNameLess(std::string_view a, std::string_view b) {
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

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    const std::string_view stemA = a.substr(0, StemLength(a)), stemB = b.substr(0, StemLength(b));
    // Total on distinct names: stems that are not ordered are the same stem.
    if (WholeNameLess(stemA, stemB)) return true;
    if (WholeNameLess(stemB, stemA)) return false;
    return WholeNameLess(a, b);
}
