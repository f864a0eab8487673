// The parameter-name vocabulary: its constants, their groups and order of creation, the form
// of the names, and that the namespace tables of all reader types use exactly the names that
// are not marked as belonging to no table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/namespace/builders_hf.h"
#include "library/namespace/builders_lr_uhf.h"
#include "library/namespace/parameter_names.h"

namespace {

namespace pn = ZvdmParameterName;

// Returns the part before the first dot, so "Barcode.Light" gives "Barcode". For a name without a
// dot, find returns npos and the whole name comes back.
std::string GroupOf(const std::string& name) {
    return name.substr(0, name.find('.'));
}

// Counts the vocabulary twice, by address and by text, since each count catches a different
// mistake.
TEST(Vocabulary, HoldsOneDistinctConstantPerName) {
    const auto vocabulary = ZvdmParameterNameVocabulary();
    // The size is asserted first, because the two counts below say something only against a list
    // of known length. Adding or removing a name means changing this number here and in the two
    // checks below.
    ASSERT_EQ(vocabulary.size(), 1243u);
    // A set of pointers counts distinct string objects, so a constant listed twice lowers it. Two
    // separate constants with the same text would go unnoticed here and lower only the set of
    // texts.
    std::set<const std::string*> objects(vocabulary.begin(), vocabulary.end());
    std::set<std::string> texts;
    for (const std::string* name : vocabulary) texts.insert(*name);
    EXPECT_EQ(objects.size(), 1243u);
    EXPECT_EQ(texts.size(), 1243u);
}

TEST(Vocabulary, GroupsAreCreatedOneAfterAnotherInTheirOrder) {
    // The counts add up to the 1243 names of the vocabulary, so a new name needs its group's
    // number raised as well as the total. The order of the entries matters, as the vectors are
    // compared element by element.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"Device", 6},          {"AccessProtection", 38}, {"HostInterface", 144},
        {"OperatingMode", 413}, {"AirInterface", 111},    {"Transponder", 148},
        {"Barcode", 157},       {"DigitalIO", 181},       {"PowerManagement", 8},
        {"Clock", 3},           {"PeripheralDevice", 30}, {"SystemTools", 4},
    };
    std::vector<std::pair<std::string, size_t>> runs;
    // Walks the vocabulary in its own order and counts runs of equal groups. Sorting or counting
    // in a map would hide a name that stands among those of another group.
    for (const std::string* name : ZvdmParameterNameVocabulary()) {
        const std::string group = GroupOf(*name);
        // A run opens with 0 and the line below counts the current name, so the first "Device"
        // name gives 1 and the sixth gives 6. If a group came back after another one had begun, it
        // would open a second run and the comparison would fail.
        if (runs.empty() || runs.back().first != group) runs.emplace_back(group, 0);
        ++runs.back().second;
    }
    EXPECT_EQ(runs, expected);
}

