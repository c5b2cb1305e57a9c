/*
 * Sends the program's HTTP requests through one libcurl easy handle per TComunicacao, reused from
 * call to call. get, post and put go through chamadaAutorizada, which attaches cached bearer
 * headers, calls enviar, retries rate-limited answers and turns statuses of 400 or more into typed
 * exceptions. autenticar and getSemToken call enviar directly with their own headers and throw
 * EHttpProtocolError for any status of 400 or more. enviar checks the scheme and host once per
 * origin, sets the per-call options, performs the request, clears the pointers it lent to libcurl
 * and copies the store's Date header into the configuration.
 */
#include "api/untComunicacao.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Format.h"
#include "api/untLeituraLoja.h"
#include "db/dm.h"

namespace orbelo {

namespace {

using ordered_json = nlohmann::ordered_json;

// The rule line printed around the dump of a failed answer.
constexpr const char* kMoldura = "________________";

std::string Minusculas(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

size_t AoReceberCorpo(char* dados, size_t tamanho, size_t quantos, void* destino) {
    // Returning the full byte count tells libcurl every byte was taken; any other value would
    // abort the transfer.
    static_cast<std::string*>(destino)->append(dados, tamanho * quantos);
    return tamanho * quantos;
}

std::string_view SemBrancosNasPontas(std::string_view s) {
    // An all-whitespace input gives an empty view.
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string_view::npos) return {};
    const auto fim = s.find_last_not_of(" \t\r\n");
    return s.substr(inicio, fim - inicio + 1);
}

// Keeps the header lines of the last answer only: a status line starts a new answer (redirects,
// interim answers).
size_t AoReceberCabecalho(char* dados, size_t tamanho, size_t quantos, void* destino) {
    // libcurl calls this once per header line, including the blank line that ends the head; lines
    // without a colon are skipped.
    auto* resposta = static_cast<HttpResponse*>(destino);
    const std::string_view linha = SemBrancosNasPontas(std::string_view(dados, tamanho * quantos));
    // Clearing on each status line means only the headers of the final answer survive a redirect.
    if (linha.substr(0, 5) == "HTTP/") {
        resposta->statusLine = linha;
        resposta->headers.clear();
    } else if (const auto doisPontos = linha.find(':'); doisPontos != std::string_view::npos) {
        resposta->headers.emplace_back(SemBrancosNasPontas(linha.substr(0, doisPontos)),
                                       SemBrancosNasPontas(linha.substr(doisPontos + 1)));
    }
    return tamanho * quantos;
}

bool IPv4DeLoopback(const std::string& host) {
    int partes[4];
    char resto = 0;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &partes[0], &partes[1], &partes[2], &partes[3], &resto) !=
        4) {
        return false;
    }
    for (int p : partes) {
        if (p < 0 || p > 255) return false;
    }
    return partes[0] == 127;
}

bool HostDeLoopback(const std::string& host) {
    const std::string h = Minusculas(host);
    // Both bracketed and bare forms of ::1 are accepted, and the check is case-insensitive.
    return h == "localhost" || h == "[::1]" || h == "::1" || IPv4DeLoopback(h);
}

