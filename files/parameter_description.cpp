// Parameter descriptions: the reader's ReadParameter / ReadGuiControl / ReadDependencyList
// and the writer's WriteParameter / WriteGuiControl / WriteDependencyList.
#include "files/parameter_description.h"

#include <array>
#include <cstdio>
#include <new>

#include "files/master_db_parser.h"
#include "library/base/errors.h"

namespace {

// Converts parameter records between ParameterDescription and XML elements in both directions.
// ReadParameter takes the elements of a record in turn and leaves the "gui" part to ReadGuiControl
// and ReadDependencyList, which fill the object behind p.gui; the three Write methods divide the
// work the same way. Both directions share the text tables below, whose index is the numeric code,
// so a known code reads back as itself. The writer checks the record against the reader's limits
// before it adds anything, and drops the whole tree if a later step fails. In reading, level grows
// by one with each nested element.
constexpr std::array<const char*, 8> kDataTypeTexts = {"",          "Boolean", "UByte",      "UInteger",
                                                       "ULongLong", "String",  "BCD-String", "ASCII-String"};
// The position is the code, so "hex" is 2 and "string" is 4. Reordering the texts would change the
// meaning of stored codes.
constexpr std::array<const char*, 5> kValueFormatTexts = {"", "bin", "hex", "dez", "string"};
// The positions must match the kGui constants, because ReadGuiControl looks up the element name by
// constant and stores the constant as controlType.
constexpr std::array<const char*, 12> kControlNames = {
    "",
    "checkbox",
    "grouped-flag-field",
    "combobox",
    "num-string-edit",
    "hex-string-edit",
    "hex-password-edit",
    "string-edit",
    "ipv4-address-edit",
    "ipv6-address-edit",
    "bcd-string-edit",
    "ascii-string-edit",
};
// The order in which the reader looks for the control element under "gui".
constexpr std::array<int, 11> kControlSearchOrder = {
    kGuiCheckbox,      kGuiGroupedFlagField, kGuiCombobox,        kGuiNumStringEdit,
    kGuiHexStringEdit, kGuiHexPasswordEdit,  kGuiIpv4AddressEdit, kGuiIpv6AddressEdit,
    kGuiStringEdit,    kGuiBcdStringEdit,    kGuiAsciiStringEdit,
};

// Zero, negative and too large codes give an empty text, never null, so callers may look at the
// first character. With five entries, code 3 gives the fourth text and code 5 gives "". The test
// for a positive code comes before the cast, which would turn a negative code into a huge index.
template <size_t N>
const char* TextOf(const std::array<const char*, N>& table, int code) {
    return code > 0 && static_cast<size_t>(code) < N ? table[static_cast<size_t>(code)] : "";
}

// The reverse of TextOf: an exact, case-sensitive search in which 0 means unknown. "hex" gives 2
// in the format table, "HEX" gives 0. The search starts at 1 because slot 0 is the placeholder for
// no code.
template <size_t N>
int CodeOf(const std::array<const char*, N>& table, const std::string& text) {
    for (size_t i = 1; i < N; ++i)
        if (text == table[i]) return static_cast<int>(i);
    return 0;
}

// Picks the controls that carry a mask and a literal besides the character limits. A plain string
// edit has only the limits and the two IP address edits have neither. Reader and writer both
// branch on this, so a change here alters both sides of the format together.
bool IsEditWithMask(int controlType) {
    return controlType == kGuiNumStringEdit || controlType == kGuiHexStringEdit ||
           controlType == kGuiHexPasswordEdit || controlType == kGuiBcdStringEdit ||
           controlType == kGuiAsciiStringEdit;
}

// What a value over its limit does: refuse the element (-107) or leave the field untouched.
enum class OverLimit { kRefuse, kIgnore };

// Element reads of one record. Each returns 0 when the element was taken or an optional one is
// absent, or the error code (a missing required element gives the walker's code).
class FieldReader {
  public:
    explicit FieldReader(ZVRD_XmlParser_Base& base) : base(base) {}

