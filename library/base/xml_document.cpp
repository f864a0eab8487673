#include "library/base/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>

#include "library/base/errors.h"
#include "platform/os/files.h"

namespace {

constexpr size_t kDeclarationProbe = 16;  // bytes looked at for "<?xml"
constexpr size_t kRootTagPiece = 128;     // piece size of the root-tag scan
constexpr size_t kLoadPiece = 100;        // piece size of LoadDocument

// Replaces CR LF by LF, leaving lone CRs alone.
std::wstring WithoutCrLf(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// The same in place. Most texts hold no CR at all: they are left as they are.
void RemoveCrLf(std::wstring& text) {
    const size_t first = text.find(L'\r');
    if (first == std::wstring::npos) return;
    size_t out = first;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

// The file a write really goes to: a symbolic link is followed, so the link stays a link and
// the file it names gets the new content, as a write in place would have done.
std::string ResolvedTarget(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) != nullptr) return resolved;
    }
    return path;
}

// The texts a find looks for: "<name/>", "<name" and "</name>". A find is made for every
// element a reader takes, so they are built on the stack for the names files use; only a
// longer name takes room on the heap.
class TagTexts {
  public:
    explicit TagTexts(std::wstring_view name) {
        const size_t n = name.size();
        wchar_t* e = local_;
        if (n > kLocalName) {
            heap_.resize(2 * n + 6);
            e = heap_.data();
        }
        // "<name/>", whose start is "<name", then "</name>".
        e[0] = L'<';
        std::char_traits<wchar_t>::copy(e + 1, name.data(), n);
        e[n + 1] = L'/';
        e[n + 2] = L'>';
        wchar_t* t = e + n + 3;
        t[0] = L'<';
        t[1] = L'/';
        std::char_traits<wchar_t>::copy(t + 2, name.data(), n);
        t[n + 2] = L'>';
        empty = std::wstring_view(e, n + 3);
        prefix = std::wstring_view(e, n + 1);
        end = std::wstring_view(t, n + 3);
    }
    TagTexts(const TagTexts&) = delete;
    TagTexts& operator=(const TagTexts&) = delete;

    std::wstring_view empty, prefix, end;

  private:
    static constexpr size_t kLocalName = 64;
    wchar_t local_[2 * kLocalName + 6];
    std::wstring heap_;
};

}  // namespace

std::wstring XmlWiden(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string XmlNarrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto u = static_cast<uint32_t>(c);
        out.push_back(u <= 0xFF ? static_cast<char>(static_cast<unsigned char>(u)) : '?');
    }
    return out;
}

