#pragma once
// The wizard and the signals that end a program: SIGTERM (a logout, a shutdown, kill), SIGINT
// (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal closed). Without a
// handler they end the process on the spot, which leaves the trace files of the run behind and,
// during an update, a controller written in part. With it they close the wizard as its close
// box does: an update stops by the stop rule, the traces of an unfinished run are deleted, the
// port is closed; what a box would tell of a stopped run goes to standard error instead, as
// nobody may be there to answer a box.
#include <functional>

// Installs the handlers. `onSignal` runs on the UI thread (from its event loop) for each
// signal that comes, with the signal's number; false when they could not be installed.
bool InstallTerminationHandler(std::function<void(int)> onSignal);
// The wizard's own callback: the visible wizard window closes as CloseOnSignal says; with none
// (before it shows, after it has gone) nothing of a run is left to finish or clean up, and the
// program ends at once with 128 + the signal's number.
void CloseWizardOnSignal(int signo);
// Puts the default actions back and forgets the callback (tests).
void RemoveTerminationHandler();
// The first signal that came, 0 when none did.
int TerminationSignal();
