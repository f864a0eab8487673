#pragma once
// A module's run in the history of installs (update/install_history.h): what the wizard's runs
// write there, read from the module they ran on.
#include <string>

class ZVDM_FwUpdModule;

// The reader the module's port reaches, as the history names it (HistoryTcpAddress,
// HistorySerialAddress, HistoryUsbAddress).
std::string ModuleHistoryAddress(ZVDM_FwUpdModule& module);
// The wizard's journal: the run the module begins (its reader as the module's settings name the
// port, the file), kept in the module (ZVDM_FwUpdModule::journal), at DefaultHistoryPlace().
void BeginModuleJournal(ZVDM_FwUpdModule& module);
// The wizard's end of a run: the rows of the run the module just ended (its outcome record),
// completing those its journal began. Nothing where no update ran. 0, or -1 with a warning for the
// user in *warning.
int RecordModuleRun(ZVDM_FwUpdModule& module, std::string* warning);
