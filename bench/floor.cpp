// The floor of a mailbox listing: log in over a bare socket, examine the mailbox, send the
// listing's UID FETCH and read until its tagged reply without parsing anything; then log out.
// Prints the byte count of the FETCH answer. With --save FILE the answer is also written out
// (a recorded listing for the micro-benchmarks).
//
//   IMAP_PASSWORD=... bench_floor HOST PORT USER MAILBOX [--save FILE]

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fd = -1;
std::vector<char> buffer(1 << 18);

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
    std::exit(1);
}

void sendLine(const std::string& line) {
    std::string data = line + "\r\n";
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0)
            fail("send failed");
        p += n;
        left -= size_t(n);
    }
}

// Reads until a line starting with the tag has arrived whole. Each read is searched once,
// plus the few bytes that straddle a read boundary. Returns the bytes read.
size_t readUntilTagged(const std::string& tag, FILE* save, bool* ok) {
    const std::string marker = "\r\n" + tag + " ";
    const size_t edgeLen = marker.size() - 1;
    std::string carry = "\r\n"; // the previous answer ended its last line
    std::string tagLine;
    bool seenTag = false;
    size_t total = 0;
    for (;;) {
        ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            fail("connection closed before the tagged reply of " + tag);
        const size_t n = size_t(got);
        const char* data = buffer.data();
        total += n;
        if (save)
            std::fwrite(data, 1, n, save);
        if (seenTag) {
            tagLine.append(data, n);
        } else {
            const size_t head = std::min(n, edgeLen);
            const std::string edge = carry + std::string(data, head);
            const size_t at = edge.find(marker);
            if (at != std::string::npos) {
                tagLine = edge.substr(at + 2) + std::string(data + head, n - head);
                seenTag = true;
            } else if (const char* hit =
                           static_cast<const char*>(memmem(data, n, marker.data(), marker.size()))) {
                tagLine.assign(hit + 2, size_t(data + n - hit) - 2);
                seenTag = true;
            } else {
                carry = edge.size() > edgeLen && n < edgeLen ? edge.substr(edge.size() - edgeLen)
                                                             : std::string(data + n - head, head);
                continue;
            }
        }
        const size_t end = tagLine.find("\r\n");
        if (end != std::string::npos) {
            *ok = tagLine.compare(tag.size() + 1, 3, "OK ") == 0;
            if (!*ok)
                std::fprintf(stderr, "bench_floor: %s\n", tagLine.substr(0, end).c_str());
            return total;
        }
    }
}

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 7 && std::strcmp(argv[5], "--save") == 0)) {
        std::fprintf(stderr, "usage: IMAP_PASSWORD=... %s HOST PORT USER MAILBOX [--save FILE]\n", argv[0]);
        return 2;
    }
    const char* password = std::getenv("IMAP_PASSWORD");
    if (!password)
        fail("IMAP_PASSWORD is not set");
    FILE* save = nullptr;
    if (argc == 7 && !(save = std::fopen(argv[6], "wb")))
        fail(std::string("cannot write ") + argv[6]);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(argv[1], argv[2], &hints, &found) != 0 || !found)
        fail("cannot resolve host");
    fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0)
        fail("cannot connect");
    freeaddrinfo(found);

    // Greeting: one untagged line.
    std::string greeting;
    while (greeting.find("\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            fail("no greeting");
        greeting.append(buffer.data(), size_t(n));
    }

    bool ok = false;
    sendLine("a1 LOGIN " + quoted(argv[3]) + " " + quoted(password));
    readUntilTagged("a1", nullptr, &ok);
    if (!ok)
        fail("login failed");
    sendLine("a2 EXAMINE " + quoted(argv[4]));
    readUntilTagged("a2", nullptr, &ok);
    if (!ok)
        fail("examine failed");
    sendLine("a3 UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)");
    size_t bytes = readUntilTagged("a3", save, &ok);
    if (!ok)
        fail("fetch failed");
    sendLine("a4 LOGOUT");
    readUntilTagged("a4", nullptr, &ok);
    ::close(fd);
    if (save)
        std::fclose(save);
    std::printf("%zu\n", bytes);
    return 0;
}
