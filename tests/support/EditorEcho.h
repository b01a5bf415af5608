#pragma once
// The shared echo client's stand-in for the device editors' ping: one answer
// (12 ms from the address asked, or silence) for every address, counted.
#include "platform/IcmpClient.h"

#include <atomic>
#include <mutex>

class TEditorEcho : public TIcmpClient
{
public:
    std::vector<TEchoReply> Echo(const std::vector<QString>& addresses, int, const TEchoCancel&) override
    {
        std::lock_guard lock(m_mutex);
        ++calls;
        std::vector<TEchoReply> out;
        for (const QString& a : addresses) {
            TEchoReply r;
            r.address = a;
            if (answer) {
                r.from = a;
                r.bytes = 64;
                r.timeMs = 12;
            }
            out.push_back(r);
        }
        return out;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> answer{true};

private:
    std::mutex m_mutex;
};
