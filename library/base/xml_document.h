#pragma once
// The reader library's own small XML layer.
//
// It is not a general XML parser. Writing builds a tree of items and turns it into text.
// Reading loads the whole file into one wide text and finds one element per call by plain
// text search for "<name", "<name/>" and "</name>"; every find returns a new, detached item
// (name, value, attributes) and never builds a tree of the whole document. Comments,
// processing instructions (the XML declaration among them) and CDATA sections are text to the
// finds, wherever they stand: a match that begins inside one is passed over, so a tag written
// in a comment, or a whole second document there, is never taken for an element.
//
// Characters: the document is held as wide text, one character per file byte. Bytes 0x80 to
// 0xFF become the characters U+0080..U+00FF and are written back as the same bytes, whatever
// the locale; a character above U+00FF is written as '?'. A CR LF pair read from a file (or
// handed to SetDocumentText) becomes a single LF, so a file with CRLF line ends reads exactly
// like the same file with LF; the layer writes LF.
//
// Ownership: an item made by NewItem or returned by a find belongs to the caller until it is
// handed to AddChild; from then on it belongs to its parent (or to the document when it became
// the root) and is freed with it. Readers attach every item they keep with AddChild, so one
// DeleteRoots at the end frees everything; an item not kept is freed with DeleteItem (or held
// in an XmlItemPtr).
//
// Finds read in time that grows with the document, not with its square: each search reads
// only its window, and the document remembers, per searched text, the stretch it already knows
// to hold no match. Change documentText only through LoadDocument, SetDocumentText and the
// writing calls, which forget what was learnt; a text edited in place from outside would be
// searched with stale knowledge.
//
// Search windows: FindItem and FindNestedItem remember where they found their last element,
// so that later finds can look inside it (its children) or past it (the next element of that
// name). These windows belong to the document, so two documents may be read on two threads at
// the same time; one document is used by one thread at a time.
//
// Results: 0 success, negative error codes (see error codes -104..-133 and -200..-211 of the
// library). Every operation that reports a code also stores it as the document's last error;
// DeleteItem and CloseFile leave it alone when they succeed. Finds return nullptr on failure
// and leave the reason in GetLastError().
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One attribute, name and value as they stand in the document (entities replaced).
struct ZVDM_XmlAttribute {
    std::wstring name;
    std::wstring value;
};

// One element.
struct ZVDM_XmlItem {
    std::wstring name;
    // Text content: entities already replaced after reading; written escaped.
    std::wstring value;
    std::vector<ZVDM_XmlAttribute> attributes;            // in document order
    std::vector<std::unique_ptr<ZVDM_XmlItem>> children;  // in document order, owned
    // The writer puts a line feed right after the start tag (elements holding children).
    // Set by reading when the start tag is followed by a line feed.
    uint8_t newLineAfterStartTag = 0;
    // No value: written as an empty-element tag "<name .../>".
    uint8_t isEmpty = 0;
};

// Holds an item the caller owns; release() it into AddChild.
using XmlItemPtr = std::unique_ptr<ZVDM_XmlItem>;

// One byte per character in both directions (see above).
std::wstring XmlWiden(std::string_view bytes);
std::string XmlNarrow(std::wstring_view text);

// Escapes "&", "<", ">", double quote and apostrophe as "&amp;", "&lt;", "&gt;", "&quot;",
// "&apos;"; XmlUnescape turns exactly these five entities back (in one pass, so "&amp;lt;"
// reads as "&lt;"). Other entity forms are left as they stand.
std::wstring XmlEscape(std::wstring_view text);
std::wstring XmlUnescape(std::wstring_view text);

class ZVDM_XMLBase {
  public:
    ZVDM_XMLBase();
    ~ZVDM_XMLBase();
    ZVDM_XMLBase(const ZVDM_XMLBase&) = delete;
    ZVDM_XMLBase& operator=(const ZVDM_XMLBase&) = delete;

    int GetLastError() const { return lastError; }
    // Stores the code as the last error and returns it.
    int SetLastError(int code);

    // ---- files ----------------------------------------------------------------------------

