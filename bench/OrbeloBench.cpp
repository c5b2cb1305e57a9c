// Whole-run figures of the built program against the floor of its own I/O, measured in one run:
//
//   orbelo-bench --program PATH --fixtures SCRIPT --work DIR [--rounds N] [--pin CPU|none] [--quick]
//                [--idle-products N]
//
// The program runs its real cycle, as the scheduler starts it, against the minimal keep-alive
// responder (a thread of this process); the bare loop sends the same product requests again through
// one libcurl handle, with and without one committed prepared UPDATE per create, and the rows that a
// pass starts from are read once more by a bare reader (the floor of the pass's reading). Everything here runs
// pinned to one processor (children inherit it), so that the client's own work per request is what
// the figures compare. Each pair (program, bare loop) is measured together, round after round; the
// figures are the medians of the rounds' ratios.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareLoop.h"
#include "Responder.h"

namespace fs = std::filesystem;
using namespace orbelo::bench;

namespace {

struct Options {
    fs::path program, fixtures, work;
    int rounds = 3;
    int pin = 0;  // -1: not pinned
    bool quick = false;
    int idleProducts = 0;  // 0: 4,000 with --quick, else 64,000
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "orbelo-bench: " << message << std::endl;
    std::exit(1);
}

std::string quoted(const fs::path& p) {
    std::string s = p.string(), out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) fail("failed: " + command);
}

// Runs SQL on a database file with isql and the embedded engine.
void sql(const fs::path& database, const std::string& text, const fs::path& scratch) {
    const fs::path script = scratch / "bench.sql";
    std::ofstream(script) << "SET SQL DIALECT 1;\n" << text << "\n";
    shell("isql-fb -q -bail -user SYSDBA " + quoted(database) + " -i " + quoted(script) + " >" +
          quoted(scratch / "isql.out") + " 2>&1 || { cat " + quoted(scratch / "isql.out") + " >&2; exit 1; }");
}

// Starts the program from a small process forked before the benchmark holds anything in memory. A
// child's peak resident memory, as the system accounts it, includes the image that it was forked from
// until it executes the program: forked from this process once it holds the requests of a pass, the
// program would be charged for them.
class Launcher {
public:
    struct Outcome {
        int status = 0;
        long peakKb = 0;
        int64_t startNs = 0, endNs = 0;
    };

    // Before any other thread exists in this process: the launcher is single-threaded.
    void start() {
        int toLauncher[2], fromLauncher[2];
        if (pipe(toLauncher) != 0 || pipe(fromLauncher) != 0) fail("pipe failed");
        pid_ = fork();
        if (pid_ < 0) fail("fork failed");
        if (pid_ == 0) {
            close(toLauncher[1]);
            close(fromLauncher[0]);
            serve(toLauncher[0], fromLauncher[1]);
            _exit(0);
        }
        close(toLauncher[0]);
        close(fromLauncher[1]);
        out_ = toLauncher[1];
        in_ = fromLauncher[0];
    }