std::wstring XmlEscape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            case L'\'':
                out += L"&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::wstring XmlUnescape(std::wstring_view text) {
    // One pass: the character an entity produces is never read again, so the escaped form
    // of a text that itself holds "&lt;" reads back as "&lt;".
    static constexpr std::pair<std::wstring_view, wchar_t> kEntities[] = {
        {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == L'&') {
            bool replaced = false;
            for (const auto& [entity, ch] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out.push_back(ch);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced) continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// ---- document -------------------------------------------------------------------------------

ZVDM_XMLBase::ZVDM_XMLBase() : ZVDM_XMLBase(true) {}

ZVDM_XMLBase::ZVDM_XMLBase(bool reserve) : reserveOnOpen(reserve) {}

ZVDM_XMLBase::~ZVDM_XMLBase() {
    DeleteRoots();
    DropFile();
}

int ZVDM_XMLBase::SetLastError(int code) {
    lastError = code;
    return code;
}

// ---- files ----------------------------------------------------------------------------------

int ZVDM_XMLBase::OpenFile(const char* path, const char* mode, bool withHeaderComment) {
    if (path == nullptr || mode == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    DropFile();
    const bool writing = mode[0] == 'w';
    // A file opened only for reading must be a regular file: a FIFO or a device would block
    // the read (or the open) for good.
    const bool readOnly = mode[0] == 'r' && std::string_view(mode).find('+') == std::string_view::npos;
    if (writing) {
        file = OpenForReplace(path, mode);
    } else if (readOnly) {
        file = zv::os::OpenRegularFileStream(path, mode);
    } else {
        file = std::fopen(path, mode);
    }
    if (file == nullptr) return SetLastError(ZVDM_ERR_FILE_OPEN);
    ForgetSearches();
    if (std::string_view(mode) == "w") {
        documentText = L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
        if (withHeaderComment) documentText += headerComment;
    } else if (reserveOnOpen && !writing) {
        struct stat st {};
        if (::fstat(fileno(file), &st) == 0 && st.st_size >= 0)
            documentText.reserve(static_cast<size_t>(st.st_size) + 1);
    }
    return SetLastError(0);
}

// A file opened for writing is written beside its target and moved over it by CloseFile
// only when all of it was written, so a failed save leaves the file that stood there before.
std::FILE* ZVDM_XMLBase::OpenForReplace(const char* path, const char* mode) {
    const std::string target = ResolvedTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A device or a pipe is written to, never replaced.
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::fopen(path, mode);
    // A file the user may not write stays refused, as a write in place would refuse it.
    if (exists && S_ISREG(st.st_mode) && ::access(target.c_str(), W_OK) != 0) return nullptr;

    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = zv::os::TemporaryNameBeside(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    // No sibling can be made (a folder the user may not write, say): write in place as before.
    if (fd < 0) return std::fopen(path, mode);
    if (exists && S_ISREG(st.st_mode)) {
        // The new file takes the old one's permissions and, where allowed, its owner.
        ::fchmod(fd, st.st_mode & 07777);
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not allowed to give it away: the file belongs to the writer, as a new file would.
        }
    }
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    temporaryPath = temporary;
    targetPath = target;
    writeFailed = false;
    return stream;
}

// Closes without completing a write: the target keeps what it held.
void ZVDM_XMLBase::DropFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty()) ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
    targetPath.clear();
    writeFailed = false;
}

int ZVDM_XMLBase::CloseFile() {
    if (file == nullptr) return 0;
    if (temporaryPath.empty()) {
        const int rc = std::fclose(file);
        file = nullptr;
        // fclose writes what the stream still buffers: a failure here means the file is short.
        if (rc != 0) return SetLastError(ZVDM_ERR_FILE_WRITE);
        return 0;
    }
    // The content must be on the disk before the name moves to it, or a power cut could still
    // leave an empty file where the good one stood.
    bool complete = !writeFailed && std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    complete = std::fclose(file) == 0 && complete;
    file = nullptr;
    if (complete && std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0) {
        temporaryPath.clear();
        targetPath.clear();
        return 0;
    }
    DropFile();
    return SetLastError(ZVDM_ERR_FILE_WRITE);
}

int ZVDM_XMLBase::Rewind() {
    if (std::fseek(file, 0, SEEK_SET) != 0) return ZVDM_ERR_FILE_READ;
    std::clearerr(file);
    return 0;
}

// Reads up to `size` characters as a text-mode stream would deliver them: a CR LF pair of the
// file becomes one LF.
size_t ZVDM_XMLBase::ReadChars(char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        int ch = getc_unlocked(file);
        if (ch == EOF) break;
        if (ch == '\r') {
            const int next = getc_unlocked(file);
            if (next == '\n')
                ch = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        buffer[got++] = static_cast<char>(ch);
    }
    return got;
}

int ZVDM_XMLBase::CheckXmlDeclaration() {
    if (file == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (Rewind() != 0) return SetLastError(ZVDM_ERR_FILE_READ);
    char buffer[kDeclarationProbe];
    if (ReadChars(buffer, sizeof buffer) < sizeof buffer) return SetLastError(ZVDM_XML_ERR_NOT_XML);
    if (std::string_view(buffer, sizeof buffer).find("<?xml") == std::string_view::npos)
        return SetLastError(ZVDM_XML_ERR_NOT_XML);
    return SetLastError(0);
}

// Scans the file piece by piece for `tag`. The end of each piece is carried into the next
// search, so a tag that straddles two pieces is found too.
int ZVDM_XMLBase::FindInFile(const std::string& tag) {
    if (Rewind() != 0) return ZVDM_ERR_FILE_READ;
    std::string window;
    char buffer[kRootTagPiece];
    for (;;) {
        const size_t n = ReadChars(buffer, sizeof buffer);
        if (n == 0) return std::ferror(file) ? ZVDM_ERR_FILE_READ : 1;
        window.append(buffer, n);
        if (window.find(tag) != std::string::npos) return 0;
        if (window.size() >= tag.size()) window.erase(0, window.size() - (tag.size() - 1));
    }
}

int ZVDM_XMLBase::CheckRootTag() {
    if (file == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    const int rc = FindInFile("<Ulvo>");
    return SetLastError(rc > 0 ? ZVDM_XML_ERR_NO_ROOT_ELEMENT : rc);
}

int ZVDM_XMLBase::CheckRootTag(const char* rootName) {
    if (file == nullptr || rootName == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    const int rc = FindInFile(std::string("<") + rootName + ">");
    return SetLastError(rc > 0 ? ZVDM_XML_ERR_ELEMENT_NOT_FOUND : rc);
}

int ZVDM_XMLBase::LoadDocument() {
    if (file == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (Rewind() != 0) return SetLastError(ZVDM_ERR_FILE_READ);
    documentText.clear();
    ForgetSearches();
    xmlVersion.clear();
    xmlEncoding.clear();
    xmlStandalone.clear();
    bool first = true;
    char buffer[kLoadPiece];
    for (;;) {
        const size_t n = ReadChars(buffer, sizeof buffer);
        if (n == 0) {
            if (std::ferror(file)) return SetLastError(ZVDM_ERR_FILE_READ);
            break;
        }
        // A zero byte ends the text of its piece.
        const std::string_view piece(buffer, std::find(buffer, buffer + n, '\0') - buffer);
        for (char c : piece) documentText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        if (first) {
            ParseDeclaration(piece);  // informational; the values are not checked here
            first = false;
        }
    }
    DeleteRoots();
    ForgetSearches();
    return SetLastError(0);
}

// Fills the three declaration values from the first piece of the file: "version",
// "encoding" and "standalone" each take the token that follows them.
int ZVDM_XMLBase::ParseDeclaration(std::string_view piece) {
    static constexpr std::string_view kSeparators = "<? =\">";
    bool armVersion = false, armEncoding = false, armStandalone = false;
    size_t i = 0;
    while (i < piece.size()) {
        const size_t b = piece.find_first_not_of(kSeparators, i);
        if (b == std::string_view::npos) break;
        size_t e = piece.find_first_of(kSeparators, b);
        if (e == std::string_view::npos) e = piece.size();
        const std::string_view token = piece.substr(b, e - b);
        i = e;
        if (token == "version") {
            armVersion = true;
        } else if (token == "encoding") {
            armEncoding = true;
        } else if (token == "standalone") {
            armStandalone = true;
        } else {
            const std::wstring wide = XmlWiden(token);
            if (armVersion) xmlVersion = wide, armVersion = false;
            if (armEncoding) xmlEncoding = wide, armEncoding = false;
            if (armStandalone) xmlStandalone = wide, armStandalone = false;
        }
    }
    return xmlVersion.empty() || xmlEncoding.empty() || xmlStandalone.empty() ? ZVDM_XML_ERR_NOT_XML : 0;
}

int ZVDM_XMLBase::SetDocumentText(std::wstring_view text) {
    documentText = WithoutCrLf(text);
    ForgetSearches();
    return SetLastError(0);
}

int ZVDM_XMLBase::TakeDocumentText(std::wstring&& text) {
    RemoveCrLf(text);
    documentText = std::move(text);
    ForgetSearches();
    return SetLastError(0);
}

// ---- finds ----------------------------------------------------------------------------------

// Every find asks only where the first match at or after `from` lies, and only up to `last`
// (the end of the window it searches): the search never reads beyond that. What one search
// learnt is kept per text, so that the next search for the same text further on does not read
// again what is known to hold no match. A file of thousands of elements is thus read in time
// that grows with its size, not with its square; the answers are the same as those of a plain
// search to the end.
ZVDM_XMLBase::Pos ZVDM_XMLBase::Find(std::wstring_view what, Pos from, Pos last) const {
    const Pos size = static_cast<Pos>(documentText.size());
    if (from < 0) from = 0;
    if (from > size) return kNone;
    if (last > size) last = size;
    if (last < from) return kNone;
    if (what.empty()) return from;
    if (searchedText != documentText.data() || searchedSize != documentText.size()) ForgetSearches();

    auto hint = searchHints.find(what);
    if (hint == searchHints.end()) hint = searchHints.emplace(std::wstring(what), SearchHint{}).first;
    SearchHint& h = hint->second;
    // [h.from, h.clearTo) holds no match start; h.match says whether clearTo is one.
    Pos scanFrom = from;
    if (h.from <= from && from <= h.clearTo && h.clearTo > kNone) {
        if (h.match) return h.clearTo <= last ? h.clearTo : kNone;
        if (last < h.clearTo) return kNone;
        scanFrom = h.clearTo;
    } else {
        h = SearchHint{from, from, false};
    }
    // Matches starting at scanFrom .. last, so the text read ends at last + what.size(). A
    // match inside a comment, a processing instruction or a CDATA section is their text: the
    // search goes on after its end.
    for (;;) {
        if (scanFrom > last) break;
        const size_t span = static_cast<size_t>(last - scanFrom) + what.size();
        const std::wstring_view window =
            std::wstring_view(documentText).substr(static_cast<size_t>(scanFrom), span);
        const size_t p = window.find(what);
        if (p == std::wstring_view::npos) {
            charactersSearched += window.size();
            break;
        }
        charactersSearched += p + what.size();
        const Pos at = scanFrom + static_cast<Pos>(p);
        if (const Pos end = OpaqueEnd(at); end != kNone) {
            scanFrom = end;
            continue;
        }
        h.clearTo = at;
        h.match = true;
        return at;
    }
    h.clearTo = last + 1;
    h.match = false;
    return kNone;
}

ZVDM_XMLBase::Pos ZVDM_XMLBase::OpaqueEnd(Pos at) const {
    if (!opaqueKnown) {
        // One pass over the text: each opening is looked for after the end of the markup
        // before it, so "<?" in a comment opens nothing.
        opaque.clear();
        static constexpr std::pair<std::wstring_view, std::wstring_view> kMarkup[] = {
            {L"<!--", L"-->"}, {L"<?", L"?>"}, {L"<![CDATA[", L"]]>"}};
        const std::wstring_view text(documentText);
        size_t i = 0;
        while (i < text.size()) {
            // Only "<!" and "<?" can open one; most "<" are tags.
            if (text[i] != L'<' || i + 1 >= text.size() || (text[i + 1] != L'!' && text[i + 1] != L'?')) {
                ++i;
                continue;
            }
            bool opened = false;
            for (const auto& [open, close] : kMarkup) {
                if (text.substr(i, open.size()) != open) continue;
                const size_t c = text.find(close, i + open.size());
                const size_t end = c == std::wstring_view::npos ? text.size() : c + close.size();
                opaque.emplace_back(static_cast<Pos>(i), static_cast<Pos>(end));
                i = end;
                opened = true;
                break;
            }
            if (!opened) ++i;
        }
        opaqueKnown = true;
    }
    // The last markup that starts at or before `at`.
    auto it = std::upper_bound(opaque.begin(), opaque.end(), at,
                               [](Pos value, const std::pair<Pos, Pos>& m) { return value < m.first; });
    if (it == opaque.begin()) return kNone;
    --it;
    return at < it->second ? it->second : kNone;
}

int ZVDM_XMLBase::DepthAt(Pos at) const {
    if (!startTagsKnown) {
        // One pass over the tags: a start tag opens a level that its end tag closes; an
        // empty-element tag, a comment, a processing instruction, a CDATA section and a
        // declaration open none.
        startTags.clear();
        const std::wstring_view text(documentText);
        int depth = 0;
        size_t i = 0;
        while ((i = text.find(L'<', i)) != std::wstring_view::npos) {
            if (const Pos end = OpaqueEnd(static_cast<Pos>(i)); end != kNone) {
                i = static_cast<size_t>(end);
                continue;
            }
            const size_t gt = text.find(L'>', i + 1);
            const size_t close = gt == std::wstring_view::npos ? text.size() : gt + 1;
            const wchar_t c = i + 1 < text.size() ? text[i + 1] : L'\0';
            if (c == L'/') {
                --depth;
            } else if (c != L'!' && c != L'?') {
                startTags.emplace_back(static_cast<Pos>(i), depth);
                if (gt == std::wstring_view::npos || text[gt - 1] != L'/') ++depth;
            }
            i = close;
        }
        startTagsKnown = true;
    }
    const auto it =
        std::lower_bound(startTags.begin(), startTags.end(), at,
                         [](const std::pair<Pos, int>& tag, Pos value) { return tag.first < value; });
    return it != startTags.end() && it->first == at ? it->second : -1;
}

ZVDM_XMLBase::Pos ZVDM_XMLBase::FindAtDepth(std::wstring_view what, Pos from, Pos last, int depth) const {
    Pos at = Find(what, from, last);
    while (findsByDepth && at != kNone && DepthAt(at) != depth) at = Find(what, at + 1, last);
    return at;
}

void ZVDM_XMLBase::ForgetSearches() const {
    searchHints.clear();
    opaque.clear();
    opaqueKnown = false;
    startTags.clear();
    startTagsKnown = false;
    searchedText = documentText.data();
    searchedSize = documentText.size();
    charactersSearched = 0;
}

// Content rule after the ">" of a start tag at g: a line feed marks an element that holds
// children (no value is read); "<" means no value; anything else is the value up to en.
void ZVDM_XMLBase::ApplyContentRule(ZVDM_XmlItem& item, Pos g, Pos en) const {
    const Pos size = static_cast<Pos>(documentText.size());
    if (g + 1 >= size) return;
    const wchar_t c = documentText[g + 1];
    if (c == L'\n') {
        item.newLineAfterStartTag = 1;
        return;
    }
    if (c == L'<') return;
    item.newLineAfterStartTag = 0;
    if (en > g + 1) item.value = XmlUnescape(std::wstring_view(documentText).substr(g + 1, en - g - 1));
}

// Attributes of the start tag at st: the text after "<name " up to the first ">", read as
// name="value" pairs. Reading stops quietly at the first pair that does not fit that shape.
void ZVDM_XMLBase::ReadAttributes(ZVDM_XmlItem& item, Pos st, size_t prefixLength) const {
    const Pos from = st + static_cast<Pos>(prefixLength) + 1;
    Pos gt = Find(L">", st);
    if (gt == kNone) gt = static_cast<Pos>(documentText.size());
    if (from >= gt) return;
    const std::wstring_view a = std::wstring_view(documentText).substr(from, gt - from);
    size_t i = 0;
    while (i < a.size()) {
        const size_t e = a.find(L'=', i);
        if (e == std::wstring_view::npos) return;
        ZVDM_XmlAttribute attribute;
        attribute.name =
            a[i] == L' ' ? std::wstring(a.substr(i + 1, e - i - 1)) : std::wstring(a.substr(i, e - i));
        i = e + 1;
        if (i >= a.size() || a[i] != L'"') return;
        const size_t q = a.find(L'"', i + 1);
        if (q == std::wstring_view::npos) return;
        attribute.value = XmlUnescape(a.substr(i + 1, q - i - 1));
        item.attributes.push_back(std::move(attribute));
        i = q + 1;
    }
}

// Reads the start tag at st (the match of "<name") of an element ending at en.
int ZVDM_XMLBase::ReadStartTag(ZVDM_XmlItem& item, Pos st, Pos en, size_t prefixLength) {
    const Pos cpos = st + static_cast<Pos>(prefixLength);
    if (cpos >= static_cast<Pos>(documentText.size())) return ZVDM_XML_ERR_NOT_WELL_FORMED;
    const wchar_t c = documentText[cpos];
    if (c == L' ') {
        ReadAttributes(item, st, prefixLength);
        if (!item.isEmpty) {
            const Pos gt = Find(L">", st);
            if (gt == kNone) return ZVDM_XML_ERR_NOT_WELL_FORMED;
            ApplyContentRule(item, gt, en);
        }
        return 0;
    }
    if (c == L'>') {
        ApplyContentRule(item, cpos, en);
        return 0;
    }
    if (c == L'/') {
        item.isEmpty = 1;
        return 0;
    }
    // "<name" continues with another character: a longer name, or broken markup.
    return ZVDM_XML_ERR_NOT_WELL_FORMED;
}

ZVDM_XmlItem* ZVDM_XMLBase::FindItem(std::wstring_view name, bool inWindow, bool setWindow, bool next) {
    if (documentText.empty()) return SetLastError(ZVDM_ERR_NO_PROTOCOL_DATA), nullptr;
    XmlItemPtr item(new (std::nothrow) ZVDM_XmlItem);
    if (!item) return SetLastError(ZVDM_ERR_NO_MEMORY), nullptr;
    item->name = name;
    const TagTexts tags(name);
    const std::wstring_view E = tags.empty, P = tags.prefix, T = tags.end;
    const Pos plen = static_cast<Pos>(P.size());
    ItemSearchWindow& W = itemWindow;

    auto emptyItem = [&]() {
        item->isEmpty = 1;
        SetLastError(0);
        return item.release();
    };
    auto notFound = [&]() { return SetLastError(ZVDM_XML_ERR_ELEMENT_NOT_FOUND), nullptr; };

    if (next) W.start += W.prefixLength;
    Pos st = kNone, en = kNone;
    if (inWindow) {
        const Pos p = Find(E, W.start, W.end - 1);
        if (p > 0 && W.start < p && p < W.end) return emptyItem();
        st = Find(P, W.start, W.end);
        if (st == kNone || st < W.start || st > W.end) return notFound();
        en = Find(T, st, W.end);
        if (en != kNone && W.start <= en && en <= W.end) {
            item->isEmpty = 0;
        } else {
            en = Find(L"/>", st, W.end);
            if (en == kNone || en < W.start || en > W.end) return notFound();
            item->isEmpty = 1;
            if (en == st + plen) return SetLastError(0), item.release();
        }
    } else {
        Pos s = 0;
        if (next) {
            const Pos p = Find(E, W.start, W.end - 1);
            if (p > 0 && W.start < p && p < W.end) return emptyItem();
            s = W.start;
        } else {
            if (Find(E, 0) > 0) return emptyItem();
        }
        st = Find(P, s);
        if (st == kNone) return notFound();
        en = Find(T, st);
        if (en != kNone) {
            item->isEmpty = 0;
        } else {
            en = Find(L"/>", st);
            if (en == kNone) return notFound();
            item->isEmpty = 1;
            if (en == st + plen) return SetLastError(0), item.release();
        }
    }
    if (const int rc = ReadStartTag(*item, st, en, P.size()); rc != 0) return SetLastError(rc), nullptr;
    if (setWindow && st > 0 && en > st) {
        W.start = st;
        W.end = en;
        W.prefixLength = plen;
    }
    SetLastError(0);
    return item.release();
}

// Moves the end-tag candidate en of the element at st past the end tags of same-name
// elements nested inside it, so "<a><a></a></a>" ends at the second "</a>".
ZVDM_XMLBase::Pos ZVDM_XMLBase::MatchNestedEndTag(std::wstring_view name, Pos st, Pos en, int k) const {
    const auto& N = nestedWindows.levelEnd;
    const TagTexts tags(name);
    const std::wstring_view E = tags.empty, P = tags.prefix, T = tags.end;
    const Pos size = static_cast<Pos>(documentText.size());
    int depth = 0;
    Pos pos = st + 1 + static_cast<Pos>(P.size());
    for (;;) {
        if (en >= N[1]) break;
        const Pos p = Find(E, pos, en - 1);
        if (p > 0 && p < en) pos = p + static_cast<Pos>(E.size());
        const Pos q = Find(P, pos, en - 1);
        if (q > 0 && q < en) {
            const Pos cp = q + static_cast<Pos>(P.size());
            const wchar_t c = cp < size ? documentText[cp] : L'\0';
            if (c == L' ' || c == L'/' || c == L'>' || depth != 0) {
                ++depth;
                pos = cp;
            } else {
                break;
            }
        } else if (depth == 0) {
            break;
        }
        // An end tag past the window decides the element's fate as surely as none at all: the
        // caller falls back to an empty element either way.
        en = Find(T, en + static_cast<Pos>(T.size()), N[k]);
        if (en > 0 && en < N[k])
            --depth;
        else if (depth == 0)
            break;
        if (en == kNone || en == 0) break;
    }
    return en;
}

ZVDM_XmlItem* ZVDM_XMLBase::FindNestedItem(std::wstring_view name, int level, bool next) {
    if (documentText.empty()) return SetLastError(ZVDM_ERR_NO_PROTOCOL_DATA), nullptr;
    // Entry level + 1 receives the find, so level 15 would need a 17th entry.
    if (level < 0 || level >= kLevels - 1) return SetLastError(ZVDM_ERR_ARRAY_BOUNDARY), nullptr;
    XmlItemPtr item(new (std::nothrow) ZVDM_XmlItem);
    if (!item) return SetLastError(ZVDM_ERR_NO_MEMORY), nullptr;
    item->name = name;
    const TagTexts tags(name);
    const std::wstring_view E = tags.empty, P = tags.prefix, T = tags.end;
    const Pos plen = static_cast<Pos>(P.size());
    auto& S = nestedWindows.levelStart;
    auto& N = nestedWindows.levelEnd;

    int k = 0;
    Pos start = 0;
    if (level == 0) {
        std::fill(S.begin() + 1, S.end(), 0);
        std::fill(N.begin() + 1, N.end(), 0);
        k = 1;
        start = 0;
        N[1] = static_cast<Pos>(documentText.size());
    } else if (!next) {
        k = level;
        start = S[level];
    } else {
        const int L = level;
        for (int j = L + 1; j < kLevels; ++j)
            if (S[j] > 0) S[j] = N[L + 1] + 1;
        if (S[L + 1] > N[L + 1]) N[L + 1] = N[L];
        k = L;
        start = S[L + 1] > S[L] ? S[L + 1] : S[L] + 1;
        // Only empty elements found at this level so far: their positions stand in the
        // level's end entry alone, so continue after the last of them rather than find it
        // again.
        if (S[L + 1] == 0 && N[L + 1] > start && N[L + 1] < N[L]) start = N[L + 1] + 1;
    }

    // By depth, only the elements at the level's own depth are looked at.
    const Pos p = FindAtDepth(E, start, N[k] - 1, level);
    if (p > 0 && start < p && p < N[k]) {
        item->isEmpty = 1;
        N[k + 1] = p;
        SetLastError(0);
        return item.release();
    }
    const Pos st = FindAtDepth(P, start, N[k], level);
    if (st == kNone || st < start || st > N[k]) {
        // The child window becomes empty, so searches one level deeper fail until an
        // element is found at this level again.
        N[k + 1] = S[k + 1];
        S[k + 1] = S[k + 1] + 1;
        return SetLastError(ZVDM_XML_ERR_ELEMENT_NOT_FOUND), nullptr;
    }
    // "/>" counts only before the next "<".
    const Pos lt = Find(L"<", st + 1);
    const Pos sl = lt != kNone ? Find(L"/>", st + 1, lt - 1) : kNone;
    if (sl != kNone && sl > st && lt != kNone && lt > sl) {
        // An empty element with attributes.
        item->isEmpty = 1;
        N[k + 1] = sl;
        if (st + plen < static_cast<Pos>(documentText.size()) && documentText[st + plen] == L' ')
            ReadAttributes(*item, st, P.size());
        SetLastError(0);
        return item.release();
    }
    Pos en = Find(T, st, N[k]);
    if (en > 0 && lt != kNone && lt < en) en = MatchNestedEndTag(name, st, en, k);
    if (en != kNone && start <= en && en <= N[k]) {
        item->isEmpty = 0;
    } else {
        en = Find(L"/>", st, N[k]);
        if (en == kNone || en < start || en > N[k]) {
            N[k + 1] = S[k + 1] + 1;
            return SetLastError(ZVDM_XML_ERR_ELEMENT_NOT_FOUND), nullptr;
        }
        item->isEmpty = 1;
        if (en == st + plen) {
            N[k + 1] = en;
            SetLastError(0);
            return item.release();
        }
    }
    if (const int rc = ReadStartTag(*item, st, en, P.size()); rc != 0) return SetLastError(rc), nullptr;
    if (st > 0 && en > st) {
        const int entry = level == 0 ? 1 : k + 1;
        S[entry] = st;
        N[entry] = en;
    }
    SetLastError(0);
    return item.release();
}

ZVDM_XmlItem* ZVDM_XMLBase::FindItemByAttributeValue(std::wstring_view name, std::wstring_view attrName,
                                                     std::wstring_view attrValue, bool inWindow,
                                                     bool setWindow) {
    bool next = false;
    std::optional<ItemSearchWindow> previous;
    for (;;) {
        // A `next` search that starts from the same window as the one before finds the same
        // element again: nothing further can match.
        if (next) {
            if (previous && *previous == itemWindow) return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE), nullptr;
            previous = itemWindow;
        }
        XmlItemPtr item(FindItem(name, inWindow, setWindow, next));
        if (!item) return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE), nullptr;
        for (const auto& a : item->attributes) {
            if (a.name == attrName && a.value == attrValue) {
                SetLastError(0);
                return item.release();
            }
        }
        next = true;
    }
}

ZVDM_XmlItem* ZVDM_XMLBase::FindItemByAttributeName(std::wstring_view name, std::wstring_view attrName,
                                                    int level, bool next) {
    bool useNext = next;
    std::optional<NestedSearchWindows> previous;
    for (;;) {
        if (useNext) {
            if (previous && *previous == nestedWindows)
                return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE), nullptr;
            previous = nestedWindows;
        }
        XmlItemPtr item(FindNestedItem(name, level, useNext));
        if (!item) return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE), nullptr;
        for (const auto& a : item->attributes) {
            if (a.name == attrName) {
                SetLastError(0);
                return item.release();
            }
        }
        // A level-0 search ignores `next` and would find the same element forever.
        if (level == 0) return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE), nullptr;
        useNext = true;
    }
}

