// A stand-in music device for tests: it records every command string it is
// sent and answers status queries from a script, so a test can check exactly
// what the game asked of its music.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "mci.h"

namespace marovane::sound {

class RecordingMci final : public Mci {
public:
    struct Reply {
        std::uint32_t result = kMciOk;
        std::string text;  // written into the return buffer, if it fits
    };

    struct Call {
        std::string command;
        std::uint32_t bufferLength = 0;
        bool hadBuffer = false;
    };

    std::uint32_t SendString(std::string_view command, char* returnBuffer,
                             std::uint32_t bufferLength) override {
        calls.push_back({std::string(command), bufferLength, returnBuffer != nullptr});
        Reply reply;
        if (command.starts_with("status ")) {
            if (!statusReplies.empty()) {
                reply = statusReplies.front();
                statusReplies.pop_front();
            } else {
                reply = idleStatus;
            }
        }
        if (returnBuffer != nullptr && bufferLength > 0) {
            // Like the real device: the text and its terminator, never past
            // the declared length.
            std::size_t n = std::min<std::size_t>(reply.text.size(), bufferLength - 1);
            std::memcpy(returnBuffer, reply.text.data(), n);
            returnBuffer[n] = '\0';
        }
        return reply.result;
    }

    // The command strings alone, in the order they were sent.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const Call& call : calls) out.push_back(call.command);
        return out;
    }

    void Clear() { calls.clear(); }

    std::vector<Call> calls;
    // Answers to the next status queries, in order.
    std::deque<Reply> statusReplies;
    // The answer once the script has run out: no tune open.
    Reply idleStatus{kMciInvalidDeviceName, ""};
};

}  // namespace marovane::sound
