/*
 * Turns numeric status codes into English or German message text. Each request searches one of two
 * constant tables for the code; a code without a row gets a formatted message that carries the
 * number itself. One function does this for an explicit language, and two wrappers build on it:
 * one takes the language from the shared setting and treats an unknown code as success, the other
 * hands the text back as a string. The language setting is the only state that changes here, and
 * it is read anew whenever a call depends on it.
 */
#include "library/base/errors.h"

#include <cstdio>
#include <cstring>

// Atomic, so one thread may switch the language while others fetch texts. Storing a value checks
// nothing; the functions below test it when they read it and answer ZVDM_ERR_UNKNOWN_LANGUAGE for
// anything but the German or English constant. It starts as English, so texts are available before
// any language has been chosen.
std::atomic<int> ErrorTextLanguage{ZVDM_LANG_ENGLISH};

namespace {

// One row of a text table. Rows are found by comparing the code, not by position, so gaps such as
// -161 to -199 need no filler rows and a new row may stand anywhere. If a code appeared twice in
// one table, the first row would win.
struct CodeText {
    int code;
    // Points at a string literal, so it stays valid for the whole run and nobody frees it. Some
    // German literals are split right after an escape such as \xFC because the next letter (b, c,
    // e or f) is also a hex digit: joined, "\xFCb" would be read as a single escape too large for
    // a char. Keep such splits when editing a text.
    const char* text;
};

// English texts; also every language other than 0 and 7.
constexpr CodeText kEnglishTexts[] = {
    {0, "OK"},
    {-101, "Error in Module ZVDM: Block size in the access constant is incorrect"},
    {-102, "Error in Module ZVDM: Bit boundary in the access constant is incorrect"},
    {-103, "Error in Module ZVDM: Byte boundary in the access constant is incorrect"},
    {-104, "Error in Module ZVDM: Array boundary of a data container was exceeded"},
    {-105, "Error in Module ZVDM: Length of the data buffer is insufficient"},
    {-106, "Error in Module ZVDM: Unknown transfer parameter or parameter value is out of valid range"},
    {-107, "Error in Module ZVDM: Transferred string is too long"},
    {-108,
     "Error in Module ZVDM: Transferred string contains an odd number of characters. Even number of "
     "characters expected"},
    {-109, "Error in Module ZVDM: No data in the protocol"},
    {-110, "Error in Module ZVDM: No reader handle set"},
    {-111, "Error in Module ZVDM: No port handle set"},
    {-112, "Error in Module ZVDM: Unknown control byte"},
    {-113, "Error in Module ZVDM: Unknown memory ID"},
    {-114, "Error in Module ZVDM: Unknown poll mode"},
    {-115, "Error in Module ZVDM: No data in a table"},
    {-116, "Error in Module ZVDM: Unknown error code"},
    {-117, "Error in Module ZVDM: Unknown ISO-Host command"},
    {-118, "Error in Module ZVDM: No support for this parameter or function"},
    {-119, "Error in Module ZVDM: No more program memory available"},
    {-120, "Error in Module ZVDM: No reader found"},
    {-121, "Error in Module ZVDM: The transferred pointer is NULL"},
    {-122, "Error in Module ZVDM: Unknown reader type"},
    {-123, "Error in Module ZVDM: The Function doesn't support this reader type"},
    {-124, "Error in Module ZVDM: Unknown table constant"},
    {-125, "Error in Module ZVDM: Unknown language constant"},
    {-126, "Error in Module ZVDM: The table has the size 0"},
    {-127, "Error in Module ZVDM: The Sendbuffer is full"},
    {-128, "Error in Module ZVDM: Data are not equal"},
    {-129, "Error in Module ZVDM: File open error"},
    {-130, "Error in Module ZVDM: File save error"},
    {-131, "Error in Module ZVDM: Unknown transponder type"},
    {-132, "Error in Module ZVDM: File read error"},
    {-133, "Error in Module ZVDM: File write error"},
    {-134, "Error in Module ZVDM: Unknown EPC type"},
    {-135, "Error in Module ZVDM: Function does not support the active communication driver"},
    {-136, "Error in Module ZVDM: Unknown address mode"},
    {-137, "Error in Module ZVDM: Reader object is already connected with a communication port"},
    {-138, "Error in Module ZVDM: Reader object is not connected with a communication port"},
    {-139, "Error in Module ZVDM: No module handle found"},
    {-140, "Error in Module ZVDM: The module list is empty"},
    {-141, "Error in Module ZVDM: Module not found in module list"},
    {-142, "Error in Module ZVDM: Runtime objects are different"},
    {-143, "Error in Module ZVDM: IDD of transponder is not an EPC"},
    {-144, "Error in Module ZVDM: Old library version. Function call not possible."},
    {-145, "Error in Module ZVDM: Wrong reader type"},
    {-146, "Error in Module ZVDM: Verification of file content terminates with checksum error"},
    {-147, "Error in Module ZVDM: The CFG-Block must be first read before write"},
    {-148, "Error in Module ZVDM: Function does not support this controller type"},
    {-149, "Error in Module ZVDM: Version conflict with one or more dependent libraries"},
    {-150, "Error in Module ZVDM: Connected reader does not support this parameter"},
    {-151, "Error in Module ZVDM: Asynchronous task is still running"},
    {-152, "Error in Module ZVDM: TagHandler type could not be identified"},
    {-153, "Error in Module ZVDM: Value of IDD-Length is out of range"},
    {-154, "Error in Module ZVDM: Value of IDD-Format is out of range"},
    {-155, "Error in Module ZVDM: Unknown TagHandler type"},
    {-156, "Error in Module ZVDM: Transponder type is not supported by the selected task"},
    {-157, "Error in Module ZVDM: Another Reader object is already connected with this communication port"},
    {-158, "Error in Module ZVDM: Inventory with return of UID = EPC + TID, but TID is missing"},
    {-159, "Error in Module ZVDM: TagHandler not found in the TagList"},
    {-160, "Error in Module ZVDM: Wrong protcol response length"},
    {-200, "Error in Module ZVDM_XML: File is not a XML document"},
    {-201, "Error in Module ZVDM_XML: File contains no element 'Ulvo'"},
    {-202, "Error in Module ZVDM_XML: No sub-element found"},
    {-203, "Error in Module ZVDM_XML: Element not in the document"},
    {-204, "Error in Module ZVDM_XML: XML document not well-formed"},
    {-205, "Error in Module ZVDM_XML: No content of element found"},
    {-206, "Error in Module ZVDM_XML: No attribute found"},
    {-207, "Error in Module ZVDM_XML: Unvalid document version"},
    {-208, "Error in Module ZVDM_XML: The Document is for another reader family"},
    {-209, "Error in Module ZVDM_XML: The document is not a valid Ulvo file type"},
    {-210, "Error in Module ZVDM_XML: Wrong controller type"},
    {-211, "Error in Module ZVDM_XML: Wrong memory bank type"},
    // The numbers are those of library/base/file_limits.h (a test holds them together).
    {-212,
     "Error in Module ZVDM_XML: File too large (firmware file: 256 MiB, 8 MiB without images; "
     "database: 8 MiB)"},
    {-213, "Error in Module ZVDM_XML: Document type declaration (<!DOCTYPE>) not supported"},
    {-214, "Error in Module ZVDM_XML: More than one root element"},
    {-215, "Error in Module ZVDM_XML: Unknown entity or invalid character reference"},
    {-216,
     "Error in Module ZVDM_XML: Character not allowed in XML (zero byte, control character, U+FFFE or "
     "U+FFFF)"},
    {-217, "Error in Module ZVDM_XML: Attribute given twice in one element"},
    {-218,
     "Error in Module ZVDM_XML: Attribute not written as name=\"value\" (quote missing or unmatched, "
     "or '<' in the value)"},
    {-219,
     "Error in Module ZVDM_XML: XML declaration not at the start of the file, given twice or malformed"},
    {-220, "Error in Module ZVDM_XML: Encoding not supported (files are read as UTF-8)"},
    {-221, "Error in Module ZVDM_XML: Bytes that are no UTF-8 character"},
    {-222, "Error in Module ZVDM_XML: Elements nested deeper than 256 levels"},
    {-223, "Error in Module ZVDM_XML: Element inside an element that holds a value"},
    {-224,
     "Error in Module ZVDM_XML: Firmware version not written as numbers joined by points (such as "
     "02.00.00)"},
};

// German texts (Windows-1252). There is no German text for -209: it takes the fallback.
constexpr CodeText kGermanTexts[] = {
    {0, "OK"},
    {-101,
     "Fehler in Modul ZVDM: Blockgr\xF6\xDF"
     "e ist falsch"},
    {-102,
     "Fehler in Modul ZVDM: Bitgrenze \xFC"
     "berschritten"},
    {-103,
     "Fehler in Modul ZVDM: Bytegrenze \xFC"
     "berschritten"},
    {-104,
     "Fehler in Modul ZVDM: Arraygrenze \xFC"
     "berschritten"},
    {-105,
     "Fehler in Modul ZVDM: Puffergrenze \xFC"
     "berschritten"},
    {-106,
     "Fehler in Modul ZVDM: Unbekannter Parameter oder Parameter au\xDF"
     "erhalb zul\xE4ssigem Bereich"},
    {-107, "Fehler in Modul ZVDM: Zeichenkette ist zu lang"},
    {-108, "Fehler in Modul ZVDM: Eine Zeichenkette mit gerader Anzahl Zeichen wird erwartet"},
    {-109, "Fehler in Modul ZVDM: Keine Protokolldaten empfangen"},
    {-110, "Fehler in Modul ZVDM: Kein Handle eines Leserobjektes gefunden"},
    {-111, "Fehler in Modul ZVDM: Kein Handle einer seriellen Schnittstelle gefunden"},
    {-112, "Fehler in Modul ZVDM: Unbekanntes Steuerbyte"},
    {-113, "Fehler in Modul ZVDM: Unbekannte Speicherkonstante"},
    {-114, "Fehler in Modul ZVDM: Unbekannter Poll-Modus"},
    {-115, "Fehler in Modul ZVDM: Keine Tabellendaten vorhanden"},
    {-116, "Fehler in Modul ZVDM: Unbekannter Fehlercode"},
    {-117, "Fehler in Modul ZVDM: Unbekanntes ISO-Host-Kommando"},
    {-118, "Fehler in Modul ZVDM: Keine Unterst\xFCtzung f\xFCr diesen Parameter oder diese Funktion"},
    {-119, "Fehler in Modul ZVDM: Kein Systemspeicher mehr verf\xFCgbar"},
    {-120, "Fehler in Modul ZVDM: Kein Leser gefunden"},
    {-121,
     "Fehler in Modul ZVDM: NULL-Zeiger \xFC"
     "bergeben"},
    {-122, "Fehler in Modul ZVDM: Unbekannter Lesertyp"},
    {-123, "Fehler in Modul ZVDM: Funktion kann f\xFCr diesen Lesertyp nicht verwendet werden"},
    {-124, "Fehler in Modul ZVDM: Unbekannte Tabellenkonstante"},
    {-125, "Fehler in Modul ZVDM: Unbekannte Sprachenkonstante"},
    {-126,
     "Fehler in Modul ZVDM: Tabelle hat Gr\xF6\xDF"
     "e 0"},
    {-127, "Fehler in Modul ZVDM: Sendepuffer ist voll"},
    {-128, "Fehler in Modul ZVDM: Daten sind ungleich"},
    {-129,
     "Fehler in Modul ZVDM: Fehler beim \xD6"
     "ffnen der Datei"},
    {-130, "Fehler in Modul ZVDM: Fehler beim Speichern der Datei"},
    {-131, "Fehler in Modul ZVDM: unbekannter Transpondertyp"},
    {-132, "Fehler in Modul ZVDM: Fehler beim Lesen der Datei"},
    {-133, "Fehler in Modul ZVDM: Fehler beim Schreiben in Datei"},
    {-134, "Fehler in Modul ZVDM: unbekannter EPC-Typ"},
    {-135, "Fehler in Modul ZVDM: Funktion unterst\xFCtzt nicht den aktiven Kommunikations-Treiber"},
    {-136, "Fehler in Modul ZVDM: unbekannter Adressmodus"},
    {-137, "Fehler in Modul ZVDM: Leserobjekt ist bereits mit einem Port verbunden"},
    {-138, "Fehler in Modul ZVDM: Leserobjekt ist nicht mit einem Port verbunden"},
    {-139, "Fehler in Modul ZVDM: Kein Handle eines Lesermoduls gefunden"},
    {-140, "Fehler in Modul ZVDM: Die Modulliste ist leer"},
    {-141, "Fehler in Modul ZVDM: Modul nicht in Modulliste gefunden"},
    {-142, "Fehler in Modul ZVDM: Laufzeitobjekte sind nicht identisch"},
    {-143, "Fehler in Modul ZVDM: Seriennummer des Transponders ist keine EPC"},
    {-144, "Fehler in Modul ZVDM: Alte Bibliotheksversion. Funktionsaufruf nicht m\xF6glich."},
    {-145, "Fehler in Modul ZVDM: Ung\xFCltiger Lesertyp."},
    {-146, "Fehler in Modul ZVDM: Checksummen-Fehler beim Verifizieren der Datei."},
    {-147, "Fehler in Modul ZVDM: Die CFG-Block muss vor dem Schreiben zuerst gelesen werden."},
    {-148, "Fehler in Modul ZVDM: Controller-Typ wird in Funktion nicht unterst\xFCtzt"},
    {-149, "Fehler in Modul ZVDM: Versionskonflikt mit einer oder mehrerer abh\xE4ngiger Bibliotheken"},
    {-150, "Fehler in Modul ZVDM: Parameter wird vom angeschlossenen Leser nicht unterst\xFCtzt"},
    {-151, "Fehler in Modul ZVDM: Asynchroner Task ist noch am laufen"},
    {-152, "Fehler in Modul ZVDM: TagHandler-Typ konnte nicht identifiziert werden"},
    {-153,
     "Fehler in Modul ZVDM: L\xE4ngenangabe f\xFCr IDD ist au\xDF"
     "erhalb des zul\xE4ssigen Bereichs"},
    {-154, "Fehler in Modul ZVDM: Formateinstellung f\xFCr IDD ist falsch"},
    {-155, "Fehler in Modul ZVDM: Unbekannter TagHandler-Typ"},
    {-156, "Fehler in Modul ZVDM: Transpondertyp wird f\xFCr die gew\xE4hlte Aktion nicht unterst\xFCtzt"},
    {-157, "Fehler in Modul ZVDM: Ein anderes Leserobjekt ist bereits mit diesem Port verbunden"},
    {-158,
     "Fehler in Modul ZVDM: Inventory mit R\xFC"
     "ckgabe von UID = EPC + TID, aber TID fehlt"},
    {-159, "Fehler in Modul ZVDM: TagHandler konnte nicht in der TagList gefunden werden"},
    {-160, "Fehler in Modul ZVDM: L\xE4nge der Protokollantwort ist falsch"},
    {-200, "Fehler in Modul ZVDM_XML: Datei ist kein XML-Dokument"},
    {-201, "Fehler in Modul ZVDM_XML: Datei enth\xE4lt kein Element 'Ulvo'"},
    {-202, "Fehler in Modul ZVDM_XML: Kein Sub-Element vorhanden"},
    {-203, "Fehler in Modul ZVDM_XML: Element nicht in Dokument"},
    {-204, "Fehler in Modul ZVDM_XML: XML-Dokument nicht wohlgeformt"},
    {-205, "Fehler in Modul ZVDM_XML: Kein Element-Inhalt vorhanden"},
    {-206, "Fehler in Modul ZVDM_XML: Kein Attribute vorhanden"},
    {-207, "Fehler in Modul ZVDM_XML: Ung\xFCltige Dokument-Version"},
    {-208, "Fehler in Modul ZVDM_XML: Dokument f\xFCr andere Leserfamilie"},
    {-210, "Fehler in Modul ZVDM_XML: Ung\xFCltiger Controller-Typ"},
    {-211, "Fehler in Modul ZVDM_XML: Ung\xFCltiger Speicherbank-Typ"},
    {-212,
     "Fehler in Modul ZVDM_XML: Datei zu gro\xDF (Firmware-Datei: 256 MiB, 8 MiB ohne Images; "
     "Datenbank: 8 MiB)"},
    {-213, "Fehler in Modul ZVDM_XML: Dokumenttyp-Deklaration (<!DOCTYPE>) wird nicht unterst\xFCtzt"},
    {-214, "Fehler in Modul ZVDM_XML: Mehr als ein Wurzelelement"},
    {-215, "Fehler in Modul ZVDM_XML: Unbekannte Entit\xE4t oder ung\xFCltige Zeichenreferenz"},
    {-216,
     "Fehler in Modul ZVDM_XML: Zeichen in XML nicht erlaubt (Null-Byte, Steuerzeichen, U+FFFE oder U+FFFF)"},
    {-217, "Fehler in Modul ZVDM_XML: Attribut zweimal im selben Element"},
    {-218,
     "Fehler in Modul ZVDM_XML: Attribut nicht als name=\"Wert\" (Anf\xFChrungszeichen fehlt oder '<' im "
     "Wert)"},
    {-219, "Fehler in Modul ZVDM_XML: XML-Deklaration nicht am Dateianfang, doppelt oder fehlerhaft"},
    {-220,
     "Fehler in Modul ZVDM_XML: Zeichenkodierung nicht unterst\xFCtzt (Dateien werden als UTF-8 gelesen)"},
    {-221, "Fehler in Modul ZVDM_XML: Bytes, die kein UTF-8-Zeichen sind"},
    {-222, "Fehler in Modul ZVDM_XML: Elemente tiefer als 256 Ebenen verschachtelt"},
    {-223, "Fehler in Modul ZVDM_XML: Element in einem Element, das einen Wert enth\xE4lt"},
    {-224, "Fehler in Modul ZVDM_XML: Firmware-Version nicht aus Zahlen und Punkten (wie 02.00.00)"},
};

// Taking the table by reference to an array keeps its length N in the type, so the tables can
// differ in size and need neither an end marker nor a separate count.
template <size_t N>
const char* Lookup(const CodeText (&table)[N], int code) {
    // A linear scan from the first row; it relies on no sorting, so the order of the codes is
    // purely for the reader.
    for (const CodeText& entry : table)
        if (entry.code == code) return entry.text;
    // Null means that this table has no row for the code, for example -209 in the German table or
    // -161 in both. The caller must test for it before measuring or copying the text.
    return nullptr;
}

// Copies text with its terminator; -105 when it does not fit (as much as fits is kept).
int WriteText(char* buffer, size_t bufferSize, const char* text, size_t length) {
    // Must come first: with size 0 there is no room even for a terminator, and bufferSize - 1
    // below would wrap round to the largest size_t.
    if (bufferSize == 0) return ZVDM_ERR_BUFFER_LENGTH;
    // The length does not count the terminator, so a text exactly as long as the buffer is already
    // too long. "OK" has length 2 and needs a buffer of 3.
    if (length >= bufferSize) {
        // Leaves the last byte for the terminator. With a buffer of 2, "OK" becomes "O"; with a
        // buffer of 1 nothing is copied and the result is an empty string.
        std::memcpy(buffer, text, bufferSize - 1);
        // The shortened copy took no terminator from the source, so it is set here; the caller can
        // read the buffer as a string even though the call reports an error.
        buffer[bufferSize - 1] = '\0';
        return ZVDM_ERR_BUFFER_LENGTH;
    }
    // The extra byte is the source's own terminator, so text[length] must be the zero byte. Both
    // callers meet this, one through strlen and the other through the count snprintf returns.
    std::memcpy(buffer, text, length + 1);
    return ZVDM_OK;
}

}  // namespace