// A JSON member as text: a string without its quotes, anything else as written.
std::string ComoTexto(const ordered_json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    // The replace handler keeps invalid UTF-8 from throwing during dump.
    return valor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonCompacto(const std::string& corpo) {
    // Parses without exceptions; anything that is not JSON comes back as it was received.
    const auto json = ordered_json::parse(corpo, nullptr, false);
    if (json.is_discarded()) return corpo;
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The response text arrives as bytes of UTF-8, which is the program's text already: the round trip
// through a single-byte code page that some HTTP clients need does not apply.
const std::string& TextoUtf8(const std::string& bytes) {
    // Returns the argument itself by reference, so the result lives only as long as the argument.
    return bytes;
}

// The longest request-rate wait the program sleeps: the scheduler's interval, or five minutes when
// none is set.
long long EsperaMaximaPeloLimite() {
    // Tempo is in minutes: 10 gives 600 seconds, and 0 or a negative value gives 300.
    const int32_t minutos = DataModule1().Tempo;
    return minutos > 0 ? minutos * 60LL : 5 * 60LL;
}

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    // Names are compared case-insensitively and the first match wins; only the final answer's
    // headers are present.
    const std::string procurado = Minusculas(name);
    for (const auto& [nome, valor] : headers) {
        if (Minusculas(nome) == procurado) return valor;
    }
    return std::nullopt;
}

namespace {

// Escapes every byte but the ASCII letters and digits and the characters of `mantidos`.
std::string Codifica(const std::string& url, const char* mantidos) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string saida;
    saida.reserve(url.size());
    for (unsigned char c : url) {
        // The c != 0 test is needed because strchr would find the terminator for a zero byte.
        // Bytes of 0x80 and above are always escaped, so UTF-8 "é" becomes "%C3%A9".
        const bool manter = (c < 0x80 && std::isalnum(c)) || (c != 0 && std::strchr(mantidos, c) != nullptr);
        if (manter) {
            saida += static_cast<char>(c);
        } else {
            saida += '%';
            saida += kHex[c >> 4];
            saida += kHex[c & 0x0F];
        }
    }
    return saida;
}

}  // namespace

std::string PercentEncodeUrl(const std::string& url) {
    // '%' is kept, so sequences that are already escaped pass through unchanged; a space becomes
    // "%20".
    return Codifica(url, "-._~:/?#[]@!$&'()*+,;=%");
}

std::string PercentEncodeValor(const std::string& valor) {
    // Keeps only the unreserved characters, so '&', '=' and '/' inside a value are escaped.
    return Codifica(valor, "-._~");
}

std::string CorpoAutenticacao(const std::string& consumerKey, const std::string& consumerSecret,
                              const std::string& code) {
    // Each value goes out as a JSON string, so that no value can change the structure of the body.
    const auto texto = [](const std::string& valor) {
        // dump of a string value yields it quoted, with quotes and control characters escaped.
        return ordered_json(valor).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "{\"consumer_key\": " + texto(consumerKey) + ", \"consumer_secret\": " + texto(consumerSecret) +
           ", \"code\": " + texto(code) + "}";
}

void VerificaEnderecoSeguro(const std::string& url) {
    // Uses libcurl's URL parser; a parse failure throws ETransportError with status 0, and the
    // result is not marked uncertain.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> partes(curl_url(), curl_url_cleanup);
    if (!partes) throw ETransportError("Sem memória para analisar o endereço da loja.");
    const CURLUcode rc =
        curl_url_set(partes.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) {
        throw ETransportError(std::string("Endereço da loja inválido: ") + curl_url_strerror(rc));
    }
    const auto parte = [&](CURLUPart qual) {
        char* valor = nullptr;
        std::string texto;
        if (curl_url_get(partes.get(), qual, &valor, 0) == CURLUE_OK && valor) texto = valor;
        curl_free(valor);
        return texto;
    };
    // Only https passes for any host; plain http passes only for a loopback host, and any other
    // scheme is refused.
    const std::string esquema = Minusculas(parte(CURLUPART_SCHEME));
    const std::string host = parte(CURLUPART_HOST);
    if (esquema == "https") return;
    if (esquema == "http" && HostDeLoopback(host)) return;
    throw ETransportError("Endereço da loja recusado: " + esquema + "://" + host +
                          " não usa https (http só é aceito para 127.0.0.1, ::1 ou localhost).");
}

namespace {

// The part of an address that VerificaEnderecoSeguro judges: everything before the path, query or
// fragment ("https://host:port"); empty when the address has no "://".
std::string OrigemDoEndereco(const std::string& url) {
    const size_t esquema = url.find("://");
    if (esquema == std::string::npos) return "";
    return url.substr(0, url.find_first_of("/?#", esquema + 3));
}

}  // namespace

// A header list in libcurl's form, freed with it.
struct TComunicacao::Cabecalhos {
    // If an append fails, the partial list is freed here, because the destructor does not run when
    // the constructor throws.
    explicit Cabecalhos(const std::vector<std::string>& linhas) {
        for (const auto& linha : linhas) {
            curl_slist* nova = curl_slist_append(lista, linha.c_str());
            if (!nova) {
                curl_slist_free_all(lista);
                throw ETransportError("Sem memória para os cabeçalhos da requisição.");
            }
            lista = nova;
        }
    }
    ~Cabecalhos() { curl_slist_free_all(lista); }
    Cabecalhos(const Cabecalhos&) = delete;
    Cabecalhos& operator=(const Cabecalhos&) = delete;
    curl_slist* lista = nullptr;
};

struct TComunicacao::Curl {
    CURL* handle = nullptr;
    char erro[CURL_ERROR_SIZE] = {};

    Curl() {
        static std::once_flag iniciado;
        // call_once runs libcurl's global initialisation once per process, before the first handle
        // is created.
        std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle = curl_easy_init();
        if (!handle) throw ETransportError("Não foi possível criar o cliente HTTP.");
    }
    ~Curl() { curl_easy_cleanup(handle); }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;
};

// These options stay on the handle for every later call. The low-speed pair aborts a transfer that
// stays under 1 byte/s for stallTimeoutSeconds, and an empty cookie file turns on cookie keeping.
TComunicacao::TComunicacao(TransportOptions options) : options_(options), curl_(std::make_unique<Curl>()) {
    CURL* h = curl_->handle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_->erro);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "");       // no proxy, whatever the environment says
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookies kept between the calls of this client
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AoReceberCorpo);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, AoReceberCabecalho);
}