    ~Launcher() {
        if (pid_ > 0) {
            close(out_);
            close(in_);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Runs `program` with the environment `env`, its output into `console`.
    Outcome run(const std::string& program, const std::string& console, const std::vector<std::string>& env) {
        std::string frame = program + '\0' + console + '\0';
        for (const auto& e : env) frame += e + '\0';
        const uint32_t size = static_cast<uint32_t>(frame.size());
        if (!writeAll(out_, &size, sizeof size) || !writeAll(out_, frame.data(), frame.size()))
            fail("the launcher is gone");
        Outcome o;
        if (!readAll(in_, &o, sizeof o)) fail("the launcher is gone");
        return o;
    }

private:
    static bool writeAll(int fd, const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    static bool readAll(int fd, void* data, size_t n) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const ssize_t r = ::read(fd, p, n);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    [[noreturn]] static void serve(int in, int out) {
        for (;;) {
            uint32_t size = 0;
            if (!readAll(in, &size, sizeof size)) _exit(0);
            std::string frame(size, '\0');
            if (!readAll(in, frame.data(), size)) _exit(0);
            std::vector<char*> parts;
            for (size_t at = 0; at < frame.size(); at = frame.find('\0', at) + 1) parts.push_back(frame.data() + at);
            std::vector<char*> envp(parts.begin() + 2, parts.end());
            envp.push_back(nullptr);
            char* argv[] = {parts[0], nullptr};
            Outcome o;
            o.startNs = MonotonicNs();
            const pid_t pid = fork();
            if (pid == 0) {
                const int fd = ::open(parts[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 1);
                dup2(fd, 2);
                execve(parts[0], argv, envp.data());
                _exit(127);
            }
            rusage usage{};
            if (pid < 0 || wait4(pid, &o.status, 0, &usage) != pid) o.status = -1;
            o.endNs = MonotonicNs();
            o.peakKb = usage.ru_maxrss;
            if (!writeAll(out, &o, sizeof o)) _exit(0);
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
};

// The state of one scenario: both databases and the settings file (tokens included).
struct Snapshot {
    fs::path folder;
};

struct Run {
    double seconds = 0;         // start to exit
    double firstRequest = -1;   // start to the first request, seconds
    double passSeconds = -1;    // the products pass, seconds (see productsPass)
    long peakKb = 0;            // the program's peak resident memory
    std::vector<ReceivedRequest> products;  // the product requests, in order
};

class Bench {
public:
    explicit Bench(Options o) : o_(std::move(o)) {
        folder_ = o_.work / "IntegracaoOrbelo";
        live_ = o_.work / "live";
        scratch_ = o_.work / "scratch";
    }

    void prepare() {
        fs::remove_all(o_.work);
        fs::create_directories(folder_);
        fs::create_directories(live_);
        fs::create_directories(scratch_);
        fs::copy_file(o_.program, folder_ / "IntegracaoOrbelo");
        shell(quoted(o_.fixtures) + " erp " + quoted(live_ / "EMPRESA.FDB") + " >/dev/null");
        shell(quoted(o_.fixtures) + " central " + quoted(live_ / "CENTRAL.FDB") + " >/dev/null");
        std::ofstream(folder_ / "IntegracaoOrbelo.ini")
            << "[Config]\nBase=" << (live_ / "EMPRESA.FDB").string() << "\nBaseCel="
            << (live_ / "CENTRAL.FDB").string()
            << "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\nDbPassword=masterkey\n"
               "ScramblerKeys=1234,5678,9012\n";
        launcher_.start();  // before the responder's thread, and while this process is small
        responder_.start();
        // The first runs upgrade the schema, publish the sample and send the records whose store ids
        // were written back once more: after them a run has nothing to send.
        for (int i = 0; i < 3; ++i) runProgram();
        save("sample");
    }

    // Adds `count` web products from product id `first` on, with store ids or without.
    void addProducts(int first, int count, bool withStoreIds) {
        std::ostringstream s;
        s << "SET TERM ^ ;\nEXECUTE BLOCK AS\nDECLARE i INTEGER = 0;\nBEGIN\n  WHILE (i < " << count
          << ") DO BEGIN\n"
             "    INSERT INTO PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE,\n"
             "      ID_CATEGORIA, MARCA, PRECOVENDA, PRECOVENDAFORA, PCOMINIMOVENDA, COMISSAO, IPI, CONVERSAO,\n"
             "      CONVERSAOBRUTO, PECASPORCAIXA, REFERENCIACAIXAPECA, USARPALM, USARFORCAVENDAWEB, INATIVO,\n"
             "      DESCRICAOFORCAVENDAWEB, DATACADASTRO, ID_INTEGRACAOTERCEIROS, ULTIMAATUALIZACAO)\n"
             "    VALUES ("
          << first
          << " + :i, 'B' || :i, 'Produto de teste ' || :i, '789' || CAST(:i AS VARCHAR(10)), '04061010', 'UN', 1, 1,\n"
             "      1, 'Marca de teste', 10 + MOD(:i, 1000) / 100.0, 11, 9, 3, 0, 1, 1, 12, 12, 1, 1, 0,\n"
             "      'Descrição do produto de teste número ' || :i || ', com um texto do tamanho de uma "
             "descrição real de loja, para que o corpo enviado tenha o peso de um produto de verdade.',\n"
             "      '2024-01-01', "
          << (withStoreIds ? "500000 + :i" : "NULL")
          << ", GEN_ID(GEN_ATUALIZACAO, 1));\n"
             "    i = i + 1;\n  END\nEND^\nSET TERM ; ^\nCOMMIT;\n";
        sql(live_ / "EMPRESA.FDB", s.str(), scratch_);
    }

    // The state files the program keeps in its folder beside the settings: they belong to the databases
    // they were written with (the counters of the program's own writes name rows of that database), so
    // they go with each snapshot.
    static constexpr const char* kEstadoDaPasta[] = {"IntegracaoOrbelo.ini", "IntegracaoOrbelo.estado",
                                                     "IntegracaoOrbelo.estado-wal", "IntegracaoOrbelo.estado-shm"};

    void save(const std::string& name) {
        const fs::path to = o_.work / "snapshots" / name;
        fs::remove_all(to);
        fs::create_directories(to);
        for (const char* f : {"EMPRESA.FDB", "CENTRAL.FDB"}) fs::copy_file(live_ / f, to / f);
        for (const char* f : kEstadoDaPasta)
            if (fs::exists(folder_ / f)) fs::copy_file(folder_ / f, to / f);
    }

    void restore(const std::string& name) {
        const fs::path from = o_.work / "snapshots" / name;
        for (const char* f : {"EMPRESA.FDB", "CENTRAL.FDB"})
            fs::copy_file(from / f, live_ / f, fs::copy_options::overwrite_existing);
        for (const char* f : kEstadoDaPasta) {
            fs::remove(folder_ / f);
            if (fs::exists(from / f)) fs::copy_file(from / f, folder_ / f);
        }
        fs::remove(folder_ / "log.txt");
        // The copies reach the disk before the measured run: a flush that the run makes (the settings
        // file at its end) would otherwise wait for the write-back of the databases just copied.
        ::sync();
    }

    fs::path companyDatabase() const { return live_ / "EMPRESA.FDB"; }

    Run runProgram() {
        responder_.take();
        const std::string url = "ORBELO_STORE_URL=" + responder_.baseUrl();
        std::vector<std::string> env = {url,
                                        "ORBELO_CONSUMER_KEY=" + std::string(64, 'a'),
                                        "ORBELO_CONSUMER_SECRET=" + std::string(64, 'b'),
                                        "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        if (const char* tmp = std::getenv("FIREBIRD_TMP")) env.push_back(std::string("FIREBIRD_TMP=") + tmp);
        if (const char* lock = std::getenv("FIREBIRD_LOCK")) env.push_back(std::string("FIREBIRD_LOCK=") + lock);
        const std::string program = (folder_ / "IntegracaoOrbelo").string();
        const std::string console = (scratch_ / "console.txt").string();
        Run run;
        const Launcher::Outcome o = launcher_.run(program, console, env);
        const int64_t start = o.startNs, end = o.endNs;
        const int status = o.status;
        if (status < 0) fail("the program could not be started");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program did not exit with 0");
        std::ifstream log(folder_ / "log.txt");
        std::string entry((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (!entry.empty()) fail("the program logged an error: " + entry);
        run.seconds = static_cast<double>(end - start) / 1e9;
        run.peakKb = o.peakKb;
        auto received = responder_.take();
        if (!received.empty()) run.firstRequest = static_cast<double>(received.front().receivedNs - start) / 1e9;
        // The products pass: from the answer to the request before the first product request (the
        // rows are loaded after it) to the first request after the last one (the watermark is
        // written before it).
        size_t first = received.size(), last = 0;
        for (size_t i = 0; i < received.size(); ++i) {
            const std::string& t = received[i].target;
            const std::string kProducts = "/web_api/products";
            if (t.rfind(kProducts, 0) != 0 || t.rfind(kProducts + "/brands", 0) == 0) continue;
            if (t.size() > kProducts.size() && t[kProducts.size()] != '/' && t[kProducts.size()] != '?') continue;
            first = std::min(first, i);
            last = i;
        }
        if (first < received.size()) {
            const int64_t from = first > 0 ? received[first - 1].answeredNs : start;
            const int64_t to = last + 1 < received.size() ? received[last + 1].receivedNs : end;
            run.passSeconds = static_cast<double>(to - from) / 1e9;
            for (size_t i = first; i <= last; ++i) run.products.push_back(std::move(received[i]));
        }
        return run;
    }

    double bare(const std::vector<ReceivedRequest>& requests, const WriteBack* writeBack) {
        return RunBareLoop(responder_.baseUrl(), requests, writeBack);
    }

    // The bare read of the rows that a pass over the products added from `first` on starts from.
    double bareRead(int first, int expected) {
        int rows = 0;
        const double seconds = RunBareRead(companyDatabase().string(), first, rows);
        if (rows != expected) fail("the bare read found " + std::to_string(rows) + " products");
        return seconds;
    }

private:
    Options o_;
    fs::path folder_, live_, scratch_;
    Launcher launcher_;
    Responder responder_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) fail(a + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "--program") o.program = value();
        else if (a == "--fixtures") o.fixtures = value();
        else if (a == "--work") o.work = value();
        else if (a == "--rounds") o.rounds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--pin") {
            const std::string v = value();
            o.pin = v == "none" ? -1 : std::atoi(v.c_str());
        } else if (a == "--quick") o.quick = true;
        else if (a == "--idle-products") o.idleProducts = std::max(1, std::atoi(value().c_str()));
        else fail("unknown argument " + a);
    }
    if (o.program.empty() || o.fixtures.empty() || o.work.empty())
        fail("usage: orbelo-bench --program PATH --fixtures SCRIPT --work DIR [--rounds N] [--pin CPU|none] [--quick] [--idle-products N]");
    o.program = fs::absolute(o.program);
    o.fixtures = fs::absolute(o.fixtures);
    o.work = fs::absolute(o.work);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (o.pin >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(o.pin, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) fail("cannot pin to processor " + std::to_string(o.pin));
    }
    std::cout << "machine: " << cpuModel() << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " processors; "
              << (o.pin >= 0 ? "program, responder and bare loop pinned to processor " + std::to_string(o.pin)
                             : std::string("not pinned"))
              << "; " << o.rounds << " rounds, medians" << std::endl;

    Bench bench(o);
    std::cout << "preparing the databases in " << o.work.string() << " ..." << std::endl;
    bench.prepare();

    const std::vector<int> sizes = o.quick ? std::vector<int>{1000} : std::vector<int>{1000, 16000};
    const int idleProducts = o.idleProducts > 0 ? o.idleProducts : o.quick ? 4000 : 64000;
    constexpr int kFirstId = 1000000;
    for (int n : sizes) {
        bench.restore("sample");
        bench.addProducts(kFirstId, n, true);
        bench.save("update-" + std::to_string(n));
        bench.restore("sample");
        bench.addProducts(kFirstId, n, false);
        bench.save("create-" + std::to_string(n));
    }
    bench.restore("sample");
    bench.addProducts(kFirstId, idleProducts, true);
    const Run big = bench.runProgram();  // the update pass of every product: its peak memory
    bench.save("idle-big");

    struct Figures {
        std::vector<double> program, bare, ratio, bareNoWriteBack, ratioNoWriteBack, read, ratioWithRead, peak;
    };
    std::map<std::string, Figures> passes;
    std::map<std::string, std::vector<double>> idleExit, idleFirst, idlePeak;
    for (int round = 1; round <= o.rounds; ++round) {
        std::cout << "round " << round << " of " << o.rounds << " ..." << std::endl;
        for (int n : sizes) {
            for (const bool create : {false, true}) {
                const std::string name = (create ? "create-" : "update-") + std::to_string(n);
                bench.restore(name);
                Run run = bench.runProgram();
                if (static_cast<int>(run.products.size()) != n)
                    fail(name + ": the program sent " + std::to_string(run.products.size()) + " product requests");
                Figures& f = passes[name];
                f.program.push_back(run.passSeconds);
                f.peak.push_back(static_cast<double>(run.peakKb) / 1024);
                if (create) {
                    bench.restore(name);  // the rows without store ids again, for the bare write-backs
                    f.read.push_back(bench.bareRead(kFirstId, n));
                    const WriteBack wb{bench.companyDatabase().string(), kFirstId,
                                       (o.work / "notas-da-volta-nua.db").string()};
                    const double withWrites = bench.bare(run.products, &wb);
                    f.bare.push_back(withWrites);
                    f.ratio.push_back(withWrites / run.passSeconds);
                    const double plain = bench.bare(run.products, nullptr);
                    f.bareNoWriteBack.push_back(plain);
                    f.ratioNoWriteBack.push_back(plain / run.passSeconds);
                } else {
                    f.read.push_back(bench.bareRead(kFirstId, n));
                    const double plain = bench.bare(run.products, nullptr);
                    f.bare.push_back(plain);
                    f.ratio.push_back(plain / run.passSeconds);
                }
                f.ratioWithRead.push_back((f.bare.back() + f.read.back()) / run.passSeconds);
            }
        }
        for (const char* idle : {"sample", "idle-big"}) {
            bench.restore(idle);
            const Run run = bench.runProgram();
            idleExit[idle].push_back(run.seconds * 1000);
            idleFirst[idle].push_back(run.firstRequest * 1000);
            idlePeak[idle].push_back(static_cast<double>(run.peakKb) / 1024);
        }
    }

    std::cout << "\nproducts pass against the bare libcurl keep-alive loop sending the same bodies "
                 "(program / bare requests per second; goal at least 0.90), and against that loop plus a bare "
                 "read of the same rows as a pass must read them (counted, then fetched forward in counter order with their "
                 "manufacturer, descriptions included)\n";
    std::printf("%-8s %7s %12s %12s %14s %12s %18s %10s\n", "pass", "N", "program s", "bare s", "program/bare",
                "read s", "program/bare+read", "peak MB");
    for (int n : sizes) {
        for (const bool create : {false, true}) {
            const std::string name = (create ? "create-" : "update-") + std::to_string(n);
            const Figures& f = passes[name];
            std::printf("%-8s %7d %12s %12s %14s %12s %18s %10s\n", create ? "create" : "update", n,
                        fixed(median(f.program), 3).c_str(), fixed(median(f.bare), 3).c_str(),
                        fixed(median(f.ratio), 2).c_str(), fixed(median(f.read), 3).c_str(),
                        fixed(median(f.ratioWithRead), 2).c_str(), fixed(median(f.peak), 1).c_str());
            if (create)
                std::printf("%-8s %7s %12s %12s %14s   (bare loop without the write-backs)\n", "", "", "",
                            fixed(median(f.bareNoWriteBack), 3).c_str(),
                            fixed(median(f.ratioNoWriteBack), 2).c_str());
        }
    }
    const double peakSmall = median(passes["update-" + std::to_string(sizes.front())].peak);
    const double peakBig = static_cast<double>(big.peakKb) / 1024;
    std::printf("\npeak memory of the update pass: %s MB at %d, %s MB at %d products: %s x (goal at most 1.5 x)\n",
                fixed(peakSmall, 1).c_str(), sizes.front(), fixed(peakBig, 1).c_str(), idleProducts,
                fixed(peakBig / peakSmall, 2).c_str());
    std::printf("\nidle cycle (nothing to send)   to exit ms   to first request ms   peak MB\n");
    for (const char* idle : {"sample", "idle-big"}) {
        const std::string label =
            std::string(idle) == "sample" ? "sample data" : std::to_string(idleProducts) + " products";
        std::printf("%-28s %12s %21s %9s\n", label.c_str(), fixed(median(idleExit[idle]), 1).c_str(),
                    fixed(median(idleFirst[idle]), 1).c_str(), fixed(median(idlePeak[idle]), 1).c_str());
    }
    std::printf("(goal with %d products: under 100 ms to exit, under 60 ms to the first request)\n", idleProducts);
    return 0;
}