// Writes the text for a code and tells by its result what was written: ZVDM_OK for a table text,
// ZVDM_ERR_UNKNOWN_ERROR_CODE for a complete fallback text, ZVDM_ERR_BUFFER_LENGTH when either had
// to be cut. A caller that gets ZVDM_ERR_UNKNOWN_ERROR_CODE therefore still has a usable message
// in the buffer.
int ErrorCodeToTextInLanguage(int language, char* buffer, size_t bufferSize, int code) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    // Language 0 stands for the shared setting. Any other number is taken as given and is not
    // checked, so an unsupported language can be reported only on this path.
    if (language == 0) {
        // Loaded once into a local, so the value that is checked is also the one used, even if
        // another thread changes the setting in between.
        const int word = ErrorTextLanguage.load();
        // Returns before anything is written: the buffer keeps its former content, and the caller
        // must not read it as a message.
        if (word != ZVDM_LANG_GERMAN && word != ZVDM_LANG_ENGLISH) return ZVDM_ERR_UNKNOWN_LANGUAGE;
        language = word;
    }
    // Only the German constant selects German; every other number that arrives here ends up with
    // the English texts.
    const bool german = language == ZVDM_LANG_GERMAN;
    // Just one table is searched. A code missing from the German table is not looked up in the
    // English one: -209 in German gives the German fallback, although an English text for it
    // exists.
    if (const char* text = german ? Lookup(kGermanTexts, code) : Lookup(kEnglishTexts, code))
        return WriteText(buffer, bufferSize, text, std::strlen(text));

    // The code stands twice: signed decimal, and the eight hex digits of its two's complement.
    char fallback[128];
    // For -209 the German result ends in "(-209 | 0xFFFFFF2F)". The cast supplies the unsigned
    // argument that %X expects. Even the longest number, -2147483648, keeps the message well below
    // 128 characters, so n is the true length of the text; a longer wording must still fit,
    // because n also counts characters that snprintf had to drop.
    const int n = std::snprintf(fallback, sizeof fallback,
                                german ? "Fehler in Modul ZVDM: Unbekannter Fehlercode (%d | 0x%08X)"
                                       : "Error in Module ZVDM: unknown error code (%d | 0x%08X)",
                                code, static_cast<unsigned>(code));
    const int rc = WriteText(buffer, bufferSize, fallback, static_cast<size_t>(n));
    // A buffer that is too small takes precedence over the unknown code, so a caller who sees
    // ZVDM_ERR_UNKNOWN_ERROR_CODE can rely on the fallback being complete.
    return rc < 0 ? rc : ZVDM_ERR_UNKNOWN_ERROR_CODE;
}