    int Text(const wchar_t* name, unsigned level, bool next, bool required, size_t limit, OverLimit over,
             std::string& field) {
        // The text goes to a local first, so the field keeps its old value when the element is
        // missing or too long.
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        // With kIgnore an element over the limit still counts as taken, even a required one, and
        // the caller sees success.
        if (text.size() > limit) return over == OverLimit::kRefuse ? ZVDM_ERR_STRING_TOO_LONG : ZVDM_OK;
        field = text;
        return ZVDM_OK;
    }

    int Number(const wchar_t* name, unsigned level, bool next, bool required, size_t limit, OverLimit over,
               int& field) {
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        // The limit counts characters before conversion: with limit 3, "999" is converted and
        // "1000" is refused or ignored.
        if (text.size() > limit) return over == OverLimit::kRefuse ? ZVDM_ERR_STRING_TOO_LONG : ZVDM_OK;
        // The result of the conversion is not passed on, so a text that is not a number raises no
        // error here.
        mdb::ParseNumber(text, field);
        return ZVDM_OK;
    }

    int Flag(const wchar_t* name, unsigned level, bool next, bool required, uint8_t& field) {
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        // A flag is one character at most; "10" is an error, not a true value.
        if (text.size() > 1) return ZVDM_ERR_STRING_TOO_LONG;
        int number = 0;
        // Any non-zero digit sets the flag to 1, and a text that does not parse clears it. "7"
        // gives 1 and "x" gives 0.
        field = mdb::ParseNumber(text, number) && number != 0 ? 1 : 0;
        return ZVDM_OK;
    }

    // An element that must carry a "format" attribute (else -206); its text goes to value and
    // its first attribute, when that is "format", gives the format.
    int FormattedValue(const wchar_t* name, unsigned level, bool next, std::string& value, int& format) {
        // There is no optional form of this read: a missing element, or one without the attribute,
        // ends in the walker's error code.
        ZVDM_XmlItem* item = base.FindItemByAttributeName(name, L"format", level, next);
        if (item == nullptr) return base.lastError;
        std::string text = XmlNarrow(item->value);
        std::string attributeName, attributeValue;
        int result = base.GetAttribute(item, 0, attributeName, attributeValue);
        // The item is handed back to the tree as a root. This comes before the length test so that
        // the early return cannot lose it; text and attribute have been copied by then.
        base.AddChild(nullptr, item);
        if (text.size() > kParamShortTextMax) return ZVDM_ERR_STRING_TOO_LONG;
        value = text;
        // Only the first attribute is looked at. If another one stands first, or the text is
        // unknown, the format becomes 0 and the element is still accepted.
        format = result == ZVDM_OK && attributeName == "format" ? ValueFormatFromText(attributeValue) : 0;
        return ZVDM_OK;
    }

  private:
    // Borrowed, not owned. The read methods create a FieldReader on the stack for the length of
    // one call.
    ZVRD_XmlParser_Base& base;
};

}  // namespace

// The result points into a static table, so the caller must not free it.
const char* ParameterDataTypeText(int dataType) {
    return TextOf(kDataTypeTexts, dataType);
}
const char* ValueFormatText(int format) {
    return TextOf(kValueFormatTexts, format);
}
const char* GuiControlElementName(int controlType) {
    return TextOf(kControlNames, controlType);
}
// An unknown text gives 0, which ReadParameter stores without reporting an error.
int ParameterDataTypeFromText(const std::string& text) {
    return CodeOf(kDataTypeTexts, text);
}
int ValueFormatFromText(const std::string& text) {
    return CodeOf(kValueFormatTexts, text);
}
int GuiControlTypeFromElementName(const std::string& name) {
    return CodeOf(kControlNames, name);
}

// ---- reading --------------------------------------------------------------------------------

