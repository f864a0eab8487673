// The wizard's parts without a running wizard: the settings file, the library version check,
// the texts for the screen, the message-box service from worker threads, the reader
// authentication dialog's key rules, the log and serial options dialogs, and the
// application's USB messages.
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/os/ini.h"
#include "platform/os/message_box.h"
#include "platform/zvusb.h"
#include "simulator/reader_service.h"
#include "tests/common/temp_dir.h"
#include "wizard/app.h"
#include "wizard/dlg_log_options.h"
#include "wizard/dlg_reader_authent.h"
#include "wizard/dlg_serial_options.h"
#include "wizard/natural_order.h"
#include "wizard/page_detect.h"
#include "wizard/qt_message_box.h"
#include "wizard/settings_file.h"
#include "wizard/text_codec.h"
#include "wizard_fixture.h"

using namespace wiztest;

namespace {

// snprintf cuts the text to size - 1 characters and ends it with a zero, so a small buffer is
// never overrun. The 0 tells the caller that a version was delivered; NoVersion below returns -1
// instead.
int Version(const char* text, char* out, size_t size) {
    std::snprintf(out, size, "%s", text);
    return 0;
}
// Stand-in version functions.
int Rlx0709(char* o, size_t n) {
    return Version("07.09.01", o, n);
}
// Lower than the 07.09.01 that versionCheck asks for, although its last part, 99, is the larger
// one. A comparison that looked at the last part by itself would let it pass.
int Rlx0708(char* o, size_t n) {
    return Version("07.08.99", o, n);
}
int Fu0202(char* o, size_t n) {
    return Version("02.02.00", o, n);
}
int Fu0201(char* o, size_t n) {
    return Version("02.01.07", o, n);
}
int Com0304(char* o, size_t n) {
    return Version("03.04.01", o, n);
}
int Usb0600(char* o, size_t n) {
    return Version("06.00.03", o, n);
}
int Tcp0301(char* o, size_t n) {
    return Version("03.01.00", o, n);
}
int Tcp0300(char* o, size_t n) {
    return Version("03.00.09", o, n);
}
// Fails and leaves the caller's buffer untouched. The text that versionCheck expects for it has
// nothing after the V, so the caller has to have an empty string ready before the call.
int NoVersion(char*, size_t) {
    return -1;
}

}  // namespace

// Qt Test calls each private slot as a test of its own. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row and fetches its columns by name. Slots
// build their own dialogs, readers and directories; what they share is process-wide, namely the
// message-box handler and the environment, so a slot that changes one of these puts it back at its
// end.
class PartsTest : public QObject {
    Q_OBJECT

  private slots:
    // ---- settings file ----------------------------------------------------------------------

