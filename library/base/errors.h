#pragma once
// Result codes of the reader class library and their texts.
//
// Every operation of the library answers an int: 0 success, negative one of the codes
// below (or a code of another family: -400..-449 update module, -1000..-1099 serial,
// -1100..-1199 USB, -1200..-1299 TCP, -4000..-4099 protocol library), positive a count
// or "changed" (setters answer 1 when the stored value changed).
//
// Texts are single-byte Windows-1252 strings; German texts carry their umlauts as
// single bytes ("\xF6" is o-umlaut).
#include <atomic>
#include <cstddef>
#include <string>

// ---- library codes (texts begin "Error in Module ZVDM: ") ---------------------------
constexpr int ZVDM_OK = 0;
constexpr int ZVDM_ERR_BLOCK_SIZE = -101;       // block size in the access id
constexpr int ZVDM_ERR_BIT_BOUNDARY = -102;     // bit field outside its value
constexpr int ZVDM_ERR_BYTE_BOUNDARY = -103;    // byte count not allowed here
constexpr int ZVDM_ERR_ARRAY_BOUNDARY = -104;   // outside a memory bank
constexpr int ZVDM_ERR_BUFFER_LENGTH = -105;    // caller's buffer too short
constexpr int ZVDM_ERR_PARAMETER = -106;        // unknown or out-of-range parameter
constexpr int ZVDM_ERR_STRING_TOO_LONG = -107;  // (also: string empty)
constexpr int ZVDM_ERR_ODD_STRING_LENGTH = -108;
constexpr int ZVDM_ERR_NO_PROTOCOL_DATA = -109;
constexpr int ZVDM_ERR_NO_READER_HANDLE = -110;
constexpr int ZVDM_ERR_NO_PORT_HANDLE = -111;
constexpr int ZVDM_ERR_UNKNOWN_CONTROL_BYTE = -112;
constexpr int ZVDM_ERR_UNKNOWN_MEMORY_ID = -113;
constexpr int ZVDM_ERR_UNKNOWN_POLL_MODE = -114;
constexpr int ZVDM_ERR_NO_TABLE_DATA = -115;
constexpr int ZVDM_ERR_UNKNOWN_ERROR_CODE = -116;
constexpr int ZVDM_ERR_UNKNOWN_COMMAND = -117;
constexpr int ZVDM_ERR_UNSUPPORTED = -118;
constexpr int ZVDM_ERR_NO_MEMORY = -119;
constexpr int ZVDM_ERR_NO_READER_FOUND = -120;
constexpr int ZVDM_ERR_NULL_POINTER = -121;
constexpr int ZVDM_ERR_UNKNOWN_READER_TYPE = -122;
constexpr int ZVDM_ERR_UNSUPPORTED_READER_TYPE = -123;
constexpr int ZVDM_ERR_UNKNOWN_TABLE = -124;
constexpr int ZVDM_ERR_UNKNOWN_LANGUAGE = -125;
constexpr int ZVDM_ERR_TABLE_SIZE_ZERO = -126;
constexpr int ZVDM_ERR_SEND_BUFFER_FULL = -127;
constexpr int ZVDM_ERR_DATA_NOT_EQUAL = -128;
constexpr int ZVDM_ERR_FILE_OPEN = -129;
constexpr int ZVDM_ERR_FILE_SAVE = -130;
constexpr int ZVDM_ERR_UNKNOWN_TRANSPONDER_TYPE = -131;
constexpr int ZVDM_ERR_FILE_READ = -132;
constexpr int ZVDM_ERR_FILE_WRITE = -133;
constexpr int ZVDM_ERR_UNKNOWN_EPC_TYPE = -134;
constexpr int ZVDM_ERR_UNSUPPORTED_DRIVER = -135;
constexpr int ZVDM_ERR_UNKNOWN_ADDRESS_MODE = -136;
constexpr int ZVDM_ERR_ALREADY_CONNECTED = -137;
constexpr int ZVDM_ERR_NOT_CONNECTED = -138;
constexpr int ZVDM_ERR_NO_MODULE_HANDLE = -139;
constexpr int ZVDM_ERR_MODULE_LIST_EMPTY = -140;
constexpr int ZVDM_ERR_MODULE_NOT_FOUND = -141;
constexpr int ZVDM_ERR_RUNTIME_OBJECTS_DIFFER = -142;
constexpr int ZVDM_ERR_IDD_NOT_EPC = -143;
constexpr int ZVDM_ERR_OLD_LIBRARY_VERSION = -144;
constexpr int ZVDM_ERR_WRONG_READER_TYPE = -145;
constexpr int ZVDM_ERR_FILE_CHECKSUM = -146;
constexpr int ZVDM_ERR_CFG_BLOCK_NOT_READ = -147;
constexpr int ZVDM_ERR_UNSUPPORTED_CONTROLLER = -148;
constexpr int ZVDM_ERR_VERSION_CONFLICT = -149;
constexpr int ZVDM_ERR_PARAMETER_NOT_SUPPORTED = -150;
constexpr int ZVDM_ERR_TASK_RUNNING = -151;
constexpr int ZVDM_ERR_TAGHANDLER_NOT_IDENTIFIED = -152;
constexpr int ZVDM_ERR_IDD_LENGTH = -153;
constexpr int ZVDM_ERR_IDD_FORMAT = -154;
constexpr int ZVDM_ERR_UNKNOWN_TAGHANDLER = -155;
constexpr int ZVDM_ERR_TRANSPONDER_NOT_SUPPORTED = -156;
constexpr int ZVDM_ERR_PORT_IN_USE = -157;
constexpr int ZVDM_ERR_TID_MISSING = -158;
constexpr int ZVDM_ERR_TAGHANDLER_NOT_FOUND = -159;
constexpr int ZVDM_ERR_RESPONSE_LENGTH = -160;