int ZVRD_XmlParser_Reader::ReadParameter(ParameterDescription& p, ZVDM_XmlItem* parent, unsigned level) {
    // The caller provides the gui object; this method fills it and does not create it. Fields are
    // set as the reading proceeds, so after an error p holds a mixture of new and old values.
    if (p.gui == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    ZVRD_XmlParser_Base& base = *owner;
    FieldReader read(base);
    const unsigned L = level;
    constexpr auto kRefuse = OverLimit::kRefuse;
    constexpr auto kIgnore = OverLimit::kIgnore;
    int r = ZVDM_OK;
    auto fail = [&](int code) { return Store(code); };

    // Ten characters are enough for the largest 32-bit int, 2147483647.
    if ((r = read.Number(L"uid", L, false, true, 10, kRefuse, p.uid))) return fail(r);
    if ((r = read.Text(L"logical-name", L, true, true, kParamLongTextMax, kRefuse, p.logicalName)))
        return fail(r);
    if ((r = read.Text(L"physical-name", L, true, true, kParamLongTextMax, kRefuse, p.physicalName)))
        return fail(r);
    // This text and the abbreviation are optional, and one that is too long is dropped instead of
    // failing the record. That is why the writer's check leaves both out.
    if ((r = read.Text(L"supplement-text", L, true, false, kParamLongTextMax, kIgnore, p.supplementText)))
        return fail(r);
    if ((r = read.Text(L"abbreviation", L, true, false, kParamLongTextMax, kIgnore, p.abbreviation)))
        return fail(r);
    if ((r = read.Text(L"description", L, true, true, kParamLongTextMax, kRefuse, p.description)))
        return fail(r);
    if ((r = read.Text(L"help-link", L, true, true, kParamLongTextMax, kRefuse, p.helpLink))) return fail(r);
    std::string dataType;
    if ((r = read.Text(L"data-type", L, true, true, kParamLongTextMax, kRefuse, dataType))) return fail(r);
    p.dataType = ParameterDataTypeFromText(dataType);
    // An optional flag that is absent leaves the field as the caller set it; the reset flags below
    // behave the same way.
    if ((r = read.Flag(L"lsb-first", L, false, false, p.lsbFirst))) return fail(r);
    if ((r = read.FormattedValue(L"default-value", L, false, p.defaultValue, p.defaultValueFormat)))
        return fail(r);
    if ((r = read.FormattedValue(L"lower-range", L, false, p.lowerRange, p.lowerRangeFormat))) return fail(r);
    if ((r = read.FormattedValue(L"upper-range", L, false, p.upperRange, p.upperRangeFormat))) return fail(r);
    if ((r = read.Flag(L"hard-reset", L, true, false, p.hardReset))) return fail(r);
    if ((r = read.Flag(L"soft-reset", L, true, false, p.softReset))) return fail(r);
    if ((r = read.Flag(L"acc-reset", L, true, false, p.accReset))) return fail(r);
    if ((r = read.Flag(L"rfc-reset", L, true, false, p.rfcReset))) return fail(r);
    if ((r = read.Flag(L"detection", L, true, false, p.detection))) return fail(r);

    // The item is in this method's hands from here until AddChild puts it back under parent, so no
    // return may come in between.
    ZVDM_XmlItem* guiItem = base.FindNestedItem(L"gui", L, true);
    if (guiItem == nullptr) return fail(base.lastError);
    r = ReadGuiControl(p, guiItem, L + 1);
    if (r == ZVDM_OK) {
        // The list is optional. It sits beside the control inside "gui", one level below the
        // parameter's own elements, and its expression and rules one level deeper still.
        if (ZVDM_XmlItem* list = base.FindNestedItem(L"dependency-list", L + 1, true)) {
            r = read.Text(L"expression", L + 2, false, false, kParamLongTextMax, kIgnore,
                          p.gui->dependencyExpression);
            // Rules are read only when the expression did not fail, so r keeps the first error.
            if (r == ZVDM_OK) r = ReadDependencyList(*p.gui, list, L + 2);
            // The list goes back under "gui" before "gui" goes back under parent, which restores
            // the nesting from the inside out.
            base.AddChild(guiItem, list);
        }
    }
    // Done on success and failure alike, and therefore before r is tested.
    base.AddChild(parent, guiItem);
    if (r != ZVDM_OK) return fail(r);

    if (!base.TakeElement(L"access-id", L, true)) return fail(base.lastError);
    static const wchar_t* const kAccessIdParts[7] = {L"family",        L"memory",          L"block-number",
                                                     L"byte-number",   L"number-of-bytes", L"bit-number",
                                                     L"number-of-bits"};
    int parts[7] = {};
    // Only the first part is searched with next false; the others continue after it, so they are
    // expected in the order of the table. Each may have three characters at most.
    for (int i = 0; i < 7; ++i)
        if ((r = read.Number(kAccessIdParts[i], L + 1, i > 0, true, 3, kRefuse, parts[i]))) return fail(r);
    char accessId[64];
    // Joins the parts with at least two digits each: 3, 16, 0, 1, 4, 0, 0 become "03 16 00 01 04
    // 00 00", and 120 stays "120". Seven parts of three characters and six blanks make 27
    // characters, well within the buffer.
    std::snprintf(accessId, sizeof accessId, "%02d %02d %02d %02d %02d %02d %02d", parts[0], parts[1],
                  parts[2], parts[3], parts[4], parts[5], parts[6]);
    p.accessId = accessId;

    std::string filter;
    if (!base.TakeText(L"user-level-filter", L, true, filter)) return fail(base.lastError);
    if (filter.size() > 1) return fail(ZVDM_ERR_STRING_TOO_LONG);
    // The element must be present but may be empty, which means level 2. The writer uses the same
    // value for whatever is not 1.
    if (filter.empty())
        p.userLevelFilter = 2;
    else
        mdb::ParseNumber(filter, p.userLevelFilter);
    if ((r = read.Text(L"profile-filter", L, true, true, kParamLongTextMax, kRefuse, p.profileFilter)))
        return fail(r);
    return Store(ZVDM_OK);
}

int ZVRD_XmlParser_Reader::ReadGuiControl(ParameterDescription& p, ZVDM_XmlItem* /*guiItem*/,
                                          unsigned level) {
    // Works from the walker's position and the level, not from the item, which is why that
    // parameter has no name. Items are appended to gui.items, so an object that already holds some
    // would keep them in front of the new ones.
    if (p.gui == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    GuiControlDescription& gui = *p.gui;
    ZVRD_XmlParser_Base& base = *owner;
    FieldReader read(base);
    const unsigned G = level;
    constexpr auto kRefuse = OverLimit::kRefuse;
    constexpr auto kIgnore = OverLimit::kIgnore;
    int r = ZVDM_OK;
    auto fail = [&](int code) { return Store(code); };

    if ((r = read.Flag(L"enabled", G, false, true, gui.enabled))) return fail(r);
    if ((r = read.Flag(L"is-password", G, false, false, gui.isPassword))) return fail(r);

    int control = kGuiControlNone;
    // The first candidate found decides, and the rest are not looked for. The order here is that
    // of the search table, not of the numeric codes.
    for (int candidate : kControlSearchOrder) {
        if (base.TakeElement(XmlWiden(GuiControlElementName(candidate)).c_str(), G, false)) {
            control = candidate;
            break;
        }
    }
    // A "gui" without a known control element is accepted, and controlType keeps the value it had.
    if (control == kGuiControlNone) return Store(ZVDM_OK);
    gui.controlType = control;

    if (control == kGuiGroupedFlagField || control == kGuiCombobox) {
        if (!base.TakeElement(L"value-list", G + 1, false)) return fail(base.lastError);
        int index = 0;
        // The first pass searches with next false and later ones continue from there; the loop
        // ends at the first miss. The index counts passes from 0.
        for (bool first = true; base.TakeElement(L"item", G + 2, !first); first = false, ++index) {
            // The non-throwing form turns lack of memory into an error code, and the unique_ptr
            // frees a half-read item on each early return.
            std::unique_ptr<GuiValueItem> item(new (std::nothrow) GuiValueItem);
            if (!item) return fail(ZVDM_ERR_NO_MEMORY);
            if ((r = read.Text(L"label", G + 3, false, true, kParamShortTextMax, kIgnore, item->label)))
                return fail(r);
            if (control == kGuiGroupedFlagField) {
                // A flag field states its index in the file, while a combobox entry gets its
                // position in the list, so the third entry has index 2.
                if ((r = read.Number(L"index", G + 3, true, true, 3, kRefuse, item->index))) return fail(r);
            } else {
                item->index = index;
                if ((r = read.FormattedValue(L"value", G + 3, true, item->value, item->valueFormat)))
                    return fail(r);
                // The filter is optional, but once it is there its label and value are both
                // required. They lie one level deeper than the item's own label and value.
                if (base.TakeElement(L"filter", G + 3, true)) {
                    item->hasFilter = 1;
                    if ((r = read.Text(L"label", G + 4, false, true, kParamShortTextMax, kIgnore,
                                       item->filterLabel)))
                        return fail(r);
                    if ((r = read.FormattedValue(L"value", G + 4, true, item->filterValue,
                                                 item->filterValueFormat)))
                        return fail(r);
                }
            }
            // Only a completely read item is added; those read before an error stay in the list.
            gui.items.push_back(std::move(item));
        }
    } else if (IsEditWithMask(control) || control == kGuiStringEdit) {
        // Up to two characters are taken for the minimum and three for the maximum. A longer text
        // is ignored, so a minimum of "100" leaves minChars as it was.
        if ((r = read.Number(L"min-chars", G + 1, false, true, 2, kIgnore, gui.minChars))) return fail(r);
        if ((r = read.Number(L"max-chars", G + 1, true, true, 3, kIgnore, gui.maxChars))) return fail(r);
        if (control != kGuiStringEdit) {
            if ((r = read.Text(L"mask", G + 1, true, true, kParamShortTextMax, kIgnore, gui.mask)))
                return fail(r);
            if ((r = read.Text(L"literal", G + 1, true, true, kParamShortTextMax, kIgnore, gui.literal)))
                return fail(r);
        }
    }

    if ((r = read.Text(L"post-edit-expression", G, true, false, kParamLongTextMax, kIgnore,
                       gui.postEditExpression)))
        return fail(r);
    return Store(ZVDM_OK);
}

int ZVRD_XmlParser_Reader::ReadDependencyList(GuiControlDescription& gui, ZVDM_XmlItem* /*listItem*/,
                                              unsigned level) {
    // Appends one rule per "dependency" element. No element at all is no error and leaves the list
    // as it came in.
    ZVRD_XmlParser_Base& base = *owner;
    FieldReader read(base);
    const unsigned D = level;
    constexpr auto kIgnore = OverLimit::kIgnore;
    for (bool first = true; base.TakeElement(L"dependency", D, !first); first = false) {
        std::unique_ptr<DependencyRule> rule(new (std::nothrow) DependencyRule);
        if (!rule) return Store(ZVDM_ERR_NO_MEMORY);
        // The children of a rule may stand in any order: each is the first of its name.
        int r = ZVDM_OK;
        // Each read yields 0 on success, so the chain goes on until the first error and r holds
        // that code. All six elements are required, yet a text over its limit is ignored and
        // leaves the field of the new rule at its initial value.
        if ((r = read.Number(L"rule-number", D + 1, false, true, 3, kIgnore, rule->ruleNumber)) ||
            (r = read.Text(L"logical-name", D + 1, false, true, kParamLongTextMax, kIgnore,
                           rule->logicalName)) ||
            (r = read.Number(L"filter-op", D + 1, false, true, 1, kIgnore, rule->filterOp)) ||
            (r = read.Text(L"filter-mask", D + 1, false, true, kParamLongTextMax, kIgnore,
                           rule->filterMask)) ||
            (r = read.Number(L"comparison-op", D + 1, false, true, 1, kIgnore, rule->comparisonOp)) ||
            (r = read.Text(L"comparison-value", D + 1, false, true, kParamLongTextMax, kIgnore,
                           rule->comparisonValue)))
            return Store(r);
        gui.dependencyRules.push_back(std::move(rule));
    }
    return Store(ZVDM_OK);
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// The seven numbers of an AccessId text ("03 16 00 01 04 00 00"); false when it holds fewer.
bool SplitAccessId(const std::string& accessId, int (&parts)[7]) {
    // The position is carried from one number to the next, so each scan starts where the last one
    // ended.
    size_t pos = 0;
    // Parts found before a failure have already been overwritten. Whatever follows the seventh
    // number is not examined.
    for (int& part : parts)
        if (!mdb::ScanInt(accessId, pos, part)) return false;
    return true;
}

bool FitsChars(long long value, size_t chars) {
    return mdb::NumberText(value).size() <= chars;
}

// What the reader would refuse with -107 or -106 is refused before anything is written.
int CheckWritable(const ParameterDescription& p) {
    // Relies on the caller having tested p.gui for null. Nothing is changed here, so a refusal
    // leaves the tree as it was.
    if (!FitsChars(p.uid, 10)) return ZVDM_ERR_STRING_TOO_LONG;
    // These are the long texts that the reader refuses when over the limit; the ones it merely
    // ignores are not listed.
    for (const std::string* text :
         {&p.logicalName, &p.physicalName, &p.description, &p.helpLink, &p.profileFilter})
        if (text->size() > kParamLongTextMax) return ZVDM_ERR_STRING_TOO_LONG;
    for (const std::string* text : {&p.defaultValue, &p.lowerRange, &p.upperRange})
        if (text->size() > kParamShortTextMax) return ZVDM_ERR_STRING_TOO_LONG;
    // The parts serve only for the check, and WriteParameter splits the text again. Three
    // characters per part is the limit ReadParameter sets.
    int parts[7];
    if (!SplitAccessId(p.accessId, parts)) return ZVDM_ERR_PARAMETER;
    for (int part : parts)
        if (!FitsChars(part, 3)) return ZVDM_ERR_STRING_TOO_LONG;
    // Only what the control type will write is checked: the index for a flag field, the values for
    // a combobox. A filter value is measured even when hasFilter is 0.
    for (const auto& item : p.gui->items) {
        if (p.gui->controlType == kGuiGroupedFlagField && !FitsChars(item->index, 3))
            return ZVDM_ERR_STRING_TOO_LONG;
        if (p.gui->controlType == kGuiCombobox &&
            (item->value.size() > kParamShortTextMax || item->filterValue.size() > kParamShortTextMax))
            return ZVDM_ERR_STRING_TOO_LONG;
    }
    return ZVDM_OK;
}

}  // namespace

// Adds one parameter below parent in the order in which ReadParameter takes the elements, so the
// two must be changed together. After an error from a building step the tree no longer exists, and
// parent is invalid with it.
int ZVRD_XmlParser_Writer::WriteParameter(const ParameterDescription& p, ZVDM_XmlItem* parent) {
    if (parent == nullptr || p.gui == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    if (int r = CheckWritable(p)) return Store(r);
    ZVRD_XmlParser_Base& base = *owner;
    auto fail = [&]() {
        // Saved first, since DeleteRoots may change lastError.
        int code = base.lastError;
        base.DeleteRoots();
        return Store(code);
    };
    auto flag = [](uint8_t value) { return value ? "1" : "0"; };

    if (!base.AddNumberElement(parent, L"uid", p.uid)) return fail();
    // Holds pointers so the texts are not copied; p outlives the array.
    const std::pair<const wchar_t*, const std::string*> texts[] = {
        {L"logical-name", &p.logicalName},       {L"physical-name", &p.physicalName},
        {L"supplement-text", &p.supplementText}, {L"abbreviation", &p.abbreviation},
        {L"description", &p.description},        {L"help-link", &p.helpLink}};
    for (const auto& [name, text] : texts)
        if (!base.AddTextElement(parent, name, *text)) return fail();
    // An unknown code produces an empty element, which the reader turns back into code 0.
    if (!base.AddTextElement(parent, L"data-type", ParameterDataTypeText(p.dataType))) return fail();
    if (!base.AddTextElement(parent, L"lsb-first", flag(p.lsbFirst))) return fail();
    const std::tuple<const wchar_t*, const std::string*, int> values[] = {
        {L"default-value", &p.defaultValue, p.defaultValueFormat},
        {L"lower-range", &p.lowerRange, p.lowerRangeFormat},
        {L"upper-range", &p.upperRange, p.upperRangeFormat}};
    // These items are built by hand because they need an attribute. It is added even when the
    // format text is empty, since the reader refuses the element without it.
    for (const auto& [name, text, format] : values) {
        ZVDM_XmlItem* item = base.NewItem(name, false, false);
        if (item == nullptr) return fail();
        base.SetItemValue(item, XmlWiden(*text));
        base.AddAttribute(item, L"format", XmlWiden(ValueFormatText(format)));
        if (base.AddChild(parent, item) != ZVDM_OK) return fail();
    }
    const std::pair<const wchar_t*, uint8_t> flags[] = {{L"hard-reset", p.hardReset},
                                                        {L"soft-reset", p.softReset},
                                                        {L"acc-reset", p.accReset},
                                                        {L"rfc-reset", p.rfcReset},
                                                        {L"detection", p.detection}};
    for (const auto& [name, value] : flags)
        if (!base.AddTextElement(parent, name, flag(value))) return fail();

    ZVDM_XmlItem* guiItem = base.AddContainer(parent, L"gui");
    if (guiItem == nullptr) return fail();
    // Returned without fail, because WriteGuiControl has already dropped the tree when one of its
    // steps fails.
    if (int r = WriteGuiControl(p, guiItem)) return r;
    // Without rules neither the list nor the expression is written, and the reader accepts the
    // missing list.
    if (!p.gui->dependencyRules.empty()) {
        ZVDM_XmlItem* list = base.AddContainer(guiItem, L"dependency-list");
        if (list == nullptr) return fail();
        if (!base.AddTextElement(list, L"expression", p.gui->dependencyExpression)) return fail();
        if (int r = WriteDependencyList(*p.gui, list)) return r;
    }

    ZVDM_XmlItem* accessId = base.AddContainer(parent, L"access-id");
    if (accessId == nullptr) return fail();
    int parts[7];
    // The result needs no test here, as CheckWritable has already split the same text with
    // success.
    SplitAccessId(p.accessId, parts);
    static const wchar_t* const kAccessIdParts[7] = {L"family",        L"memory",          L"block-number",
                                                     L"byte-number",   L"number-of-bytes", L"bit-number",
                                                     L"number-of-bits"};
    // The parts go out as numbers, not as padded text; the reader's %02d restores the form "03"
    // from 3.
    for (int i = 0; i < 7; ++i)
        if (!base.AddNumberElement(accessId, kAccessIdParts[i], parts[i])) return fail();
    // Whatever is not 1 is written as "2", so the text is one character long, as the reader
    // demands.
    if (!base.AddTextElement(parent, L"user-level-filter", p.userLevelFilter == 1 ? "1" : "2")) return fail();
    if (!base.AddTextElement(parent, L"profile-filter", p.profileFilter)) return fail();
    return Store(ZVDM_OK);
}

int ZVRD_XmlParser_Writer::WriteGuiControl(const ParameterDescription& p, ZVDM_XmlItem* guiItem) {
    if (guiItem == nullptr || p.gui == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    const GuiControlDescription& gui = *p.gui;
    ZVRD_XmlParser_Base& base = *owner;
    auto fail = [&]() {
        int code = base.lastError;
        base.DeleteRoots();
        return Store(code);
    };
    auto flag = [](uint8_t value) { return value ? "1" : "0"; };
    // Builds a "value" element with its format attribute, for a combobox entry as well as for its
    // filter. False means that lastError holds the reason, which fail then picks up.
    auto formatted = [&](ZVDM_XmlItem* parent, const std::string& text, int format) {
        ZVDM_XmlItem* item = base.NewItem(L"value", false, false);
        if (item == nullptr) return false;
        base.SetItemValue(item, XmlWiden(text));
        base.AddAttribute(item, L"format", XmlWiden(ValueFormatText(format)));
        return base.AddChild(parent, item) == ZVDM_OK;
    };

    if (!base.AddTextElement(guiItem, L"enabled", flag(gui.enabled))) return fail();
    if (!base.AddTextElement(guiItem, L"is-password", flag(gui.isPassword))) return fail();
    const char* controlName = GuiControlElementName(gui.controlType);
    // An unknown control type has an empty name and gets no control element; the other elements of
    // "gui" are still written.
    if (*controlName != '\0') {
        ZVDM_XmlItem* control = base.AddContainer(guiItem, XmlWiden(controlName).c_str());
        if (control == nullptr) return fail();
        if (gui.controlType == kGuiGroupedFlagField || gui.controlType == kGuiCombobox) {
            ZVDM_XmlItem* list = base.AddContainer(control, L"value-list");
            if (list == nullptr) return fail();
            for (const auto& entry : gui.items) {
                ZVDM_XmlItem* item = base.AddContainer(list, L"item");
                if (item == nullptr || !base.AddTextElement(item, L"label", entry->label)) return fail();
                if (gui.controlType == kGuiGroupedFlagField) {
                    if (!base.AddNumberElement(item, L"index", entry->index)) return fail();
                    // A flag entry ends with its index, since the reader expects no value or
                    // filter there.
                    continue;
                }
                if (!formatted(item, entry->value, entry->valueFormat)) return fail();
                // The filter element is left out when hasFilter is 0, and its presence is what
                // sets hasFilter again on reading.
                if (entry->hasFilter) {
                    ZVDM_XmlItem* filter = base.AddContainer(item, L"filter");
                    if (filter == nullptr || !base.AddTextElement(filter, L"label", entry->filterLabel) ||
                        !formatted(filter, entry->filterValue, entry->filterValueFormat))
                        return fail();
                }
            }
        } else if (IsEditWithMask(gui.controlType) || gui.controlType == kGuiStringEdit) {
            // The minimum must come before the maximum, because the reader looks for the maximum
            // after it.
            if (!base.AddNumberElement(control, L"min-chars", gui.minChars) ||
                !base.AddNumberElement(control, L"max-chars", gui.maxChars))
                return fail();
            if (gui.controlType != kGuiStringEdit && (!base.AddTextElement(control, L"mask", gui.mask) ||
                                                      !base.AddTextElement(control, L"literal", gui.literal)))
                return fail();
        }
    }
    // Written even when empty, although the reader treats it as optional.
    if (!base.AddTextElement(guiItem, L"post-edit-expression", gui.postEditExpression)) return fail();
    return Store(ZVDM_OK);
}

// Writes the rules only; the expression that precedes them in the list comes from WriteParameter.
int ZVRD_XmlParser_Writer::WriteDependencyList(const GuiControlDescription& gui, ZVDM_XmlItem* listItem) {
    if (listItem == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    ZVRD_XmlParser_Base& base = *owner;
    auto fail = [&]() {
        int code = base.lastError;
        base.DeleteRoots();
        return Store(code);
    };
    for (const auto& rule : gui.dependencyRules) {
        ZVDM_XmlItem* item = base.AddContainer(listItem, L"dependency");
        if (item == nullptr) return fail();
        // Only 1 and 2 are kept, and anything else becomes 0: a filterOp of 3 is written as 0. The
        // result is a single digit, which fits the reader's limit of one character.
        const int filterOp = rule->filterOp == 1 || rule->filterOp == 2 ? rule->filterOp : 0;
        // The same for the range 1 to 6: 6 stays and 7 becomes 0.
        const int comparisonOp = rule->comparisonOp >= 1 && rule->comparisonOp <= 6 ? rule->comparisonOp : 0;
        // All six elements are written for each rule, empty texts included, because the reader
        // requires every one of them.
        if (!base.AddNumberElement(item, L"rule-number", rule->ruleNumber) ||
            !base.AddTextElement(item, L"logical-name", rule->logicalName) ||
            !base.AddNumberElement(item, L"filter-op", filterOp) ||
            !base.AddTextElement(item, L"filter-mask", rule->filterMask) ||
            !base.AddNumberElement(item, L"comparison-op", comparisonOp) ||
            !base.AddTextElement(item, L"comparison-value", rule->comparisonValue))
            return fail();
    }
    return Store(ZVDM_OK);
}