TComunicacao::~TComunicacao() = default;

const TComunicacao::Cabecalhos& TComunicacao::cabecalhosAutorizados(const std::string& token) {
    // The list is rebuilt only when the token changes; the returned reference stays valid until a
    // call with a different token.
    if (!autorizados_ || token != tokenAutorizados_) {
        autorizados_.reset();
        autorizados_ = std::make_unique<Cabecalhos>(std::vector<std::string>{
            "Accept: application/json",
            "Content-Type: application/json",
            "Content-Encoding: utf-8",
            "User-Agent: " + DataModule1().getUserAgent(),
            "Authorization: Bearer " + token,
            "Expect:",
        });
        tokenAutorizados_ = token;
    }
    return *autorizados_;
}

HttpResponse TComunicacao::enviar(Metodo metodo, const std::string& url, const std::string* body,
                                  const Cabecalhos& headers, bool seguirRedirecionamentos) {
    const std::string origem = OrigemDoEndereco(url);
    // Verification runs only when the origin differs from the last one verified; an empty origin
    // is checked every time.
    if (origem.empty() || origem != origemVerificada_) {
        VerificaEnderecoSeguro(url);
        origemVerificada_ = origem;
    }
    CURL* h = curl_->handle;
    HttpResponse resposta;
    static const std::string kVazio;
    // The static empty string keeps the body pointer valid for GET.
    const std::string& corpo = body ? *body : kVazio;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.lista);
    switch (metodo) {
        case Metodo::Get:
            // Clears any "PUT" left from a previous call on this handle.
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            break;
        case Metodo::Post:
        case Metodo::Put:
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
            // PUT reuses the POST body setup and overrides the verb; POST clears the override.
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo == Metodo::Put ? "PUT" : nullptr);
            break;
    }
    // seguindo_ and redirecaoHttp_ hold the values last given to the handle, so each option is set
    // only when it changes.
    if (seguindo_ != (seguirRedirecionamentos ? 1 : 0)) {
        seguindo_ = seguirRedirecionamentos ? 1 : 0;
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, static_cast<long>(seguindo_));
    }
    // A redirect never leaves TLS, except on the loopback host where the simulator runs.
    const bool http = url.size() >= 5 && Minusculas(url.substr(0, 5)) == "http:";
    if (redirecaoHttp_ != (http ? 1 : 0)) {
        redirecaoHttp_ = http ? 1 : 0;
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, http ? "http,https" : "https");
    }
    // Both targets point into this call's local resposta, so they are set again on every call.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &resposta.body);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resposta);
    curl_->erro[0] = '\0';
    const CURLcode rc = curl_easy_perform(h);
    // The header list and body pointers are detached after the transfer, so the handle keeps no
    // pointer to objects owned by the caller.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    if (rc != CURLE_OK) {
        // Failures before the request could leave this machine: the store certainly did nothing.
        const bool naoSaiu = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                             rc == CURLE_COULDNT_CONNECT || rc == CURLE_UNSUPPORTED_PROTOCOL ||
                             rc == CURLE_URL_MALFORMAT || rc == CURLE_SSL_CONNECT_ERROR ||
                             rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ||
                             rc == CURLE_SSL_CERTPROBLEM || rc == CURLE_OUT_OF_MEMORY;
        // resultadoIncerto is true for every error code outside the "never left" list; the error
        // buffer's text is preferred over the generic text for the code.
        throw ETransportError(curl_->erro[0] ? curl_->erro : curl_easy_strerror(rc), 0, "", !naoSaiu);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resposta.status);
    // Without a status line, one is made from the code, for example "HTTP 200".
    if (resposta.statusLine.empty()) resposta.statusLine = "HTTP " + std::to_string(resposta.status);
    // The store's own clock: what the inbound flows start from when they have read nothing yet.
    if (HasDataModule1()) {
        if (const auto data = resposta.header("Date")) {
            if (const auto hora = LeDataHttp(*data)) DataModule1().Config().HoraDaLoja = *hora;
        }
    }
    return resposta;
}

