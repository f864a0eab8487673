#include "wizard/page_select_file.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "files/firmware_file_key.h"
#include "files/xml_file_framework.h"
#include "platform/os/message_box.h"
#include "update/fwupd_module.h"
#include "wizard/keyboard.h"
#include "wizard/main_dialog.h"
#include "wizard/natural_order.h"
#include "wizard/please_wait.h"
#include "wizard/settings_file.h"
#include "wizard/text_codec.h"

namespace {

// How long the scan waits for the page to take a row before it goes on without it.
constexpr uint32_t kRowAcknowledgeMs = 3000;
// Where a row keeps the file name's own bytes (the shown text may differ for odd names).
constexpr int kFileNameRole = Qt::UserRole + 1;
// Where a row keeps why its file is refused (empty: it may be chosen).
constexpr int kRefusalRole = Qt::UserRole + 2;
// The columns: the file's own three, and beside them why a file cannot be chosen.
constexpr int kNoteColumn = 3;

// The short word on a refused file in its row; the whole reason shows below the list.
constexpr const char* kNoteUnreadable = "cannot be read";
constexpr const char* kNoteNoFirmwareFile = "not a firmware file";
constexpr const char* kNoteDamaged = "damaged";
constexpr const char* kNoteOtherPort = "not for this port";
constexpr const char* kNoteRequirement = "does not fit this Reader";
constexpr const char* kNoteNotSigned = "not signed by a trusted key";

// The module's one verdict before a run, on the file just read, without its records: the
// signature first, so nothing about a file the site does not trust is asked of the reader.
PreflightVerdict ListVerdict(ZVDM_FwUpdModule& module) {
    return module.Preflight(
        {.withoutWrites = module.ChecksWithoutWrites(), .wholeFile = false, .judgePlan = nullptr});
}

std::string FormatLocal(std::time_t time, const char* format) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return "";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

ZVDM_FwUpdDlgSelFile::ZVDM_FwUpdDlgSelFile(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_SELFILE, frame, parent) {
    setObjectName("selectFilePage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* content = new QVBoxLayout;
    layout->addLayout(content, 1);

    auto* text = new QLabel("Please select a file and press the 'Next' button.", this);
    content->addWidget(text);
    auto* pathRow = new QHBoxLayout;
    pathEdit = new QLineEdit(this);
    pathEdit->setObjectName("pathEdit");
    pathEdit->setMaxLength(static_cast<int>(kMaxPathLength));
    selectPathButton = new QPushButton("&Select Path...", this);
    selectPathButton->setObjectName("selectPathButton");
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(selectPathButton);
    content->addLayout(pathRow);

    showAllBox =
        new QCheckBox("Show &all files and disable Verification (press right mouse button to verify)", this);
    showAllBox->setObjectName("showAllBox");
    showAllBox->setVisible(owner->IsExtended());
    content->addWidget(showAllBox);

    fileList = new QTableWidget(0, 4, this);
    fileList->setObjectName("fileList");
    fileList->setHorizontalHeaderLabels({"Firmware-Files", "Date", "Time", "Note"});
    // Date and time columns as wide as their texts in this font, the name takes the rest.
    const QFontMetrics metrics(fileList->font());
    const int padding = metrics.horizontalAdvance(QLatin1Char('x')) * 3;
    fileList->setColumnWidth(0, 278);
    fileList->setColumnWidth(1, std::max(75, metrics.horizontalAdvance("0000-00-00") + padding));
    fileList->setColumnWidth(
        2, std::max(75, metrics.horizontalAdvance(QString::fromStdString(TimeText(0))) + padding));
    // The note as wide as its longest fixed word, so a refused row says why at a glance.
    noteWidth_ = metrics.horizontalAdvance(kNoteNotSigned) + padding;
    fileList->setColumnWidth(kNoteColumn, noteWidth_);
    fileList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fileList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fileList->horizontalHeader()->setStretchLastSection(false);
    fileList->horizontalHeader()->setSectionsClickable(false);
    fileList->verticalHeader()->hide();
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setShowGrid(true);
    fileList->setWordWrap(false);
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepListChoiceToArrows(fileList);
    content->addWidget(fileList, 1);
    refusalLabel = new QLabel(this);
    refusalLabel->setObjectName("refusalLabel");
    refusalLabel->setWordWrap(true);
    // In the dark red of a refusal: it says why the row just chosen cannot be taken.
    refusalLabel->setStyleSheet("color: #a40000;");
    refusalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refusalLabel->hide();
    content->addWidget(refusalLabel);
    listNote = new QLabel(this);
    listNote->setObjectName("listNote");
    listNote->setWordWrap(true);
    listNote->hide();
    content->addWidget(listNote);

    connect(fileList, &QTableWidget::itemSelectionChanged, this, &ZVDM_FwUpdDlgSelFile::OnFileSelected);
    connect(fileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The right click selects the row under the mouse first, as a list view does.
        if (const int row = fileList->rowAt(at.y()); row >= 0) fileList->selectRow(row);
        OnVerifyFile();
    });
    connect(selectPathButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgSelFile::OnSelectPath);
    // Only what the user types restarts the scan; the page's own refresh of the field does not.
    connect(pathEdit, &QLineEdit::textEdited, this, &ZVDM_FwUpdDlgSelFile::OnPathChange);
    connect(showAllBox, &QCheckBox::clicked, this, &ZVDM_FwUpdDlgSelFile::OnShowAll);
    connect(&scanTask_, &BackgroundTask::finished, this, &ZVDM_FwUpdDlgSelFile::OnScanDone);
}

ZVDM_FwUpdDlgSelFile::~ZVDM_FwUpdDlgSelFile() {
    // The frame waits for the scan before it goes; this only keeps a stray one from waiting
    // 3 s on a row nobody takes.
    stop_ = 1;
    acknowledgeEvent.Set();
}

// ---- entering and leaving ---------------------------------------------------------------------------

void ZVDM_FwUpdDlgSelFile::OnPageActivated() {
    owner->SettingsFile().ReadLastPath(owner->Settings());
    path = owner->Settings().firmwareDirectory;
    UpdateData(false);
    ClearList();
    active_ = true;
    PostPageStart();
    owner->EnableNext(false);
    // The page's work is choosing a file: the arrows choose in the list as it fills.
    fileList->setFocus();
}

void ZVDM_FwUpdDlgSelFile::OnPageLeaving() {
    active_ = false;
    RequestStop();
    // The next page reads the chosen file through the module's parser: the scan must be over.
    WaitWithPleaseWait(this, "Please wait...\n\nwhile the file scan is stopped.",
                       [this] { return !IsBusy(); });
}

void ZVDM_FwUpdDlgSelFile::RequestStop() {
    restartPending_ = false;
    stop_ = 1;
    acknowledgeEvent.Set();
}

void ZVDM_FwUpdDlgSelFile::PostPageStart() {
    QTimer::singleShot(0, this, &ZVDM_FwUpdDlgSelFile::OnPageStart);
}

// ---- the scan ---------------------------------------------------------------------------------------------

void ZVDM_FwUpdDlgSelFile::OnPageStart() {
    if (!active_) return;
    // Rows of an earlier scan that are still on their way are dropped from now on.
    ++generation_;
    if (scanTask_.IsRunning()) {
        // The old scan is told to stop; the new one starts when it has ended (OnScanDone).
        restartPending_ = true;
        stop_ = 1;
        acknowledgeEvent.Set();
        return;
    }
    StartScan();
}

void ZVDM_FwUpdDlgSelFile::StartScan() {
    restartPending_ = false;
    ClearList();
    acknowledgeEvent.Reset();
    stop_ = 0;
    scanning_ = 1;
    const std::string directory = path;
    const bool listAll = showAll != 0 && owner->IsExtended();
    const unsigned generation = generation_;
    scanTask_.Start(
        [this, directory, listAll, generation] { ScanFilesThreadProc(directory, listAll, generation); });
}

bool ZVDM_FwUpdDlgSelFile::MatchesPattern(const std::string& name) {
    // "*.ulvo.fw.xml": any name that ends in the suffix, compared without case.
    static const std::string suffix = std::string(kFilePattern).substr(1);
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

int ZVDM_FwUpdDlgSelFile::ReadHeadOnly(const std::string& file, bool verify) {
    ZVDM_FwUpdModule* module = owner->Module();
    if (module == nullptr) return UPD_ERR_CRITERIA;
    // The frame's choice of the parser (GetFileParser), with its reason when there is none.
    if (const int chosen = module->SelectFileParser(file.c_str()); chosen != 0) return chosen;
    ZVDM_XmlParser_Base* parser = module->FileParser();
    if (parser == nullptr) return UPD_ERR_CRITERIA;
    FirmwareFileKey key{};
    const int got = GetFirmwareFileKey(key);
    parser->SetVerifyChecksum(verify);
    const int read = got != 0 ? got
                              : parser->ReadFileInfo(file.c_str(), owner->expectedVendor.c_str(),
                                                     owner->expectedRootName.c_str(), key.data(),
                                                     static_cast<int>(key.size()), false);
    key.fill(0);
    return read;
}

int ZVDM_FwUpdDlgSelFile::ReadHead(const std::string& file, bool verify) {
    ZVDM_FwUpdModule* module = owner->Module();
    if (module == nullptr) return UPD_ERR_CRITERIA;
    // The signature is judged first, over the file's bytes (the module's signatureVerdict);
    // the parser is chosen and the file read from the bytes judged.
    return module->ReadJudged(file.c_str(), [&] { return ReadHeadOnly(file, verify); });
}

void ZVDM_FwUpdDlgSelFile::ScanFilesThreadProc(const std::string& directory, bool listAll,
                                               unsigned generation) {
    namespace fs = std::filesystem;
    ZVDM_FwUpdModule* module = owner->Module();
    // A key put into the folder of trusted keys under a name that is no key's is trusted by
    // nobody: the user hears of it once, rather than finding unsigned files taken.
    if (module != nullptr && !keyFolderTold_) {
        const std::shared_ptr<const TrustedKeys> keys = module->TrustedKeySet();
        if (!keys->warnings.empty()) {
            keyFolderTold_ = true;
            std::string text;
            for (const std::string& warning : keys->warnings) text += (text.empty() ? "" : "\n") + warning;
            zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconWarning);
        }
    }
    // The folder's files in the order a person reads their names (NaturalLess: "fw-9" before
    // "fw-10", capitals as small letters), not in the order the folder happens to hold them.
    std::vector<std::pair<std::string, std::string>> candidates;  // name, path
    std::error_code error;
    fs::directory_iterator it(fs::path(directory.empty() ? "." : directory), error);
    for (; !error && it != fs::directory_iterator() && !stop_; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !MatchesPattern(name)) continue;
        const std::string file = it->path().string();
        if (file.size() > kMaxPathLength) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        candidates.emplace_back(name, file);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
    int row = 0;
    for (const auto& [name, file] : candidates) {
        if (stop_) break;
        // Every file is listed; one that cannot be chosen says why (JudgeFile).
        FoundFile found;
        found.name = name;
        JudgeFile(file, listAll, found);
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0) found.lastWrite = info.st_mtime;
        const int index = row;
        RunOnUiThread(this, [this, &found, index, generation] { OnFileFound(found, index, generation); });
        acknowledgeEvent.Wait(kRowAcknowledgeMs);
        acknowledgeEvent.Reset();
        ++row;
    }
}