    void firstRunWritesTheDefaults() {
        TempDir dir;
        const ZVDM_FwUpdSettingsFile file(dir.File("ZorvFirmwareUpdateTool.ini"));
        FwUpdSettings settings;
        settings.SetDefaults();
        // Zeroed, so the 255 and 10001 checked further down can only have been put there by
        // ReadPortSection.
        PortSectionValues page{};
        // Reading is also what creates the file: the directory is new and empty, so every key is
        // missing and has to be written with its default.
        file.ReadPortSection(settings, page);
        const std::pair<const char*, const char*> expected[] = {
            {"Type", "SERIAL"}, {"COM", "1"},  {"RTS", "OFF"},     {"DTR", "OFF"},
            {"BusAdr", "255"},  {"IPAdr", ""}, {"IPPort", "10001"}};
        for (const auto& [key, value] : expected) {
            // The "<missing>" fallback separates a key that is absent from one that is present but
            // empty. IPAdr needs this, since its default is an empty value that must still be
            // written.
            QCOMPARE(zv::os::ReadProfileValue("Port", key, file.Path()).value_or("<missing>"),
                     std::string(value));
        }
        // The written defaults take effect at once.
        QCOMPARE(settings.portType, 0);
        QCOMPARE(settings.comPort, 1);
        QCOMPARE(int(page.busAddress), 255);
        QCOMPARE(int(settings.busAddress), 255);
        QCOMPARE(page.ipPort, 10001u);
        // An empty IPAdr does not count as an address that was read, even though its key now
        // exists in the file.
        QVERIFY(!page.ipAddressRead);
        // The last path follows the same first-run rule in its own section: the key is written
        // with an empty value, and the directory in the record stays empty.
        file.ReadLastPath(settings);
        QCOMPARE(zv::os::ReadProfileValue("LastPath", "Path", file.Path()).value_or("<missing>"),
                 std::string());
        QVERIFY(settings.firmwareDirectory.empty());
        // No half-written file or sibling is left behind.
        QCOMPARE(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files).size(), 1);
    }

    // Each row writes one key of the Port section and names in "field" the result to look at. Two
    // outcomes have to be told apart: a value that is converted, if oddly, and a value that is
    // ignored so that the earlier one stays.
    void valuesAreReadByTheirRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qlonglong>("expected");
        // Before the read the record holds port type 1, COM 5, bus address 9 and IP port 777.
        QTest::newRow("RTS OFF") << "RTS"
                                 << "OFF"
                                 << "rts" << 0LL;
        QTest::newRow("RTS 0") << "RTS"
                               << "0"
                               << "rts" << 0LL;
        QTest::newRow("RTS 1") << "RTS"
                               << "1"
                               << "rts" << 1LL;
        // Only "1" switches a line on. "ON" gives 0 and does not keep the 1 written for the other
        // keys, so this field has no "leave it as it was" case.
        QTest::newRow("DTR ON is not 1") << "DTR"
                                         << "ON"
                                         << "dtr" << 0LL;
        QTest::newRow("Type TCP") << "Type"
                                  << "TCP"
                                  << "type" << 2LL;
        // The type is matched with its case. An unknown word leaves the port type at the 1 it had
        // before the read.
        QTest::newRow("Type tcp is not TCP") << "Type"
                                             << "tcp"
                                             << "type" << 1LL;
        QTest::newRow("Type SERIAL") << "Type"
                                     << "SERIAL"
                                     << "type" << 0LL;
        QTest::newRow("COM 12") << "COM"
                                << "12"
                                << "com" << 12LL;
        QTest::newRow("COM - is no number") << "COM"
                                            << "-"
                                            << "com" << 5LL;
        // Three characters are read at most, so "1234" becomes "123" and then 123; the value is
        // neither refused nor kept at 5.
        QTest::newRow("COM cut to 3 characters") << "COM"
                                                 << "1234"
                                                 << "com" << 123LL;
        // 300 is 256 + 44, and the low 8 bits leave 44.
        QTest::newRow("BusAdr low 8 bits") << "BusAdr"
                                           << "300"
                                           << "bus" << 44LL;
        QTest::newRow("BusAdr no number") << "BusAdr"
                                          << "x"
                                          << "bus" << 9LL;
        // A part above 255 becomes 0. It is not cut to its low 8 bits, which would make 300 into
        // 44 (0x2C) and the result 0x2C010203.
        QTest::newRow("IPAdr 300.1.2.3") << "IPAdr"
                                         << "300.1.2.3"
                                         << "ip" << 0x00010203LL;
        // The first part lands in the highest byte: 192 is C0, 168 is A8, 10 is 0A and 20 is 14.
        QTest::newRow("IPAdr 192.168.10.20") << "IPAdr"
                                             << "192.168.10.20"
                                             << "ip" << 0xC0A80A14LL;
        // Unlike the number fields, an address that cannot be read does not keep an older value;
        // it becomes 0.
        QTest::newRow("IPAdr garbage") << "IPAdr"
                                       << "abc"
                                       << "ip" << 0LL;
        // Parts that are absent count as 0, so "10.1" reads as 10.1.0.0.
        QTest::newRow("IPAdr short") << "IPAdr"
                                     << "10.1"
                                     << "ip" << 0x0A010000LL;
        // A port above 65535 gives 0. It neither keeps the earlier 777 nor wraps to 4464, which is
        // 70000 - 65536.
        QTest::newRow("IPPort 70000") << "IPPort"
                                      << "70000"
                                      << "port" << 0LL;
        QTest::newRow("IPPort 65535") << "IPPort"
                                      << "65535"
                                      << "port" << 65535LL;
        QTest::newRow("IPPort no number") << "IPPort"
                                          << "x1"
                                          << "port" << 777LL;
    }
    void valuesAreReadByTheirRules() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(qlonglong, expected);
        TempDir dir;
        const ZVDM_FwUpdSettingsFile file(dir.File("ZorvFirmwareUpdateTool.ini"));
        // Every key present; the one of the case holds its value.
        const std::pair<const char*, const char*> present[] = {
            {"Type", "USB"}, {"COM", "5"},         {"RTS", "1"},     {"DTR", "1"},
            {"BusAdr", "9"}, {"IPAdr", "1.1.1.1"}, {"IPPort", "777"}};
        for (const auto& [k, v] : present) zv::os::WritePrivateProfileString("Port", k, v, file.Path());
        // Has to come after the loop: it overwrites the value the loop has just written for the
        // same key, and all other keys keep their plain values.
        zv::os::WritePrivateProfileString("Port", key.toLatin1().constData(), value.toLatin1().constData(),
                                          file.Path());
        // What the record and the page held before: kept where a value does not parse.
        FwUpdSettings settings;
        settings.SetDefaults();
        settings.portType = 1;
        settings.comPort = 5;
        settings.busAddress = 9;
        settings.ipPort = 777;
        // In order: bus address, IP address, whether an address was read, and IP port. The 9 and
        // 777 equal those in the record, so a kept value is the same in both places.
        PortSectionValues page{9, 0, false, 777};
        file.ReadPortSection(settings, page);
        const std::map<QString, qlonglong> got = {{"rts", settings.rtsOn},         {"dtr", settings.dtrOn},
                                                  {"type", settings.portType},     {"com", settings.comPort},
                                                  {"bus", page.busAddress},        {"ip", page.ipAddress},
                                                  {"port", qlonglong(page.ipPort)}};
        // at() throws on a field name the map does not hold, so a misspelt name in a row ends in
        // an error and not in a comparison with a made-up 0.
        QCOMPARE(got.at(field), expected);
        // Bus address and IP port are held twice, in the page's values and in the settings record.
        // One read has to set both alike, so the record is checked as well.
        if (field == "bus") QCOMPARE(qlonglong(settings.busAddress), expected);
        if (field == "port") QCOMPARE(qlonglong(settings.ipPort), expected);
    }

    void writesUseTheFileForms() {
        TempDir dir;
        const ZVDM_FwUpdSettingsFile file(dir.File("ZorvFirmwareUpdateTool.ini"));
        file.WritePortType(PortKind::Tcp);
        // The first argument is DTR and the second RTS; the two differ here so that a mix-up would
        // show. They are written as "1" and "0", while the first run writes "OFF", and the reading
        // side takes either form for off.
        file.WriteDtrRts(true, false);
        file.WriteIp("10.0.0.7", 4001);
        file.WriteLastPath("/srv/firmware");
        auto read = [&](const char* section, const char* key) {
            return zv::os::ReadProfileValue(section, key, file.Path()).value_or("<missing>");
        };
        QCOMPARE(read("Port", "Type"), std::string("TCP"));
        QCOMPARE(read("Port", "DTR"), std::string("1"));
        QCOMPARE(read("Port", "RTS"), std::string("0"));
        QCOMPARE(read("Port", "IPAdr"), std::string("10.0.0.7"));
        QCOMPARE(read("Port", "IPPort"), std::string("4001"));
        // A second record with plain defaults, so the path found in it must have come back from
        // the file.
        FwUpdSettings settings;
        settings.SetDefaults();
        file.ReadLastPath(settings);
        QCOMPARE(settings.firmwareDirectory, std::string("/srv/firmware"));
    }

    // ---- library versions -----------------------------------------------------------------

    void versionCheck() {
        std::string text;
        // Each library reports exactly its minimum, which has to pass: the check is "at least",
        // not "newer than". The text stays empty in that case.
        const LibraryVersionTable atMinimum = {{{"ZVRLX", "07.09.01", &Rlx0709},
                                                {"ZVFU", "02.02.00", &Fu0202},
                                                {"ZVCOM", "03.04.01", &Com0304},
                                                {"ZVUSB", "06.00.03", &Usb0600},
                                                {"ZVTCP", "03.01.00", &Tcp0301}}};
        QCOMPARE(CUlvoFirmwareUpdateToolApp::CheckDllVersions(text, atMinimum), 0);
        QCOMPARE(text, std::string());

        // Works on a copy, with entry 1 being ZVFU and entry 4 ZVTCP. The libraries between them
        // are still good, which shows that the check goes on after the first old one and reports
        // in table order.
        LibraryVersionTable twoOld = atMinimum;
        twoOld[1].getVersion = &Fu0201;
        twoOld[4].getVersion = &Tcp0300;
        QCOMPARE(CUlvoFirmwareUpdateToolApp::CheckDllVersions(text, twoOld), -149);
        // One line per library that is too old, with a line break between the lines but none after
        // the last.
        QCOMPARE(text, std::string("ZVFU: V02.01.07 detected, but at least V02.02.00 expected\n"
                                   "ZVTCP: V03.00.09 detected, but at least V03.01.00 expected"));

        text.clear();
        LibraryVersionTable silent = atMinimum;
        silent[0].getVersion = &Rlx0708;
        // A library that cannot tell its version is treated as too old and gets its own line, so a
        // failing version function cannot slip through.
        silent[2].getVersion = &NoVersion;
        QCOMPARE(CUlvoFirmwareUpdateToolApp::CheckDllVersions(text, silent), -149);
        QCOMPARE(text, std::string("ZVRLX: V07.08.99 detected, but at least V07.09.01 expected\n"
                                   "ZVCOM: V detected, but at least V03.04.01 expected"));

        // The project's own libraries pass.
        text.clear();
        // Without a table the function checks the libraries the program is linked with. This fails
        // as soon as a minimum is raised above the version a library reports.
        QCOMPARE(CUlvoFirmwareUpdateToolApp::CheckDllVersions(text), 0);
    }

    // ---- texts and boxes --------------------------------------------------------------------

    void libraryTextsAreShownCorrectly() {
        // The byte E4 followed by "n" is not valid UTF-8, so the text is taken as Windows-1252,
        // where E4 is ä and 80 is the euro sign. The path in the next check is valid UTF-8 and has
        // to be shown as such; read as Windows-1252, its two bytes C3 BC would turn into two wrong
        // characters.
        QCOMPARE(DisplayText("Fehler in Modul ZVDM: Versionskonflikt abh\xE4ngiger Bibliotheken \x80"),
                 QString::fromUtf8("Fehler in Modul ZVDM: Versionskonflikt abhängiger Bibliotheken €"));
        QCOMPARE(DisplayText("/home/j\xC3\xBCrgen/firmware"), QString::fromUtf8("/home/jürgen/firmware"));
        QCOMPARE(FromWindows1252("\x84\x93\x96\xDF"), QString::fromUtf8("„“–ß"));
    }

    // File names in the order a person reads them: numbers by their value, letters without
    // case, a name before its longer names; of names that read the same, fewer leading zeros
    // first, then the capital. The order is total, so a sort is the same from any start.
    void namesInNaturalOrder_data() {
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("numbers by value") << QStringList{"v2", "v9", "v10", "v100"};
        QTest::newRow("numbers inside names")
            << QStringList{"fw-1.9.0", "fw-1.10.0", "fw-2.0.0", "fw-10.0.0"};
        QTest::newRow("letters without case") << QStringList{"a", "B", "c", "D10", "d11"};
        // "acc9" comes last because the hyphen (0x2D) sorts before the digit 9 (0x39). The number
        // rule applies only where both names have digits at the same place.
        QTest::newRow("a name before its longer names") << QStringList{"acc", "acc-9", "acc-10", "acc9"};
        // The first four names all carry the number 1, so they stay together ahead of 2. Zeros are
        // weighed before capitals, and the capital only separates "Bl-1" from "bl-1".
        QTest::newRow("leading zeros, then capitals")
            << QStringList{"Bl-1", "bl-1", "bl-01", "bl-001", "bl-2"};
        QTest::newRow("digits among other bytes") << QStringList{"a-1", "a.1", "a0", "a9", "a_1", "aa"};
        // These numbers have 20 and 21 digits and do not fit into 64 bits. Converting them to an
        // integer would overflow, so the order has to be found from the digits themselves.
        QTest::newRow("long numbers")
            << QStringList{"n99999999999999999998", "n99999999999999999999", "n100000000000000000000"};
        // In UTF-8 both umlauts start with the byte C3. Compared as signed characters such bytes
        // would be negative and come before "z", so they have to be compared as unsigned.
        QTest::newRow("bytes beyond ASCII") << QStringList{"z", "\u00e4", "\u00f6"};
        // The ending the names share takes no part: a name's numbers decide.
        QTest::newRow("a common ending")
            << QStringList{"fw-1.ulvo.fw.xml", "fw-1.9.ulvo.fw.xml", "fw-1.10.ulvo.fw.xml",
                           "fw-2.ulvo.fw.xml", "fw-10.ulvo.fw.xml"};
        QTest::newRow("versions with a common ending")
            << QStringList{"rm84-acc-1.9.0.ulvo.fw.xml", "rm84-acc-1.10.0.ulvo.fw.xml",
                           "rm84-acc-bl-1.9.0.ulvo.fw.xml", "rm84-bl-1.3.0.ulvo.fw.xml"};
        // The endings are recognised in either case, and they count only when the names before
        // them are equal. Three files named "fw-1" therefore come first, ordered by their endings,
        // and "fw-1.9" and "fw-1.10" follow by number.
        QTest::newRow("endings that differ") << QStringList{"fw-1.ULVO.FW.XML", "fw-1.ulvo.fw.xml",
                                                            "fw-1.xml", "fw-1.9.xml", "fw-1.10.ulvo.fw.xml"};
        // By plain bytes the hyphen (0x2D) would come before the point (0x2E) and put "fw-1.xml"
        // first. It is expected last, since "fw" is a complete name here and goes before the
        // longer "fw-1"; after the point, 2 still comes before 10.
        QTest::newRow("letters and digits after a point")
            << QStringList{"fw.v2.xml", "fw.v10.xml", "fw-1.xml"};
        QTest::newRow("a name that is all ending") << QStringList{".ulvo.fw.xml", ".xml", "a.xml"};
    }
    void namesInNaturalOrder() {
        QFETCH(QStringList, sorted);
        std::vector<std::string> names;
        for (const QString& name : sorted) names.push_back(name.toStdString());
        // Compares every pair both ways and each name with itself. std::sort needs this strict
        // order: a function that calls a name less than itself, or two names less than each other,
        // makes its behaviour undefined.
        for (size_t i = 0; i < names.size(); ++i) {
            QVERIFY2(!NaturalLess(names[i], names[i]), names[i].c_str());
            for (size_t j = i + 1; j < names.size(); ++j) {
                QVERIFY2(NaturalLess(names[i], names[j]), (names[i] + " < " + names[j]).c_str());
                QVERIFY2(!NaturalLess(names[j], names[i]), (names[j] + " < " + names[i]).c_str());
            }
        }
        // Reversed and then turned by one place, so the start is neither sorted nor exactly
        // backwards: v2, v9, v10, v100 becomes v10, v9, v2, v100. The rotation needs at least one
        // name in the row.
        std::vector<std::string> shuffled(names.rbegin(), names.rend());
        std::rotate(shuffled.begin(), shuffled.begin() + 1, shuffled.end());
        std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
        QCOMPARE(shuffled, names);
    }

    // The window's icon is the program's own, as the menu entry's picture draws it, in the
    // sizes a desktop asks for.
    void windowIconIsTheProgramsOwn() {
        Wizard wizard;
        const QIcon icon = wizard.frame->windowIcon();
        QVERIFY(!icon.isNull());
        for (const int size : {16, 32, 48, 256}) QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // The points tested below are positions in a picture of 128 by 128, so they have to change
        // together with this size or with the drawing.
        const QImage picture = icon.pixmap(128, 128).toImage();
        QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);                   // outside the rounded badge
        QCOMPARE(picture.pixelColor(50, 20), QColor(Qt::white));         // the arrow's stem
        QCOMPARE(picture.pixelColor(50, 64), QColor(0x12, 0x3a, 0x63));  // the reader's display
        QLabel shown;
        shown.setPixmap(icon.pixmap(128, 128));
        Screenshot(&shown, "program_icon");
    }

    // A worker's box shows on the UI thread with the converted text and hands the answer back;
    // a box nobody answers is closed with its Escape answer when the wizard closes.
    void messageBoxesFromWorkerThreads() {
        // The handler is one for the whole process. The earlier one is kept and set again at the
        // end, so that later tests do not get real boxes.
        const auto previous = zv::os::SetMessageBoxHandler(&ShowQtMessageBox);
        std::atomic<int> answer{0};
        // The text is split before the "e" because a hexadecimal escape takes in every hex digit
        // that follows: "\xDFe" would be read as one oversized character.
        std::thread worker([&] {
            answer = zv::os::MessageBox(
                "Gr\xFC\xDF"
                "e",
                "", zv::os::kMbYesNo);
        });
        QMessageBox* box = nullptr;
        // The waiting macro keeps processing events on this thread. The box can appear only
        // because of that, since the worker merely asks for it and the UI thread has to show it.
        QTRY_VERIFY_WITH_TIMEOUT((box = FindVisible<QMessageBox>()) != nullptr, 20000);
        QCOMPARE(box->text(), QString::fromUtf8("Grüße"));
        QCOMPARE(box->windowTitle(), QString("Zorv Firmware Update Wizard"));
        // Not the answer a box gives when it goes unanswered (No): the worker waited for it.
        box->button(QMessageBox::Yes)->click();
        // Waits for the answer before joining. join() blocks this thread without processing
        // events, and a worker still in need of the UI thread would then never finish.
        QTRY_COMPARE_WITH_TIMEOUT(answer.load(), int(zv::os::kIdYes), 20000);
        worker.join();

        // Clears the Yes of the first box, so that the later check sees the answer of the second
        // one.
        answer = 0;
        std::thread waiting([&] { answer = zv::os::MessageBox("No Reader detected", "", zv::os::kMbOk); });
        QTRY_VERIFY_WITH_TIMEOUT(FindVisible<QMessageBox>() != nullptr, 20000);
        DismissWorkerMessageBoxes();
        QTRY_COMPARE_WITH_TIMEOUT(answer.load(), int(zv::os::kIdOk), 20000);
        waiting.join();
        zv::os::SetMessageBoxHandler(previous);
    }

    // Each box shows the icon of its kind, and is wide enough for its whole caption beside the
    // title bar's icon and buttons, however short its text.
    void messageBoxesShowTheirKindAndWholeCaption_data() {
        // The last two rows set no icon flag, so the buttons decide: a plain OK box counts as
        // information, and a Yes/No box as a question. An empty screenshot name means that no
        // picture is saved.
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("screenshot");
        using namespace zv::os;
        QTest::newRow("error") << uint(kMbOk | kMbIconError) << int(QMessageBox::Critical)
                               << "message_box_error";
        QTest::newRow("warning") << uint(kMbOk | kMbIconWarning) << int(QMessageBox::Warning) << "";
        QTest::newRow("information") << uint(kMbOk | kMbIconInformation) << int(QMessageBox::Information)
                                     << "";
        QTest::newRow("question") << uint(kMbYesNo | kMbIconQuestion) << int(QMessageBox::Question)
                                  << "message_box_question";
        QTest::newRow("a message that does not say") << uint(kMbOk) << int(QMessageBox::Information) << "";
        QTest::newRow("yes or no that does not say") << uint(kMbYesNo) << int(QMessageBox::Question) << "";
    }
    void messageBoxesShowTheirKindAndWholeCaption() {
        QFETCH(uint, flags);
        QFETCH(int, icon);
        QFETCH(QString, screenshot);
        const auto previous = zv::os::SetMessageBoxHandler(&ShowQtMessageBox);
        std::thread worker([&] { zv::os::MessageBox("No Reader detected", "", flags); });
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = FindVisible<QMessageBox>()) != nullptr || QTest::currentTestFailed(),
                                 20000);
        // Lets events run a little longer after the box has become visible, so that its width is
        // read once showing and layout have had time to settle.
        QTest::qWait(50);
        // Everything to be checked is copied while the box is still open, and compared only after
        // the worker is joined and the handler restored. A failing comparison leaves the slot at
        // once, and destroying a std::thread that has not been joined ends the whole program.
        const int shownIcon = box != nullptr ? int(box->icon()) : -1;
        const QString caption = box != nullptr ? box->windowTitle() : QString();
        const int width = box != nullptr ? box->width() : 0;
        if (box != nullptr && !screenshot.isEmpty()) Screenshot(box, screenshot);
        DismissWorkerMessageBoxes();
        worker.join();
        zv::os::SetMessageBoxHandler(previous);

        QCOMPARE(shownIcon, icon);
        QCOMPARE(caption, QString(kMessageBoxCaption));
        // Measured in the bold title-bar font and not in the font of the box's text, as the
        // caption can need more room than the message below it.
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        // Room for a title bar's icon and three buttons, at least.
        QVERIFY(width >= QFontMetrics(titleFont).horizontalAdvance(kMessageBoxCaption) + 100);
    }

    // The key is found without regard to case and also with spaces between its bytes. 16 bytes
    // give 32 stars when written together; with spaces it is 32 digits and 15 gaps, so 47. Text
    // that does not contain the key has to stay as it is.
    void keyBytesAreMaskedInTexts() {
        const std::string key = "00112233445566778899AABBCCDDEEFF";
        QCOMPARE(MaskKeyText("sent 00112233445566778899aabbccddeeff ok", key),
                 std::string("sent ******************************** ok"));
        QCOMPARE(MaskKeyText("data 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", key),
                 "data " + std::string(47, '*'));
        QCOMPARE(MaskKeyText("status 0x19", key), std::string("status 0x19"));
    }

    void usbDeviceIdsAreUnsigned32Bit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("id");
        QTest::newRow("short") << "A1B2" << true << 0xA1B2u;
        // Above 0x7FFFFFFF, so it would not fit into a signed 32-bit number.
        QTest::newRow("eight") << "F00DBEEF" << true << 0xF00DBEEFu;
        QTest::newRow("sixteen: first eight") << "FFFFFFFE00000001" << true << 0xFFFFFFFEu;
        QTest::newRow("lower case") << "deadbeef" << true << 0xDEADBEEFu;
        // Nine digits are refused and not cut to eight, although sixteen are accepted by their
        // first eight. A number that was cut could name a different device.
        QTest::newRow("nine digits") << "123456789" << false << 0u;
        QTest::newRow("not hex") << "12G4" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }
    void usbDeviceIdsAreUnsigned32Bit() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(uint, id);
        uint32_t parsed = 0;
        QCOMPARE(ZVDM_FwUpdDlgDetect::ParseUsbDeviceId(text.toStdString(), parsed), ok);
        // The number is compared only for accepted texts; nothing is expected of the output when
        // the parse fails.
        if (ok) QCOMPARE(parsed, id);
    }

    // ---- the reader authentication dialog ---------------------------------------------------

    // The key rules of Login, one case per row: the message shown and whether the dialog
    // stays open.
    void authentKeyRules_data() {
        // The key type is the position in the list: 0 stands for 32 characters, 1 for 48 and 2 for
        // 64. The odd length is tested before the missing characters: 63 of 64 breaks both rules
        // but brings only the message about the even number, while 62 brings the one about too
        // few.
        QTest::addColumn<int>("keyType");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("message");
        QTest::newRow("63 of 64") << 2 << 63 << "Key length must be even number of chars";
        QTest::newRow("62 of 64")
            << 2 << 62 << "Key has not enough chars.\n64 chars expected to build a valid authent key";
        QTest::newRow("30 of 32")
            << 0 << 30 << "Key has not enough chars.\n32 chars expected to build a valid authent key";
        QTest::newRow("47 of 48") << 1 << 47 << "Key length must be even number of chars";
        QTest::newRow("0 of 48")
            << 1 << 0 << "Key has not enough chars.\n48 chars expected to build a valid authent key";
    }
    void authentKeyRules() {
        QFETCH(int, keyType);
        QFETCH(int, characters);
        QFETCH(QString, message);
        zv::os::MessageBoxRecorder boxes;
        // Declared before the dialog, which holds only a pointer to it, so the reader is destroyed
        // after the dialog.
        ZVDM_RLXReaderModule reader;
        ZVDM_FwUpdDlgReaderAuthent dialog;
        dialog.reader = &reader;
        dialog.OnInitDialog();
        dialog.show();
        dialog.keyTypeList->setCurrentIndex(keyType);
        // Called directly after the list is set, so the test does not depend on which of the
        // list's signals leads to this function.
        dialog.OnKeyTypeChange(keyType);
        dialog.keyField->setText(QString(characters, 'A'));
        QTest::mouseClick(dialog.loginButton, Qt::LeftButton);
        QCOMPARE(Texts(boxes), std::vector<std::string>{message.toStdString()});
        QVERIFY(dialog.isVisible());
        // A key that breaks a rule has to be stopped before the login begins, so nothing may be
        // running behind the message.
        QVERIFY(!dialog.IsLoginRunning());
    }

    void authentKeyTypeCutsAndShowsLength() {
        zv::os::MessageBoxRecorder boxes;
        ZVDM_RLXReaderModule reader;
        std::string key;
        // Both appends belong to the loop, joined by the comma operator: 32 rounds of two
        // characters give 64, beginning 0F1E2D3C. Neighbouring characters differ, so a cut at the
        // wrong place is noticed.
        for (int i = 0; i < 32; ++i) key += "0123456789ABCDEF"[i % 16], key += "FEDCBA9876543210"[i % 16];
        // Stored before OnInitDialog runs, because that is where the dialog takes key and length
        // from the reader.
        QCOMPARE(reader.SetHexString(kAuthentKeyId, key.c_str()) >= 0, true);
        ZVDM_FwUpdDlgReaderAuthent dialog;
        dialog.reader = &reader;
        dialog.OnInitDialog();
        dialog.show();
        QCOMPARE(dialog.keyField->text().toStdString(), key);
        QCOMPARE(dialog.keyLengthField->text(), QString("32"));
        // What the screen shows holds none of the key's characters, only as many masks.
        QCOMPARE(dialog.keyField->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.keyField->displayText().size(), qsizetype(key.size()));
        QVERIFY(!dialog.keyField->displayText().contains(QString::fromStdString(key.substr(0, 4))));
        Screenshot(&dialog, "reader_authent_dialog");

        dialog.keyTypeList->setCurrentIndex(0);
        dialog.OnKeyTypeChange(0);
        QCOMPARE(dialog.keyField->text().toStdString(), key.substr(0, 32));
        QCOMPARE(dialog.keyLengthField->text(), QString("16"));
        QCOMPARE(dialog.keyField->maxLength(), 32);
        // Starts at 0, so a read that delivers nothing cannot pass for 16. The choice of type has
        // to reach the reader as well as the screen, and the length there is in bytes: 32
        // characters are 16.
        uint8_t length = 0;
        reader.GetUInt8(kAuthentKeyLengthId, &length);
        QCOMPARE(int(length), 16);

        // Goes from a short key back to a longer one. The field held only 32 characters, so
        // numbers 33 to 48 have to come from a copy of the key that the cut did not touch.
        dialog.keyTypeList->setCurrentIndex(1);
        dialog.OnKeyTypeChange(1);
        QCOMPARE(dialog.keyField->text().toStdString(), key.substr(0, 48));
        QCOMPARE(dialog.keyLengthField->text(), QString("24"));

        // Typed characters become upper case; a character that is not hexadecimal is refused
        // with a beep and the message, and the whole text is selected.
        dialog.keyField->clear();
        dialog.keyField->setFocus();
        QTest::keyClicks(dialog.keyField, "ab");
        QCOMPARE(dialog.keyField->text(), QString("AB"));
        QVERIFY(boxes.Boxes().empty());
        // The refused character must bring exactly one box. As the whole text is selected
        // afterwards, the next key typed replaces all of it.
        QTest::keyClicks(dialog.keyField, "g");
        QCOMPARE(Texts(boxes), std::vector<std::string>{"No Hex String"});
        // The mask F0 picks the icon out of the flags and leaves the button bits aside.
        QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
        QCOMPARE(dialog.keyField->selectedText(), dialog.keyField->text());
    }

    // A login without a port shows the library's error, the code directly followed by its
    // text, and the dialog stays open.
    void authentLoginErrorWithoutPort() {
        zv::os::MessageBoxRecorder boxes;
        ZVDM_RLXReaderModule reader;
        ZVDM_FwUpdDlgReaderAuthent dialog;
        dialog.reader = &reader;
        dialog.OnInitDialog();
        dialog.show();
        // 64 valid characters get past the key rules, so the click reaches the login itself and
        // the error comes from the library.
        dialog.keyField->setText(QString(64, '1'));
        // Set up before the click, so the signal cannot be missed. The login ends later than the
        // click does, and wait() runs the event loop until then.
        QSignalSpy login(&dialog, &ZVDM_FwUpdDlgReaderAuthent::loginFinished);
        QTest::mouseClick(dialog.loginButton, Qt::LeftButton);
        QVERIFY(login.wait(20000));
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        const std::string text = boxes.Boxes()[0].text;
        QCOMPARE(text, std::string("Errorcode:...-111") + reader.GetErrorText(-111) +
                           "\n\nUndefined Communication Mode");
        QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconError));
        QVERIFY(dialog.isVisible());
    }

    // ---- option dialogs ---------------------------------------------------------------------

    void logOptionsDialog() {
        // Runs once with the box for keeping logs hidden and once with it shown; the values handed
        // back must be the same in both cases.
        for (int extended : {0, 1}) {
            ZVDM_FwUpdDlgLogOptions dialog;
            dialog.protocolLog = 1;
            dialog.portLog = 0;
            dialog.keepLogs = 1;
            dialog.portLogLevel = 1;
            dialog.extended = extended;
            dialog.OnInitDialog();
            dialog.show();
            QCOMPARE(dialog.keepLogsBox->isVisible(), extended == 1);
            // The amounts follow the port log box but keep their choice.
            QVERIFY(!dialog.levelButtons[0]->isEnabled());
            QVERIFY(dialog.levelButtons[1]->isChecked());
            // Switches the port log on, which enables the amounts; level 2 is chosen and the log
            // is switched off again. After accept() portLog is therefore 0 while portLogLevel has
            // moved from 1 to 2: the choice outlives the disabled buttons.
            QTest::mouseClick(dialog.portLogBox, Qt::LeftButton);
            QVERIFY(dialog.levelButtons[2]->isEnabled());
            QTest::mouseClick(dialog.levelButtons[2], Qt::LeftButton);
            QTest::mouseClick(dialog.portLogBox, Qt::LeftButton);
            QVERIFY(!dialog.levelButtons[2]->isEnabled());
            if (extended) Screenshot(&dialog, "log_options");
            dialog.accept();
            QCOMPARE(dialog.portLog, 0);
            QCOMPARE(dialog.portLogLevel, 2);
            QCOMPARE(dialog.keepLogs, 1);  // exchanged even while hidden
            QCOMPARE(dialog.protocolLog, 1);
        }
        // Cancel changes nothing.
        ZVDM_FwUpdDlgLogOptions dialog;
        dialog.protocolLog = 1;
        dialog.OnInitDialog();
        // Clears the check mark on the screen only. The field keeps its 1, because the widgets are
        // copied back on accept() and not on reject().
        QTest::mouseClick(dialog.protocolLogBox, Qt::LeftButton);
        dialog.reject();
        QCOMPARE(dialog.protocolLog, 1);
    }

    void serialOptionsDialog() {
        ZVDM_FwUpdDlgSerialOptions dialog;
        dialog.dtr = 1;
        dialog.OnInitDialog();
        dialog.show();
        QVERIFY(dialog.dtrBox->isChecked());
        QVERIFY(!dialog.rtsBox->isChecked());
        Screenshot(&dialog, "serial_options");
        QTest::mouseClick(dialog.rtsBox, Qt::LeftButton);
        dialog.reject();
        QCOMPARE(dialog.rts, 0);
        // Sets the boxes from the fields again and so drops the check mark left by the cancelled
        // round. Without it the next click would clear RTS, and accept() would store 0 instead of
        // 1.
        dialog.OnInitDialog();
        QTest::mouseClick(dialog.rtsBox, Qt::LeftButton);
        dialog.accept();
        QCOMPARE(dialog.rts, 1);
        QCOMPARE(dialog.dtr, 1);
    }

    // ---- the application's USB messages --------------------------------------------------------

    void usbRescanAndOpen() {
        TempDir devices;
        // Must be set before the first USB call below. The simulated reader gets the same
        // directory in its options, and that is how the library finds it.
        setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
        zv::sim::ServiceOptions so;
        so.usbDeviceId = 0x1234;
        so.usbDeviceDir = devices.Path();
        auto service = StartReader(so);
        QVERIFY(service);
        CUlvoFirmwareUpdateToolApp app;
        const int handle = ZVUSB_OpenDevice(0x1234);
        QVERIFY(handle > 0);
        char value[32] = {};
        // With handle 0 no device is closed, so the open handle still answers afterwards. Given
        // the handle itself, the second call closes that device and the same query then fails.
        app.OnUsbRescan(0, 0);  // only rescans
        QVERIFY(ZVUSB_GetDevicePara(handle, "Device-ID", value, sizeof value) >= 0);
        app.OnUsbRescan(handle, 0);
        QVERIFY(ZVUSB_GetDevicePara(handle, "Device-ID", value, sizeof value) < 0);

        // Opens by device number through the application's own reader module. The query for the
        // reader's information then proves that data really passes, not only that the port counts
        // as open.
        QCOMPARE(app.OnUsbOpen(0, 0x1234), 0);
        QVERIFY(app.ReaderModule().IsConnected());
        QVERIFY(app.ReaderModule().QueryReaderInfo(ZVDM_FRAME_STANDARD) != nullptr);
        app.ReaderModule().ClosePort();
        QVERIFY(app.OnUsbOpen(0, 0x9999) < 1);
        // The directory goes away with the TempDir, so the variable must not keep pointing at it.
        unsetenv("ZVUSB_DEVICE_DIR");
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(PartsTest)
#include "test_wizard_parts.moc"