// Names are two to eight dot-separated components of letters, digits and "_", each starting
// with a letter and not ending in "_"; they form a tree and never differ only in case.
TEST(Vocabulary, NamesHaveTheirForm) {
    std::vector<std::string> names;
    std::set<std::string> folded;
    for (const std::string* name : ZvdmParameterNameVocabulary()) {
        // Adds the current name to failure messages from the checks in this loop, which otherwise
        // would not tell which of the names broke the rule.
        SCOPED_TRACE(*name);
        // Both bounds are reached: "Barcode.Light" has 13 characters and the longest name has 90.
        // A shorter or longer name therefore needs these limits changed together with the check of
        // the shortest and longest names further down.
        EXPECT_GE(name->size(), 13u);
        EXPECT_LE(name->size(), 90u);
        size_t components = 0, start = 0;
        // Cuts the name at its dots. For "Barcode.Light" the first dot is at 7, which gives
        // "Barcode"; start moves to 8, no further dot is found, the rest "Light" is taken and the
        // loop ends with two components.
        while (true) {
            const size_t dot = name->find('.', start);
            const std::string part =
                name->substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            ++components;
            // This has to be an ASSERT: front() and back() below are undefined on an empty string.
            // A leading dot, a trailing dot or two dots in a row would produce such an empty part.
            ASSERT_FALSE(part.empty());
            // The cast is required because the character functions accept only values of unsigned
            // char or EOF, and a plain char may be negative.
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(part.front())));
            EXPECT_NE(part.back(), '_');
            for (char c : part) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
            // The end is tested after the part has been checked, so the last component, which no
            // dot follows, is covered too.
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        EXPECT_GE(components, 2u);
        EXPECT_LE(components, 8u);
        std::string lower = *name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // insert reports false when the lower-case form is already there. Names that differ in
        // more than case pass, such as the "Mifare.Plus" and "Mifare.PLUS" ones, whose other
        // components differ.
        EXPECT_TRUE(folded.insert(lower).second) << "differs only in case from another name";
        names.push_back(*name);
    }
    // Sorting makes a comparison of neighbours enough. The dot sorts before digits, letters and
    // '_', so names that continue "X" with a dot come directly after "X", ahead of others such as
    // "X1" or "X_Y".
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        // No name may be both a value and the parent of other names. rfind with position 0 looks
        // only at the start, so it returns 0 exactly when the next name begins with this one and a
        // dot. "OperatingMode.EMV" followed by "OperatingMode.EMVco" is allowed, as no dot follows
        // the common part.
        EXPECT_NE(names[i + 1].rfind(names[i] + ".", 0), 0u) << names[i] << " leads " << names[i + 1];
    }
}

// Ties the C++ path of a constant to its text for a selection of names. Many are near twins, such
// as Enable_Authentication and EnableAuthentication, Plus and PLUS, or RfOffTime and RFOnTime_Min,
// where a copied or tidied spelling would slip through the checks of form.
TEST(Vocabulary, ConstantsHoldExactlyTheirNames) {
    const std::vector<std::pair<const std::string*, const char*>> cases = {
        {&pn::Barcode::Light, "Barcode.Light"},
        {&pn::OperatingMode::EMV, "OperatingMode.EMV"},
        {&pn::OperatingMode::EMVco, "OperatingMode.EMVco"},
        {&pn::OperatingMode::ScanMode::DataFormat::UserEndChar,
         "OperatingMode.ScanMode.DataFormat.UserEndChar"},
        {&pn::OperatingMode::ScanMode::DataFormat::UserEndChar1,
         "OperatingMode.ScanMode.DataFormat.UserEndChar1"},
        {&pn::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel1::
             Enable_Authentication,
         "OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel1.Enable_Authentication"},
        {&pn::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::
             Enable_Authentication,
         "OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.Enable_Authentication"},
        {&pn::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel1::EnableAuthentication,
         "OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel1.EnableAuthentication"},
        {&pn::OperatingMode::ScanMode::DataSource::Mifare::UltralightC::KeyAddress,
         "OperatingMode.ScanMode.DataSource.Mifare.UltralightC.KeyAddress"},
        {&pn::OperatingMode::AccessMode::DataSource::Mifare::Ultralight::KeyAddress,
         "OperatingMode.AccessMode.DataSource.Mifare.Ultralight.KeyAddress"},
        {&pn::PeripheralDevice::GatePeopleCounter::TriggerFilter::TimeLimit_TagDetectionBeforeTrigger,
         "PeripheralDevice.GatePeopleCounter.TriggerFilter.TimeLimit_TagDetectionBeforeTrigger"},
        {&pn::PowerManagement::RfOffTime, "PowerManagement.RfOffTime"},
        {&pn::PowerManagement::RFOnTime_Min, "PowerManagement.RFOnTime_Min"},
        {&pn::SystemTools::Linux::ssh, "SystemTools.Linux.ssh"},
        {&pn::SystemTools::Linux::Telnet, "SystemTools.Linux.Telnet"},
        {&pn::HostInterface::LAN::Keepalive::Enable, "HostInterface.LAN.Keepalive.Enable"},
        {&pn::HostInterface::USB::HID::KeyStroke_Delay, "HostInterface.USB.HID.KeyStroke_Delay"},
        {&pn::HostInterface::Bluetooth::HID::KeyStrokeDelay, "HostInterface.Bluetooth.HID.KeyStrokeDelay"},
        {&pn::AccessProtection::Lock_CFG30_35, "AccessProtection.Lock_CFG30_35"},
        {&pn::AccessProtection::Lock_CFG30_39, "AccessProtection.Lock_CFG30_39"},
        {&pn::DigitalIO::Button::Left::TransferString, "DigitalIO.Button.Left.TransferString"},
        {&pn::DigitalIO::Button::Left::TransferStringLength, "DigitalIO.Button.Left.TransferStringLength"},
        {&pn::Transponder::Driver::HF::UserSequenced::No10, "Transponder.Driver.HF.UserSequenced.No10"},
        {&pn::Device::Identifier::ScannerID, "Device.Identifier.ScannerID"},
    };
    for (const auto& [constant, text] : cases) {
        EXPECT_EQ(*constant, text);
        EXPECT_EQ(constant->size(), std::char_traits<char>::length(text));
    }
    // The shortest and the longest names of the vocabulary.
    size_t shortest = 1000, longest = 0;
    for (const std::string* name : ZvdmParameterNameVocabulary()) {
        shortest = std::min(shortest, name->size());
        longest = std::max(longest, name->size());
    }
    // The shortest length is taken from the constant itself, while the longest is the literal 90,
    // the length of the NotificationMode names ending in "SecurityLevel1.Enable_Authentication"
    // and its SecurityLevel3 twin.
    EXPECT_EQ(shortest, pn::Barcode::Light.size());
    EXPECT_EQ(longest, 90u);
}

