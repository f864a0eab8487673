#pragma once
// Which readers of a run are one reader. The same reader named twice would be updated twice at
// once, by two connections that each take the other's answers for lost ones. A reader has
// several names: a TCP reader is reached under every name of its address (tcp:127.0.0.1:P,
// tcp:localhost:P, tcp:127.1:P, tcp:LOCALHOST:P), a serial reader under every name of its
// device; so readers are compared by what they are reached at, not by how they are written.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/reader_address.h"

namespace zv::cli {

// The numeric addresses a host name stands for ("127.0.0.1", "::1"); empty when it stands for
// none. ResolveHost asks the system (the hosts file, DNS); NumericHost reads a numeric address
// only and asks nobody.
std::vector<std::string> ResolveHost(const std::string& host);
std::vector<std::string> NumericHost(const std::string& host);

using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
// The addresses of every TCP reader's host, by host name in lower case, asked before the runs
// start, several at once (a list of hundreds of names over a slow DNS would otherwise take a
// look-up time for each).
std::map<std::string, std::vector<std::string>> ResolveTcpHosts(const std::vector<ReaderAddress>& addresses,
                                                                const HostResolver& resolve);

// What a reader is reached at: two readers that share one of these are one.
using ReaderKeys = std::function<std::vector<std::string>(const ReaderAddress&)>;
// The keys of a TCP reader: each address of its host with its port ("tcp 127.0.0.1 10001"), or
// its host name when the name stands for no address.
std::vector<std::string> TcpReaderKeys(const ReaderAddress& address,
                                       const std::map<std::string, std::vector<std::string>>& hosts);

// Every reader named again, one message each, naming both places:
// "hall.txt:7: \"tcp:localhost:5000\" is named twice: also on hall.txt:3 (\"tcp:127.0.0.1:5000\")".
std::vector<std::string> ReadersNamedTwice(const std::vector<ReaderAddress>& addresses,
                                           const ReaderKeys& keys);

// A host name in lower case, as names are compared.
std::string LowerHost(const std::string& host);

}  // namespace zv::cli
