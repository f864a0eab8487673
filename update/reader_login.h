#pragma once
// The login with the run's key, outside a procedure: the command line after it connects, and the
// tests' rigs as the wizard does. Through the session's road, which keeps the key's bytes no longer
// than the request.
class RunHost;

// Host command 0xAE with the run's key type and key, on the run's reader outside a procedure
// (the key bytes in the request fields are wiped afterwards). The command's result; a key that
// cannot be stored gives the store's error and nothing is sent.
int AuthenticateAgain(RunHost& host);