    // Opens the file with the stdio mode given ("r" to read, "w" to write); a file still open
    // is closed first, and a write not finished by CloseFile is dropped. Mode "w" starts
    // documentText with the XML declaration
    // <?xml version="1.0" encoding="utf-8" standalone="yes"?> and a line feed, followed by
    // headerComment when withHeaderComment is set. Reading modes reserve room for the whole
    // file in documentText (not in ZVRD_XMLBase).
    // Writing modes ("w...") write a new file beside the target ("<target>.zvtmp-<unique>"),
    // with the target's permissions; the target is replaced by CloseFile only, and only when
    // everything was written. A symbolic link keeps pointing at the file it names. Devices
    // and pipes are written directly; where no file can be made beside the target, too.
    // A file opened for reading only must be a regular file; the open never blocks.
    // 0; -121 path or mode null; -129 the file cannot be opened, or is not a regular file
    // (a target the user may not write is refused as before).
    int OpenFile(const char* path, const char* mode, bool withHeaderComment);
    // Closes the file if one is open. A file being written takes the target's place now, when
    // no WriteDocument failed, and its content reached the disk; otherwise it is removed and
    // the target keeps what it held. The destructor never completes a write.
    // 0; -133 the file did not reach its place (a write, the flush, the close or the rename
    // failed).
    int CloseFile();
    // Reads the first 16 characters of the file: 0 when "<?xml" is among them;
    // -121 no file; -132 rewind failed; -200 no declaration or fewer than 16 characters.
    int CheckXmlDeclaration();
    // Looks for "<Ulvo>" anywhere in the file: 0; -121; -132; -201 not found.
    int CheckRootTag();
    // Looks for "<" + rootName + ">" anywhere in the file: 0; -121 (also null name); -132;
    // -203 not found.
    int CheckRootTag(const char* rootName);
    // Reads the whole file into documentText (frees the roots, fills xmlVersion, xmlEncoding
    // and xmlStandalone from the declaration). 0; -121 no file; -132 rewind or read failed
    // (documentText keeps what was read).
    int LoadDocument();
    // Takes a text held in memory for reading, in place of OpenFile .. CloseFile. 0.
    int SetDocumentText(std::wstring_view text);
    // The same, taking the text over instead of copying it (a large text is never held twice).
    int TakeDocumentText(std::wstring&& text);

    // ---- finds ----------------------------------------------------------------------------

    // Finds an element named `name`.
    // - Whole document (inWindow false): the first element of that name; with `next`, the
    //   first one after the start of the element that last set the item window.
    // - inWindow: inside the item window, that is inside the element that last set it (its
    //   children); with `next` the window start moves past the start of that element first.
    // - setWindow: the found element (non-empty, with an end tag or attributes) becomes the
    //   window: from its "<" to the start of its end tag.
    // An empty element "<name/>" in reach is returned before a non-empty one (isEmpty 1).
    // The first "<name" match decides: "<name-other" fails with -204 instead of looking on.
    // New item or nullptr with -109 (empty document), -203 (not found), -204 (not
    // well-formed), -119 (no memory).
    ZVDM_XmlItem* FindItem(std::wstring_view name, bool inWindow, bool setWindow, bool next);

    // Finds an element at a nesting level (0 .. 14). Level 0 searches the whole document and
    // resets all deeper windows; level L searches inside the element last found at level
    // L - 1; with `next`, the search continues after the element last found at level L.
    // Same-name elements nested in each other are matched to their own end tags.
    // New item or nullptr with -109, -104 (level negative or 15 and above), -119, -203, -204.
    ZVDM_XmlItem* FindNestedItem(std::wstring_view name, int level, bool next);

    // With `on`, FindNestedItem at level L takes only an element that stands at depth L of the
    // document, as XML reads it (the root at 0, its children at 1, ...): one of that name
    // inside another element of the window, deeper down, is passed over rather than taken for
    // a child of the element the window is. Off by default: the finds search the text.
    void SetFindsByDepth(bool on) { findsByDepth = on; }

    // FindItem repeated (first without `next`, then with) until an element has an attribute
    // of exactly that name and value. New item or nullptr with -206.
    ZVDM_XmlItem* FindItemByAttributeValue(std::wstring_view name, std::wstring_view attrName,
                                           std::wstring_view attrValue, bool inWindow, bool setWindow);
    // FindNestedItem repeated (first with the caller's `next`, then with) until an element has
    // an attribute of that name. New item or nullptr with -206.
    ZVDM_XmlItem* FindItemByAttributeName(std::wstring_view name, std::wstring_view attrName, int level,
                                          bool next);

