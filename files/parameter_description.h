#pragma once
// Descriptions of single reader parameters as the master-database framework reads and writes
// them: name and help texts, where the value lives in the reader's memory (its AccessId), its
// data type and value range, and how a configuration tool shows it (a checkbox, a list, an
// edit field) with the rules that say when it applies.
//
// The conversions between these records and their elements are operations of the framework's
// reader and writer (ZVRD_XmlParser_Reader::ReadParameter, ZVRD_XmlParser_Writer::WriteParameter
// and their helpers, see master_db_parser.h). Texts are bytes (Windows-1252).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ParameterDataType : int {
    kParamDataUnknown = 0,
    kParamDataBoolean = 1,      // "Boolean"
    kParamDataUByte = 2,        // "UByte"
    kParamDataUInteger = 3,     // "UInteger"
    kParamDataULongLong = 4,    // "ULongLong"
    kParamDataString = 5,       // "String"
    kParamDataBcdString = 6,    // "BCD-String"
    kParamDataAsciiString = 7,  // "ASCII-String"
};

enum ValueFormat : int {
    kValueFormatNone = 0,    // any other text, or no "format" attribute
    kValueFormatBin = 1,     // "bin"
    kValueFormatHex = 2,     // "hex"
    kValueFormatDez = 3,     // "dez"
    kValueFormatString = 4,  // "string" (parameter values only)
};

enum GuiControlType : int {
    kGuiControlNone = 0,
    kGuiCheckbox = 1,          // "checkbox"
    kGuiGroupedFlagField = 2,  // "grouped-flag-field"
    kGuiCombobox = 3,          // "combobox"
    kGuiNumStringEdit = 4,     // "num-string-edit"
    kGuiHexStringEdit = 5,     // "hex-string-edit"
    kGuiHexPasswordEdit = 6,   // "hex-password-edit"
    kGuiStringEdit = 7,        // "string-edit"
    kGuiIpv4AddressEdit = 8,   // "ipv4-address-edit"
    kGuiIpv6AddressEdit = 9,   // "ipv6-address-edit"
    kGuiBcdStringEdit = 10,    // "bcd-string-edit"
    kGuiAsciiStringEdit = 11,  // "ascii-string-edit"
};

// Limits of the text fields (characters, without a terminator).
constexpr size_t kParamLongTextMax = 1024;  // names, descriptions, expressions, rule texts
constexpr size_t kParamShortTextMax = 100;  // values, labels, masks, the AccessId text

// Element texts of the codes; the empty text for a code outside the table.
const char* ParameterDataTypeText(int dataType);
const char* ValueFormatText(int format);
const char* GuiControlElementName(int controlType);
// The codes of element texts (exact comparison); 0 for any other text.
int ParameterDataTypeFromText(const std::string& text);
int ValueFormatFromText(const std::string& text);
int GuiControlTypeFromElementName(const std::string& name);

// One entry of a grouped flag field or a combo box.
struct GuiValueItem {
    int hasFilter = 0;
    int index = 0;
    int valueFormat = kValueFormatNone;
    int filterValueFormat = kValueFormatNone;
    std::string label;
    std::string value;
    std::string filterLabel;
    std::string filterValue;

    void Init() { *this = GuiValueItem(); }
};

// When a parameter applies: logicalName's value, masked by filterMask with filterOp, compared
// with comparisonValue by comparisonOp.
struct DependencyRule {
    int ruleNumber = 0;
    std::string logicalName;
    int filterOp = 0;      // 1 or 2; 0 none
    int comparisonOp = 0;  // 1 to 6; 0 none
    std::string filterMask;
    std::string comparisonValue;
};

struct GuiControlDescription {
    uint8_t enabled = 0;
    uint8_t isPassword = 0;
    int controlType = kGuiControlNone;
    int minChars = 0;
    int maxChars = 0;
    std::string mask;
    std::string literal;
    std::string postEditExpression;
    std::string dependencyExpression;
    std::vector<std::unique_ptr<GuiValueItem>> items;              // in file order
    std::vector<std::unique_ptr<DependencyRule>> dependencyRules;  // in file order
};

struct ParameterDescription {
    uint8_t hardReset = 0;
    uint8_t softReset = 0;
    uint8_t accReset = 0;
    uint8_t rfcReset = 0;
    uint8_t detection = 0;
    uint8_t lsbFirst = 0;
    int uid = 0;
    int dataType = kParamDataUnknown;
    int defaultValueFormat = kValueFormatNone;
    int lowerRangeFormat = kValueFormatNone;
    int upperRangeFormat = kValueFormatNone;
    int userLevelFilter = 0;
    std::string profileFilter;
    // The caller's record for the "gui" element; reading and writing need one (-121 without).
    GuiControlDescription* gui = nullptr;
    std::string logicalName;
    std::string physicalName;
    std::string supplementText;
    std::string abbreviation;
    std::string description;
    std::string helpLink;
    std::string accessId;  // "03 16 00 01 04 00 00"
    std::string defaultValue;
    std::string lowerRange;
    std::string upperRange;
};
