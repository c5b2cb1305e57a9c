// The store simulator as a program, for the demo and the end-to-end tests:
//   store-simulator [--port N] [--state FILE] [--log FILE] [--extras NAMES]
//                   [--consumer-key K] [--consumer-secret S] [--code C]
// It prints "listening on 127.0.0.1:PORT" once it serves and stops cleanly on SIGTERM or SIGINT. The
// state is kept in memory and written to the state file at exit, within a second of a change, and at
// once on SIGUSR1 (then it prints "state saved"): a store of many records is not rewritten per request.
#include <pthread.h>
#include <signal.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "store-simulator/StoreSimulator.h"

namespace {

const char* const kUsage =
    "usage: store-simulator [--port N] [--state FILE] [--log FILE] [--extras NAMES]\n"
    "                       [--consumer-key K] [--consumer-secret S] [--code C]\n"
    "\n"
    "By default only the requests that the store publishes are served. --extras switches on more,\n"
    "comma-separated (or \"all\"):\n"
    "  lists    the lists the store does not publish (products, categories, statuses, brands,\n"
    "           invoices, payment methods), filters by any member (?slug=...) and both time filters\n"
    "  paging   the page=N parameter and the \"paging\" member of list answers\n"
    "  details  GET of one record of any kind by id\n"
    "  writes   PUT on brands, payments and payment methods by id, POST of orders and payment\n"
    "           methods, GET of /web_api/config/, the orders' deletion push\n";

struct Options {
    int port = 0;
    std::filesystem::path state;
    std::filesystem::path log;
    std::optional<std::string> consumerKey, consumerSecret, code;
    std::optional<orbelo::sim::Extras> extras;
};

// Reads the arguments; nothing (after a message on stderr) when they are not understood.
std::optional<Options> parseArguments(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "store-simulator: " << arg << " needs a value\n" << kUsage;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--port") {
            std::size_t used = 0;
            int port = -1;
            try {
                port = std::stoi(value, &used);
            } catch (const std::exception&) {
            }
            if (used != value.size() || port < 0 || port > 65535) {
                std::cerr << "store-simulator: --port needs a number from 0 to 65535, not \"" << value
                          << "\"\n";
                return std::nullopt;
            }
            o.port = port;
        } else if (arg == "--state") {
            o.state = value;
        } else if (arg == "--log") {
            o.log = value;
        } else if (arg == "--extras") {
            o.extras = orbelo::sim::Extras::parse(value);
            if (!o.extras) {
                std::cerr << "store-simulator: --extras takes lists, paging, details, writes or all, "
                             "comma-separated, not \"" << value << "\"\n";
                return std::nullopt;
            }
        } else if (arg == "--consumer-key") {
            o.consumerKey = value;
        } else if (arg == "--consumer-secret") {
            o.consumerSecret = value;
        } else if (arg == "--code") {
            o.code = value;
        } else {
            std::cerr << "store-simulator: unknown argument " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parseArguments(argc, argv);
    if (!options) return 2;

    // The signals are taken by sigwait below: block them before any thread starts, so that every
    // thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    orbelo::sim::StoreSimulator simulator;
    try {
        if (!options->state.empty() && std::filesystem::exists(options->state))
            simulator.loadStateFile(options->state);
        auto credentials = simulator.credentials();
        if (options->consumerKey) credentials.consumerKey = *options->consumerKey;
        if (options->consumerSecret) credentials.consumerSecret = *options->consumerSecret;
        if (options->code) credentials.code = *options->code;
        simulator.setCredentials(credentials);
        if (options->extras) simulator.setExtras(*options->extras);
        if (!options->state.empty()) simulator.saveStateFile(options->state);
        if (!options->log.empty()) simulator.setLogFile(options->log);
        simulator.start(options->port);
    } catch (const std::exception& e) {
        std::cerr << "store-simulator: " << e.what() << std::endl;
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << simulator.port() << std::endl;

    // Saves the state when it changed since the last save (always when asked).
    unsigned long long saved = simulator.changeCount();
    auto save = [&](bool always) {
        if (options->state.empty()) return true;
        const unsigned long long now = simulator.changeCount();
        if (!always && now == saved) return true;
        try {
            simulator.saveStateFile(options->state);
            saved = now;
            return true;
        } catch (const std::exception& e) {
            std::cerr << "store-simulator: " << e.what() << std::endl;
            return false;
        }
    };
    for (;;) {
        const timespec second{1, 0};
        const int received = sigtimedwait(&signals, nullptr, &second);
        if (received == SIGUSR1) {
            save(true);
            std::cout << "state saved" << std::endl;
        } else if (received == SIGTERM || received == SIGINT) {
            break;
        } else {
            save(false);
        }
    }

    simulator.stop();
    return save(true) ? 0 : 1;
}
