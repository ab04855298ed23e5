/*
 * Turns state changes, command ends and clock readings into runs to start and signals to send,
 * with one phase going from Idle through Starting to Running and back. Each run handed out has to
 * be answered with OnStarted or OnStartFailed, because until then further states are only noted as
 * pending. OnEnded closes the cycle and may open the next one itself.
 */
#include "election/daemon/StateCommandSchedule.h"

namespace election {

std::optional<StateCommandSchedule::Run> StateCommandSchedule::Due(std::string_view state) {
    phase_ = Phase::Starting;
    given_ = std::string(state);
    return Run{given_, lastGiven_};
}

std::optional<StateCommandSchedule::Run> StateCommandSchedule::OnStateEntered(std::string_view state) {
    current_ = std::string(state);
    if (phase_ == Phase::Idle) return Due(state);
    if (pending_.skippedListed < kMaxSkippedListed) {
        pending_.skipped[pending_.skippedListed++] = current_;
    } else {
        ++pending_.skippedMore;
    }
    return std::nullopt;
}

void StateCommandSchedule::OnStarted(std::int64_t nowMs) {
    if (phase_ != Phase::Starting) return;
    phase_ = Phase::Running;
    // Set only once a start succeeded, so a state whose command failed to start is never a later
    // run's old state.
    lastGiven_ = given_;
    startedMs_ = nowMs;
    terminated_ = false;
    killed_ = false;
}

void StateCommandSchedule::OnStartFailed() {
    if (phase_ == Phase::Starting) phase_ = Phase::Idle;
}

StateCommandSchedule::End StateCommandSchedule::OnEnded() {
    if (phase_ != Phase::Running) return End{};
    End end = std::move(pending_);
    pending_ = End{};
    end.state = given_;
    end.timedOut = terminated_;
    phase_ = Phase::Idle;
    // Given Master, then entering Candidate and Slave: Candidate stays skipped, Slave runs next.
    // Entering Candidate and Master instead leaves both skipped and nothing due.
    if (current_ != given_) {
        // The last state entered is the node's, and the next command is given it.
        if (end.skippedMore > 0) {
            --end.skippedMore;
        } else if (end.skippedListed > 0) {
            end.skipped[--end.skippedListed].clear();
        }
        end.next = Due(current_);
    }
    return end;
}

StateCommandSchedule::Signal StateCommandSchedule::OnClock(std::int64_t nowMs) {
    if (phase_ != Phase::Running || timeoutMs_ <= 0) return Signal::None;
    if (!terminated_) {
        if (nowMs - startedMs_ < timeoutMs_) return Signal::None;
        terminated_ = true;
        // The grace period counts from this tick, not the deadline: started at 0 with time-out
        // 30000, a tick at 30200 puts the kill at 35200.
        terminatedMs_ = nowMs;
        return Signal::Terminate;
    }
    if (killed_ || nowMs - terminatedMs_ < kKillAfterTermMs) return Signal::None;
    killed_ = true;
    return Signal::Kill;
}

std::optional<std::int64_t> StateCommandSchedule::NextDeadlineMs() const {
    if (phase_ != Phase::Running || timeoutMs_ <= 0) return std::nullopt;
    if (!terminated_) return startedMs_ + timeoutMs_;
    if (!killed_) return terminatedMs_ + kKillAfterTermMs;
    return std::nullopt;
}

}  // namespace election