// Variant that always follows the shared language setting. Its result says whether a text was
// delivered, not whether the code was known: an unlisted code returns ZVDM_OK, while a null
// buffer, an unsupported language setting or a cut text still returns an error.
int ErrorCodeToText(char* buffer, size_t bufferSize, int code) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    const int word = ErrorTextLanguage.load();
    // This check is needed although the function called next has one like it: there the test runs
    // only for language 0, and a loaded value passed on directly would skip it and quietly produce
    // English.
    if (word != ZVDM_LANG_GERMAN && word != ZVDM_LANG_ENGLISH) return ZVDM_ERR_UNKNOWN_LANGUAGE;
    // Passes the value just checked rather than 0, which would load the setting a second time and
    // might find it changed.
    const int rc = ErrorCodeToTextInLanguage(word, buffer, bufferSize, code);
    // A code without a text still counts as answered: the fallback text names it.
    return rc == ZVDM_ERR_UNKNOWN_ERROR_CODE ? ZVDM_OK : rc;
}

// Here the status is dropped, so the string is all the caller gets: an unknown code yields the
// fallback text, and a text too long for the local buffer comes back cut. Passing 0 as the
// language uses the shared setting.
std::string ErrorCodeToString(int code, int language) {
    // Not initialised, so it may be read only after a call that wrote to it. It must stay an
    // array, since sizeof below supplies its capacity.
    char buffer[ZVDM_ERROR_TEXT_SIZE];
    const int rc = ErrorCodeToTextInLanguage(language, buffer, sizeof buffer, code);
    // The one failure possible here that leaves the buffer unwritten, so it has to be caught
    // before the buffer is read. It occurs only for language 0 with an unsupported setting, and
    // the caller sees an empty string.
    if (rc == ZVDM_ERR_UNKNOWN_LANGUAGE) return std::string();
    // The buffer is terminated on this path even when the text was cut, and the conversion to
    // std::string copies it before the local array goes away.
    return buffer;
}