int ZVDM_XMLBase::GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (index < 0 || static_cast<size_t>(index) >= item->attributes.size())
        return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE);
    const ZVDM_XmlAttribute& a = item->attributes[static_cast<size_t>(index)];
    if (a.name.size() > kMaxNarrowAttributeLength || a.value.size() > kMaxNarrowAttributeLength)
        return SetLastError(ZVDM_ERR_STRING_TOO_LONG);
    name = XmlNarrow(a.name);
    value = XmlNarrow(a.value);
    return SetLastError(0);
}

int ZVDM_XMLBase::GetAttribute(const ZVDM_XmlItem* item, int index, std::wstring& name, std::wstring& value) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (index < 0 || static_cast<size_t>(index) >= item->attributes.size())
        return SetLastError(ZVDM_XML_ERR_NO_ATTRIBUTE);
    name = item->attributes[static_cast<size_t>(index)].name;
    value = item->attributes[static_cast<size_t>(index)].value;
    return SetLastError(0);
}

// ---- building -------------------------------------------------------------------------------

ZVDM_XmlItem* ZVDM_XMLBase::NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty) {
    if (name.empty()) return SetLastError(ZVDM_ERR_PARAMETER), nullptr;
    auto* item = new (std::nothrow) ZVDM_XmlItem;
    if (item == nullptr) return SetLastError(ZVDM_ERR_NO_MEMORY), nullptr;
    item->name = name;
    item->newLineAfterStartTag = newLineAfterStartTag ? 1 : 0;
    item->isEmpty = isEmpty ? 1 : 0;
    SetLastError(0);
    return item;
}