    // The attribute at `index`, converted one byte per character.
    // 0; -121 no item; -206 index out of range; -107 name or value longer than
    // kMaxNarrowAttributeLength characters (outputs unchanged).
    static constexpr size_t kMaxNarrowAttributeLength = 256;
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value);
    // The same without conversion or length limit. 0; -121; -206.
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::wstring& name, std::wstring& value);

    // ---- building -------------------------------------------------------------------------

    // A new detached item with an empty value. nullptr with -106 (empty name) or -119.
    ZVDM_XmlItem* NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty);
    // A non-empty value is stored and clears isEmpty; an empty one only sets isEmpty.
    // 0; -121 no item.
    int SetItemValue(ZVDM_XmlItem* item, std::wstring_view value);
    // Appends an attribute (no duplicate check). 0; -121 no item; -106 empty name; -119.
    int AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value);
    // Hands `child` to `parent`, or makes it the root when parent is null.
    // 0; -121 no child; -106 parent null and a root already present, or child == parent.
    // On failure the child still belongs to the caller.
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* child);
    // Frees an item the caller owns, with its attributes and descendants. 0; -121 no item.
    int DeleteItem(ZVDM_XmlItem* item);
    // Frees every root; the tree is empty afterwards.
    void DeleteRoots();
    // The root item, or nullptr.
    ZVDM_XmlItem* GetRoot() const { return roots.empty() ? nullptr : roots.front().get(); }

    // Characters the finds have read since the text was last set: the work of a walk, which
    // grows with the document, not with its square.
    uint64_t SearchedCharacters() const { return charactersSearched; }

    // The roots as text (no declaration), replacing documentText; the roots are freed.
    std::wstring BuildDocumentText();
    // Appends the roots to documentText (which OpenFile "w" began with the declaration),
    // writes it all to the file, empties documentText and frees the roots, whether or not
    // the write succeeded. The file stays open; after a failure CloseFile will not put it in
    // the target's place.
    // 0; -121 no file; -133 nothing or not all of the text was written.
    int WriteDocument();

    // ---- data -----------------------------------------------------------------------------

    std::wstring documentText;   // whole text: loaded for reading, built for writing
    std::wstring headerComment;  // written after the declaration when OpenFile is asked to
    std::wstring xmlVersion;     // the declaration's values after LoadDocument
    std::wstring xmlEncoding;
    std::wstring xmlStandalone;

  protected:
    explicit ZVDM_XMLBase(bool reserveOnOpen);

  private:
    using Pos = std::ptrdiff_t;  // position in documentText, kNone when not found
    static constexpr Pos kNone = -1;
    static constexpr int kLevels = 16;

    struct ItemSearchWindow {
        Pos start = 0, end = 0, prefixLength = 0;
        bool operator==(const ItemSearchWindow&) const = default;
    };
    struct NestedSearchWindows {
        std::array<Pos, kLevels> levelStart{};
        std::array<Pos, kLevels> levelEnd{};
        bool operator==(const NestedSearchWindows&) const = default;
    };

    static constexpr Pos kEnd = PTRDIFF_MAX;
    // The first match of `what` starting at from .. last (inclusive), or kNone.
    Pos Find(std::wstring_view what, Pos from, Pos last = kEnd) const;
    void ForgetSearches() const;
    // Where the comment, processing instruction or CDATA section that holds position `at` ends
    // (the position after its closing text, or the text's end when it is not closed); kNone
    // when `at` lies in no such markup.
    Pos OpaqueEnd(Pos at) const;
    // The depth of the element whose start tag begins at `at` (the root 0), or -1 when no
    // start tag begins there.
    int DepthAt(Pos at) const;
    // The first match of `what` at from .. last that begins an element at `depth`, or kNone.
    Pos FindAtDepth(std::wstring_view what, Pos from, Pos last, int depth) const;
    int ReadStartTag(ZVDM_XmlItem& item, Pos st, Pos en, size_t prefixLength);
    Pos MatchNestedEndTag(std::wstring_view name, Pos st, Pos en, int k) const;
    void ReadAttributes(ZVDM_XmlItem& item, Pos st, size_t prefixLength) const;
    void ApplyContentRule(ZVDM_XmlItem& item, Pos g, Pos en) const;
    int AppendItemText(const ZVDM_XmlItem* item);
    int ParseDeclaration(std::string_view piece);
    int Rewind();
    size_t ReadChars(char* buffer, size_t size);
    int FindInFile(const std::string& tag);
    std::FILE* OpenForReplace(const char* path, const char* mode);
    void DropFile();

    int lastError = 0;
    std::FILE* file = nullptr;
    std::string temporaryPath;  // the file being written, while it is not in place
    std::string targetPath;     // where CloseFile moves it
    bool writeFailed = false;
    std::vector<std::unique_ptr<ZVDM_XmlItem>> roots;
    bool reserveOnOpen = true;
    ItemSearchWindow itemWindow;
    NestedSearchWindows nestedWindows;

    // What the searches learnt of documentText: no match of the text starts in
    // [from, clearTo); when `match` is set, one starts at clearTo.
    struct SearchHint {
        Pos from = 0;
        Pos clearTo = kNone;
        bool match = false;
    };
    mutable std::map<std::wstring, SearchHint, std::less<>> searchHints;
    mutable const wchar_t* searchedText = nullptr;  // the text the hints are about
    mutable size_t searchedSize = 0;
    mutable uint64_t charactersSearched = 0;
    // The comments, processing instructions and CDATA sections of documentText, in order, as
    // [start, end) pairs; found once per text, when the first search needs them.
    mutable std::vector<std::pair<Pos, Pos>> opaque;
    mutable bool opaqueKnown = false;
    bool findsByDepth = false;
    // The start tags of documentText with their depths, in order; found once per text, when a
    // find by depth first needs them.
    mutable std::vector<std::pair<Pos, int>> startTags;
    mutable bool startTagsKnown = false;
};

// The same document for the master-database writer; opening a file for reading does not
// reserve room for its text.
class ZVRD_XMLBase : public ZVDM_XMLBase {
  public:
    ZVRD_XMLBase() : ZVDM_XMLBase(false) {}
};
