#pragma once
// The wire format between the converter and the office host: a stream of frames over one
// local socket. A frame is a 32-bit little-endian body length followed by the body; the body
// is a list of fields, each a 32-bit little-endian length followed by its bytes. A request's
// first field names the member; a reply's first field is "ok" (values follow) or "error"
// (one sentence follows). The host sends an unrequested greeting frame once it is ready.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

using TztOfficeHostFrame = std::vector<std::string>;

// Fixed descriptor on which the host finds its end of the socket.
inline constexpr int OfficeHostChannelFd = 3;

// Exit status of a host that ended because it needed more memory than it may use.
inline constexpr int OfficeHostOutOfMemoryExit = 86;

// A start failure reply carries this third field when the host failed on its profile (a
// damaged profile is the usual reason LibreOffice cannot load), so the profile is recreated.
inline constexpr const char* OfficeHostProfileFault = "profile";

// Frames larger than this are refused as corrupt.
inline constexpr size_t OfficeHostMaxFrame = 16u << 20;

enum class TztFrameRead { Ok, Closed, TimedOut };

// Writes one frame completely; false when the peer is gone.
bool WriteOfficeHostFrame(int Fd, const TztOfficeHostFrame& Frame);

// Reads one frame, waiting at most until Deadline (no deadline when empty). A malformed
// frame reads as Closed: the peer can no longer be trusted.
TztFrameRead ReadOfficeHostFrame(int Fd, TztOfficeHostFrame& Frame,
                                 std::optional<std::chrono::steady_clock::time_point> Deadline);

// "file://" URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string OfficeHostFileUrl(const std::string& AbsolutePath);