// Names that no reader type's table inserts.
const char* const kInNoTable[] = {
    "Device.Identifier.ScannerID",
    "HostInterface.Bluetooth.DestinationAddress",
    "HostInterface.Bluetooth.DeviceName",
    "HostInterface.Bluetooth.HID.AutoReconnect",
    "HostInterface.Bluetooth.HID.KeyStrokeDelay",
    "HostInterface.Bluetooth.PIN",
    "HostInterface.Serial.FlashloaderBaudrate",
    "HostInterface.WLAN.Security.ServiceSetIdentifier.Enable",
    "OperatingMode.BufferedReadMode.Miscellaneous.NoRfReset",
    "OperatingMode.Miscellaneous.HF.ReaderSynchronization.SwitchCondition",
    "OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteEpcBank",
    "OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteTidBank",
    "OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteUserBank",
    "OperatingMode.Payment.girogo.ConfirmPayment",
    "OperatingMode.ScanMode.DataFormat.UserEndChar",
    "OperatingMode.ScanMode.DataSelector.IDD",
    "OperatingMode.ScanMode.DataSelector.ScannerID",
    "OperatingMode.ScanMode.DataSource.Engine",
    "OperatingMode.ScanMode.Framing",
    "OperatingMode.ScanMode.Transmission.Destination.IPv4.Hostname",
    "OperatingMode.ScanMode.Transmission.Destination.IPv4.IPAddress",
    "OperatingMode.ScanMode.Transmission.Destination.Mode",
    "OperatingMode.ScanMode.Transmission.Destination.PortNumber",
    "OperatingMode.ScanMode.Transmission.Timeout",
    "AirInterface.Antenna.UHF.Miscellaneous.Gain",
    "AirInterface.Miscellaneous.HF.ASK_Modulation.ErrorHandling.WeakCollision",
    "AirInterface.Miscellaneous.HF.ICodeUID_ICodeEPC.ErrorHandling.WeakCollision",
    "AirInterface.Miscellaneous.HF.ISO_15693.SubCarrier",
    "AirInterface.Miscellaneous.HF.ReceiverSensitivity",
    "AirInterface.Multiplexer.HF.External.SwitchCondition",
    "AirInterface.Multiplexer.UHF.Internal.Antenna.No3.ActiveTime",
    "AirInterface.Multiplexer.UHF.Internal.Antenna.No4.ActiveTime",
    "AirInterface.Multiplexer.UHF.Internal.SwitchCondition",
    "AirInterface.Region.UHF.EU.Channel.EN300220.Disable_869MHz_FallbackChannel",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz1",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz3",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz5",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz7",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz9",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz1",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz3",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz5",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz7",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz9",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz1",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz3",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz5",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz7",
    "AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz9",
    "AirInterface.Region.UHF.FCC.Channel.ChannelAllocationMode",
    "AirInterface.Region.UHF.Korea.Channel.ChannelAllocationMode",
    "AirInterface.Region.UHF.Korea.Channel.LowerChannel",
    "AirInterface.Region.UHF.Korea.Channel.UpperChannel",
    "Transponder.Driver.HF.EPC_Class1Gen2",
    "Transponder.Driver.HF.Microchip_MCRF45x",
    "Transponder.Driver.HF.Tagit_HF",
    "Transponder.Driver.UHF.EM4222_EM4444",
    "Transponder.Driver.UHF.EPC_Class1Gen1",
    "Transponder.Driver.UHF.ISO_18000_6_B",
    "Transponder.HF.EPC_Class1Gen2.Anticollision.Session",
    "Transponder.HF.ICodeUID_ICodeEPC.Anticollision.MaximalTimeslots",
    "Transponder.HF.ICodeUID_ICodeEPC.Anticollision.MinimalTimeslots",
    "Transponder.HF.ISO_15693.LinkRate.DataRate",
    "Transponder.HF.ISO_15693.Miscellaneous.CommandBreak",
    "Transponder.UHF.EPC_Class1Gen1.LinkRate.ReturnLinkBitrate",
    "Transponder.UHF.EPC_Class1Gen1.LinkRate.UidLength",
    "Transponder.UHF.EPC_Class1Gen1.SelectionMask.FirstBit",
    "Transponder.UHF.EPC_Class1Gen1.SelectionMask.Mask",
    "Transponder.UHF.EPC_Class1Gen1.SelectionMask.MaskLength",
    "Transponder.UHF.EPC_Class1Gen2.Anticollision.AnticollisionStartValue",
    "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Enable_EPCTruncation",
    "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Enable_EPCTruncation",
    "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Enable_EPCTruncation",
    "Transponder.UHF.ISO_18000_6_B.LinkRate.ForwardLinkBitrate",
    "Transponder.UHF.ISO_18000_6_B.LinkRate.ForwardLinkModulation",
    "Transponder.UHF.ISO_18000_6_B.LinkRate.ReturnLinkBitrate",
    "Transponder.UHF.ISO_18000_6_B.SelectionMask.FirstByte",
    "Transponder.UHF.ISO_18000_6_B.SelectionMask.Mask",
    "Transponder.UHF.ISO_18000_6_B.SelectionMask.MaskLength",
    "Transponder.UHF.ISO_18000_6_B.SelectionMask.Operation",
    "Barcode.Type2D.Chinese_Sensible_Code.ForwardBackward",
    "Barcode.Type2D.DataMatrix.EnableECIOutput",
    "Barcode.Type2D.DataMatrix.ForwardBackward",
    "Barcode.Type2D.PDF417.EnableECIOutput",
    "Barcode.Type2D.PDF417.ForwardBackward",
    "Barcode.Type2D.QR_Code.EnableECIOutput",
    "Barcode.Type2D.QR_Code.ForwardBackward",
    "DigitalIO.Relay.No4.IdleFlashMode",
    "DigitalIO.Relay.No4.IdleMode",
    "DigitalIO.Relay.No4.ReadEventActivation.AntennaNo",
    "DigitalIO.Relay.No4.SettlingTime",
    "DigitalIO.Signaler.LED.No4.OfflineState",
    "DigitalIO.Signaler.LED.No4.OnlineState",
    "DigitalIO.Signaler.LED.No4.TagDetectState",
    "DigitalIO.Signaler.LED.No5.OfflineState",
    "DigitalIO.Signaler.LED.No5.OnlineState",
    "DigitalIO.Signaler.LED.No5.TagDetectState",
    "DigitalIO.Signaler.LED.No6.OfflineState",
    "DigitalIO.Signaler.LED.No6.OnlineState",
    "DigitalIO.Signaler.LED.No6.TagDetectState",
    "DigitalIO.Signaler.LED.No7.OfflineState",
    "DigitalIO.Signaler.LED.No7.OnlineState",
    "DigitalIO.Signaler.LED.No7.TagDetectState",
    "DigitalIO.Signaler.LED.Yellow.Time",
};

