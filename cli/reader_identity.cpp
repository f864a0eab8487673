/*
 * Tells whether two entries of a list name one reader, by comparing the numeric addresses their
 * hosts stand for. ResolveTcpHosts comes first and fills a map from lower-case host name to
 * addresses; TcpReaderKeys looks a reader up in that map and builds its keys. ReadersNamedTwice
 * gets the keys through a function it is handed, so it does no look-up itself. The map is filled
 * and searched with the same LowerHost spelling, and the two must stay alike or the look-ups miss.
 */
#include "cli/reader_identity.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <system_error>
#include <thread>

namespace zv::cli {
namespace {

// The look-ups that run at once.
constexpr size_t kResolverThreads = 16;

std::vector<std::string> Lookup(const std::string& host, int flags) {
    // Both address families are wanted. Naming one socket type keeps getaddrinfo from listing an
    // address once for each type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    // A failed look-up and a name without addresses look the same to the caller: an empty list.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return {};
    std::vector<std::string> addresses;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST writes the address itself, so no reverse look-up is made.
        if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return addresses;
}

std::string Where(const ReaderAddress& address) {
    return address.origin.empty() ? std::string("the command line") : address.origin;
}

}  // namespace

std::vector<std::string> ResolveHost(const std::string& host) {
    return Lookup(host, 0);
}

std::vector<std::string> NumericHost(const std::string& host) {
    // With this flag getaddrinfo fails on a real name instead of asking DNS.
    return Lookup(host, AI_NUMERICHOST);
}

std::string LowerHost(const std::string& host) {
    std::string lower = host;
    // tolower is undefined for negative values, which a plain char may hold; hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::map<std::string, std::vector<std::string>> ResolveTcpHosts(const std::vector<ReaderAddress>& addresses,
                                                                const HostResolver& resolve) {
    // The set asks for a host once, however many readers or ports share it.
    std::set<std::string> names;
    for (const ReaderAddress& a : addresses) {
        if (a.kind == PortKind::Tcp) names.insert(LowerHost(a.host));
    }
    const std::vector<std::string> hosts(names.begin(), names.end());
    // Sized before the threads start: each result has its own slot, so the writes need no lock.
    std::vector<std::vector<std::string>> found(hosts.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to one thread only.
        for (size_t i; (i = next++) < hosts.size();) found[i] = resolve(hosts[i]);
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works too: 40 names take 15 new threads, a single
    // name takes none.
    for (size_t t = 1; t < std::min(kResolverThreads, hosts.size()); ++t) {
        // A thread the system refuses leaves the names to the others (and to this one).
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    std::map<std::string, std::vector<std::string>> resolved;
    for (size_t i = 0; i < hosts.size(); ++i) resolved[hosts[i]] = std::move(found[i]);
    return resolved;
}

std::vector<std::string> TcpReaderKeys(const ReaderAddress& address,
                                       const std::map<std::string, std::vector<std::string>>& hosts) {
    const std::string port = " " + std::to_string(address.tcpPort);
    const std::string host = LowerHost(address.host);
    std::vector<std::string> keys;
    if (const auto found = hosts.find(host); found != hosts.end()) {
        for (const std::string& a : found->second) keys.push_back("tcp " + a + port);
    }
    // A name that stands for no address is still the same reader when it is written the same.
    if (keys.empty()) keys.push_back("tcp name " + host + port);
    return keys;
}

std::vector<std::string> ReadersNamedTwice(const std::vector<ReaderAddress>& addresses,
                                           const ReaderKeys& keys) {
    std::map<std::string, size_t> first;  // key -> the reader first named with it
    std::vector<std::string> messages;
    for (size_t i = 0; i < addresses.size(); ++i) {
        bool told = false;
        for (const std::string& key : keys(addresses[i])) {
            const auto [at, added] = first.emplace(key, i);
            // emplace keeps the first owner of a key. A reader that repeats its own key is no
            // duplicate, and one already reported gets no second message, but its remaining keys
            // are still recorded: if reader 1 shares A with reader 0 and also has B, a later
            // reader with B is reported against reader 1.
            if (added || at->second == i || told) continue;
            const ReaderAddress& earlier = addresses[at->second];
            messages.push_back(Where(addresses[i]) + ": " + Quoted(addresses[i].text) +
                               " is named twice: also on " + Where(earlier) + " (" + Quoted(earlier.text) +
                               ")");
            told = true;
        }
    }
    return messages;
}

}  // namespace zv::cli
