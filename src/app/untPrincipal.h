#pragma once
// The cycle driver: one synchronisation cycle, that is the flows one after another in a fixed order,
// each outcome reported on the console, then the first-run flag and the end-of-cycle stamp.

namespace orbelo {

class TPrincipal {
public:
    TPrincipal() = default;
    TPrincipal(const TPrincipal&) = delete;
    TPrincipal& operator=(const TPrincipal&) = delete;

    // Runs the steps in their order. A step refused by the store as invalid returns false: its console
    // line (text and the time) is written and the next step runs. A step that raises ends the cycle at
    // once: the error leaves unchanged, and neither the first-run flag nor the settings file's
    // "DataUltimaAtualizacao" is touched. After the last step, the sync-state key
    // "PrimeiraSincronizacaoRealizada" becomes "1" if it was 0, and "DataUltimaAtualizacao" of [Config]
    // gets the current date and time.
    void doInicia();
};

}  // namespace orbelo
