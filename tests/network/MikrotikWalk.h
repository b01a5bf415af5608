#pragma once
// A seeded walk of the office's changes to its network (bandwidth, blocking,
// notices, suspension, address, MAC, a device moved to the other router,
// deleted or added, night limits, the routers' link) and of sends to two
// loopback routers that run scripts as RouterOS does and fail as a real one
// may: a line refused part-way, a log that never comes (the script ran whole
// or not at all), an upload cut at a byte. After every send the router must
// hold what MTconf says it holds (objects marked unknown aside); after every
// clean send nothing may be left unknown, and one more differential must find
// nothing to send: the router is then what the program builds.
#include "network/MikrotikWysylka.h"
#include "tests/network/MikrotikIsp.h"
#include "tests/support/RouterStubs.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class MikrotikWalkTest : public MikrotikIspTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the walk; empty when every step held, otherwise the seed, the step
    // that broke and the operations up to it, enough to repeat it.
    std::string Walk(std::uint32_t seed, int steps);

    // A send with no fault to each router, then a differential that must send nothing:
    // empty when all held, otherwise what did not.
    std::string settle();
    TFtpRouterStub& stub(int router) { return router == Router ? *m_stubs[0] : *m_stubs[1]; }
    TMikrotikSendOutcome sendTo(int router, bool full);
    int m_router2 = 0;

private:
    struct TDevice
    {
        int index = 0, subscriber = 0, router = 0;
        bool present = true;
    };

    std::string change(std::mt19937& rng);
    std::string send(std::mt19937& rng, int router);
    std::unique_ptr<TFtpRouterStub> m_stubs[2];
    std::vector<TDevice> m_devices;
    int m_nextDevice = 100;
    int m_savedTimeout = 0, m_savedPerLine = 0;
};