std::string TComunicacao::chamadaAutorizada(Metodo metodo, std::string url, const std::string* body,
                                            const std::string& token) {
    const char* nome = metodo == Metodo::Get ? "get" : metodo == Metodo::Post ? "post" : "put";
    const std::string prefixo = std::string("TComunicacao.") + nome + ": ";
    TConfiguracoes& config = DataModule1().Config();
    if (metodo == Metodo::Get) {
        // For GET, the rate-limit count is reset and the URL is percent-encoded once, before the
        // retry loop; POST and PUT URLs are sent as given.
        config.LimiteDeRequisicoes = 0;
        url = PercentEncodeUrl(url);
    }
    // At least one attempt is made, even if maxRateAttempts is 0 or negative.
    const int tentativas = std::max(1, options_.maxRateAttempts);
    for (int tentativa = 1;; ++tentativa) {
        HttpResponse resposta;
        try {
            // Redirects are followed only for POST and PUT.
            resposta = enviar(metodo, url, body, cabecalhosAutorizados(token), metodo != Metodo::Get);
            if (resposta.status < 400) {
                if (metodo == Metodo::Get) {
                    if (auto total = resposta.header("total")) {
                        config.MeusPedidosQtdeTotalRegistros = StrToInt(*total);
                    }
                    if (auto limitou = resposta.header("MEUSPEDIDOS_LIMITOU_REGISTROS")) {
                        config.MeusPedidosLimitouRegistros = StrToInt(*limitou);
                    }
                }
                return resposta.body;
            }
        } catch (const std::exception& falha) {
            WriteLine(falha.what());
            const auto* transporte = dynamic_cast<const ETransportError*>(&falha);
            throw ETransportError(prefixo + falha.what(), static_cast<int>(resposta.status), resposta.body,
                                  transporte && transporte->resultadoIncerto());
        }

        const int status = static_cast<int>(resposta.status);
        // A 401 to POST or PUT throws TExceptionComunicacao, which TAuthorizedSender catches to
        // renew the token; a 401 to a GET falls through to the generic error.
        if (metodo != Metodo::Get && status == 401) {
            throw TExceptionComunicacao(TTipoExceptComunicacao::TECodError401);
        }
        WriteLine(kMoldura);
        WriteLine("Exception - Inicio");
        WriteLine(resposta.body);

        const auto json = ordered_json::parse(resposta.body, nullptr, false);
        int32_t espera = 0;
        std::string esperaTexto;
        if (json.is_object() && json.contains("tempo_ate_permitir_novamente") &&
            TryStrToInt(esperaTexto = ComoTexto(json["tempo_ate_permitir_novamente"]), espera)) {
            const bool ultima = tentativa >= tentativas;
            WriteLine("tempo_ate_permitir_novamente: " + esperaTexto + " segundos");
            // A wait that outlasts the time between two runs is not slept: the next run asks again.
            const long long maiorEspera = EsperaMaximaPeloLimite();
            // With Tempo 10, the ceiling is 600 s, so a requested wait of 900 throws at once
            // without sleeping.
            if (espera > maiorEspera) {
                const std::string mensagem =
                    "a loja pediu uma espera de " + esperaTexto +
                    " segundos pelo limite de requisições, mais que os " + std::to_string(maiorEspera) +
                    " segundos entre duas execuções: a sincronização continua na próxima execução";
                WriteLine("Exception - Fim");
                WriteLine(kMoldura);
                WriteLine(mensagem);
                throw ETransportError(prefixo + mensagem, status, resposta.body);
            }
            config.TempoAtePermitirNovamente = espera;
            // Sleeps two seconds beyond the requested wait (30 becomes 32000 ms), but not after
            // the last attempt.
            if (!ultima) Sleep(std::max<long long>(0, (static_cast<long long>(espera) + 2) * 1000));
            int32_t limite = 0;
            if (json.contains("limite_de_requisicoes") &&
                TryStrToInt(ComoTexto(json["limite_de_requisicoes"]), limite)) {
                config.LimiteDeRequisicoes = limite;
            }
            WriteLine("Exception - Fim");
            WriteLine(kMoldura);
            // A retry resends the same URL and body with the same token.
            if (!ultima) continue;
            const std::string mensagem = "a loja recusou a requisição pelo limite de requisições " +
                                         std::to_string(tentativas) + " vezes seguidas (status " +
                                         std::to_string(status) +
                                         ", tempo_ate_permitir_novamente: " + esperaTexto + " segundos)";
            WriteLine(mensagem);
            throw ETransportError(prefixo + mensagem, status, resposta.body);
        }

        // Only POST maps 400, 412 and 422 to EHttpProtocolError with the raw body; PUT and GET end
        // in ETransportError.
        if (metodo == Metodo::Post && (status == 400 || status == 412 || status == 422)) {
            throw EHttpProtocolError(status, "Post Error:", TextoUtf8(resposta.body));
        }
        WriteLine(resposta.body);
        // The message carries compacted JSON, while the raw body is kept in the exception.
        throw ETransportError(
            prefixo + "Error " + std::to_string(status) + ": " + JsonCompacto(resposta.body), status,
            resposta.body);
    }
}