void ZVDM_FwUpdDlgSelFile::JudgeFile(const std::string& file, bool listAll, FoundFile& found) {
    ZVDM_FwUpdModule* module = owner->Module();
    const auto refuse = [&found](const char* note, std::string text) {
        found.note = note;
        found.refusal = std::move(text);
    };
    if (module == nullptr) return;
    int read = ReadHead(file, !listAll);
    const FileSignatureVerdict signature = module->SignatureVerdict();
    const bool untrusted = signature.code != 0;
    ::FileVerdict fit;
    unsigned fileReaderType = 0;
    if (untrusted) {
        // Nothing of a file the site does not trust is taken, whatever it holds; its head is read
        // here only to tell a file this reader could never take from one it would take signed.
        const UntrustedFileHead head =
            module->ReadUntrustedHead([&] { return ReadHeadOnly(file, !listAll); }, !listAll);
        read = head.read;
        fit = head.fit;
        fileReaderType = head.readerType;
    }
    // The reasons in the order that helps: a file that does not read, or that this reader could
    // never take, says so first; only a file that would fit is sent off to be signed.
    if (read != 0) {
        const char* note = read == UPD_ERR_FILE_NOT_FOUND ? kNoteUnreadable
                           : read == UPD_ERR_CRITERIA     ? kNoteNoFirmwareFile
                                                          : kNoteDamaged;
        refuse(note, module->GetErrorText(read));
        return;
    }
    if (!listAll) {
        // A file the site trusts is judged by the module's one verdict; one it does not trust
        // asked nothing of the reader, only whether it could fit at all (above).
        if (!untrusted) {
            if (const PreflightVerdict verdict = ListVerdict(*module); verdict.kind == PreflightKind::Refused)
                fit = {verdict.code, verdict.text, verdict.misfit};
        }
        if (fit.code != 0) {
            switch (fit.misfit) {
                case FileMisfit::ReaderType:
                    found.note = ReaderTypeNote(untrusted ? fileReaderType : module->criteria().readerType);
                    found.refusal = fit.text;
                    return;
                case FileMisfit::Port:
                    refuse(kNoteOtherPort, fit.text);
                    return;
                default:
                    refuse(kNoteRequirement, fit.text);
                    return;
            }
        }
    }
    if (untrusted) refuse(kNoteNotSigned, signature.text);
}

