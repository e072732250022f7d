/*
 * Packs lists of strings into length-prefixed frames, sends and reads them over a socket, and
 * builds file URLs. A write assembles the whole frame in memory and sends until no byte is left; a
 * read takes the four-byte header, then exactly the body it announces, and splits that into
 * fields. The deadline is a fixed point in time passed down to each wait, so a peer that trickles
 * bytes cannot extend it. A read that stops midway leaves the stream inside a frame, so the next
 * header could not be found.
 */
#include "platform/ztOfficeHostProtocol.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void AppendLength(std::string& Out, size_t Length)
{
    // Lowest byte first, whatever the machine's own byte order: 300 (0x12C) becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        Out.push_back(static_cast<char>((Length >> shift) & 0xFF));
}

uint32_t ReadLength(const char* Bytes)
{
    uint32_t value = 0;
    // Without the unsigned cast, bytes from 0x80 up could sign-extend and overwrite the higher
    // bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(Bytes[i]);
    return value;
}

// Waits until Fd is readable; false when the deadline passed first.
bool WaitReadable(int Fd, const std::optional<std::chrono::steady_clock::time_point>& Deadline)
{
    for (;;) {
        int timeout = -1;
        if (Deadline) {
            // Rounding up turns a remaining 0.4 ms into 1, not into 0, which would count as
            // passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *Deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The cap keeps the value within int; a longer wait simply goes round the loop again.
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd pfd{Fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let read() report the failure
    }
}

TztFrameRead ReadExactly(int Fd, char* Buffer, size_t Size,
                         const std::optional<std::chrono::steady_clock::time_point>& Deadline)
{
    size_t done = 0;
    while (done < Size) {
        if (!WaitReadable(Fd, Deadline))
            return TztFrameRead::TimedOut;
        const ssize_t got = read(Fd, Buffer + done, Size - done);
        if (got == 0)
            return TztFrameRead::Closed;
        if (got < 0) {
            // Nothing was taken from the stream, so waiting again under the same deadline loses no
            // data.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return TztFrameRead::Closed;
        }
        done += static_cast<size_t>(got);
    }
    return TztFrameRead::Ok;
}

} // namespace

bool WriteOfficeHostFrame(int Fd, const TztOfficeHostFrame& Frame)
{
    // {"quit"} gives an 8-byte body (length 4, then four letters) and 12 bytes on the wire.
    std::string body;
    for (const auto& field : Frame) {
        AppendLength(body, field.size());
        body += field;
    }
    std::string data;
    AppendLength(data, body.size());
    data += body;
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL: a vanished peer is an error result, never a SIGPIPE.
        const ssize_t put = send(Fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

TztFrameRead ReadOfficeHostFrame(int Fd, TztOfficeHostFrame& Frame,
                                 std::optional<std::chrono::steady_clock::time_point> Deadline)
{
    char header[4];
    if (const auto r = ReadExactly(Fd, header, 4, Deadline); r != TztFrameRead::Ok)
        return r;
    const uint32_t size = ReadLength(header);
    // Checked before the body is allocated, so a corrupt header cannot demand gigabytes.
    if (size > OfficeHostMaxFrame)
        return TztFrameRead::Closed;
    std::string body(size, '\0');
    if (const auto r = ReadExactly(Fd, body.data(), size, Deadline); r != TztFrameRead::Ok)
        return r;
    // A body of size 0 is valid and yields Ok with no fields, so callers must check before using
    // the first one.
    Frame.clear();
    size_t pos = 0;
    while (pos < body.size()) {
        if (body.size() - pos < 4)
            return TztFrameRead::Closed;
        const uint32_t length = ReadLength(body.data() + pos);
        pos += 4;
        if (length > body.size() - pos)
            return TztFrameRead::Closed;
        Frame.push_back(body.substr(pos, length));
        pos += length;
    }
    return TztFrameRead::Ok;
}

std::string OfficeHostFileUrl(const std::string& AbsolutePath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so that bytes above 0x7F index the hex table correctly: a space becomes %20, the
    // byte 0xC3 becomes %C3.
    for (const unsigned char c : AbsolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}