// Every builder of every reader type code, each once.
std::vector<ZvdmNamespaceBuilder> AllBuilders() {
    std::vector<ZvdmNamespaceBuilder> builders;
    // Tries the codes 0 to 1000 instead of keeping a list of reader types here, so a new type
    // within that range is found without a change. A type with a higher code would be missed until
    // the bound is raised.
    for (int code = 0; code <= 1000; ++code) {
        // Each code is put to both lookups, the HF one and the LR/UHF one. A lookup can return
        // null for a code, and such results are skipped below.
        for (ZvdmNamespaceBuilder b :
             {ZvdmHfNamespaceBuilderFor(static_cast<unsigned>(code)), ZvdmNamespaceBuilderForLrUhf(code)}) {
            // Codes can share a builder, so one already found is not added again; the expected
            // count of 37 means distinct builders, not reader types. The linear search is cheap
            // for so few entries.
            if (b && std::find(builders.begin(), builders.end(), b) == builders.end()) builders.push_back(b);
        }
    }
    return builders;
}

// Collects the names that the builders insert and compares them with the vocabulary less the names
// listed in kInNoTable. A change to a table, the vocabulary or that list therefore has to be
// matched in the others.
TEST(Vocabulary, TheTablesUseEveryNameButThoseInNoTable) {
    const std::vector<ZvdmNamespaceBuilder> builders = AllBuilders();
    // Stops the test if the scan finds another number of builders. With too few of them, the names
    // used only by the absent tables would all be reported as unused and hide the real cause.
    ASSERT_EQ(builders.size(), 37u);
    std::set<std::string> used;
    for (ZvdmNamespaceBuilder build : builders) {
        // Each builder fills a fresh map, so no table sees entries of another. Only the keys are
        // collected, and a name used by several tables counts once in the set.
        ZVDM_ParameterNamespace map;
        build(map);
        for (const auto& entry : map) used.insert(entry.first);
    }
    const std::set<std::string> inNoTable(std::begin(kInNoTable), std::end(kInNoTable));
    // The set drops repeated entries, so a name listed twice in kInNoTable would bring the count
    // below 104.
    ASSERT_EQ(inNoTable.size(), 104u);
    std::set<std::string> expected;
    for (const std::string* name : ZvdmParameterNameVocabulary()) {
        if (!inNoTable.count(*name)) expected.insert(*name);
    }
    // 1243 names less 104 leave 1139. A misspelled entry in kInNoTable would remove nothing,
    // leaving 1140, and the test stops here instead of failing later with a misleading name.
    ASSERT_EQ(expected.size(), 1139u) << "a name in no table is not in the vocabulary";
    // The two loops check both directions and together require equal sets, while naming each
    // offender. A table that starts to use a name from kInNoTable fails in this first loop, and
    // the remedy is to take the name off the list and adjust the counts 104 and 1139.
    for (const std::string& name : used) EXPECT_TRUE(expected.count(name)) << name << " is used by a table";
    // Catches the opposite case: a name added to the vocabulary that no builder inserts, or one
    // that the last table using it has dropped. Such a name belongs in kInNoTable.
    for (const std::string& name : expected) EXPECT_TRUE(used.count(name)) << name << " is used by no table";
}

}  // namespace
