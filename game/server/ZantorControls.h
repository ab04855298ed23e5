#pragma once
// Identifiers of Zantor's window and of its controls, shared by the template and the code.

namespace game::server {

inline constexpr int kZantorTemplateId = 1060;

inline constexpr int kIdLocalAddress = 1088;
inline constexpr int kIdPort = 1066;
inline constexpr int kIdEnableServer = 1090;
inline constexpr int kIdClientCount = 1089;
inline constexpr int kIdGameCount = 1091;
inline constexpr int kIdClearEventList = 1092;
inline constexpr int kIdShutdownServer = 1086;
inline constexpr int kIdEventList = 1083;

}  // namespace game::server