std::string ZVDM_FwUpdDlgSelFile::ReaderTypeNote(unsigned readerType) const {
    // The master database names the type (read by the Detect page, only read since).
    const auto& entries = owner->MasterDatabase().ReaderEntryMap;
    if (const auto it = entries.find(static_cast<int>(readerType)); it != entries.end() && it->second)
        return "for another reader (" + it->second->name + ")";
    return "for another reader type";
}

void ZVDM_FwUpdDlgSelFile::OnFileFound(const FoundFile& file, int row, unsigned generation) {
    if (stop_ || generation != generation_) {
        acknowledgeEvent.Set();
        return;
    }
    const int at = std::clamp(row, 0, fileList->rowCount());
    fileList->insertRow(at);
    auto* nameItem = new QTableWidgetItem(DisplayText(file.name));
    nameItem->setData(kFileNameRole, QByteArray::fromStdString(file.name));
    QTableWidgetItem* items[] = {nameItem,
                                 new QTableWidgetItem(QString::fromStdString(DateText(file.lastWrite))),
                                 new QTableWidgetItem(QString::fromStdString(TimeText(file.lastWrite))),
                                 new QTableWidgetItem(DisplayText(file.note))};
    if (!file.refusal.empty()) {
        // Listed, so the user sees it is there, but shown as one that cannot be chosen.
        nameItem->setData(kRefusalRole, QByteArray::fromStdString(file.refusal));
        for (QTableWidgetItem* item : items) {
            item->setToolTip(DisplayText(file.refusal));
            item->setForeground(fileList->palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    for (int column = 0; column < 4; ++column) fileList->setItem(at, column, items[column]);
    acknowledgeEvent.Set();
}

void ZVDM_FwUpdDlgSelFile::OnScanDone() {
    scanning_ = 0;
    if (restartPending_ && active_) {
        StartScan();
        return;
    }
    restartPending_ = false;
    if (active_) {
        // The notes whole where the window leaves room: the name keeps at least half the list.
        fileList->resizeColumnToContents(kNoteColumn);
        const int wanted = std::max(fileList->columnWidth(kNoteColumn), noteWidth_);
        fileList->setColumnWidth(
            kNoteColumn,
            std::min(wanted, std::max(noteWidth_, fileList->viewport()->width() / 2 -
                                                      fileList->columnWidth(1) - fileList->columnWidth(2))));
        RestoreSelection();
        scanned_ = true;
        ShowListNote();
    }
    emit scanFinished();
}

void ZVDM_FwUpdDlgSelFile::RestoreSelection() {
    // A row chosen on an earlier visit counts only when this list holds that very file.
    int row = -1;
    if (owner->selectedRow >= 0 && owner->fileDirectory == path) {
        for (int r = 0; r < fileList->rowCount(); ++r) {
            if (RowFileName(r) == owner->fileName) {
                row = r;
                break;
            }
        }
    }
    if (row < 0) {
        owner->selectedRow = -1;
        owner->EnableNext(!fileList->selectedItems().isEmpty());
        return;
    }
    fileList->selectRow(row);
    fileList->setFocus();
    // A file refused since it was chosen (its signature) is not chosen again.
    owner->EnableNext(owner->selectedRow >= 0);
}

std::string ZVDM_FwUpdDlgSelFile::DateText(std::time_t time) {
    return FormatLocal(time, "%Y-%m-%d");
}

std::string ZVDM_FwUpdDlgSelFile::TimeText(std::time_t time) {
    return FormatLocal(time, "%X");
}

// ---- the user's choices -------------------------------------------------------------------------------

std::string ZVDM_FwUpdDlgSelFile::RowFileName(int row) const {
    const QTableWidgetItem* item = fileList->item(row, 0);
    return item != nullptr ? item->data(kFileNameRole).toByteArray().toStdString() : std::string();
}

std::string ZVDM_FwUpdDlgSelFile::RowRefusal(int row) const {
    const QTableWidgetItem* item = fileList->item(row, 0);
    return item != nullptr ? item->data(kRefusalRole).toByteArray().toStdString() : std::string();
}

void ZVDM_FwUpdDlgSelFile::resizeEvent(QResizeEvent* event) {
    ZVDM_FwUpdBaseDialog::resizeEvent(event);
    if (const QList<QTableWidgetItem*> selected = fileList->selectedItems(); !selected.isEmpty()) {
        // Once the list has its new size.
        QTimer::singleShot(0, this, [this] {
            if (const QList<QTableWidgetItem*> now = fileList->selectedItems(); !now.isEmpty())
                fileList->scrollToItem(now.first());
        });
    }
}

void ZVDM_FwUpdDlgSelFile::ShowRefusal(const std::string& text) {
    refusalLabel->setText(DisplayText(text));
    refusalLabel->setVisible(!text.empty());
    ShowListNote();
}

void ZVDM_FwUpdDlgSelFile::ShowListNote() {
    // Said where no refused file is selected, once the scan is over: why the list is empty, or
    // that the rows in grey can be asked why.
    QString note;
    if (scanned_ && !refusalLabel->isVisibleTo(this)) {
        int refused = 0;
        for (int r = 0; r < fileList->rowCount(); ++r) refused += RowRefusal(r).empty() ? 0 : 1;
        std::error_code error;
        if (fileList->rowCount() == 0) {
            note = std::filesystem::is_directory(path.empty() ? "." : path, error)
                       ? QString("No firmware file (%1) is in this folder.").arg(kFilePattern)
                       : QString("This folder does not exist.");
        } else if (refused == fileList->rowCount()) {
            note = refused == 1 ? "This Reader cannot take the file listed: select it to read why."
                                : "This Reader can take none of the files listed: select one to read why.";
        } else if (refused > 0) {
            note = "Files in grey cannot be chosen: select one to read why.";
        }
    }
    listNote->setText(note);
    listNote->setVisible(!note.isEmpty());
}

void ZVDM_FwUpdDlgSelFile::ClearList() {
    scanned_ = false;
    ShowRefusal("");
    clearing_ = true;
    fileList->clearSelection();
    fileList->setRowCount(0);
    clearing_ = false;
}

void ZVDM_FwUpdDlgSelFile::OnFileSelected() {
    if (clearing_) return;
    const QList<QTableWidgetItem*> selected = fileList->selectedItems();
    if (selected.isEmpty()) {
        ShowRefusal("");
        owner->EnableNext(false);
        owner->selectedRow = -1;
        return;
    }
    const int row = selected.first()->row();
    // A file the site does not trust is not chosen: the page says why.
    const std::string refusal = RowRefusal(row);
    ShowRefusal(refusal);
    if (!refusal.empty()) {
        owner->EnableNext(false);
        owner->selectedRow = -1;
        return;
    }
    owner->EnableNext(true);
    owner->fileName = RowFileName(row);
    owner->fileDirectory = path;
    owner->Settings().firmwareDirectory = path;
    owner->selectedRow = row;
}

void ZVDM_FwUpdDlgSelFile::UpdateData(bool save) {
    if (save) {
        path = ToProgramText(pathEdit->text());
        showAll = showAllBox->isChecked() ? 1 : 0;
    } else {
        pathEdit->setText(DisplayText(path));
        showAllBox->setChecked(showAll != 0);
    }
}

void ZVDM_FwUpdDlgSelFile::OnShowAll() {
    UpdateData(true);
    ClearList();
    owner->EnableNext(false);
    owner->selectedRow = -1;
    PostPageStart();
}

void ZVDM_FwUpdDlgSelFile::OnPathChange() {
    UpdateData(true);
    owner->Settings().firmwareDirectory = path;
    owner->SettingsFile().WriteLastPath(path);
    ClearList();
    owner->EnableNext(false);
    owner->selectedRow = -1;
    PostPageStart();
}

int ZVDM_FwUpdDlgSelFile::BrowseForFolder(std::string& result, const QString& title, QWidget* parentWidget,
                                          const std::string& initial) {
    const QString chosen = QFileDialog::getExistingDirectory(parentWidget, title, DisplayText(initial),
                                                             QFileDialog::ShowDirsOnly);
    result = chosen.isEmpty() ? std::string() : ToProgramText(chosen);
    return result.empty() ? 0 : 1;
}

void ZVDM_FwUpdDlgSelFile::OnSelectPath() {
    std::string chosen;
    if (BrowseForFolder(chosen, "Please select a path", this, path) == 0) return;
    if (chosen.size() > kMaxPathLength) return;
    owner->EnableNext(false);
    owner->selectedRow = -1;
    path = chosen;
    owner->Settings().firmwareDirectory = path;
    owner->SettingsFile().WriteLastPath(path);
    UpdateData(false);
    ClearList();
    owner->EnableNext(false);
    PostPageStart();
}

void ZVDM_FwUpdDlgSelFile::OnVerifyFile() {
    if (!showAll) return;
    const QList<QTableWidgetItem*> selected = fileList->selectedItems();
    if (selected.isEmpty()) return;
    const int row = selected.first()->row();
    const std::string name = RowFileName(row);
    // The parser and the reader belong to the scan while it runs: its end is waited for.
    WaitWithPleaseWait(this, "Please wait...\n\nwhile the folder is read.", [this] { return !IsBusy(); });

    owner->EnableNext(true);
    owner->fileName = name;
    owner->fileDirectory = path;
    owner->Settings().firmwareDirectory = path;
    owner->selectedRow = row;

    const std::string file = path + "/" + name;
    if (file.size() > kMaxPathLength) return;
    ZVDM_FwUpdModule* module = owner->Module();
    if (module == nullptr) return;
    // A check on demand judges the file as the scan without show-all would, keyed checksum
    // (against damage) and signature (where the site trusts a key) included, and says why a
    // file that does not read is refused.
    // A file the site does not trust is refused by the verdict below, with the signature's text.
    if (const int read = ReadHead(file, true); read != 0 && read != FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY) {
        zv::os::MessageBox(module->GetErrorText(read), "", zv::os::kMbOk | zv::os::kMbIconError);
        return;
    }
    const PreflightVerdict verdict = ListVerdict(*module);
    if (verdict.kind != PreflightKind::Refused) return;
    // Refused by the site, also when the scan found it signed: it is not chosen.
    if (verdict.code == FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY) {
        ShowRefusal(verdict.text);
        owner->EnableNext(false);
        owner->selectedRow = -1;
        zv::os::MessageBox(verdict.text, "", zv::os::kMbOk | zv::os::kMbIconError);
        return;
    }
    zv::os::MessageBox(verdict.text, "", zv::os::kMbOk | zv::os::kMbIconWarning);
}