int ZVDM_XMLBase::SetItemValue(ZVDM_XmlItem* item, std::wstring_view value) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (value.empty()) {
        item->isEmpty = 1;
    } else {
        item->value = value;
        item->isEmpty = 0;
    }
    return SetLastError(0);
}

int ZVDM_XMLBase::AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (name.empty()) return SetLastError(ZVDM_ERR_PARAMETER);
    item->attributes.push_back({std::wstring(name), std::wstring(value)});
    return SetLastError(0);
}

int ZVDM_XMLBase::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* child) {
    if (child == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (parent == child) return SetLastError(ZVDM_ERR_PARAMETER);
    if (parent == nullptr) {
        if (!roots.empty()) return SetLastError(ZVDM_ERR_PARAMETER);
        roots.emplace_back(child);
    } else {
        parent->children.emplace_back(child);
    }
    return SetLastError(0);
}

int ZVDM_XMLBase::DeleteItem(ZVDM_XmlItem* item) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    delete item;
    return 0;
}

void ZVDM_XMLBase::DeleteRoots() {
    roots.clear();
}

// ---- writing --------------------------------------------------------------------------------

// One element with its descendants, nothing indented: start tag (a line feed after it when
// asked), children, escaped value and end tag, then a line feed. Attribute values are escaped
// too, so a quote, "<" or "&" in them cannot end the value or the tag early.
int ZVDM_XMLBase::AppendItemText(const ZVDM_XmlItem* item) {
    if (item == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    std::wstring& out = documentText;
    out += L'<';
    out += item->name;
    for (const auto& a : item->attributes) {
        out += L' ';
        out += a.name;
        out += L"=\"";
        out += XmlEscape(a.value);
        out += L'"';
    }
    if (item->isEmpty) out += L'/';
    out += L'>';
    if (item->newLineAfterStartTag) out += L'\n';
    for (const auto& child : item->children) AppendItemText(child.get());
    if (!item->isEmpty) {
        out += XmlEscape(item->value);
        out += L"</";
        out += item->name;
        out += L'>';
    }
    out += L'\n';
    return 0;
}

std::wstring ZVDM_XMLBase::BuildDocumentText() {
    documentText.clear();
    for (const auto& root : roots) AppendItemText(root.get());
    DeleteRoots();
    ForgetSearches();
    return documentText;
}

int ZVDM_XMLBase::WriteDocument() {
    if (file == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    for (const auto& root : roots) AppendItemText(root.get());
    const std::string bytes = XmlNarrow(documentText);
    documentText.clear();
    DeleteRoots();
    ForgetSearches();
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // A short write or a failed flush leaves a truncated file: never report that as success,
    // and never let CloseFile put it in the target's place.
    if (written == 0 || written != bytes.size() || std::fflush(file) != 0) {
        writeFailed = true;
        return SetLastError(ZVDM_ERR_FILE_WRITE);
    }
    return SetLastError(0);
}
