#pragma once
// The setup dialogs over a console core without its main dialog: a HeadlessConsole whose OSC send
// thread puts each packet on a loopback UDP socket to a port the test names, and a host that edits
// between ticks through the transport's guard and records the boxes and the change notices.
// Test-only.
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"
#include "console/setup/NetworkFeedback.h"
#include "console/setup/dialogs/SetupDialogHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace setupdialogstest {

// The OSC send thread's sender: one datagram of the packet's length to 127.0.0.1 at the port.
struct LoopbackOscSender {
    std::atomic<int> port{0};
    std::atomic<int> sent{0};
    static bool Send(void* context, const uint8_t* packet, int length)
    {
        auto* self = static_cast<LoopbackOscSender*>(context);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(self->port.load()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok =
            sendto(fd, packet, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == length;
        close(fd);
        if (ok)
            self->sent.fetch_add(1);
        return ok;
    }
};

class TestSetupDialogHost : public SetupDialogHost {
public:
    explicit TestSetupDialogHost(HeadlessConsole& console) : m_console(console) {}

    ShowObject* Show() override { return &m_console.Show(); }
    void BetweenTicks(const std::function<void()>& work) override
    {
        TransportAccess access(m_console.Transport().Guard());
        work();
    }
    void MarkShowModified() override
    {
        m_console.Show().modified.store(1);
        posts.push_back("256:1");
    }
    bool QueueOscPacket(const uint8_t* packet) override { return ::QueueOscPacket(m_console.Transport(), packet); }
    void ErrorBox(const char* text) override { boxes.push_back(BoxLine("error", text)); }
    void WarnBox(const char* text) override { boxes.push_back(BoxLine("warn", text)); }
    void HoldAutoSave() override { autoSaveArmed = 0; }
    void ReleaseAutoSave() override { autoSaveArmed = autoSaveEnabled; }

    // "box:<kind>:<text>", the line breaks written "\n", the text as UTF-8.
    static std::string BoxLine(const char* kind, const char* text)
    {
        std::string line = std::string("box:") + kind + ":";
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; ++c) {
            if (*c == '\n')
                line += "\\n";
            else if (*c < 0x80)
                line += char(*c);
            else {
                line += char(0xC0 | (*c >> 6));
                line += char(0x80 | (*c & 0x3F));
            }
        }
        return line;
    }

    std::vector<std::string> posts;
    std::vector<std::string> boxes;
    int autoSaveEnabled = 1;
    int autoSaveArmed = 1;

private:
    HeadlessConsole& m_console;
};

}  // namespace setupdialogstest