std::string TComunicacao::get(const std::string& url, const std::string& token) {
    return chamadaAutorizada(Metodo::Get, url, nullptr, token);
}

std::string TComunicacao::post(const std::string& url, const std::string& body, const std::string& token) {
    return chamadaAutorizada(Metodo::Post, url, &body, token);
}

std::string TComunicacao::put(const std::string& url, const std::string& body, const std::string& token) {
    return chamadaAutorizada(Metodo::Put, url, &body, token);
}

std::string TComunicacao::autenticar(const std::string& url, const std::string& consumerKey,
                                     const std::string& consumerSecret, const std::string& code) {
    // No bearer token is sent and redirects are not followed; a successful body is returned
    // trimmed.
    const std::string corpo = CorpoAutenticacao(consumerKey, consumerSecret, code);
    const Cabecalhos headers({
        "Content-Type: application/json",
        "User-Agent: " + DataModule1().getUserAgent(),
        "Expect:",
    });
    HttpResponse resposta = enviar(Metodo::Post, url, &corpo, headers, false);
    if (resposta.status >= 400) {
        throw EHttpProtocolError(static_cast<int>(resposta.status), resposta.statusLine, resposta.body);
    }
    return TextoUtf8(Trim(resposta.body));
}

std::string TComunicacao::getSemToken(const std::string& url) {
    const Cabecalhos headers({
        "Content-Type: application/json",
        "User-Agent: " + DataModule1().getUserAgent(),
    });
    // The URL is percent-encoded, redirects are not followed, and any status of 400 or more throws
    // EHttpProtocolError.
    HttpResponse resposta = enviar(Metodo::Get, PercentEncodeUrl(url), nullptr, headers, false);
    if (resposta.status >= 400) {
        throw EHttpProtocolError(static_cast<int>(resposta.status), resposta.statusLine, resposta.body);
    }
    return resposta.body;
}

}  // namespace orbelo
