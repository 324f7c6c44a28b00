#pragma once
// The outcome of a run, kept for the entry point's exit code.
#include <optional>

#include "app/ExitCodes.h"

class RunOutcome {
public:
    // The first outcome recorded is the run's outcome; later ones (the close that follows a
    // rollback, for instance) do not replace it.
    void Record(ExitCode code) {
        if (!code_)
            code_ = code;
    }
    bool Recorded() const { return code_.has_value(); }
    // Success until something else has been recorded.
    ExitCode Code() const { return code_.value_or(ExitCode::Success); }

private:
    std::optional<ExitCode> code_;
};
