#pragma once
// The texts the node writes to its event list and its message boxes.

#include <string_view>

namespace election {

inline constexpr std::string_view kInitialisedLine = "Initialised (Slave state)";
// Followed by "<old> -> <new>".
inline constexpr std::string_view kStateChangePrefix = "StateChange ";
inline constexpr std::string_view kStateChangeArrow = " -> ";
inline constexpr std::string_view kHeartbeatSentLine = "MasterHeartbeatMessage sent";
inline constexpr std::string_view kTriggerSentLine = "ElectionTriggerMessage sent";
inline constexpr std::string_view kIgnoreSelfLine = "Ignore message from self";
inline constexpr std::string_view kHeartbeatReceivedLine = "MasterHeartbeatMessage received";
inline constexpr std::string_view kTriggerReceivedLine = "ElectionTriggerMessage received";
inline constexpr std::string_view kSlaveHeardHeartbeatLine = "S recd M_Heartbeat";
inline constexpr std::string_view kCandidateHeardHeartbeatLine = "C recd M_Heartbeat";
inline constexpr std::string_view kMasterHeardHeartbeatLine = "M recd M_Heartbeat";
inline constexpr std::string_view kSlaveHeardTriggerLine = "S recd Election";
inline constexpr std::string_view kCandidateHeardTriggerLine = "C recd Election";
inline constexpr std::string_view kMasterHeardTriggerLine = "M recd Election";
inline constexpr std::string_view kLocalWonLine = "Local won";
// "Receive queue full: 12 datagrams dropped", before every other line of the poll that follows.
inline constexpr std::string_view kQueueFullPrefix = "Receive queue full: ";
inline constexpr std::string_view kQueueFullSuffix = " datagrams dropped";

inline constexpr std::string_view kBindFailedText = "Bind failed !\nPort is probably in use";
inline constexpr std::string_view kSendFailedText = "Failed to send";

}  // namespace election