// ---- XML-layer codes (texts begin "Error in Module ZVDM_XML: ") ---------------------
constexpr int ZVDM_XML_ERR_NOT_XML = -200;
constexpr int ZVDM_XML_ERR_NO_ROOT_ELEMENT = -201;  // no element 'Ulvo'
constexpr int ZVDM_XML_ERR_NO_SUB_ELEMENT = -202;
constexpr int ZVDM_XML_ERR_ELEMENT_NOT_FOUND = -203;
constexpr int ZVDM_XML_ERR_NOT_WELL_FORMED = -204;
constexpr int ZVDM_XML_ERR_NO_CONTENT = -205;
constexpr int ZVDM_XML_ERR_NO_ATTRIBUTE = -206;
constexpr int ZVDM_XML_ERR_DOCUMENT_VERSION = -207;
constexpr int ZVDM_XML_ERR_OTHER_READER_FAMILY = -208;
constexpr int ZVDM_XML_ERR_FILE_TYPE = -209;
constexpr int ZVDM_XML_ERR_CONTROLLER_TYPE = -210;
constexpr int ZVDM_XML_ERR_MEMORY_BANK_TYPE = -211;
constexpr int ZVDM_XML_ERR_FILE_TOO_LARGE = -212;  // over a limit of library/base/file_limits.h
// A document type declaration before the root: the layer reads no DTD, so what it declares
// (entities, default attributes) would be read past, and the file not as it is meant.
constexpr int ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION = -213;
// A second root element after the first: the document is no XML (the reads would take the
// first and drop the rest unseen).
constexpr int ZVDM_XML_ERR_SECOND_ROOT = -214;
// An "&" that is no reference XML takes without a document type (or a reference to a line end,
// which the layer cannot hold as written): kept as text it would be read as another value.
constexpr int ZVDM_XML_ERR_REFERENCE = -215;
// A byte XML allows nowhere (a zero byte, another control character but tab, CR and LF).
constexpr int ZVDM_XML_ERR_FORBIDDEN_CHARACTER = -216;
// An attribute named twice in one tag: which of the two values counts would depend on the
// reader.
constexpr int ZVDM_XML_ERR_DUPLICATE_ATTRIBUTE = -217;
// An attribute that is not name="value" or name='value': a quote missing or unmatched, or a
// "<" in the value, which XML does not allow there.
constexpr int ZVDM_XML_ERR_ATTRIBUTE_FORM = -218;
// An XML declaration that does not stand at the very start of the file, a second one, or one
// not written as XML writes it.
constexpr int ZVDM_XML_ERR_DECLARATION = -219;
// A declared encoding the program does not read: the files are read as UTF-8 only.
constexpr int ZVDM_XML_ERR_ENCODING = -220;
// Bytes that are no character in UTF-8 (a stray continuation byte such as 0x85, a sequence cut
// short, an overlong form, a surrogate).
constexpr int ZVDM_XML_ERR_NOT_UTF8 = -221;
// Elements nested deeper than the reads take (files/xml_content.h, kMaxXmlDepth).
constexpr int ZVDM_XML_ERR_TOO_DEEP = -222;
// An element inside an element whose content the file format reads as a value (a version, a
// number, an image): the value cannot hold it.
constexpr int ZVDM_XML_ERR_ELEMENT_IN_VALUE = -223;
// A firmware version in a firmware file that is not written as numbers joined by points.
constexpr int ZVDM_XML_ERR_VERSION_TEXT = -224;

// Code ranges owned by this module (the reader's error-text operation routes by them).
constexpr int ZVDM_LIBRARY_CODE_FIRST = -101;
constexpr int ZVDM_LIBRARY_CODE_LAST = -160;
constexpr int ZVDM_XML_CODE_FIRST = -200;
constexpr int ZVDM_XML_CODE_LAST = -224;

// Language identifiers (the operating system's primary language ids).
constexpr int ZVDM_LANG_GERMAN = 7;
constexpr int ZVDM_LANG_ENGLISH = 9;

// Buffer size the callers of the text functions use; every text fits into it.
constexpr size_t ZVDM_ERROR_TEXT_SIZE = 256;

// Process-wide language of ErrorCodeToText: 7 German, 9 English. Starts at 9; the
// program never changes it, so every text it shows is English.
extern std::atomic<int> ErrorTextLanguage;

// Writes the text of `code` into buffer (NUL-terminated, at most bufferSize bytes).
// language 0: ErrorTextLanguage decides (7 German, 9 English, anything else -125 and
// nothing written); 7 German; any other value English.
// Returns 0 for a code with a text, -116 after writing the fallback text
// "... unknown error code (%d | 0x%08X)", -121 for a null buffer, and -105 when
// bufferSize cannot hold the text (the buffer then holds as much as fits, terminated).
int ErrorCodeToTextInLanguage(int language, char* buffer, size_t bufferSize, int code);

// Text in the language of ErrorTextLanguage: -121 null buffer, -125 (nothing written)
// when the language word is neither 7 nor 9, -105 buffer too short; otherwise 0, also
// when the fallback text was written.
int ErrorCodeToText(char* buffer, size_t bufferSize, int code);

template <size_t N>
inline int ErrorCodeToTextInLanguage(int language, char (&buffer)[N], int code) {
    return ErrorCodeToTextInLanguage(language, buffer, N, code);
}
template <size_t N>
inline int ErrorCodeToText(char (&buffer)[N], int code) {
    return ErrorCodeToText(buffer, N, code);
}

// Convenience for C++ callers: the text ErrorCodeToTextInLanguage would write (language
// 0 follows ErrorTextLanguage and gives "" when it is unknown).
std::string ErrorCodeToString(int code, int language = 0);
